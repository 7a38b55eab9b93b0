#pragma once
// The configurator's main window: the step buttons and the hub of every dialog.
#include <QString>
#include <memory>
#include <optional>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;

namespace sintaro {

class ClickableLabel;
class TFAbout;
class TFNew_Project;
class TFOpenConf;
class TFSetDiagnosis;
class TFParGen;
class TFSetAccess;
class TFSoftOptions;
class VersionChecker;
class TFBoot;
class WorkspaceLock;

// Catalogue texts of the main window.
namespace maintext {
inline constexpr int kBegin = 0;            // "Begin"
inline constexpr int kFirstStep = 1;        // 1 to 8: "Step 1" .. "Step 8"
inline constexpr int kNoProject = 9;        // "None Configuration Opened "
inline constexpr int kNoProjectHint = 10;   // "Use Step1 to open or create new configuration"
inline constexpr int kProjectOpened = 11;   // "Opened Configuration of the Converter : "
inline constexpr int kInfoHint = 12;        // "Information"
inline constexpr int kOptionsHint = 13;     // "Options"
inline constexpr int kCloseHint = 14;       // "Close Configurator"
inline constexpr int kNewButton = 15;       // "New Configuration"
inline constexpr int kOpenButton = 16;      // "Open Configuration"
inline constexpr int kUpdateButton = 17;    // "Update Device UDP"
inline constexpr int kProjectNotValid = 18; // "Error! Project not Valid"
inline constexpr int kNewVersion = 19;      // "New Version Available. Click Here for more Details"
inline constexpr int kParametersButton = 20; // "Set Communication"
inline constexpr int kRulesButton = 21;      // "Modbus Set Access"
inline constexpr int kNewHint = 22;          // "Create a new configuration for the device"
inline constexpr int kOpenHint = 23;         // "Open an exists configuration"
inline constexpr int kParametersHint = 24;   // "Set the main parameters of Protocols"
inline constexpr int kRulesHint = 25;        // "Set the Modbus Master Rules"
inline constexpr int kUpdateHint = 26;       // "Update the actual Firmware and/or Configuration in the device"
inline constexpr int kDiagnosisButton = 27;  // "Error/Diagnosis"
inline constexpr int kDiagnosisHint = 28;    // "Set the Modbus Slaves to check by PROFIBUS"
inline constexpr int kGsdButton = 29;        // "GSD File"
inline constexpr int kGsdHint = 30;          // "Create the PROFIBUS GSD file for Actual Configuration"
// The question at a start on a workspace that another configurator holds.
inline constexpr int kWorkspaceInUseQuestion = 998; // "Do you want to quit this configurator? ..."
inline constexpr int kWorkspaceInUse = 999;         // "Another configurator is using this workspace. Its lock file: "
} // namespace maintext

class TFSintaroFirmWare : public QWidget {
    Q_OBJECT
public:
    // `programPath` is the folder beside which the workspace lives; empty
    // means the folder of the executable.
    explicit TFSintaroFirmWare(const QString &programPath = QString(), QWidget *parent = nullptr);
    ~TFSintaroFirmWare() override;

    // Creates the dialogs, hidden, in the start-up order.
    void createDialogs();

    void Set_Lang();
    void Change_Language();
    void Load_Configuration();
    int Get_Hardware_Type();
    void Update_Device();
    void Create_New_Project();
    void Open_Project();

    // The start was on a workspace that another configurator holds, and the
    // user chose to quit: the program ends without showing this window.
    bool quitAtStart() const { return m_quitAtStart; }
    // Whether this run writes Sintaro.xml (at close and after the options
    // dialog): not while another configurator holds the workspace, nor
    // when a broken settings file could not be kept aside.
    bool savesSettings() const { return m_saveSettings; }

    // Lays the controls out: full (six steps) or reduced (five steps).
    void applyLayout(bool full);
    bool fullLayout() const { return m_fullLayout; }

    int Sel_Hard = 0;

    // Controls, named as in the window's resources.
    QLabel *L_SW_Code, *L_SW_Desc, *L_Begin, *L_Name_Conf, *L_Name_Conf_L2;
    QFrame *Shape1, *Shape2;
    QPushButton *Btn_Info, *Btn_Opz, *Btn_Close;
    QLabel *L_Step[9]; // L_Step_1 .. L_Step_8 at 1 .. 8
    QPushButton *Btn_New, *Btn_Open, *Btn_Prm_Gen, *Btn_Modbus_Set_Access,
        *Btn_PROFIBUS_Error_Diagnosis, *Btn_GSD_EDS, *Btn_CreateBin;
    ClickableLabel *L_Nexaro;
    ClickableLabel *LL_Update;
    QTimer *Timer_Update;

    // Dialogs, created once by createDialogs().
    TFNew_Project *FNew_Project = nullptr;
    TFOpenConf *FOpenConf = nullptr;
    TFAbout *FAbout = nullptr;
    TFSoftOptions *FSoftOptions = nullptr;
    TFParGen *FParGen = nullptr;
    TFSetAccess *FSetAccess = nullptr;
    TFSetDiagnosis *FSetDiagnosis = nullptr;
    TFBoot *FBoot = nullptr;

public slots:
    void Btn_Click();
    void L_NexaroClick();
    void LL_UpdateLinkClick();
    void Timer_UpdateTimer();
    void versionCheckFinished(bool newer, const QString &linkUrl);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateProjectLines();
    void startUp(const QString &programPath);
    void FormClose();
    // The active project's hardware type; a broken ParGen.xml is reported and gives nothing.
    std::optional<int> activeHardwareType();
    // Runs the version-check timer exactly while both options allow it.
    void switchUpdateTimer();

    bool m_fullLayout = true;
    bool m_quitAtStart = false;
    bool m_saveSettings = true;
    std::unique_ptr<WorkspaceLock> m_workspaceLock;
    QString m_updateLink;
    VersionChecker *m_checker = nullptr;
public:
    VersionChecker *versionChecker() const { return m_checker; }
};

} // namespace sintaro
