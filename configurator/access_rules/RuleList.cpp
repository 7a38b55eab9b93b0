/*
 * Exports both rule tables as a CSV list and imports such a list back into them. Export writes a
 * title row, then every content row of the read table and then of the write table, each tagged
 * "read" or "write" in the Table column. Import goes through Importer::run: it picks the
 * separator, finds the title row with readHeader, turns each record into a rule with readRule and
 * places it in the next free row of its table. checkRules then judges the new rules, and
 * optionally the old ones, as the editor's OK would. Any error hands back the caller's tables
 * unchanged.
 */
#include "RuleList.h"

#include "common/CsvText.h"
#include "common/RuleCells.h"
#include "RuleCheck.h"
#include "common/TextRules.h"
#include "common/Xml.h"
#include "text/RuleTableTexts.h"
#include "text/TextCatalogue.h"

#include <QRegularExpression>

namespace sintaro {
namespace {

using F = RuleField;

// The word for the Table column; the importer reads it back trimmed and in any case.
QString tableWord(RuleTableKind kind)
{
    return kind == RuleTableKind::Read ? QStringLiteral("read") : QStringLiteral("write");
}

bool isCheckBox(RuleField f)
{
    return f == F::Enable || f == F::Swap || f == F::OnChange || f == F::OnCMD || f == F::ForceF15F16;
}

// A cell as the editor would have written it: trimmed (a list saved with
// ", " between its cells puts a blank in front of each), a check box as
// "Y" or "N", a Type the editor offers in the editor's spelling. Another
// Type stays as written, for the check to name.
QString editorSpelling(RuleField f, const QString &cell)
{
    const QString text = trimText(cell);
    if (isCheckBox(f))
        return upperAscii(text);
    if (f == F::Type) {
        // A Type that rulePointType recognises is rewritten through rulePointTypeName, so a name
        // that differs only in case or blanks takes the editor's spelling.
        if (const auto type = rulePointType(text))
            return rulePointTypeName(*type);
    }
    return text;
}

// The field a message of the rule check is about, found by the check's own
// fault texts: they stand right after "Error row N".
std::optional<RuleField> faultField(RuleTableKind kind, int row, const QString &message, const TextCatalogue &texts)
{
    // Each table's nine fault texts are taken as consecutive catalogue numbers from its Slave ID
    // text (read: 669 to 677). They are matched in order against the fields below.
    const int first = kind == RuleTableKind::Read ? checktext::kReadSlaveId : checktext::kWriteSlaveId;
    // Same order as the fault texts; the last one, the beyond-area fault, is charged to Position,
    // like the position fault.
    static const RuleField fields[] = {F::Slave_ID, F::Type,     F::Address_Mod,   F::NPoint,       F::PollTime,
                                       F::MaxError, F::Address_Profi, F::Bit, F::Address_Profi};
    const QString prefix = texts.text(ruletext::kErrorRow) + QString::number(row);
    // A blank catalogue text is skipped: prefix plus an empty text would match every message of
    // the row.
    for (int i = 0; i < 9; ++i) {
        const QString fault = texts.text(first + i);
        if (!trimText(fault).isEmpty() && message.startsWith(prefix + fault))
            return fields[i];
    }
    return std::nullopt;
}

// A row the user has put anything into; Enable alone does not count (every
// new row holds "Y").
bool rowUsed(const Access_Rule &rule)
{
    // The enum's order decides which fields count: every field from Slave_ID through Mnemonic.
    for (int f = int(F::Slave_ID); f <= int(F::Mnemonic); ++f) {
        if (!trimText(rule.field(RuleField(f))).isEmpty())
            return true;
    }
    return false;
}

int lastUsedRow(const RuleTable &table)
{
    // Counts down from the last row the editor holds (at most kRulesPerTable) and gives the
    // 1-based number of the last used row, or 0 if none is used. For example, with rows 1 and 4
    // used the result is 4.
    for (int i = std::min<int>(table.size(), kRulesPerTable); i > 0; --i) {
        if (rowUsed(table[i - 1]))
            return i;
    }
    return 0;
}

// The leading digit of a Modbus register number and the point type it names.
struct TypeOfNumber {
    QChar digit;
    const char *type;
};
const TypeOfNumber kNumberTypes[] = {
    {u'0', "Coil Status"}, {u'1', "Input Status"}, {u'3', "Input Register"}, {u'4', "Holding Register"}};

// "40011" -> Holding Register, address 10; "300001" -> Input Register,
// address 0. Five digits count up to 9999, six up to 65536.
std::optional<QPair<QString, int>> registerNumber(const QString &text)
{
    // A digit 0, 1, 3 or 4, then four or five digits. The rest, minus one, is the address:
    // "400001" -> 1 -> address 0.
    static const QRegularExpression pattern(QStringLiteral("^([0134])([0-9]{4,5})$"));
    const QRegularExpressionMatch m = pattern.match(trimText(text));
    if (!m.hasMatch())
        return std::nullopt;
    const int offset = m.captured(2).toInt();
    // An offset of 0 (e.g. "40000") is no register number, and neither is an offset above 65536.
    // "465536" gives the last address, 65535.
    if (offset < 1 || offset > 65536)
        return std::nullopt;
    // The pattern admits only the four listed digits, so a match always finds its type here.
    for (const TypeOfNumber &t : kNumberTypes) {
        if (m.captured(1).front() == t.digit)
            return QPair<QString, int>(QString::fromLatin1(t.type), offset - 1);
    }
    return std::nullopt;
}

// One rule read from the list, where it came from and where it goes.
struct ListedRule {
    // The record's line in the file, used to place messages.
    int line = 0;
    RuleTableKind kind = RuleTableKind::Read;
    Access_Rule rule;
    int row = 0; // in its table, from 1
};

// Holds one import's state: the result, the column map, the rules read and the per-table gap
// flags. importRuleList builds a fresh one for each run.
class Importer {
public:
    Importer(const RuleEditorParameters &parameters, const RuleListImportOptions &options, const TextCatalogue &texts)
        : m_parameters(parameters), m_options(options), m_texts(texts)
    {
    }

    RuleListImport run(const QByteArray &bytes, const AccessRuleTables &existing);

private:
    bool readHeader(const QList<CsvRecord> &records, int *headerIndex);
    std::optional<ListedRule> readRule(const CsvRecord &record);
    // base holds, for each table, the row after which the list's rules were placed; it stays 0
    // outside Append mode.
    void checkRules(const AccessRuleTables &tables, const int base[2]);

    // Builds the message prefix: the line and, when asked, the column of the given field or of the
    // Table column.
    QString where(int line, std::optional<RuleField> field = std::nullopt, bool table = false) const;
    void fail(int line, const QString &text, std::optional<RuleField> field = std::nullopt, bool table = false)
    {
        m_result.errors << where(line, field, table) + text;
    }
    // Builds the same text the rule check would, for the faults the importer finds itself.
    QString checkMessage(int row, int text) const
    {
        return m_texts.text(ruletext::kErrorRow) + QString::number(row) + m_texts.text(text);
    }

    const RuleEditorParameters &m_parameters;
    const RuleListImportOptions &m_options;
    const TextCatalogue &m_texts;
    RuleListImport m_result;
    // List column of each rule-list column (index into ruleListColumns()), -1 when missing.
    QList<int> m_columnOf;
    QList<ListedRule> m_rules;
    // Set in Append mode when a table's content ends before its last used row, so a row above the
    // appended rules already ends that table.
    bool m_gap[2] = {false, false};
};

QString Importer::where(int line, std::optional<RuleField> field, bool table) const
{
    // The line text and number come first. For each column asked for, it adds the file column's
    // spreadsheet name with the caption, or the caption with the not-in-list text. It ends in ":
    // ".
    QString text = m_texts.text(listtext::kLine) + QString::number(line);
    const QList<RuleListColumn> &columns = ruleListColumns();
    for (int i = 0; i < columns.size(); ++i) {
        // table selects the Table column (index 0); field selects every column mapped to that
        // field.
        if ((table && i == 0) || (field && columns[i].field == field)) {
            text += m_texts.text(listtext::kColumn);
            if (m_columnOf[i] >= 0)
                text += spreadsheetColumnName(m_columnOf[i]) + QStringLiteral(" (") + columns[i].caption
                        + QLatin1Char(')');
            else
                text += columns[i].caption + m_texts.text(listtext::kNotInList);
        }
    }
    return text + QStringLiteral(": ");
}

bool Importer::readHeader(const QList<CsvRecord> &records, int *headerIndex)
{
    const QList<RuleListColumn> &columns = ruleListColumns();
    // Every column starts as missing (-1); the loop below records the file column of each known
    // title.
    m_columnOf = QList<int>(columns.size(), -1);
    int index = 0;
    // Leading records whose fields are all blank are skipped; the first record that is not blank
    // is the title row.
    while (index < records.size()
           && std::all_of(records[index].fields.begin(), records[index].fields.end(),
                          [](const QString &f) { return trimText(f).isEmpty(); }))
        ++index;
    if (index == records.size()) {
        // A file of blank records only has no rules.
        m_result.errors << m_texts.text(listtext::kNoRules);
        return false;
    }
    const CsvRecord &header = records[index];
    bool any = false;
    for (int c = 0; c < header.fields.size(); ++c) {
        QString caption = trimText(header.fields[c]);
        if (caption.isEmpty())
            continue;
        int known = -1;
        // Titles compare ignoring ASCII case, after trimming.
        for (int i = 0; i < columns.size(); ++i) {
            if (equalsIgnoringAsciiCase(caption, columns[i].caption))
                known = i;
        }
        if (known < 0) {
            // An unknown title is only noted; its column is never read.
            m_result.notes << m_texts.text(listtext::kColumnNotUsed) + spreadsheetColumnName(c) + QStringLiteral(" (")
                                  + caption + QLatin1Char(')');
            continue;
        }
        // A title given twice leaves it unclear which column to read, so the import stops.
        if (m_columnOf[known] >= 0) {
            m_result.errors << m_texts.text(listtext::kLine) + QString::number(header.line) + QStringLiteral(": ")
                                   + m_texts.text(listtext::kTwiceTitle) + columns[known].caption;
            return false;
        }
        m_columnOf[known] = c;
        any = true;
    }
    // A title row with no known title is refused, because no cell could then be placed.
    if (!any) {
        m_result.errors << m_texts.text(listtext::kLine) + QString::number(header.line) + QStringLiteral(": ")
                               + m_texts.text(listtext::kNoHeader);
        return false;
    }
    *headerIndex = index;
    return true;
}

std::optional<ListedRule> Importer::readRule(const CsvRecord &record)
{
    const QList<RuleListColumn> &columns = ruleListColumns();
    // For a missing column m_columnOf holds -1, and value(-1) yields an empty QString. The same
    // happens for a record shorter than the title row, so either case passes an empty string to
    // csvFieldText.
    auto cell = [&](int column) { return csvFieldText(record.fields.value(m_columnOf[column])); };
    ListedRule listed;
    listed.line = record.line;
    // Without a Table column every rule goes to the read table. With one, only "read" or "write"
    // is accepted, in any case and trimmed.
    if (m_columnOf[0] >= 0) {
        const QString table = trimText(cell(0)).toLower();
        if (table == QLatin1String("write"))
            listed.kind = RuleTableKind::Write;
        else if (table != QLatin1String("read")) {
            fail(record.line, m_texts.text(listtext::kBadTable), std::nullopt, true);
            return std::nullopt;
        }
    }
    // Only the fields the target table has are taken; columns for other fields are skipped for
    // this record.
    const QList<RuleField> &fields = tableFields(listed.kind);
    // Fields that the list leaves out keep newRule's values.
    listed.rule = Access_Rule::newRule();
    QStringList respelled;
    for (int i = 1; i < columns.size(); ++i) {
        const RuleField f = *columns[i].field;
        if (m_columnOf[i] < 0 || !fields.contains(f))
            continue;
        const QString written = cell(i);
        // A check box takes only a blank, Y or N, in any case; anything else fails the whole
        // record.
        if (isCheckBox(f)) {
            const QString mark = upperAscii(trimText(written));
            if (!mark.isEmpty() && mark != QLatin1String("Y") && mark != QLatin1String("N")) {
                fail(record.line, columns[i].caption + m_texts.text(listtext::kBadCheckBox), f);
                return std::nullopt;
            }
        }
        const QString text = editorSpelling(f, written);
        // A cell of blanks only is empty to every reader: not worth a note.
        if (text != written && !text.isEmpty())
            respelled << columns[i].caption + QStringLiteral(" \"") + written + QStringLiteral("\" -> \"") + text
                             + QLatin1Char('"');
        // sdo.xml could not hold it: said here, with its place in the list.
        if (const qsizetype at = firstNonXmlCharacter(text); at >= 0) {
            // The code is shown as upper-case hex padded to four digits: 12 -> "000C".
            const QString code = QString::number(text[at].unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
            fail(record.line, QStringLiteral("holds a character that an XML file cannot store (U+%1)").arg(code), f);
            return std::nullopt;
        }
        // The cell is stored as respelled, so a lower-case "y" is saved as "Y".
        listed.rule.field(f) = text;
    }
    // All respellings of one record go into a single note, joined by "; ".
    if (!respelled.isEmpty())
        m_result.notes << m_texts.text(listtext::kLine) + QString::number(record.line) + QStringLiteral(": ")
                              + m_texts.text(listtext::kRespelled).arg(respelled.join(QStringLiteral("; ")));
    Access_Rule &rule = listed.rule;
    // Address is read as a register number only when Type is empty; "40011" becomes Holding
    // Register, address 10. The rule then returns at once, so addressBase is never applied to this
    // already 0-based address.
    if (trimText(rule.Type).isEmpty()) {
        if (const auto number = registerNumber(rule.Address_Mod)) {
            m_result.notes << m_texts.text(listtext::kLine) + QString::number(record.line) + QStringLiteral(": ")
                                  + m_texts.text(listtext::kRegisterNumber) + trimText(rule.Address_Mod)
                                  + m_texts.text(listtext::kReadAs) + number->first
                                  + m_texts.text(listtext::kAddressComma) + QString::number(number->second);
            rule.Type = number->first;
            rule.Address_Mod = QString::number(number->second);
            return listed;
        }
    }
    // With addressBase 1 the list counts addresses from 1: 1 is stored as 0 and 40 as 39. 0 or a
    // negative number is refused. A text that is not a whole number is left for the rule check to
    // name.
    if (m_options.addressBase == 1) {
        if (const std::optional<int> address = parseWholeNumber(rule.Address_Mod)) {
            if (*address < 1) {
                fail(record.line, m_texts.text(listtext::kAddressZero), F::Address_Mod);
                return std::nullopt;
            }
            rule.Address_Mod = QString::number(*address - 1);
        }
    }
    return listed;
}

void Importer::checkRules(const AccessRuleTables &tables, const int base[2])
{
    // Existing rows are checked only up to base, the rows kept below the appended ones. Outside
    // Append mode base is 0, so none are.
    if (m_options.checkExistingRules) {
        for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
            const RuleTable &table = tables.table(kind);
            const int rows = std::min(base[int(kind)], tableContentLength(table));
            for (int i = 0; i < rows; ++i) {
                if (const auto fault = rowFault(kind, i + 1, table[i], m_parameters, m_texts))
                    m_result.errors << *fault;
            }
        }
    }
    // Each listed rule gets at most one message. Its row number is its place in the table, not its
    // line in the list.
    for (const ListedRule &r : m_rules) {
        // A row above the list's rules without a Slave ID ends the table
        // there: the rules after it would not be saved.
        if (m_gap[int(r.kind)]) {
            fail(r.line, m_texts.text(listtext::kTableEndsBefore));
            continue;
        }
        // An empty Slave ID would end the table at this rule, enabled or
        // not, and every rule after it would be lost on saving.
        if (trimText(r.rule.Slave_ID).isEmpty()) {
            fail(r.line, checkMessage(r.row, r.kind == RuleTableKind::Read ? checktext::kReadSlaveId : checktext::kWriteSlaveId), F::Slave_ID);
            continue;
        }
        // A disabled rule passes what the editor's OK asks of it: nothing
        // with Ethernet, that it compiles without.
        if (!isRuleEnabled(r.rule)) {
            if (const auto fault = disabledRuleFault(r.kind, r.row, r.rule, m_parameters, m_texts))
                fail(r.line, *fault, faultField(r.kind, r.row, *fault, m_texts));
            continue;
        }
        if (const auto fault = ruleFault(r.kind, r.row, r.rule, m_parameters, m_texts)) {
            fail(r.line, *fault, faultField(r.kind, r.row, *fault, m_texts));
            continue;
        }
        // The editor offers only its list's types; another text would pass
        // the check and reach the converter as a function it does not know.
        if (!isTableType(r.kind, r.rule.Type))
            fail(r.line, checkMessage(r.row, r.kind == RuleTableKind::Read ? ruletext::kReadTypeFault : ruletext::kWriteTypeFault), F::Type);
    }
}

RuleListImport Importer::run(const QByteArray &bytes, const AccessRuleTables &existing)
{
    // Whatever fails, the caller gets its tables back as they were.
    m_result.tables = existing;
    // decodeCsvBytes turns the file's bytes into text once, before either separator is tried.
    const QString text = decodeCsvBytes(bytes);
    // The separator is the one that makes more of the first line's fields
    // known column titles.
    std::optional<QList<CsvRecord>> best;
    int bestKnown = -1;
    // Both separators are tried on the whole text, and a parse error with either ends the import.
    // For example, a first line "Table;Slave ID;Type" gives three known titles with semicolons and
    // none with commas.
    for (QChar separator : {kCsvSemicolon, kCsvComma}) {
        QString error;
        auto records = parseCsv(text, separator, &error);
        if (!records) {
            m_result.errors << error;
            return m_result;
        }
        int known = 0;
        for (const CsvRecord &r : *records) {
            if (std::all_of(r.fields.begin(), r.fields.end(), [](const QString &f) { return trimText(f).isEmpty(); }))
                continue;
            for (const QString &f : r.fields) {
                for (const RuleListColumn &c : ruleListColumns())
                    known += equalsIgnoringAsciiCase(trimText(f), c.caption);
            }
            break;
        }
        // Strictly greater: on a tie the semicolon, tried first, is kept. The first try always
        // beats -1, so best is always set here.
        if (known > bestKnown) {
            best = std::move(records);
            bestKnown = known;
        }
    }
    const QList<CsvRecord> &records = *best;
    int header = 0;
    if (!readHeader(records, &header))
        return m_result;

    // Replace starts from empty tables; any other mode adds to the existing ones.
    AccessRuleTables tables = m_options.mode == ImportMode::Replace ? emptyAccessRuleTables() : existing;
    int base[2] = {0, 0};
    int count[2] = {0, 0};
    bool full[2] = {false, false};
    // Append places the list after each table's last used row.
    if (m_options.mode == ImportMode::Append) {
        for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
            base[int(kind)] = lastUsedRow(tables.table(kind));
            m_gap[int(kind)] = tableContentLength(tables.table(kind)) < base[int(kind)];
        }
    }
    for (int i = header + 1; i < records.size(); ++i) {
        const CsvRecord &record = records[i];
        // A record of blank cells is skipped and does not count as a rule.
        if (std::all_of(record.fields.begin(), record.fields.end(),
                        [](const QString &f) { return trimText(csvFieldText(f)).isEmpty(); }))
            continue;
        std::optional<ListedRule> listed = readRule(record);
        // A record that readRule refused already has its error and takes no row.
        if (!listed)
            continue;
        const int k = int(listed->kind);
        // Once a table is full, its further rules are dropped without a message; only the first
        // rule that overflows is reported.
        if (full[k])
            continue;
        // Appending two read rules after a last used row of 5 places them in rows 6 and 7.
        listed->row = base[k] + count[k] + 1;
        if (listed->row > kRulesPerTable) {
            full[k] = true;
            fail(listed->line, m_texts.text(listtext::kTableFull));
            continue;
        }
        ++count[k];
        // The rule is written into the working tables before checking, so checkRules sees it in
        // place.
        tables.table(listed->kind)[listed->row - 1] = listed->rule;
        m_rules << *listed;
    }
    // An empty list is reported only when no earlier error already explains it.
    if (m_rules.isEmpty() && m_result.errors.isEmpty())
        m_result.errors << m_texts.text(listtext::kNoRules);
    checkRules(tables, base);
    if (!m_result.errors.isEmpty()) {
        // Any error, from reading or from checking, returns the existing tables untouched; the
        // notes are returned either way.
        m_result.tables = existing;
        return m_result;
    }
    m_result.tables = tables;
    m_result.readAdded = count[0];
    m_result.writeAdded = count[1];
    return m_result;
}

} // namespace

// The titles the list writes and the importer recognises. Index 0, Table, has no field, so the
// loops over fields start at 1.
const QList<RuleListColumn> &ruleListColumns()
{
    static const QList<RuleListColumn> columns{
        {QStringLiteral("Table"), std::nullopt},         {QStringLiteral("Enable"), F::Enable},
        {QStringLiteral("Slave ID"), F::Slave_ID},       {QStringLiteral("Type"), F::Type},
        {QStringLiteral("Address"), F::Address_Mod},     {QStringLiteral("NPoint"), F::NPoint},
        {QStringLiteral("Poll Time"), F::PollTime},      {QStringLiteral("Max Error"), F::MaxError},
        {QStringLiteral("Position"), F::Address_Profi},  {QStringLiteral("Start Bit"), F::Bit},
        {QStringLiteral("Swap"), F::Swap},               {QStringLiteral("On Change"), F::OnChange},
        {QStringLiteral("On CMD"), F::OnCMD},            {QStringLiteral("Force F15/F16"), F::ForceF15F16},
        {QStringLiteral("Mnemonic"), F::Mnemonic},
    };
    return columns;
}

// Exported rows stop at tableContentLength. A column whose field the table lacks is written as an
// empty cell.
QByteArray ruleListBytes(const AccessRuleTables &tables, QChar separator)
{
    const QList<RuleListColumn> &columns = ruleListColumns();
    QList<QStringList> records;
    QStringList header;
    for (const RuleListColumn &c : columns)
        header << c.caption;
    records << header;
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        const RuleTable &table = tables.table(kind);
        const QList<RuleField> &fields = tableFields(kind);
        const int rows = tableContentLength(table);
        for (int i = 0; i < rows; ++i) {
            QStringList record{tableWord(kind)};
            for (int c = 1; c < columns.size(); ++c)
                record << (fields.contains(*columns[c].field) ? table[i].field(*columns[c].field) : QString());
            records << record;
        }
    }
    return csvFileBytes(records, separator);
}

// A new Importer for each call, so no state carries over between imports.
RuleListImport importRuleList(const QByteArray &fileBytes, const AccessRuleTables &existing,
                              const RuleEditorParameters &parameters, const RuleListImportOptions &options,
                              const TextCatalogue &texts)
{
    return Importer(parameters, options, texts).run(fileBytes, existing);
}

// Gives the Modbus register number for a type and an address. For example, Holding Register at
// address 10 yields "4" + "0011". It is empty for an unknown type or for an address outside 0 to
// 65535.
QString registerNumberText(const QString &type, const QString &address, const TextCatalogue &texts)
{
    // The type is trimmed and upper-cased, so any ASCII case matches.
    const QString t = upperAscii(trimText(type));
    struct Kind {
        const char *type;
        char digit;
        int text;
    };
    static const Kind kinds[] = {{"COIL STATUS", '0', listtext::kCoil},
                                 {"INPUT STATUS", '1', listtext::kDiscreteInput},
                                 {"INPUT REGISTER", '3', listtext::kInputRegister},
                                 {"HOLDING REGISTER", '4', listtext::kHoldingRegister}};
    const std::optional<int> value = parseWholeNumber(address);
    if (!value || *value < 0 || *value > 65535)
        return QString();
    for (const Kind &k : kinds) {
        if (t != QLatin1String(k.type))
            continue;
        // Numbers up to 9999 take four digits and larger ones five. Address 9998 gives "9999";
        // address 9999 gives "10000", which registerNumber reads back as 9999.
        const int number = *value + 1;
        const QString digits = QString::number(number).rightJustified(number <= 9999 ? 4 : 5, QLatin1Char('0'));
        return texts.text(k.text) + QLatin1Char(k.digit) + digits + texts.text(listtext::kAddressColon)
               + QString::number(*value);
    }
    return QString();
}

} // namespace sintaro
