#pragma once
// SIGINT, SIGTERM and SIGHUP while a program holds a serial line (the
// serial updater, sintaro-cli's trial and scan): the handler only notes the
// signal, and `stop` runs on the main thread, from the event loop, so that
// the run ends in order (the request on the line ended, the port let go
// and its latency timer given back). How the program then ends is its own
// choice, made in `stop`: sintaro-cli finishes the command and exits with
// 128 + the signal's number; the updater cleans up and lets the signal take
// its usual course (endBySignal), so that its caller still sees it.
//
// A signal the caller set to be ignored (nohup, a shell's background job)
// stays ignored: the run was meant to outlive it. The old handlers come
// back when the object goes. One object at a time: while one is in place,
// another does nothing.
#include <QString>

#include <functional>
#include <memory>

namespace sintaro {

class StopSignals {
public:
    // After the application object exists.
    explicit StopSignals(std::function<void(int)> stop);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    struct Handlers;
    std::unique_ptr<Handlers> m_handlers;
};

// "SIGINT", "SIGTERM", "SIGHUP", or "signal N".
QString signalName(int signo);

// The usual course of the signal `signo`, for a program that has cleaned
// up: its default action, raised again, so that the program ends by it.
void endBySignal(int signo);

} // namespace sintaro
