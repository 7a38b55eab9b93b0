#include "StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int signo)
{
    // Only async-signal-safe work here: the main thread does the rest. The
    // interrupted code may be about to look at errno.
    const int savedErrno = errno;
    const unsigned char c = static_cast<unsigned char>(signo);
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &c, 1);
    errno = savedErrno;
}

} // namespace

void Install_Stop_Signals(std::function<void()> cleanUp)
{
    if (g_pipe[0] >= 0 || ::pipe(g_pipe) != 0)
        return;
    for (const int fd : g_pipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // A full pipe must never block the handler.
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [cleanUp = std::move(cleanUp)] {
        unsigned char c = 0;
        if (::read(g_pipe[0], &c, 1) != 1)
            return;
        cleanUp();
        std::signal(c, SIG_DFL);
        std::raise(c);
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller set to be ignored (nohup, a shell's background
        // job) stays ignored: the run was meant to outlive it.
        struct sigaction old {};
        if (sigaction(signo, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        sigaction(signo, &sa, nullptr);
    }
}

#else

void Install_Stop_Signals(std::function<void()>) {}

#endif
