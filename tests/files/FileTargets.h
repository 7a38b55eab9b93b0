#pragma once
// Things that stand where a program expects a file: made in a test's own
// folder, and described so that a test can tell whether one was touched.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace filetargets {

inline bool isRoot()
{
    return ::geteuid() == 0;
}

// Puts a thing of `kind` at `path`; `outside` is a folder outside the one
// being written, for links. Returns an empty string, or why it could not.
inline QString makeTarget(const QString &kind, const QString &path, const QString &outside)
{
    const QByteArray p = QFile::encodeName(path);
    QFile::remove(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(p.constData(), 0644) == 0 ? QString() : QStringLiteral("mkfifo failed");
    if (kind == QLatin1String("zero device") || kind == QLatin1String("full device")) {
        if (!isRoot())
            return QStringLiteral("device nodes can be made by root only");
        const dev_t dev = kind == QLatin1String("zero device") ? makedev(1, 5) : makedev(1, 7);
        return ::mknod(p.constData(), S_IFCHR | 0666, dev) == 0 ? QString() : QStringLiteral("mknod failed");
    }
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path) ? QString() : QStringLiteral("mkdir failed");
    if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd < 0 || size_t(p.size()) >= sizeof address.sun_path)
            return QStringLiteral("no socket");
        std::memcpy(address.sun_path, p.constData(), size_t(p.size()));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return bound ? QString() : QStringLiteral("bind failed");
    }
    if (kind == QLatin1String("link outside")) {
        const QString target = outside + QStringLiteral("/elsewhere-") + QFileInfo(path).fileName();
        testsupport::writeAll(target, "outside the folder\n");
        return QFile::link(target, path) ? QString() : QStringLiteral("symlink failed");
    }
    if (kind == QLatin1String("read-only")) {
        testsupport::writeAll(path, "made read-only by its owner\n");
        return ::chmod(p.constData(), 0444) == 0 ? QString() : QStringLiteral("chmod failed");
    }
    return QStringLiteral("unknown kind ") + kind;
}

// Type, permissions, link target and contents of what stands at a path.
inline QString describe(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    QString d = QStringLiteral("mode %1").arg(st.st_mode, 0, 8);
    if (S_ISLNK(st.st_mode)) {
        const QString target = QFile::symLinkTarget(path);
        d += QStringLiteral(" -> %1: %2").arg(target, QString::fromUtf8(testsupport::readAll(target)));
    } else if (S_ISREG(st.st_mode)) {
        d += QStringLiteral(": ") + QString::fromUtf8(testsupport::readAll(path));
    } else if (S_ISCHR(st.st_mode)) {
        d += QStringLiteral(" device %1,%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
    }
    return d;
}

inline const QStringList kAllKinds = {QStringLiteral("fifo"),         QStringLiteral("zero device"),
                               QStringLiteral("folder"),       QStringLiteral("socket"),
                               QStringLiteral("link outside"), QStringLiteral("read-only")};

} // namespace filetargets
