#pragma once
// The serial ports the updater can use, with what tells one adapter from
// another. Besides the devices the system reports, every entry of a folder
// of linked ports (PORTS beside the program) that leads to a character
// device is listed: a simulated converter makes itself visible that way,
// since the system does not report pseudo-terminals.
#include <QList>
#include <QString>

struct Port_Entry {
    QString Name;        // ttyUSB0, or the name of the link
    QString Device_Path; // what the worker opens
    QString Description; // e.g. the adapter's product text
    QString Manufacturer;
    QString Serial_Number;
};

// The linked ports folder of this installation: PORTS beside the program.
QString Linked_Ports_Folder();

// The device a port name given to the updater stands for, by the one rule
// of every program: a name with a '/' is a path, else the entry of the
// linked ports folder when there is one, else /dev/NAME.
QString Port_Device(const QString &port);

// The ports in natural order of their names (ttyS2 before ttyS10). A linked
// port with the name of a system device is left out.
QList<Port_Entry> List_Ports(const QString &linkedFolder);

// What the system knows of the device at `devicePath` (links resolved):
// description, maker and serial number, where known.
Port_Entry Describe_Port(const QString &devicePath);

// Description, maker and serial number, those that are known, joined by
// ", "; empty when none is known.
QString Port_Details(const Port_Entry &port);

// Runs of digits compare by their value, the rest by character code.
bool Natural_Less(const QString &a, const QString &b);
