#include "SerialPorts.h"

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

const QString kDevFolder = QStringLiteral("/dev/");

} // namespace

QString linkedPortsFolder(const QString &progPath)
{
    return progPath + QStringLiteral("/PORTS");
}

bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = a[i].isDigit() && a[i].unicode() < 128;
        const bool db = b[j].isDigit() && b[j].unicode() < 128;
        if (da && db) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei] >= u'0' && a[ei] <= u'9')
                ++ei;
            while (ej < b.size() && b[ej] >= u'0' && b[ej] <= u'9')
                ++ej;
            // Compare values without leading zeros: length first, then digits.
            qsizetype si = i, sj = j;
            while (si + 1 < ei && a[si] == u'0')
                ++si;
            while (sj + 1 < ej && b[sj] == u'0')
                ++sj;
            const qsizetype li = ei - si, lj = ej - sj;
            if (li != lj)
                return li < lj;
            const int c = QStringView(a).mid(si, li).compare(QStringView(b).mid(sj, lj));
            if (c != 0)
                return c < 0;
            if ((ei - i) != (ej - j)) // "007" after "7"
                return (ei - i) < (ej - j);
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i].unicode() < b[j].unicode();
            ++i;
            ++j;
        }
    }
    return (a.size() - i) < (b.size() - j);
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

QString serialPortDevicePath(const QString &name, const QString &linkedFolder)
{
    if (name.isEmpty())
        return kDevFolder;
    const QString device = kDevFolder + name;
    if (QFileInfo::exists(device) || linkedFolder.isEmpty())
        return device;
    const QString linked = QDir(linkedFolder).filePath(name);
    if (QFileInfo(linked).isSymLink() || QFileInfo::exists(linked))
        return linked;
    return device;
}

} // namespace sintaro
