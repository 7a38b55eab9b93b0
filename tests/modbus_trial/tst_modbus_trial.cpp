// The rule trial's master: its frames, where the answers land in the
// PROFIBUS input area, the port settings it asks for, and whole passes
// against simulated slaves on a real serial line.
#include "RawSlave.h"
#include "ScriptSlave.h"
#include "SlaveSim.h"
#include "TestSupport.h"

#include "modbus_trial/ScanReport.h"
#include "modbus_trial/SlaveScan.h"
#include "modbus_trial/TrialCounters.h"
#include "modbus_trial/TrialReport.h"
#include "modbus_trial/TrialRunner.h"
#include "text/TextCatalogue.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>
#include <limits>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sintaro;
using namespace sintaro::trial;

namespace {

Access_Rule rule(const QString &slave, const QString &type, int address, int points, int position,
                 const QString &bit = QString(), const QString &swap = QStringLiteral("N"))
{
    Access_Rule r = Access_Rule::newRule();
    r.Slave_ID = slave;
    r.Type = type;
    r.Address_Mod = QString::number(address);
    r.NPoint = QString::number(points);
    r.PollTime = QStringLiteral("1000");
    r.MaxError = QStringLiteral("0");
    r.OnChange = QStringLiteral("N");
    r.OnCMD = QStringLiteral("N");
    r.ForceF15F16 = QStringLiteral("N");
    r.Address_Profi = QString::number(position);
    r.Bit = bit;
    r.Swap = swap;
    return r;
}

struct Project {
    AccessRuleTables tables = emptyAccessRuleTables();
    int hardwareType = 1;
    int reads = 0;
    int writes = 0;
    void read(const Access_Rule &r) { tables.read[reads++] = r; }
    void write(const Access_Rule &r) { tables.write[writes++] = r; }

    ProcessImageMap map() const
    {
        TextCatalogue texts;
        texts.Load_Default_Texts();
        RuleEditorParameters p;
        p.Hardware_Type = hardwareType;
        return buildProcessImageMap(tables, p, texts);
    }
    QList<TrialRule> rules() const
    {
        const ProcessImageMap m = map();
        for (const SetAsideRule &s : m.setAside)
            qWarning("rule %d set aside: %s", s.row, qPrintable(s.fault));
        return trialRules(m);
    }
};

TextCatalogue englishTexts()
{
    TextCatalogue texts;
    texts.Load_Default_Texts();
    return texts;
}

// Runs `passes` passes (or one write) and collects every result as it comes.
struct Run {
    QList<TrialResult> results;
    QList<QList<TrialResult>> passes;
    QList<qint64> at; // ms since the start, per result
    QString lost;
};

Run runPasses(TrialRunner &runner, const QList<TrialRule> &rules, int passes, int limitMs = 20000)
{
    Run run;
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&runner, &TrialRunner::ruleTried, &loop, [&](const TrialResult &r) {
        run.results << r;
        run.at << clock.elapsed();
    });
    QObject::connect(&runner, &TrialRunner::passFinished, &loop,
                     [&](int, const QList<TrialResult> &results) { run.passes << results; });
    QObject::connect(&runner, &TrialRunner::lineLost, &loop, [&](const QString &why) { run.lost = why; });
    QObject::connect(&runner, &TrialRunner::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    clock.start();
    runner.start(rules, passes);
    if (runner.isRunning())
        loop.exec();
    runner.stop();
    return run;
}

LineSettings quickLine(Framing framing, int baud, int timeoutMs = 300, int delayMs = 5)
{
    LineSettings s;
    s.framing = framing;
    s.baudRate = baud;
    s.timeoutMs = timeoutMs;
    s.cycleDelayMs = delayMs;
    return s;
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

} // namespace

class TestModbusTrial : public QObject {
    Q_OBJECT

private slots:
    void requestFrames_data();
    void requestFrames();
    void replies_data();
    void replies();
    void settingsFromParameters_data();
    void settingsFromParameters();
    void settingsFromProjectFile();
    void lateSlaveNeverLendsItsAnswer_data();
    void lateSlaveNeverLendsItsAnswer();
    void silenceBeforeEveryRequest_data();
    void silenceBeforeEveryRequest();
    void asciiReplyAfterNoise_data();
    void asciiReplyAfterNoise();
    void ruleWithoutModbusTypeSendsNothing();
    void coilsTakeOnlyZeroOrOne();
    void scanTellsGarbledFromFound();
    void projectFileThatIsNoFileIsNeverOpened_data();
    void projectFileThatIsNoFileIsNeverOpened();
    void portRefusesSetting_data();
    void portRefusesSetting();
    void placement_data();
    void placement();
    void everyReadFunction_data();
    void everyReadFunction();
    void exceptionsSilenceAndLateness();
    void replyPastTheTimeoutIsNamedLate();
    void writeProbeSendsNoWrite();
    void writeOnRequest();
    void badReplies_data();
    void badReplies();
    void stopEndsAtOnceAndPortReopens();
    void lineGoneEndsTheRun();
    void countsOfPartsAddUp();
    void echoingAdapterOnWrites_data();
    void echoingAdapterOnWrites();
    void answerAfterTheWaitIsLateWhenTheLoopWasBusy();
    void strayBytesAfterAnswersAreLogged();
    void scanMatchesAnswersBySlave_data();
    void scanMatchesAnswersBySlave();
    void scanNamesDoubledAndEveryIdDevices();
    void scanOnALineThatNeverFallsQuiet();
    void scanAsksWhoIsThere();
    void scanSkipsRefusedSettings();
    void waitsBoundedWhateverTheLine_data();
    void waitsBoundedWhateverTheLine();
    void summaryOfManyPassesStaysSmall();
};

// Frames worked out by hand: CRC-16 (polynomial 0xA001, start 0xFFFF) low
// byte first; LRC the two's complement of the byte sum, in hexadecimal. The
// first two are the protocol's own textbook examples.
void TestModbusTrial::requestFrames_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<int>("slave");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("RTU holding registers") << int(Framing::Rtu) << 1 << 3 << 0 << 2 << hex("010300000002C40B");
    QTest::newRow("RTU coils") << int(Framing::Rtu) << 17 << 1 << 19 << 37 << hex("1101001300250E84");
    QTest::newRow("ASCII holding registers") << int(Framing::Ascii) << 1 << 3 << 0 << 2
                                             << QByteArray(":010300000002FA\r\n");
    QTest::newRow("ASCII input registers") << int(Framing::Ascii) << 247 << 4 << 0x1234 << 10
                                           << QByteArray(":F7041234000AB5\r\n");
}

void TestModbusTrial::requestFrames()
{
    QFETCH(int, framing);
    QFETCH(int, slave);
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(QByteArray, frame);
    const QModbusRequest request{QModbusPdu::FunctionCode(function), quint16(address), quint16(count)};
    QCOMPARE(encodeRequest(Framing(framing), slave, request).toHex(' '), frame.toHex(' '));
}

void TestModbusTrial::replies_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QByteArray>("data");
    const int complete = int(FrameState::Complete);
    QTest::newRow("RTU two registers") << int(Framing::Rtu) << hex("010304000A0014DA3E") << complete
                                       << int(ReplyFault::None) << hex("04000A0014");
    QTest::newRow("RTU wrong checksum") << int(Framing::Rtu) << hex("010304000A0014DA3F") << complete
                                        << int(ReplyFault::Checksum) << QByteArray();
    QTest::newRow("RTU half a reply") << int(Framing::Rtu) << hex("010304000A") << int(FrameState::Incomplete)
                                      << int(ReplyFault::None) << QByteArray();
    QTest::newRow("RTU exception 2") << int(Framing::Rtu) << hex("018302C0F1") << complete << int(ReplyFault::None)
                                     << hex("02");
    QTest::newRow("RTU another slave") << int(Framing::Rtu) << hex("020304000100021932") << complete
                                       << int(ReplyFault::OtherSlave) << QByteArray();
    QTest::newRow("RTU another function") << int(Framing::Rtu) << hex("010404000A0014DB89") << complete
                                          << int(ReplyFault::Function) << QByteArray();
    QTest::newRow("ASCII two registers") << int(Framing::Ascii) << QByteArray(":010304000A0014DA\r\n") << complete
                                         << int(ReplyFault::None) << hex("04000A0014");
    QTest::newRow("ASCII wrong LRC") << int(Framing::Ascii) << QByteArray(":010304000A0014DB\r\n") << complete
                                     << int(ReplyFault::Checksum) << QByteArray();
    QTest::newRow("ASCII without its end") << int(Framing::Ascii) << QByteArray(":010304000A00") << int(FrameState::Incomplete)
                                           << int(ReplyFault::None) << QByteArray();
    // Bytes before the ':' are noise (a driver switching on): a frame may
    // still follow, so they are named only at the time-out.
    QTest::newRow("ASCII no colon yet") << int(Framing::Ascii) << QByteArray("010304\r\n")
                                        << int(FrameState::Incomplete) << int(ReplyFault::None) << QByteArray();
    QTest::newRow("ASCII after a NUL") << int(Framing::Ascii) << QByteArray("\0:010304000A0014DA\r\n", 20)
                                       << complete << int(ReplyFault::None) << hex("04000A0014");
    QTest::newRow("ASCII after a line feed") << int(Framing::Ascii) << QByteArray("\n\r:010304000A0014DA\r\n")
                                             << complete << int(ReplyFault::None) << hex("04000A0014");
    QTest::newRow("ASCII not hexadecimal") << int(Framing::Ascii) << QByteArray(":0103XY000A0014DA\r\n")
                                           << int(FrameState::Broken) << int(ReplyFault::Broken) << QByteArray();
}

void TestModbusTrial::replies()
{
    QFETCH(int, framing);
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    QFETCH(int, fault);
    QFETCH(QByteArray, data);
    const DecodedReply reply = decodeReply(Framing(framing), bytes, 1, 3);
    QCOMPARE(int(reply.state), state);
    QCOMPARE(int(reply.fault), fault);
    if (state == int(FrameState::Complete)) {
        QCOMPARE(reply.frameBytes, int(bytes.size()));
        if (fault == int(ReplyFault::None))
            QCOMPARE(reply.response.data().toHex(' '), data.toHex(' '));
    }
}

// The line the converter is given, read from the image the parameters
// compile to: layout A follows the protocol and the data bits; layout B
// (hardware with Ethernet) stores no framing and fixed 8 data bits.
void TestModbusTrial::settingsFromParameters_data()
{
    QTest::addColumn<int>("hardware");
    QTest::addColumn<QStringList>("values"); // Ser_Baud, Ser_Par, Ser_StopBits, Ser_DataBits, Ser_Prot, Ser_TO, Ser_CD
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("framing");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("delay");
    QTest::addColumn<QString>("error"); // a part of the reason when the line cannot be had
    const int rtu = int(Framing::Rtu), ascii = int(Framing::Ascii);
    const int none = int(QSerialPort::NoParity), even = int(QSerialPort::EvenParity), odd = int(QSerialPort::OddParity);
    QTest::newRow("new project") << 0 << QStringList{"7", "0", "0", "1", "0", "1000", "100"} << 115200 << none << 1
                                 << 8 << rtu << 1000 << 100 << QString();
    QTest::newRow("1200 even two stop bits") << 0 << QStringList{"0", "1", "1", "1", "0", "50", "0"} << 1200 << even
                                             << 2 << 8 << rtu << 50 << 0 << QString();
    QTest::newRow("Modbus ASCII 7 odd") << 0 << QStringList{"3", "2", "0", "0", "1", "1000", "100"} << 9600 << odd
                                        << 1 << 7 << ascii << 1000 << 100 << QString();
    QTest::newRow("ASCII 8 bits") << 0 << QStringList{"4", "0", "0", "1", "4", "1000", "100"} << 19200 << none << 1
                                  << 8 << ascii << 1000 << 100 << QString();
    QTest::newRow("JBUS ignores 7 data bits") << 0 << QStringList{"5", "0", "0", "0", "2", "1000", "100"} << 38400
                                              << none << 1 << 8 << rtu << 1000 << 100 << QString();
    QTest::newRow("Binary is RTU") << 0 << QStringList{"6", "0", "0", "1", "3", "1000", "100"} << 57600 << none << 1
                                   << 8 << rtu << 1000 << 100 << QString();
    // The converter is given the low 16 bits of a time as they are.
    QTest::newRow("long time-out") << 0 << QStringList{"7", "0", "0", "1", "0", "60001", "0"} << 115200 << none << 1
                                   << 8 << rtu << 60001 << 0 << QString();
    QTest::newRow("delay not a number") << 0 << QStringList{"7", "0", "0", "1", "0", "1000", "x"} << 0 << 0 << 0 << 0
                                        << 0 << 0 << 0 << QStringLiteral("Ser_CD");
    // Hardware with Ethernet: RTU and 8 data bits whatever the protocol says.
    QTest::newRow("Ethernet, Modbus ASCII 7 bits") << 1 << QStringList{"3", "0", "0", "0", "1", "100", "10"} << 9600
                                                   << none << 1 << 8 << rtu << 100 << 10 << QString();
    QTest::newRow("Ethernet, ASCII even two stop bits") << 1 << QStringList{"4", "1", "1", "0", "4", "1000", "100"}
                                                        << 19200 << even << 2 << 8 << rtu << 1000 << 100 << QString();
    QTest::newRow("Ethernet, odd") << 1 << QStringList{"7", "2", "0", "1", "0", "1000", "100"} << 115200 << odd << 1
                                   << 8 << rtu << 1000 << 100 << QString();
    // Layout B's own defaults for texts that are not numbers.
    QTest::newRow("Ethernet, times not numbers") << 1 << QStringList{"7", "0", "0", "1", "0", "y", "x"} << 115200
                                                 << none << 1 << 8 << rtu << 1000 << 100 << QString();
}

void TestModbusTrial::settingsFromParameters()
{
    QFETCH(int, hardware);
    QFETCH(QStringList, values);
    QFETCH(QString, error);
    ParameterSet p;
    p.setChoice(Param::Hardware_Type, hardware);
    p.setChoice(Param::Ser_Baud, values[0].toInt());
    p.setChoice(Param::Ser_Par, values[1].toInt());
    p.setChoice(Param::Ser_StopBits, values[2].toInt());
    p.setChoice(Param::Ser_DataBits, values[3].toInt());
    p.setChoice(Param::Ser_Prot, values[4].toInt());
    p.setNumber(Param::Ser_TO, values[5]);
    p.setNumber(Param::Ser_CD, values[6]);
    QString why;
    const std::optional<LineSettings> s = lineSettings(p, &why);
    if (!error.isEmpty()) {
        QVERIFY(!s);
        QVERIFY2(why.contains(error), qPrintable(why));
        return;
    }
    QVERIFY2(s, qPrintable(why));
    QTEST(int(s->baudRate), "baud");
    QTEST(int(s->parity), "parity");
    QTEST(int(s->stopBits), "stopBits");
    QTEST(int(s->dataBits), "dataBits");
    QTEST(int(s->framing), "framing");
    QTEST(s->timeoutMs, "timeout");
    QTEST(s->cycleDelayMs, "delay");
}

// The project's own ParGen.xml, hand-edited values included, reaches the
// trial as the compiler reads it; no file gives the new-project line.
void TestModbusTrial::settingsFromProjectFile()
{
    QTemporaryDir dir;
    QString error;
    const std::optional<LineSettings> none = loadLineSettings(dir.path(), &error);
    QVERIFY2(none, qPrintable(error));
    QCOMPARE(*none, LineSettings{});
    testsupport::writeAll(dir.filePath(QStringLiteral("pargen.xml")),
                          "<Par_Gen><Hardware_Type>1</Hardware_Type><Ser_Baud>9</Ser_Baud><Ser_Prot>1</Ser_Prot>"
                          "<Ser_DataBits>0</Ser_DataBits><Ser_TO>250</Ser_TO></Par_Gen>");
    const std::optional<LineSettings> b = loadLineSettings(dir.path(), &error);
    QVERIFY2(b, qPrintable(error));
    // Layout B: an index outside the list is 9600; the missing delay 100.
    QCOMPARE(b->baudRate, 9600);
    QCOMPARE(b->framing, Framing::Rtu);
    QCOMPARE(int(b->dataBits), 8);
    QCOMPARE(b->timeoutMs, 250);
    QCOMPARE(b->cycleDelayMs, 100);
    testsupport::writeAll(dir.filePath(QStringLiteral("pargen.xml")),
                          "<Par_Gen><Hardware_Type>0</Hardware_Type><Ser_Baud>9</Ser_Baud><Ser_Par>0</Ser_Par>"
                          "<Ser_TO>250</Ser_TO><Ser_CD>0</Ser_CD><Ser_Type>0</Ser_Type><Ser_Prot>0</Ser_Prot>"
                          "<Profi_ID>1</Profi_ID><Profi_Baud>10</Profi_Baud><Profi_NB_IN>8</Profi_NB_IN>"
                          "<Profi_NB_OUT>8</Profi_NB_OUT></Par_Gen>");
    // Layout A stores the index as it is: no baud rate the trial could use.
    QVERIFY(!loadLineSettings(dir.path(), &error));
    QVERIFY2(error.contains(QStringLiteral("baud rate index 9")), qPrintable(error));
}

// A pseudo-terminal refuses parity: the port is not used, and the user
// learns which setting it refused.
void TestModbusTrial::portRefusesSetting_data()
{
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<QString>("named");
    QTest::newRow("even parity") << int(QSerialPort::EvenParity) << 8 << "parity EVEN";
    QTest::newRow("7 data bits, odd parity") << int(QSerialPort::OddParity) << 7 << "7 data bits";
    QTest::newRow("no parity") << int(QSerialPort::NoParity) << 8 << QString();
}

void TestModbusTrial::portRefusesSetting()
{
    QFETCH(int, parity);
    QFETCH(int, dataBits);
    QFETCH(QString, named);
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    LineSettings s;
    s.parity = QSerialPort::Parity(parity);
    s.dataBits = QSerialPort::DataBits(dataBits);
    QSerialPort port;
    QString error;
    const bool opened = openLine(port, pty.nearEnd(), s, &error);
    if (named.isEmpty()) {
        QVERIFY2(opened, qPrintable(error));
        QCOMPARE(port.baudRate(), 115200);
        return;
    }
    QVERIFY(!opened);
    QVERIFY2(error.contains(QStringLiteral("the port refuses ") + named), qPrintable(error));
    QVERIFY(!port.isOpen());
}

// Answers placed as the map places the rules, worked out by hand.
void TestModbusTrial::placement_data()
{
    QTest::addColumn<int>("hardwareType");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("bit");
    QTest::addColumn<QString>("swap");
    QTest::addColumn<QList<quint16>>("values");
    QTest::addColumn<int>("first");
    QTest::addColumn<QByteArray>("bytes");
    const QList<quint16> regs{0x1234, 0xABCD};
    const QList<quint16> bits{1, 0, 1, 1, 0, 0, 1, 0, 1, 1};
    QTest::newRow("registers, high byte first") << 1 << "Holding Register" << 6 << "" << "N" << regs << 6
                                                << hex("1234ABCD");
    QTest::newRow("registers swapped") << 0 << "Input Register" << 10 << "" << "Y" << regs << 10 << hex("3412CDAB");
    // Bits 3..12: points 0, 2, 3, 6, 8, 9 set -> bits 3, 5, 6, 9, 11, 12.
    QTest::newRow("coils from start bit 3") << 1 << "Coil Status" << 2 << "3" << "N" << bits << 2 << hex("681A");
    // Hardware without Ethernet: from bit 0 whatever the start bit says.
    QTest::newRow("coils, no start bit on type 0") << 0 << "Coil Status" << 2 << "3" << "N" << bits << 2
                                                   << hex("4D03");
    // Bits 6..15: points 0, 2, 3, 6, 8, 9 -> bits 6, 8, 9, 12, 14, 15.
    QTest::newRow("inputs from start bit 6") << 1 << "Input Status" << 0 << "6" << "N" << bits << 0 << hex("40D3");
}

void TestModbusTrial::placement()
{
    QFETCH(int, hardwareType);
    QFETCH(QString, type);
    QFETCH(int, position);
    QFETCH(QString, bit);
    QFETCH(QString, swap);
    QFETCH(QList<quint16>, values);
    Project project;
    project.hardwareType = hardwareType;
    project.read(rule(QStringLiteral("1"), type, 0, int(values.size()), position, bit, swap));
    const QList<TrialRule> rules = project.rules();
    QCOMPARE(rules.size(), 1);
    int first = -1;
    const QByteArray bytes = profibusBytes(rules[0], values, &first);
    QTEST(first, "first");
    QTEST(bytes, "bytes");
}

// Every read function on both framings and two baud rates: the values are
// the slaves' data, and the PROFIBUS bytes follow from them.
void TestModbusTrial::everyReadFunction_data()
{
    QTest::addColumn<QString>("framing");
    QTest::addColumn<int>("baud");
    QTest::newRow("RTU 19200") << "rtu" << 19200;
    QTest::newRow("RTU 115200") << "rtu" << 115200;
    QTest::newRow("ASCII 9600") << "ascii" << 9600;
    QTest::newRow("ASCII 115200") << "ascii" << 115200;
}

void TestModbusTrial::everyReadFunction()
{
    QFETCH(QString, framing);
    QFETCH(int, baud);
    SlaveSim sim(R"({"slaves": {"4": {"coils": {"0": [1, 0, 1, 1, 0, 0, 1, 0, 1, 1]},
                                      "inputs": {"20": [0, 1, 1, 0, 1]},
                                      "holding": {"100": [4660, 43981, 7]},
                                      "input_registers": {"200": [1, 65535]}}}})",
                 {framing, baud});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Project project;
    project.read(rule("4", "Coil Status", 0, 10, 0, "3"));
    project.read(rule("4", "Input Status", 20, 5, 4, "6"));
    project.read(rule("4", "Holding Register", 100, 3, 6));
    project.read(rule("4", "Input Register", 200, 2, 12, QString(), "Y"));
    const QList<TrialRule> rules = project.rules();
    QCOMPARE(rules.size(), 4);

    TrialRunner runner;
    QString error;
    QVERIFY2(runner.open(sim.masterPort(), quickLine(framing == "ascii" ? Framing::Ascii : Framing::Rtu, baud), &error),
             qPrintable(error));
    const Run run = runPasses(runner, rules, 1);
    QCOMPARE(run.passes.size(), 1);
    const QList<TrialResult> &r = run.passes[0];
    QCOMPARE(r.size(), 4);
    for (const TrialResult &result : r)
        QVERIFY2(result.answered(), qPrintable(outcomeText(result, englishTexts())));
    QCOMPARE(r[0].rule.function, 1);
    QCOMPARE(r[0].values, (QList<quint16>{1, 0, 1, 1, 0, 0, 1, 0, 1, 1}));
    QCOMPARE(r[0].profibusFirst, 0);
    QCOMPARE(r[0].profibusBytes, hex("681A"));
    QCOMPARE(r[1].rule.function, 2);
    QCOMPARE(r[1].values, (QList<quint16>{0, 1, 1, 0, 1}));
    // Points 1, 2, 4 at bits 6 + k of byte 4: bits 7, 8, 10.
    QCOMPARE(r[1].profibusFirst, 4);
    QCOMPARE(r[1].profibusBytes, hex("8005"));
    QCOMPARE(r[2].rule.function, 3);
    QCOMPARE(r[2].values, (QList<quint16>{0x1234, 0xABCD, 7}));
    QCOMPARE(r[2].profibusFirst, 6);
    QCOMPARE(r[2].profibusBytes, hex("1234ABCD0007"));
    QCOMPARE(r[3].rule.function, 4);
    QCOMPARE(r[3].values, (QList<quint16>{1, 65535}));
    QCOMPARE(r[3].profibusFirst, 12);
    QCOMPARE(r[3].profibusBytes, hex("0100FFFF"));
    QVERIFY(summarizeTrial(r, runner.settings(), englishTexts()).allAnswered);
    QCOMPARE(sim.requests(), (QStringList{"slave=4 function=1 address=0 count=10",
                                          "slave=4 function=2 address=20 count=5",
                                          "slave=4 function=3 address=100 count=3",
                                          "slave=4 function=4 address=200 count=2"}));
}

// Exceptions by name, a slave that is not there, a slow one, and the hints.
void TestModbusTrial::exceptionsSilenceAndLateness()
{
    SlaveSim sim(R"({"slaves": {"1": {"holding": {"0": [5, 6, 7, 8]}, "input_registers": {"0": 1}},
                                "3": {"holding": {"0": 9}}},
                     "late_ms": {"3": 150},
                     "exceptions": [{"slave": 1, "function": 4, "address": 0, "code": 1},
                                    {"slave": 1, "function": 3, "address": 50, "code": 3}]})",
                 {"rtu", 115200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Project project;
    project.read(rule("1", "Holding Register", 1, 4, 0));  // 1..4: 4 is missing, 0..3 answers
    project.read(rule("1", "Input Register", 0, 1, 10));   // forced exception 1
    project.read(rule("1", "Holding Register", 50, 1, 12)); // forced exception 3
    project.read(rule("9", "Holding Register", 0, 1, 14));  // no such slave
    project.read(rule("3", "Holding Register", 0, 1, 16));  // late, within the time-out
    TrialRunner runner;
    QString error;
    const LineSettings line = quickLine(Framing::Rtu, 115200, 400, 20);
    QVERIFY2(runner.open(sim.masterPort(), line, &error), qPrintable(error));
    const Run run = runPasses(runner, project.rules(), 1);
    QCOMPARE(run.passes.size(), 1);
    const QList<TrialResult> &r = run.passes[0];
    QCOMPARE(r.size(), 5);
    const TextCatalogue texts = englishTexts();
    QCOMPARE(outcomeText(r[0], texts), QStringLiteral("Exception 2: illegal data address"));
    QVERIFY(r[0].answersOneLower);
    QCOMPARE(outcomeText(r[1], texts), QStringLiteral("Exception 1: illegal function"));
    QCOMPARE(outcomeText(r[2], texts), QStringLiteral("Exception 3: illegal data value"));
    QCOMPARE(r[3].outcome, Outcome::Timeout);
    QCOMPARE(outcomeText(r[3], texts), QStringLiteral("Time-out"));
    // The absent slave costs the time-out and the quiet line after it (one
    // more time-out, for a late answer to end), not more: from the previous
    // result, the pause, the request and the two waits.
    const qint64 waited = run.at[3] - run.at[2] - line.cycleDelayMs;
    QVERIFY2(waited >= 2 * line.timeoutMs && waited <= 2 * line.timeoutMs + 200, qPrintable(QString::number(waited)));
    QCOMPARE(r[4].outcome, Outcome::Ok);
    QCOMPARE(r[4].values, QList<quint16>{9});
    QVERIFY2(r[4].ms >= 140 && r[4].ms < line.timeoutMs, qPrintable(QString::number(r[4].ms)));

    const TrialSummary summary = summarizeTrial(r, line, texts);
    QCOMPARE(summary.silentSlaves, QList<int>{9});
    QVERIFY(!summary.allAnswered);
    QVERIFY2(summary.hints.contains(QStringLiteral(
                 "Slave 1 refuses address 1 but answers at address 0: its documentation may count addresses from 1; "
                 "a register list that counts from 1 is read right with Import... (count from 1) or rules import "
                 "--address-base 1")),
             qPrintable(summary.hints.join('\n')));
    QVERIFY(summary.hints.contains(
        QStringLiteral("Slave 1 does not know function 4: is the rule's type right (a coil read as a register)?")));
    QVERIFY(summary.hints.contains(QStringLiteral("Slave 9 never answered: check its slave ID and its line settings")));
}

// A reply that comes after the time-out is a time-out, and the user learns
// how late it came.
void TestModbusTrial::replyPastTheTimeoutIsNamedLate()
{
    // The reply comes a third of a time-out after the time-out, well before
    // the line's further wait of one time-out ends: room either side for a
    // busy machine (the simulated slave is a process of its own).
    const int timeoutMs = 300;
    const int lateMs = timeoutMs + timeoutMs / 3;
    SlaveSim sim(QStringLiteral(R"({"slaves": {"3": {"holding": {"0": 9}}, "4": {"holding": {"0": 10}}}, "late_ms": {"3": %1}})")
                     .arg(lateMs)
                     .toUtf8(),
                 {"rtu", 115200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Project project;
    project.read(rule("3", "Holding Register", 0, 1, 0));
    project.read(rule("4", "Holding Register", 0, 1, 2));
    TrialRunner runner;
    QString error;
    const LineSettings line = quickLine(Framing::Rtu, 115200, timeoutMs, 400);
    QVERIFY2(runner.open(sim.masterPort(), line, &error), qPrintable(error));
    const Run run = runPasses(runner, project.rules(), 1);
    QCOMPARE(run.passes.size(), 1);
    const QList<TrialResult> &r = run.passes[0];
    QCOMPARE(r[0].outcome, Outcome::Timeout);
    // Never sooner than the slave's delay (less the request's own time on
    // the line, which the answer time leaves out).
    const int requestMs = int((wireTimeUs(line, 8) + 999) / 1000);
    QVERIFY2(r[0].lateMs >= lateMs - requestMs, qPrintable(QString::number(r[0].lateMs)));
    QCOMPARE(outcomeText(r[0], englishTexts()),
             QStringLiteral("Time-out; late: answered after %1 ms").arg(r[0].lateMs));
    // The late reply is not taken for the next rule's.
    QCOMPARE(r[1].outcome, Outcome::Ok);
    QCOMPARE(r[1].values, QList<quint16>{10});
    const TrialSummary summary = summarizeTrial(r, line, englishTexts());
    QVERIFY(summary.silentSlaves.isEmpty());
    QVERIFY2(summary.hints.size() == 1 && summary.hints[0].startsWith(QStringLiteral("Slave 3 answered after "))
                 && summary.hints[0].endsWith(
                     QStringLiteral("later than the time-out of %1 ms: raise the time-out").arg(timeoutMs)),
             qPrintable(summary.hints.join('\n')));
}

// Write rules are tried by reading what they would write: nothing reaches
// a slave as a write request.
void TestModbusTrial::writeProbeSendsNoWrite()
{
    SlaveSim sim(R"({"slaves": {"1": {"holding": {"0": [11, 12, 13]}}, "5": {"coils": {"0": [1, 0, 1]}}}})",
                 {"rtu", 115200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Project project;
    project.write(rule("1", "Holding Register", 0, 3, 0));  // function 16
    project.write(rule("1", "Holding Register", 2, 1, 6));  // function 6
    project.write(rule("5", "Coil Status", 0, 3, 8, "0"));  // function 15
    Access_Rule single = rule("5", "Coil Status", 1, 1, 9, "0"); // function 5
    project.write(single);
    const QList<TrialRule> rules = project.rules();
    QCOMPARE(rules.size(), 4);
    QCOMPARE(rules[0].ruleFunction, 16);
    QCOMPARE(rules[1].ruleFunction, 6);
    QCOMPARE(rules[2].ruleFunction, 15);
    QCOMPARE(rules[3].ruleFunction, 5);
    TrialRunner runner;
    QString error;
    QVERIFY2(runner.open(sim.masterPort(), quickLine(Framing::Rtu, 115200), &error), qPrintable(error));
    const Run run = runPasses(runner, rules, 2);
    QCOMPARE(run.passes.size(), 2);
    for (const QList<TrialResult> &pass : run.passes) {
        QCOMPARE(pass.size(), 4);
        QCOMPARE(pass[0].values, (QList<quint16>{11, 12, 13}));
        QCOMPARE(pass[1].values, QList<quint16>{13});
        QCOMPARE(pass[2].values, (QList<quint16>{1, 0, 1}));
        QCOMPARE(pass[3].values, QList<quint16>{0});
        QCOMPARE(pass[0].profibusFirst, -1);
    }
    const QStringList requests = sim.requests();
    QCOMPARE(requests.size(), 8);
    for (const QString &line : requests)
        QVERIFY2(line.contains(QLatin1String("function=3 ")) || line.contains(QLatin1String("function=1 ")),
                 qPrintable(line));
}

// A value reaches a slave only on the explicit call, with the rule's own
// function.
void TestModbusTrial::writeOnRequest()
{
    SlaveSim sim(R"({"slaves": {"1": {"holding": {"0": [0, 0]}}, "5": {"coils": {"0": [0, 0, 0]}}}})",
                 {"ascii", 19200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    Project project;
    project.write(rule("1", "Holding Register", 0, 2, 0));
    project.write(rule("5", "Coil Status", 0, 3, 8, "0"));
    const QList<TrialRule> rules = project.rules();
    TrialRunner runner;
    QString error;
    QVERIFY2(runner.open(sim.masterPort(), quickLine(Framing::Ascii, 19200), &error), qPrintable(error));
    QVERIFY(!runner.writeValues(rules[0], {1})); // one value for two points
    QSignalSpy tried(&runner, &TrialRunner::ruleTried);
    QSignalSpy finished(&runner, &TrialRunner::finished);
    QVERIFY(runner.writeValues(rules[0], {300, 65535}));
    QVERIFY(finished.wait(5000));
    QCOMPARE(tried.size(), 1);
    QCOMPARE(tried[0][0].value<TrialResult>().outcome, Outcome::Ok);
    QVERIFY(runner.writeValues(rules[1], {1, 0, 1}));
    QVERIFY(finished.wait(5000));
    QCOMPARE(tried[1][0].value<TrialResult>().outcome, Outcome::Ok);
    QCOMPARE(sim.requests(), (QStringList{"slave=1 function=16 address=0 count=2",
                                          "slave=5 function=15 address=0 count=3"}));
    const Run run = runPasses(runner, rules, 1);
    QCOMPARE(run.passes[0][0].values, (QList<quint16>{300, 65535}));
    QCOMPARE(run.passes[0][1].values, (QList<quint16>{1, 0, 1}));
}

// Replies that no simulated slave gives, sent by hand on the far end of the
// line: each is named for what is wrong with it.
void TestModbusTrial::badReplies_data()
{
    QTest::addColumn<int>("framing");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");
    QTest::newRow("RTU wrong checksum") << int(Framing::Rtu) << hex("010302000AFFFF") << "Bad reply: wrong checksum";
    QTest::newRow("RTU another slave") << int(Framing::Rtu) << QByteArray("other") << "Bad reply: reply from slave 2";
    QTest::newRow("RTU byte count off") << int(Framing::Rtu) << QByteArray("count") << "Bad reply: wrong length";
    QTest::newRow("RTU cut short") << int(Framing::Rtu) << hex("010302") << "Bad reply: incomplete reply";
    QTest::newRow("ASCII wrong LRC") << int(Framing::Ascii) << QByteArray(":010302000A00\r\n")
                                     << "Bad reply: wrong checksum";
    QTest::newRow("ASCII noise") << int(Framing::Ascii) << QByteArray("#?\r\n") << "Bad reply: not a Modbus frame";
}

void TestModbusTrial::badReplies()
{
    QFETCH(int, framing);
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    // Replies that need a right checksum around a wrong content.
    const auto rtu = [](const QByteArray &adu) {
        const quint16 crc = modbusCrc16(adu);
        return adu + char(crc & 0xFF) + char(crc >> 8);
    };
    if (reply == "other")
        reply = rtu(hex("020302000A"));
    else if (reply == "count")
        reply = rtu(hex("010304000A000B"));
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    QSerialPort far;
    far.setPortName(pty.farEnd());
    QVERIFY(far.open(QIODevice::ReadWrite));
    far.setBaudRate(115200);
    QObject::connect(&far, &QSerialPort::readyRead, &far, [&] {
        far.readAll();
        far.write(reply);
    });
    Project project;
    project.read(rule("1", "Holding Register", 0, 1, 0));
    TrialRunner runner;
    QString error;
    QVERIFY2(runner.open(pty.nearEnd(), quickLine(Framing(framing), 115200, 300, 5), &error), qPrintable(error));
    const Run run = runPasses(runner, project.rules(), 1);
    QCOMPARE(run.results.size(), 1);
    QCOMPARE(run.results[0].outcome, Outcome::BadReply);
    QCOMPARE(outcomeText(run.results[0], englishTexts()), text);
}

// Stop ends a run that waits on a silent slave at once; closing releases
// the port for the next user.
void TestModbusTrial::stopEndsAtOnceAndPortReopens()
{
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    Project project;
    project.read(rule("1", "Holding Register", 0, 1, 0));
    TrialRunner runner;
    QString error;
    QVERIFY2(runner.open(pty.nearEnd(), quickLine(Framing::Rtu, 115200, 60000, 0), &error), qPrintable(error));
    QSignalSpy finished(&runner, &TrialRunner::finished);
    runner.start(project.rules(), 0);
    QVERIFY(runner.isRunning());
    QTest::qWait(100);
    QElapsedTimer t;
    t.start();
    runner.stop();
    QCOMPARE(finished.size(), 1);
    QVERIFY(t.elapsed() < 50);
    QVERIFY(!runner.isRunning());
    runner.close();
    QSerialPort again;
    again.setPortName(pty.nearEnd());
    QVERIFY2(again.open(QIODevice::ReadWrite), qPrintable(again.errorString()));
}

// The adapter pulled out while a request waits: the run ends with the
// reason at once, not after the time-out, and the port is let go.
void TestModbusTrial::lineGoneEndsTheRun()
{
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    Project project;
    project.read(rule("1", "Holding Register", 0, 1, 0));
    TrialRunner runner;
    QString error;
    QVERIFY2(runner.open(pty.nearEnd(), quickLine(Framing::Rtu, 115200, 60000, 0), &error), qPrintable(error));
    QSignalSpy lost(&runner, &TrialRunner::lineLost);
    QSignalSpy finished(&runner, &TrialRunner::finished);
    runner.start(project.rules(), 0);
    QTest::qWait(100);
    pty.cut();
    QVERIFY(finished.wait(5000));
    QCOMPARE(lost.size(), 1);
    QVERIFY(!lost[0][0].toString().isEmpty());
    QVERIFY(!runner.isRunning());
    QVERIFY(!runner.isOpen());
}

// Every answer comes after the time-out. Taking a late answer for the next
// request would make every later rule "OK" with its neighbour's values:
// no rule may ever be OK with values that are not its own, and each late
// answer is named on its own rule. With two slaves, neither is silent.
void TestModbusTrial::lateSlaveNeverLendsItsAnswer_data()
{
    QTest::addColumn<QList<int>>("slaves"); // of the four rules, in turn
    QTest::newRow("one slave") << QList<int>{1, 1, 1, 1};
    QTest::newRow("two slaves") << QList<int>{1, 2, 1, 2};
}

void TestModbusTrial::lateSlaveNeverLendsItsAnswer()
{
    QFETCH(QList<int>, slaves);
    // The slave answers half a time-out after the time-out: the rule then
    // waits one more time-out for a quiet line, so the answer falls in the
    // middle of that wait, with half a time-out to spare on either side for
    // a thread that a busy machine puts aside.
    const int timeoutMs = 300;
    const int slaveDelayMs = timeoutMs + timeoutMs / 2;
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    RawSlave slave(pty.farEnd(), {1, 2}, slaveDelayMs);
    QVERIFY(slave.ok());
    Project project;
    for (int i = 0; i < 4; ++i)
        project.read(rule(QString::number(slaves[i]), QStringLiteral("Holding Register"), 10 * i, 1, 2 * i));
    TrialRunner runner;
    QString error;
    const LineSettings line = quickLine(Framing::Rtu, 115200, timeoutMs, 10);
    QVERIFY2(runner.open(pty.nearEnd(), line, &error), qPrintable(error));
    QList<LineFrame> frames;
    connect(&runner, &TrialRunner::lineFrame, this, [&frames](const LineFrame &f) { frames << f; });
    const Run run = runPasses(runner, project.rules(), 2);
    QCOMPARE(run.passes.size(), 2);
    // The answer time leaves out the request's own time on the line; the
    // slave's delay begins only once the request is in.
    const int requestMs = int((wireTimeUs(line, 8) + 999) / 1000);
    const TextCatalogue texts = englishTexts();
    for (const QList<TrialResult> &pass : run.passes) {
        QCOMPARE(pass.size(), 4);
        for (const TrialResult &r : pass) {
            if (r.outcome == Outcome::Ok)
                QCOMPARE(r.values, QList<quint16>{quint16(r.rule.slave * 1000 + r.rule.address)});
            QCOMPARE(r.outcome, Outcome::Timeout);
            QVERIFY2(r.lateMs >= slaveDelayMs - requestMs, qPrintable(outcomeText(r, texts)));
            QVERIFY2(outcomeText(r, texts).startsWith(QStringLiteral("Time-out; late: answered after ")),
                     qPrintable(outcomeText(r, texts)));
        }
        const TrialSummary summary = summarizeTrial(pass, line, texts);
        QVERIFY2(summary.silentSlaves.isEmpty(), qPrintable(summary.hints.join('\n')));
        for (const QString &hint : summary.hints) {
            QVERIFY2(!hint.startsWith(QStringLiteral("No slave answered")) && !hint.contains(QStringLiteral("was answered by slave")),
                     qPrintable(hint));
        }
        QVERIFY2(summary.hints.contains(QStringLiteral("Slave 1 answered after %1 ms, later than the time-out of %2 ms: raise the time-out")
                                            .arg(pass[0].lateMs)
                                            .arg(timeoutMs)),
                 qPrintable(summary.hints.join('\n')));
    }
    // On the line: each request, then its own answer taken as late, before
    // the next request; never a reply in time, never noise.
    QCOMPARE(frames.size(), 16);
    for (int i = 0; i < frames.size(); i += 2) {
        const LineFrame &request = frames[i];
        const LineFrame &answer = frames[i + 1];
        QCOMPARE(request.kind, LineFrame::Kind::Request);
        QCOMPARE(answer.kind, LineFrame::Kind::Late);
        QCOMPARE(answer.request, request.request);
        QVERIFY(answer.atUs - request.atUs >= qint64(slaveDelayMs - requestMs) * 1000);
    }
    // Each request was answered by the slave it asked; one request at a time.
    const QList<RawSlave::Event> events = slave.events();
    QCOMPARE(events.size(), 8);
    for (int i = 1; i < events.size(); ++i)
        QVERIFY2(events[i].requestNs > events[i - 1].replyNs, qPrintable(QString::number(i)));
}

// Ser_CD 0: still at least 3.5 characters of silence on the line before
// each request (3.65 ms at 9600 baud), and 1.75 ms above 19200 baud.
void TestModbusTrial::silenceBeforeEveryRequest_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<qint64>("silenceUs");
    QTest::newRow("9600") << 9600 << qint64(3646);
    QTest::newRow("19200") << 19200 << qint64(1823);
    QTest::newRow("115200") << 115200 << qint64(1750);
}

void TestModbusTrial::silenceBeforeEveryRequest()
{
    QFETCH(int, baud);
    QFETCH(qint64, silenceUs);
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    RawSlave slave(pty.farEnd(), {1}, 0);
    QVERIFY(slave.ok());
    Project project;
    for (int i = 0; i < 5; ++i)
        project.read(rule(QStringLiteral("1"), QStringLiteral("Holding Register"), i, 1, 2 * i));
    TrialRunner runner;
    QString error;
    const LineSettings line = quickLine(Framing::Rtu, baud, 500, 0);
    QCOMPARE(frameGapUs(line), silenceUs);
    QVERIFY2(runner.open(pty.nearEnd(), line, &error), qPrintable(error));
    const Run run = runPasses(runner, project.rules(), 4);
    QCOMPARE(run.results.size(), 20);
    for (const TrialResult &r : run.results)
        QVERIFY2(r.answered() && r.values == QList<quint16>{quint16(1000 + r.rule.address)},
                 qPrintable(outcomeText(r, englishTexts())));
    const QList<RawSlave::Event> events = slave.events();
    QCOMPARE(events.size(), 20);
    for (int i = 1; i < events.size(); ++i) {
        QVERIFY(events[i - 1].replyNs > 0);
        const qint64 silence = (events[i].requestNs - events[i - 1].replyNs) / 1000;
        QVERIFY2(silence >= silenceUs, qPrintable(QStringLiteral("request %1 after %2 us").arg(i).arg(silence)));
    }
}

// A stray byte before the ':' (a driver switching on) leaves a right reply right.
void TestModbusTrial::asciiReplyAfterNoise_data()
{
    QTest::addColumn<QByteArray>("noise");
    QTest::newRow("NUL") << QByteArray(1, '\0');
    QTest::newRow("line feed") << QByteArray("\n");
    QTest::newRow("CR LF NUL") << QByteArray("\r\n\0", 3);
}

void TestModbusTrial::asciiReplyAfterNoise()
{
    QFETCH(QByteArray, noise);
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    QSerialPort far;
    far.setPortName(pty.farEnd());
    QVERIFY(far.open(QIODevice::ReadWrite));
    QObject::connect(&far, &QSerialPort::readyRead, &far, [&] {
        if (!far.readAll().contains('\n'))
            return;
        far.write(noise);
        far.flush();
        QTimer::singleShot(5, &far, [&] { far.write(":010302000AF0\r\n"); });
    });
    Project project;
    project.read(rule("1", "Holding Register", 0, 1, 0));
    TrialRunner runner;
    QString error;
    QVERIFY2(runner.open(pty.nearEnd(), quickLine(Framing::Ascii, 115200, 300, 5), &error), qPrintable(error));
    const Run run = runPasses(runner, project.rules(), 2);
    QCOMPARE(run.results.size(), 2);
    for (const TrialResult &r : run.results) {
        QVERIFY2(r.answered(), qPrintable(outcomeText(r, englishTexts())));
        QCOMPARE(r.values, QList<quint16>{10});
    }
}

// A rule whose Type is no Modbus type would make the converter send
// function 0: it is not tried, with the check's reason, and nothing of it
// reaches the line.
void TestModbusTrial::ruleWithoutModbusTypeSendsNothing()
{
    Project project;
    project.read(rule("1", "Holding Register", 0, 1, 0));
    project.read(rule("1", "Float", 0, 1, 2));
    project.write(rule("1", "Register", 0, 1, 0));
    const ProcessImageMap map = project.map();
    const QList<TrialRule> rules = trialRules(map);
    QCOMPARE(rules.size(), 1);
    QCOMPARE(rules[0].row, 1);
    QVERIFY(!findTrialRule(map, RuleTableKind::Read, 2));
    const QList<SetAsideRule> untried = untriedRules(map, englishTexts());
    QCOMPARE(untried.size(), 2);
    QCOMPARE(untried[0].row, 2);
    QCOMPARE(untried[0].fault, QStringLiteral("Error row 2!! [Modbus Read] Type must be Coil Status or Input Status "
                                              "or Holding Register or Input Register"));
    QCOMPARE(untried[1].table, RuleTableKind::Write);
    QCOMPARE(untried[1].fault,
             QStringLiteral("Error row 1!! [Modbus Write] Type must be Coil Status or Holding Register"));

    SlaveSim sim(R"({"slaves": {"1": {"holding": {"0": [1, 2]}}}})", {"rtu", 115200});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    TrialRunner runner;
    QString error;
    QVERIFY2(runner.open(sim.masterPort(), quickLine(Framing::Rtu, 115200), &error), qPrintable(error));
    const Run run = runPasses(runner, rules, 1);
    QCOMPARE(run.results.size(), 1);
    QCOMPARE(sim.requests(), QStringList{"slave=1 function=3 address=0 count=1"});
}

// A coil is on or off: the engine writes nothing for another value.
void TestModbusTrial::coilsTakeOnlyZeroOrOne()
{
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    Project project;
    project.write(rule("5", "Coil Status", 0, 2, 0, "0"));
    project.write(rule("5", "Coil Status", 4, 1, 1, "0"));
    const QList<TrialRule> rules = project.rules();
    TrialRunner runner;
    QString error;
    // No echo, as set: the write goes out without the read that would
    // settle an unknown echo first.
    LineSettings line = quickLine(Framing::Rtu, 115200);
    line.echo = EchoMode::Off;
    QVERIFY2(runner.open(pty.nearEnd(), line, &error), qPrintable(error));
    QSignalSpy frames(&runner, &TrialRunner::lineFrame);
    QVERIFY(!runner.writeValues(rules[0], {1, 2}));
    QVERIFY(!runner.writeValues(rules[1], {255}));
    QVERIFY(!runner.isRunning());
    QTest::qWait(20);
    QCOMPARE(frames.size(), 0);
    QVERIFY(runner.writeValues(rules[1], {1}));
    QTRY_COMPARE(frames.size(), 1);
    // Function 5, coil 4 on: FF 00.
    QCOMPARE(frames[0][0].value<LineFrame>().bytes.left(6), hex("05050004FF00"));
}

// A project file that is no regular file (here a named pipe; as well a
// serial device, where opening raises the modem lines) is refused by its
// type, without being opened.
void TestModbusTrial::projectFileThatIsNoFileIsNeverOpened_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("ParGen.xml") << QStringLiteral("ParGen.xml");
    QTest::newRow("sdo.xml") << QStringLiteral("sdo.xml");
}

void TestModbusTrial::projectFileThatIsNoFileIsNeverOpened()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(file));
    QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(::inotify_add_watch(watch, path.constData(), IN_OPEN) >= 0);
    QString error;
    if (file == QLatin1String("ParGen.xml"))
        QVERIFY(!loadLineSettings(dir.path(), &error));
    else
        QVERIFY(!loadProcessImageMap(dir.path(), englishTexts(), &error));
    QVERIFY2(error.contains(QStringLiteral("named pipe")), qPrintable(error));
    char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    ::close(watch);
    QCOMPARE(got, ssize_t(-1)); // no open was seen
}

// A slave at 9600 baud, scanned at 19200 and 9600. A pseudo-terminal
// carries no baud rate, so the slave is told the master's setting through
// the scan's own announcement of it, and at the wrong rate sends what a
// UART makes of it: a frame whose checksum does not hold.
void TestModbusTrial::scanTellsGarbledFromFound()
{
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    std::atomic<int> masterBaud{0};
    ScriptSlave slave(pty.farEnd(), [&masterBaud](const QByteArray &frame, int) -> QList<ScriptSlave::Write> {
        if (quint8(frame[0]) != 3)
            return {};
        QByteArray reply = ScriptSlave::readReply(3, {42});
        if (masterBaud != 9600)
            reply[reply.size() - 1] = char(reply.back() ^ 0x5A);
        return {{1, reply}};
    });
    QVERIFY(slave.ok());
    SlaveScan scan;
    connect(&scan, &SlaveScan::settingStarted, &scan,
            [&masterBaud](const LineSettings &line) { masterBaud = line.baudRate; });
    ScanOptions options;
    options.line = modbusDefaultLine();
    options.parities = {QSerialPort::NoParity};
    options.baudRates = {19200, 9600};
    options.firstId = 1;
    options.lastId = 5;
    options.timeoutMs = 30;
    QSignalSpy done(&scan, &SlaveScan::finished);
    QSignalSpy frames(&scan, &SlaveScan::lineFrame);
    QString error;
    QVERIFY2(scan.start(pty.nearEnd(), options, &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 10000);
    QVERIFY(scan.failure().isEmpty());
    QCOMPARE(scan.tried().size(), 2);
    QCOMPARE(scan.found().size(), 1);
    QCOMPARE(scan.found()[0].slave, 3);
    QCOMPARE(scan.found()[0].line.baudRate, 9600);
    QVERIFY(!scan.found()[0].exception);
    QCOMPARE(scan.garbled().size(), 1);
    QCOMPARE(scan.garbled()[0].line.baudRate, 19200);
    QCOMPARE(scan.garbled()[0].slaves, QList<int>{3});
    // Ten requests, then the two questions of who slave 3 is; the frames'
    // times count on from the scan's start.
    int sent = 0;
    qint64 last = -1;
    for (const QList<QVariant> &f : frames) {
        const LineFrame frame = f[0].value<LineFrame>();
        sent += frame.direction == LineFrame::Direction::Sent;
        QVERIFY(frame.atUs >= last);
        last = frame.atUs;
    }
    QCOMPARE(sent, 12);
}

// The counts of two parts of a run, added, are the counts of the whole:
// what the rule editor shows as totals after an edit dropped a rule's counts.
void TestModbusTrial::countsOfPartsAddUp()
{
    const auto result = [](Outcome outcome, int ms, int code = 0, ReplyFault fault = ReplyFault::None, int late = -1) {
        TrialResult r;
        r.rule.slave = 1;
        r.outcome = outcome;
        r.ms = ms;
        r.exceptionCode = code;
        r.fault = fault;
        r.lateMs = late;
        return r;
    };
    const QList<TrialResult> first{result(Outcome::Ok, 12), result(Outcome::Timeout, -1, 0, ReplyFault::None, 180),
                                   result(Outcome::Exception, 3, 2)};
    const QList<TrialResult> second{result(Outcome::Timeout, -1), result(Outcome::Ok, 40),
                                    result(Outcome::BadReply, -1, 0, ReplyFault::Checksum),
                                    result(Outcome::Exception, 7, 2), result(Outcome::Exception, 5, 6)};
    TrialCount whole, a, b;
    for (const TrialResult &r : first + second)
        whole.add(r);
    for (const TrialResult &r : first)
        a.add(r);
    for (const TrialResult &r : second)
        b.add(r);
    TrialCount merged;
    merged.merge(TrialCount()); // nothing added to nothing
    QCOMPARE(merged.minMs, -1);
    merged.merge(a);
    merged.merge(b);
    QCOMPARE(merged.requests, 8);
    QCOMPARE(merged.ok, 2);
    QCOMPARE(merged.timeout, 2);
    QCOMPARE(merged.badReply, 1);
    QCOMPARE(merged.exception, 3);
    QCOMPARE(merged.late, 1);
    QCOMPARE(merged.exceptions, (QMap<int, int>{{2, 2}, {6, 1}}));
    QCOMPARE(merged.badReplies, (QMap<ReplyFault, int>{{ReplyFault::Checksum, 1}}));
    QCOMPARE(merged.minMs, 3);
    QCOMPARE(merged.maxMs, 40);
    QCOMPARE(merged.sumMs, qint64(12 + 3 + 40 + 7 + 5));
    QCOMPARE(merged.timed, 5);
    QCOMPARE(merged.answered(), 5);
    QCOMPARE(merged.errors(), 6);
    QCOMPARE(countSummary(merged), QStringLiteral("8 sent, 5 answered, 6 errors, loss 37.5 %"));
    QCOMPARE(countSummary(merged), countSummary(whole));
    QCOMPARE(merged.meanMs(), whole.meanMs());
}

namespace {

TrialRule writeRule(int function, int slave, int address, int points)
{
    TrialRule r;
    r.table = RuleTableKind::Write;
    r.slave = slave;
    r.ruleFunction = function;
    r.bitRule = function == 5 || function == 15;
    r.function = r.bitRule ? 1 : 3;
    r.address = address;
    r.points = points;
    return r;
}

// The answer a slave gives to `request` (an RTU frame) as `behaviour` says:
// "silent", "refusing" (exception 2) or "answering".
QList<ScriptSlave::Write> answerAs(const QString &behaviour, const QByteArray &request)
{
    const int function = quint8(request[1]);
    if (behaviour == QLatin1String("silent"))
        return {};
    if (behaviour == QLatin1String("refusing")) {
        QByteArray e;
        e.append(request[0]);
        e.append(char(function | 0x80));
        e.append(char(2));
        return {{5, ScriptSlave::withCrc(e)}};
    }
    if (behaviour == QLatin1String("altered")) {
        // The answer a write should get, one byte different: the value (5,
        // 6) or the count (15, 16) is not what was asked.
        QByteArray a = request.left(6);
        a[5] = char(quint8(a[5]) ^ 0x01);
        return {{5, ScriptSlave::withCrc(a)}};
    }
    switch (function) {
    case 1: {
        QByteArray a = request.left(2);
        a.append(char(1));
        a.append(char(0));
        return {{5, ScriptSlave::withCrc(a)}};
    }
    case 3:
        return {{5, ScriptSlave::readReply(quint8(request[0]), {7})}};
    case 5:
    case 6:
        return {{5, request}};
    default: // 15, 16: address and count back
        return {{5, ScriptSlave::withCrc(request.left(6))}};
    }
}

struct ScanRun {
    qint64 ms = 0;
    QList<LineFrame> frames;
};

ScanRun runScan(SlaveScan &scan, const QString &port, const ScanOptions &options, int limitMs = 30000)
{
    ScanRun run;
    QSignalSpy done(&scan, &SlaveScan::finished);
    QObject::connect(&scan, &SlaveScan::lineFrame, &scan, [&run](const LineFrame &f) { run.frames << f; });
    QElapsedTimer t;
    t.start();
    QString error;
    if (!scan.start(port, options, &error)) {
        qWarning("%s", qPrintable(error));
        return run;
    }
    done.wait(limitMs);
    run.ms = t.elapsed();
    scan.disconnect(&scan);
    return run;
}

ScanOptions scanOf(int first, int last, int timeoutMs)
{
    ScanOptions o;
    o.line = modbusDefaultLine();
    o.line.baudRate = 115200;
    o.parities = {QSerialPort::NoParity};
    o.firstId = first;
    o.lastId = last;
    o.timeoutMs = timeoutMs;
    return o;
}

} // namespace

// An adapter that echoes every request: a write's verdict is the slave's,
// never the echo's. Functions 5 and 6 are answered with the request again,
// so there the echo is settled first by a read of the same point.
void TestModbusTrial::echoingAdapterOnWrites_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("slave");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<int>("outcome");
    for (int f : {5, 6, 15, 16}) {
        const QByteArray name = QByteArray::number(f);
        QTest::newRow(name + " silent, echo") << f << "silent" << true << int(Outcome::Timeout);
        QTest::newRow(name + " refusing, echo") << f << "refusing" << true << int(Outcome::Exception);
        QTest::newRow(name + " answering, echo") << f << "answering" << true << int(Outcome::Ok);
        QTest::newRow(name + " answering, no echo") << f << "answering" << false << int(Outcome::Ok);
        QTest::newRow(name + " silent, no echo") << f << "silent" << false << int(Outcome::Timeout);
        // An answer one byte away from the right one is no OK.
        QTest::newRow(name + " one byte different, echo") << f << "altered" << true << int(Outcome::BadReply);
        QTest::newRow(name + " one byte different, no echo") << f << "altered" << false << int(Outcome::BadReply);
    }
}

void TestModbusTrial::echoingAdapterOnWrites()
{
    QFETCH(int, function);
    QFETCH(QString, slave);
    QFETCH(bool, echo);
    QFETCH(int, outcome);
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    QList<int> functions;
    QMutex mutex;
    ScriptSlave far(
        pty.farEnd(),
        [&](const QByteArray &frame, int) {
            {
                QMutexLocker lock(&mutex);
                functions << quint8(frame[1]);
            }
            return answerAs(slave, frame);
        },
        echo);
    QVERIFY(far.ok());
    TrialRunner runner;
    QString error;
    QVERIFY2(runner.open(pty.nearEnd(), quickLine(Framing::Rtu, 115200, 150, 5), &error), qPrintable(error));
    const int points = function == 15 || function == 16 ? 2 : 1;
    const TrialRule rule = writeRule(function, 1, 4, points);
    QSignalSpy tried(&runner, &TrialRunner::ruleTried);
    QSignalSpy finished(&runner, &TrialRunner::finished);
    QVERIFY(runner.writeValues(rule, QList<quint16>(points, 1)));
    QVERIFY(finished.wait(5000));
    QCOMPARE(tried.size(), 1);
    const TrialResult r = tried[0][0].value<TrialResult>();
    QCOMPARE(int(r.outcome), outcome);
    if (r.outcome == Outcome::Exception)
        QCOMPARE(r.exceptionCode, 2);
    // The write went out once; for one point, after a read of that point.
    QMutexLocker lock(&mutex);
    QCOMPARE(functions.count(function), 1);
    if (function == 5 || function == 6)
        QCOMPARE(functions.first(), function == 5 ? 1 : 3);
    else
        QCOMPARE(functions, QList<int>{function});
    // An answer, a silence or an echo settles what the line does.
    if (echo || slave != QLatin1String("silent") || function == 5 || function == 6)
        QCOMPARE(runner.echo(), std::optional<bool>(echo));
    if (echo && slave == QLatin1String("silent")) {
        QVERIFY(r.onlyEcho);
        QCOMPARE(outcomeText(r, englishTexts()), QStringLiteral("Time-out; only the echo came back"));
    }
    // The next single write needs no read first: the echo is known.
    if (function == 5 || function == 6) {
        lock.unlock();
        QVERIFY(runner.writeValues(rule, {0}));
        QVERIFY(finished.wait(5000));
        QCOMPARE(int(tried[1][0].value<TrialResult>().outcome), outcome);
        QMutexLocker again(&mutex);
        QCOMPARE(functions.count(function), 2);
        QCOMPARE(functions.size(), 3);
    }
}

// The machine is busy: the answer came after the wait, and the time-out's
// event is still queued when the bytes are read. The bytes' own time decides.
void TestModbusTrial::answerAfterTheWaitIsLateWhenTheLoopWasBusy()
{
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    RawSlave slave(pty.farEnd(), {1}, 150);
    QVERIFY(slave.ok());
    TrialRunner runner;
    QString error;
    QVERIFY2(runner.open(pty.nearEnd(), quickLine(Framing::Rtu, 115200, 60, 5), &error), qPrintable(error));
    Project project;
    project.read(rule("1", "Holding Register", 0, 1, 0));
    QSignalSpy tried(&runner, &TrialRunner::ruleTried);
    QSignalSpy finished(&runner, &TrialRunner::finished);
    runner.start(project.rules(), 1);
    // Let the request out, then hold the thread past the answer.
    QTest::qWait(20);
    QThread::msleep(400);
    QVERIFY(finished.wait(5000));
    QCOMPARE(tried.size(), 1);
    const TrialResult r = tried[0][0].value<TrialResult>();
    QCOMPARE(r.outcome, Outcome::Timeout);
    QVERIFY(r.lateMs >= 60);
}

// Three stray bytes after each answer: every byte the slave sent is in the
// frames the runner reports, once, in order.
void TestModbusTrial::strayBytesAfterAnswersAreLogged()
{
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    ScriptSlave slave(pty.farEnd(), [](const QByteArray &frame, int n) -> QList<ScriptSlave::Write> {
        return {{2, ScriptSlave::readReply(quint8(frame[0]), {n}) + QByteArray("\x00\x7F\xFF", 3)}};
    });
    QVERIFY(slave.ok());
    Project project;
    for (int i = 0; i < 4; ++i)
        project.read(rule("1", "Holding Register", i, 1, 2 * i));
    TrialRunner runner;
    QString error;
    QVERIFY2(runner.open(pty.nearEnd(), quickLine(Framing::Rtu, 115200, 200, 20), &error), qPrintable(error));
    QList<LineFrame> frames;
    connect(&runner, &TrialRunner::lineFrame, this, [&frames](const LineFrame &f) { frames << f; });
    const Run run = runPasses(runner, project.rules(), 2);
    QCOMPARE(run.results.size(), 8);
    for (const TrialResult &r : run.results)
        QCOMPARE(r.outcome, Outcome::Ok);
    QByteArray received, sent;
    for (const LineFrame &f : frames)
        (f.direction == LineFrame::Direction::Received ? received : sent) += f.bytes;
    QCOMPARE(received.size(), 8 * (7 + 3));
    QCOMPARE(received, slave.sent());
    QCOMPARE(sent, slave.received());
}

// Slaves slower than the scan's time-out: each answer is its own slave's,
// found and marked late, wherever it falls; the hint names the time-out.
void TestModbusTrial::scanMatchesAnswersBySlave_data()
{
    QTest::addColumn<bool>("echo");
    QTest::newRow("plain line") << false;
    QTest::newRow("echoing adapter") << true;
}

void TestModbusTrial::scanMatchesAnswersBySlave()
{
    QFETCH(bool, echo);
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    const QHash<int, int> delays{{2, 90}, {5, 150}, {7, 300}};
    ScriptSlave slave(
        pty.farEnd(),
        [&delays](const QByteArray &frame, int) -> QList<ScriptSlave::Write> {
            const int id = quint8(frame[0]);
            if (!delays.contains(id) || quint8(frame[1]) != 3)
                return {};
            return {{delays[id], ScriptSlave::readReply(id, {id})}};
        },
        echo);
    QVERIFY(slave.ok());
    SlaveScan scan;
    const ScanRun run = runScan(scan, pty.nearEnd(), scanOf(1, 10, 100));
    QVERIFY(!scan.isRunning());
    QMap<int, ScanHit> hits;
    for (const ScanHit &h : scan.found())
        hits.insert(h.slave, h);
    QCOMPARE(hits.keys(), (QList<int>{2, 5, 7}));
    QVERIFY2(hits[5].late && hits[5].ms >= 140, qPrintable(QString::number(hits[5].ms)));
    QVERIFY2(hits[7].late && hits[7].ms >= 290, qPrintable(QString::number(hits[7].ms)));
    QVERIFY2(hits[2].ms >= 80, qPrintable(QString::number(hits[2].ms)));
    QVERIFY(scan.garbled().isEmpty());
    QCOMPARE(hits[5].secondAnswers, 0);
    const QStringList hints = scanHints(scan, scan.tried().first(), false, englishTexts());
    QVERIFY2(hints.contains(QStringLiteral("slave 5 answers after %1 ms, later than the time-out of 100 ms: scan with "
                                           "a time-out of %2 ms (--timeout %2)")
                                .arg(hits[5].ms)
                                .arg(suggestedTimeoutMs(hits[5].ms))),
             qPrintable(hints.join('\n')));
    QCOMPARE(suggestedTimeoutMs(150), 200);
    QVERIFY(!hints.join('\n').contains(QStringLiteral("baud")));
    // Ten IDs, one setting: about ten time-outs, and one more quiet wait.
    QVERIFY2(run.ms < 10 * 100 * 3, qPrintable(QString::number(run.ms)));
}

// Two devices with one ID, and one device that answers every ID.
void TestModbusTrial::scanNamesDoubledAndEveryIdDevices()
{
    {
        PtyPair pty;
        QVERIFY2(pty.up(), qPrintable(pty.error()));
        ScriptSlave slave(pty.farEnd(), [](const QByteArray &frame, int) -> QList<ScriptSlave::Write> {
            if (quint8(frame[0]) != 3 || quint8(frame[1]) != 3)
                return {};
            return {{3, ScriptSlave::readReply(3, {1})}, {40, ScriptSlave::readReply(3, {2})}};
        });
        QVERIFY(slave.ok());
        SlaveScan scan;
        const ScanRun run = runScan(scan, pty.nearEnd(), scanOf(1, 5, 100));
        // The second answer is the request's own, on the line in full.
        QVERIFY(std::any_of(run.frames.begin(), run.frames.end(), [](const LineFrame &f) {
            return f.kind == LineFrame::Kind::Reply && f.bytes == ScriptSlave::readReply(3, {2});
        }));
        QCOMPARE(scan.found().size(), 1);
        QCOMPARE(scan.found()[0].slave, 3);
        QCOMPARE(scan.found()[0].secondAnswers, 1);
        const QStringList hints = scanHints(scan, scan.tried().first(), false, englishTexts());
        QVERIFY2(hints.contains(QStringLiteral("two devices answer as slave 3 at 115200 N 1: give each its own ID")),
                 qPrintable(hints.join('\n')));
    }
    {
        PtyPair pty;
        QVERIFY2(pty.up(), qPrintable(pty.error()));
        std::atomic<int> others{0};
        ScriptSlave slave(pty.farEnd(), [&others](const QByteArray &frame, int) -> QList<ScriptSlave::Write> {
            if (quint8(frame[1]) != 3) {
                ++others;
                return {};
            }
            return {{2, ScriptSlave::readReply(quint8(frame[0]), {0})}};
        });
        QVERIFY(slave.ok());
        SlaveScan scan;
        runScan(scan, pty.nearEnd(), scanOf(1, 6, 50));
        QCOMPARE(scan.found().size(), 6);
        QVERIFY(scan.answersEveryId(scan.tried().first()));
        const QStringList hints = scanHints(scan, scan.tried().first(), false, englishTexts());
        QVERIFY2(hints.contains(QStringLiteral("one device answers as every ID from 1 to 6 at 115200 N 1: a gateway or "
                                               "a slave that answers whatever the ID; scan only the IDs you expect")),
                 qPrintable(hints.join('\n')));
        QVERIFY(!hints.join('\n').contains(QStringLiteral("two devices")));
        // Nobody asks one device who it is six times over.
        QCOMPARE(others.load(), 0);
    }
}

// Bytes nobody asked for, all the time: each ID still takes about its own
// time-out, and the hint says what the line does, not "other baud rates".
void TestModbusTrial::scanOnALineThatNeverFallsQuiet()
{
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    // The noise comes from a thread of its own, whatever the master's
    // thread is doing: three bytes every millisecond.
    const int fd = ::open(QFile::encodeName(pty.farEnd()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(fd >= 0);
    std::atomic<bool> flooding{true};
    std::thread flood([fd, &flooding] {
        char sink[256];
        while (flooding) {
            [[maybe_unused]] const ssize_t r = ::read(fd, sink, sizeof sink);
            [[maybe_unused]] const ssize_t w = ::write(fd, "\x55\xAA\x13", 3);
            ::usleep(1000);
        }
    });
    const int timeoutMs = 60;
    SlaveScan scan;
    const ScanRun run = runScan(scan, pty.nearEnd(), scanOf(1, 4, timeoutMs));
    flooding = false;
    flood.join();
    ::close(fd);
    QVERIFY(scan.found().isEmpty());
    QCOMPARE(scan.noisy().size(), 1);
    // Each ID's request got the noise; the line never fell quiet for it.
    QList<int> ids = scan.noisy()[0].slaves;
    for (const ScanGarbled &g : scan.garbled())
        ids += g.slaves;
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<int>{1, 2, 3, 4}));
    // The wait and, at most, one quiet wait of the same length per ID
    // (4 x 2 x 60 ms on an idle machine): below the second a line without
    // quiet used to hold each ID, however busy the machine is.
    QVERIFY2(run.ms < 4 * 1000, qPrintable(QString::number(run.ms)));
    const QStringList hints = scanHints(scan, scan.tried().first(), false, englishTexts());
    QCOMPARE(hints.size(), 1);
    QVERIFY2(hints[0].startsWith(QStringLiteral("the line carries bytes nobody asked for")), qPrintable(hints[0]));
    QVERIFY(noisyText(scan.noisy()[0], englishTexts())
                .startsWith(QStringLiteral("The line carries bytes nobody asked for at 115200 N 1 (IDs ")));
}

// Who is there: Report Server ID and Read Device Identification, asked once
// per slave found; an exception only means no identity.
void TestModbusTrial::scanAsksWhoIsThere()
{
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    QStringList asked;
    QMutex mutex;
    ScriptSlave slave(pty.farEnd(), [&](const QByteArray &frame, int) -> QList<ScriptSlave::Write> {
        const int id = quint8(frame[0]);
        const int f = quint8(frame[1]);
        if (id != 4 && id != 6)
            return {};
        {
            QMutexLocker lock(&mutex);
            asked << QStringLiteral("%1/%2").arg(id).arg(f);
        }
        if (f == 3)
            return {{2, ScriptSlave::readReply(id, {1})}};
        if (id == 6) // refuses both questions
            return {{2, ScriptSlave::withCrc(QByteArray(1, char(id)) + char(f | 0x80) + char(1))}};
        if (f == 17) // byte count 4: server ID 0x2A, running, "PX"
            return {{2, ScriptSlave::withCrc(hex("0411040AFF5058"))}};
        // 43/14, basic: "ACME", "PX-100", "1.2"
        return {{2, ScriptSlave::withCrc(hex("042B0E0101000003") + hex("0004") + "ACME" + hex("0106") + "PX-100"
                                         + hex("0203") + "1.2")}};
    });
    QVERIFY(slave.ok());
    SlaveScan scan;
    QSignalSpy updated(&scan, &SlaveScan::slaveUpdated);
    runScan(scan, pty.nearEnd(), scanOf(3, 7, 80));
    QCOMPARE(scan.found().size(), 2);
    const ScanHit &four = scan.found()[0];
    const ScanHit &six = scan.found()[1];
    QCOMPARE(four.slave, 4);
    QVERIFY(four.identity.serverIdAnswered);
    QCOMPARE(four.identity.serverId, hex("0AFF5058"));
    QVERIFY(four.identity.deviceIdAnswered);
    QCOMPARE(four.identity.vendor, QStringLiteral("ACME"));
    QCOMPARE(four.identity.productCode, QStringLiteral("PX-100"));
    QCOMPARE(four.identity.revision, QStringLiteral("1.2"));
    QCOMPARE(identityText(four.identity, englishTexts()),
             QStringLiteral("ACME PX-100 1.2; server ID 0A FF 50 58 (\"PX\")"));
    QCOMPARE(six.slave, 6);
    QVERIFY(!six.identity.known());
    QCOMPARE(identityText(six.identity, englishTexts()), QString());
    QMutexLocker lock(&mutex);
    QCOMPARE(asked, (QStringList{"4/3", "6/3", "4/17", "4/43", "6/17", "6/43"}));
}

// A setting the port refuses (a pseudo-terminal refuses parity) is named
// with the port's reason and skipped; the others are tried.
void TestModbusTrial::scanSkipsRefusedSettings()
{
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    ScriptSlave slave(pty.farEnd(), [](const QByteArray &frame, int) -> QList<ScriptSlave::Write> {
        if (quint8(frame[0]) != 2)
            return {};
        return {{2, ScriptSlave::readReply(2, {1})}};
    });
    QVERIFY(slave.ok());
    ScanOptions options = scanOf(1, 3, 50);
    // The first setting refused, and one after a setting that was tried.
    options.baudRates = {115200, 9600};
    options.parities = {QSerialPort::EvenParity, QSerialPort::NoParity};
    SlaveScan scan;
    QSignalSpy progress(&scan, &SlaveScan::progress);
    runScan(scan, pty.nearEnd(), options);
    QVERIFY(scan.failure().isEmpty());
    QCOMPARE(scan.refused().size(), 2);
    QCOMPARE(scan.refused()[0].line.parity, QSerialPort::EvenParity);
    QCOMPARE(scan.refused()[1].line.parity, QSerialPort::EvenParity);
    QCOMPARE(scan.refused()[1].line.baudRate, 9600);
    QVERIFY2(scan.refused()[0].reason.startsWith(QStringLiteral("the port refuses parity EVEN")),
             qPrintable(scan.refused()[0].reason));
    QVERIFY(refusedText(scan.refused()[0], englishTexts()).startsWith(QStringLiteral("Not tried: 115200 E 1: ")));
    QCOMPARE(scan.tried().size(), 2);
    QCOMPARE(scan.found().size(), 2);
    QCOMPARE(scan.found()[0].slave, 2);
    // The bar reaches its end.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last()[0].toInt(), 12);
    QCOMPARE(progress.last()[1].toInt(), 12);
}

// Whoever sets the line, no wait of the runner is computed from more than
// the parameter check lets through (60000 ms), nor overflows: a time-out
// of INT_MAX settles in 60 s, not in -2 s or never; a negative one waits
// for the reply's own time.
void TestModbusTrial::waitsBoundedWhateverTheLine_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<qint64>("settleUs");
    const int most = std::numeric_limits<int>::max();
    const int least = std::numeric_limits<int>::min();
    QTest::newRow("-1") << -1 << 5 << qint64(10000);
    QTest::newRow("least") << least << least << qint64(10000);
    QTest::newRow("60000") << 60000 << 5 << qint64(60000000);
    QTest::newRow("70000") << 70000 << 5 << qint64(60000000);
    QTest::newRow("4294967295 as read from an image") << most << most << qint64(60000000);
}

void TestModbusTrial::waitsBoundedWhateverTheLine()
{
    QFETCH(int, timeoutMs);
    QFETCH(int, delayMs);
    QFETCH(qint64, settleUs);
    PtyPair pty;
    QVERIFY2(pty.up(), qPrintable(pty.error()));
    Project project;
    project.read(rule("1", "Holding Register", 0, 1, 0));
    TrialRunner runner;
    QString error;
    QVERIFY2(runner.open(pty.nearEnd(), quickLine(Framing::Rtu, 115200, timeoutMs, delayMs), &error),
             qPrintable(error));
    QCOMPARE(runner.settleUs(), settleUs);
    QCOMPARE(runner.settleLimitUs(), std::max<qint64>(3 * settleUs, 1000000));
    if (settleUs > 1000000) {
        // The silent slave holds the run for its time-out: still waiting a
        // moment later (an overflowed timer would have fired at once).
        runner.start(project.rules(), 1);
        QSignalSpy tried(&runner, &TrialRunner::ruleTried);
        QTest::qWait(300);
        QCOMPARE(tried.size(), 0);
        QVERIFY(runner.isRunning());
        runner.stop();
        return;
    }
    // The silent slave's time-out: the reply's own time and the settle, far
    // below a second.
    const Run run = runPasses(runner, project.rules(), 2, 5000);
    QCOMPARE(run.results.size(), 2);
    QCOMPARE(run.results[0].outcome, Outcome::Timeout);
    QVERIFY2(run.at.last() < 1500, qPrintable(QString::number(run.at.last())));
}

// The summary of many passes keeps what a pass's summary says, once: the
// silent slaves, the hints (a late rule with its latest answer time), and
// whether every rule answered.
void TestModbusTrial::summaryOfManyPassesStaysSmall()
{
    LineSettings line = quickLine(Framing::Rtu, 19200, 100, 5);
    TrialRule fast{RuleTableKind::Read, 1, 1, 3, 3, 0, 1};
    TrialRule late{RuleTableKind::Read, 2, 1, 3, 3, 10, 1};
    TrialRule silent{RuleTableKind::Read, 3, 9, 3, 3, 0, 1};
    const auto result = [](const TrialRule &r, Outcome outcome, int lateMs) {
        TrialResult t;
        t.rule = r;
        t.outcome = outcome;
        t.lateMs = lateMs;
        return t;
    };
    TrialSummaryKeeper keeper;
    QList<TrialResult> firstPass;
    for (int pass = 1; pass <= 1000; ++pass) {
        const QList<TrialResult> results{result(fast, Outcome::Ok, -1),
                                         result(late, Outcome::Timeout, 140 + pass % 20),
                                         result(silent, Outcome::Timeout, -1)};
        if (pass == 1)
            firstPass = results;
        for (const TrialResult &r : results)
            keeper.add(r);
    }
    const TrialSummary one = summarizeTrial(firstPass, line, englishTexts());
    const TrialSummary all = keeper.summary(line, englishTexts());
    QCOMPARE(all.silentSlaves, QList<int>{9});
    QCOMPARE(one.silentSlaves, QList<int>{9});
    QVERIFY(!all.allAnswered);
    QCOMPARE(all.hints.size(), one.hints.size());
    QCOMPARE(all.hints.size(), 2);
    QCOMPARE(all.hints[0], one.hints[0]);
    // The first pass's answer came after 141 ms, the last pass's after 140.
    QVERIFY2(one.hints[1].contains(QStringLiteral("after 141 ms")), qPrintable(one.hints[1]));
    QVERIFY2(all.hints[1].contains(QStringLiteral("after 140 ms")), qPrintable(all.hints[1]));
}

SINTARO_TEST_MAIN(TestModbusTrial)
#include "tst_modbus_trial.moc"
