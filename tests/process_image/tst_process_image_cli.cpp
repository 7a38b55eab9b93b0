// sintaro-cli map, the conflict warnings of sintaro-cli check and
// sintaro-cli report, run as child processes over projects in temporary
// folders. Expected texts were worked out by hand.
#include "TestSupport.h"

#include "common/BuildSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QDate>
#include <QRegularExpression>
#include <QtTest>

using testsupport::runCli;

namespace {

// Builds the text of ParGen.xml with an 8 byte input area and a 4 byte output area; these two
// sizes are why mapTable expects "input area 8 bytes, output area 4 bytes" and unused bytes up to
// IN 7 and OUT 3.
QByteArray parGen(int hardwareType)
{
    return "<Par_Gen><Hardware_Type>" + QByteArray::number(hardwareType)
           + "</Hardware_Type><Profi_NB_IN>8</Profi_NB_IN><Profi_NB_OUT>4</Profi_NB_OUT></Par_Gen>"
             "<!--SW_VERSION = 2.110-->";
}

// Builds one read row for sdo.xml by splicing the arguments into the attributes unescaped, so a
// caller must pass text already escaped for XML (the mnemonic tests pass &quot; and &#10; for that
// reason). An empty bit means the rule takes whole bytes, and enable defaults to "Y".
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
    // Two holding registers of slave 1 from byte 0 fill bytes 0 to 3 (the map shows 2 registers as
    // 4 bytes), and three input status points of slave 2 from bit 4 of byte 2 take bits 4 to 6.
    // The comma in "Valves, east" makes the CSV quote that cell.
    QByteArray in = readRow("1", "Holding Register", "100", "2", "0", "", "Level A")
                    + readRow("2", "Input Status", "0", "3", "2", "4", "Valves, east");
    // Slave 0 fails the rule check ("Slave ID must be between 1 and 247"), so this row becomes
    // read 3 and is listed as not in the map. It also makes the report count four read rules
    // instead of three.
    if (withFailingRule)
        in += readRow("0", "Holding Register", "0", "1", "6", "", "Spare");
    in += readRow("4", "Holding Register", "0", "1", "6", "", "Disabled", "N");
    // The only write rule puts coil 5 of slave 3 at bit 0 of output byte 1, which leaves OUT 0 and
    // OUT 2-3 unused in the expected map.
    return "<Serial_to_ProfiBus><ProfiBUS_IN>" + in
           + "</ProfiBUS_IN><ProfiBUS_OUT><row Enable=\"Y\" Slave_ID=\"3\" Type=\"Coil Status\" Address_Mod=\"5\" "
             "NPoint=\"1\" PollTime=\"0\" OnChange=\"Y\" OnCMD=\"N\" MaxError=\"0\" Address_Profi=\"1\" Bit=\"0\" "
             "Swap=\"N\" ForceF15F16=\"N\" Mnemonic=\"Pump\"/></ProfiBUS_OUT></Serial_to_ProfiBus>";
}

// Writes the three project files into a folder named Tank_Farm inside dir; that name reappears in
// the report's title and footer. The returned path lives only as long as dir, so each test keeps
// its QTemporaryDir until the child process has run.
QString makeProject(QTemporaryDir &dir, bool withFailingRule, int hardwareType = 1)
{
    const QString project = dir.filePath(QStringLiteral("Tank_Farm"));
    QDir().mkpath(project);
    testsupport::writeAll(project + QStringLiteral("/ParGen.xml"), parGen(hardwareType));
    testsupport::writeAll(project + QStringLiteral("/sdo.xml"), sdo(withFailingRule));
    // Diagnosis IDs 1 and 2 show up only in reports for hardware type 0, as "1/Byte:0, Bit:0" and
    // "2/Byte:0, Bit:1".
    testsupport::writeAll(project + QStringLiteral("/diagnosis.xml"), "<Modbus_IDs><ID>1</ID><ID>2</ID></Modbus_IDs>");
    return project;
}

// A project whose only rule reads registers 100 and 101 of slave 1 into
// bytes 0 to 3, under the mnemonic given as it stands in sdo.xml.
QString oneRuleProject(QTemporaryDir &dir, const QByteArray &mnemonic)
{
    // Reuses makeProject for ParGen.xml and diagnosis.xml, then overwrites its sdo.xml. The one
    // rule has no conflict and no failing check, so map exits 0 on this project.
    const QString project = makeProject(dir, false);
    testsupport::writeAll(project + QStringLiteral("/sdo.xml"),
                          "<Serial_to_ProfiBus><ProfiBUS_IN>"
                              + readRow("1", "Holding Register", "100", "2", "0", "", mnemonic.constData())
                              + "</ProfiBUS_IN><ProfiBUS_OUT/></Serial_to_ProfiBus>");
    return project;
}

// What the report holds, counted while it is parsed as XML.
struct ReportCounts {
    // Rule rows counted while the first table of class "rules" is the last one opened.
    int readRules = 0;
    // Rule rows seen after any later "rules" table has opened.
    int writeRules = 0;
    // Rule rows whose class text contains "disabled" anywhere, since the match is by substring.
    int disabledRules = 0;
    int diagnosisEntries = 0;
    int conflicts = 0;
    int conflictCells = 0; // hatched cells in the drawing
    QString hatch;         // their hatch lines, "Mx yLx y..."
    // List items of class "set-aside".
    int setAside = 0;
    int svgs = 0;
    // Counts script, link, img and iframe elements together, so one number shows whether the page
    // loads or runs anything.
    int scripts = 0;
    int outsideReferences = 0; // src, href or a url() that is not a local #id
    // Text of the first title element that opens before any svg, so a title inside a drawing is
    // not taken for the page title.
    QString title;
};

// Reads the page in one pass with QXmlStreamReader, so the report must be well-formed XML and not
// just browser-tolerant HTML. On a parse error the counts hold whatever was read up to that point,
// and *error is given the message and its position. error is written only when parsing fails, so
// callers pass an empty string and test isEmpty(). Any non-null pointer works.
ReportCounts parseReport(const QByteArray &html, QString *error)
{
    ReportCounts c;
    QXmlStreamReader xml(html);
    // Number of "rules" tables opened so far. A rule row counts as a read rule only while this is
    // 1, and as a write rule at 0 or 2 and above.
    int ruleTable = 0;
    bool inTitle = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString cls = xml.attributes().value(QLatin1String("class")).toString();
            const auto name = xml.name();
            if (name == QLatin1String("table") && cls == QLatin1String("rules"))
                ++ruleTable;
            // The class is split on spaces, so "rule disabled" still counts as a rule row while a
            // class such as "rules" does not.
            if (name == QLatin1String("tr") && cls.split(QLatin1Char(' ')).contains(QLatin1String("rule"))) {
                (ruleTable == 1 ? c.readRules : c.writeRules)++;
                // The bool adds 0 or 1; this is the same counting trick used for the lines below.
                c.disabledRules += cls.contains(QLatin1String("disabled"));
            }
            // Diagnosis rows, set-aside items and conflict items must carry exactly that one
            // class; one extra class word stops them being counted.
            c.diagnosisEntries += name == QLatin1String("tr") && cls == QLatin1String("diagnosis");
            c.conflicts += name == QLatin1String("li") && cls == QLatin1String("conflict");
            // Each conflict path is one hatched cell, and its d attribute is appended with no
            // separator. Every path data starts with M, so the later split on M, L and spaces
            // still separates the numbers.
            if (name == QLatin1String("path") && cls == QLatin1String("conflict")) {
                ++c.conflictCells;
                c.hatch += xml.attributes().value(QLatin1String("d")).toString();
            }
            c.setAside += name == QLatin1String("li") && cls == QLatin1String("set-aside");
            c.svgs += name == QLatin1String("svg");
            c.scripts += name == QLatin1String("script") || name == QLatin1String("link")
                         || name == QLatin1String("img") || name == QLatin1String("iframe");
            // Every src or href counts, even one pointing at a local #id. Any attribute value with
            // url( counts unless it contains url(#, which marks a reference inside the page.
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                const QString value = a.value().toString();
                if (a.name() == QLatin1String("src") || a.name() == QLatin1String("href")
                    || (value.contains(QLatin1String("url(")) && !value.contains(QLatin1String("url(#"))))
                    ++c.outsideReferences;
            }
            // Set at each start element, so any element nested inside the title, or any later
            // element, ends the title capture. The title is taken once: after the first one,
            // c.title is no longer empty.
            inTitle = name == QLatin1String("title") && c.title.isEmpty() && c.svgs == 0;
        } else if (xml.isCharacters() && inTitle) {
            // Title text may come as several character tokens, so it is appended and not assigned.
            c.title += xml.text();
        } else if (xml.isEndElement()) {
            inTitle = false;
        }
    }
    // For example, a page cut off inside a table gives "...premature end of document at line N,
    // column M" as the failure text.
    if (xml.hasError())
        *error = QStringLiteral("%1 at line %2, column %3").arg(xml.errorString()).arg(xml.lineNumber()).arg(xml.columnNumber());
    return c;
}

} // namespace

// Runs the command line program as a child through runCli for each test. Each test builds its own
// project in a fresh QTemporaryDir, so tests share no files. Slots ending in _data give Qt Test
// the rows for the slot of the same name.
class TestProcessImageCli : public QObject {
    Q_OBJECT

private slots:
    void mapTable()
    {
        QTemporaryDir dir;
        const auto run = runCli({QStringLiteral("map"), makeProject(dir, true)});
        // The conflict and the failing rule go to standard output only; standard error must stay
        // empty even though the exit code is 1.
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 1); // a conflict
        // Worked through: registers 100-101 give bytes 0-3, and the three input bits from address
        // 0 give Modbus 0-2 at byte 2 bits 4-6. Byte 2 is also inside rule 1, hence the one
        // conflict "IN 2.4-2.6". The 8 byte input area minus bytes 0-3 leaves IN 4-7, and the 4
        // byte output area minus byte 1 leaves OUT 0 and OUT 2-3.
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
        // Each CSV line ends in CRLF and has 13 columns. Within each area the unused records come
        // before the conflict, IN comes before OUT, and rules that fail the check come last with
        // no bytes, function or addresses. Conflicting rules share the note column, joined with ";
        // ".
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
        // A leading tab gets the apostrophe too, but the cell is not put in quotes.
        QTest::newRow("tab") << QByteArray("&#9;=1") << QByteArray("'\t=1");
        QTest::newRow("plain text") << QByteArray("Level A") << QByteArray("Level A");
        // Only the first character decides: an equals sign later in the text is left as it is.
        QTest::newRow("inner equals") << QByteArray("A=B") << QByteArray("A=B");
    }
    void mapCsvKeepsFormulasText()
    {
        QFETCH(QByteArray, mnemonic);
        QFETCH(QByteArray, cell);
        QTemporaryDir dir;
        // A single rule with nothing in conflict, so the exit code must be 0 and only the cell
        // under test can differ from the expected line.
        const auto run = runCli({QStringLiteral("map"), oneRuleProject(dir, mnemonic), QStringLiteral("--csv")});
        QCOMPARE(run.exitCode, 0);
        // The trailing comma is the empty note column of a rule record.
        const QByteArray expected = "rule,IN,0,3,,read,1,1,Holding Register,3,100-101," + cell + ",\r\n";
        QVERIFY2(run.out.contains(expected), run.out.constData());
    }

    // Control characters of a mnemonic are shown as escapes in the table,
    // so that each rule keeps its one line; CSV quotes them instead.
    // (sdo.xml, being XML, can hold tab, line feed and carriage return, but
    // no other C0 control character.)
    void mapEscapesControlCharacters_data()
    {
        QTest::addColumn<QByteArray>("mnemonic");
        QTest::addColumn<QByteArray>("shown");
        // &#10; reaches the program as a real line feed, and the table shows it as the two
        // characters backslash and n.
        QTest::newRow("line feed") << QByteArray("Level&#10;A") << QByteArray("Level\\nA");
        QTest::newRow("carriage return and line feed") << QByteArray("A&#13;&#10;B") << QByteArray("A\\r\\nB");
        QTest::newRow("tab") << QByteArray("A&#9;B") << QByteArray("A\\tB");
        QTest::newRow("delete") << QByteArray("A&#127;B") << QByteArray("A\\x7fB");
        QTest::newRow("next line (C1)") << QByteArray("A&#133;B") << QByteArray("A\\x85B");
        QTest::newRow("line separator") << QByteArray("A&#x2028;B") << QByteArray("A\\u2028B");
        QTest::newRow("paragraph separator") << QByteArray("A&#x2029;B") << QByteArray("A\\u2029B");
        // The C++ literal is the four characters C, colon, backslash and n. The backslash is
        // doubled in the table, so it cannot be read as an escaped line feed.
        QTest::newRow("backslash") << QByteArray("C:\\n") << QByteArray("C:\\\\n");
        // Non-ASCII text that is not a control character, here a UTF-8 u umlaut, passes through
        // unchanged.
        QTest::newRow("plain text and umlaut") << QByteArray("F\xc3\xbcllstand A") << QByteArray("F\xc3\xbcllstand A");
    }
    void mapEscapesControlCharacters()
    {
        QFETCH(QByteArray, mnemonic);
        QFETCH(QByteArray, shown);
        QTemporaryDir dir;
        const auto run = runCli({QStringLiteral("map"), oneRuleProject(dir, mnemonic)});
        QCOMPARE(run.exitCode, 0);
        // The header before the row and the "Unused bytes" heading after it are part of the match,
        // so the escaped mnemonic must end its one line with nothing raw splitting it.
        const QByteArray expected = "\nArea  First  Last  Bits  Table  Row  Slave  Type              Function  Modbus   "
                                    "Mnemonic\nIN    0      3           read   1    1      Holding Register  3         "
                                    "100-101  " + shown + "\n\nUnused bytes:\n";
        QVERIFY2(run.out.contains(expected), run.out.constData());
    }

    void mapWithoutConflicts()
    {
        QTemporaryDir dir;
        // A folder with no project files at all still maps. The expected text shows an area of 244
        // bytes per direction, 0 to 243, when there is no ParGen.xml.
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
        // All four rows are usage or input errors and must exit with 2, with the message on
        // standard error.
        QTest::newRow("no project") << QStringList{QStringLiteral("map")} << QByteArray("missing PROJECT_DIR");
        QTest::newRow("not a folder") << QStringList{QStringLiteral("map"), QStringLiteral("/nonexistent/x")}
                                      << QByteArray("is not a folder");
        // BROKEN is replaced in mapErrors by a folder that holds a truncated sdo.xml.
        QTest::newRow("broken sdo.xml") << QStringList{QStringLiteral("map"), QStringLiteral("BROKEN")}
                                        << QByteArray("sdo.xml");
        // The project's sdo.xml is broken as well, yet the message checked is the one about the
        // missing --output option.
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
        // An unterminated document, so reading sdo.xml fails.
        testsupport::writeAll(broken + QStringLiteral("/sdo.xml"), "<Serial_to_ProfiBus><ProfiBUS_IN>");
        // Replaces BROKEN in each argument; rows without it are passed on unchanged.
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
        // The same conflict as in mapTable, worded as the rule check words it.
        const QByteArray warning = "warning: PROFIBUS In (Modbus Read): Conflict: Byte 2, Bit 4 to 6 "
                                   "(Read row 1, Read row 2)\n";
        // A conflict alone does not fail check: the exit code stays 0 with the warning printed.
        QTest::newRow("rules pass") << false << 0 << warning;
        // The failing rule's error line comes before the warning, and the exit code is 1 from the
        // rule check, not from the conflict.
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
        // Errors and warnings all go to standard output, so standard error must stay empty.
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
        // Four read rows, counting the failing row 3 and the disabled row 4; the report lists rows
        // the map leaves out.
        QCOMPARE(c.readRules, 4);
        QCOMPARE(c.disabledRules, 1);
        QCOMPARE(c.writeRules, 1);
        QCOMPARE(c.diagnosisEntries, 0); // the hardware with Ethernet reports no slaves
        QCOMPARE(c.conflicts, 1);
        QCOMPARE(c.conflictCells, 1); // input byte 2
        // Its hatch lies on bits 4 to 6 only: the cell starts at x 123 (a
        // 34 wide label, two 44 wide cells, half a 2 wide frame), a bit is
        // 5.5 wide, so x runs from 145 to 161.5; y from 1 to 33.
        const QStringList numbers = c.hatch.split(QRegularExpression(QStringLiteral("[ML ]")), Qt::SkipEmptyParts);
        // At least four points are needed, and the numbers must pair up into x and y.
        QVERIFY(numbers.size() >= 8 && numbers.size() % 2 == 0);
        for (int i = 0; i < numbers.size(); i += 2) {
            const double x = numbers[i].toDouble(), y = numbers[i + 1].toDouble();
            QVERIFY2(x >= 145 && x <= 161.5 && y >= 1 && y <= 33, qPrintable(c.hatch));
        }
        QCOMPARE(c.setAside, 1);
        // Two svg drawings, with the title capture in parseReport set to ignore any title inside
        // them.
        QCOMPARE(c.svgs, 2);
        QCOMPARE(c.scripts, 0);
        // No scripts or outside references: everything the page shows comes from the page itself.
        QCOMPARE(c.outsideReferences, 0);
        QVERIFY(html.contains("@page { size: A4;"));
        QVERIFY(html.contains("layout: B (hardware with Ethernet)"));
        QVERIFY(html.contains("size: 18432 bytes"));
        QVERIFY(html.contains("checksum"));
        // The module name keeps its padding spaces, and its quotes are written as &quot;.
        QVERIFY(html.contains("Module=&quot;DI  (PORT1)    &quot; 0x42,0x07,0x00,0x01"));
    }

    // The report prints what the hardware type uses: the Ethernet addresses
    // and the error address only with Ethernet, the diagnosis list, the
    // protocol and the other error options only without.
    void reportFollowsTheHardwareType_data()
    {
        QTest::addColumn<int>("hardwareType");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // Hardware type 0: diagnosis IDs 1 and 2 from diagnosis.xml become the rows for bit 0 and
        // bit 1 of byte 0.
        QTest::newRow("without Ethernet")
            << 0
            << QStringList{"<section id=\"diagnosis\">", "<td>1/Byte:0, Bit:0</td><td>1</td>",
                           "<td>2/Byte:0, Bit:1</td><td>2</td>", "<code>Ser_Prot</code>",
                           "<code>Profi_Num_Cont_Err</code>", "<code>Del_Modbus_on_PROFI_error</code>"}
            << QStringList{"id=\"ethernet\"", "Ethernet_IP1", "Ethernet_EN_GAT", "<h3>Ethernet</h3>",
                           "<code>Profi_Enable_Error_Address</code>"};
        QTest::newRow("with Ethernet")
            << 1
            << QStringList{"<section id=\"ethernet\"><h3>Ethernet</h3>",
                           "<code>Ethernet_IP1, Ethernet_IP2, Ethernet_IP3, Ethernet_IP4</code>",
                           "<code>Profi_Enable_Error_Address</code>", "layout: B (hardware with Ethernet)"}
            << QStringList{"id=\"diagnosis\"", "1/Byte:0, Bit:0", "<code>Ser_Prot</code>",
                           "<code>Ser_DataBits</code>", "<code>Ser_Write_Mode</code>", "<code>Profi_Num_Cont_Err</code>",
                           "<code>Profi_Enable_Cancel_Data</code>", "<code>Profi_Diagnosis_Zero</code>",
                           "<code>Profi_Diagnosis_Copy_Array</code>", "<code>Del_Modbus_on_PROFI_error</code>"};
    }
    void reportFollowsTheHardwareType()
    {
        QFETCH(int, hardwareType);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QTemporaryDir dir;
        // "--output -" lets the test read the page from standard output without a file.
        const auto run = runCli({QStringLiteral("report"), makeProject(dir, false, hardwareType),
                                 QStringLiteral("--output"), QStringLiteral("-")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QString html = QString::fromUtf8(run.out);
        // On failure, the string that was wrongly missing or present is printed.
        for (const QString &p : present)
            QVERIFY2(html.contains(p), qPrintable(p));
        for (const QString &a : absent)
            QVERIFY2(!html.contains(a), qPrintable(a));
    }

    // The report reads the files the compiler reads, found as it finds
    // them (a project copied from a system that ignores case), so its
    // tables, map and image section describe one and the same project.
    void reportReadsTheFilesTheCompilerReads()
    {
        QTemporaryDir dir;
        const QString project = makeProject(dir, true);
        // Upper-case names make the report find the files as the compiler does. The counts and the
        // converter name must match those of the lower-case project, which shows both files were
        // really read.
        QVERIFY(QFile::rename(project + QStringLiteral("/ParGen.xml"), project + QStringLiteral("/PARGEN.XML")));
        QVERIFY(QFile::rename(project + QStringLiteral("/sdo.xml"), project + QStringLiteral("/SDO.XML")));
        const auto run = runCli({QStringLiteral("report"), project, QStringLiteral("--output"), QStringLiteral("-")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QString error;
        const ReportCounts c = parseReport(run.out, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(c.readRules, 4);
        QCOMPARE(c.writeRules, 1);
        QCOMPARE(c.conflicts, 1);
        // The converter name comes from hardware type 1, so ParGen.xml was read under its new
        // name.
        QVERIFY(run.out.contains("<td>CF40920, Hardware With Ethernet</td>"));
        QVERIFY(run.out.contains("layout: B (hardware with Ethernet)"));
    }

    // A check box left empty in sdo.xml is a cleared box in the editor, and
    // reads "N" in the report; a hand-written value is shown as it is.
    void reportShowsAnEmptyCheckBoxAsN()
    {
        QTemporaryDir dir;
        // Hardware type 0, so every rule runs and the Force F15/F16 column appears in the write
        // table.
        const QString project = makeProject(dir, false, 0);
        // Swap and ForceF15F16 are empty, the second row's Enable is empty, and its Swap holds a
        // hand-written "x". The rows also omit Bit, PollTime and MaxError.
        testsupport::writeAll(
            project + QStringLiteral("/sdo.xml"),
            "<Serial_to_ProfiBus><ProfiBUS_IN>"
            "<row Enable=\"Y\" Slave_ID=\"1\" Type=\"Holding Register\" Address_Mod=\"100\" NPoint=\"2\" "
            "Address_Profi=\"0\" Swap=\"\" Mnemonic=\"Level A\"/>"
            "<row Enable=\"\" Slave_ID=\"2\" Type=\"Holding Register\" Address_Mod=\"7\" NPoint=\"1\" "
            "Address_Profi=\"4\" Swap=\"x\" Mnemonic=\"Spare\"/>"
            "</ProfiBUS_IN><ProfiBUS_OUT>"
            "<row Enable=\"Y\" Slave_ID=\"3\" Type=\"Coil Status\" Address_Mod=\"5\" NPoint=\"1\" "
            "Address_Profi=\"1\" Swap=\"\" ForceF15F16=\"\" Mnemonic=\"Pump\"/>"
            "</ProfiBUS_OUT></Serial_to_ProfiBus>");
        const auto run = runCli({QStringLiteral("report"), project, QStringLiteral("--output"), QStringLiteral("-")});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // Without Ethernet: N, Enable, Slave ID, Type, Address, NPoint,
        // Position, Swap, (Force F15/F16,) Mnemonic, the bytes.
        for (const char *row :
             {"<tr class=\"rule\"><td>1</td><td>Y</td><td>1</td><td class=\"words\">Holding Register</td><td>100</td>"
              "<td>2</td><td>0</td><td>N</td><td class=\"text\">Level A</td><td class=\"text\">Byte 0 to 3</td></tr>",
              // Hardware without Ethernet runs the disabled rule all the same.
              "<tr class=\"rule\"><td>2</td><td>N</td><td>2</td><td class=\"words\">Holding Register</td>"
              "<td>7</td><td>1</td><td>4</td><td>x</td><td class=\"text\">Spare</td><td class=\"text\">Byte 4 to 5 "
              "(disabled in the table, but hardware without Ethernet runs every rule)</td></tr>",
              "<tr class=\"rule\"><td>1</td><td>Y</td><td>3</td><td class=\"words\">Coil Status</td><td>5</td>"
              "<td>1</td><td>1</td><td>N</td><td>N</td><td class=\"text\">Pump</td>"
              "<td class=\"text\">Byte 1, Bit 0</td></tr>"})
            QVERIFY2(run.out.contains(row), row);
    }

    // The page opens with a title block, the legend's columns have heads,
    // and a printed page is numbered in the report's language.
    void reportTitleBlockLegendAndPageNumbers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("titleBlock");
        QTest::addColumn<QString>("legendHead");
        QTest::addColumn<QString>("footer");
        // The version comes from the build settings and the date is today's, so the expected title
        // block matches any build on any day.
        const QString version = QStringLiteral(SINTARO_VERSION);
        const QString date = QDate::currentDate().toString(Qt::ISODate);
        // An empty language means no --language option is passed, and the report uses its default
        // English texts.
        QTest::newRow("English")
            << QString()
            << "<h1>Project Report</h1><table class=\"title-block\"><tr><th>Converter: </th>"
               "<td>CF40920, Hardware With Ethernet</td></tr><tr><th>Project: </th><td>Tank_Farm</td></tr>"
               "<tr><th>Program Version: </th><td>" + version + "</td></tr><tr><th>Date: </th><td>" + date
                   + "</td></tr></table>"
            << "<table class=\"legend\"><thead><tr><th>Rule</th><th>PROFIBUS Bytes</th><th>Slave ID</th>"
               "<th>Type</th><th>Function</th><th>Modbus Addresses</th><th>Mnemonic</th></tr></thead>"
            << "@bottom-right { content: \"Page\\000020\" counter(page) \"\\000020of\\000020\" counter(pages);";
        QTest::newRow("Deutsch")
            << QStringLiteral(SINTARO_SOURCE_DIR "/resources/languages/Deutsch.lng")
            << "<h1>Projektbericht</h1><table class=\"title-block\"><tr><th>Umsetzer: </th>"
               "<td>CF40920, Hardware mit Ethernet</td></tr><tr><th>Projekt: </th><td>Tank_Farm</td></tr>"
               "<tr><th>Programmversion: </th><td>" + version + "</td></tr><tr><th>Datum: </th><td>" + date
                   + "</td></tr></table>"
            << "<table class=\"legend\"><thead><tr><th>Regel</th><th>PROFIBUS-Bytes</th><th>Slave-ID</th>"
               "<th>Typ</th><th>Funktion</th><th>Modbus-Adressen</th><th>Bezeichnung</th></tr></thead>"
            << "@bottom-right { content: \"Seite\\000020\" counter(page) \"\\000020von\\000020\" counter(pages);";
    }
    void reportTitleBlockLegendAndPageNumbers()
    {
        QFETCH(QString, language);
        QFETCH(QString, titleBlock);
        QFETCH(QString, legendHead);
        QFETCH(QString, footer);
        QTemporaryDir dir;
        QStringList args{QStringLiteral("report"), makeProject(dir, false), QStringLiteral("--output"),
                         QStringLiteral("-")};
        // With an empty language no --language option is added.
        if (!language.isEmpty())
            args << QStringLiteral("--language") << language;
        const auto run = runCli(args);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        const QString html = QString::fromUtf8(run.out);
        // The title block must come right after <body>. On failure, the first 4000 characters are
        // printed to show what came there instead.
        QVERIFY2(html.contains(QStringLiteral("<body>") + titleBlock), qPrintable(html.left(4000)));
        QVERIFY(html.contains(legendHead));
        QVERIFY(html.contains(footer));
        // The bottom-left footer escapes the underscore (\00005f), spaces and the en dash
        // (\002013) of "Tank_Farm – ..." the same way in both languages.
        QVERIFY(html.contains(QStringLiteral("@bottom-left { content: \"Tank\\00005fFarm\\000020\\002013\\000020")));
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
        // The German form of the conflict message, with the same byte 2, bits 4 to 6 and read rows
        // 1 and 2 as in English.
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
        // The whole page, from its doctype on, goes to standard output.
        QVERIFY(run.out.startsWith("<!DOCTYPE html>"));
        QString error;
        const ReportCounts c = parseReport(run.out, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(c.readRules, 4);
        QCOMPARE(c.conflicts, 1);
        // "-" is resolved against the test's current folder; no file of that name may appear
        // there.
        QVERIFY(!QFile::exists(QStringLiteral("-")));
    }

    // An output that cannot be written is reported, and nothing is left.
    void reportOutputRefused()
    {
        QTemporaryDir dir;
        // The "missing" subfolder is never made, so the output file cannot be opened.
        const QString page = dir.filePath(QStringLiteral("missing/report.html"));
        const auto run = runCli({QStringLiteral("report"), makeProject(dir, false), QStringLiteral("--output"), page});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("report.html"), run.err.constData());
        // A refused output leaves no partial file behind.
        QVERIFY(!QFile::exists(page));
    }
};

SINTARO_TEST_GUILESS_MAIN(TestProcessImageCli)
#include "tst_process_image_cli.moc"
