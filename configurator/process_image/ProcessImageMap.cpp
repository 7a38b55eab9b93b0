/*
 * Builds the process image map from the rule tables and the editor's parameters, and formats its
 * parts as text. buildProcessImageMap clamps both area sizes and turns each converter rule into a
 * MappedRule: Read table rules go to the input area and all others to the output area. For each
 * area it then runs placeRules, findConflicts (input only) and findUnusedBytes in that order. The
 * order matters because the later two, like byteOwners, ruleBitsInByte and conflictBitsInByte,
 * only read the per-bit owner lists that placeRules fills. loadProcessImageMap reads the two
 * project files and passes them to the builder.
 */
#include "ProcessImageMap.h"

#include "access_rules/RuleCheck.h"
#include "common/ProjectFiles.h"
#include "common/RuleCells.h"
#include "common/TextRules.h"
#include "parameters/ParGen.h"
#include "text/TextCatalogue.h"

#include <algorithm>

namespace sintaro {
namespace {

// Sorts, then drops adjacent duplicates, so a rule that owns several bits of a byte is listed once
// and the indexes come out ascending.
QList<int> sortedUnique(QList<int> list)
{
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

// Where the rule's data lie, from its record: register rules take two
// whole bytes a point; coils and inputs one bit a point, from the start bit
// on the hardware with Ethernet and from bit 0 of Position on the hardware
// without. The last byte is the rule check's end byte.
BitSpan ruleSpan(const ConverterRule &rule, bool withEthernet)
{
    // Worked example: a register rule at position 3 with 2 points gives first 24 and count 32, so
    // bits 24..55, which is bytes 3 to 6. A bit rule with Ethernet at position 1, start bit 2 and
    // 5 points gives bits 10..14. With 0 points lastBit is first - 1, which is an empty span.
    const bool bits = rule.bitRule();
    const int first = rule.position * 8 + (bits && withEthernet ? rule.startBit : 0);
    const int count = bits ? rule.points : rule.points * 16;
    return {first, first + count - 1};
}

void placeRules(AreaMap &map)
{
    // Resets every bit to an empty owner list, sized for this area, so a repeated call starts
    // fresh.
    map.m_bitOwners = QList<QList<int>>(map.size * 8);
    for (int i = 0; i < map.rules.size(); ++i) {
        const BitSpan &s = map.rules[i].span;
        // Clips the span to the area at both ends, so a rule reaching past the area owns only its
        // bits inside. Rules are visited in index order, so each bit's owner list stays ascending.
        for (int b = std::max(s.firstBit, 0); b <= s.lastBit && b < map.size * 8; ++b)
            map.m_bitOwners[b].append(i);
    }
}

// Runs of bits owned by more than one rule, a new run wherever the set of
// owners changes.
void findConflicts(AreaMap &map)
{
    for (int b = 0; b < map.size * 8; ++b) {
        const QList<int> &owners = map.m_bitOwners[b];
        if (owners.size() < 2)
            continue;
        // Extends the last run only when this bit directly follows it and has exactly the same
        // owners. For example, bits 48..55 owned by {0,1} and bit 56 owned by {0,1,2} give two
        // conflicts.
        if (!map.conflicts.isEmpty() && map.conflicts.last().span.lastBit == b - 1
            && map.conflicts.last().rules == owners)
            map.conflicts.last().span.lastBit = b;
        else
            map.conflicts.append({{b, b}, owners});
    }
}

void findUnusedBytes(AreaMap &map)
{
    for (int byte = 0; byte < map.size; ++byte) {
        if (!map.byteOwners(byte).isEmpty())
            continue;
        // Joins consecutive unused bytes into one span. For example, unused bytes 4, 5 and 6 give
        // the single span 32..55.
        if (!map.unused.isEmpty() && map.unused.last().lastByte() == byte - 1)
            map.unused.last().lastBit = byte * 8 + 7;
        else
            map.unused.append({byte * 8, byte * 8 + 7});
    }
}

} // namespace

QList<int> AreaMap::byteOwners(int byte) const
{
    QList<int> owners;
    // Collects the owners of all eight bits, duplicates included; sortedUnique reduces them.
    for (int bit = 0; bit < 8; ++bit)
        owners += bitOwners(byte * 8 + bit);
    return sortedUnique(owners);
}

quint8 AreaMap::ruleBitsInByte(int ruleIndex, int byte) const
{
    quint8 mask = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (bitOwners(byte * 8 + bit).contains(ruleIndex))
            mask |= quint8(1u << bit);
    }
    return mask;
}

quint8 AreaMap::conflictBitsInByte(int byte) const
{
    // The output area never reports conflict bits, which matches findConflicts running only on the
    // input area.
    if (area != ProcessArea::Input)
        return 0;
    quint8 mask = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (bitOwners(byte * 8 + bit).size() > 1)
            mask |= quint8(1u << bit);
    }
    return mask;
}

ProcessImageMap buildProcessImageMap(const AccessRuleTables &tables, const RuleEditorParameters &given,
                                     const TextCatalogue &texts)
{
    ProcessImageMap map;
    // A hand-edited ParGen.xml may hold any size; the areas never exceed
    // what the converter has, and rules beyond that fail the check below.
    map.parameters = given;
    // A negative size becomes 0 and an oversized one becomes kMaxProfibusDataBytes; the clamped
    // values are also what map.parameters keeps.
    map.parameters.NByte_IN = std::clamp(given.NByte_IN, 0, kMaxProfibusDataBytes);
    map.parameters.NByte_OUT = std::clamp(given.NByte_OUT, 0, kMaxProfibusDataBytes);
    map.input.area = ProcessArea::Input;
    map.input.size = map.parameters.NByte_IN;
    map.output.area = ProcessArea::Output;
    map.output.size = map.parameters.NByte_OUT;

    const ConverterRules converter = readConverterRules(tables, map.parameters, texts);
    map.setAside = converter.setAside;
    for (const ConverterRule &r : converter.rules) {
        MappedRule mapped;
        mapped.table = r.table;
        mapped.row = r.row;
        mapped.rule = r.cells;
        mapped.bitRule = r.bitRule();
        mapped.function = r.function;
        mapped.firstAddress = r.address;
        // Computed in 64 bits so that an address near the top of int cannot overflow. With 0
        // points the last address is one below the first.
        mapped.lastAddress = qint64(r.address) + r.points - 1;
        mapped.span = ruleSpan(r, converter.withEthernet);
        mapped.slave = r.slave;
        mapped.swap = r.swap;
        mapped.startBit = r.startBit;
        mapped.forceMultiple = r.forceMultiple;
        mapped.onChange = r.onChange;
        mapped.type = r.type;
        mapped.disabledInTable = r.disabledInTable;
        mapped.checkFault = r.checkFault;
        (r.table == RuleTableKind::Read ? map.input : map.output).rules.append(mapped);
    }
    // Each area is finished on its own; conflicts are searched only in the input area.
    for (AreaMap *area : {&map.input, &map.output}) {
        placeRules(*area);
        // Several write rules may well take the same output bytes.
        if (area->area == ProcessArea::Input)
            findConflicts(*area);
        findUnusedBytes(*area);
    }
    return map;
}

QString shownRuleType(const QString &type)
{
    const std::optional<RulePointType> t = rulePointType(type);
    // A type rulePointType recognises is shown under its editor name; anything else is shown as
    // the cell text, trimmed.
    return t ? rulePointTypeName(*t) : trimText(type);
}

QString shownRuleType(const MappedRule &rule)
{
    // Prefers the type derived from the rule's function, and falls back to the row's Type cell
    // only when there is none.
    return rule.type ? rulePointTypeName(*rule.type) : shownRuleType(rule.rule.Type);
}

QString mappedRuleLabel(const MappedRule &rule, const TextCatalogue &texts)
{
    const QString label = ruleLabel(rule.table, rule.row, texts);
    if (!rule.disabledInTable)
        return label;
    return label + QStringLiteral(" (") + texts.text(maptext::kRunsDisabled) + QLatin1Char(')');
}

QString mapRuleColour(int ruleIndex)
{
    static const char *const colours[] = {"#4e9ad6", "#f2b134", "#6cc070", "#b58bd6", "#5ccfcf", "#d6a26c",
                                          "#9bb0c8", "#c9d14f", "#e58fc4", "#7fa87f", "#f0d878", "#8c9ee6"};
    constexpr int count = int(sizeof colours / sizeof colours[0]);
    // The double modulo keeps negative indexes in range: -1 gives ((-1 % 12) + 12) % 12 = 11.
    // Colours repeat every 12 rules.
    return QString::fromLatin1(colours[((ruleIndex % count) + count) % count]);
}

QString escapeControlCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The backslash is escaped first, so an escape sequence in the output can never be
        // mistaken for user text. For example, U+0001 becomes "\x01".
        if (u == u'\\')
            out += QLatin1String("\\\\");
        else if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u == u'\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString spanText(const BitSpan &span, const TextCatalogue &texts)
{
    // Examples: bits 8..31 give "Byte 1 to 3", bits 8..15 give "Byte 1", bit 10 alone gives "Byte
    // 1, Bit 2", and bits 14..16 give "Byte 1, Bit 6 to Byte 2, Bit 0".
    const bool whole = span.wholeBytes();
    const QString bit = texts.text(maptext::kBit);
    QString text = texts.text(maptext::kByte) + QString::number(span.firstByte());
    if (!whole)
        text += bit + QString::number(span.firstBit % 8);
    if (span.firstBit == span.lastBit || (whole && span.firstByte() == span.lastByte()))
        return text;
    text += texts.text(maptext::kTo);
    if (whole)
        return text + QString::number(span.lastByte());
    if (span.firstByte() == span.lastByte())
        return text + QString::number(span.lastBit % 8);
    return text + texts.text(maptext::kByte) + QString::number(span.lastByte()) + bit + QString::number(span.lastBit % 8);
}

QString ruleLabel(RuleTableKind table, int row, const TextCatalogue &texts)
{
    return texts.text(table == RuleTableKind::Read ? maptext::kReadRow : maptext::kWriteRow) + QString::number(row);
}

QString conflictText(const AreaMap &area, const MapConflict &conflict, const TextCatalogue &texts)
{
    QStringList owners;
    // conflict.rules holds indexes into area.rules, so the conflict must come from this same area.
    for (int i : conflict.rules)
        owners << ruleLabel(area.rules[i].table, area.rules[i].row, texts);
    return texts.text(maptext::kConflict) + spanText(conflict.span, texts) + QStringLiteral(" (")
           + owners.join(QStringLiteral(", ")) + QLatin1Char(')');
}

std::optional<ProcessImageMap> loadProcessImageMap(const QString &projectDir, const TextCatalogue &texts,
                                                   QString *error)
{
    // Stops at the first file that fails to load; the sdo file is loaded into empty tables before
    // the map is built.
    const auto parameters = readRuleEditorParameters(projectFilePath(projectDir, ProjectFile::ParGen), error);
    if (!parameters)
        return std::nullopt;
    AccessRuleTables tables = emptyAccessRuleTables();
    if (!loadSdoFile(projectFilePath(projectDir, ProjectFile::Sdo), tables, error))
        return std::nullopt;
    return buildProcessImageMap(tables, *parameters, texts);
}

} // namespace sintaro
