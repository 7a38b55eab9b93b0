#pragma once
// The serial ports an update can use.
//
// The list holds the serial devices the system reports (ttyS0, ttyUSB0,
// ttyACM0, ...) and, beside them, every entry of a "linked ports" folder
// that leads to a character device. Pseudo-terminals are not reported by the
// system, so a simulated converter makes itself visible by putting a
// symbolic link to its terminal into that folder:
//     converter-sim --link <Prog_Path>/PORTS/converter-sim
// and the update dialog then lists "converter-sim". The folder is optional.
#include "SerialOpen.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace sintaro {

// A listed port: its name (what the updater is given) and what the system
// knows about the device behind it, empty where nothing is known.
struct SerialPortEntry {
    QString name;
    QString description; // e.g. a USB adapter's product text
    QString manufacturer;
    QString serialNumber;
};

// The ports in natural ascending order of their names (ttyS2 before
// ttyS10). A linked port with the name of a system device is left out: the
// device wins. Linked ports carry no details.
QList<SerialPortEntry> listSerialPorts(const QString &linkedFolder = QString());

// Port names only, in the same order.
QStringList List_COM_Ports(const QString &linkedFolder = QString());

// What tells one adapter from another: description, maker and serial number,
// those that are known, joined by ", "; empty when none is known.
QString serialPortDetails(const SerialPortEntry &port);

// The device a port name stands for and the linked ports folder are those
// of every program: serialDevicePath and linkedPortsFolderIn (SerialOpen.h).

// Natural order: runs of digits compare by their value ("ttyS2" before
// "ttyS10"), the rest by English collation.
bool naturalLess(const QString &a, const QString &b);

} // namespace sintaro
