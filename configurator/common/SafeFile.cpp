#include "SafeFile.h"

#include "SafeRead.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sintaro {
namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a thing that is not a regular file is, for messages.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

QString notRegular(mode_t mode)
{
    const QString kind = kindOf(mode);
    return kind.startsWith(QLatin1String("not")) ? QStringLiteral("it is ") + kind
                                                  : QStringLiteral("it is %1, not a regular file").arg(kind);
}

// The path a write to `path` lands on, following links as QSaveFile does;
// empty when the links go round in a circle.
QString finalTarget(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; info.isSymLink(); ++depth) {
        if (depth >= 40)
            return QString();
        info.setFile(info.symLinkTarget());
    }
    return info.absoluteFilePath();
}

bool isInside(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + QLatin1Char('/')));
}

} // namespace

bool checkWriteTarget(const QString &path, QString *error)
{
    auto refuse = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(shown(path), reason);
        return false;
    };
    const QFileInfo given(path);
    QString target = path;
    if (given.isSymLink()) {
        target = finalTarget(path);
        if (target.isEmpty())
            return refuse(QStringLiteral("too many levels of links"));
        // A link may not carry the write out of the folder that holds it.
        const QString folder = QFileInfo(given.absolutePath()).canonicalFilePath();
        const QString targetFolder = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
        if (!isInside(targetFolder, folder))
            return refuse(QStringLiteral("it is a link to %1, outside %2").arg(shown(target), shown(folder)));
    }
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0)
        return errno == ENOENT ? true : refuse(systemReason(errno));
    if (!S_ISREG(st.st_mode))
        return refuse(notRegular(st.st_mode));
    // Root may write anything: a file its owner made read-only stays so.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return refuse(QStringLiteral("the file is read-only"));
    return true;
}

bool checkFolderInside(const QString &file, const QString &folder, const QString &root, QString *error)
{
    auto refuse = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(shown(file), reason);
        return false;
    };
    const QFileInfo info(folder);
    const QString resolvedRoot = QFileInfo(root).canonicalFilePath();
    const QString resolved = info.canonicalFilePath();
    if (resolvedRoot.isEmpty())
        return refuse(QStringLiteral("the folder %1 does not exist").arg(shown(root)));
    if (resolved.isEmpty()) {
        if (info.isSymLink())
            return refuse(QStringLiteral("the folder %1 is a link to %2, which does not exist")
                              .arg(shown(folder), shown(info.symLinkTarget())));
        return refuse(QStringLiteral("the folder %1 does not exist").arg(shown(folder)));
    }
    if (!isInside(resolved, resolvedRoot))
        return refuse(QStringLiteral("the folder %1 leads to %2, outside %3")
                          .arg(shown(folder), shown(resolved), shown(resolvedRoot)));
    if (!info.isDir())
        return refuse(QStringLiteral("%1 is not a folder").arg(shown(folder)));
    return true;
}

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    if (!checkWriteTarget(path, error))
        return false;
    QSaveFile file(path);
    auto fail = [&](const QString &reason) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(shown(path), reason);
        file.cancelWriting();
        return false;
    };
    // Unbuffered, so that a short write (a full disk) is seen here and the
    // old file is kept instead of being replaced by a cut-off one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    // A write that stops part-way (a file-size limit, a full disk) returns
    // the bytes it wrote and no reason: the next write gives the system's.
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 n = file.write(data.constData() + done, data.size() - done);
        if (n <= 0)
            return fail(file.errorString());
        done += n;
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, QString *error)
{
    // The one reader of untrusted files that every program shares.
    const saferead::Result read = saferead::readRegularFile(QFile::encodeName(path).toStdString(), maxBytes);
    if (!read.ok) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(shown(path), QString::fromLocal8Bit(read.reason));
        return std::nullopt;
    }
    return QByteArray(read.data.data(), qsizetype(read.data.size()));
}

} // namespace sintaro
