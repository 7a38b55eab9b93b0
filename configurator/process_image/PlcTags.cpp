/*
 * Turns the rules of a process-image map into PLC located variables and writes them as IEC 61131-3
 * text, PLCopen XML or CSV. plcTags walks the input area and then the output area, rule by rule. A
 * register rule yields one WORD, word-array or byte-array tag, and a bit rule yields one BOOL per
 * point, each addressed from the area's base plus the rule's span. Two NameBooks keep names unique
 * without regard to case: one for names made from mnemonics, one for every tag. plcTagFile then
 * renders the finished list in the chosen format.
 */
#include "PlcTags.h"

#include "common/CsvText.h"
#include "common/BuildSettings.h"
#include "common/RuleCells.h"
#include "common/TextRules.h"

#include <QScopeGuard>
#include <QSet>
#include <QXmlStreamWriter>

namespace sintaro {
namespace {

// Three spellings of one Modbus point type: upper case to match rulePointTypeName, shown in
// comments, and abbreviated in plain names.
struct TypeLook {
    const char *upper;
    const char *shown;
    const char *abbreviation; // in the names of rules without a mnemonic
};
const TypeLook kTypes[] = {{"COIL STATUS", "Coil Status", "CS"},
                           {"INPUT STATUS", "Input Status", "IS"},
                           {"HOLDING REGISTER", "Holding Register", "HR"},
                           {"INPUT REGISTER", "Input Register", "IR"}};

// The type the converter runs, as its record's function names it.
const TypeLook *typeLook(const MappedRule &m)
{
    // A rule whose function names no type gets nullptr; callers then fall back to "X" in names and
    // to the table's Type text in comments.
    const std::optional<RulePointType> known = m.type;
    if (!known)
        return nullptr;
    // Compared in ASCII upper case, so the match does not depend on the case rulePointTypeName
    // returns; a name outside the four entries also gives nullptr.
    const QString upper = upperAscii(rulePointTypeName(*known));
    for (const TypeLook &t : kTypes) {
        if (upper == QLatin1String(t.upper))
            return &t;
    }
    return nullptr;
}

// A comment of IEC text must not end early, nor open a nested one.
QString commentText(const QString &text)
{
    // Control characters are escaped first, then each comment delimiter is split by a space, e.g.
    // "a*)b" becomes "a* )b", so the text cannot close the (* *) that iecFile wraps around it.
    QString safe = escapeControlCharacters(text);
    safe.replace(QLatin1String("(*"), QLatin1String("( *"));
    safe.replace(QLatin1String("*)"), QLatin1String("* )"));
    return safe;
}

// A single point gives one number, a range "first-last", e.g. 100 to 103 gives "100-103".
QString rangeText(qint64 first, qint64 last)
{
    return first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last);
}

// Names are unique without regard to case, as IEC 61131-3 compares them.
class NameBook {
public:
    // Keeps the wanted name if its upper-case form is free, else tries _2, _3 and so on: after
    // "Pump", "PUMP" becomes "PUMP_2", and "PUMP_3" if an earlier name already took "PUMP_2".
    QString claim(const QString &wanted)
    {
        QString name = wanted;
        for (int n = 2; m_used.contains(name.toUpper()); ++n)
            name = wanted + QLatin1Char('_') + QString::number(n);
        m_used.insert(name.toUpper());
        return name;
    }

private:
    // Upper-case forms only, so lookups ignore case.
    QSet<QString> m_used;
};

// "R" for the read table, "W" otherwise, then the row: read row 3 gives "R3".
QString rulePrefix(const MappedRule &m)
{
    return (m.table == RuleTableKind::Read ? QStringLiteral("R") : QStringLiteral("W")) + QString::number(m.row);
}

// "R1_S3_HR100" for a rule without a mnemonic; `address` is the point's.
QString plainName(const MappedRule &m, qint64 address)
{
    // Without a known type the abbreviation is "X"; write row 2, slave 5, coil address 17 gives
    // "W2_S5_CS17".
    const TypeLook *t = typeLook(m);
    return rulePrefix(m) + QStringLiteral("_S") + QString::number(m.slave)
           + QLatin1Char('_') + QLatin1String(t ? t->abbreviation : "X") + QString::number(address);
}

// The mnemonic as an identifier; one that starts with a digit or is a
// keyword gets the rule's table and row in front.
QString mnemonicName(const MappedRule &m)
{
    // Empty when the mnemonic holds no ASCII letter or digit; plcTags then uses plainName instead.
    const QString name = iecIdentifier(m.rule.Mnemonic);
    if (name.isEmpty())
        return name;
    // For read row 4, "3 Pumpe" becomes "3_Pumpe" and then "R4_3_Pumpe", since an IEC name cannot
    // start with a digit.
    if (name.front().isDigit() || isIecKeyword(name))
        return rulePrefix(m) + QLatin1Char('_') + name;
    return name;
}

QString ruleComment(const MappedRule &m)
{
    const TypeLook *t = typeLook(m);
    // Ends with a space so that callers append the address or range directly, e.g. "read row 3:
    // slave 5, Holding Register 100-103".
    return QStringLiteral("%1 row %2: slave %3, %4 ")
        .arg(m.table == RuleTableKind::Read ? QStringLiteral("read") : QStringLiteral("write"))
        .arg(m.row)
        .arg(m.slave)
        .arg(t ? QString::fromLatin1(t->shown) : trimText(m.rule.Type));
}

QString areaLetter(ProcessArea area)
{
    return area == ProcessArea::Input ? QStringLiteral("I") : QStringLiteral("Q");
}

// One tag covers all registers of the rule; its byte is absolute, the area's base plus the span's
// first byte.
void addRegisterTag(QList<PlcTag> &tags, const MappedRule &m, ProcessArea area, int base, TagAddressing addressing,
                    const QString &name)
{
    PlcTag tag;
    tag.name = name;
    tag.area = area;
    tag.table = m.table;
    tag.row = m.row;
    const int points = int(m.lastAddress - m.firstAddress + 1);
    tag.byte = base + m.span.firstByte();
    // Swap as the image holds it.
    const bool swap = m.swap;
    tag.comment = ruleComment(m) + rangeText(m.firstAddress, m.lastAddress)
                  + (swap ? QStringLiteral(", bytes exchanged (Swap)") : QStringLiteral(", high byte first"));
    // A word address n covers bytes 2n and 2n+1, so an odd byte has none. With base 0, a
    // 3-register rule at byte 17 becomes ARRAY[1..6] OF BYTE at %IB17, two bytes per register.
    if (addressing == TagAddressing::Word && tag.byte % 2 != 0) {
        tag.kind = TagKind::ByteArray;
        tag.count = 2 * points;
        tag.address = QLatin1Char('%') + areaLetter(area) + QLatin1Char('B') + QString::number(tag.byte);
        tag.dataType = QStringLiteral("ARRAY[1..%1] OF BYTE").arg(tag.count);
        tag.comment += QStringLiteral(", as bytes: byte %1 is odd and has no word address").arg(tag.byte);
    } else {
        // Byte addressing uses the byte number as the word number, word addressing halves it: byte
        // 256 gives %IW256 or %IW128.
        tag.kind = points == 1 ? TagKind::Word : TagKind::WordArray;
        tag.count = points;
        const int word = addressing == TagAddressing::Word ? tag.byte / 2 : tag.byte;
        tag.address = QLatin1Char('%') + areaLetter(area) + QLatin1Char('W') + QString::number(word);
        tag.dataType = points == 1 ? QStringLiteral("WORD") : QStringLiteral("ARRAY[1..%1] OF WORD").arg(points);
    }
    tags << tag;
}

// IEC 61131-3 keywords (third edition), elementary data types, and the
// standard functions and function blocks, which PLC tools refuse as names.
const QSet<QString> &keywords()
{
    // Built once, on first use, from Latin-1 literals all in upper case; isIecKeyword therefore
    // upper-cases the identifier before the lookup.
    static const QSet<QString> words = [] {
        const char *const list[] = {
            // keywords
            "ABSTRACT", "ACTION", "AND", "ARRAY", "AT", "BY", "CASE", "CLASS", "CONFIGURATION", "CONSTANT",
            "CONTINUE", "DO", "ELSE", "ELSIF", "EN", "ENO", "END_ACTION", "END_CASE", "END_CLASS",
            "END_CONFIGURATION", "END_FOR", "END_FUNCTION", "END_FUNCTION_BLOCK", "END_IF", "END_INTERFACE",
            "END_METHOD", "END_NAMESPACE", "END_PROGRAM", "END_REPEAT", "END_RESOURCE", "END_STEP", "END_STRUCT",
            "END_TRANSITION", "END_TYPE", "END_VAR", "END_WHILE", "EXIT", "EXTENDS", "FALSE", "FINAL", "FOR",
            "FROM", "FUNCTION", "FUNCTION_BLOCK", "F_EDGE", "IF", "IMPLEMENTS", "INITIAL_STEP", "INTERFACE",
            "INTERNAL", "METHOD", "MOD", "NAMESPACE", "NON_RETAIN", "NOT", "NULL", "OF", "ON", "OR", "OVERLAP",
            "OVERRIDE", "PRIORITY", "PRIVATE", "PROGRAM", "PROTECTED", "PUBLIC", "READ_ONLY", "READ_WRITE",
            "REF", "REF_TO", "REPEAT", "RESOURCE", "RETAIN", "RETURN", "R_EDGE", "SINGLE", "STEP", "STRUCT",
            "SUPER", "TASK", "THEN", "THIS", "TO", "TRANSITION", "TRUE", "TYPE", "UNTIL", "USING", "VAR",
            "VAR_ACCESS", "VAR_CONFIG", "VAR_EXTERNAL", "VAR_GLOBAL", "VAR_INPUT", "VAR_IN_OUT", "VAR_OUTPUT",
            "VAR_TEMP", "WHILE", "WITH", "XOR", "INTERVAL",
            // data types
            "ANY", "ANY_BIT", "ANY_CHAR", "ANY_CHARS", "ANY_DATE", "ANY_DERIVED", "ANY_DURATION",
            "ANY_ELEMENTARY", "ANY_INT", "ANY_MAGNITUDE", "ANY_NUM", "ANY_REAL", "ANY_SIGNED", "ANY_STRING",
            "ANY_UNSIGNED", "BOOL", "BYTE", "CHAR", "DATE", "DATE_AND_TIME", "DINT", "DT", "DWORD", "INT", "LDATE",
            "LDATE_AND_TIME", "LDT", "LINT", "LREAL", "LTIME", "LTIME_OF_DAY", "LTOD", "LWORD", "REAL", "SINT",
            "STRING", "TIME", "TIME_OF_DAY", "TOD", "UDINT", "UINT", "ULINT", "USINT", "WCHAR", "WORD", "WSTRING",
            // standard functions
            "ABS", "ACOS", "ADD", "ASIN", "ATAN", "ATAN2", "CONCAT", "COS", "DELETE", "DIV", "EQ", "EXP", "EXPT",
            "FIND", "GE", "GT", "INSERT", "LE", "LEFT", "LEN", "LIMIT", "LN", "LOG", "LT", "MAX", "MID", "MIN",
            "MOVE", "MUL", "MUX", "NE", "REPLACE", "RIGHT", "ROL", "ROR", "SEL", "SHL", "SHR", "SIN", "SQRT",
            "SUB", "TAN", "TRUNC",
            // standard function blocks
            "CTD", "CTU", "CTUD", "F_TRIG", "RS", "R_TRIG", "SR", "TOF", "TON", "TP"};
        QSet<QString> set;
        for (const char *w : list)
            set.insert(QString::fromLatin1(w));
        return set;
    }();
    return words;
}

// A header comment, then a VAR_GLOBAL block with one "name AT address : type; (* comment *)" line
// per tag, returned as UTF-8. The project name sits inside a comment, so it goes through
// commentText.
QByteArray iecFile(const QList<PlcTag> &tags, const TagOptions &options, const QString &projectName)
{
    QString text = QStringLiteral("(* PLC tags of %1: inputs from byte %2, outputs from byte %3, %4 addressing *)\n")
                       .arg(commentText(projectName))
                       .arg(options.inputBase)
                       .arg(options.outputBase)
                       .arg(options.addressing == TagAddressing::Word ? QStringLiteral("word")
                                                                      : QStringLiteral("byte"));
    text += QStringLiteral("VAR_GLOBAL\n");
    for (const PlcTag &t : tags)
        text += QStringLiteral("    %1 AT %2 : %3; (* %4 *)\n").arg(t.name, t.address, t.dataType, commentText(t.comment));
    text += QStringLiteral("END_VAR\n");
    return text.toUtf8();
}

// BOOL and Word kinds get a bare element. The two array kinds get an array from 1 to count whose
// base type is BYTE or WORD.
void writeType(QXmlStreamWriter &xml, const PlcTag &t)
{
    xml.writeStartElement(QStringLiteral("type"));
    const QString element = t.kind == TagKind::Bool ? QStringLiteral("BOOL")
                            : t.kind == TagKind::ByteArray ? QStringLiteral("BYTE")
                                                            : QStringLiteral("WORD");
    if (t.kind == TagKind::WordArray || t.kind == TagKind::ByteArray) {
        xml.writeStartElement(QStringLiteral("array"));
        xml.writeEmptyElement(QStringLiteral("dimension"));
        xml.writeAttribute(QStringLiteral("lower"), QStringLiteral("1"));
        xml.writeAttribute(QStringLiteral("upper"), QString::number(t.count));
        xml.writeStartElement(QStringLiteral("baseType"));
        xml.writeEmptyElement(element);
        xml.writeEndElement();
        xml.writeEndElement();
    } else {
        xml.writeEmptyElement(element);
    }
    xml.writeEndElement();
}

// Writes a PLCopen XML project holding the file header, an empty type section, and one
// configuration with one resource whose global variables are the tags in list order. The creation
// time is written without a time zone.
QByteArray plcOpenFile(const QList<PlcTag> &tags, const QString &projectName, const QDateTime &created)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("project"));
    xml.writeAttribute(QStringLiteral("xmlns"), QString::fromLatin1(kPlcOpenNamespace));
    xml.writeAttribute(QStringLiteral("xmlns:xhtml"), QStringLiteral("http://www.w3.org/1999/xhtml"));
    xml.writeEmptyElement(QStringLiteral("fileHeader"));
    xml.writeAttribute(QStringLiteral("companyName"), QStringLiteral("Nexaro"));
    xml.writeAttribute(QStringLiteral("productName"), QStringLiteral("Sintaro"));
    xml.writeAttribute(QStringLiteral("productVersion"), QStringLiteral(SINTARO_VERSION));
    xml.writeAttribute(QStringLiteral("creationDateTime"), created.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    // What the schema asks of every project, with nothing in it.
    xml.writeStartElement(QStringLiteral("contentHeader"));
    xml.writeAttribute(QStringLiteral("name"), escapeControlCharacters(projectName));
    xml.writeStartElement(QStringLiteral("coordinateInfo"));
    for (const char *language : {"fbd", "ld", "sfc"}) {
        xml.writeStartElement(QLatin1String(language));
        xml.writeEmptyElement(QStringLiteral("scaling"));
        xml.writeAttribute(QStringLiteral("x"), QStringLiteral("1"));
        xml.writeAttribute(QStringLiteral("y"), QStringLiteral("1"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("types"));
    xml.writeEmptyElement(QStringLiteral("dataTypes"));
    xml.writeEmptyElement(QStringLiteral("pous"));
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("instances"));
    xml.writeStartElement(QStringLiteral("configurations"));
    xml.writeStartElement(QStringLiteral("configuration"));
    // The configuration name comes from the project name. If nothing is left, or it starts with a
    // digit or is a keyword, "Converter_" goes in front: "9 Line" becomes "Converter_9_Line".
    QString configuration = iecIdentifier(projectName);
    if (configuration.isEmpty() || configuration.front().isDigit() || isIecKeyword(configuration))
        configuration.prepend(QStringLiteral("Converter_"));
    xml.writeAttribute(QStringLiteral("name"), configuration);
    xml.writeStartElement(QStringLiteral("resource"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("PROFIBUS_DP"));
    xml.writeStartElement(QStringLiteral("globalVars"));
    for (const PlcTag &t : tags) {
        xml.writeStartElement(QStringLiteral("variable"));
        xml.writeAttribute(QStringLiteral("name"), t.name);
        xml.writeAttribute(QStringLiteral("address"), t.address);
        writeType(xml, t);
        xml.writeStartElement(QStringLiteral("documentation"));
        xml.writeTextElement(QStringLiteral("xhtml:p"), escapeControlCharacters(t.comment));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    // writeEndDocument closes every element still open, from globalVars up to project.
    xml.writeEndDocument();
    return bytes;
}

// A header row, then one record per tag with its comment's control characters escaped;
// csvFileBytes joins the records with the chosen separator.
QByteArray csvFile(const QList<PlcTag> &tags, QChar separator)
{
    QList<QStringList> records{{QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Data type"),
                                QStringLiteral("Comment")}};
    for (const PlcTag &t : tags)
        records << QStringList{t.name, t.address, t.dataType, escapeControlCharacters(t.comment)};
    return csvFileBytes(records, separator);
}

} // namespace

// Tags come out in area order, input before output, and within an area in the order of
// area->rules.
QList<PlcTag> plcTags(const ProcessImageMap &map, const TagOptions &options)
{
    QList<PlcTag> tags;
    NameBook ruleNames; // the names of the rules, from which a bit rule's point names are made
    NameBook names;     // every tag's name
    for (const AreaMap *area : {&map.input, &map.output}) {
        // Every address in an area is shifted by that area's base from the options.
        const int base = area->area == ProcessArea::Input ? options.inputBase : options.outputBase;
        for (const MappedRule &m : area->rules) {
            // A disabled rule that hardware without Ethernet runs says so
            // where the PLC programmer reads its tags, at the comment's end.
            const qsizetype first = tags.size();
            // The guard runs when the loop body is left, after the continue of a register rule as
            // well, so both kinds of rule get the note.
            const auto markDisabled = qScopeGuard([&] {
                if (!m.disabledInTable)
                    return;
                for (qsizetype i = first; i < tags.size(); ++i)
                    tags[i].comment += QStringLiteral(" (disabled in the table, but hardware without Ethernet runs every rule)");
            });
            const QString mnemonic = mnemonicName(m);
            if (!m.bitRule) {
                // A mnemonic is claimed in ruleNames first. If rule A "Pump" has two bits (Pump_1,
                // Pump_2) and register rule B is also "Pump", B gets "Pump_2" from ruleNames and
                // then "Pump_2_2" from names.
                const QString wanted = mnemonic.isEmpty() ? plainName(m, m.firstAddress) : ruleNames.claim(mnemonic);
                addRegisterTag(tags, m, area->area, base, options.addressing, names.claim(wanted));
                continue;
            }
            // Number of points, and so the number of BOOL tags.
            const int points = int(m.lastAddress - m.firstAddress + 1);
            // Without a mnemonic each point is named after its own Modbus address, not the rule's
            // first.
            const QString ruleName = mnemonic.isEmpty() ? QString() : ruleNames.claim(mnemonic);
            for (int k = 0; k < points; ++k) {
                PlcTag tag;
                const qint64 address = m.firstAddress + k;
                // A one-point rule keeps the bare mnemonic; several points get _1 to _n, counted
                // from 1 while tag.point counts from 0.
                QString wanted = ruleName;
                if (wanted.isEmpty())
                    wanted = plainName(m, address);
                else if (points > 1)
                    wanted += QLatin1Char('_') + QString::number(k + 1);
                tag.name = names.claim(wanted);
                tag.area = area->area;
                tag.kind = TagKind::Bool;
                tag.table = m.table;
                tag.row = m.row;
                tag.point = k;
                // Point k at bit k of the rule's span: from the start bit on
                // the hardware with Ethernet, from bit 0 without.
                const int bitIndex = m.span.firstBit + k;
                // With base 10, firstBit 3 and k = 6, bitIndex 9 gives byte 11, bit 1, so the
                // address is %IX11.1.
                tag.byte = base + bitIndex / 8;
                tag.bit = bitIndex % 8;
                tag.address = QLatin1Char('%') + areaLetter(area->area) + QLatin1Char('X') + QString::number(tag.byte)
                              + QLatin1Char('.') + QString::number(tag.bit);
                tag.dataType = QStringLiteral("BOOL");
                tag.comment = ruleComment(m) + QString::number(address);
                tags << tag;
            }
        }
    }
    return tags;
}

QByteArray plcTagFile(const QList<PlcTag> &tags, const TagOptions &options, const QString &projectName,
                      const QDateTime &created)
{
    // Each format has its own writer; only the IEC text uses the options' base and addressing in
    // its header.
    switch (options.format) {
    case TagFormat::Iec:
        return iecFile(tags, options, projectName);
    case TagFormat::PlcOpen:
        return plcOpenFile(tags, projectName, created);
    case TagFormat::Csv:
        return csvFile(tags, options.separator);
    }
    // Reached only for a value outside the enum; an empty array is returned.
    return QByteArray();
}

// Umlauts and ß are spelled out first, because the decomposition below would only strip their
// dots. "Öl Druck!" becomes "Oel Druck!" and then "Oel_Druck".
QString iecIdentifier(const QString &text)
{
    QString spelled;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\u00e4': spelled += QLatin1String("ae"); break;
        case u'\u00f6': spelled += QLatin1String("oe"); break;
        case u'\u00fc': spelled += QLatin1String("ue"); break;
        case u'\u00c4': spelled += QLatin1String("Ae"); break;
        case u'\u00d6': spelled += QLatin1String("Oe"); break;
        case u'\u00dc': spelled += QLatin1String("Ue"); break;
        case u'\u00df': spelled += QLatin1String("ss"); break;
        default: spelled += c;
        }
    }
    // NFKD splits other accented letters into a base letter and nonspacing marks. The loop skips
    // the marks without a gap, so "é" keeps "e".
    const QString decomposed = spelled.normalized(QString::NormalizationForm_KD);
    QString name;
    bool gap = false;
    for (const QChar c : decomposed) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')) {
            // An underscore is added only between kept characters, so runs at either end leave
            // none, and each run inside leaves one.
            if (gap && !name.isEmpty())
                name += QLatin1Char('_');
            gap = false;
            name += c;
        } else if (c.category() != QChar::Mark_NonSpacing) {
            gap = true; // an accent is dropped, anything else separates
        }
    }
    return name;
}

bool isIecKeyword(const QString &identifier)
{
    // Upper-cased first, since the set holds upper-case words only.
    return keywords().contains(upperAscii(identifier));
}

std::optional<TagFormat> tagFormatFromName(const QString &name)
{
    // Only these exact lower-case names match; anything else gives nullopt.
    if (name == QLatin1String("iec"))
        return TagFormat::Iec;
    if (name == QLatin1String("plcopen"))
        return TagFormat::PlcOpen;
    if (name == QLatin1String("csv"))
        return TagFormat::Csv;
    return std::nullopt;
}

// The ending without a dot; a value outside the enum gives an empty string.
QString tagFileSuffix(TagFormat format)
{
    switch (format) {
    case TagFormat::Iec:
        return QStringLiteral("st");
    case TagFormat::PlcOpen:
        return QStringLiteral("xml");
    case TagFormat::Csv:
        return QStringLiteral("csv");
    }
    return QString();
}

} // namespace sintaro
