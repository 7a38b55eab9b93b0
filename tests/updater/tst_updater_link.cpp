// The boot-loader link: reply rules on their own, then the worker over a
// real pseudo-terminal against converter-sim.
#include "LinkProtocol.h"
#include "LowLatency.h"
#include "SimHarness.h"
#include "TestSupport.h"
#include "arm_usb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using namespace updatertest;

namespace {

// Tests the updater's serial boot-loader link in two layers: the pure serlink helpers
// (acknowledgement check, data-reply decoding, request framing) are called directly, then the
// Tarm_SER worker is driven over a pseudo-terminal against the converter-sim process. Rig ties the
// layers together: it starts the simulator in a temporary folder, creates the worker on the
// simulator's port and waits until the worker has tried to open it. Each worker test then starts
// one operation, polls Is_Idle from the test thread, and checks the worker's atomic fields, its
// failure text, the files written, and the simulator's captured traffic or memory dump. The tests
// destroy the worker before reading the simulator's capture or dump.
QByteArray bytes00to7F()
{
    QByteArray b;
    for (int i = 0; i < 128; ++i)
        b.append(char(i));
    return b;
}

// Upper-case "000102...7F", written out the long way.
QByteArray digits00to7F()
{
    QByteArray out;
    const char *hex = "0123456789ABCDEF";
    for (int i = 0; i < 128; ++i) {
        // Each byte gives two digits: the high nibble (i >> 4), then the low one (i & 15). For
        // example, 0x7F gives '7' then 'F', so 128 bytes become 256 characters.
        out.append(hex[i >> 4]);
        out.append(hex[i & 15]);
    }
    return out;
}

// Polls from the calling thread rather than waiting on a signal. The conditions used here read the
// worker's atomic fields or Is_Idle. The condition is checked before the deadline, so a condition
// that already holds passes even with ms = 0. On timeout the result is false, and callers wrap it
// in QVERIFY.
bool waitFor(const std::function<bool()> &condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // A short sleep between checks keeps the loop from spinning a core while the worker thread
        // runs.
        QThread::msleep(2);
    }
    return true;
}

// Members are destroyed in reverse order, so the worker goes first, then the simulator, then the
// folder the simulator works in.
struct Rig {
    QTemporaryDir dir;
    Sim sim;
    std::unique_ptr<Tarm_SER> worker;

    // Fails if the simulator does not start, leaving the reason in sim.error for QVERIFY2. If the
    // worker never reports an open attempt within 5 s, or the attempt did not leave Port_Open at
    // 1, the && yields false and the test stops before sending anything.
    bool start(const QStringList &simOptions = {})
    {
        if (!sim.start(dir.path(), simOptions))
            return false;
        // The worker takes the simulator's terminal path, so the simulator must be running first.
        worker.reset(Tarm_SER::Create_And_Start(sim.port));
        return waitFor([this] { return worker->Open_Tried.load(); }, 5000)
            && worker->Port_Open.load() == 1;
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // The 20 s default covers the longest transfer here, 128 blocks of a whole image area.
    bool idle(int ms = 20000) { return waitFor([this] { return worker->Is_Idle(); }, ms); }
};

} // namespace

class TestUpdaterLink : public QObject {
    Q_OBJECT
private slots:
    void ackRule_data();
    void ackRule();
    void dataReply_data();
    void dataReply();
    void requestFrames();
    void framesOnTheLine();
    void blockArithmetic_data();
    void blockArithmetic();
    void readWholeAreaWithSizeZero();
    void startRefused_data();
    void startRefused();
    void busyWorkerRefusesAndStopsPromptly();
    void protectionWord_data();
    void protectionWord();
    void faults_data();
    void faults();
    void lowerCaseReplyDecodesFewerBytes();
    void hangUpMidTransfer();
    void portNotFound_data();
    void portNotFound();
    void latencyLoweredWhileHeld_data();
    void latencyLoweredWhileHeld();
    void simulatorLoadsOnlyWhatFits_data();
    void simulatorLoadsOnlyWhatFits();
};

// The rows pin down the acknowledgement rule: any three characters, then "O.K." at offset 3.
// Anything may follow, so a CR LF tail passes. The reply fails if it is shorter than seven
// characters, if "O.K." starts elsewhere, or if another word stands there.
void TestUpdaterLink::ackRule_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::newRow("device ack") << QByteArray("02 O.K.") << true;
    QTest::newRow("any three first") << QByteArray("xyzO.K.") << true;
    QTest::newRow("with line end") << QByteArray("02 O.K.\r\n") << true;
    QTest::newRow("only O.K.") << QByteArray("O.K.") << false;
    QTest::newRow("negative") << QByteArray("02 ERR.") << false;
    QTest::newRow("cut short") << QByteArray("02 O.K") << false;
    QTest::newRow("shifted") << QByteArray("02  O.K.") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestUpdaterLink::ackRule()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    // Pure function: no worker or simulator is needed.
    QCOMPARE(serlink::Is_Ack_OK(reply), ok);
}

void TestUpdaterLink::dataReply_data()
{
    // A data reply is 256 hex digits for 128 bytes, then two digits of the XOR of the decoded
    // bytes. Only the first 258 characters are judged, and the rows give what is decoded on
    // success.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("decoded");

    const QByteArray data = digits00to7F();
    // XOR of 0x00..0x7F is 0x00.
    QTest::newRow("well formed") << data + "00" << true << bytes00to7F();
    QTest::newRow("longer, judged on 258") << data + "00\r\n" << true << bytes00to7F();
    // One checksum digit short of 258 is refused outright.
    QTest::newRow("257 characters") << data + "0" << false << QByteArray();
    QTest::newRow("wrong checksum") << data + "01" << false << QByteArray();
    QTest::newRow("checksum not hex") << data + "0G" << false << QByteArray();
    QTest::newRow("checksum blank") << data + " 0" << false << QByteArray();

    // 128 x 0xA5: checksum 0x00 (even count). 0x5A x 127 + 0x12: 0x5A ^ 0x12 = 0x48.
    QTest::newRow("all A5") << QByteArray("A5").repeated(128) + "00" << true << QByteArray(128, char(0xA5));
    // 127 copies of 0x5A XOR to 0x5A because the count is odd; 0x5A ^ 0x12 then gives the 0x48 in
    // the next row.
    QByteArray mixed = QByteArray("5A").repeated(127) + "12";
    QByteArray mixedBytes = QByteArray(127, char(0x5A)) + char(0x12);
    QTest::newRow("checksum upper") << mixed + "48" << true << mixedBytes;
    // Checksum digits may be lower case; data digits may not.
    QTest::newRow("checksum lower") << QByteArray("5A").repeated(127) + "1A" + "40" << true
                                    << QByteArray(127, char(0x5A)) + char(0x1A);
    // 127 copies of 0xAB XOR to 0xAB, and 0xAB ^ 0x01 = 0xAA, given here as lower-case "aa" and
    // accepted.
    QTest::newRow("checksum lower letters") << QByteArray("AB").repeated(127) + "01" + "aa" << true
                                            << QByteArray(127, char(0xAB)) + char(0x01);
    // Lower-case data is skipped: "aa" x 128 decodes to nothing, XOR 0 = "00".
    QTest::newRow("lower data, nothing decoded") << QByteArray("aa").repeated(128) + "00" << true
                                                 << QByteArray();
    // "ab" x 127 + "01": only "01" decodes; the device's checksum 0xAA fails.
    QTest::newRow("lower data, checksum fails") << QByteArray("ab").repeated(127) + "01" + "AA" << false
                                                << QByteArray();
    // "1a" x 2 + "12" x 126: digits 1,1,1,2,... pair up as 0x11, 0x12 x 126,
    // then a lone 2 left over: 127 bytes, XOR = 0x11 (126 is even).
    QTest::newRow("lower data, fewer bytes") << QByteArray("1a1a") + QByteArray("12").repeated(126) + "11"
                                             << true << QByteArray(1, char(0x11)) + QByteArray(126, char(0x12));
}

void TestUpdaterLink::dataReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(QByteArray, decoded);
    // Pre-filled with 0x77, a value no row decodes into the tail, so the zero check below proves
    // the decoder cleared the rest itself.
    quint8 buffer[128];
    std::memset(buffer, 0x77, sizeof buffer);
    // Starts at -1 so a decoder that never wrote the count would fail the size comparison.
    int count = -1;
    QCOMPARE(serlink::Decode_Data_Reply(reply, buffer, count), ok);
    // On a refused reply neither the count nor the buffer is checked.
    if (ok) {
        QCOMPARE(count, decoded.size());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer), count), decoded);
        // The rest of the buffer is cleared.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer) + count, 128 - count),
                 QByteArray(128 - count, '\0'));
    }
}

void TestUpdaterLink::requestFrames()
{
    // In the frame, the first argument becomes two hex digits, the address six, the third argument
    // two, the length four, then a CR: 14 upper-case characters plus CR.
    QCOMPARE(serlink::Build_Request(0, 0x3F000, 0x03, 0x80), QByteArray("0003F000030080\r"));
    QCOMPARE(serlink::Build_Request(0, 0, 0x04, 0), QByteArray("00000000040000\r"));
    QCOMPARE(serlink::Build_Request(1, 0xABCDEF, 0x03, 0x80), QByteArray("01ABCDEF030080\r"));
    const QByteArray data = bytes00to7F();
    const QByteArray frame = serlink::Build_Write_Request(
        0, 0x04000, reinterpret_cast<const quint8 *>(data.constData()), 128);
    // 14 header characters, 256 data digits, a 2-digit XOR checksum and the CR make 273.
    QCOMPARE(frame.size(), 273);
    QCOMPARE(frame, QByteArray("00004000020080") + digits00to7F() + "00" + "\r");
}

// The frames and replies of a write, a read-back and the protection read,
// byte for byte as they crossed the line.
void TestUpdaterLink::framesOnTheLine()
{
    Rig rig;
    // The simulator reports this protection word, which is read back at 0x3F000 below.
    QVERIFY2(rig.start({QStringLiteral("--protection"), QStringLiteral("40920A01")}), qPrintable(rig.sim.error));
    const QString file = rig.path(QStringLiteral("image.bin"));
    testsupport::writeAll(file, bytes00to7F() + char(0xA5));

    qint64 size = -1;
    // 129 bytes in area 1 need two blocks. The second carries 0xA5 followed by 127 zero bytes.
    QCOMPARE(rig.worker->Start_Write_Prog(1, file, size), 1);
    QCOMPARE(size, qint64(129));
    QVERIFY(rig.idle());
    // The size passed is the file's 129 bytes, yet the read still covers two whole blocks.
    QCOMPARE(rig.worker->Start_Read_Prog(1, 129, rig.path(QStringLiteral("back.b79"))), 1);
    QVERIFY(rig.idle());
    QCOMPARE(rig.worker->Start_Read_Protection(), 1);
    QVERIFY(rig.idle());
    QCOMPARE(rig.worker->Protection_Word.load(), 0x40920A01u);
    // The worker is destroyed before the capture is read.
    rig.worker.reset();

    // The padded second block; its checksum is A5 because the 127 zero bytes leave 0xA5 unchanged.
    const QByteArray block2 = QByteArray("A5") + QByteArray("00").repeated(127);
    // Writes use code 02 and reads code 03, each with length 0080. Area 1 starts at address
    // 024000, and the second block follows at 024080.
    const QByteArray expectedIn = QByteArray("00024000020080") + digits00to7F() + "00" + "\r"
        + "00024080020080" + block2 + "A5" + "\r"
        + "00024000030080\r"
        + "00024080030080\r"
        + "0003F000030080\r";
    QCOMPARE(rig.sim.capturedIn(), expectedIn);
    // Protection block: the word, then erased memory; 0x40^0x92^0x0A^0x01 = 0xD9.
    const QByteArray expectedOut = QByteArray("02 O.K.") + "02 O.K."
        + digits00to7F() + "00"
        + block2 + "A5"
        + "40920A01" + QByteArray("FF").repeated(124) + "D9";
    // Two acknowledgements for the writes, then two data replies, then the protection block. There
    // the 124 erased 0xFF bytes cancel out because their count is even.
    QCOMPARE(rig.sim.capturedOut(), expectedOut);
    // The read-back file holds both whole blocks: 129 file bytes plus 127 zero bytes, 256 in all.
    QCOMPARE(testsupport::readAll(rig.path(QStringLiteral("back.b79"))), bytes00to7F() + char(0xA5) + QByteArray(127, '\0'));
}

// Each block is ceil(size / 128). For example, 1000 bytes need 8 blocks, since 7 × 128 = 896 is
// too few and 8 × 128 = 1024 suffices. 16384 bytes fill area 1 in exactly 128 blocks.
void TestUpdaterLink::blockArithmetic_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("blocks");
    QTest::newRow("1 byte") << 1 << 1 << 1;
    QTest::newRow("127 bytes") << 1 << 127 << 1;
    QTest::newRow("128 bytes") << 1 << 128 << 1;
    QTest::newRow("129 bytes") << 1 << 129 << 2;
    QTest::newRow("256 bytes") << 0 << 256 << 2;
    QTest::newRow("1000 bytes, firmware area") << 0 << 1000 << 8;
    QTest::newRow("whole image area") << 1 << 16384 << 128;
}

void TestUpdaterLink::blockArithmetic()
{
    QFETCH(int, area);
    QFETCH(int, size);
    QFETCH(int, blocks);
    Rig rig;
    QVERIFY2(rig.start(), qPrintable(rig.sim.error));
    const QByteArray data = pattern(size, size);
    const QString file = rig.path(QStringLiteral("data.bin"));
    testsupport::writeAll(file, data);
    // Area 0 starts at 0x04000 and area 1 at 0x24000. With the 131072 and 16384 byte limits in
    // startRefused, area 0 ends at 0x23FFF, just before area 1.
    const quint32 first = area == 0 ? 0x04000 : 0x24000;

    qint64 fileSize = -1;
    QCOMPARE(rig.worker->Start_Write_Prog(area, file, fileSize), 1);
    QCOMPARE(fileSize, qint64(size));
    QCOMPARE(rig.worker->First_Address.load(), first);
    // The last address is that of the file's final byte, not of the padded block. For example, 129
    // bytes in area 1 give 0x24080.
    QCOMPARE(rig.worker->Last_Address.load(), quint32(first + size - 1));
    QVERIFY(rig.idle());
    QCOMPARE(rig.worker->Block_Counter.load(), blocks);
    // The write pointer ends one past the last whole block. For example, 1000 bytes in area 0 give
    // 0x04000 + 1024 = 0x04400.
    QCOMPARE(rig.worker->Current_Address.load(), quint32(first + 128 * blocks));
    // A clean run leaves both flags down; the faults test shows Error_Flag rising on any retry.
    QVERIFY(!rig.worker->Error_Flag.load());
    QVERIFY(!rig.worker->Transfer_Failed.load());

    // The read-back reads whole blocks: up to 127 bytes more than the file.
    const QString back = rig.path(QStringLiteral("back.b79"));
    // The file size from the write is reused, so the read covers the same block count.
    QCOMPARE(rig.worker->Start_Read_Prog(area, fileSize, back), 1);
    QVERIFY(rig.idle());
    QCOMPARE(rig.worker->Block_Counter.load(), blocks);
    QCOMPARE(testsupport::readAll(back), padToBlocks(data));
    // The same into memory.
    QCOMPARE(rig.worker->Start_Read_Data(area, fileSize), 1);
    QVERIFY(rig.idle());
    QCOMPARE(rig.worker->Take_Read_Data(), padToBlocks(data));
    rig.worker.reset();

    // Stopping the simulator yields its whole memory as one array.
    const QByteArray memory = rig.sim.stopAndDump();
    QCOMPARE(memory.size(), kMemorySize);
    // The written blocks, padding included, sit at the area's start.
    QCOMPARE(memory.mid(int(first), blocks * 128), padToBlocks(data));
    // Nothing beyond the blocks was touched.
    QCOMPARE(memory.mid(int(first) + blocks * 128, 128), QByteArray(128, char(0xFF)));
}

void TestUpdaterLink::readWholeAreaWithSizeZero()
{
    QTemporaryDir dir;
    const QByteArray image = pattern(16384, 7);
    const QString preset = dir.filePath(QStringLiteral("preset.bin"));
    testsupport::writeAll(preset, image);
    Rig rig;
    // --load places the preset image at 0x24000, the start of area 1, before the worker connects.
    QVERIFY2(rig.start({QStringLiteral("--load"), QStringLiteral("24000"), preset}), qPrintable(rig.sim.error));
    const QString back = rig.path(QStringLiteral("area1.b79"));
    // A size of zero means the whole area: the last address becomes 0x27FFF, and 128 blocks are
    // read.
    QCOMPARE(rig.worker->Start_Read_Prog(1, 0, back), 1);
    QCOMPARE(rig.worker->Last_Address.load(), 0x27FFFu);
    QVERIFY(rig.idle());
    QCOMPARE(rig.worker->Block_Counter.load(), 128);
    QCOMPARE(testsupport::readAll(back), image);
    QCOMPARE(rig.worker->Start_Read_Data(1, 0), 1);
    QCOMPARE(rig.worker->Last_Address.load(), 0x27FFFu);
    QVERIFY(rig.idle());
    QCOMPARE(rig.worker->Take_Read_Data(), image);
    // A successful transfer leaves the failure text empty.
    QVERIFY(rig.worker->Failure_Cause().isEmpty());
}

// Each row names an operation the worker must refuse before sending anything, and the start of the
// reason it gives.
void TestUpdaterLink::startRefused_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("cause"); // what `why` begins with
    QTest::newRow("write, file missing") << "write-missing" << 1 << 0 << "cannot read ";
    QTest::newRow("write, a pipe in the file's place") << "write-pipe" << 0 << 0 << "cannot read ";
    QTest::newRow("write, a folder in the file's place") << "write-folder" << 0 << 0 << "cannot read ";
    QTest::newRow("write, image one byte too large") << "write" << 1 << 16385
                                                     << "file too large: 16385 bytes, the area holds 16384";
    QTest::newRow("write, firmware one byte too large") << "write" << 0 << 131073
                                                        << "file too large: 131073 bytes, the area holds 131072";
    // An empty file would put a block of zeros over the start of the area:
    // the link itself refuses it, whoever asks.
    QTest::newRow("write, empty file") << "write" << 1 << 0 << "file is empty";
    QTest::newRow("write, empty data") << "write-data" << 0 << 0 << "file is empty";
    QTest::newRow("write, data one byte too large") << "write-data" << 1 << 16385
                                                    << "file too large: 16385 bytes, the area holds 16384";
    QTest::newRow("read into a missing folder") << "read-missing-folder" << 1 << 128 << "cannot create ";
    // 16385 is one byte over area 1's 16384.
    QTest::newRow("read larger than the area") << "read" << 1 << 16385 << "the size does not fit the area";
    QTest::newRow("read into memory larger than the area") << "read-data" << 0 << 131073
                                                           << "the size does not fit the area";
    // A read never goes through a link, nor into a pipe (which would block).
    QTest::newRow("read into a link") << "read-link" << 1 << 128 << "cannot create ";
    // The pipe is created at the output path itself, with no reader or writer on the other end.
    QTest::newRow("read into a pipe") << "read-pipe" << 1 << 128 << "cannot create ";
}

void TestUpdaterLink::startRefused()
{
    QFETCH(QString, operation);
    QFETCH(int, area);
    QFETCH(int, size);
    QFETCH(QString, cause);
    Rig rig;
    QVERIFY2(rig.start(), qPrintable(rig.sim.error));
    // -7 is a sentinel. The check below proves a refused start never writes the size out.
    qint64 fileSize = -7;
    int result = 0;
    QString why;
    const QString elsewhere = rig.path(QStringLiteral("elsewhere.bin"));
    if (operation == QLatin1String("write-missing")) {
        result = rig.worker->Start_Write_Prog(area, rig.path(QStringLiteral("nothing.bin")), fileSize, &why);
    } else if (operation == QLatin1String("write-pipe")) {
        // Without a writer, a blocking open of the pipe would never return.
        const QString pipe = rig.path(QStringLiteral("fw.pipe"));
        // The pipe has no writer, so the worker must reject it without a blocking open.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
        result = rig.worker->Start_Write_Prog(area, pipe, fileSize, &why);
    } else if (operation == QLatin1String("write-folder")) {
        QVERIFY(QDir().mkpath(rig.path(QStringLiteral("fw.folder"))));
        result = rig.worker->Start_Write_Prog(area, rig.path(QStringLiteral("fw.folder")), fileSize, &why);
    } else if (operation == QLatin1String("write")) {
        testsupport::writeAll(rig.path(QStringLiteral("big.bin")), QByteArray(size, 'x'));
        result = rig.worker->Start_Write_Prog(area, rig.path(QStringLiteral("big.bin")), fileSize, &why);
    } else if (operation == QLatin1String("write-data")) {
        result = rig.worker->Start_Write_Data(area, QByteArray(size, 'x'), &why);
    } else if (operation == QLatin1String("read-missing-folder")) {
        result = rig.worker->Start_Read_Prog(area, size, rig.path(QStringLiteral("no/such/back.b79")), &why);
    } else if (operation == QLatin1String("read-data")) {
        result = rig.worker->Start_Read_Data(area, size, &why);
    } else if (operation == QLatin1String("read-link")) {
        testsupport::writeAll(elsewhere, "keep me");
        QVERIFY(QFile::link(elsewhere, rig.path(QStringLiteral("back.b79"))));
        result = rig.worker->Start_Read_Prog(area, size, rig.path(QStringLiteral("back.b79")), &why);
        // The link's target keeps its contents, so the refused read did not follow the link.
        QCOMPARE(testsupport::readAll(elsewhere), QByteArray("keep me"));
    } else if (operation == QLatin1String("read-pipe")) {
        const QString pipe = rig.path(QStringLiteral("back.b79"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
        result = rig.worker->Start_Read_Prog(area, size, pipe, &why);
    } else {
        result = rig.worker->Start_Read_Prog(area, size, rig.path(QStringLiteral("back.b79")), &why);
    }
    // -2 is the refusal with a reason in why; a busy worker answers -1 instead.
    QCOMPARE(result, -2);
    QVERIFY2(why.startsWith(cause), qPrintable(why));
    QVERIFY(rig.worker->Is_Idle());
    QCOMPARE(fileSize, qint64(-7));
    rig.worker.reset();
    // The simulator saw no bytes, so each refusal happened before the line was used.
    QVERIFY(rig.sim.capturedIn().isEmpty()); // nothing went out
}

void TestUpdaterLink::busyWorkerRefusesAndStopsPromptly()
{
    Rig rig;
    // 1200 baud: one write block takes more than two seconds on the line.
    QVERIFY2(rig.start({QStringLiteral("--baud"), QStringLiteral("1200")}), qPrintable(rig.sim.error));
    const QString file = rig.path(QStringLiteral("fw.bin"));
    testsupport::writeAll(file, pattern(4096));
    qint64 size = 0;
    // 4096 bytes are 32 blocks for area 0, far longer than the checks below take at 1200 baud.
    QCOMPARE(rig.worker->Start_Write_Prog(0, file, size), 1);
    // The transfer is still running, so every start below meets a busy worker.
    QVERIFY(!rig.worker->Is_Idle());
    qint64 other = -7;
    // A busy refusal leaves the size sentinel alone, just as a reasoned refusal does.
    QCOMPARE(rig.worker->Start_Write_Prog(1, file, other), -1);
    QCOMPARE(other, qint64(-7));
    QCOMPARE(rig.worker->Start_Read_Prog(1, 128, rig.path(QStringLiteral("b.b79"))), -1);
    QCOMPARE(rig.worker->Start_Read_Protection(), -1);
    // 0x04000 is area 0's start from the running write; a refused area-1 write would have set
    // 0x24000.
    QCOMPARE(rig.worker->First_Address.load(), 0x04000u); // unchanged by the refusals
    // The refused read did not create its output file.
    QVERIFY(!QFile::exists(rig.path(QStringLiteral("b.b79"))));

    QElapsedTimer timer;
    timer.start();
    rig.worker->Stop_Worker();
    // Stop_Worker returns within 2 s even though one block alone takes longer, so it does not wait
    // for the block in flight.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(rig.worker->isFinished());
    QVERIFY(rig.worker->Is_Idle());
    // An interrupted transfer counts as failed, and the port is closed afterwards.
    QVERIFY(rig.worker->Transfer_Failed.load());
    QCOMPARE(rig.worker->Port_Open.load(), 0);
}

void TestUpdaterLink::protectionWord_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("cause");
    // The simulator's option sets the word that the first four bytes of the protection block
    // carry.
    QTest::newRow("device word") << QStringList{"--protection", "40920A01"} << 0x40920A01u << false << "";
    QTest::newRow("zero") << QStringList{"--protection", "0"} << 0u << false << "";
    QTest::newRow("other") << QStringList{"--protection", "12345678"} << 0x12345678u << false << "";
    // 0xFFFFFFFF is the word left after a failed read.
    QTest::newRow("silent device") << QStringList{"--fault", "silent"} << 0xFFFFFFFFu << true << "no reply";
    QTest::newRow("bad checksum") << QStringList{"--protection", "0", "--fault", "bad-checksum"} << 0xFFFFFFFFu << true
                                  << "bad checksum in the reply";
    // Lower case without letters decodes whole. With letters the erased
    // bytes (ff) are skipped: a partial block never counts, or it could
    // pass as a zero word.
    QTest::newRow("lower case without letters") << QStringList{"--protection", "0", "--fill", "0", "--fault", "lower-case"}
                                    << 0u << false << "";
    // With protection 0 the block reads "00000000" followed by 124 "ff". Only the four zero bytes
    // decode, and their XOR (0) matches the "00" checksum, because the skipped FF bytes cancel in
    // pairs. The worker still rejects the 4-of-128 result.
    QTest::newRow("lower case, partly decoded") << QStringList{"--protection", "0", "--fault", "lower-case"}
                                             << 0xFFFFFFFFu << true << "incomplete block (4 of 128 bytes)";
}

void TestUpdaterLink::protectionWord()
{
    QFETCH(QStringList, simOptions);
    QFETCH(quint32, word);
    QFETCH(bool, error);
    QFETCH(QString, cause);
    Rig rig;
    QVERIFY2(rig.start(simOptions), qPrintable(rig.sim.error));
    QCOMPARE(rig.worker->Start_Read_Protection(), 1);
    QVERIFY(rig.idle(3000)); // one attempt only
    QCOMPARE(rig.worker->Protection_Word.load(), word);
    // Error_Flag and Transfer_Failed both follow the row's error column, since a single attempt
    // that fails also ends the transfer.
    QCOMPARE(rig.worker->Error_Flag.load(), error);
    QCOMPARE(rig.worker->Transfer_Failed.load(), error);
    QCOMPARE(rig.worker->Failure_Cause(), cause);
    // Silence is told apart from a wrong answer.
    QCOMPARE(rig.worker->Failed_Silent(), cause == QLatin1String("no reply"));
}

// Rows drive the simulator's fault options. --fault-after N lets N blocks pass first, and
// --fault-count M limits the fault to M occurrences. The timing columns bound how long the run may
// take.
void TestUpdaterLink::faults_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<bool>("write"); // else a read of preset memory
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("errorFlag");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::addColumn<QString>("cause"); // how the cause of a failed transfer begins

    const QString f = QStringLiteral("--fault");
    const QString after = QStringLiteral("--fault-after");
    const QString count = QStringLiteral("--fault-count");
    // Error_Flag records that a retry happened even when the transfer then succeeds, so
    // "recovered" rows expect failed false and errorFlag true.
    QTest::newRow("nak once, write recovered") << QStringList{f, "nak", after, "1", count, "1"} << true << false << true << 0 << 3000 << "";
    QTest::newRow("nak forever, write ends failed") << QStringList{f, "nak"} << true << true << true << 0 << 3000
        << "block at 0x24000: refused (the device answered \"02 ERR.\") (5 attempts)";
    // Four refusals of the third block still leave the fifth attempt, so five attempts is the
    // limit.
    QTest::newRow("nak four times, fifth try passes") << QStringList{f, "nak", after, "2", count, "4"} << true << false << true << 0 << 3000 << "";
    // After 2 the fault hits the third block: 0x24000 + 2 × 128 = 0x24100.
    QTest::newRow("nak five times, ends failed") << QStringList{f, "nak", after, "2", count, "5"} << true << true << true << 0 << 3000
        << "block at 0x24100: refused (the device answered \"02 ERR.\") (5 attempts)";
    QTest::newRow("bad checksum twice, read recovered") << QStringList{f, "bad-checksum", after, "1", count, "2"} << false << false << true << 0 << 3000 << "";
    QTest::newRow("bad checksum forever, read ends failed") << QStringList{f, "bad-checksum"} << false << true << true << 0 << 3000
        << "block at 0x24000: bad checksum in the reply (5 attempts)";
    QTest::newRow("lower case once, read recovered") << QStringList{f, "lower-case", after, "2", count, "1"} << false << false << true << 0 << 3000 << "";
    QTest::newRow("lower case forever, read ends failed") << QStringList{f, "lower-case"} << false << true << true << 0 << 3000
        << "block at 0x24000: bad checksum in the reply (5 attempts)";
    // A CR LF tail on each reply neither fails nor retries anything, so both flags stay down.
    QTest::newRow("CR LF, write clean") << QStringList{f, "crlf"} << true << false << false << 0 << 3000 << "";
    QTest::newRow("CR LF, read clean") << QStringList{f, "crlf"} << false << false << false << 0 << 3000 << "";
    QTest::newRow("split, read clean") << QStringList{f, "split"} << false << false << false << 0 << 5000 << "";
    QTest::newRow("split once, write recovered") << QStringList{f, "split", after, "1", count, "1"} << true << false << true << 0 << 3000 << "";
    QTest::newRow("split forever, write ends failed") << QStringList{f, "split"} << true << true << true << 0 << 3000
        << "block at 0x24000: refused (the device answered \"";
    // A read that timed out is sent again only after the line has been quiet
    // for the settle time.
    QTest::newRow("silent once, read recovered") << QStringList{f, "silent", after, "1", count, "1"} << false << false << true << 2400 << 6000 << "";
    // No count means every read from the third block on gets no reply. Five timed-out attempts
    // take at least 10 s.
    QTest::newRow("silent after 2, read ends failed") << QStringList{f, "silent", after, "2"} << false << true << true << 10000 << 16000
        << "block at 0x24100: no reply (5 attempts)";
    // The reply to the timed-out read comes one second late: taken for the
    // answer to the request sent again, every later block would be shifted.
    QTest::newRow("late once, read recovered") << QStringList{f, "late", "--late-ms", "1000", after, "1", count, "1"} << false << false << true << 2900 << 8000 << "";
    // Two late replies double the minimum time of the single case: 5800 against 2900 ms.
    QTest::newRow("late twice, read recovered") << QStringList{f, "late", "--late-ms", "1000", after, "2", count, "2"} << false << false << true << 5800 << 12000 << "";
    // An acknowledgement is awaited for 1100 polls of 10 ms.
    QTest::newRow("silent once, write recovered") << QStringList{f, "silent", after, "1", count, "1"} << true << false << true << 10500 << 16000 << "";
}

// Failed rows stop after checking the flags, the cause and the block count. Successful ones check
// that all five blocks landed, either in the simulator's memory or in the read-back file.
void TestUpdaterLink::faults()
{
    QFETCH(QStringList, simOptions);
    QFETCH(bool, write);
    QFETCH(bool, failed);
    QFETCH(bool, errorFlag);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    QFETCH(QString, cause);

    QTemporaryDir dir;
    // 640 bytes are exactly five 128-byte blocks, so a read-back needs no padding and compares
    // equal to the data.
    const QByteArray data = pattern(640, 3); // five blocks, hex letters in each
    const QString file = dir.filePath(QStringLiteral("data.bin"));
    testsupport::writeAll(file, data);
    QStringList options = simOptions;
    // Read rows preset the same data at area 1 so there is something to read back.
    if (!write)
        options << QStringLiteral("--load") << QStringLiteral("24000") << file;
    Rig rig;
    QVERIFY2(rig.start(options), qPrintable(rig.sim.error));

    QElapsedTimer timer;
    timer.start();
    qint64 size = 0;
    const QString back = rig.path(QStringLiteral("back.b79"));
    if (write)
        QCOMPARE(rig.worker->Start_Write_Prog(1, file, size), 1);
    else
        QCOMPARE(rig.worker->Start_Read_Prog(1, data.size(), back), 1);
    QVERIFY(rig.idle(maxMs));
    // The elapsed time covers the whole transfer and its retries. It is checked against the row's
    // lower bound, and the idle wait enforces the upper one.
    const qint64 took = timer.elapsed();
    QVERIFY2(took >= minMs, qPrintable(QString::number(took)));
    QCOMPARE(rig.worker->Transfer_Failed.load(), failed);
    QCOMPARE(rig.worker->Error_Flag.load(), errorFlag);
    const QString why = rig.worker->Failure_Cause();
    QVERIFY2(cause.isEmpty() ? why.isEmpty() : why.startsWith(cause), qPrintable(why));
    // A failed transfer stops before the fifth block, so the contents are not checked.
    if (failed) {
        QVERIFY(rig.worker->Block_Counter.load() < 5);
        return;
    }
    QCOMPARE(rig.worker->Block_Counter.load(), 5);
    if (write) {
        rig.worker.reset();
        // kArea1 is the offset compared, where the five written blocks must appear.
        QCOMPARE(rig.sim.stopAndDump().mid(kArea1, 640), data);
    } else {
        QCOMPARE(testsupport::readAll(back), data);
    }
}

// Lower-case letters are skipped: a block of 0xAA reads as "aa..." and
// decodes to nothing; its checksum "00" matches, so nothing is appended.
void TestUpdaterLink::lowerCaseReplyDecodesFewerBytes()
{
    QTemporaryDir dir;
    const QString preset = dir.filePath(QStringLiteral("aa.bin"));
    // The first block, 0xAA, is all letters and becomes "aa..." under the lower-case fault. The
    // second, 0x12, has no letters and decodes whole.
    testsupport::writeAll(preset, QByteArray(128, char(0xAA)) + QByteArray(128, char(0x12)));
    Rig rig;
    QVERIFY2(rig.start({QStringLiteral("--load"), QStringLiteral("24000"), preset, QStringLiteral("--fault"),
                        QStringLiteral("lower-case")}),
             qPrintable(rig.sim.error));
    const QString back = rig.path(QStringLiteral("back.b79"));
    // Two blocks are read, so both are counted.
    QCOMPARE(rig.worker->Start_Read_Prog(1, 256, back), 1);
    QVERIFY(rig.idle(5000));
    QVERIFY(!rig.worker->Transfer_Failed.load());
    QCOMPARE(rig.worker->Block_Counter.load(), 2);
    // The file holds only the 128 bytes of the second block. The empty first block neither fails
    // nor adds anything here, unlike the protection read, which rejects a partial block.
    QCOMPARE(testsupport::readAll(back), QByteArray(128, char(0x12)));
}

void TestUpdaterLink::hangUpMidTransfer()
{
    Rig rig;
    // The line is dropped after three blocks have gone through.
    QVERIFY2(rig.start({QStringLiteral("--fault"), QStringLiteral("hangup"), QStringLiteral("--fault-after"),
                        QStringLiteral("3")}),
             qPrintable(rig.sim.error));
    const QString file = rig.path(QStringLiteral("fw.bin"));
    // 16 blocks of firmware, so the hang-up comes well before the end.
    testsupport::writeAll(file, pattern(128 * 16));
    QElapsedTimer timer;
    timer.start();
    qint64 size = 0;
    QCOMPARE(rig.worker->Start_Write_Prog(0, file, size), 1);
    QVERIFY(rig.idle(5000));
    // Losing the line ends the transfer in under 2 s rather than through five timed-out attempts.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(rig.worker->Transfer_Failed.load());
    QCOMPARE(rig.worker->Block_Counter.load(), 3);
    // Three blocks were written: 0x04000 + 3 × 128 = 0x04180, the address named in the cause.
    QCOMPARE(rig.worker->Current_Address.load(), 0x04000u + 3 * 128);
    QVERIFY2(rig.worker->Failure_Cause().startsWith(QStringLiteral("block at 0x04180: the line was lost")),
             qPrintable(rig.worker->Failure_Cause()));
    // The worker closes the port on its own after the loss.
    QVERIFY(waitFor([&] { return rig.worker->Port_Open.load() == 0; }, 2000));
    // With the line gone, a later transfer ends failed at once.
    QCOMPARE(rig.worker->Start_Read_Prog(0, 128, rig.path(QStringLiteral("b.b79"))), 1);
    // The read is accepted (result 1) but ends failed within a second, without a usable port.
    QVERIFY(rig.idle(1000));
    QVERIFY(rig.worker->Transfer_Failed.load());
}

// Three names that cannot be opened as a serial terminal: empty, absent, and a device that is not
// a terminal.
void TestUpdaterLink::portNotFound_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("empty name") << QString();
    QTest::newRow("no such device") << QStringLiteral("/dev/no-such-serial-port");
    QTest::newRow("not a terminal") << QStringLiteral("/dev/null");
}

void TestUpdaterLink::portNotFound()
{
    QFETCH(QString, port);
    std::unique_ptr<Tarm_SER> worker(Tarm_SER::Create_And_Start(port));
    QVERIFY(waitFor([&] { return worker->Open_Tried.load(); }, 5000));
    QCOMPARE(worker->Port_Open.load(), 0);
    // A start is still accepted when the port failed to open; the failure shows only once the
    // worker is idle.
    QCOMPARE(worker->Start_Read_Protection(), 1);
    QVERIFY(waitFor([&] { return worker->Is_Idle(); }, 1000));
    // The word keeps its failure value, 0xFFFFFFFF.
    QCOMPARE(worker->Protection_Word.load(), 0xFFFFFFFFu);
    QVERIFY(worker->Transfer_Failed.load());
}

// A USB adapter's latency timer is set to 1 ms while the worker holds the
// port and given back when it closes it. The sysfs lookup is pointed at a
// folder of the test's own, where the simulator's terminal gets an entry.
void TestUpdaterLink::latencyLoweredWhileHeld_data()
{
    // before is the latency_timer file's initial contents, and whileHeld what it holds while the
    // port is open. note is the expected Latency_Note, with {name} replaced by the terminal's
    // kernel name.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("whileHeld");
    QTest::addColumn<QString>("note"); // {name}: the terminal's name in sysfs
    // The value written is "1" with no line end; at close the original "16\n" is written back.
    QTest::newRow("16 ms lowered, then restored") << QByteArray("16\n") << QByteArray("1") << "";
    QTest::newRow("already 1 ms") << QByteArray("1\n") << QByteArray("1\n") << "";
    // A value that does not parse is left as it is and reported in the note, while the port still
    // opens.
    QTest::newRow("not a number") << QByteArray("fast\n") << QByteArray("fast\n")
                                  << "cannot read the latency timer of {name} (not a number)";
}

// The simulator is started on its own here so the fake sysfs entry can be made for its terminal
// before the worker opens the port.
void TestUpdaterLink::latencyLoweredWhileHeld()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, whileHeld);
    QFETCH(QString, note);
    QTemporaryDir sysfs;
    Rig rig;
    QVERIFY2(rig.sim.start(rig.dir.path()), qPrintable(rig.sim.error));
    // The worker's own lookup gives the name, so the fake sysfs path matches what the worker will
    // look for.
    const QString name = serlink::Tty_Kernel_Name(rig.sim.port);
    QVERIFY2(name.startsWith(QStringLiteral("pts!")), qPrintable(name));
    const QString timer = sysfs.filePath(QStringLiteral("class/tty/%1/device/latency_timer").arg(name));
    QVERIFY(QDir().mkpath(QFileInfo(timer).path()));
    testsupport::writeAll(timer, before);
    // The variable must be set before the worker is created and stay set until the open attempt.
    // It is removed right after so it does not leak into later tests.
    qputenv("SER_UPDATE_TEST_SYSFS_ROOT", QFile::encodeName(sysfs.path()));
    rig.worker.reset(Tarm_SER::Create_And_Start(rig.sim.port));
    const bool opened = waitFor([&] { return rig.worker->Open_Tried.load(); }, 5000);
    qunsetenv("SER_UPDATE_TEST_SYSFS_ROOT");
    QVERIFY(opened);
    QCOMPARE(rig.worker->Port_Open.load(), 1);
    // The timer is checked while the port is held, after the open attempt.
    QCOMPARE(testsupport::readAll(timer), whileHeld);
    QCOMPARE(rig.worker->Latency_Note(), QString(note).replace(QStringLiteral("{name}"), name));
    // The link works as before.
    QCOMPARE(rig.worker->Start_Read_Protection(), 1);
    QVERIFY(rig.idle(3000));
    QVERIFY(!rig.worker->Transfer_Failed.load());
    rig.worker->Stop_Worker();
    // Stop_Worker closes the port, and closing writes back the original contents byte for byte.
    QCOMPARE(testsupport::readAll(timer), before);
}

// converter-sim reads --load files through the shared reader of untrusted
// files: a pipe is refused at once instead of blocking the simulator, and a
// file that does not fit the memory is refused rather than cut.
void TestUpdaterLink::simulatorLoadsOnlyWhatFits_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::newRow("a pipe") << "pipe" << "24000" << "it is a named pipe, not a regular file";
    QTest::newRow("a folder") << "folder" << "24000" << "it is a folder, not a regular file";
    // 129 bytes at 0x3FF80, and the message names 128 bytes, the room left from that address.
    QTest::newRow("past the end of the memory") << "file" << "3FF80" << "the file is larger than 128 bytes";
}

void TestUpdaterLink::simulatorLoadsOnlyWhatFits()
{
    QFETCH(QString, what);
    QFETCH(QString, address);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preset"));
    if (what == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    else if (what == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else
        testsupport::writeAll(path, QByteArray(129, 'x'));
    // The simulator is run directly rather than through Sim, because it is expected to exit before
    // offering a terminal.
    QProcess sim;
    sim.start(testsupport::binPath(QStringLiteral("converter-sim")), {"--load", address, path});
    QVERIFY(sim.waitForFinished(5000));
    // Exit code 2 marks the refused --load file.
    QCOMPARE(sim.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(sim.readAllStandardError());
    // The message starts with the program name, the path and the row's reason, ending in a
    // newline.
    QVERIFY2(err.startsWith(QStringLiteral("converter-sim: cannot read %1: %2\n").arg(path, message)), qPrintable(err));
    QCOMPARE(sim.readAllStandardOutput(), QByteArray()); // no terminal was offered
}

SINTARO_TEST_GUILESS_MAIN(TestUpdaterLink)
#include "tst_updater_link.moc"
