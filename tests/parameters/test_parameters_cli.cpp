// sintaro-cli check on the communication parameters, run as a real program.
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One finished program run; exitCode stays -1 unless a value is filled in.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run runCli(const QStringList &args)
{
    const testsupport::CliRun r = testsupport::runCli(args);
    // Both outputs are read as UTF-8 so they can be compared as text.
    return {r.exitCode, QString::fromUtf8(r.out), QString::fromUtf8(r.err)};
}

// A project folder holding only the given ParGen.xml (none when empty).
QString projectWith(QTemporaryDir &dir, const QString &fixtureName)
{
    // The project folder is always created, even when no ParGen.xml goes into it.
    const QString project = dir.filePath(QStringLiteral("Project"));
    QDir().mkpath(project);
    if (!fixtureName.isEmpty())
        testsupport::writeAll(project + QStringLiteral("/ParGen.xml"),
                              testsupport::readAll(QStringLiteral(TEST_FIXTURE_DIR "/") + fixtureName));
    return project;
}

} // namespace

class TestParametersCli : public QObject {
    Q_OBJECT

private slots:
    void printsTheDialogsMessage_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::newRow("asynchronous start with 3 bytes in")
            << "cli_async_in/ParGen.xml" << 1
            << "Error PROFIBUS!! Modbus Asynchronous Request, Start Address Byte In must be between 0 and -1\n";
        QTest::newRow("error address with 0 bytes in")
            << "cli_ethernet_address/ParGen.xml" << 1
            << "Error PROFIBUS!! Address for Diagnosis Error must be between 0 and -1\n";
        QTest::newRow("new-project values") << "new_project_ParGen.xml" << 0 << "";
        // An empty fixture name leaves the project without ParGen.xml, and the check then uses the
        // values of a new project.
        QTest::newRow("no file: the values a new project shows") << "" << 0 << "";
    }

    void printsTheDialogsMessage()
    {
        QFETCH(QString, fixtureName);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QTemporaryDir dir;
        const Run r = runCli({QStringLiteral("check"), projectWith(dir, fixtureName)});
        QCOMPARE(r.out, out);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, exitCode);
    }

    void notWellFormedIsAFileError()
    {
        QTemporaryDir dir;
        const Run r = runCli({QStringLiteral("check"), projectWith(dir, QStringLiteral("not_well_formed_ParGen.xml"))});
        // An unreadable file exits with 2 and reports on standard error, not standard output.
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        // Only the start of the message is compared; the column number is not.
        QVERIFY2(r.err.contains(QStringLiteral("ParGen.xml is not a valid XML file: line 1, column ")), qPrintable(r.err));
    }

    void languageFileGivesTheMessage()
    {
        QTemporaryDir dir;
        const QString project = projectWith(dir, QStringLiteral("cli_async_in/ParGen.xml"));
        const QString language = dir.filePath(QStringLiteral("Italiano.lng"));
        // The --language file replaces the message text, and the mark at its end becomes the
        // limit, as the expected output "massimo -1" shows.
        testsupport::writeAll(language, "STR0480 = Errore indirizzo asincrono IN, massimo \xc2\xb6\r\n");
        const Run r = runCli({QStringLiteral("check"), project, QStringLiteral("--language"), language});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QStringLiteral("Errore indirizzo asincrono IN, massimo -1\n"));
    }
};

SINTARO_TEST_GUILESS_MAIN(TestParametersCli)
#include "test_parameters_cli.moc"
