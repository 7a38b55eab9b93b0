// The Ethernet_Update stand-in, run as a real program beside its job file.
#include "update/EthernetUpdateFile.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace sintaro;

namespace {

// A job for option 2 with read-back off, written by hand.
const QByteArray kConfigurationJob =
    "<Ethernet_Update><Version>1000</Version><Title>Nexaro - CF40920 Ethernet Update</Title>"
    "<IP_Address_Dev>10.0.0.7</IP_Address_Dev><Application_Port>10000</Application_Port>"
    "<Boot_Port>2008</Boot_Port><Boot_Port_Sec>2007</Boot_Port_Sec>"
    "<Address_Protection>0x78000</Address_Protection>"
    "<Protections><Protection>0x40920E01</Protection></Protections>"
    "<Operations><Operation><Ope_Protection_Enabled/><Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>"
    "<Ope_GoToApp_Before>0</Ope_GoToApp_Before><Ope_IP_Address/><Ope_Port>2008</Ope_Port>"
    "<Ope_Port_Sec>2007</Ope_Port_Sec><Ope_Erase_Memory>0</Ope_Erase_Memory>"
    "<Ope_FileName>BIN/bank.bin</Ope_FileName><Ope_Start_Address>0x64000</Ope_Start_Address>"
    "<Ope_Memory_Type>0</Ope_Memory_Type><Ope_Bank_Type>2</Ope_Bank_Type><Ope_Read_Back>0</Ope_Read_Back>"
    "<Ope_Write_CSS>0</Ope_Write_CSS><Ope_Address_CSS>0x50100</Ope_Address_CSS>"
    "<Ope_Command_CSS>0x0B</Ope_Command_CSS><Ope_Write_Internal_Data>0</Ope_Write_Internal_Data>"
    "<Ope_WID_Address>0x78200</Ope_WID_Address><Ope_WID_Command>0x0B</Ope_WID_Command>"
    "<Ope_WID_Data>0x00, 0x00, 0x00, 0x01</Ope_WID_Data><Ope_GoToApp_After>1</Ope_GoToApp_After>"
    "</Operation></Operations></Ethernet_Update>";

// Result of one run of the program: exitCode stays -1 when the program did not finish in time, is
// -2 when it did not exit normally, and otherwise is the program's own exit code; out and err are
// the two captured streams, left empty on a timeout.
struct ToolRun {
    int exitCode = -1;
    QByteArray out, err;
};

// Copies the program into `folder` (it reads the job beside itself) and
// runs it with --batch.
ToolRun runTool(const QString &folder)
{
    // The program is placed in the job's folder because it looks for Ethernet_Update.xml beside
    // itself; when it is already there, as on a second run in the same folder, it is reused rather
    // than copied again.
    const QString program = folder + QStringLiteral("/Ethernet_Update");
    if (!QFile::exists(program))
        QFile::copy(testsupport::binPath(QStringLiteral("Ethernet_Update")), program);
    QProcess p;
    p.start(program, {QStringLiteral("--batch")});
    ToolRun run;
    // Waits up to 30 seconds; on a timeout the run is returned with exitCode -1 and empty streams,
    // so the caller's exit-code comparison fails instead of the test hanging.
    if (!p.waitForFinished(30000))
        return run;
    // A crash gets -2 so that it cannot be mistaken for the exit codes 0 and 1 that the tests
    // expect, nor for the -1 of a timeout.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    // Both streams are read only after the process has finished; QProcess keeps standard output
    // and standard error in separate buffers, so each test can check them apart.
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

} // namespace

// Each private slot is one QtTest case, and a slot named with _data supplies the rows that the
// slot of the same name fetches; every case works in its own temporary folder.
class TestEthernetUpdateTool : public QObject {
    Q_OBJECT

private slots:
    void printsTheJob()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QByteArray job = kConfigurationJob;
        // The job names a relative file; it is replaced by the absolute path inside the temporary
        // folder, so the tool finds the file and prints that path, which the expected text
        // repeats.
        job.replace("BIN/bank.bin", dir.filePath(QStringLiteral("bin/bank.bin")).toUtf8());
        // The bin folder is created before the bank file is written into it.
        QDir(dir.path()).mkpath(QStringLiteral("bin"));
        // Only the size of the bank file shows in the output, so 300 bytes of any value give
        // "present, 300 bytes".
        testsupport::writeAll(dir.filePath(QStringLiteral("bin/bank.bin")), QByteArray(300, '\x5A'));
        testsupport::writeAll(dir.filePath(QStringLiteral("Ethernet_Update.xml")), job);
        const ToolRun run = runTool(dir.path());
        QCOMPARE(run.exitCode, 0);
        // A good job must produce no error text at all.
        QCOMPARE(run.err, QByteArray());
        // Each printed line comes from the job: the title; the device address and its three ports;
        // the protection address and word; and one line per operation built from the file name,
        // the bank type, the start address, Ope_Read_Back 0 as "no" and Ope_GoToApp_After 1 as
        // "yes".
        const QByteArray expected =
            "Job: Nexaro - CF40920 Ethernet Update\n"
            "Device: 10.0.0.7 (application port 10000, boot ports 2008 and 2007)\n"
            "Protection check: the word at 0x78000 must be 0x40920E01\n"
            "Operation 1 of 1: write " + dir.filePath(QStringLiteral("bin/bank.bin")).toUtf8()
            + " (present, 300 bytes) into bank 2 at 0x64000; read back: no; "
              "back to the application afterwards: yes\n"
              "This stand-in sends nothing to the device.\n";
        // The whole output is compared exactly, so a line that is added, missing or out of order
        // fails the test.
        QCOMPARE(run.out, expected);
    }

    // What the configurator writes for each option is a job the program takes.
    void takesTheConfiguratorsJobs_data()
    {
        // option and readBack go into the job that the library writer produces; operations are the
        // operation lines the tool must print for that job.
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("readBack");
        QTest::addColumn<QStringList>("operations");
        // Option 0 gives two operations: the master simulator file into bank 1 at 0x8000 without
        // returning to the application, then the project bank file into bank 2 at 0x64000 with the
        // return. Neither file exists, hence "(missing)". The blank and the ampersand in "/p
        // q/P&1" must survive the XML round trip, so the tool has to print the "&" unescaped.
        QTest::newRow("0 read back")
            << 0 << true
            << QStringList {"Operation 1 of 2: write /m a/MASTER/Sim40920K.sim (missing) into bank 1 at 0x8000; "
                            "read back: yes; back to the application afterwards: no",
                            "Operation 2 of 2: write /p q/P&1/bin/bank.bin (missing) into bank 2 at 0x64000; "
                            "read back: yes; back to the application afterwards: yes"};
        // Option 1 writes only the master file, and since it is then the last operation it returns
        // to the application afterwards.
        QTest::newRow("1 no read back")
            << 1 << false
            << QStringList {"Operation 1 of 1: write /m a/MASTER/Sim40920K.sim (missing) into bank 1 at 0x8000; "
                            "read back: no; back to the application afterwards: yes"};
        // Option 2 writes only the project bank file, as in the hand-written job but with
        // read-back on.
        QTest::newRow("2 read back")
            << 2 << true
            << QStringList {"Operation 1 of 1: write /p q/P&1/bin/bank.bin (missing) into bank 2 at 0x64000; "
                            "read back: yes; back to the application afterwards: yes"};
    }
    void takesTheConfiguratorsJobs()
    {
        QFETCH(int, option);
        QFETCH(bool, readBack);
        QFETCH(QStringList, operations);
        QTemporaryDir dir;
        // Only the fields the dialog varies are set; every other field keeps the value
        // EthernetUpdateJob gives it.
        EthernetUpdateJob job;
        job.ipAddress = QStringLiteral("127.0.0.1");
        job.option = option;
        job.readBack = readBack;
        job.masterPath = QStringLiteral("/m a/MASTER");
        job.projPath = QStringLiteral("/p q/P&1");
        QString error;
        // The job is written where the tool will look for it, in the same folder that runTool
        // copies the program into.
        QVERIFY(writeEthernetUpdateFile(ethernetUpdateFilePath(dir.path()), job, &error));
        const ToolRun run = runTool(dir.path());
        QCOMPARE(run.exitCode, 0);
        // SkipEmptyParts drops the empty piece after the final newline.
        const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.mid(3, lines.size() - 4), operations);
    }

    void refusesAMalformedJob_data()
    {
        // Each row replaces every occurrence of `from` with `to` in the configuration job;
        // `reason` is text the error message must contain. The markers "ALL" and "CUT" are handled
        // in refusesAMalformedJob.
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not XML") << QByteArray("</Operations>") << QByteArray("</Operation>")
                                 << "not a valid XML file: line 1, column";
        // QByteArray::replace changes both the start and the end tag, so the XML stays well formed
        // and only the root name is wrong.
        QTest::newRow("other root") << QByteArray("Ethernet_Update>") << QByteArray("Serial_Update>")
                                    << "the root element is Serial_Update";
        // Removing Version makes Title the first child, which shows that the reader expects the
        // elements in a fixed order.
        QTest::newRow("missing element") << QByteArray("<Version>1000</Version>") << QByteArray()
                                         << "element Title found where Version belongs";
        QTest::newRow("unknown version") << QByteArray("<Version>1000") << QByteArray("<Version>2000")
                                         << "Version \"2000\" is not 1000";
        QTest::newRow("bad address") << QByteArray("10.0.0.7") << QByteArray("10.0.0.")
                                     << "IP_Address_Dev \"10.0.0.\" is not a dotted IPv4 address";
        // 70000 is above 65535, the largest port number.
        QTest::newRow("port out of range") << QByteArray("<Boot_Port>2008") << QByteArray("<Boot_Port>70000")
                                           << "Boot_Port \"70000\" is not a port number";
        // Only the case of the hex digits differs, and the tool refuses the lower-case form; only
        // the start of the message is checked.
        QTest::newRow("lower-case protection") << QByteArray("0x40920E01") << QByteArray("0x40920e01")
                                               << "Protection \"0x40920e01\" is not";
        QTest::newRow("attribute") << QByteArray("<Title>") << QByteArray("<Title lang=\"en\">")
                                   << "Title has attributes";
        // An unknown empty element placed before the first Operation is refused, not skipped.
        QTest::newRow("stray element") << QByteArray("<Operations><Operation>")
                                       << QByteArray("<Operations><X/><Operation>")
                                       << "Operations: unexpected element X";
        // "CUT" keeps the job up to <Operations> and appends the replacement, leaving an
        // Operations element with no Operation in it.
        QTest::newRow("no operation") << QByteArray("CUT") << QByteArray("<Operations></Operations></Ethernet_Update>")
                                      << "Operations must hold one or two Operation elements, not 0";
        // Swapping two neighbouring elements inside the operation shows the fixed order is also
        // kept there, and the message gains an "operation 1: " prefix.
        QTest::newRow("element out of order")
            << QByteArray("<Ope_Port>2008</Ope_Port><Ope_Port_Sec>2007</Ope_Port_Sec>")
            << QByteArray("<Ope_Port_Sec>2007</Ope_Port_Sec><Ope_Port>2008</Ope_Port>")
            << "operation 1: Operation: element Ope_Port_Sec found where Ope_Port belongs";
        QTest::newRow("read-back flag") << QByteArray("<Ope_Read_Back>0") << QByteArray("<Ope_Read_Back>yes")
                                        << "operation 1: Ope_Read_Back \"yes\" is not 0 or 1";
        // A file name that is just a blank is refused like an empty one.
        QTest::newRow("empty file name") << QByteArray("BIN/bank.bin") << QByteArray(" ")
                                         << "operation 1: Ope_FileName \" \" is not a file name";
        QTest::newRow("empty file") << QByteArray("ALL") << QByteArray() << "not a valid XML file: line 1, column 0: Premature end of document";
        // The configurator's hardened reader: an outside entity is never
        // read, nor silently dropped (which made "1&e;000" read as 1000).
        QTest::newRow("DTD with an outside entity")
            << QByteArray("<Ethernet_Update><Version>1000")
            << QByteArray("<!DOCTYPE Ethernet_Update [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>"
                          "<Ethernet_Update><Version>1&e;000")
            << "not a valid XML file: line 1, column 1: document type declarations are not accepted";
        // 95 000 distinct, empty attributes on Title keep the XML well formed apart from their
        // number, which is about 93 times the limit of 1024.
        QByteArray attributes;
        for (int i = 0; i < 95000; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"\"";
        QTest::newRow("95 000 attributes") << QByteArray("<Title>") << "<Title" + attributes + ">"
                                           << "an element has more than 1024 attributes";
    }
    void refusesAMalformedJob()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, reason);
        QByteArray job = kConfigurationJob;
        // The two markers are checked before the plain replacement; "ALL" sets the job to `to`
        // alone, and "CUT" keeps only the part before <Operations>.
        if (from == "ALL")
            job = to;
        else if (from == "CUT") // everything from the operations on replaced
            job = job.left(job.indexOf("<Operations>")) + to;
        else
            job.replace(from, to);
        // Makes sure the row really changed the job; if `from` were not found, the job would stay
        // valid and the test would fail on the exit code for a misleading reason.
        QVERIFY(job != kConfigurationJob);
        QTemporaryDir dir;
        testsupport::writeAll(dir.filePath(QStringLiteral("Ethernet_Update.xml")), job);
        // The timer covers the whole run, including copying the program into the folder.
        QElapsedTimer timer;
        timer.start();
        const ToolRun run = runTool(dir.path());
        // Refused at once, not after seconds of parsing (95 000 attributes
        // took 12.5 s before the reader counted them first).
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        // A refused job ends with exit code 1 and prints nothing on standard output; the reason
        // goes to standard error only.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray());
        const QString err = QString::fromUtf8(run.err);
        // The message names the job file first and then states the reason, so both parts are
        // checked separately.
        QVERIFY2(err.contains(QLatin1String("Ethernet_Update.xml is not a valid Ethernet update job: ")), qPrintable(err));
        QVERIFY2(err.contains(reason), qPrintable(err));
    }

    // Without --batch the job is shown in the window module beside the
    // program, which brings the window toolkit with it; without the module,
    // or without a display, the job is printed with the reason.
    void showsTheJobInItsWindowModule()
    {
        QTemporaryDir dir;
        testsupport::writeAll(dir.filePath(QStringLiteral("Ethernet_Update.xml")), kConfigurationJob);
        const QString program = dir.filePath(QStringLiteral("Ethernet_Update"));
        // The window module is copied next to the program, where the program looks for it when
        // started without --batch.
        QVERIFY(QFile::copy(testsupport::binPath(QStringLiteral("Ethernet_Update")), program));
        QVERIFY(QFile::copy(testsupport::binPath(QStringLiteral("Ethernet_Update_Window.so")),
                            dir.filePath(QStringLiteral("Ethernet_Update_Window.so"))));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the window be created without a real display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(program, {});
        QVERIFY(p.waitForStarted());
        // On Linux, /proc/<pid>/maps lists every file the process has mapped, including loaded
        // libraries.
        const QString maps = QStringLiteral("/proc/%1/maps").arg(p.processId());
        const auto windowToolkitLoaded = [&] {
            QFile f(maps);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("libQt6Widgets");
        };
        // Polls for up to 20 seconds until the widgets library appears in the child, which shows
        // that the window module was loaded and brought the toolkit with it.
        QTRY_VERIFY_WITH_TIMEOUT(windowToolkitLoaded(), 20000);
        // The process is still running because the window stays open until its Close button is
        // pressed, so the test ends it with kill.
        QVERIFY(p.state() == QProcess::Running); // the window waits for its Close button
        p.kill();
        p.waitForFinished();
        // In window mode the job is shown in the window, not printed.
        QCOMPARE(p.readAllStandardOutput(), QByteArray());
    }

    void printsTheJobWithoutAWindow_data()
    {
        QTest::addColumn<bool>("display");
        QTest::addColumn<QByteArray>("reason");
        // With an offscreen display but no window module beside the program, the job is printed
        // and standard error starts with the reason the window could not be shown.
        QTest::newRow("no window module") << true << QByteArray("Ethernet_Update: cannot show a window (");
        // With no display at all, standard error is expected to stay empty.
        QTest::newRow("no display") << false << QByteArray();
    }
    void printsTheJobWithoutAWindow()
    {
        QFETCH(bool, display);
        QFETCH(QByteArray, reason);
        QTemporaryDir dir;
        testsupport::writeAll(dir.filePath(QStringLiteral("Ethernet_Update.xml")), kConfigurationJob);
        const QString program = dir.filePath(QStringLiteral("Ethernet_Update"));
        QVERIFY(QFile::copy(testsupport::binPath(QStringLiteral("Ethernet_Update")), program));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // All three variables are removed so that the test's own environment cannot give the child
        // a display or a platform.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        // Only the "no window module" row gets a platform back; it has a display but lacks the
        // module, because only the program is copied.
        if (display)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(program, {});
        // With no window to wait for, the program finishes on its own.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().startsWith("Job: Nexaro - CF40920 Ethernet Update\n"));
        const QByteArray err = p.readAllStandardError();
        // An empty reason means standard error must be empty; otherwise it must begin with the
        // reason.
        QVERIFY2(reason.isEmpty() ? err.isEmpty() : err.startsWith(reason), err.constData());
    }

    void missingJobFile()
    {
        QTemporaryDir dir;
        // The folder holds only the program that runTool copies in, so the job file is missing;
        // the tool exits with 1 and names the path it tried.
        const ToolRun run = runTool(dir.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.startsWith("Cannot read " + dir.filePath(QStringLiteral("Ethernet_Update.xml")).toUtf8()),
                 run.err.constData());
    }
};

SINTARO_TEST_GUILESS_MAIN(TestEthernetUpdateTool)
#include "test_ethernet_update_tool.moc"
