#include "StopSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int signo)
{
    // Only async-signal-safe work here: the main thread does the rest.
    const unsigned char c = static_cast<unsigned char>(signo);
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &c, 1);
}

} // namespace

void Install_Stop_Signals(std::function<void()> cleanUp)
{
    if (g_pipe[0] >= 0 || ::pipe(g_pipe) != 0)
        return;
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
    for (const int signo : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signo, &sa, nullptr);
}

#else

void Install_Stop_Signals(std::function<void()>) {}

#endif
