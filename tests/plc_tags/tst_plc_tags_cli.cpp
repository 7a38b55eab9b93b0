// sintaro-cli tags, run as a child process over projects in temporary
// folders; the expected files were worked out by hand.
#include "TagFixtures.h"
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::runCli;

// Each slot runs the tags command as a child process through runCli and checks its exit code,
// standard output, standard error and any file it writes. In these tests, exit code 1 goes with a
// rule that has no tag, 2 with usage, write or project errors, and 0 with a fully tagged project.
class TestPlcTagsCli : public QObject {
    Q_OBJECT

private slots:
    // Read rule 6 fails the check: it has no tag, says so, and the status
    // says the tags are not complete.
    void iecToStandardOutput()
    {
        QTemporaryDir dir;
        const auto run = runCli({QStringLiteral("tags"), tagtest::tankFarm(dir.path())});
        QCOMPARE(run.out, tagtest::kTankFarmIec);
        QCOMPARE(run.err, QByteArray("sintaro-cli tags: read row 6 has no tag: Error row 6!! [Modbus Read] Slave ID "
                                     "must be between 1 and 247\n"));
        QCOMPARE(run.exitCode, 1);
    }

    // Each data row pairs a separator with its expected CSV bytes, and csvIntoAFile runs once per
    // row.
    void csvIntoAFile_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("comma") << "," << tagtest::kTankFarmCsvWordComma;
        QTest::newRow("semicolon") << ";" << tagtest::kTankFarmCsvWordSemicolon;
    }
    void csvIntoAFile()
    {
        QFETCH(QString, separator);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("tags.csv"));
        // With --output the tags go into the file, so standard output carries only the line naming
        // the written path.
        const auto run = runCli({QStringLiteral("tags"), tagtest::tankFarm(dir.path()), "--format", "csv",
                                 "--addressing", "word", "--input-base", "256", "--output-base", "101",
                                 "--separator", separator, "--output", output});
        // The exit code stays 1 even though the file is written, because read row 6 of the tank
        // farm still has no tag.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QByteArray("written: ") + output.toUtf8() + "\n");
        QCOMPARE(testsupport::readAll(output), expected);
    }

    void plcOpen()
    {
        QTemporaryDir dir;
        const auto run = runCli({QStringLiteral("tags"), tagtest::mini(dir.path()), "--format", "plcopen",
                                 "--addressing", "word"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        // The file's time is the time of the run.
        QByteArray out = run.out;
        // The pattern matches a creationDateTime of the form YYYY-MM-DDTHH:MM:SS. Being static, it
        // is compiled only once.
        static const QRegularExpression time(QStringLiteral("creationDateTime=\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\""));
        QString text = QString::fromUtf8(out);
        QVERIFY(text.contains(time));
        // Swapping the run's time for a fixed one lets the whole document be compared byte for
        // byte with kMiniPlcOpen, which must hold this same fixed time.
        text.replace(time, QStringLiteral("creationDateTime=\"2026-01-02T03:04:05\""));
        QCOMPARE(text.toUtf8(), tagtest::kMiniPlcOpen);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("format") << QStringList{"--format", "s7"} << QByteArray("--format must be iec, plcopen or csv, not 's7'");
        // The negative, too-large and hexadecimal base rows cover both ends of the 0 to 65535
        // range and a text that is not a plain decimal number.
        QTest::newRow("negative base") << QStringList{"--input-base", "-1"}
                                       << QByteArray("--input-base must be a whole number from 0 to 65535, not '-1'");
        QTest::newRow("base too large") << QStringList{"--output-base", "65536"}
                                        << QByteArray("--output-base must be a whole number from 0 to 65535, not '65536'");
        QTest::newRow("base not a number") << QStringList{"--input-base", "0x100"}
                                           << QByteArray("--input-base must be a whole number from 0 to 65535, not '0x100'");
        QTest::newRow("addressing") << QStringList{"--addressing", "dword"} << QByteArray("--addressing must be byte or word, not 'dword'");
        QTest::newRow("separator") << QStringList{"--separator", "\t"} << QByteArray("--separator must be ';' or ',', not '\t'");
    }
    void usageErrors()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("tags.st"));
        // The bad option is added to a command that would otherwise write tags.st, so the file's
        // absence shows that nothing was written.
        const auto run = runCli(QStringList{QStringLiteral("tags"), tagtest::tankFarm(dir.path()), "--output", output}
                                + options);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        // startsWith lets more text follow the message line, and QVERIFY2 prints the actual
        // standard error on failure.
        QVERIFY2(run.err.startsWith("sintaro-cli tags: " + message + "\n"), run.err.constData());
        QVERIFY(!QFile::exists(output));
    }

    // A file that cannot be replaced stays as it was, and the reason is
    // given.
    void unwritableOutput()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("tags.st"));
        // A folder is made at the output path so that the tags file cannot be written there.
        QVERIFY(QDir().mkpath(folder));
        const auto run = runCli({QStringLiteral("tags"), tagtest::mini(dir.path()), "--output", folder});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.startsWith("sintaro-cli tags: "), run.err.constData());
        QVERIFY(QFileInfo(folder).isDir());
    }

    void brokenProject()
    {
        QTemporaryDir dir;
        // The last argument is XML with unclosed elements, so the project cannot be read, and the
        // error must name sdo.xml.
        const QString project = tagtest::makeProject(dir.path(), QStringLiteral("Broken"), tagtest::parGen(0, 8, 8),
                                                     "<Serial_to_ProfiBus><ProfiBUS_IN>");
        const auto run = runCli({QStringLiteral("tags"), project});
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.contains("sdo.xml"), run.err.constData());
    }
};

// The .moc include that follows is needed because a Q_OBJECT class is declared in this .cpp file.
SINTARO_TEST_GUILESS_MAIN(TestPlcTagsCli)
#include "tst_plc_tags_cli.moc"
