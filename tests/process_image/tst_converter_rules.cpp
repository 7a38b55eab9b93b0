// The rules the converter runs, one reading for every view. Projects with
// enabled and disabled rules, their cells written the ways people and
// spreadsheets write them, on both hardware types: the rules of the compiled
// image are, row by row and value by value, the rules the map, the PLC tags,
// the trial and the report name, the disabled ones that hardware without
// Ethernet runs marked as such; or the check refuses the project naming the
// row and the column, and the compile would have stopped on that row too.
#include "ProjectBuilder.h"

#include "access_rules/RuleCheck.h"
#include "image/ImageParse.h"
#include "image/USaveBincc.h"
#include "modbus_trial/TrialRules.h"
#include "process_image/PlcTags.h"
#include "process_image/ProcessImageMap.h"
#include "process_image/ProjectReport.h"
#include "text/RuleTableTexts.h"
#include "text/TextCatalogue.h"

#include <QtTest>

using namespace sintaro;
using namespace imagetest;

namespace {

QString rowKey(RuleTableKind table, int row)
{
    return (table == RuleTableKind::Read ? QStringLiteral("r") : QStringLiteral("w")) + QString::number(row);
}

// One rule as "r2 s1 f3 a0 n1 p0": table and row, slave, function,
// address, points, position.
QString line(RuleTableKind table, int row, int slave, int function, int address, int points, int position)
{
    return QStringLiteral("%1 s%2 f%3 a%4 n%5 p%6")
        .arg(rowKey(table, row))
        .arg(slave)
        .arg(function)
        .arg(address)
        .arg(points)
        .arg(position);
}

// The write function a layout A kind byte makes the converter send.
int writeFunctionA(quint8 kind, int points)
{
    const bool several = points != 1 || (kind & kLayoutAForceMultipleBit);
    return (kind & 0x7F) == 1 ? (several ? 15 : 5) : (several ? 16 : 6);
}

// The image's records, each named by the row the compile took it from.
QStringList imageRules(const ParsedImage &p, const ImageCompileInfo &info)
{
    QStringList rules;
    if (p.layout == ImageLayout::A) {
        for (int i = 0; i < p.a.readRules.size(); ++i) {
            const LayoutAReadRule &r = p.a.readRules[i];
            rules << line(RuleTableKind::Read, info.readRows.value(i), r.slaveId, r.function, r.address, r.points,
                          r.position);
        }
        for (int i = 0; i < p.a.writeRules.size(); ++i) {
            const LayoutAWriteRule &r = p.a.writeRules[i];
            rules << line(RuleTableKind::Write, info.writeRows.value(i), r.slaveId, writeFunctionA(r.kind, r.points),
                          r.address, r.points, r.position);
        }
        return rules;
    }
    for (int i = 0; i < p.bReads.size(); ++i) {
        const LayoutBRule &r = p.bReads[i];
        rules << line(RuleTableKind::Read, info.readRows.value(i), r.slaveId, r.function, r.address, r.points,
                      r.position);
    }
    for (int i = 0; i < p.bWrites.size(); ++i) {
        const LayoutBRule &r = p.bWrites[i];
        rules << line(RuleTableKind::Write, info.writeRows.value(i), r.slaveId, r.function, r.address, r.points,
                      r.position);
    }
    return rules;
}

QStringList mapRules(const ProcessImageMap &map)
{
    QStringList rules;
    for (const AreaMap *area : {&map.input, &map.output}) {
        for (const MappedRule &m : area->rules)
            rules << line(m.table, m.row, m.slave, m.function, int(m.firstAddress),
                          int(m.lastAddress - m.firstAddress + 1), m.span.firstByte());
    }
    return rules;
}

QStringList disabledInMap(const ProcessImageMap &map)
{
    QStringList rows;
    for (const AreaMap *area : {&map.input, &map.output}) {
        for (const MappedRule &m : area->rules) {
            if (m.disabledInTable)
                rows << rowKey(m.table, m.row);
        }
    }
    return rows;
}

// The requests the trial would send for each rule, with the rule's own function.
QStringList trialLines(const ProcessImageMap &map)
{
    QStringList rules;
    for (const trial::TrialRule &r : trial::trialRules(map))
        rules << line(r.table, r.row, r.slave, r.ruleFunction, r.address, r.points, r.span.firstByte());
    return rules;
}

QStringList trialDisabled(const ProcessImageMap &map)
{
    QStringList rows;
    for (const trial::TrialRule &r : trial::trialRules(map)) {
        if (r.disabledInTable)
            rows << rowKey(r.table, r.row);
    }
    return rows;
}

// The rules the tags name, in order, and those whose comment says they are
// disabled in the table.
QStringList taggedRows(const ProcessImageMap &map, QStringList *disabled)
{
    QStringList rows;
    for (const PlcTag &t : plcTags(map, TagOptions{})) {
        const QString row = rowKey(t.table, t.row);
        if (!rows.contains(row))
            rows << row;
        if (t.comment.contains(QStringLiteral("disabled in the table")) && !disabled->contains(row))
            *disabled << row;
    }
    return rows;
}

QStringList rows(const QStringList &lines)
{
    QStringList keys;
    for (const QString &l : lines)
        keys << l.section(QLatin1Char(' '), 0, 0);
    return keys;
}

} // namespace

class TestConverterRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_texts.Load_Default_Texts(); }

    void everyViewIsTheImage_data()
    {
        QTest::addColumn<int>("hardware");
        QTest::addColumn<QList<Fields>>("reads");
        QTest::addColumn<QList<Fields>>("writes");
        QTest::addColumn<QString>("refused");      // the check's message; empty: passes
        QTest::addColumn<QStringList>("inImage");  // the rows the image holds, in record order
        QTest::addColumn<QStringList>("disabled"); // those of them the table has disabled
        QTest::addColumn<int>("conflicts");
        QTest::addColumn<QByteArray>("records");   // layout A: the rule lists by hand, hex; empty: not worked out

        const QString row1 = QStringLiteral("Error row 1");
        const QString row2 = QStringLiteral("Error row 2");
        const Fields plain;
        const Fields off{{"Enable", "N"}, {"Slave_ID", "2"}};

        // Layout A read record: slave, function, address (2), points, position, swap;
        // write record: slave, address (2), points, position, kind, swap.
        QTest::newRow("A disabled read over an enabled one")
            << 0 << QList<Fields>{plain, off} << QList<Fields>{} << QString() << QStringList{"r1", "r2"}
            << QStringList{"r2"} << 1 << QByteArray("01030000010000" "02030000010000");
        QTest::newRow("A disabled write is sent")
            << 0 << QList<Fields>{} << QList<Fields>{{{"Enable", "N"}, {"Type", "Coil Status"}, {"Address_Profi", "3"}}}
            << QString() << QStringList{"w1"} << QStringList{"w1"} << 0 << QByteArray("01000001030100");
        QTest::newRow("A 'n' and ' input register'")
            << 0 << QList<Fields>{{{"Enable", "n"}, {"Type", " input register"}, {"Address_Profi", "4"}}}
            << QList<Fields>{} << QString() << QStringList{"r1"} << QStringList{"r1"} << 0
            << QByteArray("01040000010400");
        QTest::newRow("A empty Enable, ' Y' and 'y'")
            << 0 << QList<Fields>{{{"Enable", ""}, {"Address_Profi", "0"}}, {{"Enable", " Y"}, {"Address_Profi", "2"}}}
            << QList<Fields>{{{"Enable", "y"}, {"Type", " Coil Status"}}} << QString()
            << QStringList{"r1", "r2", "w1"} << QStringList{"r1"} << 0 << QByteArray();
        QTest::newRow("A disabled 'Bogus' runs as holding registers")
            << 0 << QList<Fields>{{{"Enable", "N"}, {"Type", "Bogus"}}} << QList<Fields>{} << QString()
            << QStringList{"r1"} << QStringList{"r1"} << 0 << QByteArray("01030000010000");
        QTest::newRow("A two disabled reads in conflict")
            << 0 << QList<Fields>{{{"Enable", "N"}, {"NPoint", "2"}}, {{"Enable", "N"}, {"Address_Profi", "3"}}}
            << QList<Fields>{} << QString() << QStringList{"r1", "r2"} << QStringList{"r1", "r2"} << 1
            << QByteArray();
        // The compiler cannot store these: the check names the row and column.
        QTest::newRow("A disabled Slave ID 300")
            << 0 << QList<Fields>{{{"Enable", "N"}, {"Slave_ID", "300"}}} << QList<Fields>{}
            << row1 + "!! [Modbus Read] Slave ID must be between 1 and 247" << QStringList{} << QStringList{} << 0
            << QByteArray();
        QTest::newRow("A disabled NPoint 'x'")
            << 0 << QList<Fields>{plain, {{"Enable", "N"}, {"NPoint", "x"}}} << QList<Fields>{}
            << row2 + "!! [Modbus Read] NPoint must be between 1 and 125" << QStringList{} << QStringList{} << 0
            << QByteArray();
        QTest::newRow("A disabled write, Position empty")
            << 0 << QList<Fields>{} << QList<Fields>{{{"Enable", "N"}, {"Address_Profi", ""}}}
            << row1 + "!! [Modbus Write] Position must be between 0 and 243" << QStringList{} << QStringList{} << 0
            << QByteArray();
        QTest::newRow("A disabled Address 70000")
            << 0 << QList<Fields>{} << QList<Fields>{{{"Enable", "N"}, {"Address_Mod", "70000"}}}
            << row1 + "!! [Modbus Write] Address must be between 0 and 65535" << QStringList{} << QStringList{} << 0
            << QByteArray();
        // Hardware with Ethernet leaves disabled rules out, whatever they hold.
        QTest::newRow("B disabled read over an enabled one")
            << 1 << QList<Fields>{plain, off} << QList<Fields>{} << QString() << QStringList{"r1"} << QStringList{}
            << 0 << QByteArray();
        QTest::newRow("B ' Y' runs, 'n' and empty do not")
            << 1 << QList<Fields>{{{"Enable", "n"}}, {{"Enable", " Y"}, {"Address_Profi", "2"}}}
            << QList<Fields>{{{"Enable", ""}}, {{"Enable", "y "}, {"Type", "coil status"}, {"Bit", "0"}}} << QString()
            << QStringList{"r2", "w2"} << QStringList{} << 0 << QByteArray();
        QTest::newRow("B disabled with faults")
            << 1 << QList<Fields>{{{"Enable", "N"}, {"Slave_ID", "999"}, {"Type", "Bogus"}, {"NPoint", "x"}}}
            << QList<Fields>{plain} << QString() << QStringList{"w1"} << QStringList{} << 0 << QByteArray();
        QTest::newRow("B enabled 'Bogus' refused")
            << 1 << QList<Fields>{plain, {{"Enable", "y"}, {"Type", "Bogus"}}} << QList<Fields>{}
            << row2 + "!! [Modbus Read] Type must be Coil Status or Input Status or Holding Register or Input Register"
            << QStringList{} << QStringList{} << 0 << QByteArray();
    }

    void everyViewIsTheImage()
    {
        QFETCH(int, hardware);
        QFETCH(QList<Fields>, reads);
        QFETCH(QList<Fields>, writes);
        QFETCH(QString, refused);
        QFETCH(QStringList, inImage);
        QFETCH(QStringList, disabled);
        QFETCH(int, conflicts);
        QFETCH(QByteArray, records);

        TestProject project;
        project.parGen(newProjectParameters(hardware));
        QList<Fields> readRows, writeRows;
        for (const Fields &f : reads)
            readRows << readRow(f);
        for (const Fields &f : writes)
            writeRows << writeRow(f);
        project.sdo(readRows, writeRows);

        QString error;
        const std::optional<ProcessImageMap> map = loadProcessImageMap(project.path(), m_texts, &error);
        QVERIFY2(map, qPrintable(error));
        AccessRuleTables tables = emptyAccessRuleTables();
        QVERIFY2(loadSdoFile(project.file(QStringLiteral("sdo.xml")), tables, &error), qPrintable(error));
        const std::optional<QString> check = Controllo_dati(tables, map->parameters, m_texts);

        ImageCompileInfo info;
        const QByteArray image = compileProjectImage(project.path(), &info, &error);

        if (!refused.isEmpty()) {
            QVERIFY(check);
            QCOMPARE(*check, refused);
            // The map sets the row aside with the same words.
            bool named = false;
            for (const SetAsideRule &s : map->setAside)
                named = named || s.fault == refused;
            QVERIFY(named);
            // Hardware without Ethernet: the compile would have stopped there.
            if (hardware == 0) {
                QVERIFY(image.isEmpty());
                QVERIFY2(error.contains(QStringLiteral(" row %1:").arg(refused.mid(10, 1))), qPrintable(error));
            }
            return;
        }
        QVERIFY2(!check, qPrintable(check.value_or(QString())));
        QVERIFY2(map->setAside.isEmpty(), qPrintable(map->setAside.value(0).fault));
        QVERIFY2(!image.isEmpty(), qPrintable(error));
        const std::optional<ParsedImage> parsed = parseImage(image, &error);
        QVERIFY2(parsed, qPrintable(error));

        const QStringList fromImage = imageRules(*parsed, info);
        QCOMPARE(rows(fromImage), inImage);
        // Every view names the image's rules, with the image's values.
        QCOMPARE(mapRules(*map), fromImage);
        QCOMPARE(trialLines(*map), fromImage);
        QStringList tagDisabled;
        QCOMPARE(taggedRows(*map, &tagDisabled), inImage);
        // Disabled rules that run are marked in each.
        QCOMPARE(disabledInMap(*map), disabled);
        QCOMPARE(trialDisabled(*map), disabled);
        QCOMPARE(tagDisabled, disabled);
        QCOMPARE(map->conflictCount(), conflicts);

        // The report's legend names exactly the image's rules.
        const std::optional<QByteArray> html = projectReportHtml(project.path(), m_texts, QDate(2024, 1, 2), &error);
        QVERIFY2(html, qPrintable(error));
        const QString page = QString::fromUtf8(*html);
        const QString mark = QStringLiteral(" (") + m_texts.text(maptext::kRunsDisabled) + QLatin1Char(')');
        for (RuleTableKind table : {RuleTableKind::Read, RuleTableKind::Write}) {
            const int count = int((table == RuleTableKind::Read ? reads : writes).size());
            for (int row = 1; row <= count; ++row) {
                const QString key = rowKey(table, row);
                const QString label = ruleLabel(table, row, m_texts);
                QCOMPARE(page.contains(label), inImage.contains(key));
                QCOMPARE(page.contains(label + mark), disabled.contains(key));
            }
        }

        if (!records.isEmpty()) {
            QCOMPARE(parsed->layout, ImageLayout::A);
            QCOMPARE(image.mid(kLayoutAHeaderSize, kLayoutARuleSize * inImage.size()).toHex(), records);
        }
    }

private:
    TextCatalogue m_texts;
};

QTEST_GUILESS_MAIN(TestConverterRules)
#include "tst_converter_rules.moc"
