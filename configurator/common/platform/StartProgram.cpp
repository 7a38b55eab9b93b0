#include "StartProgram.h"

#include "ParameterText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace sintaro {
namespace {

// Swallows user input and window closing for the whole application while it
// lives; paint, timer and other events pass.
class InputBlocker final : public QObject {
public:
    InputBlocker()
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(this);
    }
    ~InputBlocker() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return watched->isWidgetType() || watched->isWindowType();
        case QEvent::Close:
            return watched->isWidgetType() || watched->isWindowType();
        default:
            return false;
        }
    }
};

// Reaps `pid` when it has ended, whatever its exit code or signal.
// `exitCode` (when given) learns the exit status of a normal end.
bool reapIfEnded(pid_t pid, int *exitCode = nullptr)
{
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == pid && exitCode && WIFEXITED(status))
        *exitCode = WEXITSTATUS(status);
    return r == pid || (r < 0 && errno == ECHILD);
}

// A descriptor that becomes readable when `pid` ends; -1 where the system
// has none (kernels before 5.3).
int openProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// Waits for the end of `pid` or the limit, whichever comes first. With an
// application, inside one event loop so that the windows keep painting and
// the timers run; without one, blocked in poll().
bool waitForEnd(pid_t pid, int limitMs, int *exitCode)
{
    const int fd = openProcessDescriptor(pid);
    struct Closer {
        int fd;
        ~Closer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } closer{fd};
    if (reapIfEnded(pid, exitCode))
        return true;

    if (!QCoreApplication::instance()) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const int left = limitMs - int(clock.elapsed());
            if (left <= 0)
                return reapIfEnded(pid, exitCode);
            if (fd >= 0) {
                pollfd p {fd, POLLIN, 0};
                ::poll(&p, 1, left);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kStartProgramPollMs)));
            }
            if (reapIfEnded(pid, exitCode))
                return true;
        }
    }

    QEventLoop loop;
    bool ended = false;
    auto look = [&] {
        if (reapIfEnded(pid, exitCode)) {
            ended = true;
            loop.quit();
        }
    };
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer poll; // only where the system gives no process descriptor
    if (fd >= 0) {
        notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, look);
    } else {
        poll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&poll, &QTimer::timeout, &loop, look);
        poll.start(kStartProgramPollMs);
    }
    limit.start(limitMs);
    loop.exec();
    return ended || reapIfEnded(pid, exitCode);
}

// A program left running after the limit is still our child: reap it when
// it ends so that it does not stay behind as a zombie.
void reapLater(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

ProgramRun runProgram(const QString &program, const QString &parameters, bool hidden, int limitMs,
                      const QString &errorFile)
{
    Q_UNUSED(hidden);
    ProgramRun run;
    if (program.isEmpty())
        return run;

    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> storage;
    storage.push_back(path);
    for (const QString &a : splitParameterText(parameters))
        storage.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The child starts with default signal handling and an empty signal mask,
    // whatever this process has set up for itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // Standard error into `errorFile`, created afresh and never followed
    // through a link, so that the caller can show the program's own cause.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray errorPath = QFile::encodeName(errorFile);
    if (!errorFile.isEmpty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return run; // not started: return at once, no message

    run.started = true;
    run.pid = pid;
    InputBlocker blocker;
    QElapsedTimer clock;
    clock.start();
    run.ended = waitForEnd(pid, limitMs, &run.exitCode);
    if (!run.ended)
        reapLater(pid);
    run.waitedMs = int(clock.elapsed());
    return run;
}

void Start_Program(const QString &program, const QString &parameters, bool hidden, int limitMs)
{
    runProgram(program, parameters, hidden, limitMs);
}

} // namespace sintaro
