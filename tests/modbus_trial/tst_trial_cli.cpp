// sintaro-cli trial end to end: a project on disk, simulated slaves on a
// real serial line, the program as a child process.
#include "ProjectBuilder.h"
#include "SlaveSim.h"
#include "ScriptSlave.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace imagetest;
using testsupport::runCli;

namespace {

const char *kSlaves = R"({"slaves": {"1": {"holding": {"0": [10, 20]}}, "2": {"inputs": {"0": [1, 0, 1]},
                                                                            "coils": {"0": [0, 1]}}}})";

Fields line(const QString &timeout = QStringLiteral("300"))
{
    // 115200 baud, RTU, no parity: what a pseudo-terminal takes.
    return withChanges(newProjectParameters(1), {{"Ser_TO", timeout}, {"Ser_CD", "5"}});
}

// The highest resident size the process `pid` has had so far, in KiB, as
// the kernel keeps it; -1 once it is gone.
qint64 peakResidentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

class TestTrialCli : public QObject {
    Q_OBJECT

private slots:
    void passAsTableAndJson();
    void silentSlaveAndCheckFailure();
    void oneRuleAndWrite();
    void usageAndPortErrors_data();
    void usageAndPortErrors();
    void ethernetHardwareTriesRtuWithEightBits();
    void portNameFromTheWorkingFolder();
    void nothingSentForUnknownTypeOrOddCoilValue();
    void signalEndsTheTrialInOrder_data();
    void signalEndsTheTrialInOrder();
    void frameLogAndCountersShowTheLine();
    void scanFindsTheSlaves();
    void signalEndsTheScanInOrder_data();
    void signalEndsTheScanInOrder();
    void echoingAdapter();
    void echoOneByteOffIsNoEcho();
    void portTheUserMayNotOpen();
    void parametersThatFailTheCheckAreNotTried_data();
    void parametersThatFailTheCheckAreNotTried();
    void frameLogOnlyInARegularFile_data();
    void frameLogOnlyInARegularFile();
    void longRunsStayFlat_data();
    void longRunsStayFlat();
    void disabledRulesRunWithoutEthernet();
    void everyCommandNamesTheImagesRules_data();
    void everyCommandNamesTheImagesRules();
};

// Cells as spreadsheets write them (" Y", "y", " Input Register ",
// " Coil Status") and a disabled rule, on both hardware types: show-image
// of the compiled image, map, tags, the report and the requests the trial
// sends name exactly the same rules. The expected records are worked out
// by hand: hardware without Ethernet runs every row, with Ethernet only the
// enabled ones; a single coil is written with function 5, and the trial
// probes it by reading it (function 1).
void TestTrialCli::everyCommandNamesTheImagesRules_data()
{
    QTest::addColumn<int>("hardware");
    QTest::addColumn<QStringList>("records");  // show-image's rules: slave, function (layout A writes: kind byte), address, points, position
    QTest::addColumn<QStringList>("mapped");   // map --csv: table,row,slave,function,addresses,first byte
    QTest::addColumn<QStringList>("requests"); // what the slaves received from the trial
    QTest::addColumn<QStringList>("tagged");   // the mnemonics the tags declare
    QTest::newRow("without Ethernet: every row runs")
        << 0
        << QStringList{"read s3 f4 a8 n1 p0", "read s4 f3 a0 n1 p2", "read s5 f3 a16 n2 p4",
                       "write s6 kind0x01 a1 n1 p0"}
        << QStringList{"read,1,3,4,8,0", "read,2,4,3,0,2", "read,3,5,3,16-17,4", "write,1,6,5,1,0"}
        << QStringList{"slave=3 function=4 address=8 count=1", "slave=4 function=3 address=0 count=1",
                       "slave=5 function=3 address=16 count=2", "slave=6 function=1 address=1 count=1"}
        << QStringList{"Flow", "Spare", "Level", "Pump"};
    QTest::newRow("with Ethernet: the disabled row is left out")
        << 1
        << QStringList{"read s3 f4 a8 n1 p0", "read s5 f3 a16 n2 p4", "write s6 f5 a1 n1 p0"}
        << QStringList{"read,1,3,4,8,0", "read,3,5,3,16-17,4", "write,1,6,5,1,0"}
        << QStringList{"slave=3 function=4 address=8 count=1", "slave=5 function=3 address=16 count=2",
                       "slave=6 function=1 address=1 count=1"}
        << QStringList{"Flow", "Level", "Pump"};
}

void TestTrialCli::everyCommandNamesTheImagesRules()
{
    QFETCH(int, hardware);
    QFETCH(QStringList, records);
    QFETCH(QStringList, mapped);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, tagged);
    SlaveSim sim(R"({"slaves": {"3": {"input_registers": {"8": 7}}, "4": {"holding": {"0": [1]}},
                                "5": {"holding": {"16": [2, 3]}}, "6": {"coils": {"1": [1]}}}})",
                 {"rtu", 115200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    TestProject project;
    project.parGen(withChanges(newProjectParameters(hardware), {{"Ser_TO", "300"}, {"Ser_CD", "5"}}));
    project.sdo({readRow({{"Enable", " Y"}, {"Slave_ID", "3"}, {"Type", " Input Register "}, {"Address_Mod", "8"},
                          {"Mnemonic", "Flow"}}),
                 readRow({{"Enable", "N"}, {"Slave_ID", "4"}, {"Address_Profi", "2"}, {"Mnemonic", "Spare"}}),
                 readRow({{"Enable", "y"}, {"Slave_ID", "5"}, {"Type", "holding register"}, {"Address_Mod", "16"},
                          {"NPoint", "2"}, {"Address_Profi", "4"}, {"Mnemonic", "Level"}})},
                {writeRow({{"Enable", " y"}, {"Slave_ID", "6"}, {"Type", " Coil Status"}, {"Address_Mod", "1"},
                           {"Bit", "0"}, {"Mnemonic", "Pump"}})});
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("bank.bin"));
    const auto compiled = runCli({"compile", project.path(), "--output", image});
    QVERIFY2(compiled.exitCode == 0, compiled.out + compiled.err);

    // The image, as show-image reads it back.
    const auto shown = runCli({"show-image", image});
    QCOMPARE(shown.exitCode, 0);
    static const QRegularExpression rule(QStringLiteral(
        R"(^  (?:record \d+: )?(read|write)\b.*slave ID (\d+), (?:function (\d+) \([^)]*\), )?address (\d+), )"
        R"(points (\d+), (?:position (\d+))?(?:.*kind byte (0x[0-9a-f]{2}))?)"));
    static const QRegularExpression position(QStringLiteral(R"(position (\d+))"));
    QStringList found;
    for (const QString &l : QString::fromUtf8(shown.out).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = rule.match(l);
        if (!m.hasMatch())
            continue;
        const QString function = m.captured(3).isEmpty() ? QStringLiteral("kind") + m.captured(7)
                                                         : QStringLiteral("f") + m.captured(3);
        found << QStringLiteral("%1 s%2 %3 a%4 n%5 p%6")
                     .arg(m.captured(1), m.captured(2), function, m.captured(4), m.captured(5),
                          position.match(l).captured(1));
    }
    QCOMPARE(found, records);

    // map names the same rules with the same values.
    const auto map = runCli({"map", project.path(), "--csv"});
    QStringList rules;
    for (const QString &l : QString::fromUtf8(map.out).split(QLatin1Char('\n'))) {
        const QStringList f = l.split(QLatin1Char(','));
        if (f.value(0) == QLatin1String("rule"))
            rules << QStringList{f[5], f[6], f[7], f[9], f[10], f[2]}.join(QLatin1Char(','));
    }
    QCOMPARE(rules, mapped);

    // The tags declare exactly those rules.
    const auto tags = runCli({"tags", project.path()});
    QCOMPARE(tags.exitCode, 0);
    for (const char *name : {"Flow", "Spare", "Level", "Pump"}) {
        const bool declared = tags.out.contains(QByteArray("    ") + name + " AT ");
        QVERIFY2(declared == tagged.contains(QLatin1String(name)), tags.out.constData());
    }

    // The report's process image names the rows that run, and only those
    // (its copy of the tables lists every row).
    const QString report = dir.filePath(QStringLiteral("report.html"));
    QCOMPARE(runCli({"report", project.path(), "--output", report}).exitCode, 0);
    const QByteArray page = testsupport::readAll(report);
    const QList<QPair<const char *, const char *>> labels{
        {"Flow", "Read row 1"}, {"Spare", "Read row 2"}, {"Level", "Read row 3"}, {"Pump", "Write row 1"}};
    for (const auto &[name, label] : labels)
        QCOMPARE(page.contains(label), tagged.contains(QLatin1String(name)));

    // The trial sends those rules and no other.
    const auto trial = runCli({"trial", project.path(), "--port", sim.masterPort()}, 20000);
    QVERIFY2(trial.exitCode == 0, trial.out + trial.err);
    QCOMPARE(sim.requests(), requests);
}

// Hardware without Ethernet runs every rule of its tables, so the trial
// sends the disabled one too and says why.
void TestTrialCli::disabledRulesRunWithoutEthernet()
{
    SlaveSim sim(kSlaves, {"rtu", 115200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    TestProject project;
    project.parGen(withChanges(newProjectParameters(0), {{"Ser_TO", "300"}, {"Ser_CD", "5"}}));
    project.sdo({readRow(), readRow({{"Enable", "N"}, {"Address_Mod", "1"}, {"Address_Profi", "2"}})}, {});
    const auto run = runCli({"trial", project.path(), "--port", sim.masterPort()});
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    QCOMPARE(sim.requests(), (QStringList{"slave=1 function=3 address=0 count=1", "slave=1 function=3 address=1 count=1"}));
    QVERIFY2(run.out.contains("- read 2: disabled in the table, but hardware without Ethernet runs every rule\n"),
             run.out.constData());
    QVERIFY2(!run.out.contains("- read 1: "), run.out.constData());
    const auto json = runCli({"trial", project.path(), "--port", sim.masterPort(), "--json"});
    const QJsonArray rules = QJsonDocument::fromJson(json.out).object().value("rules").toArray();
    QCOMPARE(rules.size(), 2);
    QVERIFY(!rules[0].toObject().contains("disabled_in_table"));
    QCOMPARE(rules[1].toObject().value("disabled_in_table").toBool(), true);
}

void TestTrialCli::passAsTableAndJson()
{
    SlaveSim sim(kSlaves, {"rtu", 115200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    TestProject project;
    project.parGen(line());
    project.sdo({readRow({{"NPoint", "2"}, {"Swap", "Y"}}),
                 readRow({{"Slave_ID", "2"}, {"Type", "Input Status"}, {"NPoint", "3"}, {"Address_Profi", "4"},
                          {"Bit", "2"}})},
                {writeRow({{"Slave_ID", "2"}, {"Type", "Coil Status"}, {"NPoint", "2"}, {"Bit", "0"}})});

    const auto table = runCli({"trial", project.path(), "--port", sim.masterPort()});
    QVERIFY2(table.exitCode == 0, table.err.constData());
    const QString out = QString::fromUtf8(table.out);
    QVERIFY2(out.contains(QRegularExpression(
                 R"(read 1 +1 +3 +0 +2 +\d+ +OK +10 20 +0: 0A 00 14 00\n)")),
             qPrintable(out));
    // Points 0 and 2 at bits 2 and 4 of byte 4.
    QVERIFY2(out.contains(QRegularExpression(R"(read 2 +2 +2 +0 +3 +\d+ +OK +1 0 1 +4: 14\n)")), qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression(R"(write 1 +2 +1 +0 +2 +\d+ +OK +0 1\n)")), qPrintable(out));

    const auto json = runCli({"trial", project.path(), "--port", sim.masterPort(), "--json", "--repeat", "2"});
    QCOMPARE(json.exitCode, 0);
    const QJsonObject doc = QJsonDocument::fromJson(json.out).object();
    const QJsonArray rules = doc.value("rules").toArray();
    QCOMPARE(rules.size(), 6);
    const QJsonObject first = rules[0].toObject();
    QCOMPARE(first.value("pass").toInt(), 1);
    QCOMPARE(first.value("table").toString(), QStringLiteral("read"));
    QCOMPARE(first.value("row").toInt(), 1);
    QCOMPARE(first.value("slave").toInt(), 1);
    QCOMPARE(first.value("function").toInt(), 3);
    QCOMPARE(first.value("address").toInt(), 0);
    QCOMPARE(first.value("points").toInt(), 2);
    QCOMPARE(first.value("result").toString(), QStringLiteral("ok"));
    QVERIFY(first.value("exception_code").isNull());
    QCOMPARE(first.value("values").toArray(), (QJsonArray{10, 20}));
    QCOMPARE(first.value("profibus_first").toInt(), 0);
    QCOMPARE(first.value("profibus_bytes").toString(), QStringLiteral("0A 00 14 00"));
    QVERIFY(first.value("ms").toInt(-1) >= 0);
    const QJsonObject probe = rules[2].toObject();
    QCOMPARE(probe.value("table").toString(), QStringLiteral("write"));
    QCOMPARE(probe.value("function").toInt(), 1);
    QVERIFY(probe.value("profibus_bytes").isNull());
    QCOMPARE(rules[5].toObject().value("pass").toInt(), 2);
    for (const QString &request : sim.requests())
        QVERIFY2(!request.contains(QRegularExpression("function=(5|6|15|16) ")), qPrintable(request));
}

void TestTrialCli::silentSlaveAndCheckFailure()
{
    SlaveSim sim(kSlaves, {"rtu", 115200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    TestProject project;
    project.parGen(line());
    project.sdo({readRow(), readRow({{"Slave_ID", "7"}, {"Address_Profi", "2"}}),
                 readRow({{"Address_Mod", "9"}, {"Address_Profi", "4"}}),
                 readRow({{"NPoint", "0"}, {"Address_Profi", "6"}})},
                {});
    const auto run = runCli({"trial", project.path(), "--port", sim.masterPort()});
    QCOMPARE(run.exitCode, 1);
    const QString out = QString::fromUtf8(run.out);
    QVERIFY2(out.contains(QRegularExpression(R"(read 2 +7 +3 +0 +1 +- +Time-out\n)")), qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression(R"(read 3 +1 +3 +9 +1 +\d+ +Exception 2: illegal data address\n)")),
             qPrintable(out));
    QVERIFY2(out.contains("Slaves that never answered: 7\n"), qPrintable(out));
    QVERIFY2(out.contains("- Slave 7 never answered: check its slave ID and its line settings\n"), qPrintable(out));
    QVERIFY2(out.contains("Not tried: read 4: "), qPrintable(out));

    const auto json = runCli({"trial", project.path(), "--port", sim.masterPort(), "--json"});
    QCOMPARE(json.exitCode, 1);
    const QJsonObject doc = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(doc.value("silent_slaves").toArray(), QJsonArray{7});
    QCOMPARE(doc.value("rules").toArray()[1].toObject().value("result").toString(), QStringLiteral("timeout"));
    QCOMPARE(doc.value("rules").toArray()[2].toObject().value("exception_code").toInt(), 2);
    QCOMPARE(doc.value("not_tried").toArray()[0].toObject().value("row").toInt(), 4);
}

void TestTrialCli::oneRuleAndWrite()
{
    SlaveSim sim(kSlaves, {"rtu", 115200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    TestProject project;
    project.parGen(line());
    project.sdo({readRow({{"Slave_ID", "7"}})},
                {writeRow({{"NPoint", "2"}}), writeRow({{"Enable", "N"}, {"Address_Profi", "4"}})});
    const auto one = runCli({"trial", project.path(), "--port", sim.masterPort(), "--rule", "write:1"});
    QVERIFY2(one.exitCode == 0, one.out.constData());
    QCOMPARE(sim.requests(), QStringList{"slave=1 function=3 address=0 count=2"});

    const auto write = runCli({"trial", project.path(), "--port", sim.masterPort(), "--write", "write:1=7,0x10"});
    QVERIFY2(write.exitCode == 0, write.out + write.err);
    QVERIFY2(write.out.contains("write 1: OK\n"), write.out.constData());
    QCOMPARE(sim.requests().last(), QStringLiteral("slave=1 function=16 address=0 count=2"));
    const auto back = runCli({"trial", project.path(), "--port", sim.masterPort(), "--rule", "write:1", "--json"});
    QCOMPARE(QJsonDocument::fromJson(back.out).object().value("rules").toArray()[0].toObject().value("values").toArray(),
             (QJsonArray{7, 16}));

    const auto disabled = runCli({"trial", project.path(), "--port", sim.masterPort(), "--rule", "write:2"});
    QCOMPARE(disabled.exitCode, 2);
    QVERIFY2(disabled.err.contains("write 2 is not an enabled rule"), disabled.err.constData());
    const auto wrongCount = runCli({"trial", project.path(), "--port", sim.masterPort(), "--write", "write:1=7"});
    QCOMPARE(wrongCount.exitCode, 2);
    QCOMPARE(sim.requests().size(), 3);
}

void TestTrialCli::usageAndPortErrors_data()
{
    QTest::addColumn<QStringList>("args"); // after "trial PROJECT"
    QTest::addColumn<QString>("message");
    QTest::newRow("no port") << QStringList{} << "needs --port PORT";
    QTest::newRow("missing device") << QStringList{"--port", "/nonexistent/ttyUSB9"}
                                    << "/nonexistent/ttyUSB9 cannot be opened: no such device";
    QTest::newRow("not a device") << QStringList{"--port", "/dev/null"} << "/dev/null cannot be opened: ";
    QTest::newRow("bad rule name") << QStringList{"--port", "/dev/null", "--rule", "read:0"} << "--rule needs read:N";
    QTest::newRow("bad repeat") << QStringList{"--port", "/dev/null", "--repeat", "0"} << "--repeat needs";
    QTest::newRow("write of a read rule") << QStringList{"--port", "/dev/null", "--write", "read:1=1"}
                                          << "--write needs write:N=VALUE";
    QTest::newRow("value too large") << QStringList{"--port", "/dev/null", "--write", "write:1=65536"}
                                     << "'65536' is not a value from 0 to 65535";
}

void TestTrialCli::usageAndPortErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    TestProject project;
    project.parGen(line());
    project.sdo({readRow()}, {writeRow()});
    const auto run = runCli(QStringList{"trial", project.path()} + args);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
}

// Hardware with Ethernet: the converter gets RTU and 8 data bits whatever
// Ser_Prot and Ser_DataBits hold, and so does the trial.
void TestTrialCli::ethernetHardwareTriesRtuWithEightBits()
{
    SlaveSim sim(kSlaves, {"rtu", 115200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    TestProject project;
    project.parGen(withChanges(line(), {{"Ser_Prot", "1"}, {"Ser_DataBits", "0"}}));
    project.sdo({readRow({{"NPoint", "2"}})}, {});
    const auto run = runCli({"trial", project.path(), "--port", sim.masterPort()});
    QVERIFY2(run.exitCode == 0, run.out + run.err);
    QVERIFY2(run.out.contains(": 115200 baud, 8 data bits, no parity, 1 stop bit, RTU; time-out 300 ms"),
             run.out.constData());
    QCOMPARE(sim.requests(), QStringList{"slave=1 function=3 address=0 count=2"});
}

// A Type that is no Modbus type is not tried (the converter would send
// function 0), and a coil value other than 0 and 1 is refused: nothing
// reaches the line for either.
void TestTrialCli::nothingSentForUnknownTypeOrOddCoilValue()
{
    SlaveSim sim(kSlaves, {"rtu", 115200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    TestProject project;
    project.parGen(line());
    project.sdo({readRow({{"Type", "Float"}})},
                {writeRow({{"Slave_ID", "2"}, {"Type", "Coil Status"}, {"NPoint", "2"}, {"Bit", "0"}})});
    const auto all = runCli({"trial", project.path(), "--port", sim.masterPort()});
    QCOMPARE(all.exitCode, 1);
    QVERIFY2(all.out.contains("Not tried: read 1: Error row 1!! [Modbus Read] Type must be Coil Status or Input "
                              "Status or Holding Register or Input Register\n"),
             all.out.constData());
    QCOMPARE(sim.requests(), QStringList{"slave=2 function=1 address=0 count=2"});

    const auto one = runCli({"trial", project.path(), "--port", sim.masterPort(), "--rule", "read:1"});
    QCOMPARE(one.exitCode, 1);
    QVERIFY2(one.err.contains("read 1 is not tried: Error row 1!! [Modbus Read] Type must be"), one.err.constData());

    const auto coil = runCli({"trial", project.path(), "--port", sim.masterPort(), "--write", "write:1=1,2"});
    QCOMPARE(coil.exitCode, 2);
    QVERIFY2(coil.err.contains("write 1 writes coils, which take 0 or 1; 2 is neither"), coil.err.constData());
    QCOMPARE(sim.requests().size(), 1);
}

// SIGINT, SIGTERM or SIGHUP while trying: the request on the line ends, the
// passes done are printed (complete JSON with --json), the port is let go,
// and the exit status is 128 + the signal. A signal the caller ignores
// stays ignored.
void TestTrialCli::signalEndsTheTrialInOrder_data()
{
    QTest::addColumn<int>("signo");
    QTest::addColumn<bool>("json");
    QTest::addColumn<int>("ignored"); // set to be ignored by the caller; 0 none
    QTest::newRow("SIGTERM, JSON") << int(SIGTERM) << true << 0;
    QTest::newRow("SIGINT, table") << int(SIGINT) << false << 0;
    QTest::newRow("SIGHUP, JSON") << int(SIGHUP) << true << 0;
    QTest::newRow("SIGTERM, SIGHUP ignored") << int(SIGTERM) << true << int(SIGHUP);
}

void TestTrialCli::signalEndsTheTrialInOrder()
{
    QFETCH(int, signo);
    QFETCH(bool, json);
    QFETCH(int, ignored);
    SlaveSim sim(kSlaves, {"rtu", 115200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    TestProject project;
    project.parGen(line());
    // Slave 7 is silent: most of the time the line waits on it.
    project.sdo({readRow({{"NPoint", "2"}}), readRow({{"Slave_ID", "7"}, {"Address_Profi", "4"}})}, {});
    QProcess cli;
    if (ignored != 0)
        cli.setChildProcessModifier([ignored] { std::signal(ignored, SIG_IGN); });
    QStringList args{"trial", project.path(), "--port", sim.masterPort(), "--repeat", "100000"};
    if (json)
        args << "--json";
    cli.start(testsupport::binPath("sintaro-cli"), args);
    QVERIFY(cli.waitForStarted(10000));
    // Two passes done, the third on its way.
    QTRY_VERIFY_WITH_TIMEOUT(sim.requests().size() >= 5, 15000);
    if (ignored != 0) {
        ::kill(pid_t(cli.processId()), ignored);
        QVERIFY(!cli.waitForFinished(500));
    }
    ::kill(pid_t(cli.processId()), signo);
    QVERIFY(cli.waitForFinished(5000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 128 + signo);
    const QByteArray out = cli.readAllStandardOutput();
    const QByteArray err = cli.readAllStandardError();
    QVERIFY2(err.contains("sintaro-cli trial: stopped by SIG"), err.constData());
    if (json) {
        QJsonParseError parsed;
        const QJsonObject doc = QJsonDocument::fromJson(out, &parsed).object();
        QVERIFY2(parsed.error == QJsonParseError::NoError, out.constData());
        const QJsonArray rules = doc.value("rules").toArray();
        QVERIFY(rules.size() >= 4);
        QCOMPARE(rules.size() % 2, 0); // whole passes only
        QCOMPARE(rules[0].toObject().value("result").toString(), QStringLiteral("ok"));
        QCOMPARE(doc.value("silent_slaves").toArray(), QJsonArray{7});
    } else {
        QVERIFY2(out.contains("Pass 2\n"), out.constData());
    }
    // The port is free again.
    QSerialPort again;
    again.setPortName(sim.masterPort());
    QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(again.errorString()));
}

// A name with a '/' is a path from the working folder, in the trial as in
// the updater.
void TestTrialCli::portNameFromTheWorkingFolder()
{
    SlaveSim sim(kSlaves, {"rtu", 115200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    TestProject project;
    project.parGen(line());
    project.sdo({readRow({{"NPoint", "2"}})}, {});
    QTemporaryDir work;
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("lines")));
    QVERIFY(QFile::link(sim.masterPort(), work.filePath(QStringLiteral("lines/slaves"))));
    QProcess cli;
    cli.setWorkingDirectory(work.path());
    cli.start(testsupport::binPath("sintaro-cli"), {"trial", project.path(), "--port", "lines/slaves"});
    QVERIFY(cli.waitForFinished(30000));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    QCOMPARE(sim.requests(), QStringList{"slave=1 function=3 address=0 count=2"});
}

// The frame log is the line itself: its TX lines are what the slave got,
// its RX lines what the slave sent, a late answer and noise included, each
// in words; the counters add up over the passes.
void TestTrialCli::frameLogAndCountersShowTheLine()
{
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    // Address 0: answers 7; 10: answers after the time-out; 20: exception 2;
    // slave 2: two bytes of nothing, then silence.
    ScriptSlave slave(pty.farEnd(), [](const QByteArray &frame, int) -> QList<ScriptSlave::Write> {
        const int id = quint8(frame[0]);
        const int address = quint8(frame[2]) << 8 | quint8(frame[3]);
        if (id == 2)
            return {{2, QByteArray::fromHex("00FF")}};
        if (address == 0)
            return {{2, ScriptSlave::readReply(1, {7})}};
        if (address == 10)
            return {{150, ScriptSlave::readReply(1, {1010})}};
        return {{2, ScriptSlave::withCrc(QByteArray::fromHex("018302"))}};
    });
    QVERIFY(slave.ok());
    TestProject project;
    project.parGen(line(QStringLiteral("100")));
    project.sdo({readRow(), readRow({{"Address_Mod", "10"}, {"Address_Profi", "2"}}),
                 readRow({{"Address_Mod", "20"}, {"Address_Profi", "4"}}),
                 readRow({{"Slave_ID", "2"}, {"Address_Mod", "30"}, {"Address_Profi", "6"}})},
                {});
    const QString log = pty.file(QStringLiteral("frames.log"));
    const auto run
        = runCli({"trial", project.path(), "--port", pty.nearEnd(), "--repeat", "2", "--json", "--frames", log});
    QCOMPARE(run.exitCode, 1);

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    static const QRegularExpression shape(
        QStringLiteral(R"(^(\d+\.\d{3}) (TX|RX) ((?:[0-9A-F]{2} )*[0-9A-F]{2})  (\S.*)$)"));
    QByteArray tx;
    QByteArray rx;
    double lastMs = 0;
    for (const QString &l : lines) {
        const QRegularExpressionMatch m = shape.match(l);
        QVERIFY2(m.hasMatch(), qPrintable(l));
        QVERIFY2(m.captured(1).toDouble() >= lastMs, qPrintable(l)); // in the order on the line
        lastMs = m.captured(1).toDouble();
        (m.captured(2) == QLatin1String("TX") ? tx : rx) += QByteArray::fromHex(m.captured(3).toLatin1());
    }
    QCOMPARE(tx, slave.received());
    QCOMPARE(rx, slave.sent());
    QVERIFY2(lines[0].endsWith(
                 " TX 01 03 00 00 00 01 84 0A  slave 1, read holding registers, address 0, count 1, CRC ok"),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].endsWith(" RX 01 03 02 00 07 F9 86  slave 1, read holding registers, byte count 2, values 7, "
                               "CRC ok"),
             qPrintable(lines[1]));
    const QString all = lines.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(" RX 01 03 02 03 F2 39 31  slave 1, read holding registers, byte count 2, values 1010, "
                          "CRC ok, late: answers request 2\n"),
             qPrintable(all));
    QVERIFY2(all.contains(" RX 01 83 02 C0 F1  slave 1, read holding registers, exception 2 illegal data address, "
                          "CRC ok\n"),
             qPrintable(all));
    QVERIFY2(all.contains(" RX 00 FF  noise\n"), qPrintable(all));
    // The second pass's late answer names its own request (the probe one
    // address lower after exception 2 was asked once, in the first pass).
    QVERIFY2(all.contains(", late: answers request 7\n"), qPrintable(all));

    const QJsonObject doc = QJsonDocument::fromJson(run.out).object();
    const QJsonObject counters = doc.value("counters").toObject();
    const QJsonArray rules = counters.value("rules").toArray();
    QCOMPARE(rules.size(), 4);
    int requests = 0;
    for (const QJsonValue &v : rules) {
        QCOMPARE(v.toObject().value("requests").toInt(), 2);
        requests += v.toObject().value("requests").toInt();
    }
    QCOMPARE(requests, 2 * 4); // passes x rules
    const QJsonObject first = rules[0].toObject();
    QCOMPARE(first.value("table").toString(), QStringLiteral("read"));
    QCOMPARE(first.value("row").toInt(), 1);
    QCOMPARE(first.value("ok").toInt(), 2);
    QVERIFY(first.value("min_ms").toDouble(-1) >= 0);
    QVERIFY(first.value("max_ms").toDouble() >= first.value("mean_ms").toDouble());
    QCOMPARE(rules[1].toObject().value("timeout").toInt(), 2);
    QCOMPARE(rules[1].toObject().value("late").toInt(), 2);
    QCOMPARE(rules[2].toObject().value("exception").toInt(), 2);
    QCOMPARE(rules[3].toObject().value("bad_reply").toInt(), 2);
    QVERIFY(rules[3].toObject().value("min_ms").isNull());
    const QJsonArray slaves = counters.value("slaves").toArray();
    QCOMPARE(slaves.size(), 2);
    QCOMPARE(slaves[0].toObject().value("slave").toInt(), 1);
    QCOMPARE(slaves[0].toObject().value("requests").toInt(), 6);
    QCOMPARE(slaves[0].toObject().value("ok").toInt(), 2);
    QCOMPARE(slaves[0].toObject().value("exception").toInt(), 2);
    QCOMPARE(slaves[1].toObject().value("bad_reply").toInt(), 2);

    // As text after the last pass, and the log on standard error with "-".
    const auto text = runCli({"trial", project.path(), "--port", pty.nearEnd(), "--rule", "read:1", "--repeat", "3",
                              "--frames", "-"});
    QVERIFY2(text.exitCode == 0, text.out + text.err);
    QVERIFY2(text.out.contains("Counters: 3 sent, 3 answered, 0 errors, loss 0.0 %\n"), text.out.constData());
    QVERIFY2(QRegularExpression(R"(\nread 1 +3 +3 +0 +0 +0 +0 +\d+ +[\d.]+ +\d+\n)").match(text.out).hasMatch(),
             text.out.constData());
    QCOMPARE(text.err.count(" TX 01 03 00 00 00 01 84 0A  "), 3);
}

namespace {
// Slave 3 answers 42, slave 17 with exception 2; every other ID is silent.
QList<ScriptSlave::Write> threeAndSeventeen(const QByteArray &frame, int)
{
    const int id = quint8(frame[0]);
    if (id == 3)
        return {{1, ScriptSlave::readReply(3, {42})}};
    if (id == 17)
        return {{1, ScriptSlave::withCrc(QByteArray::fromHex("118302"))}};
    return {};
}
} // namespace

void TestTrialCli::scanFindsTheSlaves()
{
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    ScriptSlave slave(pty.farEnd(), threeAndSeventeen);
    QVERIFY(slave.ok());
    // A pseudo-terminal takes no parity: N instead of the default E.
    const auto json = runCli({"scan", "--port", pty.nearEnd(), "--ids", "1-20", "--parity", "N", "--timeout", "40",
                              "--json"});
    QVERIFY2(json.exitCode == 0, json.out + json.err);
    const QJsonObject doc = QJsonDocument::fromJson(json.out).object();
    const QJsonArray found = doc.value("found").toArray();
    QCOMPARE(found.size(), 2);
    const QJsonObject three = found[0].toObject();
    QCOMPARE(three.value("slave").toInt(), 3);
    QCOMPARE(three.value("baud").toInt(), 19200); // the Modbus default, but for the parity
    QCOMPARE(three.value("parity").toString(), QStringLiteral("N"));
    QCOMPARE(three.value("stop_bits").toInt(), 1);
    QCOMPARE(three.value("framing").toString(), QStringLiteral("RTU"));
    QCOMPARE(three.value("answer").toString(), QStringLiteral("ok"));
    QVERIFY(three.value("exception_code").isNull());
    QVERIFY(three.value("ms").toInt(-1) >= 0);
    const QJsonObject seventeen = found[1].toObject();
    QCOMPARE(seventeen.value("slave").toInt(), 17);
    QCOMPARE(seventeen.value("answer").toString(), QStringLiteral("exception"));
    QCOMPARE(seventeen.value("exception_code").toInt(), 2);
    QCOMPARE(doc.value("ids").toArray(), (QJsonArray{1, 20}));
    QCOMPARE(doc.value("tried").toArray().size(), 1);
    QCOMPARE(doc.value("garbled").toArray().size(), 0);
    // One read of one register at address 0 for each ID, in order; then
    // each slave found is asked who it is (its answers here are no identity).
    QByteArray expected;
    for (int id = 1; id <= 20; ++id)
        expected += ScriptSlave::withCrc(QByteArray(1, char(id)) + QByteArray::fromHex("0300000001"));
    for (const char *id : {"03", "11"}) {
        expected += ScriptSlave::withCrc(QByteArray::fromHex(id) + QByteArray::fromHex("11"));
        expected += ScriptSlave::withCrc(QByteArray::fromHex(id) + QByteArray::fromHex("2B0E0100"));
    }
    QCOMPARE(slave.received(), expected);
    QVERIFY(three.value("identity").isNull());
    QCOMPARE(three.value("late").toBool(true), false);
    QCOMPARE(doc.value("refused").toArray().size(), 0);
    QCOMPARE(doc.value("timeout_ms").toInt(), 40);

    const auto text = runCli({"scan", "--port", pty.nearEnd(), "--ids", "1-20", "--parity", "N", "--timeout", "40"});
    QVERIFY2(text.exitCode == 0, text.out + text.err);
    QVERIFY2(QRegularExpression(R"(\n3 +19200 +N +1 +RTU +\d+ +ok +-\n17 +19200 +N +1 +RTU +\d+ +present, exception 2 +-\n)")
                 .match(text.out)
                 .hasMatch(),
             text.out.constData());
    // The default parity was replaced on the command line; the hint says so.
    QVERIFY2(text.out.endsWith("\n- slave 3 answers at 19200 N 1: the Modbus default is 19200 E 1\n"),
             text.out.constData());
    QVERIFY2(text.err.contains("scanning 19200 N 1 (1 of 1): IDs 1 to 20\n"), text.err.constData());

    // Nobody at these IDs: exit 1; usage errors and a port that is not there: 2.
    const auto none = runCli({"scan", "--port", pty.nearEnd(), "--ids", "4-6", "--parity", "N", "--timeout", "20"});
    QCOMPARE(none.exitCode, 1);
    QVERIFY2(none.out.startsWith("No slave answered (IDs 4 to 6).\n"), none.out.constData());
    QCOMPARE(runCli({"scan", "--port", pty.nearEnd(), "--ids", "0-20"}).exitCode, 2);
    QCOMPARE(runCli({"scan", "--port", pty.nearEnd(), "--parity", "X"}).exitCode, 2);
    QCOMPARE(runCli({"scan", "--port", pty.nearEnd(), "--echo", "maybe"}).exitCode, 2);

    // A setting the port refuses (a pseudo-terminal refuses even parity) is
    // named and skipped; the scan goes on and ends as for the rest.
    const auto refused = runCli({"scan", "--port", pty.nearEnd(), "--ids", "2-4", "--parity", "E,N", "--timeout", "30"});
    QVERIFY2(refused.exitCode == 0, refused.out + refused.err);
    QVERIFY2(refused.out.contains("\nNot tried: 19200 E 1: the port refuses parity EVEN ("), refused.out.constData());
    QVERIFY2(refused.err.contains("sintaro-cli scan: 19200 E 1 skipped: the port refuses parity EVEN ("),
             refused.err.constData());
    QVERIFY2(QRegularExpression(R"(\n3 +19200 +N +1 +RTU +\d+ +ok +-\n)").match(refused.out).hasMatch(),
             refused.out.constData());
    const auto allRefused
        = runCli({"scan", "--port", pty.nearEnd(), "--ids", "2-4", "--parity", "E", "--timeout", "30", "--json"});
    QCOMPARE(allRefused.exitCode, 1);
    const QJsonArray refusedJson = QJsonDocument::fromJson(allRefused.out).object().value("refused").toArray();
    QCOMPARE(refusedJson.size(), 1);
    QCOMPARE(refusedJson[0].toObject().value("parity").toString(), QStringLiteral("E"));
    QVERIFY(refusedJson[0].toObject().value("reason").toString().startsWith(QStringLiteral("the port refuses parity EVEN")));
    const auto missing = runCli({"scan", "--port", "/nonexistent/ttyUSB7"});
    QCOMPARE(missing.exitCode, 2);
    QVERIFY2(missing.err.contains("/nonexistent/ttyUSB7 cannot be opened: no such device"), missing.err.constData());
}

// SIGINT, SIGTERM or SIGHUP in the middle of a scan: the request on the
// line ends, what was found so far is printed (complete JSON with --json),
// the adapter's latency timer gets its old value back, the port is let go,
// and the exit status is 128 + the signal. The timer lives in a sysfs of
// the test's own.
void TestTrialCli::signalEndsTheScanInOrder_data()
{
    QTest::addColumn<int>("signo");
    QTest::addColumn<bool>("json");
    QTest::newRow("SIGINT, table") << int(SIGINT) << false;
    QTest::newRow("SIGTERM, JSON") << int(SIGTERM) << true;
    QTest::newRow("SIGHUP, table") << int(SIGHUP) << false;
}

void TestTrialCli::signalEndsTheScanInOrder()
{
    QFETCH(int, signo);
    QFETCH(bool, json);
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    ScriptSlave slave(pty.farEnd(), threeAndSeventeen);
    QVERIFY(slave.ok());
    const QString device = QFileInfo(pty.nearEnd()).canonicalFilePath();
    QVERIFY(device.startsWith(QStringLiteral("/dev/")));
    const QString name = device.mid(5).replace(QLatin1Char('/'), QLatin1Char('!'));
    QTemporaryDir sysfs;
    const QString timer = sysfs.filePath(QStringLiteral("class/tty/%1/device/latency_timer").arg(name));
    QVERIFY(QDir().mkpath(QFileInfo(timer).path()));
    testsupport::writeAll(timer, "16\n");

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SER_UPDATE_TEST_SYSFS_ROOT"), sysfs.path());
    cli.setProcessEnvironment(env);
    // 247 IDs at 200 ms each: far longer than the test waits.
    QStringList args{"scan", "--port", pty.nearEnd(), "--parity", "N", "--timeout", "200"};
    if (json)
        args << "--json";
    cli.start(testsupport::binPath("sintaro-cli"), args);
    QVERIFY(cli.waitForStarted(10000));
    // Past slave 17: both found, the scan on its way through the silent IDs.
    QTRY_VERIFY_WITH_TIMEOUT(slave.received().size() >= 19 * 8, 20000);
    QCOMPARE(testsupport::readAll(timer), QByteArray("1"));
    ::kill(pid_t(cli.processId()), signo);
    QVERIFY(cli.waitForFinished(5000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 128 + signo);
    const QByteArray out = cli.readAllStandardOutput();
    const QByteArray err = cli.readAllStandardError();
    QVERIFY2(QRegularExpression(QStringLiteral("sintaro-cli scan: stopped by SIG[A-Z]+ after \\d+ of 247 requests\n$"))
                 .match(QString::fromUtf8(err))
                 .hasMatch(),
             err.constData());
    if (json) {
        QJsonParseError parsed;
        const QJsonObject doc = QJsonDocument::fromJson(out, &parsed).object();
        QVERIFY2(parsed.error == QJsonParseError::NoError, out.constData());
        QCOMPARE(doc.value("stopped_by").toString(), QStringLiteral("SIGTERM"));
        const QJsonArray found = doc.value("found").toArray();
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].toObject().value("slave").toInt(), 3);
        QCOMPARE(found[1].toObject().value("slave").toInt(), 17);
    } else {
        QVERIFY2(QRegularExpression(R"(\n3 +19200 +N +1 +RTU +\d+ +ok +-\n17 +19200 +N +1 +RTU +\d+ +present, exception 2 +-\n)")
                     .match(QString::fromUtf8(out))
                     .hasMatch(),
                 out.constData());
    }
    // The adapter as it was, and the port free again.
    QCOMPARE(testsupport::readAll(timer), QByteArray("16\n"));
    QSerialPort again;
    again.setPortName(pty.nearEnd());
    QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(again.errorString()));
}

// An adapter that echoes: each request comes back before the answer. The
// echo is skipped, logged as such, and named in a hint, in the trial and the scan.
void TestTrialCli::echoingAdapter()
{
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    ScriptSlave slave(pty.farEnd(), [](const QByteArray &frame, int request) {
        QList<ScriptSlave::Write> writes{{0, frame}};
        writes += threeAndSeventeen(frame, request);
        return writes;
    });
    QVERIFY(slave.ok());
    TestProject project;
    project.parGen(line(QStringLiteral("100")));
    project.sdo({readRow({{"Slave_ID", "3"}})}, {});
    const auto trial = runCli({"trial", project.path(), "--port", pty.nearEnd(), "--frames", "-"});
    QVERIFY2(trial.exitCode == 0, trial.out + trial.err);
    QVERIFY2(QRegularExpression(R"(read 1 +3 +3 +0 +1 +\d+ +OK +42)").match(trial.out).hasMatch(), trial.out.constData());
    QVERIFY2(trial.out.contains("echoes"), trial.out.constData());
    QVERIFY2(trial.err.contains(" RX 03 03 00 00 00 01 85 E8  slave 3, read holding registers, address 0, count 1, "
                                "CRC ok, echo\n"),
             trial.err.constData());

    const auto scan = runCli({"scan", "--port", pty.nearEnd(), "--ids", "1-5", "--parity", "N", "--timeout", "40"});
    QVERIFY2(scan.exitCode == 0, scan.out + scan.err);
    QVERIFY2(QRegularExpression(R"(\n3 +19200 +N +1 +RTU +\d+ +ok +-\n)").match(scan.out).hasMatch(), scan.out.constData());
    QVERIFY2(scan.out.contains("- the adapter echoes every request"), scan.out.constData());
}

// Only the request's exact bytes are an echo: one byte off, the same bytes
// are the slave's reply, which is wrong, and the rule is not OK.
void TestTrialCli::echoOneByteOffIsNoEcho()
{
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    ScriptSlave slave(pty.farEnd(), [](const QByteArray &frame, int request) {
        QByteArray almost = frame;
        almost[almost.size() - 1] = char(almost.back() ^ 0x01);
        QList<ScriptSlave::Write> writes{{0, almost}};
        writes += threeAndSeventeen(frame, request);
        return writes;
    });
    QVERIFY(slave.ok());
    TestProject project;
    project.parGen(line(QStringLiteral("100")));
    project.sdo({readRow({{"Slave_ID", "3"}})}, {});
    const auto trial = runCli({"trial", project.path(), "--port", pty.nearEnd(), "--frames", "-"});
    QVERIFY2(trial.exitCode == 1, trial.out + trial.err);
    QVERIFY2(!QRegularExpression(R"(read 1 .* OK )").match(trial.out).hasMatch(), trial.out.constData());
    QVERIFY2(!trial.out.contains("echoes"), trial.out.constData());
    QVERIFY2(!trial.err.contains(", echo\n"), trial.err.constData());
}

// A port the user may not open names its group and what to do, in the scan
// and the trial alike (one rule for every program). Run as nobody: the
// terminal (owner root, group tty, mode 0620) does not admit it.
void TestTrialCli::portTheUserMayNotOpen()
{
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv is needed to run as another user");
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    const QString device = QFileInfo(pty.nearEnd()).canonicalFilePath();
    const QString user = ::geteuid() == 0 ? QStringLiteral("nobody") : qEnvironmentVariable("USER");
    QStringList wrap;
    if (::geteuid() == 0) {
        // The group a USB adapter has on most systems.
        const struct group *dialout = ::getgrnam("dialout");
        if (!dialout)
            QSKIP("no group dialout on this system");
        QCOMPARE(::chown(QFile::encodeName(device).constData(), uid_t(-1), dialout->gr_gid), 0);
        QCOMPARE(::chmod(QFile::encodeName(device).constData(), 0660), 0);
        wrap = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    } else {
        QVERIFY(QFile::setPermissions(device, QFileDevice::Permissions()));
    }
    QFileInfo info(device);
    TestProject project;
    project.parGen(line());
    project.sdo({readRow()}, {});
    // Nobody may read the project in its temporary folder: the scan needs none.
    QProcess scan;
    scan.start(QStringLiteral("setpriv"), wrap + QStringList{testsupport::binPath(QStringLiteral("sintaro-cli")), "scan",
                                                              "--port", device, "--parity", "N"});
    QVERIFY(scan.waitForFinished(20000));
    QCOMPARE(scan.exitCode(), 2);
    const QString expected = QStringLiteral("sintaro-cli scan: %1 cannot be opened: permission denied: the port "
                                            "belongs to the group %2: `sudo usermod -aG %2 %3`, then log out and in "
                                            "again (or install the udev rule that comes with the program: "
                                            "install-udev-rule.sh)\n")
                                 .arg(device, info.group(), user);
    QCOMPARE(QString::fromUtf8(scan.readAllStandardError()), expected);
}

// A project whose parameters the parameter check refuses is not tried: the
// converter would not run them, and their waits would be endless (-1 on
// hardware with Ethernet is 4294967295 ms in the image) or minutes long.
// Exit status 2 with the check's message, at once, nothing on the line.
void TestTrialCli::parametersThatFailTheCheckAreNotTried_data()
{
    QTest::addColumn<int>("hardware");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    const QString timeout = QStringLiteral("Error Modbus Master!! TimeOut must be between 0 and 60000 milliseconds");
    QTest::newRow("time-out -1, with Ethernet") << 1 << "Ser_TO" << "-1" << timeout;
    QTest::newRow("time-out 70000, with Ethernet") << 1 << "Ser_TO" << "70000" << timeout;
    QTest::newRow("time-out -1, without Ethernet") << 0 << "Ser_TO" << "-1" << timeout;
    QTest::newRow("time-out 70000, without Ethernet") << 0 << "Ser_TO" << "70000" << timeout;
    QTest::newRow("time-out not a number") << 1 << "Ser_TO" << "fast" << timeout;
    QTest::newRow("delay 60001") << 1 << "Ser_CD" << "60001"
                                 << "Error Modbus Master!! Cyclic Delay must be between 0 and 60000 milliseconds";
    QTest::newRow("station address 0") << 0 << "Profi_ID" << "0" << "Error PROFIBUS!! ID Device must be between 1 and 125";
}

void TestTrialCli::parametersThatFailTheCheckAreNotTried()
{
    QFETCH(int, hardware);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    ScriptSlave slave(pty.farEnd(), [](const QByteArray &, int) -> QList<ScriptSlave::Write> {
        return {{1, ScriptSlave::readReply(1, {7})}};
    });
    QVERIFY(slave.ok());
    TestProject project;
    project.parGen(withChanges(newProjectParameters(hardware), {{"Ser_TO", "100"}, {"Ser_CD", "5"}, {field, value}}));
    project.sdo({readRow()}, {});
    QElapsedTimer clock;
    clock.start();
    for (const QStringList &more : {QStringList{}, QStringList{"--json"}, QStringList{"--write", "write:1=1"}}) {
        const auto run = runCli(QStringList{"trial", project.path(), "--port", pty.nearEnd()} + more, 10000);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(QString::fromUtf8(run.err), QStringLiteral("sintaro-cli trial: Not tried: %1\n").arg(message));
        QCOMPARE(run.out, QByteArray());
    }
    QVERIFY2(clock.elapsed() < 9000, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(50);
    QCOMPARE(slave.received(), QByteArray());

    // The bounds themselves are tried.
    project.parGen(withChanges(newProjectParameters(hardware), {{"Ser_TO", "60000"}, {"Ser_CD", "0"}}));
    const auto bound = runCli({"trial", project.path(), "--port", pty.nearEnd()});
    QVERIFY2(bound.exitCode == 0, bound.out + bound.err);
    QVERIFY2(bound.out.contains("; time-out 60000 ms, delay 0 ms\n"), bound.out.constData());
}

// The frame log goes only into a regular file or a new one, and only once
// the port is open: a link, a pipe, a device, a read-only file or a file of
// the project is refused with the reason before the port is touched, and a
// port that cannot be opened leaves yesterday's log as it was.
void TestTrialCli::frameLogOnlyInARegularFile_data()
{
    QTest::addColumn<QString>("what"); // what stands at the log's name
    QTest::addColumn<bool>("portOk");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // on standard error; "" none
    QTest::newRow("new file") << "new" << true << 0 << "";
    QTest::newRow("yesterday's log") << "file" << true << 0 << "";
    QTest::newRow("yesterday's log, mistyped port") << "file" << false << 2 << "cannot be opened";
    QTest::newRow("named pipe") << "fifo" << true << 2 << "cannot be written: it is a named pipe, not a regular file";
    QTest::newRow("link to a file") << "link" << true << 2 << "cannot be written: it is a link; name the file itself";
    QTest::newRow("dangling link") << "dangling" << true << 2
                                   << "cannot be written: it is a link; name the file itself";
    QTest::newRow("device") << "device" << true << 2 << "cannot be written: it is a device, not a regular file";
    QTest::newRow("folder") << "folder" << true << 2 << "cannot be written: it is a folder, not a regular file";
    QTest::newRow("the project's sdo.xml") << "sdo" << true << 2
                                           << "cannot be written: it is a file of the project, not a log";
    QTest::newRow("read-only file") << "readonly" << true << 2 << "cannot be written: the file is read-only";
    // The scan keeps to the same rules (its row names end in "scan").
    QTest::newRow("yesterday's log, scan") << "file" << true << 0 << "";
    QTest::newRow("yesterday's log, mistyped port, scan") << "file" << false << 2 << "cannot be opened";
    QTest::newRow("the project's sdo.xml, scan") << "sdo" << true << 2
                                                 << "cannot be written: it is a file of the project, not a log";
    QTest::newRow("named pipe, scan") << "fifo" << true << 2
                                      << "cannot be written: it is a named pipe, not a regular file";
}

void TestTrialCli::frameLogOnlyInARegularFile()
{
    QFETCH(QString, what);
    QFETCH(bool, portOk);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    ScriptSlave slave(pty.farEnd(), [](const QByteArray &, int) -> QList<ScriptSlave::Write> {
        return {{1, ScriptSlave::readReply(1, {7})}};
    });
    QVERIFY(slave.ok());
    TestProject project;
    project.parGen(line(QStringLiteral("100")));
    project.sdo({readRow()}, {});
    QTemporaryDir folder;
    const QByteArray yesterday("0.000 TX 01 03 00 00 00 01 84 0A  yesterday\n");
    const QString target = folder.filePath(QStringLiteral("target.log"));
    testsupport::writeAll(target, yesterday);
    QString log = folder.filePath(QStringLiteral("frames.log"));
    if (what == QLatin1String("file") || what == QLatin1String("readonly")) {
        testsupport::writeAll(log, yesterday);
        if (what == QLatin1String("readonly"))
            QVERIFY(QFile::setPermissions(log, QFileDevice::ReadOwner));
    } else if (what == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
    } else if (what == QLatin1String("link")) {
        QVERIFY(QFile::link(target, log));
    } else if (what == QLatin1String("dangling")) {
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("nowhere.log")), log));
    } else if (what == QLatin1String("device")) {
        log = QStringLiteral("/dev/null");
    } else if (what == QLatin1String("folder")) {
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("frames.log")));
    } else if (what == QLatin1String("sdo")) {
        log = project.file(QStringLiteral("sdo.xml"));
    }
    QByteArray before;
    if (what == QLatin1String("sdo"))
        before = testsupport::readAll(log);
    const QString port = portOk ? pty.nearEnd() : folder.filePath(QStringLiteral("ttyUSB9"));
    const bool scan = QString::fromLatin1(QTest::currentDataTag()).endsWith(QLatin1String(", scan"));
    const auto run = scan ? runCli({"scan", project.path(), "--port", port, "--ids", "1", "--frames", log}, 10000)
                          : runCli({"trial", project.path(), "--port", port, "--frames", log}, 10000);
    QVERIFY2(run.exitCode == exitCode, run.out + run.err);
    if (scan && message.isEmpty()) {
        // The scan's own first request, once; yesterday's lines are gone.
        const QByteArray written = testsupport::readAll(log);
        QVERIFY2(!written.contains("yesterday"), written.constData());
        QCOMPARE(written.count(" TX 01 03 00 00 00 01 84 0A  "), 1);
        return;
    }
    if (message.isEmpty())
        QCOMPARE(run.err, QByteArray());
    else
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());

    if (exitCode == 0) {
        // Yesterday's lines are gone; the run's are there, each once.
        const QByteArray written = testsupport::readAll(log);
        QVERIFY2(!written.contains("yesterday"), written.constData());
        QCOMPARE(written.count(" TX 01 03 00 00 00 01 84 0A  "), 1);
        QCOMPARE(written.count(" RX 01 03 02 00 07 F9 86  "), 1);
        return;
    }
    // Refused: nothing reached the line, and nothing was written anywhere.
    QTest::qWait(50);
    QCOMPARE(slave.received(), QByteArray());
    QCOMPARE(testsupport::readAll(target), yesterday);
    if (what == QLatin1String("file") || what == QLatin1String("readonly"))
        QCOMPARE(testsupport::readAll(log), yesterday);
    if (what == QLatin1String("sdo"))
        QCOMPARE(testsupport::readAll(log), before);
    if (what == QLatin1String("dangling"))
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("nowhere.log"))));
    if (what == QLatin1String("fifo"))
        QVERIFY(QFileInfo(log).exists() && !QFileInfo(log).isFile());
}

// --repeat keeps counters, not results: the memory after 6000 passes is
// that after 600, in text and in JSON, where each pass is written as it
// ends. One rule of 120 registers a pass, answered at once, the delay 0.
void TestTrialCli::longRunsStayFlat_data()
{
    QTest::addColumn<bool>("json");
    QTest::newRow("text") << false;
    QTest::newRow("JSON") << true;
}

void TestTrialCli::longRunsStayFlat()
{
#ifdef SINTARO_SANITIZE
    QSKIP("AddressSanitizer holds freed memory back for a while: memory is measured in the normal build");
#endif
    QFETCH(bool, json);
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    QList<int> values;
    for (int k = 0; k < 120; ++k)
        values << 1000 + k;
    const QByteArray reply = ScriptSlave::readReply(1, values);
    ScriptSlave slave(pty.farEnd(), [reply](const QByteArray &, int) -> QList<ScriptSlave::Write> {
        return {{0, reply}};
    });
    QVERIFY(slave.ok());
    TestProject project;
    // The slave answers at once; the time-out only has to hold on a busy
    // machine, where an answer may take longer than the line needs.
    project.parGen(withChanges(line(QStringLiteral("1000")), {{"Ser_CD", "0"}, {"Profi_NB_IN", "244"}}));
    project.sdo({readRow({{"NPoint", "120"}})}, {});
    QTemporaryDir folder;

    QMap<int, qint64> peakKb;
    for (int passes : {600, 6000}) {
        const QString outFile = folder.filePath(QStringLiteral("out-%1").arg(passes));
        QProcess cli;
        cli.setStandardOutputFile(outFile);
        QStringList args{"trial", project.path(), "--port", pty.nearEnd(), "--repeat", QString::number(passes)};
        if (json)
            args << "--json";
        cli.start(testsupport::binPath("sintaro-cli"), args);
        QVERIFY(cli.waitForStarted(10000));
        // The high-water mark only rises: its last reading before the end
        // holds the run's memory but for its last moments.
        qint64 peak = -1;
        while (!cli.waitForFinished(20)) {
            QVERIFY2(cli.state() != QProcess::NotRunning, qPrintable(cli.errorString()));
            peak = std::max(peak, peakResidentKb(cli.processId()));
        }
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        QVERIFY(peak > 0);
        peakKb.insert(passes, peak);

        const QByteArray out = testsupport::readAll(outFile);
        if (json) {
            QJsonParseError parsed;
            const QJsonObject doc = QJsonDocument::fromJson(out, &parsed).object();
            QVERIFY2(parsed.error == QJsonParseError::NoError, qPrintable(parsed.errorString()));
            const QJsonArray rules = doc.value("rules").toArray();
            QCOMPARE(rules.size(), passes);
            QCOMPARE(rules.last().toObject().value("pass").toInt(), passes);
            QCOMPARE(rules.last().toObject().value("values").toArray().size(), 120);
            QCOMPARE(doc.value("counters").toObject().value("rules").toArray()[0].toObject().value("ok").toInt(),
                     passes);
        } else {
            QVERIFY2(out.contains(QStringLiteral("\nPass %1\n").arg(passes).toUtf8()), out.right(2000).constData());
            QVERIFY2(out.contains(QStringLiteral("Counters: %1 sent, %1 answered, 0 errors, loss 0.0 %\n")
                                      .arg(passes)
                                      .toUtf8()),
                     out.right(2000).constData());
        }
    }
    // Keeping each result (about 1 KiB a pass in text, several in JSON)
    // would add 5 MiB and more over the 5400 passes between.
    const qint64 grown = peakKb[6000] - peakKb[600];
    QVERIFY2(grown < 1536, qPrintable(QStringLiteral("%1 KiB after 600 passes, %2 KiB after 6000")
                                          .arg(peakKb[600])
                                          .arg(peakKb[6000])));
}

SINTARO_TEST_MAIN(TestTrialCli)
#include "tst_trial_cli.moc"
