// The configurator running while its files go bad under it: a project file
// replaced by a truncated or binary one, a read-only project folder, a full
// disk (a tiny tmpfs). Reading reports the file and opens no dialog;
// saving reports the file and keeps the old one; nothing is overwritten.
// Mounts are made in a mount namespace of this test's own; where the
// machine allows none, those drills are skipped with the reason.
#include "FaultSupport.h"
#include "RecordingMessages.h"
#include "TestSupport.h"

#include "access_rules/AccessRules.h"
#include "access_rules/USetAccess.h"
#include "diagnosis/DiagnosisList.h"
#include "diagnosis/USetDiagnosis.h"
#include "image/USaveBincc.h"
#include "parameters/ParGen.h"
#include "parameters/UParGen.h"
#include "state/AppState.h"
#include "state/Projects.h"
#include "state/Settings.h"
#include "shell/USintaroFirmWare.h"
#include "text/LanguageFile.h"
#include "update/UBoot.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace sintaro;

namespace {

// Written to bank.bin before each drill, so a later comparison shows whether any action rebuilt
// the image.
const QByteArray kOldBank = "old bank.bin";

// 2048 bytes from a fixed seed and a linear congruential step, taking bits 16 to 23 of each state;
// the same bytes come out on every run, so the rows can be repeated.
QByteArray binaryGarbage()
{
    QByteArray d(2048, Qt::Uninitialized);
    quint32 x = 777;
    for (char &c : d) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return d;
}

// Every modal dialog that opens while `action` runs is noted, handed to
// `inside` (when given) and then closed, so no test waits on a dialog.
QStringList runClosingDialogs(const std::function<void()> &action,
                              const std::function<void(QDialog *)> &inside = {})
{
    QStringList opened;
    // A 5 ms timer keeps firing while action runs, because a modal dialog's exec spins its own
    // event loop. A class name is recorded, and inside called, only the first time that class is
    // seen.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        const QString name = QString::fromLatin1(dialog->metaObject()->className());
        if (!opened.contains(name)) {
            opened << name;
            if (inside)
                inside(dialog);
        }
        // inside may already have closed the dialog, for example through OK, so only a dialog
        // still visible is rejected.
        if (dialog->isVisible())
            dialog->reject();
    });
    watch.start();
    action();
    watch.stop();
    return opened;
}

// Maps each file's path relative to the folder, with '/' between levels, to its bytes, recursing
// into subfolders and including hidden entries. Two snapshots are equal only if no file was added,
// removed or changed; empty folders leave no trace.
struct Snapshot {
    QMap<QString, QByteArray> files;
    static Snapshot of(const QString &folder)
    {
        Snapshot s;
        QDir dir(folder);
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            s.files.insert(info.fileName(), testsupport::readAll(info.filePath()));
        for (const QFileInfo &info : dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const Snapshot inner = of(info.filePath());
            for (auto it = inner.files.cbegin(); it != inner.files.cend(); ++it)
                s.files.insert(info.fileName() + QLatin1Char('/') + it.key(), it.value());
        }
        return s;
    }
};

} // namespace

// startConfigurator fills appState(), and projectFile and savesRefused read their paths from it,
// so both make sense only after startConfigurator has run in the same test.
class TestProjectFileFaults : public QObject {
    Q_OBJECT

private:
    // A program folder with one active project "Plant" holding sound
    // ParGen.xml, sdo.xml, diagnosis.xml, bin/bank.bin, and Sintaro.xml.
    std::unique_ptr<TFSintaroFirmWare> startConfigurator(const QString &programPath);
    QString projectFile(const QString &name) const
    {
        // Joins the active project path and the file name with '/'.
        return appState().Proj_Path + QLatin1Char('/') + name;
    }
    void savesRefused(const QString &saver, const QString &reason);

private slots:
    void projectFileReplacedWhileRunning_data();
    void projectFileReplacedWhileRunning();
    void settingsTextXmlCannotCarry();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void fullDisk_data();
    void fullDisk();
};

std::unique_ptr<TFSintaroFirmWare> TestProjectFileFaults::startConfigurator(const QString &programPath)
{
    // The dialogs exist before the project does, and the files are written before
    // Load_Configuration, so the window loads sound files. bank.bin gets kOldBank last.
    auto w = std::make_unique<TFSintaroFirmWare>(programPath);
    w->createDialogs();
    // A return other than 0 means failure, and qFatal ends the whole test binary, since no row can
    // run without the project.
    if (createProject(appState(), QStringLiteral("Plant")) != 0)
        qFatal("project not created");
    QString error;
    ParameterSet set; // hardware type 0: the full layout with the diagnosis step
    AccessRuleTables tables = emptyAccessRuleTables();
    // One read rule is filled in, so sdo.xml holds a real row.
    tables.read[0].Slave_ID = QStringLiteral("1");
    tables.read[0].Type = QStringLiteral("Holding Register");
    tables.read[0].Address_Mod = QStringLiteral("100");
    tables.read[0].NPoint = QStringLiteral("2");
    tables.read[0].PollTime = QStringLiteral("100");
    tables.read[0].MaxError = QStringLiteral("3");
    tables.read[0].Address_Profi = QStringLiteral("0");
    // The chain stops at the first save that fails, leaving that save's reason in error for
    // qFatal.
    if (!saveParGen(appState().File_ParGen, set, &error) || !saveSdoFile(appState().File_Sdo, tables, &error)
        || !saveDiagnosisFile(appState().File_Diagnosis, {QStringLiteral("1"), QStringLiteral("2")}, &error)
        || !Save_Setting(appState(), &error))
        qFatal("%s", qPrintable(error));
    testsupport::writeAll(bankFilePath(appState().Proj_Path), kOldBank);
    w->Load_Configuration();
    w->show();
    return w;
}

// One row is added per action for each broken file, named from the content: empty, truncated when
// it starts with '<', otherwise binary, as in 'truncated ParGen.xml, Btn_Prm_Gen'. Actions
// starting with Btn_ are main-window buttons, and the others are dialogs run directly.
void TestProjectFileFaults::projectFileReplacedWhileRunning_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("action");

    const QByteArray truncatedParGen = "<Par_Gen><Hardware_Type>0</Hardware_Type><Ser_Type>1</Ser_T";
    const QByteArray truncatedSdo = "<Serial_to_ProfiBus><ProfiBUS_IN><row Enable=\"Y\" Slave_ID=\"1";
    const QByteArray truncatedDiagnosis = "<Modbus_IDs><ID>1</ID><I";
    const QList<std::tuple<const char *, QByteArray, QStringList>> cases = {
        {"ParGen.xml", truncatedParGen,
         {"Btn_Prm_Gen", "Btn_Modbus_Set_Access", "Btn_GSD_EDS", "Btn_CreateBin", "FParGen", "FSetAccess"}},
        {"ParGen.xml", binaryGarbage(), {"Btn_Prm_Gen", "Btn_CreateBin", "FParGen"}},
        {"ParGen.xml", QByteArray(), {"Btn_Prm_Gen", "Btn_CreateBin"}},
        {"sdo.xml", truncatedSdo, {"Btn_Modbus_Set_Access", "Btn_CreateBin", "FSetAccess"}},
        {"sdo.xml", binaryGarbage(), {"Btn_Modbus_Set_Access", "Btn_CreateBin", "FSetAccess"}},
        {"diagnosis.xml", truncatedDiagnosis, {"Btn_PROFIBUS_Error_Diagnosis", "Btn_CreateBin", "FSetDiagnosis"}},
        {"diagnosis.xml", binaryGarbage(), {"Btn_PROFIBUS_Error_Diagnosis", "FSetDiagnosis"}},
    };
    for (const auto &[file, content, actions] : cases) {
        const char *kind = content.isEmpty() ? "empty" : content.startsWith('<') ? "truncated" : "binary";
        for (const QString &action : actions)
            QTest::addRow("%s %s, %s", kind, file, qPrintable(action)) << QString::fromLatin1(file) << content << action;
    }
}

void TestProjectFileFaults::projectFileReplacedWhileRunning()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, action);

    QTemporaryDir dir;
    testsupport::RecordingMessages msgs;
    auto w = startConfigurator(dir.path());
    // Checks that the set-up gave the layout in which the diagnosis button shows, so the rows that
    // click it reach it.
    QVERIFY(w->Btn_PROFIBUS_Error_Diagnosis->isVisible());

    // The file goes bad while the configurator runs.
    const QString path = projectFile(file);
    // The file is broken after Load_Configuration, so the window holds sound values while the copy
    // on disk is bad.
    testsupport::writeAll(path, content);
    // The snapshot is taken after the damage, so it includes the broken file; the start-up
    // messages are cleared so only the action's messages are counted.
    const Snapshot before = Snapshot::of(dir.path());
    msgs.clear();

    QStringList opened;
    if (action.startsWith(QLatin1String("Btn_"))) {
        auto *button = w->findChild<QPushButton *>(action);
        QVERIFY(button);
        opened = runClosingDialogs([&] { button->click(); });
    } else {
        // Starts at -1, so a dialog run that never returned cannot match Rejected.
        int result = -1;
        opened = runClosingDialogs([&] {
            if (action == QLatin1String("FParGen"))
                result = w->FParGen->execForProject();
            else if (action == QLatin1String("FSetAccess"))
                result = w->FSetAccess->execForProject();
            else
                result = w->FSetDiagnosis->execForProject();
        });
        QCOMPARE(result, int(QDialog::Rejected));
    }

    // A broken file must be reported by message with no dialog opened; every message must be an
    // error, and the first must name the file's native path.
    QVERIFY2(opened.isEmpty(), qPrintable(opened.join(QLatin1Char(' '))));
    QVERIFY(!msgs.texts.isEmpty());
    QCOMPARE(msgs.kinds, QStringList(msgs.kinds.size(), QStringLiteral("error")));
    QVERIFY2(msgs.texts.first().contains(QDir::toNativeSeparators(path)), qPrintable(msgs.texts.first()));
    // Nothing was written: the broken file, the others and bank.bin stay.
    QCOMPARE(Snapshot::of(dir.path()).files, before.files);
    QCOMPARE(testsupport::readAll(path), content);
    QCOMPARE(testsupport::readAll(bankFilePath(appState().Proj_Path)), kOldBank);
    w.reset(); // closing writes Sintaro.xml, which is sound here
}

void TestProjectFileFaults::settingsTextXmlCannotCarry()
{
    // A language whose file name holds a control character: closing the
    // window must not write Sintaro.xml without it (or broken), but say so.
    QTemporaryDir dir;
    testsupport::RecordingMessages msgs;
    auto w = startConfigurator(dir.path());
    const QString settings = settingsFilePath(appState());
    const QByteArray old = testsupport::readAll(settings);
    // U+0001 may not appear in XML 1.0 text, not even as a character reference, so the settings
    // file cannot carry this language name.
    const QString language = QStringLiteral("Fran") + QChar(0x0001) + QStringLiteral("ais");
    testsupport::writeAll(appState().Language_Path + QLatin1Char('/') + language + QStringLiteral(".lng"),
                          "STR0000 = Start\r\n");
    // Load_Language returns the name it loaded, which must be the full name with the control
    // character, so the close has a name it cannot write.
    appState().Lang_Name = Load_Language(appState().Text, appState().Language_Path, language);
    QCOMPARE(appState().Lang_Name, language);
    msgs.clear();
    w->close();
    // Closing saves the settings: exactly one error, naming the file and the character as U+0001,
    // while the file keeps its old bytes.
    QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
    QVERIFY2(msgs.texts.first().startsWith(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(settings)),
             qPrintable(msgs.texts.first()));
    QVERIFY2(msgs.texts.first().contains(QStringLiteral("U+0001")), qPrintable(msgs.texts.first()));
    QCOMPARE(testsupport::readAll(settings), old);
    QString error;
    // A fresh state reads the untouched file, showing that it still parses.
    AppState again;
    again.setProgramPath(dir.path());
    QVERIFY2(readSettings(again, &error), qPrintable(error));
    w.reset();
}

// One save the user asks for, on a folder that refuses writing.
void TestProjectFileFaults::savesRefused(const QString &saver, const QString &reason)
{
    // Program and project paths are taken before any action; the snapshot covers the whole program
    // folder.
    const QString program = appState().Prog_Path;
    const QString project = appState().Proj_Path;
    testsupport::RecordingMessages msgs;
    const Snapshot before = Snapshot::of(program);
    QString file;
    QStringList opened;
    bool stayedOpen = false;
    // Clicks OK in the open dialog and notes whether the dialog is still visible; a refused save
    // must leave it open, as the check below requires.
    auto clickOK = [&](QPushButton *ok, QDialog *dialog) {
        ok->click();
        stayedOpen = dialog->isVisible();
    };
    // The window is found among the top-level widgets; if several match, the last one found is
    // used.
    TFSintaroFirmWare *window = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<TFSintaroFirmWare *>(top))
            window = candidate;
    }
    QVERIFY(window);
    if (saver == QLatin1String("ParGen.xml")) {
        file = appState().File_ParGen;
        opened = runClosingDialogs([&] { window->Btn_Prm_Gen->click(); },
                                   [&](QDialog *) { clickOK(window->FParGen->Btn_OK, window->FParGen); });
    } else if (saver == QLatin1String("sdo.xml")) {
        file = appState().File_Sdo;
        opened = runClosingDialogs([&] { window->Btn_Modbus_Set_Access->click(); },
                                   [&](QDialog *) { clickOK(window->FSetAccess->Btn_OK, window->FSetAccess); });
    } else if (saver == QLatin1String("diagnosis.xml")) {
        file = appState().File_Diagnosis;
        opened = runClosingDialogs([&] { window->Btn_PROFIBUS_Error_Diagnosis->click(); },
                                   [&](QDialog *) { clickOK(window->FSetDiagnosis->Btn_OK, window->FSetDiagnosis); });
    } else if (saver == QLatin1String("bank.bin")) {
        file = bankFilePath(project);
        // Building the image opens no dialog, so only the button is clicked.
        opened = runClosingDialogs([&] { window->Btn_CreateBin->click(); });
    } else {
        // Sintaro.xml is written when the window closes, so closing is the action.
        file = settingsFilePath(appState());
        window->close();
    }

    // Each of the three XML dialogs opens once and stays open after OK; the image build and the
    // close open none.
    if (saver.endsWith(QLatin1String(".xml")) && saver != QLatin1String("Sintaro.xml")) {
        QCOMPARE(opened.size(), 1);
        QVERIFY2(stayedOpen, "the dialog closed although nothing was saved");
    } else {
        QVERIFY2(opened.isEmpty(), qPrintable(opened.join(QLatin1Char(' '))));
    }
    QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
    QVERIFY2(msgs.texts.first().startsWith(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(file)),
             qPrintable(msgs.texts.first()));
    // reason is the system's error text, such as 'Read-only file system', and may appear anywhere
    // in the message.
    QVERIFY2(msgs.texts.first().contains(reason), qPrintable(msgs.texts.first()));
    // Every file as it was, and no temporary file left behind.
    QCOMPARE(Snapshot::of(program).files, before.files);
}

// Each file is tried twice. When it exists, the message says 'is not writable'. When it was
// removed first, creating it fails with the system's 'Read-only file system'.
void TestProjectFileFaults::readOnlyFolder_data()
{
    QTest::addColumn<QString>("saver");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("reason");
    for (const char *saver : {"ParGen.xml", "sdo.xml", "diagnosis.xml", "bank.bin", "Sintaro.xml"}) {
        QTest::addRow("%s, existing", saver) << QString::fromLatin1(saver) << true << "is not writable";
        QTest::addRow("%s, new", saver) << QString::fromLatin1(saver) << false << "Read-only file system";
    }
}

void TestProjectFileFaults::readOnlyFolder()
{
    QFETCH(QString, saver);
    QFETCH(bool, existing);
    QFETCH(QString, reason);
    QString why;
    // mountsAvailable only reports what main's call achieved; without a namespace the drill is
    // skipped, not failed.
    if (!faults::mountsAvailable(&why))
        QSKIP(qPrintable(QStringLiteral("read-only folder drill skipped: ") + why));
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    auto w = startConfigurator(program);
    // For the 'new' rows the file is removed before the folder turns read-only, so the save has to
    // create it.
    if (!existing) {
        const QString file = saver == QLatin1String("bank.bin")      ? bankFilePath(appState().Proj_Path)
                             : saver == QLatin1String("Sintaro.xml") ? settingsFilePath(appState())
                                                                     : projectFile(saver);
        QVERIFY(QFile::remove(file));
    }
    // The tests run as root, for whom permission bits are no obstacle: the
    // whole program folder becomes a read-only mount instead.
    if (!faults::bindReadOnly(program, &why))
        QSKIP(qPrintable(QStringLiteral("read-only folder drill skipped: ") + why));
    savesRefused(saver, reason);
    w.reset();
    faults::unmount(program);
}

void TestProjectFileFaults::fullDisk_data()
{
    QTest::addColumn<QString>("saver");
    for (const char *saver : {"ParGen.xml", "sdo.xml", "diagnosis.xml", "bank.bin", "Sintaro.xml"})
        QTest::newRow(saver) << QString::fromLatin1(saver);
}

void TestProjectFileFaults::fullDisk()
{
    QFETCH(QString, saver);
    QString why;
    if (!faults::mountsAvailable(&why))
        QSKIP(qPrintable(QStringLiteral("full disk drill skipped: ") + why));
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    // A tmpfs of 256 KiB (262144 bytes) goes over the empty program folder, so the project lives
    // on a file system the filler can use up.
    if (!faults::mountTmpfs(program, 256 * 1024, &why))
        QSKIP(qPrintable(QStringLiteral("full disk drill skipped: ") + why));
    {
        auto w = startConfigurator(program);
        // The disk is filled after start-up, so the project files already exist and only the save
        // under test meets the full disk.
        QVERIFY(faults::fillFileSystem(program) > 0);
        const QByteArray filler = testsupport::readAll(program + QStringLiteral("/filler"));
        savesRefused(saver, QStringLiteral("No space left on device"));
        // The filler must be unchanged, so a refused save did not truncate or remove another file
        // to make room.
        QCOMPARE(testsupport::readAll(program + QStringLiteral("/filler")), filler);

        // With room again, saving works again.
        QVERIFY(QFile::remove(program + QStringLiteral("/filler")));
        QString error;
        // With the filler gone, the image, the settings and the parameters can each be saved
        // again, so the refused saves left the project writable.
        QVERIFY2(compileAndWriteProjectImage(appState().Proj_Path, &error), qPrintable(error));
        QVERIFY2(Save_Setting(appState(), &error), qPrintable(error));
        QVERIFY2(saveParGen(appState().File_ParGen, ParameterSet(), &error), qPrintable(error));
        w.reset();
    }
    faults::unmount(program);
}

int main(int argc, char **argv)
{
    // Before any thread exists: a mount namespace of our own, so the tmpfs
    // and read-only mounts below are never seen by the machine.
    QString why;
    // The result is not checked here; each mount drill asks mountsAvailable and skips with the
    // recorded reason.
    faults::enterPrivateMountNamespace(&why);
    testsupport::installQuietMessageHandler();
    // A widget application, because the tests show the window and its dialogs.
    QApplication app(argc, argv);
    // A fixed 96 DPI, so widget sizes do not depend on the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    testsupport::installQuietMessageHandlerForTests(app);
    TestProjectFileFaults tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_project_file_faults.moc"
