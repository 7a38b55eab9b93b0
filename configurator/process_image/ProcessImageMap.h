#pragma once
// The process image: which enabled rule fills which byte (and, for coils and
// inputs, which bit) of the PROFIBUS input area, and which bytes of the
// output area each write rule takes, worked out with the same end-byte
// arithmetic as the rule check. A PLC programmer reads it instead of doing
// that arithmetic by hand for every rule.
#include "ConverterRules.h"
#include "access_rules/AccessRules.h"

#include <QList>
#include <QString>
#include <optional>

namespace sintaro {

class TextCatalogue;

enum class ProcessArea { Input, Output };

// A span of bits of an area, both ends included; bit b lies in byte b / 8
// at bit b % 8.
struct BitSpan {
    int firstBit = 0;
    int lastBit = -1;

    int firstByte() const { return firstBit / 8; }
    int lastByte() const { return lastBit / 8; }
    // True when the span starts at bit 0 of its first byte and ends at bit 7
    // of its last one.
    bool wholeBytes() const { return firstBit % 8 == 0 && lastBit % 8 == 7; }
    bool operator==(const BitSpan &) const = default;
};

// A rule the converter runs (ConverterRules.h), placed in its area: its
// values are its image record's.
struct MappedRule {
    RuleTableKind table = RuleTableKind::Read;
    int row = 0; // as in the table's "N" column
    Access_Rule rule; // the row's cells
    bool bitRule = false;
    int function = 0;     // the Modbus function the converter sends
    qint64 firstAddress = 0; // Modbus addresses of the first and the last point
    qint64 lastAddress = 0;
    BitSpan span;
    int slave = 0;
    bool swap = false;
    int startBit = 0;
    bool forceMultiple = false;
    bool onChange = false;
    std::optional<RulePointType> type; // the type its function names
    // Not ticked in the table, but run: hardware without Ethernet runs
    // every rule. `checkFault` is the check's message for it, were it
    // enabled; empty when it would pass.
    bool disabledInTable = false;
    QString checkFault;
};

// Bits filled by more than one rule (input area only). `rules` index the
// area's `rules`, in table order.
struct MapConflict {
    BitSpan span;
    QList<int> rules;
    bool operator==(const MapConflict &) const = default;
};

struct AreaMap {
    ProcessArea area = ProcessArea::Input;
    int size = 0; // bytes
    QList<MappedRule> rules;
    QList<MapConflict> conflicts;
    QList<BitSpan> unused; // runs of whole bytes no rule touches

    // Indexes into `rules` of the rules that own bit `bit`, in table order.
    QList<int> bitOwners(int bit) const { return m_bitOwners.value(bit); }
    // Indexes of the rules that own any bit of `byte`, in table order.
    QList<int> byteOwners(int byte) const;
    // The bits of `byte` that rule `ruleIndex` owns, as a mask (bit 0 = 0x01).
    quint8 ruleBitsInByte(int ruleIndex, int byte) const;
    // The bits of `byte` in conflict, as a mask.
    quint8 conflictBitsInByte(int byte) const;

    QList<QList<int>> m_bitOwners; // size * 8 entries
};

struct ProcessImageMap {
    RuleEditorParameters parameters;
    AreaMap input;
    AreaMap output;
    QList<SetAsideRule> setAside; // read table first, then the write table

    const AreaMap &area(ProcessArea a) const { return a == ProcessArea::Input ? input : output; }
    int conflictCount() const { return int(input.conflicts.size()); }
};

// The Type as the views show it: the editor's spelling of a known type,
// otherwise the cell trimmed.
QString shownRuleType(const QString &type);
// A placed rule's type as the converter runs it, in the editor's spelling.
QString shownRuleType(const MappedRule &rule);

// The map of both areas for the rule tables and the editor's parameters.
// Area sizes outside 0 to kMaxProfibusDataBytes are taken as the nearest end
// of that range.
ProcessImageMap buildProcessImageMap(const AccessRuleTables &tables, const RuleEditorParameters &parameters,
                                     const TextCatalogue &texts);

// Reads ParGen.xml and sdo.xml of `projectDir` as the rule editor does and
// builds the map; nullopt with `error` when a file cannot be loaded.
std::optional<ProcessImageMap> loadProcessImageMap(const QString &projectDir, const TextCatalogue &texts,
                                                   QString *error);

// Catalogue texts of the map, shared by the editor's view, sintaro-cli and
// the report.
namespace maptext {
inline constexpr int kTab = 940;          // "Process Image"
inline constexpr int kInputArea = 941;    // "PROFIBUS In (Modbus Read)"
inline constexpr int kOutputArea = 942;   // "PROFIBUS Out (Modbus Write)"
inline constexpr int kByte = 943;         // "Byte "
inline constexpr int kBit = 944;          // ", Bit "
inline constexpr int kTo = 945;           // " to "
inline constexpr int kReadRow = 946;      // "Read row "
inline constexpr int kWriteRow = 947;     // "Write row "
inline constexpr int kConflict = 948;     // "Conflict: "
inline constexpr int kUnused = 949;       // "Unused"
inline constexpr int kBytes = 950;        // " bytes"
inline constexpr int kSetAside = 951;     // "Rules left out of the map because they fail the check"
inline constexpr int kNoConflicts = 952;  // "No conflicts"
inline constexpr int kClickHint = 953;    // "Click a byte to select its rule in the table"
inline constexpr int kConflicts = 954;    // "Conflicts"
// Asked on OK in the rule editor while read rules are in conflict.
inline constexpr int kConflictQuestion = 960; // "Read rules fill the same PROFIBUS input bytes:"
inline constexpr int kSaveAnyway = 961;       // "Save the rules all the same?"
// The column heads of the colour legend.
inline constexpr int kLegendRule = 962;      // "Rule"
inline constexpr int kLegendBytes = 963;     // "PROFIBUS Bytes"
inline constexpr int kLegendFunction = 964;  // "Function"
inline constexpr int kLegendAddresses = 965; // "Modbus Addresses"
// A disabled rule that hardware without Ethernet runs all the same.
inline constexpr int kRunsDisabled = 899; // "disabled in the table, but hardware without Ethernet runs every rule"
} // namespace maptext

// The colour ("#rrggbb") the view and the report draw rule `ruleIndex` of an
// area in; neighbours differ, and no colour is near the conflicts' red.
QString mapRuleColour(int ruleIndex);
inline constexpr const char *kMapConflictColour = "#d62728";

// A user's text on one line that shows what it holds: a backslash becomes
// "\\", a line feed "\n", a carriage return "\r", a tab "\t", every other
// control character (U+0000 to U+001F, U+007F to U+009F) "\xHH" and the
// line and paragraph separators "\u2028" and "\u2029". A mnemonic with a
// line break thus stays on its rule's line.
QString escapeControlCharacters(const QString &text);

// "Byte 6", "Byte 6 to 9", "Byte 0, Bit 2 to 5", "Byte 1, Bit 6 to Byte 2, Bit 0".
QString spanText(const BitSpan &span, const TextCatalogue &texts);
// "Read row 3", "Write row 1".
QString ruleLabel(RuleTableKind table, int row, const TextCatalogue &texts);
// "Read row 3", or for a disabled rule that hardware without Ethernet runs
// "Read row 3 (disabled in the table, but hardware without Ethernet runs
// every rule)".
QString mappedRuleLabel(const MappedRule &rule, const TextCatalogue &texts);
// "Conflict: Byte 6 to 7 (Read row 1, Read row 2)".
QString conflictText(const AreaMap &area, const MapConflict &conflict, const TextCatalogue &texts);

} // namespace sintaro
