/*
 * Checks a destination path, then writes the file through QSaveFile, so a failed or partial write
 * leaves any existing file as it was. Save_Atomically runs Check_Save_Target itself. Callers can
 * also run the check alone before a long read, so a bad name is caught early. Both functions
 * report a failure as text in `why` when it is not null.
 */
#include "SafeSave.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

bool Check_Save_Target(const QString &path, QString *why)
{
    // Every refusal is phrased as "cannot save PATH: REASON" and returns false. `why` may be null.
    const auto refuse = [&](const QString &reason) {
        if (why)
            *why = QStringLiteral("cannot save %1: %2").arg(path, reason);
        return false;
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("no file name"));
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        return refuse(QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(info.absolutePath())));
#ifdef Q_OS_UNIX
    struct stat st {};
    // lstat, not stat, is used so that a link is seen as itself rather than as the file it leads
    // to. ENOENT means nothing stands there yet, which is allowed. Any other failure is refused
    // with the system's error text.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        return refuse(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISLNK(st.st_mode))
        return refuse(QStringLiteral("it is a link; name the file itself"));
    if (S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("it is a folder"));
    if (!S_ISREG(st.st_mode))
        return refuse(QStringLiteral("it is not a regular file (a device or a pipe)"));
    // Only the permission bits are checked, any of owner, group or other. Whether this process may
    // actually write is left to the open.
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        return refuse(QStringLiteral("the file is read-only"));
#else
    if (info.isSymLink())
        return refuse(QStringLiteral("it is a link; name the file itself"));
    if (info.exists() && !info.isFile())
        return refuse(QStringLiteral("it is not a regular file"));
#endif
    return true;
}

bool Save_Atomically(const QString &path, const QByteArray &data, QString *why)
{
    if (!Check_Save_Target(path, why))
        return false;
    QSaveFile file(path);
    // Without this, QSaveFile could write straight into the target when it cannot create a
    // temporary file beside it, which would break the whole-or-nothing rule.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (why)
            *why = QStringLiteral("cannot save %1: %2").arg(path, file.errorString());
        return false;
    }
    // A short write or a failed commit drops the temporary file, so the target keeps its old
    // content.
    if (file.write(data) != data.size() || !file.commit()) {
        if (why)
            *why = QStringLiteral("cannot save %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}
