// The process-image map: small projects whose maps were worked out by hand.
#include "TestSupport.h"

#include "access_rules/AccessRules.h"
#include "process_image/ProcessImageCells.h"
#include "process_image/ProcessImageMap.h"
#include "text/TextCatalogue.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace sintaro;

namespace {

// One rule in a few words: "HR pos 6 n 2", "CS pos 0 n 8 bit 1 en N".
// Types: HR, IR, CS, IS. Keys: pos, n, bit, en, slave, addr, poll, force;
// "_" is an empty value and "~" a blank.
// Unnamed fields hold what a valid rule of either hardware holds.
Access_Rule rule(RuleTableKind kind, const QString &words)
{
    // Maps the two-letter codes to the type names the rules hold; any other first word, such as
    // HOLDING_REGISTER, passes through unchanged as the type.
    static const QMap<QString, QString> types{{"HR", "Holding Register"},
                                              {"IR", "Input Register"},
                                              {"CS", "Coil Status"},
                                              {"IS", "Input Status"}};
    // Words are split on spaces with empty parts dropped, so a value can hold a blank only through
    // the "~" sign handled below.
    const QStringList w = words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Starts from a new rule and sets each field that a valid rule of either hardware needs, so a
    // test row only names the fields it is about.
    Access_Rule r = Access_Rule::newRule();
    r.Slave_ID = QStringLiteral("1");
    r.Type = types.value(w.value(0), w.value(0));
    r.Address_Mod = QStringLiteral("0");
    // Read rules get a poll time of 1000, which the checks accept (the failing row below shows
    // their range starts at 1000); write rules get 0.
    r.PollTime = kind == RuleTableKind::Read ? QStringLiteral("1000") : QStringLiteral("0");
    r.MaxError = QStringLiteral("0");
    r.Swap = QStringLiteral("N");
    r.ForceF15F16 = QStringLiteral("N");
    // Reads key and value pairs after the type; a last key with no value after it is skipped
    // because i + 1 must stay inside the list.
    for (int i = 1; i + 1 < w.size(); i += 2) {
        const QString &key = w[i];
        // "_" gives an empty value, and each "~" becomes a blank, so "en ~Y~" sets Enable to " Y
        // ".
        QString value = w[i + 1] == QLatin1String("_") ? QString() : w[i + 1];
        value.replace(QLatin1Char('~'), QLatin1Char(' '));
        // An unknown key stops the whole test run through qFatal, so a mistyped row cannot pass by
        // leaving a field at its default.
        if (key == QLatin1String("pos"))
            r.Address_Profi = value;
        else if (key == QLatin1String("n"))
            r.NPoint = value;
        else if (key == QLatin1String("bit"))
            r.Bit = value;
        else if (key == QLatin1String("en"))
            r.Enable = value;
        else if (key == QLatin1String("slave"))
            r.Slave_ID = value;
        else if (key == QLatin1String("addr"))
            r.Address_Mod = value;
        else if (key == QLatin1String("poll"))
            r.PollTime = value;
        else if (key == QLatin1String("force"))
            r.ForceF15F16 = value;
        else
            qFatal("rule(): unknown key %s", qPrintable(key));
    }
    return r;
}

// Rule i goes to row i of the table; rows past the list keep what emptyAccessRuleTables gave them.
void fill(RuleTable &table, RuleTableKind kind, const QStringList &rules)
{
    for (int i = 0; i < rules.size(); ++i)
        table[i] = rule(kind, rules[i]);
}

// Prints a span as "byte.bit-byte.bit"; firstBit and lastBit count bits from the start of the
// area, so the bit in its byte is the remainder by 8, e.g. 13 gives bit 5.
QString bits(const BitSpan &s)
{
    return QStringLiteral("%1.%2-%3.%4").arg(s.firstByte()).arg(s.firstBit % 8).arg(s.lastByte()).arg(s.lastBit % 8);
}

// Rule name as used in the expected strings: "r" or "w" for the table, then the stored row, which
// those strings show as counting from 1.
QString ruleName(const MappedRule &r)
{
    return (r.table == RuleTableKind::Read ? QStringLiteral("r") : QStringLiteral("w")) + QString::number(r.row);
}

QString orNone(const QStringList &list)
{
    // An empty section prints as "-", so a map with no rules starts with "- | conflicts:".
    return list.isEmpty() ? QStringLiteral("-") : list.join(QStringLiteral("; "));
}

// The map in one line, for comparing with maps worked out by hand:
// "IN r1 0.0-1.7; OUT w1 2.0-3.7 | conflicts: IN 6.0-7.7 r1,r2 | unused: IN 2-5 | aside: r3 message".
QString describe(const ProcessImageMap &map)
{
    // One list per section of the line; rules, conflicts and unused spans gather from both areas
    // before the sections are joined.
    QStringList rules, conflicts, unused, aside;
    // The input area is always described before the output area, which fixes the order inside
    // every section.
    for (const AreaMap *area : {&map.input, &map.output}) {
        const QString name = area->area == ProcessArea::Input ? QStringLiteral("IN ") : QStringLiteral("OUT ");
        for (const MappedRule &r : area->rules)
            rules << name + ruleName(r) + QLatin1Char(' ') + bits(r.span);
        // A conflict's owners are printed in the order of its rules list.
        for (const MapConflict &c : area->conflicts) {
            QStringList owners;
            // The conflict holds indexes into the area's rules list, not table rows, so each is
            // turned into a name through that list.
            for (int i : c.rules)
                owners << ruleName(area->rules[i]);
            conflicts << name + bits(c.span) + QLatin1Char(' ') + owners.join(QLatin1Char(','));
        }
        // Unused spans print whole bytes only, as "IN 2-5".
        for (const BitSpan &u : area->unused)
            unused << name + QStringLiteral("%1-%2").arg(u.firstByte()).arg(u.lastByte());
    }
    // Set-aside rules come from both tables in one list, printed with their fault text as the
    // catalogue gave it.
    for (const SetAsideRule &s : map.setAside)
        aside << (s.table == RuleTableKind::Read ? QStringLiteral("r") : QStringLiteral("w")) + QString::number(s.row)
                     + QLatin1Char(' ') + s.fault;
    return orNone(rules) + QStringLiteral(" | conflicts: ") + orNone(conflicts) + QStringLiteral(" | unused: ")
           + orNone(unused) + QStringLiteral(" | aside: ") + orNone(aside);
}

} // namespace

// Each test builds a map from rule tables written in the short form above and compares it, or
// something drawn from it, with values worked out by hand.
class TestProcessImageMap : public QObject {
    Q_OBJECT

private slots:
    // The fault messages, hints and legend headings compared below come from these default texts,
    // so they are loaded once before any test.
    void initTestCase() { m_texts.Load_Default_Texts(); }

    // Each row gives the hardware, the input and output sizes in bytes, the read and write rules
    // in short form, and the map as describe() prints it.
    void mapsOfSmallProjects_data()
    {
        QTest::addColumn<int>("hardware");
        QTest::addColumn<int>("nbIn");
        QTest::addColumn<int>("nbOut");
        QTest::addColumn<QStringList>("readRules");
        QTest::addColumn<QStringList>("writeRules");
        QTest::addColumn<QString>("expected");

        // A register takes two bytes: HR at pos 0 takes bytes 0 to 1, and IR at pos 6 ends exactly
        // on byte 7 of an 8-byte area.
        QTest::newRow("register rules at both edges of both areas")
            << 0 << 8 << 4 << QStringList{"HR pos 0 n 1", "IR pos 6 n 1"} << QStringList{"HR pos 2 n 1"}
            << "IN r1 0.0-1.7; IN r2 6.0-7.7; OUT w1 2.0-3.7 | conflicts: - | unused: IN 2-5; OUT 0-1 | aside: -";
        // Two registers from pos 6 need bytes 6 to 9, past the 8-byte area, so row 1 is set aside;
        // 8 coils from pos 7 fill byte 7 alone.
        QTest::newRow("one register past the end is set aside, a bit rule fills the last byte")
            << 0 << 8 << 0 << QStringList{"HR pos 6 n 2", "CS pos 7 n 8"} << QStringList{}
            << "IN r2 7.0-7.7 | conflicts: - | unused: IN 0-6 | aside: r1 Error row 1!! [Modbus Read] Too many "
               "bytes to save starting from the Position indicate";
        // With hardware 1 the bit field is used: 8 coils from bit 1 of byte 0 end at bit 0 of byte
        // 1; 3 bits from 2.6 would need byte 3 of a 3-byte output area, so w2 is set aside.
        QTest::newRow("start bits with Ethernet")
            << 1 << 4 << 3 << QStringList{"CS pos 0 n 8 bit 1", "IS pos 1 n 3 bit 5", "CS pos 3 n 8 bit 0"}
            << QStringList{"CS pos 1 n 3 bit 6", "CS pos 2 n 3 bit 6"}
            << "IN r1 0.1-1.0; IN r2 1.5-1.7; IN r3 3.0-3.7; OUT w1 1.6-2.0 | conflicts: - | unused: IN 2-2; OUT 0-0 | "
               "aside: w2 Error row 2!! [Modbus Write] Too many bytes to read starting from the Position indicate";
        // With hardware 0 both bit rules start at bit 0 of byte 0, so their first three bits
        // overlap.
        QTest::newRow("without Ethernet the start bit is not used")
            << 0 << 2 << 0 << QStringList{"CS pos 0 n 8 bit 1", "IS pos 0 n 3 bit 5"} << QStringList{}
            << "IN r1 0.0-0.7; IN r2 0.0-0.2 | conflicts: IN 0.0-0.2 r1,r2 | unused: IN 1-1 | aside: -";
        // Four registers take bytes 0 to 7 and two from pos 6 take 6 to 9, so bytes 6 and 7
        // conflict; the write rules share byte 1 and no output conflict is listed.
        QTest::newRow("two read registers overlap; write rules may share bytes")
            << 0 << 16 << 4 << QStringList{"HR pos 0 n 4", "HR pos 6 n 2"} << QStringList{"HR pos 0 n 2", "CS pos 1 n 8"}
            << "IN r1 0.0-7.7; IN r2 6.0-9.7; OUT w1 0.0-3.7; OUT w2 1.0-1.7 | conflicts: IN 6.0-7.7 r1,r2 | "
               "unused: IN 10-15 | aside: -";
        // The conflict covers only bits 2 to 5 of byte 0, those held by both rules, not the whole
        // bytes of the register.
        QTest::newRow("a register over part of a bit rule's byte")
            << 1 << 2 << 0 << QStringList{"IS pos 0 n 4 bit 2", "HR pos 0 n 1"} << QStringList{}
            << "IN r1 0.2-0.5; IN r2 0.0-1.7 | conflicts: IN 0.2-0.5 r1,r2 | unused: - | aside: -";
        // Rules take bytes 0-3, 2-5 and 1-4; the overlap is cut wherever its set of owners
        // changes, giving three conflicts.
        QTest::newRow("three rules, the owners change along the conflict")
            << 0 << 8 << 0 << QStringList{"HR pos 0 n 2", "HR pos 2 n 2", "HR pos 1 n 2"} << QStringList{}
            << "IN r1 0.0-3.7; IN r2 2.0-5.7; IN r3 1.0-4.7 | conflicts: IN 1.0-1.7 r1,r3; IN 2.0-3.7 r1,r2,r3; "
               "IN 4.0-4.7 r2,r3 | unused: IN 6-7 | aside: -";
        // Hardware without Ethernet runs disabled rules: they take their
        // bytes, and one the image cannot hold (slave 999) is set aside.
        QTest::newRow("disabled rules run without Ethernet, rows after the table's end take no bytes")
            << 0 << 4 << 0
            << QStringList{"HR pos 0 n 2 en N", "CS pos 0 n 1", "HR slave 999 en _", "IS pos 3 n 2 en ~Y~",
                           "HR slave _ pos 1 n 1", "HR pos 1 n 1"}
            << QStringList{}
            << "IN r1 0.0-3.7; IN r2 0.0-0.0; IN r4 3.0-3.1 | conflicts: IN 0.0-0.0 r1,r2; IN 3.0-3.1 r1,r4 | "
               "unused: - | aside: r3 Error row 3!! [Modbus Read] Slave ID must be between 1 and 247";
        // Every rule fails one check and is set aside with its own message, so no byte is taken
        // and both areas stay wholly unused.
        QTest::newRow("rules failing the check are listed apart")
            << 1 << 4 << 4
            << QStringList{"HR pos 0 n 1 poll 999", "CS pos 0 n 1 bit _", "CS pos 0 n 1 bit 9", "HR slave 0 pos 0 n 1",
                           "IR pos 0 n 2 addr 65535"}
            << QStringList{"HR pos 4 n 1", "CS pos 0 n 1 bit -1"}
            << "- | conflicts: - | unused: IN 0-3; OUT 0-3 | aside: "
               "r1 Error row 1!! [Modbus Read] Poll Time must be between 1000 and 100000000; "
               "r2 Error row 2!! [Modbus Read] Bit must be between 0 and 7; "
               "r3 Error row 3!! [Modbus Read] Bit must be between 0 and 7; "
               "r4 Error row 4!! [Modbus Read] Slave ID must be between 1 and 247; "
               "r5 Error row 5!! [Modbus Read] Address must be between 0 and 65535; "
               "w1 Error row 1!! [Modbus Write] Position must be between 0 and 3; "
               "w2 Error row 2!! [Modbus Write] Bit must be between 0 and 7";
        // With no input bytes the position range becomes 0 to -1, so any read rule is set aside.
        QTest::newRow("an empty input area")
            << 0 << 0 << 2 << QStringList{"HR pos 0 n 1"} << QStringList{}
            << "- | conflicts: - | unused: OUT 0-1 | aside: r1 Error row 1!! [Modbus Read] Position must be between "
               "0 and -1";
    }

    // Builds the map from the row's tables and compares its one-line description with the expected
    // one.
    void mapsOfSmallProjects()
    {
        QFETCH(int, hardware);
        QFETCH(int, nbIn);
        QFETCH(int, nbOut);
        QFETCH(QStringList, readRules);
        QFETCH(QStringList, writeRules);
        QFETCH(QString, expected);
        AccessRuleTables tables = emptyAccessRuleTables();
        fill(tables.read, RuleTableKind::Read, readRules);
        fill(tables.write, RuleTableKind::Write, writeRules);
        // The project settings are given in the order hardware, input size, output size.
        const ProcessImageMap map = buildProcessImageMap(tables, {hardware, nbIn, nbOut}, m_texts);
        QCOMPARE(describe(map), expected);
        // None of these rows reports an output conflict, so the count must match the input's
        // conflicts alone.
        QCOMPARE(map.conflictCount(), int(map.input.conflicts.size()));
    }

    // What a cell of the editor's view and of the report is drawn from.
    void byteQueries()
    {
        AccessRuleTables tables = emptyAccessRuleTables();
        fill(tables.read, RuleTableKind::Read, {"IS pos 0 n 4 bit 2", "HR pos 0 n 1", "CS pos 3 n 3 bit 6"});
        // Binding a reference to a member of the returned temporary keeps the whole map alive to
        // the end of the test.
        const AreaMap &in = buildProcessImageMap(tables, {1, 5, 0}, m_texts).input;
        // Rules, by index: 0 holds bits 0.2-0.5, 1 holds bytes 0-1, 2 holds 3.6-4.0; byteOwners
        // gives indexes of the rules touching a byte.
        QCOMPARE(in.byteOwners(0), (QList<int>{0, 1}));
        QCOMPARE(in.byteOwners(2), QList<int>{});
        QCOMPARE(in.byteOwners(4), QList<int>{2});
        // The mask has a bit set for each bit of the byte the rule holds: bits 2 to 5 give 0x3C.
        QCOMPARE(in.ruleBitsInByte(0, 0), quint8(0x3C));
        // Rule 2 starts at bit 6 of byte 3 (0xC0) and ends at bit 0 of byte 4 (0x01).
        QCOMPARE(in.ruleBitsInByte(2, 3), quint8(0xC0));
        QCOMPARE(in.ruleBitsInByte(2, 4), quint8(0x01));
        // The conflict mask of byte 0 is the bits held by both rule 0 and rule 1.
        QCOMPARE(in.conflictBitsInByte(0), quint8(0x3C));
        QCOMPARE(in.conflictBitsInByte(1), quint8(0x00));
        // Bit 8 counts from the start of the area, so it is bit 0 of byte 1, held by the register
        // alone.
        QCOMPARE(in.bitOwners(8), QList<int>{1});
    }

    // One cell as both painters draw it, worked out by hand: input status
    // bits 2 to 5 (row 1) under a holding register (row 2) in byte 0 of a
    // five-byte area. The cell starts at x 35 (a 34 wide label and half of
    // the 2 wide frame), y 1, and is 44 by 32; a bit is 5.5 wide.
    void cellLayoutOfASharedByte()
    {
        AccessRuleTables tables = emptyAccessRuleTables();
        fill(tables.read, RuleTableKind::Read, {"IS pos 0 n 4 bit 2", "HR pos 0 n 1"});
        const AreaMap &in = buildProcessImageMap(tables, {1, 5, 0}, m_texts).input;
        // The cell's rectangle, stripes, hatch, texts and hint are checked against the numbers
        // given in the comment above.
        const AreaCells cells = layOutAreaCells(in, m_texts);
        // Width is the label, 16 cells of 44 and the 2-wide frame: 34 + 704 + 2 = 740; height is
        // one row of 32 plus the frame.
        QCOMPARE(cells.size, QSizeF(34 + 16 * 44 + 2, 32 + 2));
        QCOMPARE(cells.cells.size(), 5);
        // One label, "0", for the single row of cells, which starts at byte 0.
        QCOMPARE(cells.labels.size(), 1);
        QCOMPARE(cells.labels[0].text.text, QStringLiteral("0"));
        const MapCell &c = cells.cells[0];
        QCOMPARE(c.rect, QRectF(35, 1, 44, 32));
        // A cell's rules are indexes into the area's rules list, here both rules.
        QCOMPARE(c.rules, (QList<int>{0, 1}));
        // Row 1 takes the upper half of its bits, row 2 the lower half of
        // those and the whole height of the others.
        const QList<QPair<QRectF, int>> expected{{QRectF(46, 1, 22, 16), 0},
                                                 {QRectF(35, 1, 11, 32), 1},
                                                 {QRectF(46, 17, 22, 16), 1},
                                                 {QRectF(68, 1, 11, 32), 1}};
        // Bits 2 to 5 start at 35 + 2 × 5.5 = 46 and are 4 × 5.5 = 22 wide; bits 0-1 and 6-7 are
        // 11 wide each.
        QCOMPARE(c.stripes.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(c.stripes[i].rect, expected[i].first);
            QCOMPARE(c.stripes[i].rule, expected[i].second);
            // Each stripe takes the colour of its rule index.
            QCOMPARE(c.stripes[i].colour, mapRuleColour(expected[i].second));
        }
        QVERIFY(c.conflict);
        QCOMPARE(c.borderColour, QString::fromLatin1(kMapConflictColour));
        // The hatch covers the shared bits over the whole cell height, not just one half.
        QCOMPARE(c.hatch, hatchLines(QRectF(46, 1, 22, 32)));
        QCOMPARE(c.byteText.text, QStringLiteral("0"));
        // The row text joins the rows of the byte's rules with "/".
        QCOMPARE(c.rowText.text, QStringLiteral("1/2"));
        QCOMPARE(c.hint, QStringLiteral("Byte 0\nRead row 1: Byte 0, Bit 2 to 5 \u2013 Input Status, Slave ID 1\n"
                                        "Read row 2: Byte 0 to 1 \u2013 Holding Register, Slave ID 1\n"
                                        "Conflict: Byte 0, Bit 2 to 5 (Read row 1, Read row 2)"));
        // Byte 1: the register alone; byte 4: nothing.
        QCOMPARE(cells.cells[1].stripes.size(), 1);
        // Byte 1 starts one cell width after byte 0, at 35 + 44 = 79, and the register's single
        // stripe fills it.
        QCOMPARE(cells.cells[1].stripes[0].rect, QRectF(79, 1, 44, 32));
        QVERIFY(!cells.cells[1].conflict);
        QVERIFY(cells.cells[1].hatch.isEmpty());
        QCOMPARE(cells.cells[1].rowText.text, QStringLiteral("2"));
        QVERIFY(cells.cells[4].stripes.isEmpty());
        // A byte no rule touches has no stripes, no row text and a hint of "Unused".
        QCOMPARE(cells.cells[4].rowText.text, QString());
        QCOMPARE(cells.cells[4].hint, QStringLiteral("Byte 4\nUnused"));
        // The outline of row 1 covers its four bits, of row 2 its two bytes.
        QCOMPARE(ruleOutline(cells, in, 0), QList<QRectF>{QRectF(46, 1, 22, 32)});
        // The register's outline is one rectangle per byte it covers.
        QCOMPARE(ruleOutline(cells, in, 1), (QList<QRectF>{QRectF(35, 1, 44, 32), QRectF(79, 1, 44, 32)}));
    }

    // The conflict hatch: lines x + y = k for k on a grid of 6, cut to the
    // rectangle, so that neighbouring bits and cells continue each other.
    void hatchLinesCutToTheRectangle_data()
    {
        // Each row gives a rectangle and the hatch lines expected inside it, each line from its
        // left end to its right end.
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QList<QLineF>>("lines");
        // The lines for k = 0 and k = 12 meet the square only at a corner, so only k = 6 is drawn.
        QTest::newRow("a 6 by 6 square: only its diagonal")
            << QRectF(0, 0, 6, 6) << QList<QLineF>{QLineF(0, 6, 6, 0)};
        // For x from 1 to 3, k = 6 gives y from 5 to 3 and k = 12 gives y from 11 to 9; k = 18
        // would need y over 14.
        QTest::newRow("a narrow bit: ends on its left and right sides")
            << QRectF(1, 0, 2, 14)
            << QList<QLineF>{QLineF(1, 5, 3, 3), QLineF(1, 11, 3, 9)};
        // k runs from 48, giving (46,2)-(47,1), to 96, giving (63,33)-(68,28); lines start on the
        // left or bottom side and end on the top or right side.
        QTest::newRow("bits 2 to 5 of a cell, first and last lines")
            << QRectF(46, 1, 22, 32)
            << QList<QLineF>{QLineF(46, 2, 47, 1),    QLineF(46, 8, 53, 1),    QLineF(46, 14, 59, 1),
                             QLineF(46, 20, 65, 1),   QLineF(46, 26, 68, 4),   QLineF(46, 32, 68, 10),
                             QLineF(51, 33, 68, 16),  QLineF(57, 33, 68, 22),  QLineF(63, 33, 68, 28)};
    }
    void hatchLinesCutToTheRectangle()
    {
        QFETCH(QRectF, rect);
        QFETCH(QList<QLineF>, lines);
        QCOMPARE(hatchLines(rect), lines);
    }

    // The legend's heads and a row per rule, in the rules' colours.
    void legend()
    {
        AccessRuleTables tables = emptyAccessRuleTables();
        // The bit rule reads Modbus addresses 16 to 19; the register row uses slave 7 and a
        // mnemonic holding a line break.
        fill(tables.read, RuleTableKind::Read, {"IS pos 0 n 4 bit 2 addr 16", "HR pos 1 n 1 slave 7"});
        tables.read[1].Mnemonic = QStringLiteral("Flow\nrate");
        const AreaMap &in = buildProcessImageMap(tables, {1, 5, 0}, m_texts).input;
        // One heading for each column of a legend row, in the same order as the cells checked
        // below.
        QCOMPARE(legendHeadings(m_texts), (QStringList{"Rule", "PROFIBUS Bytes", "Slave ID", "Type", "Function",
                                                      "Modbus Addresses", "Mnemonic"}));
        const QList<LegendRow> rows = legendRows(in, m_texts);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].colour, mapRuleColour(0));
        // Function 2 for input status, and four points from address 16 print as "16 – 19"; an
        // empty mnemonic gives an empty cell.
        QCOMPARE(rows[0].cells, (QStringList{"Read row 1", "Byte 0, Bit 2 to 5", "1", "Input Status", "2",
                                             "16 \u2013 19", ""}));
        QCOMPARE(rows[1].colour, mapRuleColour(1));
        // One register prints a single address; the line break in the mnemonic shows as the two
        // characters "\n".
        QCOMPARE(rows[1].cells, (QStringList{"Read row 2", "Byte 1 to 2", "7", "Holding Register", "3", "0",
                                             "Flow\\nrate"}));
    }

    void functionsAndAddresses_data()
    {
        // Each row: which table, one rule in short form, and the Modbus function and address range
        // expected for it.
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("addresses");
        // The function numbers are the standard Modbus codes: 1 to 4 for reads, 5 and 6 for
        // writing one point, 15 and 16 for writing several.
        QTest::newRow("read coils") << true << "CS pos 0 n 16 addr 10" << 1 << "10-25";
        QTest::newRow("read inputs") << true << "IS pos 0 n 1 addr 0" << 2 << "0-0";
        QTest::newRow("read holding registers") << true << "HR pos 0 n 4 addr 100" << 3 << "100-103";
        QTest::newRow("read input registers") << true << "IR pos 0 n 2 addr 65534" << 4 << "65534-65535";
        QTest::newRow("type in capitals") << true << "HOLDING_REGISTER pos 0 n 1" << 3 << "0-0";
        QTest::newRow("write one coil") << false << "CS pos 0 n 1 addr 7" << 5 << "7-7";
        // Force set to Y or y picks function 15 or 16 even for a single point.
        QTest::newRow("write one coil, forced") << false << "CS pos 0 n 1 force y" << 15 << "0-0";
        QTest::newRow("write coils") << false << "CS pos 0 n 2" << 15 << "0-1";
        QTest::newRow("write one register") << false << "HR pos 0 n 1" << 6 << "0-0";
        QTest::newRow("write one register, forced") << false << "HR pos 0 n 1 force Y" << 16 << "0-0";
        // The range ends at the first address plus the point count less one: 40 + 3 - 1 = 42.
        QTest::newRow("write registers") << false << "HR pos 0 n 3 addr 40" << 16 << "40-42";
    }

    void functionsAndAddresses()
    {
        QFETCH(bool, read);
        QFETCH(QString, words);
        QFETCH(int, function);
        QFETCH(QString, addresses);
        const RuleTableKind kind = read ? RuleTableKind::Read : RuleTableKind::Write;
        AccessRuleTables tables = emptyAccessRuleTables();
        Access_Rule r = rule(kind, words);
        // Underscores become blanks, so HOLDING_REGISTER reaches the map as "HOLDING REGISTER".
        r.Type.replace(QLatin1Char('_'), QLatin1Char(' '));
        tables.table(kind)[0] = r;
        // Both areas get 244 bytes, so the position never sets these rules aside.
        const ProcessImageMap map = buildProcessImageMap(tables, {0, 244, 244}, m_texts);
        const AreaMap &area = read ? map.input : map.output;
        QCOMPARE(map.setAside.size(), 0);
        QCOMPARE(area.rules.size(), 1);
        QCOMPARE(area.rules[0].function, function);
        QCOMPARE(QStringLiteral("%1-%2").arg(area.rules[0].firstAddress).arg(area.rules[0].lastAddress), addresses);
    }

    // Sizes a hand-edited ParGen.xml may hold never make an area larger than
    // the converter's.
    void areaSizesStayInRange()
    {
        AccessRuleTables tables = emptyAccessRuleTables();
        fill(tables.read, RuleTableKind::Read, {"HR pos 243 n 1"});
        // An input size above range is cut to 244 and a negative output size becomes 0.
        const ProcessImageMap map = buildProcessImageMap(tables, {0, 1000, -3}, m_texts);
        QCOMPARE(map.input.size, 244);
        QCOMPARE(map.output.size, 0);
        // One register at pos 243 needs bytes 243 and 244, past the 244-byte area, so the rule is
        // set aside.
        QCOMPARE(describe(map), QStringLiteral("- | conflicts: - | unused: IN 0-243 | aside: r1 Error row 1!! [Modbus "
                                               "Read] Too many bytes to save starting from the Position indicate"));
    }

    void loadsTheProjectFiles()
    {
        QTemporaryDir dir;
        // Hardware 1 with 4 input and 2 output bytes, read from the project settings file.
        testsupport::writeAll(dir.filePath("ParGen.xml"),
                              "<Par_Gen><Hardware_Type>1</Hardware_Type><Profi_NB_IN>4</Profi_NB_IN>"
                              "<Profi_NB_OUT>2</Profi_NB_OUT></Par_Gen>");
        // Four input bits from 1.6 end at 2.1, under the input register at bytes 2 to 3.
        testsupport::writeAll(
            dir.filePath("sdo.xml"),
            "<Serial_to_ProfiBus><ProfiBUS_IN>"
            "<row Enable=\"Y\" Slave_ID=\"3\" Type=\"Input Status\" Address_Mod=\"0\" NPoint=\"4\" PollTime=\"1000\" "
            "MaxError=\"0\" Address_Profi=\"1\" Bit=\"6\"/>"
            "<row Enable=\"Y\" Slave_ID=\"4\" Type=\"Input Register\" Address_Mod=\"0\" NPoint=\"1\" PollTime=\"1000\" "
            "MaxError=\"0\" Address_Profi=\"2\" Bit=\"\"/>"
            "</ProfiBUS_IN><ProfiBUS_OUT/></Serial_to_ProfiBus>");
        QString error;
        // The result tests false when loading fails and is dereferenced when it succeeds; the
        // reason is written into error.
        const auto map = loadProcessImageMap(dir.path(), m_texts, &error);
        QVERIFY2(map, qPrintable(error));
        QCOMPARE(describe(*map), QStringLiteral("IN r1 1.6-2.1; IN r2 2.0-3.7 | conflicts: IN 2.0-2.1 r1,r2 | "
                                                "unused: IN 0-0; OUT 0-1 | aside: -"));

        // Without files: the editor's defaults, two empty areas of 244 bytes.
        QTemporaryDir empty;
        const auto defaults = loadProcessImageMap(empty.path(), m_texts, &error);
        QVERIFY(defaults);
        QCOMPARE(describe(*defaults), QStringLiteral("- | conflicts: - | unused: IN 0-243; OUT 0-243 | aside: -"));

        // A cut-off sdo.xml must make loading fail, and the error must name the file.
        testsupport::writeAll(dir.filePath("sdo.xml"), "<Serial_to_ProfiBus><ProfiBUS_IN>");
        // Clearing error first keeps text from earlier calls from passing the check below.
        error.clear();
        QVERIFY(!loadProcessImageMap(dir.path(), m_texts, &error));
        QVERIFY2(error.contains(QLatin1String("sdo.xml")), qPrintable(error));
    }

private:
    // Loaded once in initTestCase and passed to every build, layout and legend call.
    TextCatalogue m_texts;
};

// The class declares Q_OBJECT inside this .cpp file, so the moc output for it is included at the
// end.
SINTARO_TEST_GUILESS_MAIN(TestProcessImageMap)
#include "tst_process_image_map.moc"
