// sintaro-cli map, the conflict warnings of sintaro-cli check and
// sintaro-cli report, run as child processes over projects in temporary
// folders. Expected texts were worked out by hand.
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using testsupport::runCli;

namespace {

const QByteArray kParGen = "<Par_Gen><Hardware_Type>1</Hardware_Type><Profi_NB_IN>8</Profi_NB_IN>"
                           "<Profi_NB_OUT>4</Profi_NB_OUT></Par_Gen><!--SW_VERSION = 2.110-->";

QByteArray readRow(const char *slave, const char *type, const char *address, const char *points, const char *position,
                   const char *bit, const char *mnemonic, const char *enable = "Y")
{
    return QByteArray("<row Enable=\"") + enable + "\" Slave_ID=\"" + slave + "\" Type=\"" + type
           + "\" Address_Mod=\"" + address + "\" NPoint=\"" + points + "\" PollTime=\"1000\" MaxError=\"0\" "
           + "Address_Profi=\"" + position + "\" Bit=\"" + bit + "\" Swap=\"N\" Mnemonic=\"" + mnemonic + "\"/>";
}

// Read rule 1 takes bytes 0 to 3; rule 2 bits 4 to 6 of byte 2, which
// rule 1 fills too. Write rule 1 takes bit 0 of output byte 1.
QByteArray sdo(bool withFailingRule)
{
    QByteArray in = readRow("1", "Holding Register", "100", "2", "0", "", "Level A")
                    + readRow("2", "Input Status", "0", "3", "2", "4", "Valves, east");
    if (withFailingRule)
        in += readRow("0", "Holding Register", "0", "1", "6", "", "Spare");
    in += readRow("4", "Holding Register", "0", "1", "6", "", "Disabled", "N");
    return "<Serial_to_ProfiBus><ProfiBUS_IN>" + in
           + "</ProfiBUS_IN><ProfiBUS_OUT><row Enable=\"Y\" Slave_ID=\"3\" Type=\"Coil Status\" Address_Mod=\"5\" "
             "NPoint=\"1\" PollTime=\"0\" OnChange=\"Y\" OnCMD=\"N\" MaxError=\"0\" Address_Profi=\"1\" Bit=\"0\" "
             "Swap=\"N\" ForceF15F16=\"N\" Mnemonic=\"Pump\"/></ProfiBUS_OUT></Serial_to_ProfiBus>";
}

QString makeProject(QTemporaryDir &dir, bool withFailingRule)
{
    const QString project = dir.filePath(QStringLiteral("Tank_Farm"));
    QDir().mkpath(project);
    testsupport::writeAll(project + QStringLiteral("/ParGen.xml"), kParGen);
    testsupport::writeAll(project + QStringLiteral("/sdo.xml"), sdo(withFailingRule));
    testsupport::writeAll(project + QStringLiteral("/diagnosis.xml"), "<Modbus_IDs><ID>1</ID><ID>2</ID></Modbus_IDs>");
    return project;
}

// What the report holds, counted while it is parsed as XML.
struct ReportCounts {
    int readRules = 0;
    int writeRules = 0;
    int disabledRules = 0;
    int diagnosisEntries = 0;
    int conflicts = 0;
    int conflictCells = 0; // hatched bits in the drawing
    int setAside = 0;
    int svgs = 0;
    int scripts = 0;
    int outsideReferences = 0; // src, href or a url() that is not a local #id
    QString title;
};

ReportCounts parseReport(const QByteArray &html, QString *error)
{
    ReportCounts c;
    QXmlStreamReader xml(html);
    int ruleTable = 0;
    bool inTitle = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString cls = xml.attributes().value(QLatin1String("class")).toString();
            const auto name = xml.name();
            if (name == QLatin1String("table") && cls == QLatin1String("rules"))
                ++ruleTable;
            if (name == QLatin1String("tr") && cls.split(QLatin1Char(' ')).contains(QLatin1String("rule"))) {
                (ruleTable == 1 ? c.readRules : c.writeRules)++;
                c.disabledRules += cls.contains(QLatin1String("disabled"));
            }
            c.diagnosisEntries += name == QLatin1String("tr") && cls == QLatin1String("diagnosis");
            c.conflicts += name == QLatin1String("li") && cls == QLatin1String("conflict");
            c.conflictCells += name == QLatin1String("rect") && cls == QLatin1String("conflict");
            c.setAside += name == QLatin1String("li") && cls == QLatin1String("set-aside");
            c.svgs += name == QLatin1String("svg");
            c.scripts += name == QLatin1String("script") || name == QLatin1String("link")
                         || name == QLatin1String("img") || name == QLatin1String("iframe");
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                const QString value = a.value().toString();
                if (a.name() == QLatin1String("src") || a.name() == QLatin1String("href")
                    || (value.contains(QLatin1String("url(")) && !value.contains(QLatin1String("url(#"))))
                    ++c.outsideReferences;
            }
            inTitle = name == QLatin1String("title") && c.title.isEmpty() && c.svgs == 0;
        } else if (xml.isCharacters() && inTitle) {
            c.title += xml.text();
        } else if (xml.isEndElement()) {
            inTitle = false;
        }
    }
    if (xml.hasError())
        *error = QStringLiteral("%1 at line %2, column %3").arg(xml.errorString()).arg(xml.lineNumber()).arg(xml.columnNumber());
    return c;
}

} // namespace

class TestProcessImageCli : public QObject {
    Q_OBJECT

private slots:
    void mapTable()
    {
        QTemporaryDir dir;
        const auto run = runCli({QStringLiteral("map"), makeProject(dir, true)});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 1); // a conflict
        const QByteArray expected =
            "hardware type 1, input area 8 bytes, output area 4 bytes\n"
            "\n"
            "Area  First  Last  Bits  Table  Row  Slave  Type              Function  Modbus   Mnemonic\n"
            "IN    0      3           read   1    1      Holding Register  3         100-101  Level A\n"
            "IN    2      2     4-6   read   2    2      Input Status      2         0-2      Valves, east\n"
            "OUT   1      1     0-0   write  1    3      Coil Status       5         5        Pump\n"
            "\n"
            "Unused bytes:\n"
            "  IN 4-7\n"
            "  OUT 0\n"
            "  OUT 2-3\n"
            "Conflicts:\n"
            "  IN 2.4-2.6: read 1, read 2\n"
            "Not in the map (the rule check fails):\n"
            "  read 3: Error row 3!! [Modbus Read] Slave ID must be between 1 and 247\n";
        QCOMPARE(run.out, expected);
    }

    void mapCsv()
    {
        QTemporaryDir dir;
        const auto run = runCli({QStringLiteral("map"), makeProject(dir, true), QStringLiteral("--csv")});
        QCOMPARE(run.exitCode, 1);
        const QByteArray expected =
            "record,area,first_byte,last_byte,bits,table,row,slave,type,function,modbus_addresses,mnemonic,note\r\n"
            "rule,IN,0,3,,read,1,1,Holding Register,3,100-101,Level A,\r\n"
            "rule,IN,2,2,4-6,read,2,2,Input Status,2,0-2,\"Valves, east\",\r\n"
            "rule,OUT,1,1,0-0,write,1,3,Coil Status,5,5,Pump,\r\n"
            "unused,IN,4,7,,,,,,,,,\r\n"
            "conflict,IN,2,2,4-6,,,,,,,,read 1; read 2\r\n"
            "unused,OUT,0,0,,,,,,,,,\r\n"
            "unused,OUT,2,3,,,,,,,,,\r\n"
            "not-mapped,IN,,,,read,3,0,Holding Register,,,Spare,"
            "Error row 3!! [Modbus Read] Slave ID must be between 1 and 247\r\n";
        QCOMPARE(run.out, expected);
    }

    // A mnemonic is the user's text: a spreadsheet must not take it for a
    // formula. Such a cell starts with an apostrophe, which spreadsheets
    // show as text; the plain table keeps the text as it is.
    void mapCsvKeepsFormulasText_data()
    {
        QTest::addColumn<QByteArray>("mnemonic");
        QTest::addColumn<QByteArray>("cell");
        QTest::newRow("equals") << QByteArray("=HYPERLINK(&quot;http://x&quot;)") << QByteArray("\"'=HYPERLINK(\"\"http://x\"\")\"");
        QTest::newRow("plus") << QByteArray("+1+2") << QByteArray("'+1+2");
        QTest::newRow("minus") << QByteArray("-2+3") << QByteArray("'-2+3");
        QTest::newRow("at") << QByteArray("@SUM(A1)") << QByteArray("'@SUM(A1)");
        QTest::newRow("tab") << QByteArray("&#9;=1") << QByteArray("'\t=1");
        QTest::newRow("plain text") << QByteArray("Level A") << QByteArray("Level A");
        QTest::newRow("inner equals") << QByteArray("A=B") << QByteArray("A=B");
    }
    void mapCsvKeepsFormulasText()
    {
        QFETCH(QByteArray, mnemonic);
        QFETCH(QByteArray, cell);
        QTemporaryDir dir;
        const QString project = makeProject(dir, false);
        testsupport::writeAll(project + QStringLiteral("/sdo.xml"),
                              "<Serial_to_ProfiBus><ProfiBUS_IN>"
                                  + readRow("1", "Holding Register", "100", "2", "0", "", mnemonic.constData())
                                  + "</ProfiBUS_IN><ProfiBUS_OUT/></Serial_to_ProfiBus>");
        const auto run = runCli({QStringLiteral("map"), project, QStringLiteral("--csv")});
        QCOMPARE(run.exitCode, 0);
        const QByteArray expected = "rule,IN,0,3,,read,1,1,Holding Register,3,100-101," + cell + ",\r\n";
        QVERIFY2(run.out.contains(expected), run.out.constData());
    }

    void mapWithoutConflicts()
    {
        QTemporaryDir dir;
        const QString project = dir.filePath(QStringLiteral("Empty"));
        QDir().mkpath(project);
        const auto run = runCli({QStringLiteral("map"), project});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains("Unused bytes:\n  IN 0-243\n  OUT 0-243\nConflicts: none\n"));
    }

    void mapErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("no project") << QStringList{QStringLiteral("map")} << QByteArray("missing PROJECT_DIR");
        QTest::newRow("not a folder") << QStringList{QStringLiteral("map"), QStringLiteral("/nonexistent/x")}
                                      << QByteArray("is not a folder");
        QTest::newRow("broken sdo.xml") << QStringList{QStringLiteral("map"), QStringLiteral("BROKEN")}
                                        << QByteArray("sdo.xml");
        QTest::newRow("report without --output") << QStringList{QStringLiteral("report"), QStringLiteral("BROKEN")}
                                                 << QByteArray("missing --output FILE");
    }

    void mapErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("Broken"));
        QDir().mkpath(broken);
        testsupport::writeAll(broken + QStringLiteral("/sdo.xml"), "<Serial_to_ProfiBus><ProfiBUS_IN>");
        args.replaceInStrings(QStringLiteral("BROKEN"), broken);
        const auto run = runCli(args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), run.err.constData());
    }

    // The rule check's verdict stays; the conflicts follow as warnings.
    void checkWarnsOfConflicts_data()
    {
        QTest::addColumn<bool>("withFailingRule");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        const QByteArray warning = "warning: PROFIBUS In (Modbus Read): Conflict: Byte 2, Bit 4 to 6 "
                                   "(Read row 1, Read row 2)\n";
        QTest::newRow("rules pass") << false << 0 << warning;
        QTest::newRow("a rule fails")
            << true << 1 << "Error row 3!! [Modbus Read] Slave ID must be between 1 and 247\n" + warning;
    }

    void checkWarnsOfConflicts()
    {
        QFETCH(bool, withFailingRule);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QTemporaryDir dir;
        const auto run = runCli({QStringLiteral("check"), makeProject(dir, withFailingRule)});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.out, out);
        QCOMPARE(run.exitCode, exitCode);
    }

    void reportParsesBack()
    {
        QTemporaryDir dir;
        const QString project = makeProject(dir, true);
        const QString page = dir.filePath(QStringLiteral("report.html"));
        const auto run = runCli({QStringLiteral("report"), project, QStringLiteral("--output"), page});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QByteArray html = testsupport::readAll(page);
        QString error;
        const ReportCounts c = parseReport(html, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(c.title, QStringLiteral("Tank_Farm \u2013 Project Report"));
        QCOMPARE(c.readRules, 4);
        QCOMPARE(c.disabledRules, 1);
        QCOMPARE(c.writeRules, 1);
        QCOMPARE(c.diagnosisEntries, 2);
        QCOMPARE(c.conflicts, 1);
        QCOMPARE(c.conflictCells, 3); // bits 4, 5 and 6 of input byte 2
        QCOMPARE(c.setAside, 1);
        QCOMPARE(c.svgs, 2);
        QCOMPARE(c.scripts, 0);
        QCOMPARE(c.outsideReferences, 0);
        QVERIFY(html.contains("@page { size: A4;"));
        QVERIFY(html.contains("layout: B (hardware with Ethernet)"));
        QVERIFY(html.contains("size: 18432 bytes"));
        QVERIFY(html.contains("checksum"));
        QVERIFY(html.contains("Module=&quot;DI  (PORT1)    &quot; 0x42,0x07,0x00,0x01"));
        QVERIFY(html.contains("<td>1/Byte:0, Bit:0</td><td>1</td>"));
    }

    void reportInAnotherLanguage()
    {
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("bericht.html"));
        const auto run = runCli({QStringLiteral("report"), makeProject(dir, false), QStringLiteral("--output"), page,
                                 QStringLiteral("--language"),
                                 QStringLiteral(SINTARO_SOURCE_DIR "/resources/languages/Deutsch.lng")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QString html = QString::fromUtf8(testsupport::readAll(page));
        QVERIFY(html.contains(QStringLiteral("<h2 id=\"process-image\">Prozessabbild</h2>")));
        QVERIFY(html.contains(QStringLiteral("Konflikt: Byte 2, Bit 4 bis 6 (Lesezeile 1, Lesezeile 2)")));
    }

    // "--output -" is standard output, as for the other commands: no file
    // named "-" is made.
    void reportToStandardOutput()
    {
        QTemporaryDir dir;
        const QString project = makeProject(dir, true);
        const auto run = runCli({QStringLiteral("report"), project, QStringLiteral("--output"), QStringLiteral("-")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY(run.out.startsWith("<!DOCTYPE html>"));
        QString error;
        const ReportCounts c = parseReport(run.out, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(c.readRules, 4);
        QCOMPARE(c.conflicts, 1);
        QVERIFY(!QFile::exists(QStringLiteral("-")));
    }

    // An output that cannot be written is reported, and nothing is left.
    void reportOutputRefused()
    {
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("missing/report.html"));
        const auto run = runCli({QStringLiteral("report"), makeProject(dir, false), QStringLiteral("--output"), page});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("report.html"), run.err.constData());
        QVERIFY(!QFile::exists(page));
    }
};

SINTARO_TEST_GUILESS_MAIN(TestProcessImageCli)
#include "tst_process_image_cli.moc"
