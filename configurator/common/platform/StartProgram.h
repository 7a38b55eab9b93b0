#pragma once
// Starting a helper program (the serial updater, the Ethernet update program)
// and waiting for its end.
#include <QString>

namespace sintaro {

inline constexpr int kStartProgramLimitMs = 150000;
inline constexpr int kStartProgramPollMs = 10;

// What became of one start; Start_Program's callers learn nothing of it,
// tests and diagnostics do.
struct ProgramRun {
    bool started = false; // the program file could be run
    bool ended = false;   // it ended within the limit (and was reaped)
    long long pid = -1;   // process id while started
    int waitedMs = 0;
    int exitCode = -1;    // its exit status when it ended normally, else -1
};

// Starts `program` (a full path) with the arguments that `parameters` splits
// into by splitParameterText, directly and without any shell, then looks at
// it every 10 ms until it has ended, whatever its exit code, or until
// `limitMs` have passed; after the limit the program keeps running and is
// reaped in the background when it ends. While waiting, the application's
// windows repaint and its timers run, but user input and window closing are
// discarded, so nothing (a second update, say) can be started meanwhile.
// A program that cannot be started returns at once, silently. `hidden` asks
// for no window; programs on this platform decide that themselves, so it
// has no effect here.
// `errorFile`, when given, receives the program's standard error.
ProgramRun runProgram(const QString &program, const QString &parameters, bool hidden,
                      int limitMs = kStartProgramLimitMs, const QString &errorFile = QString());

// runProgram without the report.
void Start_Program(const QString &program, const QString &parameters, bool hidden,
                   int limitMs = kStartProgramLimitMs);

} // namespace sintaro
