// What stands at a path that a program reads or writes is not always a
// plain file: a pipe, a device, a folder, a socket, a link out of the folder
// or a file that its owner made read-only. Every program must leave such a
// target exactly as it was, say why with the file's name, and end within a
// few seconds. Pipes and device nodes are made in the test's own folder.
#include "FileTargets.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace filetargets;

namespace {

// Limit in milliseconds that runProgram applies separately to starting and to finishing a child. A
// run that goes past it is reported as hung.
constexpr int kLimitMs = 10000;

// The project folder that copyProject copies from. SINTARO_SOURCE_DIR is joined to the literal by
// string-literal concatenation, so it must expand to a string literal at compile time.
QString fixtureProject()
{
    return QStringLiteral(SINTARO_SOURCE_DIR "/tests/image/fixtures/hw0_project");
}

// A copy of a small project with its three files in `folder`.
QString copyProject(const QString &folder)
{
    const QString to = folder + QStringLiteral("/project");
    // The bin folder is made in every copy because compile writes its default bank.bin there.
    // Setups that need bin to be a link remove it first.
    QDir().mkpath(to + QStringLiteral("/bin"));
    // Copy failures are not checked here. QFile::copy also does not overwrite, so each name is
    // copied into a fresh folder only.
    for (const QString &name : {QStringLiteral("ParGen.xml"), QStringLiteral("sdo.xml"), QStringLiteral("diagnosis.xml")})
        QFile::copy(fixtureProject() + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
    return to;
}

// Outcome of one child process, filled by runProgram.
struct Run {
    int exitCode = -1; // -1: did not start, crashed or ran past the limit
    // Elapsed time. It is set only when the program finished within the limit and stays 0
    // otherwise.
    qint64 ms = 0;
    // Stays empty when standard output was sent to a file.
    QByteArray out;
    QByteArray err;
};

// Starts a program and waits up to kLimitMs to start and again up to kLimitMs to finish. A hang
// therefore costs about twice the limit plus the 5000 ms grace after kill.
Run runProgram(const QString &program, const QStringList &args, const QString &stdoutFile = QString())
{
    QProcess p;
    // Must be set before start() so the child's standard output goes straight into the file
    // instead of a pipe.
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    Run r;
    // A program that never starts returns a Run whose exitCode is still -1.
    if (!p.waitForStarted(kLimitMs))
        return r;
    // On timeout the child is killed and reaped, so stderr can still be read and the QProcess is
    // not destroyed while running. The exitCode stays -1.
    if (!p.waitForFinished(kLimitMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = p.readAllStandardError();
        return r;
    }
    r.ms = clock.elapsed();
    // A crash maps to -1, so the tests' exitCode >= 0 check catches crashes and hangs alike.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // With a redirected stdout there is nothing in the pipe to read.
    if (stdoutFile.isEmpty())
        r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

Run runCli(const QStringList &args, const QString &stdoutFile = QString())
{
    // Runs the sintaro-cli program located through testsupport::binPath.
    return runProgram(testsupport::binPath(QStringLiteral("sintaro-cli")), args, stdoutFile);
}

// Replaces both placeholders in every argument. The list is taken by value so the caller's rows
// stay intact. For example, "@PROJECT/bin/device.gsd" with project "/tmp/a/project" becomes
// "/tmp/a/project/bin/device.gsd". An empty target turns "@TARGET" into nothing.
QStringList substituted(QStringList args, const QString &project, const QString &target)
{
    for (QString &a : args)
        a.replace(QLatin1String("@PROJECT"), project).replace(QLatin1String("@TARGET"), target);
    return args;
}

} // namespace

// Each *_data slot adds rows, and Qt Test runs the slot of the same name without the suffix once
// per row, reading the columns with QFETCH.
class TestFileTargets : public QObject {
    Q_OBJECT
private slots:
    void writersLeaveForeignTargetsAlone_data();
    void writersLeaveForeignTargetsAlone();
    void outputDashWritesToStandardOutput_data();
    void outputDashWritesToStandardOutput();
    void readersTakeOnlyRegularFiles_data();
    void readersTakeOnlyRegularFiles();
    void standardOutputThatCannotBeWrittenFails_data();
    void standardOutputThatCannotBeWrittenFails();
    void compileOfAFolderWithoutProjectFilesIsRefused();
    void compileWritesOnlyInsideTheProject_data();
    void compileWritesOnlyInsideTheProject();
    void oneFaultOneMessageOneStatus_data();
    void oneFaultOneMessageOneStatus();
    void converterSimLinkNeverReplacesAFile_data();
    void converterSimLinkNeverReplacesAFile();
    void converterSimReplacesItsOwnStaleLink();
    void ethernetUpdateTakesOnlyARegularJobFile_data();
    void ethernetUpdateTakesOnlyARegularJobFile();
};

// For every kind in kAllKinds, three writes are tried: compile and gsd with an explicit --output,
// and compile onto its default bank.bin.
void TestFileTargets::writersLeaveForeignTargetsAlone_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("target"); // relative to the project folder
    QTest::addColumn<QString>("kind");
    // "@TARGET" is replaced by the absolute target path, not by the relative one in the row.
    const QStringList compileOut = {QStringLiteral("compile"), QStringLiteral("@PROJECT"), QStringLiteral("--output"),
                                    QStringLiteral("@TARGET")};
    const QStringList gsdOut = {QStringLiteral("gsd"), QStringLiteral("@PROJECT"), QStringLiteral("--output"),
                                QStringLiteral("@TARGET")};
    const QStringList compile = {QStringLiteral("compile"), QStringLiteral("@PROJECT")};
    for (const QString &kind : kAllKinds) {
        QTest::addRow("compile --output onto %s", qPrintable(kind)) << compileOut << "out/image.bin" << kind;
        QTest::addRow("gsd --output onto %s", qPrintable(kind)) << gsdOut << "out/device.gsd" << kind;
        QTest::addRow("compile, bin/bank.bin is %s", qPrintable(kind)) << compile << "bin/bank.bin" << kind;
    }
}

void TestFileTargets::writersLeaveForeignTargetsAlone()
{
    QFETCH(QStringList, args);
    QFETCH(QString, target);
    QFETCH(QString, kind);
    // Links that makeTarget makes lead into outside, so a write that follows a link shows up there
    // rather than in the project.
    QTemporaryDir dir, outside;
    const QString project = copyProject(dir.path());
    const QString path = project + QLatin1Char('/') + target;
    // The parent folder must exist first, because out/ is not part of the copied project.
    QDir().mkpath(QFileInfo(path).path());
    // An empty return means the target was built. Otherwise the reason is shown and the row is
    // skipped, for example where the system does not allow making such a node.
    const QString why = makeTarget(kind, path, outside.path());
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    // Snapshot of the target, compared after the run to prove it was left as it was.
    const QString before = describe(path);
    const QStringList outsideBefore = QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const Run r = runCli(substituted(args, project, path));

    QVERIFY2(r.exitCode >= 0, "the program hung or crashed");
    // Exit code 2 is the status for a refused file target; the same code is used for refused
    // inputs below.
    QCOMPARE(r.exitCode, 2);
    // The message must name the target by its file name, such as "image.bin" or "bank.bin".
    QVERIFY2(r.err.contains(QFileInfo(path).fileName().toUtf8()), r.err.constData());
    QCOMPARE(describe(path), before);
    // An unchanged listing of outside means nothing was created or removed behind a link.
    // QDir::System in the next check makes pipes, device nodes and broken links count too.
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outsideBefore);
    // Nothing else appeared beside the target (no temporary file left).
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{QFileInfo(path).fileName()});
}

void TestFileTargets::outputDashWritesToStandardOutput_data()
{
    QTest::addColumn<QString>("command");
    // The reference output is written under this name in the test folder.
    QTest::addColumn<QString>("fileName"); // what the command writes without "-"
    QTest::newRow("compile") << "compile" << "image.bin";
    QTest::newRow("gsd") << "gsd" << "device.gsd";
}

void TestFileTargets::outputDashWritesToStandardOutput()
{
    QFETCH(QString, command);
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    const QString project = copyProject(dir.path());
    const QString file = dir.path() + QLatin1Char('/') + fileName;
    // A first run writes to a real file. Its bytes are the reference that the "-" run must
    // reproduce exactly.
    const Run toFile = runCli({command, project, QStringLiteral("--output"), file});
    QCOMPARE(toFile.exitCode, 0);
    const QByteArray expected = testsupport::readAll(file);
    QVERIFY(!expected.isEmpty());

    // "-" selects standard output, so the bytes arrive in toStdout.out rather than in a file.
    const Run toStdout = runCli({command, project, QStringLiteral("--output"), QStringLiteral("-")});
    QCOMPARE(toStdout.exitCode, 0);
    QCOMPARE(toStdout.out, expected);
    // A file named "-" or "-.gsd" in the test folder would mean the dash was taken as a path.
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/-")));
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/-.gsd")));
}

void TestFileTargets::readersTakeOnlyRegularFiles_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("file"); // relative to the project folder
    QTest::addColumn<QString>("kind");
    const QStringList check = {QStringLiteral("check"), QStringLiteral("@PROJECT")};
    const QStringList compile = {QStringLiteral("compile"), QStringLiteral("@PROJECT")};
    // gsd writes into the project's bin, so the check at the end of the test would see any output
    // it produced.
    const QStringList gsd = {QStringLiteral("gsd"), QStringLiteral("@PROJECT"), QStringLiteral("--output"),
                             QStringLiteral("@PROJECT/bin/device.gsd")};
    const QStringList showImage = {QStringLiteral("show-image"), QStringLiteral("@TARGET")};
    const QStringList texts = {QStringLiteral("texts"), QStringLiteral("--language"), QStringLiteral("@TARGET")};
    // Per kind this adds six check/compile rows, one for gsd, one for show-image, and two for a
    // language file. That makes ten rows, or thirty for the three kinds.
    for (const QString &kind : {QStringLiteral("fifo"), QStringLiteral("zero device"), QStringLiteral("folder")}) {
        for (const QString &file : {QStringLiteral("ParGen.xml"), QStringLiteral("sdo.xml"), QStringLiteral("diagnosis.xml")}) {
            QTest::addRow("check, %s is a %s", qPrintable(file), qPrintable(kind)) << check << file << kind;
            QTest::addRow("compile, %s is a %s", qPrintable(file), qPrintable(kind)) << compile << file << kind;
        }
        QTest::addRow("gsd, ParGen.xml is a %s", qPrintable(kind)) << gsd << "ParGen.xml" << kind;
        QTest::addRow("show-image of a %s", qPrintable(kind)) << showImage << "image.bin" << kind;
        QTest::addRow("texts, language file is a %s", qPrintable(kind)) << texts << "English.lng" << kind;
        QTest::addRow("check, language file is a %s", qPrintable(kind))
            << (check + QStringList{QStringLiteral("--language"), QStringLiteral("@TARGET")}) << "English.lng" << kind;
    }
}

void TestFileTargets::readersTakeOnlyRegularFiles()
{
    QFETCH(QStringList, args);
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QTemporaryDir dir, outside;
    const QString project = copyProject(dir.path());
    // The target takes the place of a project file, or of a file the command is pointed at by
    // "@TARGET".
    const QString path = project + QLatin1Char('/') + file;
    const QString why = makeTarget(kind, path, outside.path());
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    const QString before = describe(path);

    const Run r = runCli(substituted(args, project, path));

    QVERIFY2(r.exitCode >= 0, "the program hung or crashed");
    QCOMPARE(r.exitCode, 2);
    // The message must carry the name as given in the row, such as "sdo.xml" or "English.lng".
    QVERIFY2(r.err.contains(file.toUtf8()), r.err.constData());
    QCOMPARE(describe(path), before);
    // bin starts empty in every copy, so any regular file in it means an output was written
    // despite the bad input.
    QVERIFY2(QDir(project + QStringLiteral("/bin")).entryList(QDir::Files).isEmpty(), "something was written");
}

void TestFileTargets::standardOutputThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("texts") << QStringList{QStringLiteral("texts")};
    // This row reads the bank.bin that the compile at the start of the test produces.
    QTest::newRow("show-image") << QStringList{QStringLiteral("show-image"), QStringLiteral("@PROJECT/bin/bank.bin")};
    QTest::newRow("compile") << QStringList{QStringLiteral("compile"), QStringLiteral("@PROJECT")};
    QTest::newRow("compile --output -") << QStringList{QStringLiteral("compile"), QStringLiteral("@PROJECT"),
                                                       QStringLiteral("--output"), QStringLiteral("-")};
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
}

void TestFileTargets::standardOutputThatCannotBeWrittenFails()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir, outside;
    const QString project = copyProject(dir.path());
    // Builds bin/bank.bin first; the show-image row depends on it.
    QCOMPARE(runCli({QStringLiteral("compile"), project}).exitCode, 0);
    // A disk that is full from the first byte on.
    const QString full = dir.path() + QStringLiteral("/full");
    const QString why = makeTarget(QStringLiteral("full device"), full, outside.path());
    if (!why.isEmpty())
        QSKIP(qPrintable(why));

    // Standard output goes to the "full device" node, so every write fails. No row uses "@TARGET",
    // so it is replaced with nothing.
    const Run r = runCli(substituted(args, project, QString()), full);

    // Status 1 keeps an output failure apart from the 2 used for refused inputs and targets.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(!r.err.isEmpty(), "no message");
}

void TestFileTargets::compileOfAFolderWithoutProjectFilesIsRefused()
{
    QTemporaryDir dir;
    // The temporary folder is empty, so none of the project files are there.
    const Run r = runCli({QStringLiteral("compile"), dir.path()});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(!r.err.isEmpty());
    // The refusal has to come before any folder is created.
    QVERIFY2(!QFileInfo::exists(dir.path() + QStringLiteral("/bin")), "a bin folder was made");
}

void TestFileTargets::compileWritesOnlyInsideTheProject_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("exitCode");
    // A bin link leaving the project must be refused with 2, whether or not its destination
    // exists. Links that stay inside, or a link naming the project itself, must succeed.
    QTest::newRow("bin is a link out of the project") << "bin link out" << 2;
    QTest::newRow("bin is a link out that leads nowhere") << "bin dangling link out" << 2;
    QTest::newRow("bin is a link to a folder inside the project") << "bin link inside" << 0;
    // The folder named on the command line is the user's choice: the image
    // goes into the bin folder of the project the link leads to.
    QTest::newRow("the project folder is a link") << "project link" << 0;
}

void TestFileTargets::compileWritesOnlyInsideTheProject()
{
    QFETCH(QString, setup);
    QFETCH(int, exitCode);
    QTemporaryDir dir, outside;
    const QString project = copyProject(dir.path());
    const QString bin = project + QStringLiteral("/bin");
    // The folder passed on the command line. Only the "project link" setup changes it, to a link
    // in outside.
    QString named = project;
    // bin is removed so a link can take its place. The project-link case keeps the copied bin as
    // the real output folder.
    if (setup != QLatin1String("project link"))
        QVERIFY(QDir(bin).removeRecursively());
    if (setup == QLatin1String("bin link out")) {
        QVERIFY(QDir().mkpath(outside.filePath(QStringLiteral("bin"))));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("bin")), bin));
    } else if (setup == QLatin1String("bin dangling link out")) {
        // The link leads to outside/new/bin, which does not exist. The check on "new" after the
        // run proves no folder was made through it.
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("new/bin")), bin));
    } else if (setup == QLatin1String("bin link inside")) {
        QVERIFY(QDir().mkpath(project + QStringLiteral("/images")));
        // A relative link target resolves against the link's own folder, so bin leads to
        // project/images.
        QVERIFY(QFile::link(QStringLiteral("images"), bin));
    } else {
        // The alias is made before outside is listed, so it is part of the snapshot and does not
        // count as a change.
        named = outside.filePath(QStringLiteral("alias"));
        QVERIFY(QFile::link(project, named));
    }
    const QStringList outsideBefore = QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const Run r = runCli({QStringLiteral("compile"), named});

    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outsideBefore);
    QVERIFY(!QFileInfo::exists(outside.filePath(QStringLiteral("new"))));
    if (exitCode == 0) {
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        // canonicalFilePath resolves the links. In the "bin link inside" case, bank.bin is
        // expected in project/images.
        const QString written = QFileInfo(bin).canonicalFilePath() + QStringLiteral("/bank.bin");
        QVERIFY(QFileInfo(written).size() > 0);
        // The project path is canonicalised too, so links in the temporary folder's own path do
        // not make the prefix test fail.
        QVERIFY(written.startsWith(QFileInfo(project).canonicalFilePath() + QLatin1Char('/')));
        return;
    }
    // The message must begin exactly with the command name, "Cannot write" and the path as given,
    // then carry the bin path followed by a space somewhere in the text.
    QVERIFY2(r.err.startsWith("sintaro-cli compile: Cannot write " + (bin + QStringLiteral("/bank.bin: ")).toUtf8())
                 && r.err.contains((bin + QLatin1Char(' ')).toUtf8()),
             r.err.constData());
    QVERIFY(r.out.isEmpty());
    // No file may appear in the outside folder that the link leads to.
    QVERIFY(QDir(outside.filePath(QStringLiteral("bin"))).isEmpty());
}

void TestFileTargets::oneFaultOneMessageOneStatus_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("file");
    // ParGen.xml is broken for all three commands; sdo.xml and diagnosis.xml only for check and
    // compile. That makes seven rows.
    for (const QString &command : {QStringLiteral("check"), QStringLiteral("compile"), QStringLiteral("gsd")})
        QTest::addRow("%s, ParGen.xml", qPrintable(command)) << command << "ParGen.xml";
    for (const QString &command : {QStringLiteral("check"), QStringLiteral("compile")}) {
        QTest::addRow("%s, sdo.xml", qPrintable(command)) << command << "sdo.xml";
        QTest::addRow("%s, diagnosis.xml", qPrintable(command)) << command << "diagnosis.xml";
    }
}

void TestFileTargets::oneFaultOneMessageOneStatus()
{
    QFETCH(QString, command);
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString project = copyProject(dir.path());
    // A start tag with no end tag, so the file cannot be parsed.
    testsupport::writeAll(project + QLatin1Char('/') + file, "<root>");
    QStringList args = {command, project};
    if (command == QLatin1String("gsd"))
        args << QStringLiteral("--output") << dir.path() + QStringLiteral("/device.gsd");

    const Run r = runCli(args);

    QCOMPARE(r.exitCode, 2);
    // trimmed() drops the final newline, so a single message yields exactly one element.
    const QList<QByteArray> lines = r.err.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    // The line must start with the program and command, for example "sintaro-cli gsd: ".
    QVERIFY2(lines[0].startsWith("sintaro-cli " + command.toUtf8() + ": "), lines[0].constData());
    QVERIFY2(lines[0].contains(file.toUtf8()), lines[0].constData());
}

void TestFileTargets::converterSimLinkNeverReplacesAFile_data()
{
    QTest::addColumn<QString>("kind");
    // The "read-only" kind is made writable again below, so this row stands for an ordinary file.
    QTest::newRow("a regular file") << "read-only";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a link to a file") << "link outside";
    QTest::newRow("a pipe") << "fifo";
}

void TestFileTargets::converterSimLinkNeverReplacesAFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir, outside;
    const QString path = dir.path() + QStringLiteral("/sim40920.sim");
    const QString why = makeTarget(kind, path, outside.path());
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    if (kind == QLatin1String("read-only"))
        ::chmod(QFile::encodeName(path).constData(), 0644); // an ordinary firmware file
    const QString before = describe(path);

    const Run r = runProgram(testsupport::binPath(QStringLiteral("converter-sim")), {QStringLiteral("--link"), path});

    // Any positive status counts as a refusal. Both 0 and the -1 of a hang or crash fail.
    QVERIFY2(r.exitCode > 0, "converter-sim did not refuse the path");
    QVERIFY2(r.err.contains("sim40920.sim"), r.err.constData());
    QCOMPARE(describe(path), before);
}

void TestFileTargets::converterSimReplacesItsOwnStaleLink()
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/converter-sim");
    // What an earlier run that was killed leaves: a link to a terminal that is gone.
    QVERIFY(QFile::link(QStringLiteral("/dev/pts/999999"), path));
    QProcess sim;
    sim.start(testsupport::binPath(QStringLiteral("converter-sim")), {QStringLiteral("--link"), path});
    QVERIFY(sim.waitForStarted(kLimitMs));
    // Polls until the path is a link to some other target that exists, which shows the stale link
    // was replaced. converter-sim keeps running meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).isSymLink() && QFile::symLinkTarget(path) != QLatin1String("/dev/pts/999999")
                                 && QFileInfo::exists(QFile::symLinkTarget(path)),
                             kLimitMs);
    // The program does not end by itself. terminate() ends it, and the wait checks that it exits
    // within the limit.
    sim.terminate();
    QVERIFY(sim.waitForFinished(kLimitMs));
}

void TestFileTargets::ethernetUpdateTakesOnlyARegularJobFile_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : {QStringLiteral("fifo"), QStringLiteral("zero device"), QStringLiteral("folder")})
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestFileTargets::ethernetUpdateTakesOnlyARegularJobFile()
{
    QFETCH(QString, kind);
    QTemporaryDir dir, outside;
    // The program reads the job file beside itself, so it runs from a copy.
    const QString program = dir.path() + QStringLiteral("/Ethernet_Update");
    QVERIFY(QFile::copy(testsupport::binPath(QStringLiteral("Ethernet_Update")), program));
    // Sets owner read, write and execute, so the copy can be run.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString job = dir.path() + QStringLiteral("/Ethernet_Update.xml");
    const QString why = makeTarget(kind, job, outside.path());
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    const QString before = describe(job);

    // The job file is looked up beside the copied program, which is where makeTarget put the odd
    // target.
    const Run r = runProgram(program, {QStringLiteral("--batch")});

    QVERIFY2(r.exitCode >= 0, "the program hung or crashed");
    // This program reports the refused job file with status 1.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Ethernet_Update.xml"), r.err.constData());
    QCOMPARE(describe(job), before);
}

SINTARO_TEST_GUILESS_MAIN(TestFileTargets)
#include "tst_file_targets.moc"
