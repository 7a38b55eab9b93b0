/*
 * Turns the diagnosis table's texts into the counted list, checks each counted entry as a slave
 * address, and reads and writes diagnosis.xml with a Modbus_IDs root and one ID child per counted
 * entry. usedDiagnosisEntries is the common filter: the check, the XML bytes and the save all pass
 * through it, so blank rows and anything after the first blank never reach the file. Loading takes
 * children by position, whatever their names, and refuses more than 64.
 */
#include "DiagnosisList.h"

#include "common/ProjectFiles.h"
#include "common/TextRules.h"
#include "common/Xml.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace sintaro {

QString diagnosisFileName()
{
    return projectFileName(ProjectFile::Diagnosis);
}

QString ByteBit(int entry)
{
    // Entries count from 1, so entry 17 gives (17-1)/8 = byte 2 and (17-1)%8 = bit 0; entry 1
    // gives byte 0, bit 0.
    return QStringLiteral("Byte:%1, Bit:%2").arg((entry - 1) / 8).arg((entry - 1) % 8);
}

QString diagnosisEntryLabel(int entry)
{
    return QString::number(entry) + QLatin1Char('/') + ByteBit(entry);
}

bool isBlankDiagnosisEntry(QStringView text)
{
    return trimText(text).isEmpty();
}

QStringList usedDiagnosisEntries(const QStringList &entries)
{
    QStringList used;
    // Capped at 64 even when a longer list is passed; the loop stops at the first blank entry, so
    // a non-blank entry after it is dropped.
    const qsizetype rows = std::min<qsizetype>(entries.size(), kDiagnosisEntryCount);
    for (qsizetype i = 0; i < rows; ++i) {
        if (isBlankDiagnosisEntry(entries.at(i)))
            break;
        used.append(entries.at(i));
    }
    return used;
}

int firstInvalidDiagnosisRow(const QStringList &entries)
{
    const QStringList used = usedDiagnosisEntries(entries);
    for (qsizetype i = 0; i < used.size(); ++i) {
        // Leading blanks are allowed, anything after the digits is not.
        const int address = wholeNumberOr(used.at(i), -1);
        // A text that is not a whole number takes the fallback -1 and is reported like an
        // out-of-range address; the returned row is 1-based, so index 0 gives row 1.
        if (address < kMinSlaveAddress || address > kMaxSlaveAddress)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

std::optional<QString> checkDiagnosisList(const QStringList &entries, const TextCatalogue &texts)
{
    const int row = firstInvalidDiagnosisRow(entries);
    if (row == 0)
        return std::nullopt;
    return texts.text(diagnosistext::kErrorRow) + QString::number(row) + texts.text(diagnosistext::kIdOutside);
}

static XmlElement diagnosisRoot(const QStringList &entries)
{
    XmlElement root;
    root.name = QStringLiteral("Modbus_IDs");
    for (const QString &entry : usedDiagnosisEntries(entries))
        root.addChild(QStringLiteral("ID"), entry);
    return root;
}

QByteArray diagnosisXml(const QStringList &entries)
{
    return serializeXml(diagnosisRoot(entries), projectFileVersionComment());
}

std::optional<QStringList> loadDiagnosisFile(const QString &path, QString *error)
{
    // A missing file is not an error: it gives an empty list and leaves `error` untouched.
    if (!QFileInfo::exists(path))
        return QStringList();
    const auto doc = loadXmlFile(path, error);
    if (!doc)
        return std::nullopt;
    return diagnosisEntriesFromXml(doc->root, path, error);
}

std::optional<QStringList> diagnosisEntriesFromXml(const XmlElement &root, const QString &path, QString *error)
{
    const QList<XmlElement> &children = root.children;
    // The table has 64 rows; a longer list would lose its tail on the next
    // save, so it is refused rather than cut.
    if (children.size() > kDiagnosisEntryCount) {
        if (error)
            *error = QStringLiteral("%1 holds %2 entries; the diagnosis list has room for %3.")
                         .arg(QDir::toNativeSeparators(path))
                         .arg(children.size())
                         .arg(kDiagnosisEntryCount);
        return std::nullopt;
    }
    QStringList entries;
    entries.reserve(children.size());
    // Only each child's text is kept; an empty child text stays as an empty entry and therefore
    // ends the counted list.
    for (const XmlElement &child : children)
        entries.append(child.text);
    return entries;
}

bool saveDiagnosisFile(const QString &path, const QStringList &entries, QString *error)
{
    // Writes the same counted entries that diagnosisXml serialises.
    return saveXmlFile(path, diagnosisRoot(entries), projectFileVersionComment(), error);
}

} // namespace sintaro
