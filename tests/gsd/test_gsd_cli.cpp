// sintaro-cli gsd, run as a child process.
#include "GsdExpected.h"

#include "../files/FileTargets.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace gsdtest;

namespace {

// Result of one run in the shape the tests compare; status starts at -1, a value no test here
// accepts, and runCli always replaces it.
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Puts the "gsd" subcommand in front, so each test passes only the arguments that follow it, then
// copies the exit code, stdout and stderr from testsupport's result into a Run.
Run runCli(const QStringList &args)
{
    const testsupport::CliRun r = testsupport::runCli(QStringList{QStringLiteral("gsd")} + args);
    return {r.exitCode, r.out, r.err};
}

} // namespace

// Runs the gsd subcommand end to end: each test builds a fresh project folder, with or without a
// ParGen.xml, runs the tool and checks exit status, stdout, stderr and the files on disk. In these
// tests success gives 0 and prints the written path; every failure gives 2.
class TestGsdCli : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The project folder's name holds a blank ("Plant 1"), so every run passes a path with a space
    // as PROJECT_DIR.
    QString m_project;

    // Lists only regular, non-hidden files, sorted by name; comparing it with a one-element list
    // shows that no other file, such as a second name with ".gsd", was made.
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    // Qt Test calls this before each test function and data row, so every run starts in a new
    // empty temporary folder; replacing m_dir deletes the previous one.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_project = m_dir->filePath(QStringLiteral("Plant 1"));
        QVERIFY(QDir().mkpath(m_project));
    }

    // Columns: the ParGen.xml text, the name given to --output, the name expected on disk and the
    // fixture it must match.
    void writesTheFile_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("expected");
        // FILE is exactly the file written: unlike the window's save dialog,
        // nothing is appended.
        QTest::newRow("example, config.gsd") << parGen(100, 20) << "config.gsd" << "config.gsd" << "ni100_no20.gsd";
        // Without an extension the tool still writes exactly "config"; the GUI step would write
        // "config.gsd" instead.
        QTest::newRow("example, config") << parGen(100, 20) << "config" << "config" << "ni100_no20.gsd";
        QTest::newRow("244/244, .GSD") << parGen(244, 244) << "dev.GSD" << "dev.GSD" << "ni244_no244.gsd";
        // No extension rule here: "config.gsd.txt" is written as given.
        QTest::newRow("0/0, config.gsd.txt") << parGen(0, 0) << "config.gsd.txt" << "config.gsd.txt" << "ni0_no0.gsd";
        QTest::newRow("65/1") << parGen(65, 1) << "a.gsd" << "a.gsd" << "ni65_no1.gsd";
        QTest::newRow("sizes missing") << parGen("") << "a.gsd" << "a.gsd" << "ni0_no0.gsd";
        // Sizes that are not numbers are read as 0 rather than refused, so this row expects the NI
        // 0 NO 0 fixture.
        QTest::newRow("sizes not numbers") << parGen("<Profi_NB_IN>x</Profi_NB_IN><Profi_NB_OUT>-</Profi_NB_OUT>")
                                           << "a.gsd" << "a.gsd" << "ni0_no0.gsd";
    }

    // Output goes to a separate "out" folder, so filesIn can show that it holds exactly one file.
    // Stdout must be the full written path plus a newline, and stderr must be empty. The expected
    // text passes through withBuildVendor because the tool writes the build's own vendor lines and
    // ident number, not the fixtures' test vendor.
    void writesTheFile()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, output);
        QFETCH(QString, written);
        QFETCH(QString, expected);
        testsupport::writeAll(m_project + QStringLiteral("/ParGen.xml"), xml);
        const QString outDir = m_dir->filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(outDir));
        const Run r = runCli({m_project, QStringLiteral("--output"), outDir + QLatin1Char('/') + output});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QCOMPARE(QString::fromUtf8(r.out), outDir + QLatin1Char('/') + written + QLatin1Char('\n'));
        QCOMPARE(filesIn(outDir), QStringList{written});
        QCOMPARE(testsupport::readAll(outDir + QLatin1Char('/') + written), withBuildVendor(fixture(expected)));
    }

    // The old 9000-byte file is longer than the new text, so an equal comparison also proves the
    // file was cut to the new length, not partly overwritten.
    void replacesAnExistingFile()
    {
        testsupport::writeAll(m_project + QStringLiteral("/ParGen.xml"), parGen(1, 65));
        const QString out = m_dir->filePath(QStringLiteral("old.gsd"));
        testsupport::writeAll(out, QByteArray(9000, 'z'));
        const Run r = runCli({m_project, QStringLiteral("--output"), out});
        QCOMPARE(r.status, 0);
        QCOMPARE(testsupport::readAll(out), withBuildVendor(fixture(QStringLiteral("ni1_no65.gsd"))));
    }

    // No ParGen.xml is written, so the run must end with status 2, the fixed message after the
    // "sintaro-cli gsd: " prefix, and no output file.
    void withoutParGenGives904()
    {
        const QString out = m_dir->filePath(QStringLiteral("x.gsd"));
        const Run r = runCli({m_project, QStringLiteral("--output"), out});
        QCOMPARE(r.status, 2);
        QCOMPARE(r.err, QByteArray("sintaro-cli gsd: Error! Please set the Set Communication Parameter before "
                                   "to create the GSD file\n"));
        QVERIFY(!QFile::exists(out));
    }

    void badParGenGivesTheParserError()
    {
        // The XML breaks off inside an element, so it is not well-formed.
        testsupport::writeAll(m_project + QStringLiteral("/ParGen.xml"), "<ParGen><Profi_NB_IN>");
        const QString out = m_dir->filePath(QStringLiteral("x.gsd"));
        const Run r = runCli({m_project, QStringLiteral("--output"), out});
        QCOMPARE(r.status, 2);
        // The message must name the file and carry a "line " position; its other wording is not
        // checked.
        QVERIFY2(r.err.contains("ParGen.xml") && r.err.contains("line "), r.err.constData());
        QVERIFY(!QFile::exists(out));
    }

    // A regular file stands where a parent folder is needed, so "plain/a" cannot be opened. Only
    // the prefix of the message, up to the path and ": ", is checked, and stdout stays empty
    // because nothing was written.
    void writeFailureIsReported()
    {
        testsupport::writeAll(m_project + QStringLiteral("/ParGen.xml"), parGen(100, 20));
        const QString notAFolder = m_dir->filePath(QStringLiteral("plain"));
        testsupport::writeAll(notAFolder, "x");
        const Run r = runCli({m_project, QStringLiteral("--output"), notAFolder + QStringLiteral("/a")});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.startsWith("sintaro-cli gsd: Cannot write " + (notAFolder + QStringLiteral("/a: ")).toUtf8()),
                 r.err.constData());
        QVERIFY(r.out.isEmpty());
    }

    // What --output names is what is written, or refused: a device, a pipe or
    // a folder is not made into a new file beside it.
    void outputThatIsNotAFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind"); // empty: /dev/null itself
        QTest::newRow("/dev/null") << QString();
        // The non-empty kinds are names that filetargets::makeTarget turns into a real object at
        // the target path.
        QTest::newRow("a device") << "zero device";
        QTest::newRow("a pipe") << "fifo";
        QTest::newRow("a folder") << "folder";
    }

    // ParGen.xml is valid, so only the target can make the run fail.
    void outputThatIsNotAFileIsRefused()
    {
        QFETCH(QString, kind);
        testsupport::writeAll(m_project + QStringLiteral("/ParGen.xml"), parGen(100, 20));
        QString target = QStringLiteral("/dev/null");
        if (kind.isEmpty()) {
            // An older build made this file as root; it must not come back.
            const QFileInfo stray(QStringLiteral("/dev/null.gsd"));
            // Only a plain regular file is removed; a symlink of that name stays and then fails
            // the check below.
            if (stray.isFile() && !stray.isSymLink())
                QFile::remove(stray.filePath());
            QVERIFY(!QFileInfo::exists(stray.filePath()));
        } else {
            target = m_dir->filePath(QStringLiteral("out/device"));
            QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("out"))));
            // makeTarget gives an empty string on success and otherwise a reason, which becomes
            // the skip message.
            const QString why = filetargets::makeTarget(kind, target, m_dir->path());
            if (!why.isEmpty())
                QSKIP(qPrintable(why));
        }
        // Snapshot of the target before the run; comparing it afterwards shows the device, pipe or
        // folder was left as it was.
        const QString before = filetargets::describe(target);

        const Run r = runCli({m_project, QStringLiteral("--output"), target});

        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.startsWith("sintaro-cli gsd: Cannot write " + (target + QStringLiteral(": ")).toUtf8()),
                 r.err.constData());
        QVERIFY(r.out.isEmpty());
        QCOMPARE(filetargets::describe(target), before);
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".gsd")));
        // filesIn lists only regular files, so the target itself does not appear; an empty list
        // means no new file was made in "out".
        if (!kind.isEmpty())
            QCOMPARE(filesIn(m_dir->filePath(QStringLiteral("out"))), QStringList());
    }

    // Each row's args follow "gsd"; only part of stderr is matched against message.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("nothing") << QStringList() << QByteArray("missing PROJECT_DIR");
        QTest::newRow("no output") << QStringList{QStringLiteral("PROJECT")} << QByteArray("missing --output FILE");
        QTest::newRow("output without file") << QStringList{QStringLiteral("PROJECT"), QStringLiteral("--output")}
                                             << QByteArray("--output needs a FILE");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("PROJECT"), QStringLiteral("--force")}
                                        << QByteArray("unexpected argument '--force'");
    }

    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        // The literal "PROJECT" stands for the folder made by init and is swapped in here.
        for (QString &a : args)
            if (a == QLatin1String("PROJECT"))
                a = m_project;
        const Run r = runCli(args);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(message), r.err.constData());
    }

    // A PROJECT_DIR that does not exist is refused with status 2 before any output is named.
    void projectFolderMissing()
    {
        const Run r = runCli({m_dir->filePath(QStringLiteral("nothing")), QStringLiteral("--output"),
                              m_dir->filePath(QStringLiteral("x"))});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("is not a folder"), r.err.constData());
    }
};

SINTARO_TEST_GUILESS_MAIN(TestGsdCli)
#include "test_gsd_cli.moc"
