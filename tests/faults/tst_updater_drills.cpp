// End-to-end drills of Ser_40920_Update --batch against converter-sim: every
// fault mode of the simulator from the very first request on, and the line
// lost in the middle of a block (the simulator killed while a block is on
// its way). Each run must end by itself, in bounded time, as a failure that
// says so, leaving no read-back file behind and the firmware file intact.
#include "TestSupport.h"
#include "UpdaterStatusLines.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

using namespace updaterlines;

QByteArray pattern(int size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = 0x2545F491u ^ seed;
    for (char &c : out) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return out;
}

// Replies in what the simulator sent: data replies (258 hex digits) and
// acknowledgements ("NN O.K." / "NN ERR."), in order.
int dataRepliesIn(const QByteArray &sent)
{
    int replies = 0;
    qsizetype at = 0;
    while (at < sent.size()) {
        if (at + 2 < sent.size() && sent[at + 2] == ' ') {
            at += 7;
        } else {
            ++replies;
            at += 258;
        }
    }
    return replies;
}

int requestsIn(const QByteArray &received)
{
    return int(received.count('\r'));
}

} // namespace

class TestUpdaterDrills : public QObject {
    Q_OBJECT
private slots:
    void faultFromTheFirstRequest_data();
    void faultFromTheFirstRequest();
    void lineLostMidBlock_data();
    void lineLostMidBlock();
};

struct Run {
    QStringList lines;
    int exitCode = -1;
    bool normalExit = false;
    qint64 ms = 0;
    bool killedSim = false;
};

// Runs the four steps with `simOptions`. When `killWhen` says so (looking at
// the bytes received and sent by the simulator), the simulator is killed
// after `killDelayMs`.
static Run runUpdater(const QStringList &simOptions, int fwSize, int imgSize, int maxMs,
                      const std::function<bool(const QByteArray &, const QByteArray &)> &killWhen = {},
                      int killDelayMs = 0)
{
    Run run;
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.bin"));
    const QString out = dir.filePath(QStringLiteral("out.bin"));
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(testsupport::binPath(QStringLiteral("converter-sim")),
              simOptions + QStringList{QStringLiteral("--capture-in"), in, QStringLiteral("--capture-out"), out});
    if (!sim.waitForStarted(5000))
        qFatal("converter-sim did not start");
    QDeadlineTimer started(5000);
    while (!sim.canReadLine() && !started.hasExpired())
        sim.waitForReadyRead(100);
    const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();
    if (port.isEmpty())
        qFatal("converter-sim named no terminal");

    const QString master = dir.filePath(QStringLiteral("MASTER"));
    const QString binDir = dir.filePath(QStringLiteral("PROJECTS/Plant/bin"));
    QDir().mkpath(master);
    QDir().mkpath(binDir);
    const QString fwFile = master + QStringLiteral("/sim40920.sim");
    const QByteArray firmware = pattern(fwSize, 1);
    testsupport::writeAll(fwFile, firmware);
    testsupport::writeAll(binDir + QStringLiteral("/bank.bin"), pattern(imgSize, 2));

    QProcess updater;
    QElapsedTimer timer;
    timer.start();
    updater.start(testsupport::binPath(QStringLiteral("Ser_40920_Update")),
                  {port, QStringLiteral("FW"), QStringLiteral("FR"), QStringLiteral("PW"), QStringLiteral("PR"), fwFile,
                   binDir + QLatin1Char('/'), QStringLiteral("--batch")});
    if (!updater.waitForStarted(5000))
        qFatal("Ser_40920_Update did not start");
    qint64 killAt = -1;
    while (!updater.waitForFinished(10)) {
        if (timer.elapsed() > maxMs) {
            updater.kill();
            updater.waitForFinished(2000);
            sim.kill();
            sim.waitForFinished(2000);
            run.lines = QString::fromUtf8(updater.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            run.lines << QStringLiteral("(no end within %1 ms)").arg(maxMs);
            return run;
        }
        if (killWhen && killAt < 0 && killWhen(testsupport::readAll(in), testsupport::readAll(out)))
            killAt = timer.elapsed() + killDelayMs;
        if (killAt >= 0 && !run.killedSim && timer.elapsed() >= killAt) {
            sim.kill(); // SIGKILL: the line disappears under the updater
            sim.waitForFinished(2000);
            run.killedSim = true;
        }
    }
    run.ms = timer.elapsed();
    if (!run.killedSim) {
        sim.terminate();
        sim.waitForFinished(5000);
    }
    run.lines = QString::fromUtf8(updater.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.normalExit = updater.exitStatus() == QProcess::NormalExit;
    run.exitCode = updater.exitCode();
    // Whatever happened on the line, the firmware file is untouched and no
    // read-back file stays behind.
    if (testsupport::readAll(fwFile) != firmware)
        run.lines << QStringLiteral("(firmware file changed)");
    if (!QDir(master).entryList({QStringLiteral("*.b79")}).isEmpty()
        || !QDir(binDir).entryList({QStringLiteral("*.b79")}).isEmpty())
        run.lines << QStringLiteral("(read-back file left behind)");
    return run;
}

void TestUpdaterDrills::faultFromTheFirstRequest_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("maxMs");

    const QString f = QStringLiteral("--fault");
    const QString count = QStringLiteral("--fault-count");
    // Every request answered wrongly: the protection read already fails.
    QTest::newRow("negative ack always") << QStringList{f, "nak"} << kStart + kProtection << 1 << 20000;
    QTest::newRow("bad checksum always") << QStringList{f, "bad-checksum"} << kStart + kProtection << 1 << 20000;
    QTest::newRow("lower case always") << QStringList{f, "lower-case"} << kStart + kProtection << 1 << 20000;
    // The protection reply is judged whole; every acknowledgement in halves
    // fails the first block five times.
    QTest::newRow("split always") << QStringList{f, "split"} << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_ERROR} << 1
                                  << 20000;
    QTest::newRow("hang-up at once") << QStringList{f, "hangup"} << kStart + kProtection << 1 << 20000;
    // Writes acknowledged, nothing stored: the read-back finds it out.
    QTest::newRow("no store always")
        << QStringList{f, "no-store"}
        << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_READ, "FIRMWARE: Error After Read"} << 1 << 20000;
    QTest::newRow("CR LF always") << QStringList{f, "crlf"} << kAllOK << 0 << 20000;
    // Once, at the protection read: it has one attempt only, and a reply it
    // cannot trust refuses the device (nothing written). A reply that merely
    // arrives in halves is still whole when it is judged.
    QTest::newRow("negative ack once") << QStringList{f, "nak", count, "1"} << kStart + kProtection << 1 << 20000;
    QTest::newRow("bad checksum once") << QStringList{f, "bad-checksum", count, "1"} << kStart + kProtection << 1 << 20000;
    QTest::newRow("lower case once") << QStringList{f, "lower-case", count, "1"} << kStart + kProtection << 1 << 20000;
    QTest::newRow("silent once") << QStringList{f, "silent", count, "1"} << kStart + kProtection << 1 << 20000;
    QTest::newRow("split once") << QStringList{f, "split", count, "1"} << kAllOK << 0 << 20000;
}

void TestUpdaterDrills::faultFromTheFirstRequest()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QStringList, lines);
    QFETCH(int, exitCode);
    QFETCH(int, maxMs);
    const Run run = runUpdater(simOptions, 300, 300, maxMs);
    QCOMPARE(run.lines, lines);
    QVERIFY(run.normalExit);
    QCOMPARE(run.exitCode, exitCode);
}

void TestUpdaterDrills::lineLostMidBlock_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("lines");

    // At 9600 baud a data reply takes 269 ms on the line (the updater waits
    // 500 ms for one) and a write request 284 ms: 130 ms in, the block is
    // half way. Eight blocks each way, so that a late kill still lands in
    // the same phase.
    QTest::newRow("while a write block is on the line")
        << "write" << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_ERROR};
    QTest::newRow("half way through a read-back reply")
        << "read" << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_READ, FIRM_ERROR};
    QTest::newRow("half way through the protection reply") << "protection" << kStart + kProtection;
}

void TestUpdaterDrills::lineLostMidBlock()
{
    QFETCH(QString, when);
    QFETCH(QStringList, lines);

    std::function<bool(const QByteArray &, const QByteArray &)> killWhen;
    if (when == QLatin1String("write")) // the protection read, then the second block
        killWhen = [](const QByteArray &in, const QByteArray &) { return requestsIn(in) >= 3; };
    else if (when == QLatin1String("read")) // the protection block, then the first read-back block
        killWhen = [](const QByteArray &, const QByteArray &out) { return dataRepliesIn(out) >= 2; };
    else
        killWhen = [](const QByteArray &, const QByteArray &out) { return dataRepliesIn(out) >= 1; };

    const Run run = runUpdater({QStringLiteral("--baud"), QStringLiteral("9600")}, 1024, 128, 30000, killWhen, 130);
    QVERIFY2(run.killedSim, qPrintable(run.lines.join(QLatin1Char('\n'))));
    QCOMPARE(run.lines, lines);
    QVERIFY(run.normalExit);
    QCOMPARE(run.exitCode, 1);
}

SINTARO_TEST_GUILESS_MAIN(TestUpdaterDrills)
#include "tst_updater_drills.moc"
