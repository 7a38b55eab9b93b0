#pragma once
// The reason a serial port could not be opened, told so that the user knows
// what to do: a missing device, a device the user may not use, a port held
// by another program.
#include <QString>

class QSerialPort;

namespace sintaro {

// After `port.open()` failed for the port named `name` (a name in /dev or a
// path).
QString serialOpenFailure(const QString &name, const QSerialPort &port);

} // namespace sintaro
