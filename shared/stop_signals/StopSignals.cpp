/*
 * Turns SIGINT, SIGTERM and SIGHUP into a call of a stop function on the main thread, using a pipe
 * shared by the whole process. The signal handler only writes the signal number as one byte into
 * the pipe. A QSocketNotifier on the read end wakes the event loop, and its slot reads the byte
 * and passes it to stop. The constructor takes the pipe only if no other instance holds it, and
 * the destructor puts back the old signal actions before it closes the pipe. On systems without
 * Unix signals the class does nothing.
 */
#include "StopSignals.h"

#include <QObject>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sintaro {

#ifdef Q_OS_UNIX
namespace {

constexpr int kCount = 3;
// Indexes into this array also index old[] and installed[] in Handlers.
constexpr int kSignals[kCount] = {SIGINT, SIGTERM, SIGHUP};
// The handler only writes the signal's number here; the notifier reads it
// on the main thread.
int s_pipe[2] = {-1, -1};

void onSignal(int signo)
{
    // Only async-signal-safe work here; errno as the interrupted code left it.
    const int savedErrno = errno;
    // Signal numbers fit in one byte; the slot reads the same byte back and hands it to stop.
    const unsigned char c = static_cast<unsigned char>(signo);
    // The pipe's write end does not block, so with the pipe full the write fails at once and that
    // signal's byte is dropped.
    [[maybe_unused]] const auto written = ::write(s_pipe[1], &c, 1);
    // Puts back the interrupted code's errno, which write may have changed.
    errno = savedErrno;
}

} // namespace

struct StopSignals::Handlers {
    std::unique_ptr<QSocketNotifier> notifier;
    // The action each signal had before, so the destructor can put it back.
    struct sigaction old[kCount] {};
    // True only where this object replaced the action; a signal left ignored stays false.
    bool installed[kCount] = {};
};

StopSignals::StopSignals(std::function<void(int)> stop) : m_handlers(std::make_unique<Handlers>())
{
    // When the pipe exists already, or pipe() fails, the constructor returns with no notifier and
    // no handler installed. All installed entries then stay false, so the destructor restores
    // nothing.
    if (s_pipe[0] >= 0 || ::pipe(s_pipe) != 0)
        return;
    // Close-on-exec, so a started child process does not inherit either end.
    for (const int fd : s_pipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // A full pipe must never block the handler.
    ::fcntl(s_pipe[1], F_SETFL, ::fcntl(s_pipe[1], F_GETFL) | O_NONBLOCK);
    // The notifier needs the application's event loop, hence the rule that the object is built
    // after the application object.
    m_handlers->notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
    // With the notifier as the context object, the connection ends when the notifier is destroyed.
    QObject::connect(m_handlers->notifier.get(), &QSocketNotifier::activated, m_handlers->notifier.get(),
                     [stop = std::move(stop)] {
                         unsigned char c = 0;
                         // One byte per activation; with several signals pending, the notifier
                         // fires again while bytes remain.
                         if (::read(s_pipe[0], &c, 1) == 1)
                             stop(c);
                     });
    // sa_flags stays 0 and the mask is empty, so only the handler is set.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kCount; ++i) {
        // Short-circuit order: fetch the old action, give up if it is SIG_IGN, and only then
        // install the handler.
        m_handlers->installed[i] = sigaction(kSignals[i], nullptr, &m_handlers->old[i]) == 0
                                   && m_handlers->old[i].sa_handler != SIG_IGN
                                   && sigaction(kSignals[i], &sa, nullptr) == 0;
    }
}

StopSignals::~StopSignals()
{
    for (int i = 0; i < kCount; ++i) {
        // Only actions this object replaced are put back, before the pipe closes, so no handler
        // writes to a closed descriptor.
        if (m_handlers->installed[i])
            sigaction(kSignals[i], &m_handlers->old[i], nullptr);
    }
    // No notifier means the constructor returned early and the pipe belongs to another instance,
    // or does not exist.
    if (!m_handlers->notifier)
        return; // another instance holds the pipe
    // The notifier goes before its descriptor is closed.
    m_handlers->notifier.reset();
    for (int &fd : s_pipe) {
        if (fd >= 0)
            ::close(fd);
        // Reset to -1 so that a later instance can create a new pipe.
        fd = -1;
    }
}

QString signalName(int signo)
{
    switch (signo) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        // Any other number, e.g. 10, gives "signal 10".
        return QStringLiteral("signal %1").arg(signo);
    }
}

void endBySignal(int signo)
{
    // Default action first, so the program's handler does not catch the raised signal again and
    // the process ends by it.
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}
#else
struct StopSignals::Handlers {};

// Nothing is installed, and stop is never called.
StopSignals::StopSignals(std::function<void(int)>) {}
StopSignals::~StopSignals() = default;

QString signalName(int signo)
{
    return QStringLiteral("signal %1").arg(signo);
}

// Does nothing here, so the caller must end the program itself.
void endBySignal(int) {}
#endif

} // namespace sintaro
