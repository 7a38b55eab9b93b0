// Ser_40920_Update as a child process against converter-sim: the status
// lines on standard output, the exit status of --batch and the device
// memory it leaves behind, for the sequence's branches and the link faults.
#include "SimHarness.h"
#include "TestSupport.h"
#include "UpdaterStatusLines.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updatertest;

namespace {

using namespace updaterlines;

const QStringList kAllSteps = {"{port}", "FW", "FR", "PW", "PR", "{fw}", "{dir}", "--batch"};

// One run of Ser_40920_Update against its own converter-sim, with the
// firmware and the image in folders whose names hold blanks.
struct Job {
    // Owns every file of the run: the sim's folder, the firmware and image folders and, in read
    // mode, the files read. All of them go away when the Job does.
    QTemporaryDir dir;
    // converter-sim for this Job alone. prepare starts it; its port, error text, captured input,
    // request log and memory dump are what the tests check.
    Sim sim;
    // Folder of the firmware file. Its name holds a blank, so the updater has to keep the path as
    // one parameter.
    QString master;
    // Image folder, two levels deep with a blank. start passes it with a trailing separator for
    // {dir} and without one for {dirNoSep}.
    QString binDir;
    QString fwFile;
    // Bytes put into the firmware file. They are empty when prepare was told there is no file,
    // since qMax turns -1 into 0. The memory checks compare against these bytes, not against the
    // file on disk.
    QByteArray firmware;
    QByteArray image;
    // The updater under test. Its standard output and standard error are read once each, after the
    // end.
    QProcess updater;
    // Started just before the process, so elapsed() covers the whole run including the program's
    // own start-up.
    QElapsedTimer timer;

    // fwSize / imgSize -1: no such file.
    bool prepare(const QStringList &simOptions, int fwSize, int imgSize)
    {
        // The sim has to be up first. On failure prepare returns false before any folder is made,
        // and the caller shows sim.error. A size of -1 still leaves both folders in place but
        // writes no file, so a step finds its folder yet misses its file. A size of 0 writes an
        // empty file, which is a different case.
        if (!sim.start(dir.path(), simOptions))
            return false;
        // Blanks in both paths: each stays one parameter.
        master = dir.filePath(QStringLiteral("my master"));
        // mkpath below makes both levels, "my project" and "bin".
        binDir = dir.filePath(QStringLiteral("my project/bin"));
        // The return values are not checked here; a folder that could not be made shows up later
        // as a missing file.
        QDir().mkpath(master);
        QDir().mkpath(binDir);
        // The firmware file sits directly in the folder with the blank, so the {fw} argument
        // carries that blank.
        fwFile = master + QStringLiteral("/sim40920.sim");
        // The firmware and the image come from pattern with different second arguments. The sizes
        // are clamped so -1 yields an empty array for the memory checks.
        firmware = pattern(qMax(0, fwSize), 21);
        image = pattern(qMax(0, imgSize), 22);
        // Only a non-negative size writes a file; 0 writes one with no bytes, which the updater
        // refuses as empty.
        if (fwSize >= 0)
            testsupport::writeAll(fwFile, firmware);
        // The image is always bank.bin inside binDir. A run given the folder without its trailing
        // separator therefore looks for a path that does not exist.
        if (imgSize >= 0)
            testsupport::writeAll(binDir + QStringLiteral("/bank.bin"), image);
        return true;
    }

    // Does not wait for the start. Every caller follows with waitForStarted, and some then poll
    // the sim while the process runs.
    void start(const QStringList &args)
    {
        QStringList arguments;
        for (const QString &a : args) {
            // Placeholders are matched exactly: {port} is the sim's terminal, {fw} the firmware
            // file, {dir} the image folder with '/', and {dirNoSep} the same folder without it.
            // Any other word goes through unchanged, so tokens such as "fw" in lower case or "NO"
            // reach the updater as written.
            if (a == QLatin1String("{port}")) arguments << sim.port;
            else if (a == QLatin1String("{fw}")) arguments << fwFile;
            else if (a == QLatin1String("{dir}")) arguments << binDir + QLatin1Char('/');
            else if (a == QLatin1String("{dirNoSep}")) arguments << binDir;
            else arguments << a;
        }
        // Kept apart because standard output carries only the status lines, compared line by line,
        // while standard error carries the causes, compared as whole text.
        updater.setProcessChannelMode(QProcess::SeparateChannels);
        // The clock starts before the process does, so a test's time bound includes start-up.
        timer.start();
        // Arguments are passed as a list, not through a shell, so the blanks in the paths never
        // split a parameter.
        updater.start(testsupport::binPath(QStringLiteral("Ser_40920_Update")), arguments);
    }

    // Waits for the end; false (after killing it) when it did not come.
    bool finish(int maxMs)
    {
        // Returns true as soon as the process ends within maxMs, whatever its exit code.
        if (updater.waitForFinished(maxMs))
            return true;
        // A run that outlives its bound is killed so it no longer holds the sim's line. What it
        // wrote so far is still readable for the failure message.
        updater.kill();
        // Two seconds for the killed process to be reaped, so its state is NotRunning when the
        // test goes on.
        updater.waitForFinished(2000);
        return false;
    }

    // Drains the standard output buffer, so a second call returns only what came after the first.
    // Every test therefore calls it once on output it still needs.
    QStringList lines()
    {
        // The text is decoded as UTF-8 and split on '\n' alone. A line ending in "\r\n" would keep
        // its '\r' and fail the comparison.
        QStringList got = QString::fromUtf8(updater.readAllStandardOutput()).split(QLatin1Char('\n'));
        // Output ending in a newline leaves one empty string at the end, which is dropped. No
        // output at all gives "" → [""] → [], the empty list the row "no parameters" expects.
        if (!got.isEmpty() && got.last().isEmpty())
            got.removeLast();
        return got;
    }

    // True when any *.b79 file is left in the firmware folder or in the image folder. Tests expect
    // none after every run, whether it ended OK, with an error or by a signal.
    bool readBackLeft() const
    {
        return !QDir(master).entryList({QStringLiteral("*.b79")}).isEmpty()
            || !QDir(binDir).entryList({QStringLiteral("*.b79")}).isEmpty();
    }
};

// Counts carriage returns in the bytes the sim received, taken as one per request.
// fileChangedDuringWrite and ignoredHangUpStaysIgnored use it to see how far the transfer has got;
// refusedFiles uses it to prove that only the protection read went out.
int requestsIn(const QByteArray &received)
{
    return int(received.count('\r'));
}

} // namespace

// Each *_data slot fills the rows of the slot with the same name, which QFETCHes them. Slots
// without a _data partner run once.
class TestUpdaterBatch : public QObject {
    Q_OBJECT
private slots:
    void run_data();
    void run();
    void portCannotBeOpened_data();
    void portCannotBeOpened();
    void helpAndVersionWithoutDisplay_data();
    void helpAndVersionWithoutDisplay();
    void refusedFiles_data();
    void refusedFiles();
    void lateReplies_data();
    void lateReplies();
    void stopSignalDuringReadBack_data();
    void stopSignalDuringReadBack();
    void fileChangedDuringWrite_data();
    void fileChangedDuringWrite();
    void causes_data();
    void causes();
    void slowProtectionAnswer_data();
    void slowProtectionAnswer();
    void closedOutputNeverEndsATransfer();
    void windowToolkitOnlyWithTheWindow_data();
    void windowToolkitOnlyWithTheWindow();
    void withoutAWindowTheUpdateStillRuns_data();
    void withoutAWindowTheUpdateStillRuns();
    void ignoredHangUpStaysIgnored();
    void readMode_data();
    void readMode();
    void readModeRefusesTheTarget_data();
    void readModeRefusesTheTarget();
    void wrongCommandLine_data();
    void wrongCommandLine();
    void severalConvertersInOneRun();
    void severalConvertersRead();
    void latencyNoteForScripts();
    void onePortOneDevice();
    void portNameFromTheWorkingFolder();
};

void TestUpdaterBatch::run_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("fwSize"); // -1: no firmware file
    QTest::addColumn<int>("imgSize"); // -1: no bank.bin
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("exitCode");
    // "any" skips the memory check after the sim is stopped. "none", or the area a value leaves
    // out, must still hold 128 erased bytes at its start.
    QTest::addColumn<QString>("memory"); // areas that must hold the files: both, fw, img, none, any
    // Time allowed before the run is killed and the row fails with what the updater had printed.
    QTest::addColumn<int>("maxMs");

    // Sim options for link faults: the kind of fault, the request after which it begins, and how
    // many times it happens. Rows whose names say "always" give no count.
    const QString f = QStringLiteral("--fault");
    const QString after = QStringLiteral("--fault-after");
    const QString count = QStringLiteral("--fault-count");

    // 3000 bytes of firmware and 1000 of image make 24 and 8 blocks, so every step runs over
    // several blocks.
    QTest::newRow("all four steps") << QStringList{} << kAllSteps << 3000 << 1000 << kAllOK << 0 << "both" << 20000;
    // The step tokens are taken in either case; only the placeholders are rewritten by Job::start.
    QTest::newRow("tokens in lower case")
        << QStringList{} << QStringList{"{port}", "fw", "fr", "pw", "pr", "{fw}", "{dir}", "--batch"}
        << 3000 << 1000 << kAllOK << 0 << "both" << 20000;
    // The position of --batch among the parameters does not matter; the status lines are the same
    // as in the first row.
    QTest::newRow("--batch in the middle")
        << QStringList{} << QStringList{"{port}", "FW", "FR", "--batch", "PW", "PR", "{fw}", "{dir}"}
        << 300 << 300 << kAllOK << 0 << "both" << 20000;
    // With NO in the FW place, FR alone reads nothing back and the firmware line says "Not Used".
    // PW without PR writes the image without reading it back, so only the image area holds its
    // file.
    QTest::newRow("FR without FW: image only")
        << QStringList{} << QStringList{"--batch", "{port}", "NO", "FR", "PW", "NO", "{fw}", "{dir}"} << 300 << 300
        << QStringList{W_INIT, "FIRMWARE: Not Used", W_PROJ, INIT_OK, PROJ_WRITE, PROJ_OK} << 0 << "img" << 20000;
    // The mirror case: PR without PW leaves the project "Not Used", and only the firmware area
    // changes.
    QTest::newRow("firmware without read-back")
        << QStringList{} << QStringList{"--batch", "{port}", "FW", "NO", "NO", "PR", "{fw}", "{dir}"} << 300 << 300
        << QStringList{W_INIT, W_FIRM, "PROJECT: Not Used", INIT_OK, FIRM_WRITE, FIRM_OK} << 0 << "fw" << 20000;
    // A protection word that is not the device's ends every step with PROTECTION. The memory stays
    // erased and the exit status is 1.
    QTest::newRow("protection refused")
        << QStringList{"--protection", "12345678"} << kAllSteps << 300 << 300
        << kStart + QStringList{"INIT: PROTECTION", "FIRMWARE: PROTECTION", "PROJECT: PROTECTION"} << 1 << "none" << 20000;
    // A protection word of 0 is accepted like the device's own, so the run goes through all four
    // steps.
    QTest::newRow("protection zero") << QStringList{"--protection", "0"} << kAllSteps << 300 << 300 << kAllOK << 0 << "both" << 20000;
    // A device that never answers gives the same status lines as a foreign word. Only standard
    // error tells the two apart (see causes).
    QTest::newRow("silent device")
        << QStringList{f, "silent"} << kAllSteps << 300 << 300
        << kStart + QStringList{"INIT: PROTECTION", "FIRMWARE: PROTECTION", "PROJECT: PROTECTION"} << 1 << "none" << 20000;
    // A path where no port exists: INIT reports "Device Not Found" and no step follows.
    QTest::newRow("device not found")
        << QStringList{} << QStringList{"/dev/no-such-serial-port", "FW", "FR", "PW", "PR", "{fw}", "{dir}", "--batch"}
        << 300 << 300 << kStart + QStringList{"INIT: Device Not Found"} << 1 << "none" << 20000;
    // Without the firmware file the image is not written either, although bank.bin is there.
    QTest::newRow("firmware file missing: image skipped")
        << QStringList{} << kAllSteps << -1 << 300
        << kStart + QStringList{INIT_OK, "FIRMWARE: File Firmware not found"} << 1 << "none" << 20000;
    // The firmware is written and verified before the image is found missing, so the exit status
    // is 1 while the firmware area holds its file.
    QTest::newRow("image file missing")
        << QStringList{} << kAllSteps << 300 << -1
        << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_READ, FIRM_OK, "PROJECT: File Project not found"} << 1 << "fw" << 20000;
    // The folder without its separator: the image file is not found, while the firmware is written
    // without read-back.
    QTest::newRow("folder without trailing separator")
        << QStringList{} << QStringList{"{port}", "FW", "NO", "PW", "PR", "{fw}", "{dirNoSep}", "--batch"} << 300 << 300
        << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_OK, "PROJECT: File Project not found"} << 1 << "fw" << 20000;
    // no-store from the start: the device acknowledges the writes but keeps nothing. The read-back
    // finds other bytes, and the image step is skipped.
    QTest::newRow("read-back differs: image skipped")
        << QStringList{f, "no-store"} << kAllSteps << 300 << 300
        << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_READ, "FIRMWARE: Error After Read"} << 1 << "none" << 20000;
    // A 300-byte firmware is three blocks. After the protection read and those three writes the
    // fault leaves the firmware intact, and it is the image's read-back that differs.
    QTest::newRow("image read-back differs")
        << QStringList{f, "no-store", after, "4"} << kAllSteps << 300 << 300
        << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_READ, FIRM_OK, PROJ_WRITE, PROJ_READ, "PROJECT: Error After Read"}
        << 1 << "fw" << 20000;
    // Nothing was sent, so nothing is read back: the step ends at once.
    QTest::newRow("write start refused, no read-back of it")
        << QStringList{} << kAllSteps << 131073 << 300
        << kStart + QStringList{INIT_OK, FIRM_ERROR} << 1 << "none" << 20000;
    // An empty firmware file is refused before anything of it is sent, so both areas stay erased.
    QTest::newRow("empty firmware refused") << QStringList{} << kAllSteps << 0 << 300
        << kStart + QStringList{INIT_OK, FIRM_ERROR} << 1 << "none" << 20000;
    // A 128-byte firmware is one block and goes through; the empty image is then refused with
    // "Error".
    QTest::newRow("empty image refused")
        << QStringList{} << kAllSteps << 128 << 0
        << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_READ, FIRM_OK, PROJ_ERROR} << 1 << "fw" << 20000;
    // 131073 bytes is one more than the firmware area's 131072. The write is refused at once,
    // whether or not a read-back was asked for.
    QTest::newRow("write start refused, no read-back")
        << QStringList{} << QStringList{"{port}", "FW", "NO", "PW", "NO", "{fw}", "{dir}", "--batch"} << 131073 << 300
        << kStart + QStringList{INIT_OK, FIRM_ERROR} << 1 << "none" << 20000;
    // Exactly one block each, with no padding.
    QTest::newRow("files of 128 bytes") << QStringList{} << kAllSteps << 128 << 128 << kAllOK << 0 << "both" << 20000;
    // One byte over a block: each file takes two blocks, the second holding a single byte of data.
    QTest::newRow("files of 129 bytes") << QStringList{} << kAllSteps << 129 << 129 << kAllOK << 0 << "both" << 20000;

    // Link faults: recovered, or ended as "Error" in bounded time.
    QTest::newRow("negative ack twice: recovered")
        << QStringList{f, "nak", after, "2", count, "2"} << kAllSteps << 300 << 300 << kAllOK << 0 << "both" << 20000;
    // From the first write on, every block gets a negative acknowledgement. The write step ends
    // "Error" after its attempts, and nothing is stored.
    QTest::newRow("negative ack always: Error")
        << QStringList{f, "nak", after, "1"} << kAllSteps << 300 << 300
        << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_ERROR} << 1 << "none" << 20000;
    // Two bad checksums in the read-back replies are retried away, and the run still ends OK.
    QTest::newRow("bad checksum twice on read-back: recovered")
        << QStringList{f, "bad-checksum", after, "4", count, "2"} << kAllSteps << 300 << 300 << kAllOK << 0 << "both" << 20000;
    // With bad checksums to the end, the writes are already stored, so the firmware area holds the
    // file although the step reports "Error".
    QTest::newRow("bad checksum always on read-back: Error")
        << QStringList{f, "bad-checksum", after, "4"} << kAllSteps << 300 << 300
        << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_READ, FIRM_ERROR} << 1 << "fw" << 20000;
    // Replies in lower case once during the read-back are tolerated after a retry.
    QTest::newRow("lower case once on read-back: recovered")
        << QStringList{f, "lower-case", after, "4", count, "1"} << kAllSteps << 300 << 300 << kAllOK << 0 << "both" << 20000;
    // Replies followed by CR LF are accepted throughout.
    QTest::newRow("CR LF after replies") << QStringList{f, "crlf"} << kAllSteps << 300 << 300 << kAllOK << 0 << "both" << 20000;
    // One acknowledgement arriving in two pieces is retried, and the run recovers.
    QTest::newRow("split ack once: recovered")
        << QStringList{f, "split", after, "2", count, "1"} << kAllSteps << 300 << 300 << kAllOK << 0 << "both" << 20000;
    // The device stores the first block each time; only its acknowledgement
    // arrives in halves.
    QTest::newRow("split replies always: acks fail, Error")
        << QStringList{f, "split"} << kAllSteps << 300 << 300
        << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_ERROR} << 1 << "any" << 20000;
    // More time than the other rows because each silent read waits out its reply limit on every
    // attempt before the step gives up.
    QTest::newRow("silent during read-back: Error")
        << QStringList{f, "silent", after, "4"} << kAllSteps << 300 << 300
        << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_READ, FIRM_ERROR} << 1 << "fw" << 30000;
    // The sim refuses the write of the block at the address given to --refuse-write. The blocks
    // before it may already be stored, hence "any".
    QTest::newRow("refused block: Error")
        << QStringList{"--refuse-write", "04080"} << kAllSteps << 300 << 300
        << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_ERROR} << 1 << "any" << 20000;
    // The hang-up comes during the 3000-byte firmware write. What reached the device before it is
    // left unchecked.
    QTest::newRow("hang-up mid transfer: Error")
        << QStringList{f, "hangup", after, "5"} << kAllSteps << 3000 << 300
        << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_ERROR} << 1 << "any" << 20000;
    // This hang-up comes later, after the 300-byte firmware has been written and read back, while
    // the image is on the line.
    QTest::newRow("hang-up during image: Error")
        << QStringList{f, "hangup", after, "9"} << kAllSteps << 300 << 1000
        << kStart + QStringList{INIT_OK, FIRM_WRITE, FIRM_READ, FIRM_OK, PROJ_WRITE, "PROJECT: Error"} << 1 << "any" << 20000;

    // Neither FW nor PW is given, so there is nothing to write. The updater prints one error line,
    // touches no memory and exits with 1.
    QTest::newRow("no write token")
        << QStringList{} << QStringList{"{port}", "NO", "FR", "no", "PR", "{fw}", "{dir}", "--batch"} << 300 << 300
        << QStringList{"Error!!! No update must do into device."} << 1 << "none" << 10000;
    // --batch alone prints nothing on standard output and exits with 1. This relies on lines()
    // turning empty output into an empty list.
    QTest::newRow("no parameters") << QStringList{} << QStringList{"--batch"} << 300 << 300 << QStringList{} << 1
                                   << "none" << 10000;
}

void TestUpdaterBatch::run()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QStringList, args);
    QFETCH(int, fwSize);
    QFETCH(int, imgSize);
    QFETCH(QStringList, lines);
    QFETCH(int, exitCode);
    QFETCH(QString, memory);
    QFETCH(int, maxMs);

    // A fresh Job per row: its own temporary folder, sim and files.
    Job job;
    // A sim that does not start fails the row with the sim's own error text.
    QVERIFY2(job.prepare(simOptions, fwSize, imgSize), qPrintable(job.sim.error));
    job.start(args);
    QVERIFY(job.updater.waitForStarted(5000));
    // A run that does not end in time has already been killed by finish; the message shows its
    // status lines so far.
    if (!job.finish(maxMs))
        QFAIL(qPrintable(QStringLiteral("no end within %1 ms; output:\n").arg(maxMs) + job.lines().join('\n')));
    // The status lines are compared in full and in order.
    QCOMPARE(job.lines(), lines);
    // A normal exit, so a run ended by a signal or a crash never passes even with the right lines.
    QCOMPARE(job.updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(job.updater.exitCode(), exitCode);

    // Read-back files never stay behind.
    QVERIFY(!job.readBackLeft());
    // The updater leaves the firmware file as it was, on success and on failure alike.
    QCOMPARE(testsupport::readAll(job.fwFile), job.firmware);
    const QByteArray &firmware = job.firmware;
    const QByteArray &image = job.image;

    // The sim is stopped before its memory is read, in every row including "any", so no run leaves
    // it behind.
    const QByteArray mem = job.sim.stopAndDump();
    if (memory == QLatin1String("any"))
        return;
    // The dump has to be the sim's whole memory before any area is cut out of it.
    QCOMPARE(mem.size(), kMemorySize);
    // An erased block reads as 128 bytes of 0xFF. For an area that must not hold a file, only its
    // first block is checked.
    const QByteArray erased(128, char(0xFF));
    // The area must hold the file padded to whole blocks. For example, 300 bytes are compared as
    // the padded three blocks from kArea0 on.
    if (memory == QLatin1String("both") || memory == QLatin1String("fw"))
        QCOMPARE(mem.mid(kArea0, padToBlocks(firmware).size()), padToBlocks(firmware));
    else
        QCOMPARE(mem.mid(kArea0, 128), erased);
    // The image area is checked the same way, independently of the firmware area.
    if (memory == QLatin1String("both") || memory == QLatin1String("img"))
        QCOMPARE(mem.mid(kArea1, padToBlocks(image).size()), padToBlocks(image));
    else
        QCOMPARE(mem.mid(kArea1, 128), erased);
}

// The window keeps "Device Not Found"; a script also learns why.
void TestUpdaterBatch::portCannotBeOpened_data()
{
    // How the port is made to fail: "missing", "busy" or "denied".
    QTest::addColumn<QString>("how");
    // The reason expected after the port name on standard error.
    QTest::addColumn<QString>("reason");
    QTest::newRow("no such device") << "missing" << "no such device";
    // The port is held open by this test itself while the updater tries to open it.
    QTest::newRow("held by another program") << "busy" << "the port is busy (in use by another program)";
    QTest::newRow("not allowed")
        << "denied"
        // The terminal is given the group dialout (mode 0660), as a USB
        // adapter has; the user is nobody.
        << "permission denied: the port belongs to the group dialout: `sudo usermod -aG dialout nobody`, then log out and in "
           "again (or install the udev rule that comes with the program: install-udev-rule.sh)";
}

// The status line stays "Device Not Found" in every case, while standard error names the port and
// the reason.
void TestUpdaterBatch::portCannotBeOpened()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    Job job;
    QVERIFY2(job.prepare({}, 300, 300), qPrintable(job.sim.error));
    // An ordinary user cannot change the terminal's group. The expected text is rewritten to the
    // terminal's real group, resolved through its canonical path, and to the user from $USER,
    // since the updater names both.
    if (how == QLatin1String("denied") && ::geteuid() != 0) {
        // An ordinary user: the terminal keeps its own group.
        QString group = QFileInfo(QFileInfo(job.sim.port).canonicalFilePath()).group();
        // The second replace includes the backquote so that only the user name inside the command
        // is changed.
        reason.replace(QStringLiteral("dialout"), group)
            .replace(QStringLiteral(" nobody`"), QLatin1Char(' ') + qEnvironmentVariable("USER") + QLatin1Char('`'));
    }
    // Copied because the "missing" row changes it; the expected standard error is built from this
    // variable.
    QString port = job.sim.port;
    // Made for every row but opened only in "busy". It closes when it goes out of scope, after the
    // updater has ended.
    QSerialPort holder(port);
    QStringList args = {"{port}", "FW", "FR", "PW", "PR", "{fw}", "{dir}", "--batch"};
    // The missing path replaces the placeholder, so the updater tries to open a name with nothing
    // behind it.
    if (how == QLatin1String("missing")) {
        port = QStringLiteral("/dev/no-such-serial-port");
        args.first() = port;
    } else if (how == QLatin1String("busy")) {
        // Opened for reading and writing before the updater starts, so the updater finds the port
        // in use.
        QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));
    } else if (::geteuid() == 0) {
        // root may open anything: the updater runs as an ordinary user,
        // whom the terminal (owner root, mode 0620) does not admit.
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv is needed to run the updater as an ordinary user");
        // root passes every permission check, so the terminal is given the group dialout and the
        // updater later runs without that group.
        const struct group *dialout = ::getgrnam("dialout");
        if (!dialout)
            QSKIP("no group dialout on this system");
        // chown and chmod act on the canonical path, the device node itself, and not on any link
        // to it.
        const QByteArray device = QFile::encodeName(QFileInfo(port).canonicalFilePath());
        QCOMPARE(::chown(device.constData(), uid_t(-1), dialout->gr_gid), 0);
        QCOMPARE(::chmod(device.constData(), 0660), 0);
        // Only this branch sets the program, and the check below uses it to choose how the run
        // starts.
        job.updater.setProgram(QStringLiteral("setpriv"));
    } else {
        // For an ordinary user, removing every permission from the terminal is enough for the open
        // to fail with permission denied.
        QVERIFY(QFile::setPermissions(port, QFileDevice::Permissions()));
    }
    // The root case bypasses Job::start because the updater has to come after setpriv's own
    // arguments.
    if (job.updater.program() == QLatin1String("setpriv")) {
        // setpriv runs the updater as uid and gid 65534 with no supplementary groups, so the group
        // on the terminal does not admit it. The placeholders are resolved here by hand, with
        // {dir} keeping its trailing '/'.
        QStringList wrapped = {"--reuid=65534", "--regid=65534", "--clear-groups",
                               testsupport::binPath(QStringLiteral("Ser_40920_Update"))};
        for (const QString &a : args)
            wrapped << (a == QLatin1String("{port}") ? port : a == QLatin1String("{fw}") ? job.fwFile
                                                      : a == QLatin1String("{dir}") ? job.binDir + '/' : a);
        job.updater.start(QStringLiteral("setpriv"), wrapped);
        // The clock starts after the process here; no time bound is checked in this test.
        job.timer.start();
    } else {
        job.start(args);
    }
    QVERIFY(job.updater.waitForStarted(5000));
    // A failed open has to end the run well within 20 s.
    QVERIFY(job.finish(20000));
    QCOMPARE(job.lines(), kStart + QStringList{"INIT: Device Not Found"});
    // The reason is checked word for word, with the port as it was passed.
    QCOMPARE(QString::fromUtf8(job.updater.readAllStandardError()),
             QStringLiteral("INIT: cannot open %1: %2\n").arg(port, reason));
    // Exit status 1, as for the other failed runs.
    QCOMPARE(job.updater.exitCode(), 1);
    // Nothing reached the sim: the run ended before anything was sent.
    QVERIFY(job.sim.capturedIn().isEmpty());
}

// --help and --version answer without a window, also where no display is.
void TestUpdaterBatch::helpAndVersionWithoutDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("begins");
    QTest::newRow("--help") << "--help" << "Usage: Ser_40920_Update PORT FW|NO FR|NO PW|NO PR|NO FIRMWARE_FILE IMAGE_FOLDER/";
    QTest::newRow("-h") << "-h" << "Usage: Ser_40920_Update PORT";
    QTest::newRow("--version") << "--version" << "Ser_40920_Update 1.101\n";
}

void TestUpdaterBatch::helpAndVersionWithoutDisplay()
{
    QFETCH(QString, option);
    QFETCH(QString, begins);
    // With every display variable removed, a window toolkit would have nothing to connect to;
    // --help and --version must not need one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    QProcess updater;
    updater.setProcessEnvironment(env);
    // Only the option, without --batch: these answers come before any choice between window and
    // batch.
    updater.start(testsupport::binPath(QStringLiteral("Ser_40920_Update")), {option});
    QVERIFY(updater.waitForFinished(20000));
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    // Exit status 0 for both options.
    QCOMPARE(updater.exitCode(), 0);
    const QString out = QString::fromUtf8(updater.readAllStandardOutput());
    // Only the start of the text is fixed; the full output is shown when it differs.
    QVERIFY2(out.startsWith(begins), qPrintable(out));
    // Nothing at all goes to standard error.
    QCOMPARE(updater.readAllStandardError(), QByteArray());
}

// A file that cannot be right for its area ends its step before anything of
// it is sent, with the reason for scripts on standard error.
void TestUpdaterBatch::refusedFiles_data()
{
    QTest::addColumn<int>("fwSize");
    QTest::addColumn<int>("imgSize");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("reason");

    // With the firmware step "Not Used", a refused image shows as "PROJECT: Error" after INIT.
    const QStringList imageLines = {W_INIT, "FIRMWARE: Not Used", W_PROJ, INIT_OK, "PROJECT: Error"};
    // Writes and reads back only the image; the firmware file is present but not used.
    const QStringList imageOnly = {"{port}", "NO", "NO", "PW", "PR", "{fw}", "{dir}", "--batch"};
    // Appended when a failed firmware step keeps the image from being written, so the script sees
    // why the project step did nothing.
    const QString imageNotWritten = QStringLiteral("PROJECT: not written, because the firmware step did not end OK\n");
    // 131073 bytes, one more than the 131072 of the area named in the message.
    QTest::newRow("firmware one byte over its area")
        << 131073 << 300 << kAllSteps << kStart + QStringList{INIT_OK, FIRM_ERROR}
        << "FIRMWARE: file too large: 131073 bytes, the area holds 131072\n" + imageNotWritten;
    // A file of zero bytes is refused with its own reason, not as a size over the limit.
    QTest::newRow("firmware empty")
        << 0 << 300 << kAllSteps << kStart + QStringList{INIT_OK, FIRM_ERROR} << "FIRMWARE: file is empty\n" + imageNotWritten;
    // 16385 against the image area's 16384. The firmware is not used here, so no "not written"
    // line follows.
    QTest::newRow("image one byte over its area")
        << 300 << 16385 << imageOnly << imageLines
        << "PROJECT: file too large: 16385 bytes, the area holds 16384\n";
    // An empty image file gets the same kind of reason as an empty firmware file.
    QTest::newRow("image empty") << 300 << 0 << imageOnly << imageLines << "PROJECT: file is empty\n";
}

void TestUpdaterBatch::refusedFiles()
{
    QFETCH(int, fwSize);
    QFETCH(int, imgSize);
    QFETCH(QStringList, args);
    QFETCH(QStringList, lines);
    QFETCH(QString, reason);
    Job job;
    // Paced: a read-back of the whole area would take half a minute.
    QVERIFY2(job.prepare({QStringLiteral("--baud"), QStringLiteral("115200")}, fwSize, imgSize),
             qPrintable(job.sim.error));
    // Job::start resolves the placeholders of each row.
    job.start(args);
    QVERIFY(job.updater.waitForStarted(5000));
    // 60 s covers the paced link in case a transfer did start; the time bound below then fails the
    // row.
    QVERIFY(job.finish(60000));
    QCOMPARE(job.lines(), lines);
    QCOMPARE(QString::fromUtf8(job.updater.readAllStandardError()), reason);
    QCOMPARE(job.updater.exitCode(), 1);
    // Three seconds of the sequence's own pauses; no transfer.
    QVERIFY2(job.timer.elapsed() < 5000 * kSlowBuildFactor, qPrintable(QString::number(job.timer.elapsed())));
    // One request in all: the protection read. No block of a refused file was sent.
    QCOMPARE(requestsIn(job.sim.capturedIn()), 1); // the protection read only
    // A refused step leaves no read-back file either.
    QVERIFY(!job.readBackLeft());
}

// Replies that come after the 11 s limit. The link waits for the line to
// settle before it sends again, so a late reply is never taken for the
// answer to the next request, and a block still has five attempts at most.
void TestUpdaterBatch::lateReplies_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("deviceHoldsFile");
    QTest::addColumn<int>("maxMs");

    const QString f = QStringLiteral("--fault");
    const QString after = QStringLiteral("--fault-after");
    const QString count = QStringLiteral("--fault-count");
    // Only the firmware is written, without read-back, so a late acknowledgement is the only thing
    // that can make a block count.
    const QStringList firmwareOnly = {"{port}", "FW", "NO", "NO", "NO", "{fw}", "{dir}", "--batch"};
    // The lines every firmware-only row shows before the step ends.
    const QStringList firmwareLines = {W_INIT, W_FIRM, "PROJECT: Not Used", INIT_OK, FIRM_WRITE};

    // The device says nothing to one write; the updater waits out the limit and the next attempt
    // succeeds.
    QTest::newRow("silent once during a write: recovered")
        << QStringList{f, "silent", after, "2", count, "1"} << kAllSteps << kAllOK << true << 45000;
    // One acknowledgement comes after the limit. The updater waits for the line to settle before
    // sending again, so the late reply is not taken as the answer to the next request.
    QTest::newRow("one late reply during a write: recovered")
        << QStringList{f, "late", after, "2", count, "1"} << kAllSteps << kAllOK << true << 45000;
    // A read waits half a second for its reply: this one comes a second
    // after that, while the line settles.
    QTest::newRow("one late reply during a read-back: recovered")
        << QStringList{f, "late", "--late-ms", "1500", after, "5", count, "1"} << kAllSteps << kAllOK << true << 45000;
    // 5 x (11 s + the late second + 2 s of quiet) for the first block.
    QTest::newRow("every reply late: Error within the bound")
        << QStringList{f, "late", after, "1"} << firmwareOnly << firmwareLines + QStringList{FIRM_ERROR} << false
        << 100000;
    // The first block's late acknowledgement must not be counted for the
    // second block, which the device refuses.
    QTest::newRow("late reply then a refused block, no read-back: Error")
        << QStringList{f, "late", after, "1", count, "1", "--refuse-write", "04080"} << firmwareOnly
        << firmwareLines + QStringList{FIRM_ERROR} << false << 45000;
    // Two late replies before the refused block: neither may be counted for it, so the step still
    // ends "Error".
    QTest::newRow("late replies around a refused block, no read-back: Error")
        << QStringList{f, "late", after, "1", count, "2", "--refuse-write", "04100"} << firmwareOnly
        << firmwareLines + QStringList{FIRM_ERROR} << false << 60000;
}

void TestUpdaterBatch::lateReplies()
{
    SKIP_WAITS_OUT_REPLY_LIMIT();
    QFETCH(QStringList, simOptions);
    QFETCH(QStringList, args);
    QFETCH(QStringList, lines);
    QFETCH(bool, deviceHoldsFile);
    QFETCH(int, maxMs);
    Job job;
    // 3 * 128 + 44 = 428 bytes of firmware, four blocks. The memory check below therefore compares
    // 512 bytes, and the 300-byte image three blocks, 384 bytes.
    QVERIFY2(job.prepare(simOptions, 3 * 128 + 44, 300), qPrintable(job.sim.error));
    job.start(args);
    QVERIFY(job.updater.waitForStarted(5000));
    // Each row has its own bound, set from how long its late replies keep the link waiting.
    if (!job.finish(maxMs))
        QFAIL(qPrintable(QStringLiteral("no end within %1 ms; output:\n").arg(maxMs) + job.lines().join('\n')));
    QCOMPARE(job.lines(), lines);
    // Exit status 0 exactly where the row expects the device to hold the file.
    QCOMPARE(job.updater.exitCode(), deviceHoldsFile ? 0 : 1);
    QVERIFY(!job.readBackLeft());
    const QByteArray memory = job.sim.stopAndDump();
    // Memory is checked only for rows that ended OK. After a failure the blocks sent before the
    // refusal may or may not be stored.
    if (deviceHoldsFile) {
        QCOMPARE(memory.mid(kArea0, 512), padToBlocks(job.firmware));
        QCOMPARE(memory.mid(kArea1, 384), padToBlocks(job.image));
    }
}

// Ended by a signal while the firmware is read back: the caller still sees
// the signal, and nothing is left behind (the read-back is held in memory).
void TestUpdaterBatch::stopSignalDuringReadBack_data()
{
    // The signal sent while the firmware is read back.
    QTest::addColumn<int>("signo");
    // false runs the window on the test's offscreen platform; the signal has to end it the same
    // way.
    QTest::addColumn<bool>("batch");
    QTest::newRow("SIGTERM, batch") << int(SIGTERM) << true;
    QTest::newRow("SIGINT, batch") << int(SIGINT) << true;
    QTest::newRow("SIGHUP, batch") << int(SIGHUP) << true;
    QTest::newRow("SIGTERM, window") << int(SIGTERM) << false;
}

void TestUpdaterBatch::stopSignalDuringReadBack()
{
    QFETCH(int, signo);
    QFETCH(bool, batch);
    Job job;
    // 256 blocks at 115200 baud: the read-back alone takes six seconds.
    QVERIFY2(job.prepare({QStringLiteral("--baud"), QStringLiteral("115200")}, 256 * 128, -1),
             qPrintable(job.sim.error));
    // No image steps, and prepare wrote no bank.bin.
    QStringList args = {"{port}", "FW", "FR", "NO", "NO", "{fw}", "{dir}"};
    if (batch)
        args << QStringLiteral("--batch");
    job.start(args); // the window runs on the offscreen platform of the test
    QVERIFY(job.updater.waitForStarted(5000));
    QByteArray out;
    // The output is added up because each readAllStandardOutput drains what it returns. The wait
    // also ends when the process stops, so the next check fails at once instead of after 60 s.
    QTRY_VERIFY_WITH_TIMEOUT((out += job.updater.readAllStandardOutput(), out.contains(FIRM_READ.toUtf8()))
                                 || job.updater.state() == QProcess::NotRunning, 60000);
    // The updater has to still be running when the signal comes, or the test would prove nothing.
    QCOMPARE(job.updater.state(), QProcess::Running);
    // Before the signal the firmware folder holds only the firmware file: the read-back has put
    // nothing on disk.
    QCOMPARE(QDir(job.master).entryList(QDir::Files), QStringList{QStringLiteral("sim40920.sim")});
    // The signal goes to the updater's own process id.
    QCOMPARE(::kill(pid_t(job.updater.processId()), signo), 0);
    QVERIFY(job.finish(10000));
    // QProcess reports CrashExit for a process ended by a signal: the updater must not turn the
    // signal into an ordinary exit.
    QCOMPARE(job.updater.exitStatus(), QProcess::CrashExit); // ended by the signal
    // The firmware step never reported OK before the process ended.
    QVERIFY(!out.contains(FIRM_OK.toUtf8()));
    // After the signal the folder still holds only the firmware file.
    QCOMPARE(QDir(job.master).entryList(QDir::Files), QStringList{QStringLiteral("sim40920.sim")});
}

// The firmware file changes while its blocks are on the line. The device
// then holds exactly the file as it was when the write began, or the line
// does not say "OK".
void TestUpdaterBatch::fileChangedDuringWrite_data()
{
    // How the file is changed: "half", "empty", "other" or "remove".
    QTest::addColumn<QString>("change");
    // Whether FR is given, so a read-back of the blocks follows the write.
    QTest::addColumn<bool>("readBack");
    QTest::newRow("cut to half, read back") << "half" << true;
    QTest::newRow("cut to half, no read-back") << "half" << false;
    QTest::newRow("emptied, read back") << "empty" << true;
    QTest::newRow("other bytes of the same size, read back") << "other" << true;
    QTest::newRow("removed, read back") << "remove" << true;
}

void TestUpdaterBatch::fileChangedDuringWrite()
{
    QFETCH(QString, change);
    QFETCH(bool, readBack);
    Job job;
    // 64 blocks at 115200 baud: about two seconds on the line.
    QVERIFY2(job.prepare({QStringLiteral("--baud"), QStringLiteral("115200")}, 64 * 128 - 40, -1),
             qPrintable(job.sim.error));
    // Only the firmware is written, with or without its read-back.
    job.start({"{port}", "FW", readBack ? "FR" : "NO", "NO", "NO", "{fw}", "{dir}", "--batch"});
    QVERIFY(job.updater.waitForStarted(5000));
    // The protection read, then ten blocks of the firmware.
    QTRY_VERIFY_WITH_TIMEOUT(requestsIn(job.sim.capturedIn()) >= 11
                                 || job.updater.state() == QProcess::NotRunning, 30000);
    // The file is changed only while the write is still going on.
    QCOMPARE(job.updater.state(), QProcess::Running);
    // Each change hits the file on disk after the updater has begun sending it: it is cut to half,
    // cut to nothing, overwritten with other bytes of the same length, or deleted.
    if (change == QLatin1String("half"))
        QVERIFY(QFile::resize(job.fwFile, job.firmware.size() / 2));
    else if (change == QLatin1String("empty"))
        QVERIFY(QFile::resize(job.fwFile, 0));
    else if (change == QLatin1String("other"))
        testsupport::writeAll(job.fwFile, pattern(job.firmware.size(), 99));
    else
        QVERIFY(QFile::remove(job.fwFile));
    // 1 + 64 is the protection read and all 64 blocks. Fewer requests than that prove the change
    // came before the last block was requested.
    QVERIFY(requestsIn(job.sim.capturedIn()) < 1 + 64); // changed before the last block
    // The paced write and its possible read-back have to end within 60 s.
    QVERIFY(job.finish(60000));

    // Read once, because lines() drains the output.
    const QStringList lines = job.lines();
    QVERIFY(!job.readBackLeft());
    const QByteArray memory = job.sim.stopAndDump();
    // The file as it was at the start, padded to 64 whole blocks.
    const QByteArray written = padToBlocks(job.firmware);
    // A run that ends OK has to leave the device holding the file as it was when the write began,
    // and exit with 0.
    if (lines.last() == FIRM_OK) {
        QCOMPARE(job.updater.exitCode(), 0);
        // The device memory is compared with that starting content, not with the changed file.
        QCOMPARE(memory.mid(kArea0, written.size()), written);
    } else {
        // A run that does not end OK exits with 1.
        QCOMPARE(job.updater.exitCode(), 1);
    }
    // The whole snapshot went out, so this road ends "OK".
    QCOMPARE(lines.last(), FIRM_OK);
}

// What a line's status cannot tell goes to standard error, one line each:
// silence told apart from a wrong answer, the path looked for, the block
// that failed.
void TestUpdaterBatch::causes_data()
{
    // Sim options and arguments for each row.
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("fwSize"); // -1: no firmware file
    // The last status line, which names the step that ended the run.
    QTest::addColumn<QString>("lastLine");
    // The expected standard error, word for word, with {fw} and {dir} replaced by this run's
    // paths.
    QTest::addColumn<QString>("err"); // {fw}, {dir}: the paths of the run

    // Follows every failed firmware step here, since all rows but one give PW.
    const QString notWritten = QStringLiteral("PROJECT: not written, because the firmware step did not end OK\n");
    // Silence is named as "no answer".
    QTest::newRow("silent device") << QStringList{"--fault", "silent"} << kAllSteps << 300 << "PROJECT: PROTECTION"
                                   << "INIT: no answer to the protection read\n";
    // A reply that came but could not be used is named as "no valid answer", with the fault.
    QTest::newRow("protection reply with a bad checksum")
        << QStringList{"--fault", "bad-checksum"} << kAllSteps << 300 << "PROJECT: PROTECTION"
        << "INIT: no valid answer to the protection read: bad checksum in the reply\n";
    // The word read from the device and the word this updater writes are both shown, in
    // hexadecimal.
    QTest::newRow("another device's protection word")
        << QStringList{"--protection", "12345678"} << kAllSteps << 300 << "PROJECT: PROTECTION"
        << "INIT: protection word 0x12345678 is not this device's (this updater writes devices with 0x40920A01)\n";
    // The expected path joins {dir} and bank.bin with nothing between. {dir} becomes binDir
    // without a separator, so the text reads ".../my project/binbank.bin", the name that was
    // looked for.
    QTest::newRow("image folder without trailing separator")
        << QStringList{} << QStringList{"{port}", "NO", "NO", "PW", "PR", "{fw}", "{dirNoSep}", "--batch"} << 300
        << "PROJECT: File Project not found" << "PROJECT: not found: {dir}bank.bin\n";
    // The firmware path as given, then the line about the image that was not written.
    QTest::newRow("firmware missing") << QStringList{} << kAllSteps << -1 << "FIRMWARE: File Firmware not found"
                                      << "FIRMWARE: not found: {fw}\n" + notWritten;
    // The first address where the device differs from the file.
    QTest::newRow("read-back differs")
        << QStringList{"--fault", "no-store"} << kAllSteps << 300 << "FIRMWARE: Error After Read"
        << "FIRMWARE: the device holds other bytes than the file, first at 0x04000\n" + notWritten;
    // The block's address, the device's own answer in quotes, and the number of attempts.
    QTest::newRow("block refused")
        << QStringList{"--refuse-write", "04080"} << kAllSteps << 300 << FIRM_ERROR
        << "FIRMWARE: block at 0x04080: refused (the device answered \"02 ERR.\") (5 attempts)\n" + notWritten;
    // A failed read-back is marked "read-back:" before the block, so it is not taken for a failed
    // write.
    QTest::newRow("read-back fails")
        << QStringList{"--fault", "bad-checksum", "--fault-after", "4"} << kAllSteps << 300 << FIRM_ERROR
        << "FIRMWARE: read-back: block at 0x04000: bad checksum in the reply (5 attempts)\n" + notWritten;
}

void TestUpdaterBatch::causes()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QStringList, args);
    QFETCH(int, fwSize);
    QFETCH(QString, lastLine);
    QFETCH(QString, err);
    Job job;
    QVERIFY2(job.prepare(simOptions, fwSize, 300), qPrintable(job.sim.error));
    job.start(args);
    QVERIFY(job.updater.waitForStarted(5000));
    QVERIFY(job.finish(20000));
    // Only the last status line is checked; run covers the full lists.
    QCOMPARE(job.lines().last(), lastLine);
    QCOMPARE(job.updater.exitCode(), 1);
    // Both placeholders are replaced in a copy of the expected text, since err itself is a fetched
    // row value.
    QCOMPARE(QString::fromUtf8(job.updater.readAllStandardError()),
             QString(err).replace(QStringLiteral("{fw}"), job.fwFile).replace(QStringLiteral("{dir}"), job.binDir));
}

// The protection step ends on the worker's answer within its 500 ms:
// a late but timely answer passes, one beyond the bound does not.
void TestUpdaterBatch::slowProtectionAnswer_data()
{
    // How long the sim waits before answering the protection read.
    QTest::addColumn<int>("delayMs");
    // Whether the run is expected to go on past INIT.
    QTest::addColumn<bool>("ok");
    // Well inside the worker's 500 ms.
    QTest::newRow("answered after 420 ms") << 420 << true;
    // Just within the worker's own reply time-out: the step waits a margin
    // beyond it, so the answer is not lost.
    QTest::newRow("answered after 485 ms") << 485 << true;
    // Beyond the bound: the step ends on the missing answer.
    QTest::newRow("answered after 800 ms") << 800 << false;
}

void TestUpdaterBatch::slowProtectionAnswer()
{
    QFETCH(int, delayMs);
    QFETCH(bool, ok);
    Job job;
    // Only the protection answer is delayed; the other replies come at once.
    QVERIFY2(job.prepare({QStringLiteral("--protection-delay"), QString::number(delayMs)}, 300, 300),
             qPrintable(job.sim.error));
    job.start(kAllSteps);
    QVERIFY(job.updater.waitForStarted(5000));
    QVERIFY(job.finish(20000));
    if (ok) {
        // A timely answer leaves no trace: all steps OK and nothing on standard error.
        QCOMPARE(job.lines(), kAllOK);
        QCOMPARE(job.updater.exitCode(), 0);
        QCOMPARE(job.updater.readAllStandardError(), QByteArray());
    } else {
        // The late answer ends the run at INIT with the "no answer" cause.
        QCOMPARE(job.lines(), kStart + kProtection);
        QCOMPARE(job.updater.exitCode(), 1);
        QCOMPARE(job.updater.readAllStandardError(), QByteArray("INIT: no answer to the protection read\n"));
    }
}

// `--batch | head -1`: the reader goes after the first line; the transfer
// still runs to its end and the exit status tells the result.
void TestUpdaterBatch::closedOutputNeverEndsATransfer()
{
    Job job;
    // 40 blocks of firmware at 115200 baud: the run goes on well after head has ended.
    QVERIFY2(job.prepare({QStringLiteral("--baud"), QStringLiteral("115200")}, 40 * 128, 1000),
             qPrintable(job.sim.error));
    QProcess head;
    // Standard output is piped straight into head; setStandardOutputProcess has to come before the
    // updater starts.
    job.updater.setStandardOutputProcess(&head);
    // head -1 reads one line and ends, which closes the read end of the pipe.
    head.start(QStringLiteral("head"), {QStringLiteral("-1")});
    job.start(kAllSteps);
    QVERIFY(job.updater.waitForStarted(5000));
    // head ends after the first status line, long before the transfer does.
    QVERIFY(head.waitForFinished(20000));
    // The first line of a --batch run is W_INIT.
    QCOMPARE(head.readAllStandardOutput(), (W_INIT + QLatin1Char('\n')).toUtf8());
    // Every line after head has gone is written into a pipe with no reader; the run still has to
    // end.
    QVERIFY(job.finish(60000));
    // Writing to a pipe without a reader raises SIGPIPE by default. A normal exit shows the
    // updater does not end that way.
    QCOMPARE(job.updater.exitStatus(), QProcess::NormalExit); // not SIGPIPE
    // Exit status 0 because the transfer succeeded, although the status lines were lost.
    QCOMPARE(job.updater.exitCode(), 0);
    const QByteArray memory = job.sim.stopAndDump();
    // Both areas hold the files, so the lost output cost nothing of the update.
    QCOMPARE(memory.mid(kArea0, padToBlocks(job.firmware).size()), padToBlocks(job.firmware));
    QCOMPARE(memory.mid(kArea1, padToBlocks(job.image).size()), padToBlocks(job.image));
}

// A run without a window maps no window toolkit: the engine needs Qt Core
// and the serial port only, the window is a module loaded for the window.
void TestUpdaterBatch::windowToolkitOnlyWithTheWindow_data()
{
    // true runs with --batch; false shows the window on the test's offscreen platform.
    QTest::addColumn<bool>("batch");
    QTest::newRow("--batch") << true;
    QTest::newRow("with the window") << false;
}

void TestUpdaterBatch::windowToolkitOnlyWithTheWindow()
{
    QFETCH(bool, batch);
    Job job;
    // 64 blocks at 115200 baud: the run lasts a few seconds.
    QVERIFY2(job.prepare({QStringLiteral("--baud"), QStringLiteral("115200")}, 64 * 128, -1),
             qPrintable(job.sim.error));
    // Firmware write and read-back only; the image is not used.
    QStringList args = {"{port}", "FW", "FR", "NO", "NO", "{fw}", "{dir}"};
    if (batch)
        args << QStringLiteral("--batch");
    job.start(args); // the window on the offscreen platform of the test
    QVERIFY(job.updater.waitForStarted(5000));
    QByteArray out;
    // Waits until the write has begun, so the libraries the run needs are mapped by then.
    QTRY_VERIFY_WITH_TIMEOUT((out += job.updater.readAllStandardOutput(), out.contains(FIRM_WRITE.toUtf8()))
                                 || job.updater.state() == QProcess::NotRunning, 30000);
    // The maps are read only from a running process.
    QCOMPARE(job.updater.state(), QProcess::Running);
    // /proc/<pid>/maps lists every file mapped into the running updater, including shared
    // libraries.
    const QByteArray maps = testsupport::readAll(QStringLiteral("/proc/%1/maps").arg(job.updater.processId()));
    // Qt Core is there in both cases.
    QVERIFY(maps.contains("libQt6Core"));
    // The widget and GUI libraries and the window module appear only with the window.
    QCOMPARE(maps.contains("libQt6Widgets"), !batch);
    QCOMPARE(maps.contains("libQt6Gui"), !batch);
    QCOMPARE(maps.contains("Ser_40920_Update_Window"), !batch);
    // Only the batch run is awaited. The window run is left to the Job, whose QProcess ends it
    // when the Job goes out of scope.
    if (batch) {
        QVERIFY(job.finish(30000));
        QCOMPARE(job.updater.exitCode(), 0);
    }
}

// Started for a window where none can be shown (no display, or the window
// module missing beside the program): the update runs without it, and says so.
void TestUpdaterBatch::withoutAWindowTheUpdateStillRuns_data()
{
    QTest::addColumn<bool>("display");
    QTest::addColumn<QString>("note");
    QTest::newRow("no display") << false << "Ser_40920_Update: no display; running without a window\n";
    QTest::newRow("window module missing") << true << "Ser_40920_Update: cannot load the window: ";
}

void TestUpdaterBatch::withoutAWindowTheUpdateStillRuns()
{
    QFETCH(bool, display);
    QFETCH(QString, note);
    Job job;
    QVERIFY2(job.prepare({}, 300, 300), qPrintable(job.sim.error));
    // Display variables are removed in both rows.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    QString program = testsupport::binPath(QStringLiteral("Ser_40920_Update"));
    if (display) {
        // The offscreen platform makes a display available, so the failure can only come from the
        // missing window module.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The program alone in a folder of its own.
        const QString alone = job.dir.filePath(QStringLiteral("alone/Ser_40920_Update"));
        // The copy sits in a folder of its own, without the window module beside it.
        QVERIFY(QDir().mkpath(QFileInfo(alone).path()));
        QVERIFY(QFile::copy(program, alone));
        program = alone;
    }
    job.updater.setProcessEnvironment(env);
    // No --batch: the updater tries to open its window and falls back to running without it. Every
    // path is passed as it is, with the image folder's '/' added by hand.
    job.updater.start(program, {job.sim.port, "FW", "FR", "PW", "PR", job.fwFile, job.binDir + '/'});
    QVERIFY(job.updater.waitForStarted(5000));
    QVERIFY(job.finish(20000));
    // The update itself is unaffected: all four steps end OK.
    QCOMPARE(job.lines(), kAllOK);
    QCOMPARE(job.updater.exitCode(), 0);
    const QString err = QString::fromUtf8(job.updater.readAllStandardError());
    // Exactly one line of note on standard error; the row "window module missing" fixes only its
    // start, since the loader's reason follows.
    QVERIFY2(err.startsWith(note) && err.count(QLatin1Char('\n')) == 1, qPrintable(err));
}

// Started as `nohup` starts it (SIGHUP ignored), a hang-up of the terminal
// during the write does not end the run.
void TestUpdaterBatch::ignoredHangUpStaysIgnored()
{
    Job job;
    // 64 blocks of firmware at 115200 baud, so the hang-up falls during the write.
    QVERIFY2(job.prepare({QStringLiteral("--baud"), QStringLiteral("115200")}, 64 * 128, 1000),
             qPrintable(job.sim.error));
    // The modifier runs in the child before the updater is executed. An ignored signal stays
    // ignored across exec, which is the state nohup leaves.
    job.updater.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    job.start(kAllSteps);
    QVERIFY(job.updater.waitForStarted(5000));
    // The protection read and some blocks of the firmware.
    QTRY_VERIFY_WITH_TIMEOUT(requestsIn(job.sim.capturedIn()) >= 10 || job.updater.state() == QProcess::NotRunning,
                             30000);
    QCOMPARE(job.updater.state(), QProcess::Running);
    // The hang-up the terminal would send.
    QCOMPARE(::kill(pid_t(job.updater.processId()), SIGHUP), 0);
    QVERIFY(job.finish(60000));
    // The run is not ended by the signal and goes to a normal end.
    QCOMPARE(job.updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(job.updater.exitCode(), 0);
    // The status lines are the full successful sequence.
    QCOMPARE(job.lines(), kAllOK);
    const QByteArray memory = job.sim.stopAndDump();
    // Both areas hold the files, padded to whole blocks.
    QCOMPARE(memory.mid(kArea0, padToBlocks(job.firmware).size()), padToBlocks(job.firmware));
    QCOMPARE(memory.mid(kArea1, padToBlocks(job.image).size()), padToBlocks(job.image));
}

// Read mode: the device's areas into files, with nothing but reads on the
// line; the file is replaced only by a read that succeeded.
void TestUpdaterBatch::readMode_data()
{
    QTest::addColumn<QStringList>("simOptions");
    // Which area is read: "image", "firmware" or "both".
    QTest::addColumn<QString>("areas"); // image, firmware or both
    // Whether the target files hold other bytes before the run.
    QTest::addColumn<bool>("existing"); // FILE is there before, with other bytes
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("err");
    // On failure the existing file, or its absence, has to stay as it was.
    QTest::addColumn<bool>("ok"); // exit 0 and FILE holds the device's bytes; else exit 1, FILE untouched

    // The lines a read of the image alone starts with, the firmware being "Not Used".
    const QStringList imageStart = {W_INIT, "FIRMWARE: Not Used", W_PROJ};
    const QStringList imageOK = imageStart + QStringList{INIT_OK, PROJ_READ, PROJ_OK};
    const QString f = QStringLiteral("--fault");
    // A read with no file there before.
    QTest::newRow("image") << QStringList{} << "image" << false << imageOK << "" << true;
    // An existing file is replaced by what was read.
    QTest::newRow("image over an existing file") << QStringList{} << "image" << true << imageOK << "" << true;
    QTest::newRow("firmware") << QStringList{} << "firmware" << false
                              << QStringList{W_INIT, W_FIRM, "PROJECT: Not Used", INIT_OK, FIRM_READ, FIRM_OK} << "" << true;
    QTest::newRow("both") << QStringList{} << "both" << false
                          << kStart + QStringList{INIT_OK, FIRM_READ, FIRM_OK, PROJ_READ, PROJ_OK} << "" << true;
    // One bad checksum during the read is retried, and the file still gets the device's bytes.
    QTest::newRow("bad checksum once during the read: retried")
        << QStringList{f, "bad-checksum", "--fault-after", "3", "--fault-count", "1"} << "image" << true << imageOK << ""
        << true;
    // 129 requests: the protection read and the first read of the image;
    // a block of the second read comes back changed, with a checksum that
    // fits the change.
    QTest::newRow("the two reads of the image differ")
        << QStringList{f, "corrupt", "--fault-after", "140", "--fault-count", "1"} << "image" << true
        << imageStart + QStringList{INIT_OK, PROJ_READ, PROJ_ERROR}
        << "PROJECT: the two reads of the area differ, first at 0x24580; nothing was saved\n" << false;
    // The device falls silent mid-read: the block address and the attempts are named, and nothing
    // is saved.
    QTest::newRow("device stops answering")
        << QStringList{f, "silent", "--fault-after", "5"} << "image" << true
        << imageStart + QStringList{INIT_OK, PROJ_READ, PROJ_ERROR} << "PROJECT: block at 0x24200: no reply (5 attempts)\n"
        << false;
    // A foreign protection word stops the run before any area is read.
    QTest::newRow("another device")
        << QStringList{"--protection", "12345678"} << "image" << true << imageStart + kProtection
        << "INIT: protection word 0x12345678 is not this device's (this updater writes devices with 0x40920A01)\n"
        << false;
}

void TestUpdaterBatch::readMode()
{
    QFETCH(QStringList, simOptions);
    QFETCH(QString, areas);
    QFETCH(bool, existing);
    QFETCH(QStringList, lines);
    QFETCH(QString, err);
    QFETCH(bool, ok);
    QTemporaryDir presets;
    // The presets fill the whole areas: 128 KiB of firmware and 16 KiB of image, the 131072 and
    // 16384 bytes the area limits name.
    const QByteArray firmware = pattern(128 * 1024, 31);
    const QByteArray image = pattern(16 * 1024, 32);
    // The presets live in a folder of their own, outside the Job's folder checked at the end.
    testsupport::writeAll(presets.filePath(QStringLiteral("fw")), firmware);
    testsupport::writeAll(presets.filePath(QStringLiteral("img")), image);
    Job job;
    // The sim starts with the presets loaded into its memory. prepare writes no firmware or image
    // file, since read mode takes none.
    QVERIFY2(job.prepare(simOptions + QStringList{"--load", "04000", presets.filePath(QStringLiteral("fw")), "--load",
                                                  "24000", presets.filePath(QStringLiteral("img"))},
                         -1, -1),
             qPrintable(job.sim.error));
    // Target names with a blank, in the Job's folder, so a temporary file beside them would show
    // up in the check at the end.
    const QString imageFile = job.dir.filePath(QStringLiteral("read image.bin"));
    const QString firmwareFile = job.dir.filePath(QStringLiteral("read firmware.bin"));
    // Bytes that differ from both presets, so a file touched by a failed run is noticed.
    const QByteArray old("the file as it was before");
    if (existing) {
        testsupport::writeAll(imageFile, old);
        testsupport::writeAll(firmwareFile, old);
    }
    // The read options come first and the port last.
    QStringList args = {"--batch"};
    if (areas != QLatin1String("firmware"))
        args << "--read-image" << imageFile;
    if (areas != QLatin1String("image"))
        args << "--read-firmware" << firmwareFile;
    args << "{port}";
    job.start(args);
    QVERIFY(job.updater.waitForStarted(5000));
    // The whole areas are read twice in the two-reads row, so the bound grows with
    // kSlowBuildFactor.
    if (!job.finish(60000 * kSlowBuildFactor))
        QFAIL(qPrintable(job.lines().join('\n')));
    QCOMPARE(job.lines(), lines);
    // Standard error is empty unless the row names its cause.
    QCOMPARE(QString::fromUtf8(job.updater.readAllStandardError()), err);
    QCOMPARE(job.updater.exitCode(), ok ? 0 : 1);
    // Read mode never sends a write or an erase; on failure the sim's log of requests is shown.
    QVERIFY2(!job.sim.anyWriteOrErase(), qPrintable(job.sim.requestLog().join('\n')));
    // Something was sent, at least the protection read.
    QVERIFY(!job.sim.requestLog().isEmpty());
    // The bytes the target has to keep after a failed read: the old content, or none where there
    // was no file.
    const QByteArray untouched = existing ? old : QByteArray();
    // The image file is checked unless only the firmware was read.
    if (areas != QLatin1String("firmware"))
        QCOMPARE(testsupport::readAll(imageFile), ok ? image : untouched);
    // The firmware file is checked unless only the image was read.
    if (areas != QLatin1String("image"))
        QCOMPARE(testsupport::readAll(firmwareFile), ok ? firmware : untouched);
    // No temporary file stays beside FILE.
    job.sim.stopAndDump();
    // The only entries allowed in the Job's folder: the sim's own files, the two folders prepare
    // made and the two targets. Any temporary file the updater left, hidden or not, fails the
    // check.
    const QStringList allowed = {"dump.bin", "in.bin", "my master", "my project", "out.bin", "requests.log",
                                 QFileInfo(imageFile).fileName(), QFileInfo(firmwareFile).fileName()};
    for (const QString &name : QDir(job.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        QVERIFY2(allowed.contains(name), qPrintable(name));
}

// Where FILE cannot take the read, nothing goes on the line and nothing is
// changed there.
void TestUpdaterBatch::readModeRefusesTheTarget_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    // A link is refused rather than followed, even to an ordinary file.
    QTest::newRow("a link") << "link" << "it is a link; name the file itself";
    // A pipe and a device get the same reason.
    QTest::newRow("a pipe") << "pipe" << "it is not a regular file (a device or a pipe)";
    QTest::newRow("a device") << "device" << "it is not a regular file (a device or a pipe)";
    QTest::newRow("a folder") << "folder" << "it is a folder";
    // {dir} stands for the Job's folder; the missing folder is named in full.
    QTest::newRow("a missing folder") << "missing" << "the folder {dir}/no such folder does not exist";
}

void TestUpdaterBatch::readModeRefusesTheTarget()
{
    QFETCH(QString, what);
    QFETCH(QString, reason);
    Job job;
    QVERIFY2(job.prepare({}, -1, -1), qPrintable(job.sim.error));
    // The default target, changed below according to the row.
    QString target = job.dir.filePath(QStringLiteral("image.bin"));
    // A file that must keep its content whatever the updater does with the target.
    const QString elsewhere = job.dir.filePath(QStringLiteral("elsewhere.bin"));
    testsupport::writeAll(elsewhere, "keep me");
    // The target becomes a link to the file that must not be overwritten.
    if (what == QLatin1String("link"))
        QVERIFY(QFile::link(elsewhere, target));
    else if (what == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
    else if (what == QLatin1String("device"))
        target = QStringLiteral("/dev/null");
    else if (what == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(target));
    else
        target = job.dir.filePath(QStringLiteral("no such folder/image.bin"));
    // --batch, then the read option, then the port.
    job.start({"--batch", "--read-image", target, "{port}"});
    QVERIFY(job.updater.waitForStarted(5000));
    QVERIFY(job.finish(10000));
    // Exit status 2, before anything is sent on the line.
    QCOMPARE(job.updater.exitCode(), 2);
    // The reason is placed after the target path as passed. {dir} is replaced in a copy, since the
    // row value stays as fetched.
    QCOMPARE(QString::fromUtf8(job.updater.readAllStandardError()),
             QStringLiteral("Ser_40920_Update: cannot save %1: %2\n").arg(target, QString(reason).replace("{dir}", job.dir.path())));
    // No status line at all.
    QCOMPARE(job.lines(), QStringList());
    // The sim received no request.
    QCOMPARE(job.sim.requestLog(), QStringList());
    // The link's target is unchanged.
    QCOMPARE(testsupport::readAll(elsewhere), QByteArray("keep me"));
}

void TestUpdaterBatch::wrongCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("err");
    // The option is the last argument, so no file name follows it.
    QTest::newRow("read mode without a file") << QStringList{"--batch", "{port}", "--read-image"}
                                              << "--read-image needs a file name";
    // The "=" form with nothing after it counts as no file name.
    QTest::newRow("read mode with an empty file name") << QStringList{"--read-firmware=", "{port}"}
                                                       << "--read-firmware needs a file name";
    // No port is named.
    QTest::newRow("read mode without a port") << QStringList{"--read-image", "x.bin"} << "the read mode needs the port";
    // Step tokens after the port are refused, and the first one is quoted back.
    QTest::newRow("read mode with update parameters")
        << QStringList{"--read-image", "x.bin", "{port}", "FW"} << "the read mode takes the port and nothing else (got \"FW\")";
    // Both options naming the same file are refused.
    QTest::newRow("read mode, one file twice") << QStringList{"--read-image", "x.bin", "--read-firmware", "x.bin", "{port}"}
                                               << "--read-image and --read-firmware name the same file";
    // Given twice, once as a separate word and once with "=", is still twice.
    QTest::newRow("option twice") << QStringList{"--read-image", "x.bin", "--read-image=y.bin", "{port}"}
                                  << "--read-image is given twice";
}

void TestUpdaterBatch::wrongCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    Job job;
    // The sim runs so that any request sent by mistake would appear in its log. No firmware or
    // image file is written.
    QVERIFY2(job.prepare({}, -1, -1), qPrintable(job.sim.error));
    job.start(args);
    QVERIFY(job.updater.waitForStarted(5000));
    QVERIFY(job.finish(10000));
    // Exit status 2 for every wrong command line.
    QCOMPARE(job.updater.exitCode(), 2);
    // The message is followed by the hint to --help.
    QCOMPARE(QString::fromUtf8(job.updater.readAllStandardError()),
             QStringLiteral("Ser_40920_Update: %1 (see --help)\n").arg(err));
    // Nothing is printed on standard output.
    QCOMPARE(job.lines(), QStringList());
    // The sim received no request.
    QCOMPARE(job.sim.requestLog(), QStringList());
}

// Four converters in one run: two that work, one that refuses a block every
// time and one that is silent. The two end "OK" with their memory equal to
// the files; every line names its port; the report says what happened.
void TestUpdaterBatch::severalConvertersInOneRun()
{
    QTemporaryDir dir;
    // Four sims, each with its own folder and port.
    Sim sims[4];
    // Two working converters, one that refuses the block named every time, and one that never
    // answers.
    const QStringList options[4] = {{}, {"--refuse-write", "04080"}, {"--fault", "silent"}, {}};
    QStringList ports;
    for (int i = 0; i < 4; ++i) {
        const QString own = dir.filePath(QStringLiteral("sim%1").arg(i));
        QVERIFY(QDir().mkpath(own));
        // Every sim runs at 115200 baud, so the time bound below is set for paced lines.
        QVERIFY2(sims[i].start(own, options[i] + QStringList{"--baud", "115200"}), qPrintable(sims[i].error));
        ports << sims[i].port;
    }
    // One firmware file and one image folder serve all four converters.
    const QString fw = dir.filePath(QStringLiteral("sim40920.sim"));
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QByteArray firmware = pattern(3000, 51);
    const QByteArray image = pattern(1000, 52);
    testsupport::writeAll(fw, firmware);
    testsupport::writeAll(bin + QStringLiteral("/bank.bin"), image);
    // Written by the run and read back below.
    const QString report = dir.filePath(QStringLiteral("report.json"));

    QProcess updater;
    QElapsedTimer timer;
    timer.start();
    // --ports takes the ports joined by commas; the step tokens and the paths follow as for one
    // port.
    updater.start(testsupport::binPath(QStringLiteral("Ser_40920_Update")),
                  {"--batch", "--ports", ports.join(','), "FW", "FR", "PW", "PR", fw, bin + '/', "--report", report});
    QVERIFY(updater.waitForStarted(5000));
    // Four paced converters in one run, given 60 s times kSlowBuildFactor.
    QVERIFY(updater.waitForFinished(60000 * kSlowBuildFactor));
    const qint64 took = timer.elapsed();
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    // Exit status 1 because two of the four fail.
    QCOMPARE(updater.exitCode(), 1); // not every converter is ok

    // Every line of the run starts with its port, then the summary table.
    QStringList lines = QString::fromUtf8(updater.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The summary header, matched with the blanks between columns of any width.
    const qsizetype table = lines.indexOf(QRegularExpression(QStringLiteral("^PORT +ADAPTER +INIT +FIRMWARE +PROJECT +TIME$")));
    // Greater than 0, so at least one per-port line comes before the table.
    QVERIFY2(table > 0, qPrintable(lines.join('\n')));
    // The header and one row per converter, with nothing after them.
    QCOMPARE(lines.size(), table + 5);
    QMap<QString, QStringList> perPort;
    // Every line before the table has to start with one of the ports.
    for (qsizetype i = 0; i < table; ++i) {
        const QString &line = lines.at(i);
        bool found = false;
        // The ": " after the name keeps a port whose name begins with another's from being counted
        // for both, as with /dev/pts/1 and /dev/pts/12.
        for (const QString &port : ports)
            if (line.startsWith(port + QStringLiteral(": "))) {
                perPort[port] << line.mid(port.size() + 2);
                found = true;
            }
        QVERIFY2(found, qPrintable(line));
    }
    // Each converter's lines, with its port taken off, match the one-port sequence for its case.
    QCOMPARE(perPort[ports[0]], kAllOK);
    QCOMPARE(perPort[ports[3]], kAllOK);
    QCOMPARE(perPort[ports[1]], kStart + QStringList({INIT_OK, FIRM_WRITE, FIRM_ERROR}));
    QCOMPARE(perPort[ports[2]], kStart + kProtection);
    // The expected columns after the port: "-" for no adapter, then INIT, FIRMWARE and PROJECT.
    // "Waiting..." is the project step that never started.
    const QString rows[4] = {"-  OK  OK  OK", "-  OK  Error  Waiting...", "-  PROTECTION  PROTECTION  PROTECTION",
                             "-  OK  OK  OK"};
    for (int i = 0; i < 4; ++i) {
        // simplified collapses runs of blanks, so the column widths do not matter.
        const QString row = lines.at(table + 1 + i).simplified();
        QVERIFY2(row.startsWith(ports[i] + ' ' + QString(rows[i]).simplified() + ' '), qPrintable(row));
        // Each row ends with a time such as "3.2 s".
        QVERIFY2(QRegularExpression(QStringLiteral(" \\d+\\.\\d s$")).match(row).hasMatch(), qPrintable(row));
    }
    // Standard error, line by line.
    const QStringList err = QString::fromUtf8(updater.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    // Each cause is prefixed with its port.
    QVERIFY(err.contains(ports[1] + ": FIRMWARE: block at 0x04080: refused (the device answered \"02 ERR.\") (5 attempts)"));
    QVERIFY(err.contains(ports[2] + ": INIT: no answer to the protection read"));
    // Only the two failing converters write to standard error.
    for (const QString &line : err)
        QVERIFY2(line.startsWith(ports[1] + ": ") || line.startsWith(ports[2] + ": "), qPrintable(line));

    // The report, read back.
    QJsonParseError parseError;
    // A parse failure shows the parser's message.
    const QJsonDocument doc = QJsonDocument::fromJson(testsupport::readAll(report), &parseError);
    QVERIFY2(!doc.isNull(), qPrintable(parseError.errorString()));
    const QJsonArray devices = doc.object().value(QStringLiteral("devices")).toArray();
    // One object per converter, in the order of --ports.
    QCOMPARE(devices.size(), 4);
    const bool ok[4] = {true, false, false, true};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject d = devices.at(i).toObject();
        QCOMPARE(d.value(QStringLiteral("port")).toString(), ports[i]);
        QCOMPARE(d.value(QStringLiteral("ok")).toBool(), ok[i]);
        // "ok" has to be a JSON boolean, not a string that toBool would turn into false.
        QVERIFY(d.value(QStringLiteral("ok")).isBool());
        // A cause is present exactly on the converters that failed.
        QCOMPARE(d.contains(QStringLiteral("cause")), !ok[i]);
        // A pseudo-terminal is no adapter the system knows.
        const QJsonObject adapter = d.value(QStringLiteral("adapter")).toObject();
        QVERIFY(adapter.value(QStringLiteral("description")).isNull());
        QVERIFY(adapter.value(QStringLiteral("serial_number")).isNull());
        const QJsonObject lineTexts = d.value(QStringLiteral("lines")).toObject();
        // QJsonObject keeps its keys sorted, so the comparison is alphabetical: one entry per
        // status line.
        QCOMPARE(lineTexts.keys(), QStringList({"FIRMWARE", "INIT", "PROJECT"}));
        // Both times parse as ISO dates with milliseconds.
        const QDateTime started = QDateTime::fromString(d.value(QStringLiteral("started")).toString(), Qt::ISODateWithMs);
        const QDateTime ended = QDateTime::fromString(d.value(QStringLiteral("ended")).toString(), Qt::ISODateWithMs);
        QVERIFY(started.isValid() && ended.isValid());
        // No converter ends before it started.
        QVERIFY(started <= ended);
        // ISO 8601 with the offset from UTC, not a bare local time.
        QVERIFY2(QRegularExpression(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$")).match(d.value(QStringLiteral("started")).toString()).hasMatch(),
                 qPrintable(d.value(QStringLiteral("started")).toString()));
    }
    // A working converter reports the word it answered, in hexadecimal.
    QCOMPARE(devices.at(0).toObject().value(QStringLiteral("protection_word")).toString(), QStringLiteral("0x40920A01"));
    // The silent converter gave no word, so the field is null.
    QVERIFY(devices.at(2).toObject().value(QStringLiteral("protection_word")).isNull());
    QCOMPARE(devices.at(0).toObject().value(QStringLiteral("lines")).toObject().value(QStringLiteral("PROJECT")).toString(),
             QStringLiteral("OK"));
    QCOMPARE(devices.at(1).toObject().value(QStringLiteral("lines")).toObject().value(QStringLiteral("FIRMWARE")).toString(),
             QStringLiteral("Error"));
    // The refusing converter's cause names the block.
    QVERIFY(devices.at(1).toObject().value(QStringLiteral("cause")).toString().contains(QStringLiteral("block at 0x04080")));
    // The silent converter's cause is the same text as on standard error, without its port.
    QCOMPARE(devices.at(2).toObject().value(QStringLiteral("cause")).toString(),
             QStringLiteral("INIT: no answer to the protection read"));

    // The working converters hold the files.
    for (const int i : {0, 3}) {
        // Stopping each sim also yields its memory.
        const QByteArray memory = sims[i].stopAndDump();
        // The working converters each hold both files, padded to whole blocks.
        QCOMPARE(memory.mid(kArea0, padToBlocks(firmware).size()), padToBlocks(firmware));
        QCOMPARE(memory.mid(kArea1, padToBlocks(image).size()), padToBlocks(image));
    }
    // At the same time, not one after the other: about one converter's
    // time (24 + 8 blocks written and read back at 115200 baud, and the
    // sequence's pauses), far from four.
    QVERIFY2(took < 8000 * kSlowBuildFactor, qPrintable(QString::number(took)));
}

// The read mode over several ports: FILE names a folder, one file per port.
void TestUpdaterBatch::severalConvertersRead()
{
    QTemporaryDir dir;
    Sim sims[2];
    QByteArray images[2];
    QStringList ports;
    // The ports are links inside this folder. The read files are named after the links, not after
    // the terminals.
    const QString linked = dir.filePath(QStringLiteral("PORTS"));
    QVERIFY(QDir().mkpath(linked));
    for (int i = 0; i < 2; ++i) {
        const QString own = dir.filePath(QStringLiteral("sim%1").arg(i));
        QVERIFY(QDir().mkpath(own));
        // A full image area of its own for each converter.
        images[i] = pattern(16 * 1024, 60 + i);
        testsupport::writeAll(own + QStringLiteral("/preset"), images[i]);
        // Each sim starts with its own preset.
        QVERIFY2(sims[i].start(own, {"--load", "24000", own + QStringLiteral("/preset")}), qPrintable(sims[i].error));
        ports << linked + QStringLiteral("/converter-%1").arg(i + 1);
        // Named converter-1 and converter-2, so the expected files below are converter-1.bin and
        // converter-2.bin.
        QVERIFY(QFile::link(sims[i].port, ports.last()));
    }
    // Not there before the run, which has to make it. The blank in its name has to survive as
    // well.
    const QString out = dir.filePath(QStringLiteral("read out")); // made by the run
    QProcess updater;
    // No step tokens: read mode with a folder as FILE and several ports.
    updater.start(testsupport::binPath(QStringLiteral("Ser_40920_Update")),
                  {"--batch", "--read-image", out, "--ports", ports.join(',')});
    QVERIFY(updater.waitForStarted(5000));
    QVERIFY(updater.waitForFinished(60000 * kSlowBuildFactor));
    // Exit status 0 and nothing on standard error: both reads succeeded.
    QCOMPARE(updater.exitCode(), 0);
    QCOMPARE(updater.readAllStandardError(), QByteArray());
    for (int i = 0; i < 2; ++i) {
        // Each file holds its own converter's preset, so no file got the other converter's bytes.
        QCOMPARE(testsupport::readAll(out + QStringLiteral("/converter-%1.bin").arg(i + 1)), images[i]);
        // Neither converter saw a write or an erase.
        QVERIFY(!sims[i].anyWriteOrErase());
    }
    const QStringList lines = QString::fromUtf8(updater.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Each converter's last line is prefixed with its link name.
    QVERIFY(lines.contains(ports[0] + QStringLiteral(": PROJECT: OK")));
    QVERIFY(lines.contains(ports[1] + QStringLiteral(": PROJECT: OK")));
}

// Where the adapter's latency timer cannot be lowered, --batch says so on
// standard error with the command that lets the user do it; the run goes on.
void TestUpdaterBatch::latencyNoteForScripts()
{
    Job job;
    QVERIFY2(job.prepare({}, -1, -1), qPrintable(job.sim.error));
    // sysfs writes a '/' in a device name as '!', so a terminal pts/N appears as pts!N.
    const QString name = QStringLiteral("pts!") + QFileInfo(job.sim.port).fileName();
    // A sysfs tree of the test's own, which the updater is pointed at below.
    const QString sysfs = job.dir.filePath(QStringLiteral("sysfs"));
    // Where the updater looks for the latency timer of that terminal.
    const QString timer = sysfs + QStringLiteral("/class/tty/%1/device/latency_timer").arg(name);
    QVERIFY(QDir().mkpath(QFileInfo(timer).path()));
    // A timer of 16 ms, the value quoted in the expected note.
    testsupport::writeAll(timer, "16\n");
    const QString image = job.dir.filePath(QStringLiteral("image.bin"));
    QStringList command = {testsupport::binPath(QStringLiteral("Ser_40920_Update")), "--batch", "--read-image", image,
                           job.sim.port};
    // As root the timer could always be written, so the updater runs as an ordinary user instead.
    if (::geteuid() == 0) {
        // root may write anything: the updater runs as an ordinary user,
        // who may use the terminal and the folder but not the timer.
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv is needed to run the updater as an ordinary user");
        const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
            | QFileDevice::ExeOther;
        // The terminal becomes readable and writable for everyone, so the run as uid 65534 can
        // still use it.
        QVERIFY(QFile::setPermissions(job.sim.port, all & ~(QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther)));
        // The folder opens for everyone, so the image can be saved there.
        QVERIFY(QFile::setPermissions(job.dir.path(), all));
        // setpriv first, then its arguments, then the updater's own command line.
        command = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + command;
        command.prepend(QStringLiteral("setpriv"));
    } else {
        // For an ordinary user a read-only timer file is enough for the write to fail.
        QVERIFY(QFile::setPermissions(timer, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the updater at the test's sysfs tree instead of the system's.
    env.insert(QStringLiteral("SER_UPDATE_TEST_SYSFS_ROOT"), sysfs);
    job.updater.setProcessEnvironment(env);
    // takeFirst splits off the program, setpriv or the updater, and leaves its arguments.
    job.updater.start(command.takeFirst(), command);
    QVERIFY(job.updater.waitForStarted(5000));
    QVERIFY(job.finish(20000));
    // One line: the port's sysfs name, the old value, the system's reason, and a command with the
    // timer's full path.
    QCOMPARE(QString::fromUtf8(job.updater.readAllStandardError()),
             QStringLiteral("INIT: cannot lower the latency timer of %1 from 16 ms (Permission denied); each reply may "
                            "wait that long. To lower it: echo 1 | sudo tee %2\n")
                 .arg(name, timer));
    // The note does not end the run: exit status 0.
    QCOMPARE(job.updater.exitCode(), 0);
    QCOMPARE(job.lines().last(), PROJ_OK);
    // The timer keeps its value.
    QCOMPARE(testsupport::readAll(timer), QByteArray("16\n"));
}

// --ports with a link and its target names one converter twice: two
// sequences would share one line. Refused, naming both, before anything
// is sent.
void TestUpdaterBatch::onePortOneDevice()
{
    QTemporaryDir dir;
    Sim sim;
    // One sim, reached by its own name and by a link.
    QVERIFY2(sim.start(dir.path(), {"--baud", "115200"}), qPrintable(sim.error));
    const QString link = dir.filePath(QStringLiteral("second-name"));
    // A second name for the same terminal.
    QVERIFY(QFile::link(sim.port, link));
    const QString fw = dir.filePath(QStringLiteral("sim40920.sim"));
    testsupport::writeAll(fw, pattern(300, 3));
    QProcess updater;
    // Firmware only, without read-back, to the two names of one device.
    updater.start(testsupport::binPath(QStringLiteral("Ser_40920_Update")),
                  {"--batch", "--ports", sim.port + ',' + link, "FW", "NO", "NO", "NO", fw, dir.path() + '/'});
    QVERIFY(updater.waitForStarted(5000));
    QVERIFY(updater.waitForFinished(10000));
    // Exit status 2, before anything is sent.
    QCOMPARE(updater.exitCode(), 2);
    const QString err = QString::fromUtf8(updater.readAllStandardError());
    // Only the start of the message is fixed; what the two names share follows it.
    QVERIFY2(err.startsWith(QStringLiteral("Ser_40920_Update: --ports names one device twice: %1 and %2 are both ")
                                .arg(sim.port, link)),
             qPrintable(err));
    // No status line at all.
    QCOMPARE(updater.readAllStandardOutput(), QByteArray());
    // Neither a logged request nor any byte reached the sim.
    QCOMPARE(sim.requestLog(), QStringList());
    QCOMPARE(sim.capturedIn(), QByteArray());
}

// A name with a '/' is a path from the working folder, as in the trial and
// the port description ("pts/3" never quietly means /dev/pts/3).
void TestUpdaterBatch::portNameFromTheWorkingFolder()
{
    QTemporaryDir dir;
    Sim sim;
    QVERIFY2(sim.start(dir.path(), {"--baud", "115200"}), qPrintable(sim.error));
    // A folder in the working folder that holds a link to the terminal.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("lines")));
    QVERIFY(QFile::link(sim.port, dir.filePath(QStringLiteral("lines/converter"))));
    QProcess updater;
    // The relative names of the port and of the image are taken from here.
    updater.setWorkingDirectory(dir.path());
    // lines/converter contains a '/', so it is found from the working folder and not under /dev.
    updater.start(testsupport::binPath(QStringLiteral("Ser_40920_Update")),
                  {"--batch", "--read-image", "image.bin", "lines/converter"});
    QVERIFY(updater.waitForStarted(5000));
    QVERIFY(updater.waitForFinished(30000 * kSlowBuildFactor));
    // On failure the updater's standard error is shown.
    QVERIFY2(updater.exitCode() == 0, updater.readAllStandardError().constData());
    // 16384 bytes, the whole image area, read into image.bin in the working folder.
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("image.bin"))).size(), qint64(16384));
}

SINTARO_TEST_GUILESS_MAIN(TestUpdaterBatch)
#include "tst_updater_batch.moc"
