#pragma once
// Many USB serial adapters hold back what they receive until their latency
// timer runs out (16 ms by default for common chips), which adds that much
// to every reply of the stop-and-wait link. While the worker holds a port it
// asks for the lowest latency the driver allows, and gives the old setting
// back when it closes the port:
//   - the adapter's latency timer in sysfs
//     (<sysfs>/class/tty/<name>/device/latency_timer), set to 1 ms;
//   - the low-latency flag of the serial driver (TIOCGSERIAL / TIOCSSERIAL).
// A port without either (a pseudo-terminal, a plain UART without the flag)
// is left as it is, without a note.
#include <QByteArray>
#include <QString>

namespace serlink {

// Where sysfs is looked for: "/sys", or for the tests of this program the
// folder named by SER_UPDATE_TEST_SYSFS_ROOT.
QString Sysfs_Root();

// The kernel's name of the terminal at `devicePath` (links resolved):
// "/dev/ttyUSB0" gives "ttyUSB0", "/dev/pts/3" gives "pts!3" (sysfs writes a
// slash in a device name as "!"); empty when it is not under /dev.
QString Tty_Kernel_Name(const QString &devicePath);

class Low_Latency {
public:
    // After the port at `devicePath` was opened as `fd`.
    void Apply(int fd, const QString &devicePath);
    // Before the port is closed: every setting changed by Apply goes back.
    void Restore(int fd);
    // Why the latency could not be lowered, with the command that lets the
    // user do it; empty when it was lowered or the port has no such setting.
    QString Note() const { return m_note; }
    bool Timer_Lowered() const { return m_timerChanged; }

private:
    void addNote(const QString &text);

    QString m_timerPath;
    QByteArray m_oldTimer;
    bool m_timerChanged = false;
    bool m_flagChanged = false;
    QString m_note;
};

} // namespace serlink
