/*
 * Lowers the reply latency of a serial port for as long as a program holds it, and gives the old
 * settings back afterwards. Apply takes two independent steps: it writes "1" to the adapter's
 * latency_timer file under Sysfs_Root, found through Tty_Kernel_Name, and it sets
 * ASYNC_LOW_LATENCY through TIOCGSERIAL/TIOCSSERIAL on the open descriptor. It records what it
 * changed in the members, and Restore undoes only those changes. Apply must come after the port is
 * opened and Restore before it is closed, with the same descriptor. A step that fails leaves a
 * note, and notes are joined with "; ". Outside Linux, Apply and Restore do nothing.
 */
#include "LowLatency.h"

#include "SafeRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace serlink {

QString Sysfs_Root()
{
    // An unset variable and an empty one both give "/sys".
    const QString test = qEnvironmentVariable("SER_UPDATE_TEST_SYSFS_ROOT");
    return test.isEmpty() ? QStringLiteral("/sys") : test;
}

QString Tty_Kernel_Name(const QString &devicePath)
{
    // Resolves links, so a PORTS entry linking to /dev/ttyUSB0 gives "ttyUSB0". The result is
    // empty when nothing is there, and then the path as given is used.
    QString path = QFileInfo(devicePath).canonicalFilePath();
    if (path.isEmpty())
        path = devicePath;
    const QString dev = QStringLiteral("/dev/");
    // A path outside /dev, or "/dev/" alone, gives an empty name, and Apply then skips the sysfs
    // step.
    if (!path.startsWith(dev) || path.size() == dev.size())
        return QString();
    QString name = path.mid(dev.size());
    // "/dev/pts/3" becomes "pts/3" and then "pts!3".
    name.replace(QLatin1Char('/'), QLatin1Char('!'));
    return name;
}

#ifdef Q_OS_LINUX
namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A small sysfs value, through the shared reader of untrusted files.
bool readSmall(const QString &path, QByteArray &value, QString &reason)
{
    // With a limit of 64 bytes, a longer file is refused as too large, and a pipe or device at the
    // path is refused without being opened.
    const saferead::Result read = saferead::readRegularFile(QFile::encodeName(path).toStdString(), 64);
    if (!read.ok) {
        reason = QString::fromLocal8Bit(read.reason);
        return false;
    }
    // The bytes are kept exactly, trailing newline included, so that Restore writes back the same
    // text it read.
    value = QByteArray(read.data.data(), qsizetype(read.data.size())); // as it was, to be written back so
    return true;
}

bool writeSmall(const QString &path, const QByteArray &value, int &error)
{
    // Opened without blocking and then checked with fstat; anything that is not a regular file is
    // closed unwritten and reported as EINVAL.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = EINVAL;
        return false;
    }
    // A single write; a short count makes the result false through the size comparison below.
    const ssize_t n = ::write(fd, value.constData(), size_t(value.size()));
    error = n < 0 ? errno : 0;
    // A close error is recorded only when the write had none, so the first error is the one
    // reported.
    const bool closed = ::close(fd) == 0;
    if (!closed && error == 0)
        error = errno;
    return n == value.size() && error == 0;
}

} // namespace

void Low_Latency::Apply(int fd, const QString &devicePath)
{
    const QString name = Tty_Kernel_Name(devicePath);
    if (!name.isEmpty()) {
        const QString path = Sysfs_Root() + QStringLiteral("/class/tty/") + name + QStringLiteral("/device/latency_timer");
        QByteArray old;
        QString reason;
        int error = 0;
        // A missing timer file, as on a pseudo-terminal or an adapter without one, gives no note.
        if (QFileInfo::exists(path)) {
            bool number = false;
            // If the read fails, number stays false and reason is set. If the text is no number,
            // reason stays empty, hence "not a number". "16\n" trims to "16" and gives 16.
            const int ms = readSmall(path, old, reason) ? old.trimmed().toInt(&number) : -1;
            if (!number) {
                addNote(QStringLiteral("cannot read the latency timer of %1 (%2)")
                            .arg(name, reason.isEmpty() ? QStringLiteral("not a number") : reason));
            } else if (ms > 1) {
                // Reached only when the timer is above 1; a timer of 0 or 1 is left alone and
                // nothing is remembered.
                if (writeSmall(path, QByteArrayLiteral("1"), error)) {
                    // Path and old bytes are remembered only after a successful write, so Restore
                    // never writes to a timer Apply did not change.
                    m_timerPath = path;
                    m_oldTimer = old;
                    m_timerChanged = true;
                } else {
                    addNote(QStringLiteral("cannot lower the latency timer of %1 from %2 ms (%3); each reply may wait "
                                           "that long. To lower it: echo 1 | sudo tee %4")
                                .arg(name).arg(ms).arg(systemError(error), path));
                }
            }
        }
    }
    // The driver's low-latency flag, where it has one.
    serial_struct ss {};
    // No descriptor, or a driver without TIOCGSERIAL, ends Apply quietly with no note.
    if (fd < 0 || ::ioctl(fd, TIOCGSERIAL, &ss) != 0)
        return; // no such setting on this port
    // When the flag is already set, m_flagChanged stays false, so Restore will not clear a flag
    // that Apply did not set.
    if (ss.flags & ASYNC_LOW_LATENCY)
        return;
    ss.flags |= ASYNC_LOW_LATENCY;
    // Read, modify, write: all other fields of serial_struct go back to the driver as they were
    // read.
    if (::ioctl(fd, TIOCSSERIAL, &ss) == 0) {
        m_flagChanged = true;
    } else {
        addNote(QStringLiteral("cannot set the low-latency flag of %1 (%2). To set it: setserial %1 low_latency")
                    .arg(QFileInfo(devicePath).canonicalFilePath().isEmpty() ? devicePath
                                                                             : QFileInfo(devicePath).canonicalFilePath(),
                         systemError(errno)));
    }
}

void Low_Latency::Restore(int fd)
{
    // The flag is cleared only if Apply set it and the descriptor is still given; ioctl failures
    // here are ignored.
    if (m_flagChanged && fd >= 0) {
        serial_struct ss {};
        if (::ioctl(fd, TIOCGSERIAL, &ss) == 0) {
            ss.flags &= ~ASYNC_LOW_LATENCY;
            ::ioctl(fd, TIOCSSERIAL, &ss);
        }
    }
    // Both markers are reset whatever happened, so a second Restore does nothing.
    m_flagChanged = false;
    if (m_timerChanged) {
        int error = 0;
        // The old text goes back as read; a failure here adds no note.
        writeSmall(m_timerPath, m_oldTimer, error);
    }
    m_timerChanged = false;
}

#else

// With these, Note stays empty and Timer_Lowered false.
void Low_Latency::Apply(int, const QString &) {}
void Low_Latency::Restore(int) {}

#endif

void Low_Latency::addNote(const QString &text)
{
    // Adding "a" and then "b" gives "a; b".
    m_note = m_note.isEmpty() ? text : m_note + QStringLiteral("; ") + text;
}

} // namespace serlink
