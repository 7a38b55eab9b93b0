/*
 * The main window, a column of step buttons that lead through a project: create or open it, set
 * parameters, rules and diagnosis, make the GSD file, then write its image and update the device.
 * startUp resets the shared AppState, reads the settings and the language, takes the workspace
 * lock and loads the remembered project. The child dialogs come from createDialogs, and every use
 * checks its pointer first. The project's hardware type picks the layout: the full one with
 * diagnosis for type 0, the short one otherwise. Settings are saved at close and after the options
 * dialog, unless this run has given up saving them.
 */
#include "USintaroFirmWare.h"

#include "widgets/Browser.h"
#include "common/Messages.h"
#include "widgets/Widgets.h"
#include "state/AppState.h"
#include "common/MakerLinks.h"
#include "state/Projects.h"
#include "state/Settings.h"
#include "state/WorkspaceLock.h"
#include "shell/UAbout.h"
#include "shell/UNew_Project.h"
#include "shell/UOpenConf.h"
#include "shell/ui/Application.h"
#include "text/LanguageFile.h"
#include "gsd/UProfibus_GSD_UI.h"
#include "diagnosis/USetDiagnosis.h"
#include "access_rules/USetAccess.h"
#include "shell/ActiveProjectImage.h"
#include "options/USoftOptions.h"
#include "options/VersionCheck.h"
#include "parameters/UParGen.h"
#include "update/UBoot.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QTimer>

namespace sintaro {

namespace {
// The fixed client width in pixels. The address label spans from x = 565 to 4 pixels short of it:
// 694 − 565 − 4 = 125 pixels.
constexpr int kClientWidth = 694;
// The top edges of step labels 1 to 6, 44 pixels apart from 128. Index 0 is unused, which matches
// the 1-based numbering of L_Step.
constexpr int kStepTops[] = {0, 128, 172, 216, 260, 304, 348};
} // namespace

TFSintaroFirmWare::TFSintaroFirmWare(const QString &programPath, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FSintaroFirmWare"));
    applyWindowLook(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint
                   | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

    const auto grey = [this](const char *name, bool bold) {
        QLabel *l = makeLabel(QString::fromLatin1(name), this);
        l->setFont(windowFont(8, bold));
        l->setStyleSheet(QStringLiteral("color: grey;"));
        return l;
    };
    makeHeaderLabels(this, &L_SW_Code, &L_SW_Desc, 480);
    L_Begin = makeLabel(QStringLiteral("L_Begin"), this);
    Shape2 = new QFrame(this);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setStyleSheet(QStringLiteral("#Shape2 { border: 1px solid silver; background: transparent; }"));
    L_Name_Conf = grey("L_Name_Conf", false);
    L_Name_Conf_L2 = grey("L_Name_Conf_L2", false);
    Btn_Info = new PictureButton(QStringLiteral("Btn_Info"), Picture::Info, this);
    Btn_Opz = new PictureButton(QStringLiteral("Btn_Opz"), Picture::Options, this);
    Btn_Close = new PictureButton(QStringLiteral("Btn_Close"), Picture::Close, this);
    for (QPushButton *b : {Btn_Info, Btn_Opz, Btn_Close}) {
        b->setIconSize(QSize(32, 32));
        b->setStyleSheet(b->styleSheet() + QStringLiteral("QPushButton { text-align: center; }"));
    }
    // L_Step is numbered from 1, and slot 0 stays null.
    L_Step[0] = nullptr;
    for (int i = 1; i <= 8; ++i)
        L_Step[i] = grey(qPrintable(QStringLiteral("L_Step_%1").arg(i)), true);
    L_Step[7]->hide();
    L_Step[8]->hide();
    Btn_New = new PictureButton(QStringLiteral("Btn_New"), Picture::NewProject, this);
    Btn_Open = new PictureButton(QStringLiteral("Btn_Open"), Picture::OpenProject, this);
    Btn_Prm_Gen = new PictureButton(QStringLiteral("Btn_Prm_Gen"), Picture::Parameters, this);
    Btn_Modbus_Set_Access = new PictureButton(QStringLiteral("Btn_Modbus_Set_Access"), Picture::AccessRules, this);
    Btn_PROFIBUS_Error_Diagnosis =
        new PictureButton(QStringLiteral("Btn_PROFIBUS_Error_Diagnosis"), Picture::Diagnosis, this);
    Btn_GSD_EDS = new PictureButton(QStringLiteral("Btn_GSD_EDS"), Picture::GsdFile, this);
    Btn_CreateBin = new PictureButton(QStringLiteral("Btn_CreateBin"), Picture::Update, this);
    // The caption the button has before the catalogue texts are applied.
    Btn_CreateBin->setText(QStringLiteral("Update Device"));

    L_Nexaro = new ClickableLabel(QStringLiteral("L_Nexaro"), this);
    L_Nexaro->setFont(windowFont(8, true));
    L_Nexaro->setStyleSheet(QStringLiteral("color: grey;"));
    L_Nexaro->setText(makerWebAddressText());
    // The address must fit between its fixed left edge and the window's edge.
    for (QFont f = L_Nexaro->font(); f.pointSizeF() > 5; f.setPointSizeF(f.pointSizeF() - 0.5)) {
        L_Nexaro->setFont(f);
        if (QFontMetrics(f).horizontalAdvance(L_Nexaro->text()) <= kClientWidth - 565 - 4)
            break;
    }
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setStyleSheet(QStringLiteral("#Shape1 { background: silver; border: none; }"));
    LL_Update = new ClickableLabel(QStringLiteral("LL_Update"), this);
    LL_Update->setStyleSheet(QStringLiteral("color: #1f4f96; text-decoration: underline;"));
    place(LL_Update, 208, 19, 300, 16);
    LL_Update->hide();
    Timer_Update = new QTimer(this);
    Timer_Update->setObjectName(QStringLiteral("Timer_Update"));
    // The first check comes one minute after the timer starts; versionCheckFinished then sets the
    // longer interval.
    Timer_Update->setInterval(60000);

    for (QPushButton *b : {Btn_New, Btn_Open, Btn_Close, Btn_Info, Btn_Opz, Btn_Prm_Gen, Btn_Modbus_Set_Access,
                           Btn_PROFIBUS_Error_Diagnosis, Btn_GSD_EDS, Btn_CreateBin})
        connect(b, &QPushButton::clicked, this, &TFSintaroFirmWare::Btn_Click);
    connect(L_Nexaro, &ClickableLabel::clicked, this, &TFSintaroFirmWare::L_NexaroClick);
    connect(LL_Update, &ClickableLabel::clicked, this, &TFSintaroFirmWare::LL_UpdateLinkClick);
    connect(Timer_Update, &QTimer::timeout, this, &TFSintaroFirmWare::Timer_UpdateTimer);
    m_checker = new VersionChecker(this);
    connect(m_checker, &VersionChecker::finished, this, &TFSintaroFirmWare::versionCheckFinished);

    startUp(programPath);
}

TFSintaroFirmWare::~TFSintaroFirmWare() = default;

void TFSintaroFirmWare::startUp(const QString &programPath)
{
    AppState &s = appState();
    s = AppState{};                     // the catalogue list starts empty
    // The full layout comes first. Load_Configuration replaces it once the project's hardware type
    // is known.
    applyLayout(true);
    s.setProgramPath(programPath.isEmpty() ? QCoreApplication::applicationDirPath() : programPath);
    for (const QString &folder : {s.Master_Path, s.Projects_Path, s.Language_Path})
        QDir().mkdir(folder);       // one level; a failure shows later on its own
    s.Proj_Name.clear();
    QString error;
    // Per Settings.h, false means only a file that is not well-formed; a missing file simply gives
    // the defaults.
    if (!readSettings(s, &error)) {
        // A broken settings file: kept beside itself, reported, and the defaults are used.
        const QString kept = keepBrokenSettings(s);
        // One that cannot be moved aside stays where it is: saving the
        // defaults over it would lose it.
        if (kept.isEmpty())
            m_saveSettings = false;
        messages().error(error + QStringLiteral("\n\n")
                         + (kept.isEmpty() ? QStringLiteral("The file could not be kept aside, so it is left as it "
                                                            "is: the program starts with the default settings and "
                                                            "does not save its settings in this run.")
                                           : QStringLiteral("The file has been kept as %1; the program starts "
                                                            "with the default settings.")
                                                 .arg(QDir::toNativeSeparators(kept))));
    }
    // The timer is started or stopped according to the settings just read.
    switchUpdateTimer();
    s.SW_Title = fixedTitle();
    s.SW_Code = fixedCode();
    s.SW_Desc = fixedDescription();
    setWindowTitle(s.SW_Title);
    L_SW_Code->setText(s.SW_Code);
    L_SW_Desc->setText(s.SW_Desc);
    // A name edited by hand is a language only when its file stays inside
    // LANGUAGE; otherwise the default is used, and saved in its place.
    QStringList languageErrors;
    QString languageError;
    // Two steps: first the remembered name must stay inside LANGUAGE, then Load_Language returns
    // the name it actually loaded, which replaces Lang_Name. Errors from both steps are gathered
    // and shown in one box.
    if (!checkRememberedLanguage(s.Language_Path, s.Lang_Name, &languageError)) {
        languageErrors << languageError;
        s.Lang_Name = QStringLiteral("English");
    }
    languageError.clear();
    s.Lang_Name = Load_Language(s.Text, s.Language_Path, s.Lang_Name, &languageError);
    if (!languageError.isEmpty())
        languageErrors << languageError;
    if (!languageErrors.isEmpty())
        messages().error(languageErrors.join(QStringLiteral("\n\n")));
    applyQtTranslations(s.Lang_Name);
    // Asked in the user's language, before the remembered project is opened.
    m_workspaceLock = std::make_unique<WorkspaceLock>(s.Prog_Path);
    if (m_workspaceLock->state() == WorkspaceLock::State::InUse) {
        // Whatever the answer, this run leaves the settings to the other one.
        m_saveSettings = false;
        if (messages().confirm(s.text(maintext::kWorkspaceInUse) + QDir::toNativeSeparators(m_workspaceLock->filePath())
                               + QStringLiteral("\n\n") + s.text(maintext::kWorkspaceInUseQuestion))) {
            // The rest of start-up is skipped: no project is opened and Set_Lang is not run.
            // m_quitAtStart is left for the caller to act on.
            m_quitAtStart = true;
            return;
        }
    }
    // A name edited by hand is a project only when it stays inside PROJECTS.
    if (isSafeProjectName(s.Proj_Name) && isProjectFolder(s.Projects_Path, s.Proj_Name))
        s.Proj_Path = s.Projects_Path + QLatin1Char('/') + s.Proj_Name;
    else
        s.Proj_Path.clear();        // the remembered name stays and is written back at exit
    Set_Lang();
    // Set_Files runs only after Proj_Path is settled. With no project, the file paths hold just
    // the file names after a slash, such as "/sdo.xml".
    s.Set_Files();
    s.Update_Read_Back = true;
    s.Row_Clipboard.clear();
    // Picks the layout from the hardware type of the project just found.
    Load_Configuration();
}

void TFSintaroFirmWare::createDialogs()
{
    // The start-up order of the dialogs; each is made once, hidden.
    FNew_Project = new TFNew_Project(this);
    FOpenConf = new TFOpenConf(this);
    FAbout = new TFAbout(this);
    connect(FAbout, &TFAbout::makerLinkClicked, this, &TFSintaroFirmWare::L_NexaroClick);
    FSoftOptions = new TFSoftOptions(this);
    connect(FSoftOptions, &TFSoftOptions::languageChanged, this, [this] {
        // The standard buttons of message boxes and file dialogs follow too.
        applyQtTranslations(FSoftOptions->Language_In_Use);
        Change_Language();
    });
    FParGen = new TFParGen(this);
    FSetAccess = new TFSetAccess(this);
    FSetDiagnosis = new TFSetDiagnosis(this);
    FBoot = new TFBoot(this);
}

// Places every control at fixed pixel positions. `full` adds the diagnosis button and step 6,
// which pushes the GSD and update buttons down one 44-pixel row.
void TFSintaroFirmWare::applyLayout(bool full)
{
    m_fullLayout = full;
    place(L_SW_Code, 16, 8, 480, 36);
    place(L_SW_Desc, 16, 42, 480, 18);
    place(L_Begin, 16, 84, 60, 16);
    place(Shape2, 80, 70, 348, 36);
    place(L_Name_Conf, 87, 75, 338, 14);
    place(L_Name_Conf_L2, 87, 88, 338, 14);
    place(Btn_Info, 516, 8, 50, 50);
    place(Btn_Opz, 574, 8, 50, 50);
    place(Btn_Close, 632, 8, 50, 50);
    place(Btn_New, 80, 112, 170, 36);
    place(Btn_Open, 258, 112, 170, 36);
    place(Btn_Prm_Gen, 80, 156, 348, 36);
    place(Btn_Modbus_Set_Access, 80, 200, 348, 36);
    for (int i = 1; i <= 6; ++i)
        place(L_Step[i], 16, kStepTops[i], 60, 16);
    place(L_Step[7], 16, 392, 60, 16);
    place(L_Step[8], 16, 436, 60, 16);

    // Example: full gives createBinTop 332, a divider at 383 and a window height of 484; short
    // gives 288, 339 and 440.
    int createBinTop = 0;
    if (full) {
        place(Btn_PROFIBUS_Error_Diagnosis, 80, 244, 348, 36);
        Btn_PROFIBUS_Error_Diagnosis->show();
        place(Btn_GSD_EDS, 80, 288, 348, 36);
        createBinTop = 332;
        L_Step[6]->show();
        // The address label lines up with the last visible step label: row 6 at 348 in the full
        // layout, row 5 at 304 in the short one.
        place(L_Nexaro, 565, kStepTops[6], kClientWidth - 565 - 4, 16);
    } else {
        Btn_PROFIBUS_Error_Diagnosis->hide();
        place(Btn_GSD_EDS, 80, 244, 348, 36);
        createBinTop = 288;
        L_Step[6]->hide();
        place(L_Nexaro, 565, kStepTops[5], kClientWidth - 565 - 4, 16);
    }
    place(Btn_CreateBin, 80, createBinTop, 348, 36);
    place(Shape1, 10, createBinTop + 51, 674, 1);
    setFixedSize(kClientWidth, createBinTop + 152);
}

void TFSintaroFirmWare::Set_Lang()
{
    const AppState &s = appState();
    L_Begin->setText(s.text(maintext::kBegin));
    // Step label i takes catalogue text kFirstStep + i − 1, so the eight steps use eight
    // consecutive numbers.
    for (int i = 1; i <= 8; ++i)
        L_Step[i]->setText(s.text(maintext::kFirstStep + i - 1));
    Btn_Info->setToolTip(s.text(maintext::kInfoHint));
    Btn_Opz->setToolTip(s.text(maintext::kOptionsHint));
    Btn_Close->setToolTip(s.text(maintext::kCloseHint));
    Btn_New->setText(s.text(maintext::kNewButton));
    Btn_Open->setText(s.text(maintext::kOpenButton));
    Btn_CreateBin->setText(s.text(maintext::kUpdateButton));
    Btn_Prm_Gen->setText(s.text(maintext::kParametersButton));
    Btn_Modbus_Set_Access->setText(s.text(maintext::kRulesButton));
    Btn_New->setToolTip(s.text(maintext::kNewHint));
    Btn_Open->setToolTip(s.text(maintext::kOpenHint));
    Btn_Prm_Gen->setToolTip(s.text(maintext::kParametersHint));
    Btn_Modbus_Set_Access->setToolTip(s.text(maintext::kRulesHint));
    Btn_CreateBin->setToolTip(s.text(maintext::kUpdateHint));
    Btn_PROFIBUS_Error_Diagnosis->setText(s.text(maintext::kDiagnosisButton));
    Btn_PROFIBUS_Error_Diagnosis->setToolTip(s.text(maintext::kDiagnosisHint));
    Btn_GSD_EDS->setText(s.text(maintext::kGsdButton));
    Btn_GSD_EDS->setToolTip(s.text(maintext::kGsdHint));
    LL_Update->setText(s.text(maintext::kNewVersion));
    updateProjectLines();
}

void TFSintaroFirmWare::updateProjectLines()
{
    const AppState &s = appState();
    if (s.projectActive()) {
        L_Name_Conf->setText(s.text(maintext::kProjectOpened));
        L_Name_Conf_L2->setText(s.Proj_Name);
    } else {
        L_Name_Conf->setText(s.text(maintext::kNoProject));
        L_Name_Conf_L2->setText(s.text(maintext::kNoProjectHint));
    }
}

void TFSintaroFirmWare::Change_Language()
{
    Set_Lang();
    if (!FNew_Project)
        return; // the dialogs take their texts when they are made
    FNew_Project->Set_Lang();
    FOpenConf->Set_Lang();
    FSoftOptions->Set_Lang();
    FBoot->Set_Lang();
    FParGen->Set_Lang();
    FSetAccess->Set_Lang();
    FSetDiagnosis->Set_Lang();
}

// With no active project the type counts as 0, which gives the full layout. A parameter file that
// cannot be read shows its error and gives nullopt.
std::optional<int> TFSintaroFirmWare::activeHardwareType()
{
    const AppState &s = appState();
    if (!s.projectActive())
        return 0;
    QString error;
    const std::optional<int> type = readHardwareType(s.File_ParGen, &error);
    if (!type)
        messages().error(error);
    return type;
}

void TFSintaroFirmWare::Load_Configuration()
{
    // Sel_Hard is reset first, so after a failed read it is 0 while the layout stays as it was.
    Sel_Hard = 0;
    const std::optional<int> type = activeHardwareType();
    if (!type)
        return; // reported; the layout stays as it was
    Sel_Hard = *type;
    // Type 0 selects the full layout; any other type selects the short one.
    applyLayout(Sel_Hard == 0);
}

// A failed read has already been shown, and it counts here as type 0.
int TFSintaroFirmWare::Get_Hardware_Type()
{
    return activeHardwareType().value_or(0);
}

void TFSintaroFirmWare::Create_New_Project()
{
    // The project lines change only when the dialog was accepted; Btn_Click reloads the layout
    // either way.
    if (FNew_Project && FNew_Project->exec() == QDialog::Accepted)
        updateProjectLines();
}

void TFSintaroFirmWare::Open_Project()
{
    if (!FOpenConf || FOpenConf->exec() != QDialog::Accepted)
        return;
    AppState &s = appState();
    // Name_Conf holds the entry last chosen in the list, which becomes the active project.
    openProject(s, FOpenConf->Name_Conf);
    updateProjectLines();
}

void TFSintaroFirmWare::Update_Device()
{
    // A compile or write error has been shown; the update dialog stays closed.
    if (!compileAndWriteActiveProjectImage())
        return;
    const int type = Get_Hardware_Type();
    if (!FBoot)
        return;
    // The boot dialog has two forms: form 1 for hardware type 1 and form 0 for every other type,
    // including a failed read.
    FBoot->Form_Type = type == 1 ? 1 : 0;
    FBoot->exec();
}

// One slot serves all ten buttons, told apart by sender(). New, Open, Close, Info and Options work
// without a project; every other button needs an active project and shows a refusal otherwise.
void TFSintaroFirmWare::Btn_Click()
{
    QObject *b = sender();
    if (b == Btn_New) {
        Create_New_Project();
        Load_Configuration();
        return;
    }
    if (b == Btn_Open) {
        Open_Project();
        Load_Configuration();
        return;
    }
    if (b == Btn_Close) {
        close();
        return;
    }
    if (b == Btn_Info) {
        if (FAbout)
            FAbout->exec();
        return;
    }
    if (b == Btn_Opz) {
        if (FSoftOptions && FSoftOptions->exec() == QDialog::Accepted) {
            QString error;
            // Accepted options are saved at once, unless this run gave up saving because of a
            // broken settings file or a workspace in use. The update timer then follows the new
            // internet options.
            if (m_saveSettings && !Save_Setting(appState(), &error))
                messages().error(error);
            switchUpdateTimer();
        }
        return;
    }
    if (!appState().projectActive()) {
        messages().error(appState().text(maintext::kProjectNotValid));
        return;
    }
    if (b == Btn_Prm_Gen) {
        if (FParGen)
            FParGen->execForProject();
        Load_Configuration(); // the hardware type may have changed
        return;
    }
    if (b == Btn_Modbus_Set_Access) {
        if (FSetAccess)
            FSetAccess->execForProject();
        return;
    }
    if (b == Btn_PROFIBUS_Error_Diagnosis) {
        if (FSetDiagnosis)
            FSetDiagnosis->execForProject();
        return;
    }
    if (b == Btn_GSD_EDS) {
        Create_GSD_File(this);
        return;
    }
    if (b == Btn_CreateBin)
        Update_Device();
}

void TFSintaroFirmWare::L_NexaroClick()
{
    openInBrowser(makerHomePage());
}

void TFSintaroFirmWare::LL_UpdateLinkClick()
{
    // The link stays empty until a check has reported a newer version.
    if (!m_updateLink.isEmpty())
        openInBrowser(QUrl(m_updateLink));
}

// The timer runs only when internet use and update checks are both on; turning either off also
// aborts a check under way. A timer that is already running is not restarted, so its interval
// keeps counting.
void TFSintaroFirmWare::switchUpdateTimer()
{
    const AppState &s = appState();
    if (s.En_Internet && s.En_Update_Check) {
        if (!Timer_Update->isActive())
            Timer_Update->start();
    } else {
        Timer_Update->stop();
        m_checker->abort();
    }
}

void TFSintaroFirmWare::Timer_UpdateTimer()
{
    // One check at a time; the timer goes on when the answer is in.
    Timer_Update->stop();
    // The timer is started again by versionCheckFinished through switchUpdateTimer.
    m_checker->start();
}

void TFSintaroFirmWare::versionCheckFinished(bool newer, const QString &linkUrl)
{
    if (newer) {
        m_updateLink = linkUrl;
        LL_Update->setTextFormat(Qt::RichText);
        LL_Update->setText(updateLinkHtml(linkUrl, appState().text(maintext::kNewVersion)));
        LL_Update->show();
    } else {
        LL_Update->hide();
    }
    // After the first look, every two hours.
    Timer_Update->setInterval(2 * 60 * 60 * 1000);
    // The timer was stopped when the check began, so this restarts it with the two-hour interval,
    // but only if the options still allow checks.
    switchUpdateTimer();
}

void TFSintaroFirmWare::FormClose()
{
    QString error;
    if (m_saveSettings && !Save_Setting(appState(), &error))
        messages().error(error);
}

void TFSintaroFirmWare::showEvent(QShowEvent *event)
{
    // Only a show requested by the program centres the window. A spontaneous one from the window
    // system, such as a restore, keeps the window where it was.
    if (!event->spontaneous())
        centreOnScreen(this);
    QWidget::showEvent(event);
}

void TFSintaroFirmWare::closeEvent(QCloseEvent *event)
{
    // Closing always goes ahead; a failed save is shown but does not stop it.
    FormClose();
    event->accept();
}

} // namespace sintaro
