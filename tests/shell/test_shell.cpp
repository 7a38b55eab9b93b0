// Start-up, settings, projects and the main window.
#include "RecordingMessages.h"
#include "TestSupport.h"

#include "widgets/Browser.h"
#include "widgets/Widgets.h"
#include "text/LanguageFile.h"
#include "state/AppState.h"
#include "state/Projects.h"
#include "state/Settings.h"
#include "shell/UAbout.h"
#include "shell/UNew_Project.h"
#include "shell/UOpenConf.h"
#include "shell/USintaroFirmWare.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace sintaro;

namespace {

// Builds a Sintaro.xml settings document with all four groups. The arguments are pasted in as raw
// bytes with no escaping, so a caller that wants special characters must pass them already escaped
// (the special-characters row passes "&amp;"). An empty flags argument gives an empty lastinternet
// element.
QByteArray settingsText(const QByteArray &project, const QByteArray &ip, const QByteArray &lang,
                        const QByteArray &flags)
{
    return "<Conf_Settings><lastproj><projectname>" + project + "</projectname></lastproj><lastipadd><ipaddress>" + ip
           + "</ipaddress></lastipadd><lastlang><language>" + lang + "</language></lastlang><lastinternet>" + flags
           + "</lastinternet></Conf_Settings>";
}

// Every one of the four flags is set to the text 1. This is used to show that each flag can be
// read as true, and to start the remembered-project case with the flags on.
const QByteArray kAllFlagsOn = "<enable_internet>1</enable_internet><enable_update>1</enable_update>"
                               "<enable_jump_field_tables>1</enable_jump_field_tables>"
                               "<Double_Click_Auto_Size>1</Double_Click_Auto_Size>";

} // namespace

// Each private slot is one Qt Test case. A slot whose name ends in _data supplies the rows for the
// slot of the same name without the suffix, which reads them with QFETCH and QTEST.
class TestShell : public QObject {
    Q_OBJECT
private slots:
    void firstStartInAnEmptyFolder();
    void settingsFlags_data();
    void settingsFlags();
    void settingsValues_data();
    void settingsValues();
    void settingsFileNotWellFormed();
    void settingsWriteFailureIsReported();
    void rememberedProjectComesBack();
    void rememberedProjectMissing();
    void newProjectErrors_data();
    void newProjectErrors();
    void newProjectCreatesFolderWithBin();
    void newProjectEnterActsLikeOk();
    void openDialogSelection_data();
    void openDialogSelection();
    void openDialogEmptyListKeepsName();
    void openProjectMakesItActive();
    void searchOpenConf();
    void mainWindowLayouts_data();
    void mainWindowLayouts();
    void hardwareTypeNotWellFormedKeepsLayout();
    void guardMessage_data();
    void guardMessage();
    void textsAfterLanguageChange();
    void makerLink();
    void aboutBox();
    void makeRunWorkspace_data();
    void makeRunWorkspace();
};

// With no settings file present, building the window creates the MASTER, PROJECTS and LANGUAGE
// folders and keeps the built-in defaults. It writes no Sintaro.xml until the window is closed.
// The inner block ends the window's life before the file is read back, so the check sees what the
// close saved.
void TestShell::firstStartInAnEmptyFolder()
{
    QTemporaryDir dir;
    // Records the kind and text of each message shown while it lives, so a test can check that
    // exactly the expected messages appeared.
    testsupport::RecordingMessages msgs;
    {
        TFSintaroFirmWare w(dir.path());
        w.createDialogs();
        for (const char *f : {"MASTER", "PROJECTS", "LANGUAGE"})
            QVERIFY(QFileInfo(dir.filePath(QString::fromLatin1(f))).isDir());
        // appState() is the application-wide state that the window fills in. The tests check it
        // through this reference after the window is built.
        const AppState &s = appState();
        QVERIFY(!s.projectActive());
        QCOMPARE(s.Lang_Name, QStringLiteral("English"));
        QCOMPARE(s.Last_IP, QStringLiteral("192.168.2.205"));
        QVERIFY(!s.En_Internet && !s.En_Update_Check && !s.En_Jump_Table && !s.En_DblClick_AutoSize);
        QVERIFY(s.Update_Read_Back);
        QCOMPARE(s.Update_Option, 0);
        // The text table holds 1000 entries even when no language file exists.
        QCOMPARE(s.Text.Text_List.size(), 1000);
        QVERIFY(!w.Timer_Update->isActive());
        QCOMPARE(w.windowTitle(), QStringLiteral("Nexaro - Configurator CF40920 - PROFIBUS Slave / Modbus Master "));
        QCOMPARE(w.L_SW_Code->text(), QStringLiteral("CF40920"));
        QCOMPARE(w.L_SW_Desc->text(), QStringLiteral("PROFIBUS Slave / Modbus Master - Converter"));
        QCOMPARE(w.L_Name_Conf->text(), QStringLiteral("None Configuration Opened "));
        QCOMPARE(w.L_Name_Conf_L2->text(), QStringLiteral("Use Step1 to open or create new configuration"));
        // The settings file is still absent at this point: the save happens on close, not at
        // start-up.
        QVERIFY(!QFileInfo::exists(dir.filePath("Sintaro.xml")));
        w.close();
    }
    // The defaults are saved on close. The empty project name is written as a self-closing
    // projectname element, and each flag is written as 0.
    QCOMPARE(testsupport::readAll(dir.filePath("Sintaro.xml")),
             QByteArray("<Conf_Settings><lastproj><projectname/></lastproj><lastipadd><ipaddress>192.168.2.205"
                        "</ipaddress></lastipadd><lastlang><language>English</language></lastlang><lastinternet>"
                        "<enable_internet>0</enable_internet><enable_update>0</enable_update>"
                        "<enable_jump_field_tables>0</enable_jump_field_tables>"
                        "<Double_Click_Auto_Size>0</Double_Click_Auto_Size></lastinternet></Conf_Settings>"));
    QVERIFY(msgs.texts.isEmpty());
}

// Only the exact text 1 turns a flag on. The second row shows that true, yes, 1 with a leading
// blank, and 01 all read as false. A missing or empty element reads as false, and the flag
// elements may come in any order.
void TestShell::settingsFlags_data()
{
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<bool>("internet");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("jump");
    QTest::addColumn<bool>("autoSize");
    QTest::newRow("all 1") << kAllFlagsOn << true << true << true << true;
    QTest::newRow("true, yes, blank 1, 01")
        << QByteArray("<enable_internet>true</enable_internet><enable_update>yes</enable_update>"
                      "<enable_jump_field_tables> 1</enable_jump_field_tables><Double_Click_Auto_Size>01"
                      "</Double_Click_Auto_Size>")
        << false << false << false << false;
    QTest::newRow("empty and missing") << QByteArray("<enable_internet></enable_internet><enable_update>1</enable_update>")
                                       << false << true << false << false;
    QTest::newRow("other order") << QByteArray("<Double_Click_Auto_Size>1</Double_Click_Auto_Size>"
                                               "<enable_internet>1</enable_internet>")
                                 << true << false << false << true;
}

// Reads the file into a fresh AppState rather than through the window, so only readSettings is
// exercised. setProgramPath sets the folder in which Sintaro.xml is looked for.
void TestShell::settingsFlags()
{
    QFETCH(QByteArray, flags);
    QTemporaryDir dir;
    testsupport::writeAll(dir.filePath("Sintaro.xml"), settingsText("", "1.2.3.4", "English", flags));
    AppState s;
    s.setProgramPath(dir.path());
    QString error;
    // The read succeeds for any well-formed file, whatever the flag values are.
    QVERIFY(readSettings(s, &error));
    QTEST(s.En_Internet, "internet");
    QTEST(s.En_Update_Check, "update");
    QTEST(s.En_Jump_Table, "jump");
    QTEST(s.En_DblClick_AutoSize, "autoSize");
}

// The rows cover several cases. An empty ip stays empty instead of falling back to 192.168.2.205.
// The root element's name is not checked. A missing lastinternet group leaves every flag false. A
// group without its value element, or a value element outside its group, leaves the default in
// place. Entities are decoded, and character references keep CR and LF.
void TestShell::settingsValues_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("internet");
    QTest::newRow("all present") << settingsText("Plant A", "10.0.0.7", "Italiano", kAllFlagsOn) << "Plant A"
                                 << "10.0.0.7" << "Italiano" << true;
    QTest::newRow("empty ip is empty, not the default")
        << settingsText("", "", "English", "") << "" << "" << "English" << false;
    QTest::newRow("other root name")
        << QByteArray("<Other><lastproj><projectname>P</projectname></lastproj>"
                      "<lastinternet><enable_internet>1</enable_internet></lastinternet></Other>")
        << "P" << "192.168.2.205" << "English" << true;
    QTest::newRow("lastinternet missing")
        << QByteArray("<Conf_Settings><lastproj><projectname>P</projectname></lastproj><lastipadd><ipaddress>1.1.1.1"
                      "</ipaddress></lastipadd><lastlang><language>Deutsch</language></lastlang></Conf_Settings>")
        << "P" << "1.1.1.1" << "Deutsch" << false;
    QTest::newRow("group without value element")
        << QByteArray("<Conf_Settings><lastipadd><address>1.1.1.1</address></lastipadd><lastlang/></Conf_Settings>")
        << "" << "192.168.2.205" << "English" << false;
    QTest::newRow("value element outside its group is not read")
        << QByteArray("<Conf_Settings><ipaddress>1.1.1.1</ipaddress></Conf_Settings>") << "" << "192.168.2.205"
        << "English" << false;
    // The literal is split after \xa7 because a following a is itself a hex digit. Without the
    // split, the escape would run on and swallow it.
    QTest::newRow("special characters")
        << settingsText("A &amp; B &lt;1&gt;", "1.2.3.4", "Fran\xc3\xa7" "ais", "") << "A & B <1>" << "1.2.3.4"
        << QString::fromUtf8("Fran\xc3\xa7" "ais") << false;
    // The CR and LF come in as character references and must survive both the read and the
    // save-and-reread below.
    QTest::newRow("carriage return by reference reads back as itself")
        << settingsText("P&#13;", "1.2.3.4&#13;&#10;", "English", "") << "P\r" << "1.2.3.4\r\n" << "English"
        << false;
}

// Besides the first read, this checks the round trip. The state is saved over the same file and
// read into a second state, and the project, ip and language must come back unchanged. So escaping
// on save has to cover &, <, > and the CR/LF characters in the rows.
void TestShell::settingsValues()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    testsupport::writeAll(dir.filePath("Sintaro.xml"), content);
    AppState s;
    s.setProgramPath(dir.path());
    QString error;
    QVERIFY2(readSettings(s, &error), qPrintable(error));
    QTEST(s.Proj_Name, "project");
    QTEST(s.Last_IP, "ip");
    QTEST(s.Lang_Name, "language");
    QTEST(s.En_Internet, "internet");

    // What is read is written back the same way.
    QVERIFY(Save_Setting(s, &error));
    AppState again;
    again.setProgramPath(dir.path());
    QVERIFY(readSettings(again, &error));
    QCOMPARE(again.Proj_Name, s.Proj_Name);
    QCOMPARE(again.Last_IP, s.Last_IP);
    QCOMPARE(again.Lang_Name, s.Lang_Name);
}

void TestShell::settingsFileNotWellFormed()
{
    QTemporaryDir dir;
    testsupport::writeAll(dir.filePath("Sintaro.xml"), "<Conf_Settings><lastproj>");
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
    QVERIFY2(msgs.texts.first().contains(QLatin1String("Sintaro.xml")), qPrintable(msgs.texts.first()));
    QVERIFY(msgs.texts.first().contains(QLatin1String("line 1")));
    QCOMPARE(appState().Last_IP, QStringLiteral("192.168.2.205"));
    QCOMPARE(appState().Lang_Name, QStringLiteral("English"));
}

// The folder is made only after the window is built, so start-up found no settings file and showed
// nothing. The save on close then fails, gives a single error beginning "Cannot write ", and
// leaves the folder where it was.
void TestShell::settingsWriteFailureIsReported()
{
    QTemporaryDir dir;
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    // A folder in the file's place: the save cannot replace it.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Sintaro.xml")));
    w.close();
    QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
    QVERIFY(msgs.texts.first().startsWith(QLatin1String("Cannot write ")));
    QVERIFY(QFileInfo(dir.filePath("Sintaro.xml")).isDir());
}

// The settings name a project whose folder exists under PROJECTS, so it is opened during
// construction. Its three file paths are the project folder joined with ParGen.xml, sdo.xml and
// diagnosis.xml.
void TestShell::rememberedProjectComesBack()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("PROJECTS/Line 4/bin")));
    testsupport::writeAll(dir.filePath("Sintaro.xml"), settingsText("Line 4", "1.2.3.4", "English", kAllFlagsOn));
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    const AppState &s = appState();
    QCOMPARE(s.Proj_Path, dir.filePath("PROJECTS/Line 4"));
    QCOMPARE(s.File_ParGen, dir.filePath("PROJECTS/Line 4/ParGen.xml"));
    QCOMPARE(s.File_Sdo, dir.filePath("PROJECTS/Line 4/sdo.xml"));
    QCOMPARE(s.File_Diagnosis, dir.filePath("PROJECTS/Line 4/diagnosis.xml"));
    QCOMPARE(w.L_Name_Conf->text(), QStringLiteral("Opened Configuration of the Converter : "));
    QCOMPARE(w.L_Name_Conf_L2->text(), QStringLiteral("Line 4"));
    // Here, with a project open and every flag on, the update timer runs once a minute (60000 ms).
    // On the first start it stayed stopped.
    QVERIFY(w.Timer_Update->isActive());
    QCOMPARE(w.Timer_Update->interval(), 60000);
}

// The settings name a project that has no folder. No project is opened and no message is shown,
// yet the name is written back unchanged on close.
void TestShell::rememberedProjectMissing()
{
    QTemporaryDir dir;
    testsupport::writeAll(dir.filePath("Sintaro.xml"), settingsText("Gone", "1.2.3.4", "English", ""));
    testsupport::RecordingMessages msgs;
    {
        TFSintaroFirmWare w(dir.path());
        QVERIFY(!appState().projectActive());
        QCOMPARE(w.L_Name_Conf->text(), QStringLiteral("None Configuration Opened "));
        QCOMPARE(w.L_Name_Conf_L2->text(), QStringLiteral("Use Step1 to open or create new configuration"));
        w.close();
    }
    QVERIFY(msgs.texts.isEmpty());
    QVERIFY(testsupport::readAll(dir.filePath("Sintaro.xml")).contains("<projectname>Gone</projectname>"));
}

// The empty-name message spells Project with a capital P, unlike the others. The exists check
// ignores letter case: "EXISTING" is refused because "Existing" is there. Names with path
// separators, wildcards, a colon, a control character, or the dot names are refused.
void TestShell::newProjectErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral("Error! Name project is not valid");
    QTest::newRow("empty") << "" << "Error! Name Project is not valid";
    QTest::newRow("exists") << "Existing" << "Error! Name project is not valid because directory already exists";
    QTest::newRow("exists in another case") << "EXISTING"
                                            << "Error! Name project is not valid because directory already exists";
    QTest::newRow("question mark") << "why?" << invalid;
    QTest::newRow("asterisk") << "a*b" << invalid;
    QTest::newRow("slash") << "a/b" << invalid;
    QTest::newRow("backslash") << "a\\b" << invalid;
    QTest::newRow("dot dot") << ".." << invalid;
    QTest::newRow("dot") << "." << invalid;
    QTest::newRow("colon") << "c:x" << invalid;
    QTest::newRow("control character") << "a\tb" << invalid;
    QTest::newRow("escape upward") << "../outside" << invalid;
}

// Existing is created after the dialogs, and the PROJECTS listing is taken as a snapshot. Clicking
// OK with a refused name must give exactly one error, leave no project open, leave the dialog
// result at 0, and leave PROJECTS exactly as it was. The last check makes sure the "../outside"
// row created nothing next to PROJECTS.
void TestShell::newProjectErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    w.createDialogs();
    QVERIFY(QDir().mkpath(dir.filePath("PROJECTS/Existing")));
    const QStringList before = QDir(dir.filePath("PROJECTS")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    w.FNew_Project->E_New_Proj->setText(name);
    w.FNew_Project->Btn_OK->click();
    QCOMPARE(msgs.texts, QStringList{message});
    QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
    QVERIFY(!appState().projectActive());
    QCOMPARE(w.FNew_Project->result(), 0);
    QCOMPARE(QDir(dir.filePath("PROJECTS")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(!QFileInfo::exists(dir.filePath("outside")));
}

// Btn_New's click returns only after the new-project dialog closes. The zero-delay timer therefore
// does its typing and clicking while the dialog waits. Its context object, w.FNew_Project, drops
// the call if that object no longer exists.
void TestShell::newProjectCreatesFolderWithBin()
{
    QTemporaryDir dir;
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    w.createDialogs();
    QTimer::singleShot(0, w.FNew_Project, [&] {
        // The name field is empty each time the dialog is opened from Btn_New.
        QCOMPARE(w.FNew_Project->E_New_Proj->text(), QString());
        w.FNew_Project->E_New_Proj->setText(QStringLiteral(" Plant 7 "));
        w.FNew_Project->Btn_OK->click();
    });
    w.Btn_New->click();
    QVERIFY(msgs.texts.isEmpty());
    // The name is used exactly as typed.
    const QString folder = dir.filePath("PROJECTS/ Plant 7 ");
    QCOMPARE(appState().Proj_Name, QStringLiteral(" Plant 7 "));
    QCOMPARE(appState().Proj_Path, folder);
    // A new project folder holds only an empty bin folder. With no ParGen.xml present, the window
    // takes the full layout and Sel_Hard 0, matching the "no ParGen.xml" layout row.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("bin")});
    QCOMPARE(w.L_Name_Conf_L2->text(), QStringLiteral(" Plant 7 "));
    QVERIFY(w.fullLayout());
    QCOMPARE(w.Sel_Hard, 0);
}

// Return in the name field acts like OK. With a valid name, the dialog is accepted and
// PROJECTS/ByEnter/bin is created.
void TestShell::newProjectEnterActsLikeOk()
{
    QTemporaryDir dir;
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    w.createDialogs();
    w.FNew_Project->show();
    w.FNew_Project->E_New_Proj->setText(QStringLiteral("ByEnter"));
    QTest::keyClick(w.FNew_Project->E_New_Proj, Qt::Key_Return);
    QCOMPARE(w.FNew_Project->result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo(dir.filePath("PROJECTS/ByEnter/bin")).isDir());
    // Enter with an empty name gives the message and keeps the dialog open.
    w.FNew_Project->show();
    // The field is expected to be empty again on this second showing, so Return meets the
    // empty-name case. The dialog then stays visible instead of closing.
    QTest::keyClick(w.FNew_Project->E_New_Proj, Qt::Key_Return);
    QCOMPARE(msgs.texts, QStringList{QStringLiteral("Error! Name Project is not valid")});
    QVERIFY(w.FNew_Project->isVisible());
    w.FNew_Project->hide();
}

// The list is sorted ignoring letter case. A plain byte sort would put Gamma (G is 71) before beta
// (b is 98), but here the order is Alpha, beta, Gamma. The active project "GAMMA" is selected at
// row 2 despite the case difference. With no match, row 0 is selected, and an empty list selects
// nothing (-1).
void TestShell::openDialogSelection_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("active");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("selected");
    QTest::newRow("active project selected across letter case")
        << QStringList{"beta", "Alpha", "Gamma"} << "GAMMA" << QStringList{"Alpha", "beta", "Gamma"} << 2;
    QTest::newRow("none active: first line") << QStringList{"b", "a"} << "" << QStringList{"a", "b"} << 0;
    QTest::newRow("active not listed: first line") << QStringList{"b", "a"} << "zzz" << QStringList{"a", "b"} << 0;
    QTest::newRow("empty list") << QStringList{} << "" << QStringList{} << -1;
}

// The folders are made after the dialogs exist, so the listing must be built when the dialog is
// shown. The plain file next to them checks that only folders are listed.
void TestShell::openDialogSelection()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, active);
    QFETCH(QStringList, listed);
    QFETCH(int, selected);
    QTemporaryDir dir;
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    w.createDialogs();
    for (const QString &f : folders)
        QVERIFY(QDir().mkpath(dir.filePath("PROJECTS/" + f)));
    testsupport::writeAll(dir.filePath("PROJECTS/plain-file.xml"), "<x/>"); // files are not projects
    // Makes the name active directly, without going through the open dialog.
    if (!active.isEmpty())
        openProject(appState(), active);
    w.FOpenConf->show();
    QCOMPARE(w.FOpenConf->SL, listed);
    QCOMPARE(w.FOpenConf->ListBox1->count(), listed.size());
    QCOMPARE(w.FOpenConf->ListBox1->currentRow(), selected);
    // Name_Conf follows the selected row.
    if (selected >= 0)
        QCOMPARE(w.FOpenConf->Name_Conf, listed.at(selected));
    w.FOpenConf->hide();
}

// With nothing to list, no row is selected, so Name_Conf keeps its earlier value instead of being
// cleared.
void TestShell::openDialogEmptyListKeepsName()
{
    QTemporaryDir dir;
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    w.createDialogs();
    w.FOpenConf->Name_Conf = QStringLiteral("Earlier");
    w.FOpenConf->show();
    QCOMPARE(w.FOpenConf->Name_Conf, QStringLiteral("Earlier"));
    w.FOpenConf->hide();
}

// Two project folders are made, and only Two gets a ParGen.xml, with hardware type 1. The open
// dialog is driven twice through zero-delay timers: first Cancel, then a real mouse click on a row
// followed by OK.
void TestShell::openProjectMakesItActive()
{
    QTemporaryDir dir;
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    w.createDialogs();
    QVERIFY(QDir().mkpath(dir.filePath("PROJECTS/One")));
    QVERIFY(QDir().mkpath(dir.filePath("PROJECTS/Two")));
    testsupport::writeAll(dir.filePath("PROJECTS/Two/ParGen.xml"), "<Par_Gen><Hardware_Type>1</Hardware_Type></Par_Gen>");

    // Cancel changes nothing.
    QTimer::singleShot(0, w.FOpenConf, [&] { w.FOpenConf->Btn_Cancel->click(); });
    w.Btn_Open->click();
    QVERIFY(!appState().projectActive());

    QTimer::singleShot(0, w.FOpenConf, [&] {
        // Row 1 is Two, since the sorted list is One, Two. The click goes to the viewport at the
        // item's centre, so the selection changes as it would for a user.
        QListWidgetItem *item = w.FOpenConf->ListBox1->item(1);
        const QRect r = w.FOpenConf->ListBox1->visualItemRect(item);
        QTest::mouseClick(w.FOpenConf->ListBox1->viewport(), Qt::LeftButton, {}, r.center());
        w.FOpenConf->Btn_OK->click();
    });
    w.Btn_Open->click();
    QCOMPARE(appState().Proj_Name, QStringLiteral("Two"));
    QCOMPARE(appState().File_Sdo, dir.filePath("PROJECTS/Two/sdo.xml"));
    QCOMPARE(w.L_Name_Conf_L2->text(), QStringLiteral("Two"));
    // Two's ParGen.xml gives hardware type 1, which selects the short layout.
    QCOMPARE(w.Sel_Hard, 1);
    QVERIFY(!w.fullLayout());
    QVERIFY(msgs.texts.isEmpty());
}

// Returns the index of the first entry equal to the key when only A–Z are folded to a–z, or -1.
// "ALPHA" gives 0, not 2, because the first match wins.
void TestShell::searchOpenConf()
{
    const QStringList list{QStringLiteral("Alpha"), QStringLiteral("\u00e4bc"), QStringLiteral("alpha")};
    QCOMPARE(Search_Open_Conf(list, QStringLiteral("ALPHA")), 0);
    QCOMPARE(Search_Open_Conf(list, QStringLiteral("alpha")), 0);
    // Only a-z are folded.
    QCOMPARE(Search_Open_Conf(list, QStringLiteral("\u00c4BC")), -1);
    QCOMPARE(Search_Open_Conf(list, QStringLiteral("\u00e4BC")), 1);
    QCOMPARE(Search_Open_Conf(list, QString()), -1);
}

// Only hardware types 1 and 2 give the short layout. The root element's name is not checked (type
// 2 sits under X). A value that is not a number, or a missing element, counts like type 0.
void TestShell::mainWindowLayouts_data()
{
    QTest::addColumn<QByteArray>("parGen"); // empty: no file
    QTest::addColumn<bool>("full");
    QTest::newRow("no ParGen.xml") << QByteArray() << true;
    QTest::newRow("type 0") << QByteArray("<Par_Gen><Hardware_Type>0</Hardware_Type></Par_Gen>") << true;
    QTest::newRow("type 1") << QByteArray("<Par_Gen><Hardware_Type>1</Hardware_Type></Par_Gen>") << false;
    QTest::newRow("type 2") << QByteArray("<X><Hardware_Type>2</Hardware_Type></X>") << false;
    QTest::newRow("not a number") << QByteArray("<Par_Gen><Hardware_Type>one</Hardware_Type></Par_Gen>") << true;
    QTest::newRow("element missing") << QByteArray("<Par_Gen><Ser_Type>1</Ser_Type></Par_Gen>") << true;
}

// Project P is remembered in the settings, so it is opened at start. The window is shown and
// waited on until exposed before positions are read.
void TestShell::mainWindowLayouts()
{
    QFETCH(QByteArray, parGen);
    QFETCH(bool, full);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("PROJECTS/P/bin")));
    if (!parGen.isEmpty())
        testsupport::writeAll(dir.filePath("PROJECTS/P/ParGen.xml"), parGen);
    testsupport::writeAll(dir.filePath("Sintaro.xml"), settingsText("P", "1.2.3.4", "English", ""));
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    // A widget and the top-left position expected for it inside its parent.
    struct Expect {
        QWidget *widget;
        int left, top;
    };
    const std::vector<Expect> common{{w.L_SW_Code, 16, 8},  {w.L_SW_Desc, 16, 42},   {w.L_Begin, 16, 84},
                               {w.Shape2, 80, 70},    {w.L_Name_Conf, 87, 75}, {w.L_Name_Conf_L2, 87, 88},
                               {w.Btn_Info, 516, 8},  {w.Btn_Opz, 574, 8},     {w.Btn_Close, 632, 8},
                               {w.Btn_New, 80, 112},  {w.Btn_Open, 258, 112},  {w.Btn_Prm_Gen, 80, 156},
                               {w.Btn_Modbus_Set_Access, 80, 200}, {w.L_Step[1], 16, 128}, {w.L_Step[2], 16, 172},
                               {w.L_Step[3], 16, 216}, {w.L_Step[4], 16, 260}, {w.L_Step[5], 16, 304},
                               {w.LL_Update, 208, 19}};
    // These positions are the same in both layouts.
    for (const Expect &e : common)
        QCOMPARE(e.widget->pos(), QPoint(e.left, e.top));
    QCOMPARE(w.Shape2->size(), QSize(348, 36));
    QCOMPARE(w.Btn_New->size(), QSize(170, 36));
    QCOMPARE(w.Btn_Info->size(), QSize(50, 50));
    // Step labels 7 and 8 and LL_Update stay hidden in both layouts, even with the window shown.
    QVERIFY(!w.L_Step[7]->isVisible());
    QVERIFY(!w.L_Step[8]->isVisible());
    QVERIFY(!w.LL_Update->isVisible());

    // The short layout moves everything below the diagnosis button up by 44 px. Btn_CreateBin goes
    // from 332 to 288, Btn_GSD_EDS from 288 to 244, L_Nexaro from 348 to 304, and the window
    // height from 484 to 440. Shape1 sits 51 px below Btn_CreateBin, at 383 or 339.
    const int createBinTop = full ? 332 : 288;
    QCOMPARE(w.fullLayout(), full);
    QCOMPARE(w.Btn_CreateBin->pos(), QPoint(80, createBinTop));
    QCOMPARE(w.Btn_GSD_EDS->pos(), QPoint(80, full ? 288 : 244));
    QCOMPARE(w.Btn_PROFIBUS_Error_Diagnosis->isVisible(), full);
    if (full)
        QCOMPARE(w.Btn_PROFIBUS_Error_Diagnosis->pos(), QPoint(80, 244));
    QCOMPARE(w.L_Step[6]->isVisible(), full);
    // Step label 6 keeps its position even when the short layout hides it.
    QCOMPARE(w.L_Step[6]->pos(), QPoint(16, 348));
    QCOMPARE(w.L_Nexaro->pos(), QPoint(565, full ? 348 : 304));
    QCOMPARE(w.Shape1->geometry(), QRect(10, createBinTop + 51, 674, 1));
    QCOMPARE(w.size(), QSize(694, full ? 484 : 440));
    QVERIFY(msgs.texts.isEmpty());
}

// The window starts with type 1, giving the short layout. ParGen.xml is then replaced with a
// truncated document holding type 0. Reloading reports one error naming ParGen.xml and keeps the
// short layout, instead of switching to full as a readable type 0 would.
void TestShell::hardwareTypeNotWellFormedKeepsLayout()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("PROJECTS/P")));
    testsupport::writeAll(dir.filePath("PROJECTS/P/ParGen.xml"), "<Par_Gen><Hardware_Type>1</Hardware_Type></Par_Gen>");
    testsupport::writeAll(dir.filePath("Sintaro.xml"), settingsText("P", "1.2.3.4", "English", ""));
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    QVERIFY(!w.fullLayout());
    testsupport::writeAll(dir.filePath("PROJECTS/P/ParGen.xml"), "<Par_Gen><Hardware_Type>0</Hardware_Type>");
    w.Load_Configuration();
    QVERIFY(!w.fullLayout());
    QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
    QVERIFY(msgs.texts.first().contains(QLatin1String("ParGen.xml")));
}

// One row per step button, looked up by object name, so each button must carry exactly that name.
void TestShell::guardMessage_data()
{
    QTest::addColumn<QString>("button");
    for (const char *b : {"Btn_Prm_Gen", "Btn_Modbus_Set_Access", "Btn_PROFIBUS_Error_Diagnosis", "Btn_GSD_EDS",
                          "Btn_CreateBin"})
        QTest::newRow(b) << QString::fromLatin1(b);
}

// With no project open, every step button shows only the single error "Error! Project not Valid".
void TestShell::guardMessage()
{
    QFETCH(QString, button);
    QTemporaryDir dir;
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    w.createDialogs();
    auto *b = w.findChild<QPushButton *>(button);
    QVERIFY(b);
    b->click();
    QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
    QCOMPARE(msgs.texts, QStringList{QStringLiteral("Error! Project not Valid")});
}

// The window first shows the built-in English texts. A language file is then written with
// CRLF-ended key = value lines and loaded into the shared text table. Change_Language pushes the
// texts to the window and to both dialogs.
void TestShell::textsAfterLanguageChange()
{
    QTemporaryDir dir;
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    w.createDialogs();
    QCOMPARE(w.Btn_CreateBin->text(), QStringLiteral("Update Device UDP"));
    QCOMPARE(w.Btn_New->toolTip(), QStringLiteral("Create a new configuration for the device"));
    QCOMPARE(w.Btn_GSD_EDS->text(), QStringLiteral("GSD File"));
    QCOMPARE(w.L_Step[1]->text(), QStringLiteral("Step 1"));

    testsupport::writeAll(dir.filePath("LANGUAGE/Test.lng"),
                          "STR0015 = Nuova\r\nSTR0009 = Nessuna \xC2\xB6\r\nSTR0100 = Crea\r\nSTR0202 = Elenco\r\n");
    AppState &s = appState();
    s.Lang_Name = Load_Language(s.Text, s.Language_Path, QStringLiteral("Test"));
    w.Change_Language();
    QCOMPARE(w.Btn_New->text(), QStringLiteral("Nuova"));
    // The two bytes after the blank in the file are dropped from the shown text, while the blank
    // itself stays.
    QCOMPARE(w.L_Name_Conf->text(), QStringLiteral("Nessuna "));
    // Btn_CreateBin keeps its English text, since no key in the file changes it.
    QCOMPARE(w.Btn_CreateBin->text(), QStringLiteral("Update Device UDP"));
    QCOMPARE(w.FNew_Project->windowTitle(), QStringLiteral("Crea"));
    QCOMPARE(w.FOpenConf->Label1->text(), QStringLiteral("Elenco"));
}

// The link opener is replaced by a lambda that only records each URL, so clicking the maker label
// opens nothing. The click must give exactly one URL, whose path and query carry the software
// code.
void TestShell::makerLink()
{
    QTemporaryDir dir;
    testsupport::RecordingMessages msgs;
    QList<QUrl> opened;
    setBrowserOpener([&](const QUrl &u) { opened.append(u); });
    TFSintaroFirmWare w(dir.path());
    w.createDialogs();
    w.show();
    QTest::mouseClick(w.L_Nexaro, Qt::LeftButton);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().path(), QStringLiteral("/HOME/default.asp"));
    QCOMPARE(opened.first().query(), QStringLiteral("frompg=CF40920"));
    // Clears the opener so that the lambda, which refers to the local list, is not called after
    // this test ends.
    setBrowserOpener({});
}

void TestShell::aboutBox()
{
    QTemporaryDir dir;
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(dir.path());
    w.createDialogs();
    // Btn_Info's click returns only after the about box closes. The timer therefore checks its
    // labels and size while it is open, then closes it with LbButton1.
    QTimer::singleShot(0, w.FAbout, [&] {
        QCOMPARE(w.FAbout->Label2->text(), QStringLiteral("PROFIBUS Slave / Modbus Master - Converter"));
        QCOMPARE(w.FAbout->Label9->text(), QStringLiteral("CF40920"));
        QCOMPARE(w.FAbout->Label10->text(), QStringLiteral("2.110"));
        QCOMPARE(w.FAbout->Label12->text(), QStringLiteral("UM40920"));
        QCOMPARE(w.FAbout->Label1->text(), QStringLiteral("Software Sintaro "));
        QCOMPARE(w.FAbout->size(), QSize(425, 148));
        w.FAbout->LbButton1->click();
    });
    w.Btn_Info->click();
    QVERIFY(!w.FAbout->isVisible());
}

// The workspace `make run` prepares: the sample projects and, on a first
// start, 127.0.0.1 as the last device address, so that the Ethernet road
// can be tried without a device; settings of the user's own stay.
void TestShell::makeRunWorkspace_data()
{
    QTest::addColumn<QByteArray>("settings"); // empty: no settings file yet
    QTest::addColumn<QString>("lastIp");
    QTest::newRow("first start") << QByteArray() << "127.0.0.1";
    QTest::newRow("the user's own settings")
        << QByteArray("<Conf_Settings><lastipadd><ipaddress>10.0.0.7</ipaddress></lastipadd></Conf_Settings>")
        << "10.0.0.7";
}

// Runs the prepare script with bash on a fresh temporary folder, waits up to 60 s, and fails with
// the script's standard error output if the exit is not clean. A settings file that was already
// there must be left byte for byte. A window started in that folder must then show no message and
// find the two sample projects, each with its sdo.xml.
void TestShell::makeRunWorkspace()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, lastIp);
    QTemporaryDir bin;
    if (!settings.isEmpty())
        testsupport::writeAll(bin.filePath(QStringLiteral("Sintaro.xml")), settings);
    QProcess prepare;
    // SINTARO_SOURCE_DIR is joined to the path text as adjacent literals, so it must expand to a
    // string literal.
    prepare.start(QStringLiteral("bash"), {QStringLiteral(SINTARO_SOURCE_DIR "/scripts/prepare-workspace.sh"), bin.path()});
    // waitForFinished also returns false when bash could not be started, so that case fails here
    // too.
    QVERIFY(prepare.waitForFinished(60000));
    QVERIFY2(prepare.exitStatus() == QProcess::NormalExit && prepare.exitCode() == 0,
             prepare.readAllStandardError().constData());
    if (!settings.isEmpty())
        QCOMPARE(testsupport::readAll(bin.filePath(QStringLiteral("Sintaro.xml"))), settings);
    testsupport::RecordingMessages messages;
    TFSintaroFirmWare w(bin.path());
    QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
    QCOMPARE(appState().Last_IP, lastIp);
    for (const char *project : {"Sample Line", "Sample Ethernet"})
        QVERIFY(QFileInfo::exists(appState().Projects_Path + QLatin1Char('/') + QLatin1String(project) + QStringLiteral("/sdo.xml")));
}

// The test class is declared in this .cpp file with Q_OBJECT, so its meta-object code comes from
// test_shell.moc, included after this line.
SINTARO_TEST_MAIN(TestShell)
#include "test_shell.moc"
