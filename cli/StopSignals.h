#pragma once
// SIGINT, SIGTERM and SIGHUP while a command holds the line (trial, scan):
// `stop` runs on the main thread, from the event loop, so that the run ends
// in order (the request on the line ended, what was found printed, the port
// let go and its latency timer given back). A signal the caller set to be
// ignored (nohup) stays ignored. The old handlers come back at the end.
// Such a command exits with 128 + the signal's number.
#include <QString>

#include <functional>
#include <memory>

namespace sintaro::cli {

class StopSignals {
public:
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

} // namespace sintaro::cli
