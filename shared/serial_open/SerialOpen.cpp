/*
 * Turns port names into device paths, identifies the device behind a path, and words the reason a
 * port did not open. serialDevicePath resolves a name in a fixed order: a path when the name has a
 * slash, then an entry in the linked-ports folder, then /dev. serialDeviceIdentity lets callers
 * treat two names as one port when they reach the same device. serialOpenFailure maps the
 * QSerialPort error after a failed open to a message. A permission error is passed to
 * serialPermissionFailure only when access() itself denies the device.
 */
#include "SerialOpen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace sintaro {

QString linkedPortsFolderIn(const QString &programDir)
{
    // Only appends "/PORTS"; nothing checks that the folder exists.
    return programDir + QStringLiteral("/PORTS");
}

QString serialDevicePath(const QString &name, const QString &linkedFolder)
{
    if (name.isEmpty())
        return QString();
    if (name.contains(QLatin1Char('/')))
        return QDir::cleanPath(QDir::current().absoluteFilePath(name));
    if (!linkedFolder.isEmpty()) {
        const QString linked = QDir(linkedFolder).filePath(name);
#ifdef Q_OS_UNIX
        // The entry itself, even a link whose device has gone: it is what
        // the name means here, and opening it then says the device is missing.
        struct stat st {};
        // lstat, not stat, so a link whose target has gone still counts as the entry for the name.
        if (::lstat(QFile::encodeName(linked).constData(), &st) == 0)
            return linked;
#else
        // Elsewhere, only an entry that QFileInfo reports as existing is taken.
        if (QFileInfo::exists(linked))
            return linked;
#endif
    }
    // Used even when nothing is at /dev/NAME; opening it then reports the missing device.
    return QStringLiteral("/dev/") + name;
}

std::optional<SerialDeviceIdentity> serialDeviceIdentity(const QString &devicePath)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    // stat follows links, so a PORTS link and the device node it points to give the same identity.
    if (devicePath.isEmpty() || ::stat(QFile::encodeName(devicePath).constData(), &st) != 0)
        return std::nullopt;
    // A character device is keyed by st_rdev with inode 0, so two nodes of one device compare
    // equal.
    if (S_ISCHR(st.st_mode))
        return SerialDeviceIdentity{quint64(st.st_rdev), 0, true};
    // Anything else is keyed by the file system device and inode of the file itself.
    return SerialDeviceIdentity{quint64(st.st_dev), quint64(st.st_ino), false};
#else
    Q_UNUSED(devicePath);
    // No identity here, so two names are never known as one port.
    return std::nullopt;
#endif
}

QString serialOpenFailure(const QString &devicePath, const QSerialPort &port)
{
    if (devicePath.isEmpty())
        return QStringLiteral("no port given");
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("no such device");
    case QSerialPort::PermissionError: {
#ifdef Q_OS_UNIX
        // The port platform says "permission" both for a device the user may
        // not open and for one that another program holds.
        if (::access(QFile::encodeName(devicePath).constData(), R_OK | W_OK) != 0 && errno == EACCES)
            return serialPermissionFailure(devicePath);
#endif
        // Reached when access() grants read and write, or fails with an error other than EACCES;
        // the permission error is then read as another program holding the port.
        return QStringLiteral("the port is busy (in use by another program)");
    }
    case QSerialPort::OpenError:
        return QStringLiteral("the port is busy (already open)");
    default:
        // Any other error uses the port's own text.
        return port.errorString();
    }
}

QString serialPermissionFailure(const QString &devicePath, const QString &givenUser)
{
    // A given user is used as is; otherwise the name of the effective user id is looked up.
    QString user = givenUser;
    QString groupName;
#ifdef Q_OS_UNIX
    if (user.isEmpty()) {
        if (const passwd *pw = ::getpwuid(::geteuid()))
            user = QString::fromLocal8Bit(pw->pw_name);
    }
    struct stat st {};
    if (::stat(QFile::encodeName(devicePath).constData(), &st) == 0) {
        // The group owning the device node. It stays empty when stat or the group lookup fails,
        // and the message without a group is then given.
        if (const struct group *gr = ::getgrgid(st.st_gid))
            groupName = QString::fromLocal8Bit(gr->gr_name);
    }
#endif
    // "$USER" stands in the command when no name was found, so the command can still be pasted
    // into a shell.
    if (user.isEmpty())
        user = QStringLiteral("$USER");
    // "root" as a device's group gives no one a way in: only the udev rule does.
    if (groupName.isEmpty() || groupName == QLatin1String("root"))
        return QStringLiteral("permission denied: the user %1 may not use this port; install the udev rule "
                              "that comes with the program (install-udev-rule.sh), then plug the adapter in again")
            .arg(user);
    // With group "dialout" the message suggests adding the user to dialout, with the udev rule as
    // the other way.
    return QStringLiteral("permission denied: the port belongs to the group %1: `sudo usermod -aG %1 %2`, then "
                          "log out and in again (or install the udev rule that comes with the program: "
                          "install-udev-rule.sh)")
        .arg(groupName, user);
}

} // namespace sintaro
