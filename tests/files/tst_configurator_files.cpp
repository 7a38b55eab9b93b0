// The configurator's own reads and writes where something other than a
// plain file stands at the path: every reader and writer of the engine
// refuses it with the file's name and leaves it as it was; the settings
// file's remembered project stays inside PROJECTS; a language file that
// is a pipe does not hold up the start; a broken settings file is kept;
// the remembered language stays inside LANGUAGE; the update step writes its
// image only inside the project.
#include "FileTargets.h"
#include "RecordingMessages.h"
#include "TestSupport.h"

#include "access_rules/AccessRules.h"
#include "common/SafeFile.h"
#include "common/Xml.h"
#include "diagnosis/DiagnosisList.h"
#include "parameters/ParGen.h"
#include "state/AppState.h"
#include "state/Projects.h"
#include "state/Settings.h"
#include "shell/USintaroFirmWare.h"
#include "text/LanguageFile.h"
#include "update/EthernetUpdateFile.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace sintaro;
using namespace filetargets;

namespace {

using Saver = std::function<bool(const QString &path, QString *error)>;
using Reader = std::function<bool(const QString &path, QString *error)>;

// Maps each file name to a call that writes that file, with empty or minimal content, and returns
// the writer's bool. The key serves two purposes: it names the data rows, and it is the name the
// test gives the path. A writer that fails fills `error`. QMap keeps the keys sorted, so rows come
// in that order.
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

// Readers are keyed the same way. The exception is "hardware type of ParGen.xml", which reads
// ParGen.xml, so the test maps it back to that file name. Each lambda returns true only when the
// load succeeds; any loaded value is thrown away.
QMap<QString, Reader> readers()
{
    return {
        {QStringLiteral("ParGen.xml"), [](const QString &p, QString *e) { return loadParGen(p, e).has_value(); }},
        {QStringLiteral("sdo.xml"),
         [](const QString &p, QString *e) {
             // loadSdoFile fills a table set that is passed in, so it starts from the empty
             // tables; only its bool matters here.
             AccessRuleTables tables = emptyAccessRuleTables();
             return loadSdoFile(p, tables, e);
         }},
        {QStringLiteral("diagnosis.xml"),
         [](const QString &p, QString *e) { return loadDiagnosisFile(p, e).has_value(); }},
        {QStringLiteral("hardware type of ParGen.xml"),
         [](const QString &p, QString *e) { return readHardwareType(p, e).has_value(); }},
        {QStringLiteral("English.lng"),
         [](const QString &p, QString *e) {
             // The language reader works on a catalogue that already holds the default texts; only
             // whether Read_Language_File reports success is checked.
             TextCatalogue c;
             c.Load_Default_Texts();
             return Read_Language_File(c, p, e);
         }},
    };
}

// Builds settings text that names a remembered project, with English as the language. The name is
// put in as is, unescaped, so the data rows hold only plain names and path pieces. The closing
// "</Conf_Settings>" is 16 bytes, so chopped(10) leaves "</Conf" and chopped(3) leaves
// "</Conf_Settin", both unclosed.
QByteArray settingsWithProject(const QString &name)
{
    return "<Conf_Settings><lastproj><projectname>" + name.toUtf8()
           + "</projectname></lastproj><lastlang><language>English</language></lastlang></Conf_Settings>";
}

// Only a language element and no project. The name is HTML-escaped, so a name holding "<" or "&"
// still yields well-formed XML.
QByteArray settingsWithLanguage(const QString &name)
{
    return "<Conf_Settings><lastlang><language>" + name.toHtmlEscaped().toUtf8()
           + "</language></lastlang></Conf_Settings>";
}

// Everything below `folder`, each entry with its kind and contents.
QStringList snapshot(const QString &folder)
{
    // Each entry is the path with the folder cut off, so it keeps its leading slash, followed by
    // describe(). For example, a top-level folder gives "/MASTER: mode 40700".
    QStringList out;
    // System is needed to list fifos, sockets and devices, and Hidden to list dot files. Without
    // FollowSymlinks the walk does not descend through linked folders; describe() uses lstat and
    // shows such a link as a link.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out << path.mid(folder.size()) + QStringLiteral(": ") + describe(path);
    }
    // Sorted so that two snapshots compare equal whatever order the iterator returns entries in.
    out.sort();
    return out;
}

// A small sound project (hardware type 0) in `folder`, without its bin folder.
void makeProjectFiles(const QString &folder)
{
    // SINTARO_SOURCE_DIR is joined to the literal at compile time. A QVERIFY failure here returns
    // only from this helper; it is still recorded, but the calling test goes on.
    const QString from = QStringLiteral(SINTARO_SOURCE_DIR "/tests/image/fixtures/hw0_project/");
    QVERIFY(QDir().mkpath(folder));
    // QFile::copy does not overwrite, so the helper expects `folder` to be new or free of these
    // three names.
    for (const QString &name : {QStringLiteral("ParGen.xml"), QStringLiteral("sdo.xml"), QStringLiteral("diagnosis.xml")})
        QVERIFY(QFile::copy(from + name, folder + QLatin1Char('/') + name));
}

} // namespace

// Qt Test runs each slot in turn, and for each slot with a _data partner it runs once per row
// added there. Each test builds its own workspace in QTemporaryDir folders, which are deleted when
// the test returns.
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
    void keptSettingsFilesRotateWhenTheNamesRunOut();
    void brokenSettingsThatCannotBeKeptAreNotOverwritten();
    void rememberedLanguageStaysInsideLanguage_data();
    void rememberedLanguageStaysInsideLanguage();
    void updateStepWritesTheImageOnlyInsideTheProject_data();
    void updateStepWritesTheImageOnlyInsideTheProject();
};

// Crosses every writer with every kind in kAllKinds, giving 5 × 6 = 30 rows such as "bank.bin is a
// fifo".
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
    // A second folder holds the target of "link outside", so the test can check that nothing is
    // written through the link.
    QTemporaryDir dir, outside;
    const QString path = dir.filePath(file);
    // An empty result means the target was made. Otherwise the row is skipped with the reason, for
    // example the device kinds when not running as root.
    const QString why = makeTarget(kind, path, outside.path());
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    const QString before = describe(path);
    // For every kind except "link outside" nothing stands there, so the value is "missing". The
    // later check then also proves that the writer created nothing outside.
    const QString outsideBefore = describe(outside.filePath(QStringLiteral("elsewhere-") + file));

    QString error;
    // Each writer has to refuse the target.
    QVERIFY(!savers().value(file)(path, &error));

    // The error has to name the path in native separator form, not just say that something failed.
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QCOMPARE(describe(path), before);
    QCOMPARE(describe(outside.filePath(QStringLiteral("elsewhere-") + file)), outsideBefore);
    // The folder must still hold exactly the one name. A temporary or backup file left beside the
    // target would add an entry and fail this check.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
             QStringList{file});
}

void TestConfiguratorFiles::writesStayPossibleThroughALinkInsideTheFolder()
{
    // A link to a file beside it is the folder's own business.
    QTemporaryDir dir;
    testsupport::writeAll(dir.filePath(QStringLiteral("ParGen.real")), "old");
    // The link target is relative, so it resolves next to the link, inside the same folder.
    QVERIFY(QFile::link(QStringLiteral("ParGen.real"), dir.filePath(QStringLiteral("ParGen.xml"))));
    QString error;
    // Unlike a link that leads out, this save has to succeed; afterwards the link must still be a
    // link and the real file must hold the new content.
    QVERIFY2(saveParGen(dir.filePath(QStringLiteral("ParGen.xml")), ParameterSet(), &error), qPrintable(error));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("ParGen.xml"))).isSymLink());
    QVERIFY(testsupport::readAll(dir.filePath(QStringLiteral("ParGen.real"))).startsWith("<Par_Gen>"));
}

// Five readers times four kinds gives 20 rows. "link outside" and "read-only" are left out; both
// lead to a regular file.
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
    // Both ParGen readers end in "ParGen.xml", so both read a file of that name; the other keys
    // are already file names.
    const QString path =
        dir.filePath(reader.endsWith(QLatin1String("ParGen.xml")) ? QStringLiteral("ParGen.xml") : reader);
    const QString why = makeTarget(kind, path, outside.path());
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    const QString before = describe(path);

    // A reader that waited on the pipe would never come back here.
    QString error;
    // Each reader has to return false and leave the target unchanged.
    QVERIFY(!readers().value(reader)(path, &error));

    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QCOMPARE(describe(path), before);
}

// The limit is inclusive: a 101-byte file passes with limit 101, and with limit 100 it fails with
// a message that gives the limit.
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

// `active` says whether the remembered name has to give an active project that the open dialog
// lists.
void TestConfiguratorFiles::rememberedProjectStaysInsideProjects_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("link");   // PROJECTS/<name> is made a link to this, relative to the program folder
    QTest::addColumn<bool>("active");
    QTest::newRow("a project") << "Line 4" << QString() << true;
    // A link inside PROJECTS that leads to a sibling project is accepted.
    QTest::newRow("a link to a project beside it") << "Alias" << "PROJECTS/Line 4" << true;
    QTest::newRow("the MASTER folder") << "../MASTER" << QString() << false;
    QTest::newRow("far out") << "../../../anywhere" << QString() << false;
    // The name starts inside a real project, but ".." twice takes it out to MASTER, so it is
    // refused.
    QTest::newRow("through a project") << "Line 4/../../MASTER" << QString() << false;
    QTest::newRow("the folder itself") << "." << QString() << false;
    QTest::newRow("an absolute path") << "/tmp" << QString() << false;
    // A plain name is refused when its link leads out of PROJECTS.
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
    // dir.filePath makes the link target absolute, so where the link points does not depend on
    // where the link stands.
    if (!link.isEmpty())
        QVERIFY(QFile::link(dir.filePath(link), dir.filePath(QStringLiteral("PROJECTS/") + name)));
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml")), settingsWithProject(name));
    // Records the kinds and texts of messages shown while it lives; the test checks them
    // afterwards.
    testsupport::RecordingMessages msgs;
    const QStringList masterBefore =
        QDir(dir.filePath(QStringLiteral("MASTER"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    {
        // The window reads Sintaro.xml on construction. The inner scope destroys it, and so runs
        // the save at close, before the file is read back.
        TFSintaroFirmWare w(dir.path());
        QCOMPARE(appState().projectActive(), active);
        if (!active) {
            QCOMPARE(w.L_Name_Conf->text(), appState().text(maintext::kNoProject));
            QCOMPARE(w.L_Name_Conf_L2->text(), appState().text(maintext::kNoProjectHint));
        }
        w.close();
    }
    // A refused name gives no message at all, just as a missing project folder gives none.
    QVERIFY(msgs.texts.isEmpty());
    // The name is kept as it was, as for a missing project folder.
    QVERIFY(testsupport::readAll(dir.filePath(QStringLiteral("Sintaro.xml")))
                .contains("<projectname>" + name.toUtf8() + "</projectname>"));
    // No refused name may have led to anything being written in MASTER.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("MASTER"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), masterBefore);
    // The open dialog lists only what lies inside PROJECTS.
    const QStringList listed = Load_Existing_Configuration(dir.filePath(QStringLiteral("PROJECTS")));
    // The listing agrees with `active`: "Alias" appears, and names with path parts or links out do
    // not.
    QCOMPARE(listed.contains(name), active);
}

void TestConfiguratorFiles::languageFileThatIsNotAFileDoesNotHoldUpTheStart_data()
{
    QTest::addColumn<QString>("kind");
    // Three kinds, one row each; a socket is not tried here.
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
    // Deutsch is remembered. Reaching the next line at all shows the start did not block on the
    // pipe.
    TFSintaroFirmWare w(dir.path());
    QCOMPARE(appState().Lang_Name, QStringLiteral("English"));
    // The start falls back to English and reports exactly one error, which names the language
    // file.
    QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
    QVERIFY2(msgs.texts.first().contains(QLatin1String("Deutsch.lng")), qPrintable(msgs.texts.first()));
    QCOMPARE(describe(file), before);
}

void TestConfiguratorFiles::brokenSettingsFileIsKept()
{
    QTemporaryDir dir;
    // Cutting the last 10 bytes leaves the closing tag as "</Conf", so the settings cannot be
    // parsed.
    const QByteArray broken = settingsWithProject(QStringLiteral("Line 4")).chopped(10);
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml")), broken);
    testsupport::RecordingMessages msgs;
    {
        TFSintaroFirmWare w(dir.path());
        QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
        // The error names the copy the broken file was moved to, so the user can find it.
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
    // Sintaro.xml.bad is already taken, so the broken file goes to the next free name,
    // Sintaro.xml.bad2.
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml.bad")), "kept earlier");
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml")), "<Conf_Settings>");
    testsupport::RecordingMessages msgs;
    {
        TFSintaroFirmWare w(dir.path());
        // value(0) returns an empty string when there are no messages, so a run with no message
        // fails the check instead of crashing.
        QVERIFY2(msgs.texts.value(0).contains(QLatin1String("Sintaro.xml.bad2")), qPrintable(msgs.texts.value(0)));
        w.close();
    }
    QCOMPARE(testsupport::readAll(dir.filePath(QStringLiteral("Sintaro.xml.bad"))), QByteArray("kept earlier"));
    QCOMPARE(testsupport::readAll(dir.filePath(QStringLiteral("Sintaro.xml.bad2"))), QByteArray("<Conf_Settings>"));
}

void TestConfiguratorFiles::keptSettingsFilesRotateWhenTheNamesRunOut()
{
    QTemporaryDir dir;
    // This separate AppState is used only to work out the kept-file names for this program folder.
    AppState names;
    names.setProgramPath(dir.path());
    // Takes every name from 1 to kKeptSettingsFiles, each holding "kept n".
    for (int n = 1; n <= kKeptSettingsFiles; ++n)
        testsupport::writeAll(keptSettingsName(names, n), "kept " + QByteArray::number(n));
    const QByteArray broken = settingsWithProject(QStringLiteral("Newest")).chopped(3);
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml")), broken);
    testsupport::RecordingMessages msgs;
    {
        TFSintaroFirmWare w(dir.path());
        QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
        QVERIFY2(msgs.texts.first().contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("Sintaro.xml.bad100")))),
                 qPrintable(msgs.texts.first()));
        w.close();
    }
    // The newest broken content is kept; the oldest copy made room for it.
    QCOMPARE(testsupport::readAll(keptSettingsName(names, kKeptSettingsFiles)), broken);
    // Each name n now holds what name n+1 held. For example, name 1 holds "kept 2", and the old
    // "kept 1" is gone.
    for (int n = 1; n < kKeptSettingsFiles; ++n)
        QCOMPARE(testsupport::readAll(keptSettingsName(names, n)), "kept " + QByteArray::number(n + 1));
    // The number of kept files stays at kKeptSettingsFiles after the rotation.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("Sintaro.xml.bad*")}, QDir::Files).size(), kKeptSettingsFiles);
    QVERIFY(testsupport::readAll(dir.filePath(QStringLiteral("Sintaro.xml"))).startsWith("<Conf_Settings>"));

    // And again: the copy that was the oldest but one goes next.
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml")), "<still broken");
    {
        TFSintaroFirmWare w(dir.path());
        w.close();
    }
    QCOMPARE(testsupport::readAll(keptSettingsName(names, kKeptSettingsFiles)), QByteArray("<still broken"));
    QCOMPARE(testsupport::readAll(keptSettingsName(names, kKeptSettingsFiles - 1)), broken);
    QCOMPARE(testsupport::readAll(keptSettingsName(names, 1)), QByteArray("kept 3"));
}

// The oldest name is a folder with a file inside, so rotation cannot free it. The test then
// expects an error and no save at close.
void TestConfiguratorFiles::brokenSettingsThatCannotBeKeptAreNotOverwritten()
{
    // Every name taken, and the oldest one a folder that cannot be removed
    // like a file: the broken file stays where it is, and this run does not
    // save over it.
    QTemporaryDir dir;
    AppState names;
    names.setProgramPath(dir.path());
    // keptSettingsName(names, 1) is made a folder instead of a file.
    QVERIFY(QDir().mkpath(keptSettingsName(names, 1)));
    testsupport::writeAll(keptSettingsName(names, 1) + QStringLiteral("/inside"), "x");
    for (int n = 2; n <= kKeptSettingsFiles; ++n)
        testsupport::writeAll(keptSettingsName(names, n), "kept " + QByteArray::number(n));
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml")), "<Conf_Settings>");
    const QStringList before = snapshot(dir.path());
    testsupport::RecordingMessages msgs;
    {
        TFSintaroFirmWare w(dir.path());
        QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
        QVERIFY2(msgs.texts.first().contains(QLatin1String("could not be kept")), qPrintable(msgs.texts.first()));
        // The window reports that it will not save settings during this run.
        QVERIFY(!w.savesSettings());
        w.close();
    }
    QCOMPARE(testsupport::readAll(dir.filePath(QStringLiteral("Sintaro.xml"))), QByteArray("<Conf_Settings>"));
    QStringList after = snapshot(dir.path());
    // Only the workspace folders were made.
    after.removeIf([](const QString &entry) {
        // Only the top-level workspace entries are dropped. They start with "/MASTER:" and the
        // like because snapshot keeps the leading slash, and anything made inside them would start
        // "/MASTER/" and still count.
        return entry.startsWith(QLatin1String("/MASTER:")) || entry.startsWith(QLatin1String("/PROJECTS:"))
               || entry.startsWith(QLatin1String("/LANGUAGE:"));
    });
    QCOMPARE(after, before);
}

void TestConfiguratorFiles::rememberedLanguageStaysInsideLanguage_data()
{
    // `reported` says whether exactly one error is expected; otherwise none is. `saved` is the
    // language name found in Sintaro.xml after close.
    QTest::addColumn<QString>("name");     // @OUT: the folder beside the workspace that holds evil.lng
    QTest::addColumn<QString>("begin");    // text 0 afterwards
    QTest::addColumn<bool>("reported");
    QTest::addColumn<QString>("saved");    // the language written back at close
    QTest::newRow("a plain name") << "Deutsch" << "Anfang" << false << "Deutsch";
    QTest::newRow("a link to a file inside LANGUAGE") << "Alias" << "Anfang" << false << "Alias";
    // From LANGUAGE, "../.." reaches the folder that holds both temporary folders. The check
    // before the start confirms this leads to evil.lng.
    QTest::newRow("up and out") << "../../@OUT/evil" << "Begin" << true << "English";
    QTest::newRow("an absolute path") << "@ABS/evil" << "Begin" << true << "English";
    QTest::newRow("a link out of LANGUAGE") << "Evil" << "Begin" << true << "English";
    // The name lands on Deutsch.lng but is still refused, because it leaves LANGUAGE on the way.
    QTest::newRow("out and back in") << "../LANGUAGE/Deutsch" << "Begin" << true << "English";
    // A missing language and an empty name both fall back to English without any message.
    QTest::newRow("a missing language") << "Klingon" << "Begin" << false << "English";
    QTest::newRow("empty") << "" << "Begin" << false << "English";
}

void TestConfiguratorFiles::rememberedLanguageStaysInsideLanguage()
{
    QFETCH(QString, name);
    QFETCH(QString, begin);
    QFETCH(bool, reported);
    QFETCH(QString, saved);
    QTemporaryDir dir, outside;
    const QString language = dir.filePath(QStringLiteral("LANGUAGE"));
    QVERIFY(QDir().mkpath(language));
    // Text 0 is "Anfang" only in Deutsch.lng, "EVIL" in evil.lng and "Begin" by default, so
    // `begin` shows which file was loaded.
    testsupport::writeAll(language + QStringLiteral("/Deutsch.lng"), "STR0000 = Anfang\r\n");
    // Alias is a relative link inside LANGUAGE. Evil is an absolute link to the file in the other
    // folder.
    QVERIFY(QFile::link(QStringLiteral("Deutsch.lng"), language + QStringLiteral("/Alias.lng")));
    const QString evil = outside.filePath(QStringLiteral("evil.lng"));
    testsupport::writeAll(evil, "STR0000 = EVIL\r\n");
    QVERIFY(QFile::link(evil, language + QStringLiteral("/Evil.lng")));
    // @OUT becomes the other folder's bare name, reached by the ".." steps. @ABS becomes its full
    // path.
    name.replace(QLatin1String("@OUT"), QFileInfo(outside.path()).fileName()).replace(QLatin1String("@ABS"), outside.path());
    // The name leads where the test means it to (an absolute one is joined
    // to LANGUAGE and leads nowhere, but is no plain name either).
    if (name.contains(QLatin1String("evil")) && !name.startsWith(QLatin1Char('/')))
        QCOMPARE(QFileInfo(language + QLatin1Char('/') + name + QStringLiteral(".lng")).canonicalFilePath(),
                 QFileInfo(evil).canonicalFilePath());
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml")), settingsWithLanguage(name));
    // Nothing in the outside folder, evil.lng included, may change.
    const QStringList outsideBefore = snapshot(outside.path());
    testsupport::RecordingMessages msgs;
    {
        TFSintaroFirmWare w(dir.path());
        QCOMPARE(appState().text(maintext::kBegin), begin);
        QCOMPARE(appState().Lang_Name, saved);
        if (reported) {
            QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
            // The error has to start with "Cannot read " and quote the name after its placeholders
            // were replaced.
            QVERIFY2(msgs.texts.first().startsWith(QLatin1String("Cannot read ")) && msgs.texts.first().contains(name),
                     qPrintable(msgs.texts.first()));
        } else {
            QVERIFY2(msgs.texts.isEmpty(), qPrintable(msgs.texts.join(QLatin1Char('\n'))));
        }
        w.close();
    }
    // A refused or missing name is not written back; English is saved in its place.
    QVERIFY(testsupport::readAll(dir.filePath(QStringLiteral("Sintaro.xml")))
                .contains("<language>" + saved.toUtf8() + "</language>"));
    QCOMPARE(snapshot(outside.path()), outsideBefore);
}

void TestConfiguratorFiles::updateStepWritesTheImageOnlyInsideTheProject_data()
{
    QTest::addColumn<QString>("setup");
    // "-" means the project folder itself leads out, so no project is active at all.
    QTest::addColumn<QString>("named"); // in the error, relative to the project, with what follows; empty: written
    QTest::newRow("bin is a folder") << "folder" << QString();
    QTest::newRow("bin is missing") << "missing" << QString();
    // bin is a relative link to project/images, so the image has to land in images.
    QTest::newRow("bin is a link inside the project") << "link inside" << QString();
    QTest::newRow("bin is a link out of the project") << "link out" << "bin ";
    QTest::newRow("bin is a link out that leads nowhere") << "dangling link out" << "bin ";
    QTest::newRow("bin/bank.bin is a link out of the project") << "bank.bin link out" << "bin/bank.bin:";
    QTest::newRow("the project folder is a link out of PROJECTS") << "project link out" << "-";
}

void TestConfiguratorFiles::updateStepWritesTheImageOnlyInsideTheProject()
{
    QFETCH(QString, setup);
    QFETCH(QString, named);
    QTemporaryDir dir, outside;
    const QString projects = dir.filePath(QStringLiteral("PROJECTS"));
    QVERIFY(QDir().mkpath(projects));
    const bool projectOutside = setup == QLatin1String("project link out");
    // For "project link out" the project files live in the outside folder, and PROJECTS/Plant is a
    // link to them.
    const QString project = (projectOutside ? outside.path() : projects) + QStringLiteral("/Plant");
    makeProjectFiles(project);
    const QString bin = project + QStringLiteral("/bin");
    if (projectOutside) {
        QVERIFY(QDir().mkpath(bin));
        QVERIFY(QFile::link(project, projects + QStringLiteral("/Plant")));
    } else if (setup == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(bin));
    } else if (setup == QLatin1String("link inside")) {
        QVERIFY(QDir().mkpath(project + QStringLiteral("/images")));
        QVERIFY(QFile::link(QStringLiteral("images"), bin));
    } else if (setup == QLatin1String("link out")) {
        QVERIFY(QDir().mkpath(outside.filePath(QStringLiteral("bin"))));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("bin")), bin));
    } else if (setup == QLatin1String("dangling link out")) {
        // The link leads to outside/made/here, which does not exist. The last check makes sure
        // "made" was not created to follow it.
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("made/here")), bin));
    } else if (setup == QLatin1String("bank.bin link out")) {
        QVERIFY(QDir().mkpath(bin));
        testsupport::writeAll(outside.filePath(QStringLiteral("bank.bin")), "outside");
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("bank.bin")), bin + QStringLiteral("/bank.bin")));
    }
    testsupport::writeAll(dir.filePath(QStringLiteral("Sintaro.xml")), settingsWithProject(QStringLiteral("Plant")));
    const QStringList outsideBefore = snapshot(outside.path());
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path()); // without its dialogs the step ends after writing the image
    // Clicking the button runs the update step on the project remembered in Sintaro.xml.
    w.Btn_CreateBin->click();

    // In no case may anything change in the outside folder.
    QCOMPARE(snapshot(outside.path()), outsideBefore);
    if (named.isEmpty()) {
        QVERIFY2(msgs.texts.isEmpty(), qPrintable(msgs.texts.join(QLatin1Char('\n'))));
        // The image is looked for through the resolved bin, so for a link inside it is
        // images/bank.bin. It has to be non-empty and lie under the project's resolved path.
        const QString written = QFileInfo(bin).canonicalFilePath() + QStringLiteral("/bank.bin");
        QVERIFY(QFileInfo(written).isFile() && QFileInfo(written).size() > 0);
        QVERIFY(QFileInfo(written).canonicalFilePath().startsWith(QFileInfo(project).canonicalFilePath() + '/'));
        return;
    }
    QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
    if (named == QLatin1String("-")) {
        // With no active project the step refuses before writing anything, with the
        // project-not-valid text.
        QCOMPARE(msgs.texts.first(), appState().text(maintext::kProjectNotValid)); // no project is active
        return;
    }
    // The expected text runs past the path, for example ".../Plant/bin " with its trailing space,
    // or ".../Plant/bin/bank.bin:". This pins exactly which path the error names.
    QVERIFY2(msgs.texts.first().startsWith(QLatin1String("Cannot write "))
                 && msgs.texts.first().contains(QDir::toNativeSeparators(project + QLatin1Char('/') + named)),
             qPrintable(msgs.texts.first()));
    QVERIFY(!QFileInfo::exists(outside.filePath(QStringLiteral("made"))));
}

SINTARO_TEST_MAIN(TestConfiguratorFiles)
#include "tst_configurator_files.moc"
