#pragma once
// The diagnosis slave list: up to 64 Modbus slave addresses whose position
// gives their bit in the PROFIBUS diagnosis data, and its file diagnosis.xml.
// The list is held as the texts typed (one per entry row); it ends at the
// first empty or blank entry, and nothing after that entry counts.
#include "text/TextCatalogue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace sintaro {

struct XmlElement;

// Catalogue texts of the diagnosis list, shared by its dialog and the report.
namespace diagnosistext {
inline constexpr int kCaption = 700;       // "Error / Diagnosis"
inline constexpr int kIndexColumn = 706;   // "Index / Bit-Mapping"
inline constexpr int kSlaveIdColumn = 707; // "Modbus Slave ID"
inline constexpr int kErrorRow = 708;      // "Error row "
inline constexpr int kIdOutside = 709;     // "!! Modbus ID must be between 1 and 247"
} // namespace diagnosistext

inline constexpr int kDiagnosisEntryCount = 64;
inline constexpr int kMinSlaveAddress = 1;
inline constexpr int kMaxSlaveAddress = 247;

// The name a new file gets inside a project folder; readers find an
// existing one with findProjectFile / projectFilePath.
QString diagnosisFileName();

// "Byte:" + byte + ", Bit:" + bit for entry `entry` (1 to 64).
QString ByteBit(int entry);

// The label of an entry row: "17/Byte:2, Bit:0".
QString diagnosisEntryLabel(int entry);

// An entry that is empty or holds only blanks ends the list.
bool isBlankDiagnosisEntry(QStringView text);

// The entries that count: those before the first blank one, at most 64,
// each unchanged.
QStringList usedDiagnosisEntries(const QStringList &entries);

// The row number (1 to 64) of the first counted entry that is not a slave
// address from 1 to 247, or 0 when every counted entry is one.
int firstInvalidDiagnosisRow(const QStringList &entries);

// The check before saving: nothing when the list is sound, otherwise the one
// message to show (text 708 + row + text 709).
std::optional<QString> checkDiagnosisList(const QStringList &entries, const TextCatalogue &texts);

// The bytes of diagnosis.xml for `entries` (only the counted ones are written,
// each as typed), followed by the version comment.
QByteArray diagnosisXml(const QStringList &entries);

// Reads diagnosis.xml: the root's child elements by position, whatever the
// names. A missing file is an empty list. A file that cannot be read, is not
// well-formed or holds more than 64 entries gives nullopt and `error`.
std::optional<QStringList> loadDiagnosisFile(const QString &path, QString *error);
// The same from a diagnosis.xml already read (`path` names it in messages).
std::optional<QStringList> diagnosisEntriesFromXml(const XmlElement &root, const QString &path, QString *error);

// Writes diagnosis.xml atomically; false with `error` (file and reason) when
// the file cannot be written, in which case the old file stays as it was.
bool saveDiagnosisFile(const QString &path, const QStringList &entries, QString *error);

} // namespace sintaro
