// Rule cells written the ways people and spreadsheets write them (" Y",
// "y", " Input Register", "input register", " Coil Status"), on both
// hardware types: the records of the compiled image are, rule by rule, what
// the map, the PLC tags and the trial say; or the check refuses the project
// naming the row and the Type column.
#include "ProjectBuilder.h"

#include "access_rules/RuleCheck.h"
#include "image/ImageParse.h"
#include "image/USaveBincc.h"
#include "modbus_trial/TrialRules.h"
#include "process_image/PlcTags.h"
#include "process_image/ProcessImageMap.h"
#include "text/RuleTableTexts.h"
#include "text/TextCatalogue.h"

#include <QtTest>

using namespace sintaro;
using namespace imagetest;

namespace {

// One rule as "table row: slave function address points position".
struct Said {
    QStringList lines;
};

// Formats one rule as table letter, slave, function, address, point count and position, so the
// image, the map and the trial can be compared as plain string lists; any table other than Read
// gets "w". Example: line(Read, 7, 3, 0, 1, 0) gives "r s7 f3 a0 n1 p0".
QString line(RuleTableKind table, int slave, int function, int address, int points, int position)
{
    return QStringLiteral("%1 s%2 f%3 a%4 n%5 p%6")
        .arg(table == RuleTableKind::Read ? QStringLiteral("r") : QStringLiteral("w"))
        .arg(slave)
        .arg(function)
        .arg(address)
        .arg(points)
        .arg(position);
}

// The write function a layout A kind byte makes the converter send.
int writeFunctionA(quint8 kind, int points)
{
    // A rule counts as several points when it covers more than one point, or when its kind byte
    // carries the force-multiple bit even with a single point.
    const bool several = points != 1 || (kind & kLayoutAForceMultipleBit);
    // Low seven bits equal to 1 select the coil functions (15 for several, 5 for one); any other
    // value selects the register functions (16 or 6). The ' Coil Status' row expects 5 for one
    // point; the same row forced with 'ForceF15F16' expects 15.
    return (kind & 0x7F) == 1 ? (several ? 15 : 5) : (several ? 16 : 6);
}

// Lists reads before writes for either layout, so with one rule in each table index 0 is the read
// and index 1 is the write, which the function check in the test depends on. Layout A stores no
// write function and it is rebuilt from the kind byte; layout B stores it in each record.
QStringList imageRules(const ParsedImage &p)
{
    QStringList rules;
    if (p.layout == ImageLayout::A) {
        for (const LayoutAReadRule &r : p.a.readRules)
            rules << line(RuleTableKind::Read, r.slaveId, r.function, r.address, r.points, r.position);
        for (const LayoutAWriteRule &r : p.a.writeRules)
            rules << line(RuleTableKind::Write, r.slaveId, writeFunctionA(r.kind, r.points), r.address, r.points,
                          r.position);
        return rules;
    }
    for (const LayoutBRule &r : p.bReads)
        rules << line(RuleTableKind::Read, r.slaveId, r.function, r.address, r.points, r.position);
    for (const LayoutBRule &r : p.bWrites)
        rules << line(RuleTableKind::Write, r.slaveId, r.function, r.address, r.points, r.position);
    return rules;
}

// Walks the input area and then the output area. The test compares this list directly with the
// image list, so the areas must yield the rules in that same order. The point count comes from the
// address range, e.g. first 10 and last 11 give n2; the position is the first byte of the rule's
// span.
QStringList mapRules(const ProcessImageMap &map)
{
    QStringList rules;
    for (const AreaMap *area : {&map.input, &map.output}) {
        for (const MappedRule &m : area->rules)
            rules << line(m.table, m.rule.Slave_ID.trimmed().toInt(), m.function, int(m.firstAddress),
                          int(m.lastAddress - m.firstAddress + 1), m.span.firstByte());
    }
    return rules;
}

// Same line format built from the trial's own rule derivation, using its rule function, so the
// trial can be checked against the compiled image.
QStringList trialLines(const ProcessImageMap &map)
{
    QStringList rules;
    for (const trial::TrialRule &r : trial::trialRules(map))
        rules << line(r.table, r.slave, r.ruleFunction, r.address, r.points, r.span.firstByte());
    return rules;
}

// The rules the tags name, as "r1", "w1", in order.
QStringList taggedRows(const ProcessImageMap &map)
{
    QStringList rows;
    for (const PlcTag &t : plcTags(map, TagOptions{})) {
        const QString row = (t.table == RuleTableKind::Read ? QStringLiteral("r") : QStringLiteral("w"))
                            + QString::number(t.row);
        if (!rows.contains(row))
            rows << row;
    }
    return rows;
}

} // namespace

// Each data row builds a project, checks it, and when it passes compiles it and compares the image
// records with the process image map, the trial rules and the PLC tags.
class TestRuleCells : public QObject {
    Q_OBJECT

private slots:
    // Refusal texts are compared against this catalogue's strings, so the default texts must be
    // loaded before any row runs.
    void initTestCase() { m_texts.Load_Default_Texts(); }

    // hardware 0 rows are named for layout A and hardware 1 rows for layout B; the record size and
    // offset in the test follow the same split.
    void everyViewIsTheImage_data()
    {
        QTest::addColumn<int>("hardware");
        QTest::addColumn<bool>("write");
        QTest::addColumn<Fields>("cells");
        QTest::addColumn<int>("function"); // 0: the check refuses the project
        QTest::addColumn<QByteArray>("record"); // the rule's record by hand, hex; empty: not worked out

        // Layout A, read record: slave, function, address (2), points, position, swap.
        QTest::newRow("A read ' Input Register'") << 0 << false << Fields{{"Type", " Input Register"}} << 4
                                                  << QByteArray("01040000010000");
        QTest::newRow("A read 'input register'") << 0 << false << Fields{{"Type", "input register"}} << 4
                                                 << QByteArray("01040000010000");
        // An Enable cell with a leading blank still counts as enabled; Input Status in the read
        // table gives function 2.
        QTest::newRow("A read ' Y'") << 0 << false << Fields{{"Enable", " Y"}, {"Type", "Input Status"}} << 2
                                     << QByteArray();
        // Only Enable and Slave_ID are set here; the remaining cells are readRow's, and the row
        // expects function 3.
        QTest::newRow("A read 'y'") << 0 << false << Fields{{"Enable", "y"}, {"Slave_ID", "7"}} << 3
                                    << QByteArray("07030000010000");
        // An unknown Type must be refused, not compiled with some default.
        QTest::newRow("A read 'Bogus'") << 0 << false << Fields{{"Type", "Bogus"}} << 0 << QByteArray();
        // Layout A, write record: slave, address (2), points, position, kind, swap.
        QTest::newRow("A write ' Coil Status'") << 0 << true << Fields{{"Type", " Coil Status"}} << 5
                                                << QByteArray("01000001000100");
        // Forcing makes a one-point coil write use 15 instead of 5; the Swap cell is set as well
        // and its byte is part of the record compared.
        QTest::newRow("A write ' Coil Status' forced 'y'")
            << 0 << true << Fields{{"Type", " Coil Status"}, {"ForceF15F16", " y"}, {"Swap", "y"}} << 15
            << QByteArray("01000001008101");
        // Two points select 16 without any force cell.
        QTest::newRow("A write 'holding register'") << 0 << true << Fields{{"Type", "holding register"}, {"NPoint", "2"}}
                                                    << 16 << QByteArray();
        // Input Register is not a write type, so the check refuses it even when written in the
        // editor's spelling.
        QTest::newRow("A write 'Input Register'") << 0 << true << Fields{{"Type", "Input Register"}} << 0
                                                  << QByteArray();
        QTest::newRow("A write 'Bogus'") << 0 << true << Fields{{"Type", "Bogus"}} << 0 << QByteArray();
        // Layout B record: position, start bit, poll time, slave, function,
        // address, points, 10 zero bytes, max errors, 0, 0, byte count, flags.
        QTest::newRow("B read ' Input Register'")
            << 1 << false << Fields{{"Type", " Input Register"}} << 4
            << QByteArray("00000000e8030000010400000100000000000000000000000000000000000200");
        QTest::newRow("B read 'input register'") << 1 << false << Fields{{"Type", "input register"}} << 4 << QByteArray();
        // On layout B an enabled read row whose Type is left to readRow expects function 3.
        QTest::newRow("B read ' Y'") << 1 << false << Fields{{"Enable", " Y"}} << 3
                                     << QByteArray("00000000e8030000010300000100000000000000000000000000000000000200");
        QTest::newRow("B read 'y'") << 1 << false << Fields{{"Enable", "y"}, {"Type", "coil status"}, {"Bit", "0"}} << 1 << QByteArray();
        QTest::newRow("B read 'Bogus'") << 1 << false << Fields{{"Type", "Bogus"}} << 0 << QByteArray();
        // A write with 'OnChange' set to ' Y' must still compile to function 5; the record's last
        // byte is compared along with the rest.
        QTest::newRow("B write ' Coil Status' on change ' Y'")
            << 1 << true << Fields{{"Type", " Coil Status"}, {"OnChange", " Y"}, {"Bit", "0"}} << 5
            << QByteArray("0000000000000000010500000100000000000000000000000000000000000001");
        // Swap and force cells in mixed forms on a write whose Type is left to writeRow; the
        // expected function is 16.
        QTest::newRow("B write 'y', swap ' y', force 'y'")
            << 1 << true << Fields{{"Enable", "y"}, {"Swap", " y"}, {"ForceF15F16", "y"}} << 16
            << QByteArray("0000000000000000011000000100000000000000000000000000000000000008");
        // Input Status is refused in the write table on layout B as well.
        QTest::newRow("B write 'Input Status'") << 1 << true << Fields{{"Type", "Input Status"}} << 0 << QByteArray();
        QTest::newRow("B write 'Bogus'") << 1 << true << Fields{{"Type", "Bogus"}} << 0 << QByteArray();
    }

    void everyViewIsTheImage()
    {
        QFETCH(int, hardware);
        QFETCH(bool, write);
        QFETCH(Fields, cells);
        QFETCH(int, function);
        QFETCH(QByteArray, record);

        // The project is written to disk so that the map loader, the sdo.xml loader and the
        // compiler all read the same files.
        TestProject project;
        project.parGen(newProjectParameters(hardware));
        // A plain rule in the other table, written the editor's way.
        const Fields row = write ? writeRow(cells) : readRow(cells);
        project.sdo(write ? QList<Fields>{readRow({{"Slave_ID", "2"}, {"Address_Profi", "10"}})} : QList<Fields>{row},
                    write ? QList<Fields>{row} : QList<Fields>{writeRow({{"Slave_ID", "2"}, {"Address_Profi", "10"}})});

        QString error;
        // The map is loaded before the check; a faulty rule does not stop loading but ends up set
        // aside, which the refusal branch checks.
        const std::optional<ProcessImageMap> map = loadProcessImageMap(project.path(), m_texts, &error);
        QVERIFY2(map, qPrintable(error));
        AccessRuleTables tables = emptyAccessRuleTables();
        QVERIFY2(loadSdoFile(project.file(QStringLiteral("sdo.xml")), tables, &error), qPrintable(error));
        // An engaged result is the refusal text; an empty optional means the tables pass.
        const std::optional<QString> check = Controllo_dati(tables, map->parameters, m_texts);

        // The tested rule is the first row of its table, hence the "1" between the row prefix and
        // the Type fault text. The map must set aside exactly that rule with the same text, and
        // the test stops before compiling.
        if (function == 0) {
            // Refused, naming the row and the Type column's fault.
            QVERIFY(check);
            const int fault = write ? ruletext::kWriteTypeFault : ruletext::kReadTypeFault;
            QCOMPARE(*check, m_texts.text(ruletext::kErrorRow) + QStringLiteral("1") + m_texts.text(fault));
            QCOMPARE(map->setAside.size(), 1);
            QCOMPARE(map->setAside[0].fault, *check);
            return;
        }
        QVERIFY2(!check, qPrintable(check.value_or(QString())));

        ImageCompileInfo info;
        // An empty image means the compile failed, with the reason in error.
        const QByteArray image = compileProjectImage(project.path(), &info, &error);
        QVERIFY2(!image.isEmpty(), qPrintable(error));
        const std::optional<ParsedImage> parsed = parseImage(image, &error);
        QVERIFY2(parsed, qPrintable(error));
        const QStringList inImage = imageRules(*parsed);
        QCOMPARE(inImage.size(), 2);
        // Field 2 of a line is the "f" field, e.g. "f4" in "r s1 f4 a0 n1 p0"; the tested rule is
        // at index 1 when it is a write, else at index 0.
        QCOMPARE(inImage[write ? 1 : 0].section(QLatin1Char(' '), 2, 2), QStringLiteral("f%1").arg(function));

        // Every view names the image's rules, with its values.
        QCOMPARE(mapRules(*map), inImage);
        QCOMPARE(trialLines(*map), inImage);
        QCOMPARE(taggedRows(*map), (QStringList{QStringLiteral("r1"), QStringLiteral("w1")}));

        if (!record.isEmpty()) {
            // Layout B records are 32 bytes, reads first from offset 0 and the write at 32; layout
            // A records follow its header, with the write one record further on.
            const int size = hardware == 1 ? 32 : kLayoutARuleSize;
            const int offset = hardware == 1 ? (write ? 32 : 0) : kLayoutAHeaderSize + (write ? kLayoutARuleSize : 0);
            // toHex gives lower-case digits, so the expected records are written in lower case.
            QCOMPARE(image.mid(offset, size).toHex(), record);
        }
    }

private:
    TextCatalogue m_texts;
};

QTEST_GUILESS_MAIN(TestRuleCells)
#include "tst_rule_cells.moc"
