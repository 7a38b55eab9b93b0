// The configurator's own reads and writes where something other than a
// plain file stands at the path: every reader and writer of the engine
// refuses it with the file's name and leaves it as it was; the settings
// file's remembered project stays inside PROJECTS; a language file that
// is a pipe does not hold up the start; a broken settings file is kept.
#include "FileTargets.h"
#include "RecordingMessages.h"
#include "TestSupport.h"

#include "access_rules/AccessRules.h"
#include "common/SafeFile.h"
#include "common/Xml.h"
#include "diagnosis/DiagnosisList.h"
#include "parameters/ParGen.h"
#include "shell/AppState.h"
#include "shell/Projects.h"
#include "shell/Settings.h"
#include "shell/USintaroFirmWare.h"
#include "text/LanguageFile.h"
#include "update/EthernetUpdateFile.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace sintaro;
using namespace filetargets;

namespace {

using Saver = std::function<bool(const QString &path, QString *error)>;
using Reader = std::function<bool(const QString &path, QString *error)>;

QMap<QString, Saver> savers()
{
    return {
        {QStringLiteral("ParGen.xml"),
         [](const QString &p, QString *e) { return saveParGen(p, ParameterSet(), e); }},
        {QStringLiteral("sdo.xml"),
         [](const QString &p, QString *e) { return saveSdoFile(p, emptyAccessRuleTables(), e); }},
        {QStringLiteral("diagnosis.xml"),
         [](const QString &p, QString *e) { return saveDiagnosisFile(p, {QStringLiteral("1")}, e); }},
        {QStringLiteral("Ethernet_Update.xml"),
         [](const QString &p, QString *e) { return writeEthernetUpdateFile(p, EthernetUpdateJob(), e); }},
        {QStringLiteral("bank.bin"),
         [](const QString &p, QString *e) { return writeFileAtomically(p, QByteArray(64, '\x11'), e); }},
    };
}

QMap<QString, Reader> readers()
{
    return {
        {QStringLiteral("ParGen.xml"), [](const QString &p, QString *e) { return loadParGen(p, e).has_value(); }},
        {QStringLiteral("sdo.xml"),
         [](const QString &p, QString *e) {
             AccessRuleTables tables = emptyAccessRuleTables();
             return loadSdoFile(p, tables, e);
         }},
        {QStringLiteral("diagnosis.xml"),
         [](const QString &p, QString *e) { return loadDiagnosisFile(p, e).has_value(); }},
        {QStringLiteral("hardware type of ParGen.xml"),
         [](const QString &p, QString *e) { return readHardwareType(p, e).has_value(); }},
        {QStringLiteral("English.lng"),
         [](const QString &p, QString *e) {
             TextCatalogue c;
             c.Load_Default_Texts();
             return Read_Language_File(c, p, e);
         }},
    };
}

QByteArray settingsWithProject(const QString &name)
{
    return "<Conf_Settings><lastproj><projectname>" + name.toUtf8()
           + "</projectname></lastproj><lastlang><language>English</language></lastlang></Conf_Settings>";
}

} // namespace

class TestConfiguratorFiles : public QObject {
    Q_OBJECT
private slots:
    void engineWritersLeaveForeignTargetsAlone_data();
    void engineWritersLeaveForeignTargetsAlone();
    void writesStayPossibleThroughALinkInsideTheFolder();
    void engineReadersTakeOnlyRegularFiles_data();
    void engineReadersTakeOnlyRegularFiles();
    void readersStopAtTheirLimitOnWhatTheyRead();
    void rememberedProjectStaysInsideProjects_data();
    void rememberedProjectStaysInsideProjects();
    void languageFileThatIsNotAFileDoesNotHoldUpTheStart_data();
    void languageFileThatIsNotAFileDoesNotHoldUpTheStart();
    void brokenSettingsFileIsKept();
    void olderKeptSettingsFileIsNotReplaced();
};

void TestConfiguratorFiles::engineWritersLeaveForeignTargetsAlone_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    for (const QString &file : savers().keys()) {
        for (const QString &kind : kAllKinds)
            QTest::addRow("%s is a %s", qPrintable(file), qPrintable(kind)) << file << kind;
    }
}

void TestConfiguratorFiles::engineWritersLeaveForeignTargetsAlone()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QTemporaryDir dir, outside;
    const QString path = dir.filePath(file);
    const QString why = makeTarget(kind, path, outside.path());
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    const QString before = describe(path);
    const QString outsideBefore = describe(outside.filePath(QStringLiteral("elsewhere-") + file));

    QString error;
    QVERIFY(!savers().value(file)(path, &error));

    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QCOMPARE(describe(path), before);
    QCOMPARE(describe(outside.filePath(QStringLiteral("elsewhere-") + file)), outsideBefore);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
             QStringList{file});
}

void TestConfiguratorFiles::writesStayPossibleThroughALinkInsideTheFolder()
{
    // A link to a file beside it is the folder's own business.
    QTemporaryDir dir;
    testsupport::writeAll(dir.filePath(QStringLiteral("ParGen.real")), "old");
    QVERIFY(QFile::link(QStringLiteral("ParGen.real"), dir.filePath(QStringLiteral("ParGen.xml"))));
    QString error;
    QVERIFY2(saveParGen(dir.filePath(QStringLiteral("ParGen.xml")), ParameterSet(), &error), qPrintable(error));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("ParGen.xml"))).isSymLink());
    QVERIFY(testsupport::readAll(dir.filePath(QStringLiteral("ParGen.real"))).startsWith("<Par_Gen>"));
}

void TestConfiguratorFiles::engineReadersTakeOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("kind");
    for (const QString &reader : readers().keys()) {
        for (const QString &kind : {QStringLiteral("fifo"), QStringLiteral("zero device"), QStringLiteral("folder"),
                                    QStringLiteral("socket")})
            QTest::addRow("%s is a %s", qPrintable(reader), qPrintable(kind)) << reader << kind;
    }
}

void TestConfiguratorFiles::engineReadersTakeOnlyRegularFiles()
{
    QFETCH(QString, reader);
    QFETCH(QString, kind);
    QTemporaryDir dir, outside;
    const QString path =
        dir.filePath(reader.endsWith(QLatin1String("ParGen.xml")) ? QStringLiteral("ParGen.xml") : reader);
    const QString why = makeTarget(kind, path, outside.path());
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    const QString before = describe(path);

    // A reader that waited on the pipe would never come back here.
    QString error;
    QVERIFY(!readers().value(reader)(path, &error));

    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QCOMPARE(describe(path), before);
}

void TestConfiguratorFiles::readersStopAtTheirLimitOnWhatTheyRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file"));
    testsupport::writeAll(path, QByteArray(101, 'x'));
    QString error;
    QCOMPARE(readRegularFile(path, 101, &error), std::optional<QByteArray>(QByteArray(101, 'x')));
    QVERIFY(!readRegularFile(path, 100, &error));
    QVERIFY2(error.contains(QLatin1String("larger than 100 bytes")), qPrintable(error));
}

void TestConfiguratorFiles::rememberedProjectStaysInsideProjects_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("link");   // PROJECTS/<name> is made a link to this, relative to the program folder
    QTest::addColumn<bool>("active");
    QTest::newRow("a project") << "Line 4" << QString() << true;
    QTest::newRow("a link to a project beside it") << "Alias" << "PROJECTS/Line 4" << true;
    QTest::newRow("the MASTER folder") << "../MASTER" << QString() << false;
    QTest::newRow("far out") << "../../../anywhere" << QString() << false;
    QTest::newRow("through a project") << "Line 4/../../MASTER" << QString() << false;
    QTest::newRow("the folder itself") << "." << QString() << false;
    QTest::newRow("an absolute path") << "/tmp" << QString() << false;
    QTest::newRow("a link out of PROJECTS") << "Outward" << "MASTER" << false;
}

void TestConfiguratorFiles::rememberedProjectStaysInsideProjects()
{
    QFETCH(QString, name);
    QFETCH(QString, link);
    QFETCH(bool, active);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("PROJECTS/Line 4/bin"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("MASTER"))));
    if (!link.isEmpty())
        QVERIFY(QFile::link(dir.filePath(link), dir.filePath(QStringLiteral("PROJECTS/") + name)));
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml")), settingsWithProject(name));
    testsupport::RecordingMessages msgs;
    const QStringList masterBefore =
        QDir(dir.filePath(QStringLiteral("MASTER"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    {
        TFSintaroFirmWare w(dir.path());
        QCOMPARE(appState().projectActive(), active);
        if (!active) {
            QCOMPARE(w.L_Name_Conf->text(), appState().text(9));
            QCOMPARE(w.L_Name_Conf_L2->text(), appState().text(10));
        }
        w.close();
    }
    QVERIFY(msgs.texts.isEmpty());
    // The name is kept as it was, as for a missing project folder.
    QVERIFY(testsupport::readAll(dir.filePath(QStringLiteral("Sintaro.xml")))
                .contains("<projectname>" + name.toUtf8() + "</projectname>"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("MASTER"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), masterBefore);
    // The open dialog lists only what lies inside PROJECTS.
    const QStringList listed = Load_Existing_Configuration(dir.filePath(QStringLiteral("PROJECTS")));
    QCOMPARE(listed.contains(name), active);
}

void TestConfiguratorFiles::languageFileThatIsNotAFileDoesNotHoldUpTheStart_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : {QStringLiteral("fifo"), QStringLiteral("zero device"), QStringLiteral("folder")})
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestConfiguratorFiles::languageFileThatIsNotAFileDoesNotHoldUpTheStart()
{
    QFETCH(QString, kind);
    QTemporaryDir dir, outside;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("LANGUAGE"))));
    const QString file = dir.filePath(QStringLiteral("LANGUAGE/Deutsch.lng"));
    const QString why = makeTarget(kind, file, outside.path());
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml")),
                          "<Conf_Settings><lastlang><language>Deutsch</language></lastlang></Conf_Settings>");
    const QString before = describe(file);
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    QCOMPARE(appState().Lang_Name, QStringLiteral("English"));
    QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
    QVERIFY2(msgs.texts.first().contains(QLatin1String("Deutsch.lng")), qPrintable(msgs.texts.first()));
    QCOMPARE(describe(file), before);
}

void TestConfiguratorFiles::brokenSettingsFileIsKept()
{
    QTemporaryDir dir;
    const QByteArray broken = settingsWithProject(QStringLiteral("Line 4")).chopped(10);
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml")), broken);
    testsupport::RecordingMessages msgs;
    {
        TFSintaroFirmWare w(dir.path());
        QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
        QVERIFY2(msgs.texts.first().contains(QLatin1String("Sintaro.xml.bad")), qPrintable(msgs.texts.first()));
        w.close();
    }
    QCOMPARE(testsupport::readAll(dir.filePath(QStringLiteral("Sintaro.xml.bad"))), broken);
    // The save at close wrote the defaults beside it.
    const QByteArray saved = testsupport::readAll(dir.filePath(QStringLiteral("Sintaro.xml")));
    QVERIFY2(saved.startsWith("<Conf_Settings>") && !saved.contains("Line 4"), saved.constData());
}

void TestConfiguratorFiles::olderKeptSettingsFileIsNotReplaced()
{
    QTemporaryDir dir;
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml.bad")), "kept earlier");
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml")), "<Conf_Settings>");
    testsupport::RecordingMessages msgs;
    {
        TFSintaroFirmWare w(dir.path());
        QVERIFY2(msgs.texts.value(0).contains(QLatin1String("Sintaro.xml.bad2")), qPrintable(msgs.texts.value(0)));
        w.close();
    }
    QCOMPARE(testsupport::readAll(dir.filePath(QStringLiteral("Sintaro.xml.bad"))), QByteArray("kept earlier"));
    QCOMPARE(testsupport::readAll(dir.filePath(QStringLiteral("Sintaro.xml.bad2"))), QByteArray("<Conf_Settings>"));
}

SINTARO_TEST_MAIN(TestConfiguratorFiles)
#include "tst_configurator_files.moc"
