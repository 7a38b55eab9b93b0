// sintaro-cli map: which rule fills which byte of the PROFIBUS areas, for
// the PLC programmer, as a table or as CSV for a spreadsheet.
#include "CliCommand.h"
#include "CliLanguage.h"

#include "common/CsvText.h"
#include "common/TextRules.h"
#include "process_image/ProcessImageMap.h"

#include <QDir>

#include <algorithm>

namespace sintaro::cli {
namespace {

// Any area other than Input is named OUT.
QString areaName(ProcessArea area)
{
    return area == ProcessArea::Input ? QStringLiteral("IN") : QStringLiteral("OUT");
}

// Any table other than Read is named write.
QString tableName(RuleTableKind table)
{
    return table == RuleTableKind::Read ? QStringLiteral("read") : QStringLiteral("write");
}

// A single-byte span shows one number, such as "3"; a longer one shows its first and last bytes,
// such as "6-7".
QString byteRange(const BitSpan &span)
{
    return span.firstByte() == span.lastByte()
               ? QString::number(span.firstByte())
               : QStringLiteral("%1-%2").arg(span.firstByte()).arg(span.lastByte());
}

// "0.2-0.5" where the span does not cover whole bytes, else "6-7".
QString spanCell(const BitSpan &span)
{
    // For a span that does not fill whole bytes, the bit numbers are firstBit and lastBit modulo
    // 8, each placed after the byte it falls in.
    if (span.wholeBytes())
        return byteRange(span);
    return QStringLiteral("%1.%2-%3.%4")
        .arg(span.firstByte())
        .arg(span.firstBit % 8)
        .arg(span.lastByte())
        .arg(span.lastBit % 8);
}

// conflict.rules holds indexes into area.rules. Each owner is shown as table and row, for example
// "read 4", joined by the given separator.
QString ownersCell(const AreaMap &area, const MapConflict &conflict, const QString &separator)
{
    QStringList owners;
    for (int i : conflict.rules)
        owners << tableName(area.rules[i].table) + QLatin1Char(' ') + QString::number(area.rules[i].row);
    return owners.join(separator);
}

struct RuleCells {
    QString first, last, bits, table, row, slave, type, function, addresses, mnemonic;
};

// Builds the cells shared by the table and the CSV. bits stays empty for whole-byte spans.
// Function 0 shows as "-". Equal first and last addresses show as one number, for example 100 and
// 100 give "100" while 100 and 103 give "100-103".
RuleCells ruleCells(const MappedRule &r)
{
    const BitSpan &s = r.span;
    RuleCells c;
    c.first = QString::number(s.firstByte());
    c.last = QString::number(s.lastByte());
    if (!s.wholeBytes())
        c.bits = QStringLiteral("%1-%2").arg(s.firstBit % 8).arg(s.lastBit % 8);
    c.table = tableName(r.table);
    c.row = QString::number(r.row);
    c.slave = QString::number(r.slave);
    c.type = shownRuleType(r);
    c.function = r.function ? QString::number(r.function) : QStringLiteral("-");
    c.addresses = r.firstAddress == r.lastAddress
                      ? QString::number(r.firstAddress)
                      : QStringLiteral("%1-%2").arg(r.firstAddress).arg(r.lastAddress);
    c.mnemonic = r.rule.Mnemonic;
    return c;
}

void printTable(QTextStream &out, const ProcessImageMap &map, const TextCatalogue &texts)
{
    out << "hardware type " << map.parameters.Hardware_Type << ", input area " << map.input.size
        << " bytes, output area " << map.output.size << " bytes\n\n";
    QList<QStringList> rows{{"Area", "First", "Last", "Bits", "Table", "Row", "Slave", "Type", "Function", "Modbus",
                             "Mnemonic"}};
    // The input area is listed before the output area, so every IN line comes before any OUT line.
    for (const AreaMap *area : {&map.input, &map.output}) {
        for (const MappedRule &r : area->rules) {
            const RuleCells c = ruleCells(r);
            // One rule, one line: a line break in a text would split it.
            rows.append({areaName(area->area), c.first, c.last, c.bits, c.table, c.row,
                         escapeControlCharacters(c.slave), escapeControlCharacters(c.type), c.function, c.addresses,
                         escapeControlCharacters(c.mnemonic)});
        }
    }
    // Columns are padded to their widest cell, so very long mnemonics widen only the last column.
    printColumns(out, rows);

    QStringList unused, conflicts;
    for (const AreaMap *area : {&map.input, &map.output}) {
        for (const BitSpan &u : area->unused)
            unused << areaName(area->area) + QLatin1Char(' ') + byteRange(u);
        for (const MapConflict &c : area->conflicts)
            conflicts << areaName(area->area) + QLatin1Char(' ') + spanCell(c.span) + QStringLiteral(": ")
                             + ownersCell(*area, c, QStringLiteral(", "));
    }
    // When a list is empty, "none" goes on the heading line itself; otherwise each entry gets its
    // own indented line.
    out << "\nUnused bytes:" << (unused.isEmpty() ? " none\n" : "\n");
    for (const QString &u : unused)
        out << "  " << u << "\n";
    out << "Conflicts:" << (conflicts.isEmpty() ? " none\n" : "\n");
    for (const QString &c : conflicts)
        out << "  " << c << "\n";
    QStringList disabled;
    for (const AreaMap *area : {&map.input, &map.output}) {
        for (const MappedRule &r : area->rules) {
            // Disabled rules are already among the mapped rows above. Here they are listed once
            // more, so that it is plain they run anyway.
            if (r.disabledInTable)
                disabled << tableName(r.table) + QLatin1Char(' ') + QString::number(r.row);
        }
    }
    if (!disabled.isEmpty()) {
        out << "Disabled, run all the same (" << texts.text(maptext::kRunsDisabled) << "):\n";
        for (const QString &d : disabled)
            out << "  " << d << "\n";
    }
    // Set-aside rules are in neither area and take no bytes, so they appear only in this list with
    // the check's message.
    if (!map.setAside.isEmpty()) {
        out << "Not in the map (the rule check fails):\n";
        for (const SetAsideRule &s : map.setAside)
            out << "  " << tableName(s.table) << " " << s.row << ": " << s.fault << "\n";
    }
}

void printCsv(QTextStream &out, const ProcessImageMap &map, const TextCatalogue &texts)
{
    const QStringList header{"record", "area",     "first_byte",       "last_byte", "bits", "table", "row",
                             "slave",  "type",     "function",         "modbus_addresses", "mnemonic", "note"};
    // Every record has every field, so that a spreadsheet keeps its columns.
    // The map is only read by people: a text that starts with an apostrophe
    // is written as it is.
    auto line = [&out, &header](const QStringList &fields) {
        QStringList quoted;
        for (int i = 0; i < header.size(); ++i)
            quoted << csvField(fields.value(i), kCsvComma, CsvReadBack::No);
        // Records end with CR LF.
        out << quoted.join(QLatin1Char(',')) << "\r\n";
    };
    line(header);
    for (const AreaMap *area : {&map.input, &map.output}) {
        for (const MappedRule &r : area->rules) {
            const RuleCells c = ruleCells(r);
            line({"rule", areaName(area->area), c.first, c.last, c.bits, c.table, c.row, c.slave, c.type, c.function,
                  c.addresses, c.mnemonic, r.disabledInTable ? texts.text(maptext::kRunsDisabled) : QString()});
        }
    }
    for (const AreaMap *area : {&map.input, &map.output}) {
        for (const BitSpan &u : area->unused)
            line({"unused", areaName(area->area), QString::number(u.firstByte()), QString::number(u.lastByte())});
        for (const MapConflict &c : area->conflicts) {
            const QString bits =
                c.span.wholeBytes() ? QString() : QStringLiteral("%1-%2").arg(c.span.firstBit % 8).arg(c.span.lastBit % 8);
            // A conflict puts its owning rules in the note column, joined by "; ".
            line({"conflict", areaName(area->area), QString::number(c.span.firstByte()),
                  QString::number(c.span.lastByte()), bits, QString(), QString(), QString(), QString(), QString(),
                  QString(), QString(), ownersCell(*area, c, QStringLiteral("; "))});
        }
    }
    // A set-aside rule's area follows from its table: read goes to IN and write to OUT. Its slave
    // and type are trimmed from the rule's own text, and the check's message goes in the note.
    for (const SetAsideRule &s : map.setAside)
        line({"not-mapped", areaName(s.table == RuleTableKind::Read ? ProcessArea::Input : ProcessArea::Output),
              QString(), QString(), QString(), tableName(s.table), QString::number(s.row), trimText(s.rule.Slave_ID),
              trimText(s.rule.Type), QString(), QString(), s.rule.Mnemonic, s.fault});
}

int runMap(QStringList args, QTextStream &out, QTextStream &err)
{
    const QString name = QStringLiteral("map");
    // --csv is removed before parsing because parseCommandArguments is given only --language as an
    // option. removeAll also drops a repeated --csv.
    const bool csv = args.removeAll(QStringLiteral("--csv")) > 0;
    const auto arguments =
        parseCommandArguments(args, name, {QStringLiteral("--language")}, {QStringLiteral("a FILE")}, err);
    if (!arguments)
        return kExitUsage;
    int status = kExitOk;
    if (!requireProjectFolder(*arguments, name, err, &status))
        return status;
    const auto texts = commandCatalogue(*arguments, name, err);
    if (!texts)
        return kExitUsage;
    QString error;
    // The map is loaded from the cleaned folder with the chosen catalogue, so set-aside messages
    // follow --language.
    const auto map = loadProcessImageMap(QDir::cleanPath(arguments->positional), *texts, &error);
    if (!map) {
        err << "sintaro-cli map: " << error << "\n";
        return kExitUsage;
    }
    if (csv)
        printCsv(out, *map, *texts);
    else
        printTable(out, *map, *texts);
    // Only conflicts decide the exit status. Unused bytes, disabled rules and set-aside rules
    // still exit 0 when there is no conflict.
    return map->conflictCount() == 0 ? kExitOk : kExitFailed;
}

const CliCommandRegistration registration({
    QStringLiteral("map"),
    QStringLiteral("show which rule fills which byte of the PROFIBUS areas"),
    QStringLiteral("Usage: sintaro-cli map PROJECT_DIR [--csv] [--language FILE]\n\n"
                   "Reads the project's ParGen.xml and sdo.xml as the rule editor does and\n"
                   "prints the process image: one line per rule the converter runs, with the\n"
                   "values of its record in the compiled image, and the bytes it takes in the\n"
                   "PROFIBUS input area (IN, read rules) or output area (OUT, write rules):\n"
                   "first and last byte, and for coils and inputs that do not fill whole\n"
                   "bytes the first bit of the first byte and the last bit of the last byte;\n"
                   "then the table and row, the Modbus slave, type, function and addresses,\n"
                   "and the mnemonic. The converter runs the enabled rules; hardware without\n"
                   "Ethernet runs every rule of its tables, so there the disabled rules are\n"
                   "mapped too, listed after the conflicts and marked in the CSV's note.\n"
                   "Then the unused byte ranges and the conflicts: input bytes or bits filled\n"
                   "by more than one read rule. Output bytes taken by several write rules are\n"
                   "no conflict. Rules that fail the rule editor's check are listed apart\n"
                   "with its message (in the language of --language FILE) and take no bytes.\n"
                   "In the table, a text's control characters are shown as escapes, so that\n"
                   "each rule keeps its one line: \\n, \\r, \\t, \\xHH for the other control\n"
                   "characters, \\u2028 and \\u2029, and \\\\ for a backslash.\n\n"
                   "--csv prints the same as comma-separated values, one record a line:\n"
                   "rule, unused, conflict or not-mapped. A text that begins like a\n"
                   "spreadsheet formula (=, +, -, @) is written with an apostrophe in front.\n\n"
                   "Exit status: 0 no conflicts, 1 conflicts, 2 a usage or file error.\n"),
    [](const QStringList &args, QTextStream &out, QTextStream &err) { return runMap(args, out, err); },
});

} // namespace
} // namespace sintaro::cli
