#pragma once
// Serial ports as every program names and opens them: the one rule that
// turns a port name into a device, the device a name reaches (so that two
// names of one device are known as one port), and the reason a port did not
// open, told so that the user knows what to do.
#include <QString>

#include <optional>

class QSerialPort;

namespace sintaro {

// The folder of linked ports beside a program in `programDir`: PORTS.
// Pseudo-terminals (simulated devices) make themselves visible there,
// since the system does not list them.
QString linkedPortsFolderIn(const QString &programDir);

// The device a port name stands for, in every program (the updater, the
// rule trial, the port descriptions and the windows): a name with a '/' is
// a path (a relative one from the current folder); otherwise the entry
// NAME of `linkedFolder` when there is one, else /dev/NAME. An empty name
// gives an empty path.
QString serialDevicePath(const QString &name, const QString &linkedFolder);

// Which device a path reaches, links followed: two paths with the same
// identity are one port. nullopt when nothing is there. A character device
// is known by its device number, anything else by its file.
struct SerialDeviceIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool characterDevice = false;
    bool operator==(const SerialDeviceIdentity &) const = default;
};
std::optional<SerialDeviceIdentity> serialDeviceIdentity(const QString &devicePath);

// After `port.open()` failed for the device `devicePath`.
QString serialOpenFailure(const QString &devicePath, const QSerialPort &port);

// Why a device the user may not open cannot be opened, and what to do:
// "permission denied: the port belongs to the group dialout: `sudo usermod
// -aG dialout USER`, then log out and in again", with the group that owns
// the device and the user running the program (as `user` when given).
QString serialPermissionFailure(const QString &devicePath, const QString &user = QString());

} // namespace sintaro
