#pragma once
// The frames of a run in words, one line each, as a commissioning engineer
// reads a line analyser's trace:
//   TIME DIR BYTES  DECODE
// TIME in milliseconds since the run began (three decimals), DIR TX or RX,
// every byte as on the line in hexadecimal, then the frame in words.
#include "TrialRunner.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace sintaro::trial {

// The Modbus function by name ("read holding registers"); "function N" for
// one the protocol does not name here.
QString functionName(int function);
// The exception by name ("illegal data address"); empty for an unknown code.
QString exceptionCodeName(int code);

// The words of a frame: slave, function, address and count or byte count
// and values, exception, checksum right or wrong, and what the runner knew
// of it ("late: answers request N", "echo", "noise").
QString frameWords(Framing framing, const LineFrame &frame);

// The whole line, without its line end.
QString frameLogLine(Framing framing, const LineFrame &frame);

// Writes each frame of a runner as its line the moment it passes, and
// flushes it, so that a `tail -f` of the file follows the line live.
class FrameLog {
public:
    // `file` stays owned by the caller and open while the log is in use.
    explicit FrameLog(std::FILE *file) : m_file(file) {}
    void write(Framing framing, const LineFrame &frame);
    // False once a line could not be written (disk full): the run goes on.
    bool ok() const { return m_ok; }

private:
    std::FILE *m_file = nullptr;
    bool m_ok = true;
};

// The file a frame log goes to: `name` "-" is standard error, anything
// else a regular file, or a new one. What stands at `name` is looked at
// first and never followed or waited on: a link, a pipe, a device or a
// folder is refused with the reason, and so is a read-only file or one of
// `keep` (the project's own files, which a mistyped name must not empty).
// An old log is emptied only once the file is open and known to be a
// regular file. nullptr with the reason when it cannot be made.
struct FrameLogFile {
    std::FILE *file = nullptr;
    bool owned = false;
    FrameLog log{nullptr};
    FrameLogFile() = default;
    FrameLogFile(const FrameLogFile &) = delete;
    FrameLogFile &operator=(const FrameLogFile &) = delete;
    ~FrameLogFile();
};
std::unique_ptr<FrameLogFile> openFrameLog(const QString &name, QString *error, const QStringList &keep = {});

// The same look at `name` as openFrameLog takes, without opening or
// changing anything: for a command that opens its port first and the log
// only then, so that a refused log costs the port nothing and a port that
// cannot be opened costs the old log nothing.
bool checkFrameLogTarget(const QString &name, QString *error, const QStringList &keep = {});

} // namespace sintaro::trial
