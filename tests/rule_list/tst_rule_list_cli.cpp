// sintaro-cli rules export / import, run as child processes over copies of
// the sample projects and projects made in temporary folders.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::readAll;
using testsupport::runCli;
using testsupport::writeAll;

namespace {

// Root of the sample projects, joined at compile time from the SINTARO_SOURCE_DIR string literal,
// so each test reads them straight from the source tree.
const QString kSamples = QStringLiteral(SINTARO_SOURCE_DIR "/resources/sample_projects");

// Copies the plain files of one sample into a folder of the same name inside dir and returns that
// folder's path. Subfolders are not copied, and a sample folder that does not exist leaves an
// empty project folder.
QString copySample(const QTemporaryDir &dir, const QString &sample)
{
    const QString project = dir.filePath(sample);
    // The folder must exist first, because QFile::copy does not create missing parent folders.
    QDir().mkpath(project);
    for (const QString &f : QDir(kSamples + QLatin1Char('/') + sample).entryList(QDir::Files))
        QFile::copy(kSamples + QLatin1Char('/') + sample + QLatin1Char('/') + f, project + QLatin1Char('/') + f);
    return project;
}

QByteArray parGen(int hardwareType, int bytesIn, int bytesOut)
{
    return "<Par_Gen><Hardware_Type>" + QByteArray::number(hardwareType) + "</Hardware_Type><Profi_NB_IN>"
           + QByteArray::number(bytesIn) + "</Profi_NB_IN><Profi_NB_OUT>" + QByteArray::number(bytesOut)
           + "</Profi_NB_OUT></Par_Gen><!--SW_VERSION = 2.110-->";
}

} // namespace

// Each test works in its own QTemporaryDir, so no run sees another run's files. runCli starts
// sintaro-cli as a child process and returns its exit code, stdout and stderr.
class TestRuleListCli : public QObject {
    Q_OBJECT

private slots:
    // export, then import --replace: sdo.xml byte for byte as it was.
    void sampleRoundTrips_data()
    {
        // Each sample is exported with a different separator, so both ';' and ',' are covered.
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("separator");
        QTest::newRow("Sample Line") << "Sample Line" << ";";
        QTest::newRow("Sample Ethernet") << "Sample Ethernet" << ",";
    }
    void sampleRoundTrips()
    {
        QFETCH(QString, sample);
        QFETCH(QString, separator);
        QTemporaryDir dir;
        const QString project = copySample(dir, sample);
        const QByteArray original = readAll(project + QStringLiteral("/sdo.xml"));
        const QString list = dir.filePath(QStringLiteral("rules.csv"));

        // The export without --output writes the list to stdout. Those bytes are the reference the
        // file export must match exactly.
        const auto toStdout = runCli({"rules", "export", project, "--separator", separator});
        QCOMPARE(toStdout.exitCode, 0);
        QCOMPARE(toStdout.err, QByteArray());
        const auto exported = runCli({"rules", "export", project, "--separator", separator, "--output", list});
        QCOMPARE(exported.exitCode, 0);
        // With --output, stdout only names the file, followed by a newline.
        QCOMPARE(exported.out, QByteArray("written: ") + list.toUtf8() + "\n");
        QCOMPARE(readAll(list), toStdout.out);
        // The file starts with the UTF-8 byte order mark and then the header, whose first two
        // cells are Table and Enable joined by the chosen separator.
        QVERIFY(readAll(list).startsWith("\xEF\xBB\xBFTable" + separator.toUtf8() + "Enable"));

        // import takes the separator from the file itself, since none is passed here.
        const auto imported = runCli({"rules", "import", project, list, "--replace"});
        QCOMPARE(imported.err, QByteArray());
        QCOMPARE(imported.exitCode, 0);
        // The counts show that each sample holds two read rules and two write rules.
        QCOMPARE(imported.out, "Read rules added: 2\nWrite rules added: 2\nwritten: " + project.toUtf8()
                                   + "/sdo.xml\n");
        // The byte-for-byte comparison proves that export and import lose nothing and that the
        // writer repeats the sample's own layout.
        QCOMPARE(readAll(project + QStringLiteral("/sdo.xml")), original);
    }

    // Texts that a spreadsheet or a user may put into cells survive the
    // way out and back: written by the saver, exported, imported again,
    // the same sdo.xml.
    void awkwardTextsRoundTrip()
    {
        QTemporaryDir dir;
        const QString project = dir.filePath(QStringLiteral("Awkward"));
        QDir().mkpath(project);
        // A project with only ParGen.xml and no sdo.xml, so the first import creates sdo.xml.
        writeAll(project + QStringLiteral("/ParGen.xml"), parGen(1, 64, 16));
        const QString list = dir.filePath(QStringLiteral("list.csv"));
        // Cells a spreadsheet can produce: a quoted cell holding ';', ',', doubled quotes and a
        // CRLF; padded " Y ", "-0", "=1+1", cells with a leading apostrophe, a trailing blank in
        // "n ", and a tab plus non-ASCII UTF-8 bytes in the last Mnemonic.
        writeAll(list, "\xEF\xBB\xBFTable;Enable;Slave ID;Type;Address;NPoint;Poll Time;Max Error;Position;Start Bit;"
                       "Swap;On Change;On CMD;Force F15/F16;Mnemonic\r\n"
                       "read; Y ; 7;holding register;-0;2;1000;0;0;;y;;;;\"a;b, \"\"c\"\"\r\nd\"\r\n"
                       "read;N;999;=1+1;'-3;x;;;;;n ;;;;'@home\r\n"
                       "write;Y;2;Coil Status;5;9;0;0;1;7;N;Y;n;Y;\t tab \xC3\x9F\xE2\x82\xAC\r\n");
        auto run = runCli({"rules", "import", project, list, "--replace"});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        const QByteArray first = readAll(project + QStringLiteral("/sdo.xml"));
        // The leading apostrophe of "'@home" is gone in sdo.xml.
        QVERIFY(first.contains("Mnemonic=\"@home\""));
        const QString again = dir.filePath(QStringLiteral("again.csv"));
        // The list goes back out with ',' although it came in with ';', so the round trip also
        // changes the separator.
        QCOMPARE(runCli({"rules", "export", project, "--output", again, "--separator", ","}).exitCode, 0);
        // Empties both tables instead of deleting sdo.xml, so the --replace import must rebuild
        // every rule from the exported list.
        writeAll(project + QStringLiteral("/sdo.xml"), "<Serial_to_ProfiBus><ProfiBUS_IN/><ProfiBUS_OUT/></Serial_to_ProfiBus>");
        run = runCli({"rules", "import", project, again, "--replace"});
        QCOMPARE(run.err, QByteArray());
        // The rebuilt file must equal the first import byte for byte.
        QCOMPARE(readAll(project + QStringLiteral("/sdo.xml")), first);
    }

    // One bad row: nothing is written, the row is named with its line,
    // column and the check's text.
    void badRowWritesNothing()
    {
        QTemporaryDir dir;
        const QString project = copySample(dir, QStringLiteral("Sample Line"));
        const QString sdo = project + QStringLiteral("/sdo.xml");
        const QByteArray original = readAll(sdo);
        const QString list = dir.filePath(QStringLiteral("list.csv"));
        writeAll(list, "Slave ID,Type,Address,NPoint,Position,Mnemonic\n"
                       "3,Holding Register,0,2,18,Flow\n"
                       "3,Holding Register,4,1,32,Pressure\n"
                       "3,Input Register,8,1,22,Temperature\n");
        // Both modes must refuse the list in the same way.
        for (const QString &mode : {QStringLiteral("--append"), QStringLiteral("--replace")}) {
            const auto run = runCli({"rules", "import", project, list, mode});
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(run.out, QByteArray());
            // The row number counts rules in the read table after merging. With --append, the
            // sample's two read rules come first, so the list's second row (Pressure) is row 4.
            // With --replace it is row 2.
            const int row = mode == QLatin1String("--append") ? 4 : 2;
            QCOMPARE(run.err, "sintaro-cli rules: " + list.toUtf8()
                                  + ": The list was not imported; nothing has changed:\n"
                                    "  Line 3, column E (Position): Error row "
                                  + QByteArray::number(row) + "!! [Modbus Read] Position must be between 0 and 31\n");
            // Proves nothing was written to disk.
            QCOMPARE(readAll(sdo), original);
        }
    }

    // A list that counts from 1, and makers' register numbers, into a
    // project that has no sdo.xml yet: the file the editor would write.
    void addressesFromOneAndRegisterNumbers()
    {
        QTemporaryDir dir;
        const QString project = dir.filePath(QStringLiteral("New"));
        QDir().mkpath(project);
        // No sdo.xml yet, and 32 input bytes, so Position 4 passes.
        writeAll(project + QStringLiteral("/ParGen.xml"), parGen(0, 32, 16));
        const QString list = dir.filePath(QStringLiteral("list.csv"));
        // The Type cell is empty in the rows that give register numbers. The expected output shows
        // 40011 read as Holding Register, address 10, and 00017 as Coil Status, address 16. With
        // --address-base 1, Address 1 of the first row is stored as 0.
        writeAll(list, "\xEF\xBB\xBFTable;Slave ID;Type;Address;NPoint;Position;Mnemonic\r\n"
                       "read;7;Holding Register;1;2;0;Level\r\n"
                       "read;7;;40011;1;4;Flow\r\n"
                       "write;7;;00017;8;0;Valves\r\n"
                       "write;7;;400200;1;2;Set point\r\n");
        const auto run = runCli({"rules", "import", project, list, "--address-base", "1"});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, "Line 3: register number 40011 read as Holding Register, address 10\n"
                          "Line 4: register number 00017 read as Coil Status, address 16\n"
                          "Line 5: register number 400200 read as Holding Register, address 199\n"
                          "Read rules added: 2\nWrite rules added: 2\nwritten: "
                              + project.toUtf8() + "/sdo.xml\n");
        // Cells the list leaves out are written as empty attributes, and Enable is set to Y. Write
        // rows also carry OnChange, OnCMD and ForceF15F16, which read rows lack.
        const QByteArray expected =
            "<Serial_to_ProfiBus><ProfiBUS_IN>"
            "<row Enable=\"Y\" Slave_ID=\"7\" Type=\"Holding Register\" Address_Mod=\"0\" NPoint=\"2\" PollTime=\"\" "
            "MaxError=\"\" Address_Profi=\"0\" Bit=\"\" Swap=\"\" Mnemonic=\"Level\"/>"
            "<row Enable=\"Y\" Slave_ID=\"7\" Type=\"Holding Register\" Address_Mod=\"10\" NPoint=\"1\" PollTime=\"\" "
            "MaxError=\"\" Address_Profi=\"4\" Bit=\"\" Swap=\"\" Mnemonic=\"Flow\"/>"
            "</ProfiBUS_IN><ProfiBUS_OUT>"
            "<row Enable=\"Y\" Slave_ID=\"7\" Type=\"Coil Status\" Address_Mod=\"16\" NPoint=\"8\" PollTime=\"\" "
            "OnChange=\"\" OnCMD=\"\" MaxError=\"\" Address_Profi=\"0\" Bit=\"\" Swap=\"\" ForceF15F16=\"\" "
            "Mnemonic=\"Valves\"/>"
            "<row Enable=\"Y\" Slave_ID=\"7\" Type=\"Holding Register\" Address_Mod=\"199\" NPoint=\"1\" PollTime=\"\" "
            "OnChange=\"\" OnCMD=\"\" MaxError=\"\" Address_Profi=\"2\" Bit=\"\" Swap=\"\" ForceF15F16=\"\" "
            "Mnemonic=\"Set point\"/>"
            "</ProfiBUS_OUT></Serial_to_ProfiBus><!--SW_VERSION = 2.110-->";
        QCOMPARE(readAll(project + QStringLiteral("/sdo.xml")), expected);
    }

    // A register list saved with ", " between its cells: sdo.xml holds the
    // cells as the editor writes them, the output says which were
    // respelled, and export then import --replace keeps sdo.xml byte for
    // byte.
    void commaBlankListWrittenTheEditorsWay()
    {
        QTemporaryDir dir;
        const QString project = dir.filePath(QStringLiteral("Spreadsheet"));
        QDir().mkpath(project);
        writeAll(project + QStringLiteral("/ParGen.xml"), parGen(0, 32, 16));
        const QString list = dir.filePath(QStringLiteral("list.csv"));
        // Every cell after the first begins with a blank; "y" and "coil status" are not in the
        // editor's spelling.
        writeAll(list, "Table, Enable, Slave ID, Type, Address, NPoint, Poll Time, Max Error, Position\n"
                       "read, Y, 3, Input Register, 8, 1, 1000, 0, 0\n"
                       "write, y, 3, coil status, 2, 4, 0, 0, 0\n");
        const auto run = runCli({"rules", "import", project, list, "--replace"});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        // Each line lists every cell it respelled, as old value -> new value. Table is not listed,
        // and "coil status" becomes "Coil Status".
        QCOMPARE(run.out, "Line 2: cells written as the editor writes them: Enable \" Y\" -> \"Y\"; Slave ID \" 3\" -> \"3\"; "
                          "Type \" Input Register\" -> \"Input Register\"; Address \" 8\" -> \"8\"; NPoint \" 1\" -> \"1\"; "
                          "Poll Time \" 1000\" -> \"1000\"; Max Error \" 0\" -> \"0\"; Position \" 0\" -> \"0\"\n"
                          "Line 3: cells written as the editor writes them: Enable \" y\" -> \"Y\"; Slave ID \" 3\" -> \"3\"; "
                          "Type \" coil status\" -> \"Coil Status\"; Address \" 2\" -> \"2\"; NPoint \" 4\" -> \"4\"; "
                          "Poll Time \" 0\" -> \"0\"; Max Error \" 0\" -> \"0\"; Position \" 0\" -> \"0\"\n"
                          "Read rules added: 1\nWrite rules added: 1\nwritten: "
                              + project.toUtf8() + "/sdo.xml\n");
        const QByteArray expected =
            "<Serial_to_ProfiBus><ProfiBUS_IN>"
            "<row Enable=\"Y\" Slave_ID=\"3\" Type=\"Input Register\" Address_Mod=\"8\" NPoint=\"1\" PollTime=\"1000\" "
            "MaxError=\"0\" Address_Profi=\"0\" Bit=\"\" Swap=\"\" Mnemonic=\"\"/>"
            "</ProfiBUS_IN><ProfiBUS_OUT>"
            "<row Enable=\"Y\" Slave_ID=\"3\" Type=\"Coil Status\" Address_Mod=\"2\" NPoint=\"4\" PollTime=\"0\" "
            "OnChange=\"\" OnCMD=\"\" MaxError=\"0\" Address_Profi=\"0\" Bit=\"\" Swap=\"\" ForceF15F16=\"\" "
            "Mnemonic=\"\"/>"
            "</ProfiBUS_OUT></Serial_to_ProfiBus><!--SW_VERSION = 2.110-->";
        QCOMPARE(readAll(project + QStringLiteral("/sdo.xml")), expected);

        // Exported cells are already in the editor's spelling, so importing them back prints no
        // respelling lines with either separator.
        for (const QString separator : {QStringLiteral(";"), QStringLiteral(",")}) {
            const QString again = dir.filePath(QStringLiteral("again.csv"));
            QCOMPARE(runCli({"rules", "export", project, "--output", again, "--separator", separator}).exitCode, 0);
            const auto back = runCli({"rules", "import", project, again, "--replace"});
            QCOMPARE(back.err, QByteArray());
            QCOMPARE(back.out, "Read rules added: 1\nWrite rules added: 1\nwritten: " + project.toUtf8() + "/sdo.xml\n");
            QCOMPARE(readAll(project + QStringLiteral("/sdo.xml")), expected);
        }
    }

    // The project's own rules must pass too: sdo.xml is written at once.
    void projectRulesMustPass()
    {
        QTemporaryDir dir;
        const QString project = copySample(dir, QStringLiteral("Sample Line"));
        // Cutting the input area to 8 bytes makes the sample's own read rules fail, although the
        // list row is valid.
        writeAll(project + QStringLiteral("/ParGen.xml"), parGen(0, 8, 16)); // the tank levels no longer fit
        const QByteArray original = readAll(project + QStringLiteral("/sdo.xml"));
        const QString list = dir.filePath(QStringLiteral("list.csv"));
        writeAll(list, "Slave ID;Type;Address;NPoint;Position\r\n4;Coil Status;0;1;7\r\n");
        // No mode is given.
        const auto run = runCli({"rules", "import", project, list});
        QCOMPARE(run.exitCode, 1);
        // The error names the project's read row 1, not the list's line, so a failing project rule
        // blocks the import as well.
        QVERIFY2(run.err.contains("  Error row 1!! [Modbus Read] Too many bytes to save starting from the Position indicate\n"),
                 run.err.constData());
        QCOMPARE(readAll(project + QStringLiteral("/sdo.xml")), original);
    }

    void usageAndFileErrors_data()
    {
        // Arguments use @P, @L and @D, which are swapped for the project, list and temporary
        // folder paths once those exist.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("no subcommand") << QStringList{} << QByteArray("sintaro-cli rules: missing export or import\n");
        QTest::newRow("unknown subcommand") << QStringList{"merge"} << QByteArray("sintaro-cli rules: unknown 'merge': export or import\n");
        QTest::newRow("both modes") << QStringList{"import", "@P", "@L", "--replace", "--append"}
                                    << QByteArray("sintaro-cli rules: --replace and --append exclude each other\n");
        QTest::newRow("address base") << QStringList{"import", "@P", "@L", "--address-base", "2"}
                                      << QByteArray("sintaro-cli rules: --address-base must be 0 or 1, not '2'\n");
        QTest::newRow("no list") << QStringList{"import", "@P"} << QByteArray("sintaro-cli rules: missing PROJECT_DIR or FILE.csv\n");
        QTest::newRow("separator") << QStringList{"export", "@P", "--separator", "|"}
                                   << QByteArray("sintaro-cli rules: --separator must be ';' or ',', not '|'\n");
        // For file errors only the prefix is compared, because the rest of the message depends on
        // the path.
        QTest::newRow("list missing") << QStringList{"import", "@P", "@D/none.csv"} << QByteArray("sintaro-cli rules: ");
        QTest::newRow("list is a folder") << QStringList{"import", "@P", "@D"} << QByteArray("sintaro-cli rules: ");
    }
    void usageAndFileErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        const QString project = copySample(dir, QStringLiteral("Sample Line"));
        const QString list = dir.filePath(QStringLiteral("list.csv"));
        writeAll(list, "Slave ID;Type;Address;NPoint;Position\r\n4;Coil Status;0;1;20\r\n");
        const QByteArray original = readAll(project + QStringLiteral("/sdo.xml"));
        // Each argument is taken by reference so the substitutions change args in place.
        for (QString &a : args) {
            a.replace(QStringLiteral("@P"), project);
            a.replace(QStringLiteral("@L"), list);
            a.replace(QStringLiteral("@D"), dir.path());
        }
        const auto run = runCli(QStringList{"rules"} + args);
        // Usage and file errors end with exit code 2, while a list refused by the checks ends with
        // 1.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith(message), run.err.constData());
        QCOMPARE(readAll(project + QStringLiteral("/sdo.xml")), original);
    }

    // A broken sdo.xml is never replaced by the list and what was left.
    void brokenSdoStays()
    {
        QTemporaryDir dir;
        const QString project = copySample(dir, QStringLiteral("Sample Line"));
        // A truncated sdo.xml that cannot be read as a whole document.
        writeAll(project + QStringLiteral("/sdo.xml"), "<Serial_to_ProfiBus><ProfiBUS_IN>");
        const QString list = dir.filePath(QStringLiteral("list.csv"));
        writeAll(list, "Slave ID;Type;Address;NPoint;Position\r\n4;Coil Status;0;1;20\r\n");
        const auto run = runCli({"rules", "import", project, list, "--replace"});
        QCOMPARE(run.exitCode, 2);
        // The import stops with exit code 2 and leaves the broken bytes exactly as they were.
        QCOMPARE(readAll(project + QStringLiteral("/sdo.xml")), QByteArray("<Serial_to_ProfiBus><ProfiBUS_IN>"));
    }
};

SINTARO_TEST_GUILESS_MAIN(TestRuleListCli)
#include "tst_rule_list_cli.moc"
