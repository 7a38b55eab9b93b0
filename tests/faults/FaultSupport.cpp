/*
 * Gives the fault drills two tools. The first runs a callback in a forked child under a deadline;
 * the child sends back its peak memory growth and its result through a pipe, as a decimal KiB
 * count, a newline, then the result bytes. The second makes mounts: a sized tmpfs, a read-only
 * bind and a lazy unmount, plus a filler that uses up a file system. The mount helpers share the
 * file-local flags that enterPrivateMountNamespace sets, so it must be called first; until then
 * every mount helper refuses and reports that no namespace was entered.
 */
#include "FaultSupport.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace faults {

namespace {

// Lines of /proc/self/status look like 'VmRSS:   1234 kB'. After the key and its colon, the text
// is trimmed and its first word parsed, giving 1234. A missing file or field gives 0, and
// toLongLong also gives 0 for text it cannot parse.
qint64 statusKiB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Loops because write may take fewer bytes than asked. An interrupted call is retried, and an
// error or a zero-byte write returns false.
bool writeFully(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Set by enterPrivateMountNamespace and read by mountsAvailable, and so by every mount helper;
// g_namespaceWhy is the reason handed back while mounts are unavailable.
bool g_namespaceTried = false;
bool g_namespaceOk = false;
QString g_namespaceWhy;

} // namespace

ChildRun runInChild(const std::function<QByteArray()> &work, int timeoutMs)
{
    ChildRun run;
    int fds[2];
    if (::pipe(fds) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Resident size before work and the high-water mark after it: a start of 10000 and a peak
        // of 14500 report a growth of 4500 KiB.
        const qint64 start = statusKiB("VmRSS");
        const QByteArray result = work();
        const qint64 peak = statusKiB("VmHWM");
        const QByteArray header = QByteArray::number(peak - start) + '\n';
        writeFully(fds[1], header.constData(), size_t(header.size()));
        writeFully(fds[1], result.constData(), size_t(result.size()));
        ::_exit(0); // no destructors or atexit work of the parent's objects
    }
    ::close(fds[1]);
    // Fork failed: the write end is already closed in the parent, the read end is closed here, and
    // the run comes back not finished.
    if (pid < 0) {
        ::close(fds[0]);
        return run;
    }
    // End of file arrives only once the child has exited or closed its write end; the parent
    // closed its own copy above, because otherwise the read would never see end of file.
    QByteArray out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool eof = false;
    while (!eof) {
        // Each poll waits only for the time left before the one deadline, so many small reads
        // cannot stretch the total past timeoutMs.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        const int n = ::poll(&p, 1, int(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        char buf[65536];
        const ssize_t got = ::read(fds[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            eof = true;
        else
            out.append(buf, got);
    }
    ::close(fds[0]);
    int status = 0;
    // No end of file means the deadline passed or poll failed. The child is killed and then reaped
    // so that no zombie stays behind, and finished stays false.
    if (!eof) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return run;
    }
    ::waitpid(pid, &status, 0);
    run.finished = true;
    // A child that ends with a status other than 0, or that never wrote the header line, is
    // reported as not exiting normally even though finished is true.
    run.normalExit = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const qsizetype eol = out.indexOf('\n');
    if (run.normalExit && eol >= 0) {
        run.peakGrowthKiB = out.left(eol).toLongLong();
        run.result = out.mid(eol + 1);
    } else {
        run.normalExit = false;
    }
    return run;
}

// unshare gives this process its own copy of the mount table. Remounting / recursively as private
// then stops later mounts from spreading back to the shared tree. Either failure records its errno
// text, and g_namespaceTried is set whether or not the call works.
bool enterPrivateMountNamespace(QString *why)
{
    g_namespaceTried = true;
    if (::unshare(CLONE_NEWNS) != 0) {
        g_namespaceWhy = QStringLiteral("no mount namespace of our own: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        g_namespaceWhy = QStringLiteral("mounts cannot be made private: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else {
        g_namespaceOk = true;
    }
    if (!g_namespaceOk && why)
        *why = g_namespaceWhy;
    return g_namespaceOk;
}

// Tries nothing itself: it only reports what enterPrivateMountNamespace achieved, or that it was
// never called.
bool mountsAvailable(QString *why)
{
    if (!g_namespaceTried)
        g_namespaceWhy = QStringLiteral("the test did not enter a mount namespace of its own");
    if (!g_namespaceOk && why)
        *why = g_namespaceWhy;
    return g_namespaceOk;
}

bool mountTmpfs(const QString &path, qint64 bytes, QString *why)
{
    if (!mountsAvailable(why))
        return false;
    // bytes 262144 gives the options 'size=262144,mode=0755'.
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        if (why)
            *why = QStringLiteral("tmpfs cannot be mounted: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

bool bindReadOnly(const QString &path, QString *why)
{
    if (!mountsAvailable(why))
        return false;
    const QByteArray p = QFile::encodeName(path);
    // Two steps are needed: bind the path onto itself, then remount that bind read-only. If either
    // step fails, the path is lazily unmounted so that no half-made bind remains.
    if (::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) != 0
        || ::mount(nullptr, p.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        if (why)
            *why = QStringLiteral("a read-only bind mount is refused: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::umount2(p.constData(), MNT_DETACH);
        return false;
    }
    return true;
}

void unmount(const QString &path)
{
    ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
}

// Writes 4096-byte chunks until the file system refuses more, then single bytes; interrupted
// writes are retried. Returns the total, or 0 if the filler cannot be created.
qint64 fillFileSystem(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return 0;
    const QByteArray chunk(4096, 'x');
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::write(fd, chunk.constData(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    // Single bytes too, so that not even the last partial page is left.
    for (;;) {
        const ssize_t n = ::write(fd, "x", 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    return total;
}

} // namespace faults
