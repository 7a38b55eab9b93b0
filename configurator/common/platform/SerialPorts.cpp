#include "SerialPorts.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <sys/stat.h>

namespace sintaro {
namespace {

bool isCharacterDevice(const QString &path)
{
    struct stat st {};
    // stat follows the link: a dangling link or a link to a plain file is no port.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

} // namespace

bool naturalLess(const QString &a, const QString &b)
{
    // The same collator for every comparison, made once. English: the C
    // locale's collator only compares character codes, without numeric mode.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::English, QLocale::UnitedStates));
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    const int c = collator.compare(a, b);
    if (c != 0)
        return c < 0;
    // Names equal to the collator ("7" and "007"): the shorter first, then
    // by character code, so that the order is total.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

QList<SerialPortEntry> listSerialPorts(const QString &linkedFolder)
{
    QList<SerialPortEntry> ports;
    QStringList names;
    const auto available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : available) {
        if (info.portName().isEmpty() || names.contains(info.portName()))
            continue;
        names.append(info.portName());
        ports.append({info.portName(), info.description().trimmed(), info.manufacturer().trimmed(),
                      info.serialNumber().trimmed()});
    }
    if (!linkedFolder.isEmpty()) {
        const QDir folder(linkedFolder);
        const QStringList entries =
            folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString &entry : entries) {
            if (entry.contains(QLatin1Char(' ')) || entry.contains(QLatin1Char('"')))
                continue; // such a name could not travel on the updater's command line
            if (names.contains(entry))
                continue;
            if (isCharacterDevice(folder.filePath(entry))) {
                names.append(entry);
                ports.append({entry, {}, {}, {}});
            }
        }
    }
    std::sort(ports.begin(), ports.end(),
              [](const SerialPortEntry &a, const SerialPortEntry &b) { return naturalLess(a.name, b.name); });
    return ports;
}

QStringList List_COM_Ports(const QString &linkedFolder)
{
    QStringList names;
    for (const SerialPortEntry &port : listSerialPorts(linkedFolder))
        names.append(port.name);
    return names;
}

QString serialPortDetails(const SerialPortEntry &port)
{
    QStringList known;
    for (const QString &detail : {port.description, port.manufacturer, port.serialNumber}) {
        if (!detail.isEmpty() && !known.contains(detail))
            known.append(detail);
    }
    return known.join(QStringLiteral(", "));
}

} // namespace sintaro
