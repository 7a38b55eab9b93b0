// PLC tags: small projects whose files were worked out by hand, and
// generated projects whose tags, read back from all three formats, must
// put every point of every placed rule where the process-image map puts it.
#include "TagFixtures.h"
#include "TestSupport.h"

#include "access_rules/RuleCheck.h"
#include "common/TextRules.h"
#include "process_image/PlcTags.h"
#include "process_image/ProcessImageMap.h"
#include "text/TextCatalogue.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace sintaro;

namespace {

// One tag as a file states it.
struct ReadTag {
    // Filled straight from a file. type is the full type text, as in ARRAY[1..2] OF WORD, and
    // comment is the text of the tag's comment.
    QString name, address, type, comment;
    // Leaves out comment, so comparing lists with QCOMPARE checks names, addresses and types only.
    // generatedProjects compares comments one by one afterwards.
    bool operator==(const ReadTag &o) const
    {
        return name == o.name && address == o.address && type == o.type;
    }
};

// Expects a header line opening with "(* ", then VAR_GLOBAL, then one declaration per line up to
// END_VAR, and then only the final newline. Each problem overwrites *problem, so the last one
// found is reported, and problem must not be null. An unreadable declaration ends the reading at
// once, and the tags read so far are returned.
QList<ReadTag> readIec(const QByteArray &file, QString *problem)
{
    // Declarations need exactly four spaces of indent, and a type of WORD, BOOL or a 1-based ARRAY
    // of WORD or BYTE. Each must end in a comment. The comment group is greedy, so it runs to the
    // last " *)" on the line.
    static const QRegularExpression line(QStringLiteral(
        R"(^    ([A-Za-z0-9_]+) AT (%[IQ][XBW][0-9.]+) : (WORD|BOOL|ARRAY\[1\.\.[0-9]+\] OF (?:WORD|BYTE)); \(\* (.*) \*\)$)"));
    QList<ReadTag> tags;
    const QStringList lines = QString::fromUtf8(file).split(QLatin1Char('\n'));
    int i = 0;
    // value() gives an empty string past the end, so a file that is too short reports a problem
    // rather than reading out of range.
    if (!lines.value(i).startsWith(QLatin1String("(* ")))
        *problem = QStringLiteral("no header comment");
    ++i;
    if (lines.value(i++) != QLatin1String("VAR_GLOBAL"))
        *problem = QStringLiteral("no VAR_GLOBAL");
    for (; i < lines.size() && lines[i] != QLatin1String("END_VAR"); ++i) {
        const auto m = line.match(lines[i]);
        if (!m.hasMatch()) {
            *problem = QStringLiteral("line not understood: ") + lines[i];
            return tags;
        }
        tags << ReadTag{m.captured(1), m.captured(2), m.captured(3), m.captured(4)};
    }
    // The text ends with "\n", so splitting leaves one empty string after END_VAR. For
    // "...END_VAR\n", the last two elements are "END_VAR" and "". A size other than i + 2 means
    // there is trailing text or the final newline is missing.
    if (lines.value(i) != QLatin1String("END_VAR") || lines.value(i + 1) != QString() || lines.size() != i + 2)
        *problem = QStringLiteral("the block does not end with END_VAR");
    return tags;
}

// Keeps a stack of element local names, so the xhtml: prefix drops out of the path. A tag opens at
// each variable of the fixed globalVars path, and collects the array upper bound, base type and
// documentation on the way down. The type is assembled when the variable closes. The tags come out
// in document order, just like readIec, so both lists can be compared index by index.
QList<ReadTag> readPlcOpen(const QByteArray &file, QString *problem)
{
    QList<ReadTag> tags;
    QXmlStreamReader xml(file);
    QStringList path;
    ReadTag tag;
    QString arrayUpper, baseType;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (path.isEmpty() && (xml.name() != QLatin1String("project")
                                   || xml.namespaceUri() != QLatin1String(kPlcOpenNamespace)))
                *problem = QStringLiteral("the root is not a TC6 2.01 project");
            // Pushed before the path is joined, so the checks below see the current element at the
            // end of the path.
            path << xml.name().toString();
            const QString at = path.join(QLatin1Char('/'));
            if (at == QLatin1String("project/instances/configurations/configuration/resource/globalVars/variable")) {
                tag = ReadTag{xml.attributes().value(QLatin1String("name")).toString(),
                              xml.attributes().value(QLatin1String("address")).toString(), QString(), QString()};
                arrayUpper.clear();
                baseType.clear();
            } else if (at.endsWith(QLatin1String("variable/type/array/dimension"))) {
                // Only 1-based arrays can be written back in the ARRAY[1..n] form the IEC reader
                // expects.
                if (xml.attributes().value(QLatin1String("lower")) != QLatin1String("1"))
                    *problem = QStringLiteral("an array not from 1");
                arrayUpper = xml.attributes().value(QLatin1String("upper")).toString();
            } else if (at.contains(QLatin1String("variable/type/"))
                       && (xml.name() == QLatin1String("WORD") || xml.name() == QLatin1String("BYTE")
                           || xml.name() == QLatin1String("BOOL"))) {
                baseType = xml.name().toString();
            } else if (at.endsWith(QLatin1String("variable/documentation/p"))) {
                if (xml.namespaceUri() != QLatin1String("http://www.w3.org/1999/xhtml"))
                    *problem = QStringLiteral("documentation outside XHTML");
                // readElementText consumes the closing tag, so the end-element branch never sees
                // this p. The name is popped here to keep the path in step.
                tag.comment = xml.readElementText();
                path.removeLast();
            }
        } else if (xml.isEndElement()) {
            if (path.join(QLatin1Char('/')).endsWith(QLatin1String("globalVars/variable"))) {
                // An empty upper bound means no array was seen, so the base type stands alone.
                // Upper 2 with BYTE gives ARRAY[1..2] OF BYTE.
                tag.type = arrayUpper.isEmpty() ? baseType
                                                : QStringLiteral("ARRAY[1..%1] OF %2").arg(arrayUpper, baseType);
                tags << tag;
            }
            path.removeLast();
        }
    }
    if (xml.hasError())
        *problem = QStringLiteral("not well-formed: %1 at line %2").arg(xml.errorString()).arg(xml.lineNumber());
    return tags;
}

// A reader of our own, apart from the program's: fields quoted with
// doubled quotes, records ended by CR LF.
QList<QStringList> readCsvFile(const QByteArray &file, QChar separator, QString *problem)
{
    // Three bytes are cut off whether or not the mark was there. Without it, the header is garbled
    // as well and reported too.
    if (!file.startsWith("\xEF\xBB\xBF"))
        *problem = QStringLiteral("no byte-order mark");
    const QString text = QString::fromUtf8(file.mid(3));
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote, while separators and line ends
            // are kept as text. A lone quote ends the quoting, and any following characters join
            // the same field.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == separator) {
            record << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else if (c == u'\n' || c == u'\r') {
            *problem = QStringLiteral("a line end that is not CR LF");
        } else {
            field += c;
        }
    }
    // Text left after the last CR LF means the file did not end a record properly. An empty text
    // gives no records and no problem here.
    if (!field.isEmpty() || !record.isEmpty())
        *problem = QStringLiteral("the last record has no CR LF");
    return records;
}

QList<ReadTag> readCsv(const QByteArray &file, QChar separator, QString *problem)
{
    const QList<QStringList> records = readCsvFile(file, separator, problem);
    QList<ReadTag> tags;
    // value(0) gives an empty list for a file with no records, so that case fails as a wrong
    // header.
    if (records.value(0) != QStringList{"Name", "Address", "Data type", "Comment"})
        *problem = QStringLiteral("header ") + records.value(0).join(QLatin1Char('|'));
    for (int i = 1; i < records.size(); ++i) {
        // value() gives empty strings for missing fields, so a short record is still turned into a
        // tag after being reported.
        if (records[i].size() != 4)
            *problem = QStringLiteral("record %1 has %2 fields").arg(i).arg(records[i].size());
        tags << ReadTag{records[i].value(0), records[i].value(1), records[i].value(2), records[i].value(3)};
    }
    return tags;
}

// A letter first, then letters and digits with single underscores only between them. So
// "R2_3_pumps" passes, while "3_pumps", "A__B", "_lead" and "trail_" fail.
bool validIdentifier(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z](?:_?[A-Za-z0-9])*$"));
    return pattern.match(name).hasMatch();
}

// number and bit stay -1, and area and size stay null, when the text does not parse or has no bit
// part.
struct Address {
    QChar area, size;
    int number = -1, bit = -1;
};

Address parseAddress(const QString &text)
{
    // For example, "%IX260.6" gives area I, size X, number 260 and bit 6, while "%IW128" leaves
    // the bit at -1. A bit above 7 makes the whole address fail.
    static const QRegularExpression pattern(QStringLiteral(R"(^%([IQ])([XBW])([0-9]+)(?:\.([0-7]))?$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).front(), m.captured(2).front(), m.captured(3).toInt(),
            m.captured(4).isEmpty() ? -1 : m.captured(4).toInt()};
}

// The random rules draw their mnemonics from these. They include two that match when case is
// ignored, and keywords in two cases. One starts with a digit, one holds comment marks, one has
// doubled underscores, and two have edge underscores. "Valve" and "Valve_1" can collide once
// suffixes are added, and one leaves no identifier, as the "nothing left" row shows. The empty
// string is listed twice, so rules without a mnemonic come up more often.
const QStringList kMnemonics{QStringLiteral("Tank level"), QStringLiteral("tank LEVEL"), QStringLiteral("Step"),
                             QStringLiteral("3 pumps"), QString::fromUtf8("F\xC3\xBCllstand \xC3\x96l"), QString(),
                             QString(), QStringLiteral("A__B"), QStringLiteral("x*)y(*z"), QStringLiteral("END_VAR"),
                             QStringLiteral("Valve"), QStringLiteral("Valve_1"), QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC"),
                             QStringLiteral("_lead"), QStringLiteral("trail_"), QStringLiteral("ton")};

} // namespace

class TestPlcTags : public QObject {
    Q_OBJECT

private slots:
    // Must run before any map is built, since loading and building the map take the text
    // catalogue.
    void initTestCase() { m_texts.Load_Default_Texts(); }

    void tankFarmIec()
    {
        QTemporaryDir dir;
        // Default options give the IEC text with byte addressing and bases 0, which is the form
        // kTankFarmIec was worked out for.
        QCOMPARE(file(tagtest::tankFarm(dir.path()), {}), tagtest::kTankFarmIec);
    }

    void tankFarmCsv_data()
    {
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("comma") << QChar(u',') << tagtest::kTankFarmCsvWordComma;
        QTest::newRow("semicolon") << QChar(u';') << tagtest::kTankFarmCsvWordSemicolon;
    }
    void tankFarmCsv()
    {
        QFETCH(QChar, separator);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        TagOptions o;
        o.format = TagFormat::Csv;
        o.addressing = TagAddressing::Word;
        o.inputBase = 256;
        o.outputBase = 101;
        o.separator = separator;
        // The bases put tank-farm rules on odd absolute bytes, which tests the byte-array fallback
        // of word addressing. Both separators must give the exact fixture, quotes included.
        QCOMPARE(file(tagtest::tankFarm(dir.path()), o), expected);
    }

    void miniPlcOpen()
    {
        QTemporaryDir dir;
        TagOptions o;
        o.format = TagFormat::PlcOpen;
        o.addressing = TagAddressing::Word;
        // The project name "Mini" appears in the configuration and content header of the expected
        // XML.
        QCOMPARE(file(tagtest::mini(dir.path()), o, QStringLiteral("Mini")), tagtest::kMiniPlcOpen);
    }

    void identifiers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("identifier");
        // Runs of blanks and other signs become one underscore, with none at either end. Umlauts
        // become two letters, ß becomes ss, accents are dropped, and a leading digit is kept.
        // plcTags fixes up a leading digit, as namesOfAwkwardMnemonics shows.
        QTest::newRow("blank") << "Tank level" << "Tank_level";
        QTest::newRow("runs") << "  a -- b  " << "a_b";
        QTest::newRow("underscores") << "A__B_" << "A_B";
        QTest::newRow("umlauts") << QString::fromUtf8("F\xC3\xBCllstand \xC3\x96l \xC3\x9F") << "Fuellstand_Oel_ss";
        QTest::newRow("accents") << QString::fromUtf8("Pressione caldaia \xC3\xA8 alta") << "Pressione_caldaia_e_alta";
        QTest::newRow("digits first") << "3 pumps" << "3_pumps";
        QTest::newRow("nothing left") << QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC") << "";
        QTest::newRow("comment marks") << "x*)y(*z" << "x_y_z";
    }
    void identifiers()
    {
        QFETCH(QString, text);
        QFETCH(QString, identifier);
        QCOMPARE(iecIdentifier(text), identifier);
    }

    void keywords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("keyword");
        // The check ignores letter case and covers standard function-block and SFC words such as
        // TON and STEP. "Steps" shows that whole words are compared.
        QTest::newRow("END_VAR") << "end_var" << true;
        QTest::newRow("WORD") << "Word" << true;
        QTest::newRow("TON") << "TON" << true;
        QTest::newRow("STEP") << "Step" << true;
        QTest::newRow("Steps") << "Steps" << false;
        QTest::newRow("Tank") << "Tank" << false;
    }
    void keywords()
    {
        QFETCH(QString, word);
        QFETCH(bool, keyword);
        QCOMPARE(isIecKeyword(word), keyword);
    }

    // Names from mnemonics that must change: a keyword and a digit get the
    // rule's row in front, repeats (in any letter case) get _2, _3.
    void namesOfAwkwardMnemonics()
    {
        // Seven one-register rules of slave 7 sit at bytes 0, 2, 4 and so on, so none overlap. A
        // rule with the empty mnemonic at index 6 gets R7_S7_HR46: row 7, slave 7, holding
        // register 40 + 6.
        AccessRuleTables tables = emptyAccessRuleTables();
        const QStringList mnemonics{"Step", "3 pumps", "Level", "LEVEL", "level", "Level_2", QString()};
        for (int i = 0; i < mnemonics.size(); ++i) {
            Access_Rule &r = tables.read[i];
            r.Slave_ID = QStringLiteral("7");
            r.Type = QStringLiteral("Holding Register");
            r.Address_Mod = QString::number(40 + i);
            r.NPoint = QStringLiteral("1");
            r.Address_Profi = QString::number(2 * i);
            r.Mnemonic = mnemonics[i];
        }
        // The parameters are hardware type 0, 244 input bytes and 244 output bytes, in the order
        // of RuleEditorParameters.
        const ProcessImageMap map = buildProcessImageMap(tables, {0, 244, 244}, m_texts);
        QStringList names;
        for (const PlcTag &t : plcTags(map, {}))
            names << t.name;
        // "Level_2" meets the name "LEVEL_2" already given to row 4, when case is ignored, so it
        // becomes Level_2_2 in turn.
        QCOMPARE(names, (QStringList{"R1_Step", "R2_3_pumps", "Level", "LEVEL_2", "level_3", "Level_2_2",
                                     "R7_S7_HR46"}));
    }

    void generatedProjects_data()
    {
        QTest::addColumn<int>("seed");
        // Each seed drives its own generator, so a failing row can be rerun with the same project.
        for (int seed = 1; seed <= 40; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void generatedProjects();

private:
    // Loads the project from disk and stops the whole run if loading fails. A fixed creation time
    // keeps the PLCopen header byte-comparable. The default name matches the tank-farm headers.
    QByteArray file(const QString &project, const TagOptions &options, const QString &name = QStringLiteral("Tank_Farm"))
    {
        QString error;
        const auto map = loadProcessImageMap(project, m_texts, &error);
        if (!map)
            qFatal("%s", qPrintable(error));
        return plcTagFile(plcTags(*map, options), options, name, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    }

    TextCatalogue m_texts;
};

// Builds random rule tables, makes one tag list, and writes it in all three formats. It reads each
// back with the readers above and checks that they agree. It then walks the map's placed rules in
// order and checks each tag against both the map and the rule's own fields.
void TestPlcTags::generatedProjects()
{
    QFETCH(int, seed);
    QRandomGenerator random{quint32(seed)};
    auto pick = [&](int low, int high) { return int(random.bounded(low, high + 1)); };

    // Odd seeds use hardware type 1, where a bit rule's start bit counts, and even seeds use type
    // 0.
    const int hardware = seed % 2;
    const RuleEditorParameters parameters{hardware, pick(4, 244), pick(4, 244)};
    AccessRuleTables tables = emptyAccessRuleTables();
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        const bool read = kind == RuleTableKind::Read;
        const QStringList types = read ? QStringList{"Coil Status", "Input Status", "Holding Register", "Input Register"}
                                       : QStringList{"Coil Status", "holding register"};
        const int areaSize = read ? parameters.NByte_IN : parameters.NByte_OUT;
        const int rules = pick(0, read ? 14 : 8);
        for (int i = 0; i < rules; ++i) {
            Access_Rule &r = tables.table(kind)[i];
            // pick includes both ends, so about five in six rules are enabled.
            r.Enable = pick(0, 5) ? QStringLiteral("Y") : QStringLiteral("N");
            r.Slave_ID = QString::number(pick(1, 247));
            r.Type = types[pick(0, int(types.size()) - 1)];
            const bool bits = isBitRule(kind, r.Type);
            r.Address_Mod = QString::number(pick(0, 65000));
            r.NPoint = QString::number(bits ? pick(1, 20) : pick(1, 6));
            r.PollTime = read ? QStringLiteral("1000") : QStringLiteral("0");
            r.MaxError = QStringLiteral("0");
            // Positions reach the area size itself, so some rules overrun or overlap. Only rules
            // the map lists in area->rules are checked below, and any tag beyond them fails the
            // final count.
            r.Address_Profi = QString::number(pick(0, areaSize));
            r.Bit = pick(0, 9) ? QString::number(pick(0, 7)) : QString();
            r.Swap = pick(0, 1) ? QStringLiteral("Y") : QStringLiteral("N");
            r.Mnemonic = kMnemonics[pick(0, int(kMnemonics.size()) - 1)];
        }
    }
    const ProcessImageMap map = buildProcessImageMap(tables, parameters, m_texts);

    TagOptions options;
    // Each base is 0 in one draw of four, and otherwise from 0 to 300.
    options.inputBase = pick(0, 3) ? pick(0, 300) : 0;
    options.outputBase = pick(0, 3) ? pick(0, 300) : 0;
    options.addressing = pick(0, 1) ? TagAddressing::Word : TagAddressing::Byte;
    options.separator = pick(0, 1) ? QChar(u',') : QChar(u';');
    const QList<PlcTag> tags = plcTags(map, options);
    const QDateTime created(QDate(2026, 5, 6), QTime(7, 8, 9));

    QString problem;
    options.format = TagFormat::Iec;
    // The name holds a comment end mark. The header comment must still be one line, with
    // VAR_GLOBAL on the second line, for readIec to pass.
    const QList<ReadTag> iec = readIec(plcTagFile(tags, options, QStringLiteral("Gen*)"), created), &problem);
    // problem is shared by the three reads, so it is checked after each one to tie a problem to
    // its format.
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    options.format = TagFormat::PlcOpen;
    const QList<ReadTag> plcOpen = readPlcOpen(plcTagFile(tags, options, QStringLiteral("Gen"), created), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    options.format = TagFormat::Csv;
    const QList<ReadTag> csv = readCsv(plcTagFile(tags, options, QStringLiteral("Gen"), created), options.separator,
                                       &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The three formats state the same names, addresses and types, and the
    // CSV and the XML the same comments as the IEC text.
    QCOMPARE(plcOpen, iec);
    // ReadTag equality leaves out comments, so they are compared one by one below. The lists
    // already have the same size here.
    QCOMPARE(csv, iec);
    for (int i = 0; i < iec.size(); ++i) {
        QCOMPARE(csv[i].comment, iec[i].comment);
        QCOMPARE(plcOpen[i].comment, iec[i].comment);
    }

    QSet<QString> names;
    for (const ReadTag &t : iec) {
        QVERIFY2(validIdentifier(t.name), qPrintable(t.name));
        QVERIFY2(!isIecKeyword(t.name), qPrintable(t.name));
        // Upper-cased before storing, so names that differ only in letter case count as repeats.
        QVERIFY2(!names.contains(t.name.toUpper()), qPrintable(t.name));
        names.insert(t.name.toUpper());
    }

    // Every point of every placed rule, where the map puts it and where the
    // rule's fields put it by the placement rule; nothing else.
    int next = 0;
    // The tags must list every input rule's points, then every output rule's, in map order, which
    // the single index next enforces.
    for (const AreaMap *area : {&map.input, &map.output}) {
        const bool input = area->area == ProcessArea::Input;
        const int base = input ? options.inputBase : options.outputBase;
        const QChar letter = input ? u'I' : u'Q';
        for (const MappedRule &m : area->rules) {
            const QString origin = QStringLiteral("%1 row %2: ").arg(input ? "read" : "write").arg(m.row);
            // A placed rule is expected to hold whole numbers here. The -1 fallback would make the
            // count check fail.
            const int points = wholeNumberOr(m.rule.NPoint, -1);
            const int position = wholeNumberOr(m.rule.Address_Profi, -1);
            QCOMPARE(m.lastAddress - m.firstAddress + 1, qint64(points));
            if (m.bitRule) {
                // For example, with hardware type 1, position 4, start bit 6, base 0 and k = 2:
                // byte 4 + 8 / 8 = 5 and bit 8 % 8 = 0, giving %IX5.0.
                const int s = hardware == 1 ? wholeNumberOr(m.rule.Bit, 0) : 0;
                for (int k = 0; k < points; ++k) {
                    QVERIFY(next < iec.size());
                    const ReadTag &t = iec[next++];
                    QVERIFY2(t.comment.startsWith(origin), qPrintable(t.comment));
                    const Address a = parseAddress(t.address);
                    QCOMPARE(t.type, QStringLiteral("BOOL"));
                    QCOMPARE(a.area, letter);
                    QCOMPARE(a.size, QChar(u'X'));
                    QCOMPARE(a.number, base + (m.span.firstBit + k) / 8);
                    QCOMPARE(a.bit, (m.span.firstBit + k) % 8);
                    // Derived a second time from the rule's own fields, so the map's span and the
                    // placement rule must agree.
                    QCOMPARE(a.number, base + position + (s + k) / 8);
                    QCOMPARE(a.bit, (s + k) % 8);
                    // A disabled rule that hardware without Ethernet runs says so at the end.
                    const QString runs = m.disabledInTable
                                             ? QStringLiteral(" (disabled in the table, but hardware without Ethernet "
                                                              "runs every rule)")
                                             : QString();
                    // Each point's comment ends with its own register or coil number, firstAddress
                    // + k.
                    QVERIFY2(t.comment.endsWith(QString::number(m.firstAddress + k) + runs), qPrintable(t.comment));
                }
                continue;
            }
            QVERIFY(next < iec.size());
            const ReadTag &t = iec[next++];
            QVERIFY2(t.comment.startsWith(origin), qPrintable(t.comment));
            const Address a = parseAddress(t.address);
            const int byte = base + m.span.firstByte();
            QCOMPARE(m.span.firstByte(), position);
            // A register rule takes two bytes per register, starting at its position.
            QCOMPARE(m.span.lastByte(), position + 2 * points - 1);
            QCOMPARE(a.area, letter);
            const bool swapped = upperAscii(m.rule.Swap) == QLatin1String("Y");
            QVERIFY(t.comment.contains(swapped ? QStringLiteral("bytes exchanged (Swap)")
                                               : QStringLiteral("high byte first")));
            // The byte number includes the base. With base 101 and position 2, byte 103 is odd, so
            // it gives %QB103 as an array of two bytes per register.
            if (options.addressing == TagAddressing::Word && byte % 2 == 1) {
                QCOMPARE(a.size, QChar(u'B'));
                QCOMPARE(a.number, byte);
                QCOMPARE(t.type, QStringLiteral("ARRAY[1..%1] OF BYTE").arg(2 * points));
                QVERIFY(t.comment.contains(QStringLiteral("byte %1 is odd").arg(byte)));
                continue;
            }
            QCOMPARE(a.size, QChar(u'W'));
            // With word addressing, byte 256 becomes word 128. With byte addressing, the byte
            // number is kept.
            QCOMPARE(a.number, options.addressing == TagAddressing::Word ? byte / 2 : byte);
            QCOMPARE(t.type, points == 1 ? QStringLiteral("WORD") : QStringLiteral("ARRAY[1..%1] OF WORD").arg(points));
        }
    }
    // No tags beyond the points of the placed rules.
    QCOMPARE(next, int(iec.size()));
}

SINTARO_TEST_GUILESS_MAIN(TestPlcTags)
#include "tst_plc_tags.moc"
