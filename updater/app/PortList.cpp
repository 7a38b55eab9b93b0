/*
 * Lists and describes serial ports. List_Ports joins the ports Qt reports with the character
 * devices found in a linked-ports folder. It drops repeated names and sorts the result with
 * Natural_Less. Describe_Port matches one device path against Qt's ports by canonical path, to
 * pick up the description, manufacturer and serial number.
 */
#include "PortList.h"

#include "SerialOpen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

bool isCharacterDevice(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    // stat follows the link: a dangling link or one to a plain file is no port.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
#else
    // Outside Unix, no entry of the linked folder counts as a port.
    Q_UNUSED(path);
    return false;
#endif
}

Port_Entry entryOf(const QSerialPortInfo &info)
{
    return {info.portName(), info.systemLocation(), info.description().trimmed(), info.manufacturer().trimmed(),
            info.serialNumber().trimmed()};
}

} // namespace

QString Linked_Ports_Folder()
{
    return sintaro::linkedPortsFolderIn(QCoreApplication::applicationDirPath());
}

QString Port_Device(const QString &port)
{
    return sintaro::serialDevicePath(port, Linked_Ports_Folder());
}

// Digit runs are compared by numeric value and other characters one by one, so "ttyUSB2" sorts
// before "ttyUSB10". At "2" against "10", the stripped lengths are 1 and 2, and the shorter one is
// less.
bool Natural_Less(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Compare by value: without leading zeros, the longer is larger.
            QStringView da = QStringView(a).mid(i, ei - i);
            QStringView db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    // When one name runs out first, with all compared parts equal, the one with fewer characters
    // left is less.
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b; // equal by value ("7" and "007"): a total order all the same
}

QList<Port_Entry> List_Ports(const QString &linkedFolder)
{
    QList<Port_Entry> ports;
    QStringList names;
    const auto available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : available) {
        // A name Qt reports twice is taken once, and the first report wins.
        if (info.portName().isEmpty() || names.contains(info.portName()))
            continue;
        names.append(info.portName());
        ports.append(entryOf(info));
    }
    if (!linkedFolder.isEmpty()) {
        const QDir folder(linkedFolder);
        const QStringList entries = folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString &entry : entries) {
            // Names Qt already listed are skipped, as are entries that are not character devices.
            // Ports found only in the folder carry no description, manufacturer or serial number.
            if (names.contains(entry) || !isCharacterDevice(folder.filePath(entry)))
                continue;
            names.append(entry);
            ports.append({entry, folder.filePath(entry), {}, {}, {}});
        }
    }
    std::sort(ports.begin(), ports.end(),
              [](const Port_Entry &a, const Port_Entry &b) { return Natural_Less(a.Name, b.Name); });
    return ports;
}

Port_Entry Describe_Port(const QString &devicePath)
{
    // canonicalFilePath resolves links, so a linked name matches the Qt port it points to. It is
    // empty when the path does not exist, and then no port matches.
    const QString wanted = QFileInfo(devicePath).canonicalFilePath();
    const auto available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : available) {
        if (!wanted.isEmpty() && QFileInfo(info.systemLocation()).canonicalFilePath() == wanted) {
            Port_Entry entry = entryOf(info);
            // Keeps the caller's path rather than Qt's system location.
            entry.Device_Path = devicePath;
            return entry;
        }
    }
    // No match: the file name and the path alone.
    return {QFileInfo(devicePath).fileName(), devicePath, {}, {}, {}};
}

QString Port_Details(const Port_Entry &port)
{
    QStringList known;
    // Each non-empty detail is kept once, so a manufacturer equal to the description appears only
    // once.
    for (const QString &detail : {port.Description, port.Manufacturer, port.Serial_Number})
        if (!detail.isEmpty() && !known.contains(detail))
            known.append(detail);
    return known.join(QStringLiteral(", "));
}
