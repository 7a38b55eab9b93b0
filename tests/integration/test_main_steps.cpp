// Every step of the main window with an active project: the right dialog
// opens, and what it changes comes back to the main window.
#include "RecordingMessages.h"
#include "TestSupport.h"
#include "WhenOpen.h"

#include "access_rules/USetAccess.h"
#include "diagnosis/USetDiagnosis.h"
#include "options/USoftOptions.h"
#include "parameters/UParGen.h"
#include "state/AppState.h"
#include "state/Projects.h"
#include "shell/UAbout.h"
#include "shell/UNew_Project.h"
#include "shell/USintaroFirmWare.h"
#include "text/LanguageFile.h"
#include "update/UBoot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace sintaro;
using testsupport::whenOpen;

// Each slot gets a fresh main window, program folder and message recorder from init, and cleanup
// deletes them again.
class TestMainSteps : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void setCommunicationSwitchesTheLayout();
    void stepsOpenTheirDialogs_data();
    void stepsOpenTheirDialogs();
    void brokenParameterFileKeepsTheDialogClosed();
    void optionsOkSavesTheSettingsAndSwitchesTheTimer();
    void optionsCancelLeavesTheSettingsFile();
    void languageChangeReachesEveryDialog();
    void gsdStepWithoutParameters();

private:
    // Program folder handed to the window; the options tests look for Sintaro.xml directly inside
    // it.
    QTemporaryDir *m_dir = nullptr;
    // Records every message the code under test shows; an empty texts list is how the tests prove
    // that no error was reported.
    testsupport::RecordingMessages *m_msgs = nullptr;
    TFSintaroFirmWare *m_w = nullptr;
};

void TestMainSteps::init()
{
    m_dir = new QTemporaryDir;
    m_msgs = new testsupport::RecordingMessages;
    // The window is built on the temporary folder, and its dialogs must exist before any test can
    // reach them through the window's members.
    m_w = new TFSintaroFirmWare(m_dir->path());
    m_w->createDialogs();
    // The project must exist before Load_Configuration so that the configuration is loaded for
    // project "Steps".
    QCOMPARE(createProject(appState(), QStringLiteral("Steps")), 0);
    m_w->Load_Configuration();
}

void TestMainSteps::cleanup()
{
    // Deletes in the reverse order of init, so the window goes before the recorder and the folder
    // it was built on.
    delete m_w;
    delete m_msgs;
    delete m_dir;
}

void TestMainSteps::setCommunicationSwitchesTheLayout()
{
    QVERIFY(m_w->fullLayout());
    whenOpen(m_w->FParGen, [this] {
        // Index 1 is the hardware choice that the assertions below expect to give Sel_Hard 1 and
        // the reduced layout.
        m_w->FParGen->CB_HardwareType_HardwareType->setCurrentIndex(1);
        m_w->FParGen->Btn_OK->click();
    });
    m_w->Btn_Prm_Gen->click();
    QVERIFY(m_msgs->texts.isEmpty());
    QVERIFY(QFileInfo::exists(appState().File_ParGen));
    QCOMPARE(m_w->Sel_Hard, 1);
    QVERIFY(!m_w->fullLayout());
    // 440 is the height the test expects the window to take in the reduced layout.
    QCOMPARE(m_w->height(), 440);

    // Cancel writes nothing and the layout stays.
    whenOpen(m_w->FParGen, [this] {
        // Going back to index 0 and then pressing Cancel shows that a combo change without OK
        // leaves the layout as it was.
        m_w->FParGen->CB_HardwareType_HardwareType->setCurrentIndex(0);
        m_w->FParGen->Btn_Cancel->click();
    });
    m_w->Btn_Prm_Gen->click();
    QVERIFY(!m_w->fullLayout());
}

void TestMainSteps::stepsOpenTheirDialogs_data()
{
    // Each row pairs a button's object name, looked up with findChild, with the name of the dialog
    // member it must open.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("Modbus Set Access") << "Btn_Modbus_Set_Access" << "FSetAccess";
    QTest::newRow("Error/Diagnosis") << "Btn_PROFIBUS_Error_Diagnosis" << "FSetDiagnosis";
    QTest::newRow("Set Communication") << "Btn_Prm_Gen" << "FParGen";
    QTest::newRow("Update Device") << "Btn_CreateBin" << "FBoot";
    QTest::newRow("Options") << "Btn_Opz" << "FSoftOptions";
    QTest::newRow("Info") << "Btn_Info" << "FAbout";
}

void TestMainSteps::stepsOpenTheirDialogs()
{
    QFETCH(QString, button);
    QFETCH(QString, dialog);
    // Maps the row's dialog name to the member; any name not listed falls through to FAbout.
    QDialog *d = nullptr;
    if (dialog == QLatin1String("FSetAccess"))
        d = m_w->FSetAccess;
    else if (dialog == QLatin1String("FSetDiagnosis"))
        d = m_w->FSetDiagnosis;
    else if (dialog == QLatin1String("FParGen"))
        d = m_w->FParGen;
    else if (dialog == QLatin1String("FBoot"))
        d = m_w->FBoot;
    else if (dialog == QLatin1String("FSoftOptions"))
        d = m_w->FSoftOptions;
    else
        d = m_w->FAbout;
    bool opened = false;
    // Rejecting inside the callback closes the dialog again, and opened records that it was shown.
    whenOpen(d, [&] {
        opened = true;
        d->reject();
    });
    m_w->findChild<QPushButton *>(button)->click();
    QVERIFY(opened);
    // The recorded texts are joined so that a failure shows what was reported.
    QVERIFY2(m_msgs->texts.isEmpty(), qPrintable(m_msgs->texts.join(QLatin1Char('\n'))));
    QVERIFY(!d->isVisible());
}

void TestMainSteps::brokenParameterFileKeepsTheDialogClosed()
{
    // The file has no closing </Par_Gen>, so it is not well-formed XML.
    testsupport::writeAll(appState().File_ParGen, "<Par_Gen><Hardware_Type>1</Hardware_Type>");
    bool opened = false;
    whenOpen(m_w->FParGen, [&] {
        opened = true;
        m_w->FParGen->reject();
    });
    m_w->Btn_Prm_Gen->click();
    QVERIFY(!opened);
    QVERIFY(!m_msgs->texts.isEmpty());
    // The message must name the file at fault.
    QVERIFY(m_msgs->texts.first().contains(QLatin1String("ParGen.xml")));
    // The broken file stays byte for byte as written, so the step did not overwrite it.
    QCOMPARE(testsupport::readAll(appState().File_ParGen), QByteArray("<Par_Gen><Hardware_Type>1</Hardware_Type>"));
}

void TestMainSteps::optionsOkSavesTheSettingsAndSwitchesTheTimer()
{
    // The update timer starts off on a fresh window and must follow the Update check box in both
    // directions.
    QVERIFY(!m_w->Timer_Update->isActive());
    whenOpen(m_w->FSoftOptions, [this] {
        m_w->FSoftOptions->CB_En_Con->setChecked(true);
        m_w->FSoftOptions->CB_Update->setChecked(true);
        m_w->FSoftOptions->CB_Soft_Set_Jump_Table->setChecked(true);
        m_w->FSoftOptions->Btn_OK->click();
    });
    m_w->Btn_Opz->click();
    QVERIFY(m_w->Timer_Update->isActive());
    const QByteArray saved = testsupport::readAll(m_dir->filePath("Sintaro.xml"));
    // The three options must be saved next to each other, in this order, each as 1.
    QVERIFY2(saved.contains("<enable_internet>1</enable_internet><enable_update>1</enable_update>"
                            "<enable_jump_field_tables>1</enable_jump_field_tables>"),
             saved.constData());
    // The settings file also keeps the current project's name.
    QVERIFY(saved.contains("<projectname>Steps</projectname>"));

    whenOpen(m_w->FSoftOptions, [this] {
        // The second round unchecks only Update; the other two boxes keep the values loaded from
        // the file.
        m_w->FSoftOptions->CB_Update->setChecked(false);
        m_w->FSoftOptions->Btn_OK->click();
    });
    m_w->Btn_Opz->click();
    QVERIFY(!m_w->Timer_Update->isActive());
}

void TestMainSteps::optionsCancelLeavesTheSettingsFile()
{
    // A fresh program folder has no settings file yet, so Cancel must still leave none.
    QVERIFY(!QFileInfo::exists(m_dir->filePath("Sintaro.xml")));
    whenOpen(m_w->FSoftOptions, [this] {
        m_w->FSoftOptions->CB_En_Con->setChecked(true);
        m_w->FSoftOptions->Btn_Cancel->click();
    });
    m_w->Btn_Opz->click();
    QVERIFY(!QFileInfo::exists(m_dir->filePath("Sintaro.xml")));
    QVERIFY(!appState().En_Internet);
}

void TestMainSteps::languageChangeReachesEveryDialog()
{
    // Lines take the form "KEY = text" with CRLF line ends, and each key's text is asserted below.
    testsupport::writeAll(m_dir->filePath("LANGUAGE/Test.lng"),
                          "STR0017 = Aggiorna\r\nSTR0400 = Comunicazione\r\nSTR0600 = Accesso\r\n"
                          "STR0700 = Diagnosi\r\nSTR0800 = Seriale\r\nSTR0300 = Opzioni\r\nSTR0100 = Nuova\r\n");
    AppState &s = appState();
    // Load_Language fills s.Text and returns the name, and Change_Language then carries those
    // texts to the window and its dialogs.
    s.Lang_Name = Load_Language(s.Text, s.Language_Path, QStringLiteral("Test"));
    m_w->Change_Language();
    QCOMPARE(m_w->Btn_CreateBin->text(), QStringLiteral("Aggiorna"));
    QCOMPARE(m_w->FParGen->windowTitle(), QStringLiteral("Comunicazione"));
    QCOMPARE(m_w->FSetAccess->windowTitle(), QStringLiteral("Accesso"));
    QCOMPARE(m_w->FSetDiagnosis->windowTitle(), QStringLiteral("Diagnosi"));
    QCOMPARE(m_w->FSoftOptions->windowTitle(), QStringLiteral("Opzioni"));
    QCOMPARE(m_w->FNew_Project->windowTitle(), QStringLiteral("Nuova"));
    // The test sets FBoot's Form_Type to 0 and calls Set_Lang itself; with type 0 the expected
    // title is the STR0800 text.
    m_w->FBoot->Form_Type = 0;
    m_w->FBoot->Set_Lang();
    QCOMPARE(m_w->FBoot->windowTitle(), QStringLiteral("Seriale"));
}

void TestMainSteps::gsdStepWithoutParameters()
{
    // The project from init has had no communication parameters saved, so the GSD step must stop
    // with exactly this one message.
    m_w->Btn_GSD_EDS->click();
    QCOMPARE(m_msgs->texts,
             QStringList{QStringLiteral("Error! Please set the Set Communication Parameter before to create the GSD file")});
}

SINTARO_TEST_MAIN(TestMainSteps)
#include "test_main_steps.moc"
