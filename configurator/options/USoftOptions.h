#pragma once
// The software options dialog: language, internet connection and version
// check, table behaviour.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace sintaro {

class ClickableLabel;
class VersionChecker;

// Catalogue texts of the options dialog.
namespace optionstext {
inline constexpr int kCaption = 300;          // "Software Options"
inline constexpr int kDescription = 301;      // "Software Options"
inline constexpr int kLanguageTab = 302;      // "Language"
inline constexpr int kConnectionTab = 303;    // "Connection Options"
inline constexpr int kSelectedLanguage = 304; // "Selected Language : "
inline constexpr int kPage = 305;             // "Page "
inline constexpr int kPageOf = 306;           // " / "
inline constexpr int kPrevButton = 307;       // "Previous"
inline constexpr int kNextButton = 308;       // "Next"
inline constexpr int kEnableInternet = 309;   // "Enable Internet Connection"
inline constexpr int kCheckAtStart = 310;     // "Check Software Update at Start of Program"
inline constexpr int kCheckButton = 311;      // "Check Available Update"
inline constexpr int kOkButton = 312;         // "OK"
inline constexpr int kCancelButton = 313;     // "Cancel"
inline constexpr int kNewVersion = 314;       // "New Version Available. Click Here for more Details"
inline constexpr int kNoUpdate = 315;         // "No Update Available"
// "Do you want to change the Language from " OLD " to " NEW "?"
inline constexpr int kChangeLanguage = 316;
inline constexpr int kChangeLanguageTo = 317;
inline constexpr int kChangeLanguageEnd = 318;
inline constexpr int kSettingsTab = 319;      // "Software Settings"
inline constexpr int kEnterJumps = 320;       // "Jump into next field in the tables by pressing the Enter Key"
inline constexpr int kDoubleClickSizes = 321; // "Enable Auto Size of Table Columns by Double Click"
} // namespace optionstext

class TFSoftOptions : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSlots = 6;

    explicit TFSoftOptions(QWidget *parent = nullptr);
    ~TFSoftOptions() override;

    void Set_Lang();
    // What happens each time the dialog is shown (called by showEvent).
    void FormShow();
    void Create_Lang_List();
    void Update_Lang_Page(int Num_Page);

    // The checker behind Btn_Check_Update (tests point it at their own server).
    VersionChecker *versionChecker() const { return m_checker; }

    QStringList SL_Languages; // file names, sorted
    int Show_Page = 1;
    QString Language_In_Use;  // becomes Lang_Name on OK

    QWidget *P_Title, *P_Buttons;
    QLabel *L_SW_Code, *L_SW_Desc;
    QTabWidget *PC_Options;
    QWidget *TS_Language, *TS_Con_Options, *TS_Soft_Settings;
    QLabel *L_Sel_Lang, *L_Page_Lang;
    ClickableLabel *I_L[kSlots + 1]; // I_L1 .. I_L6 at 1 .. 6
    ClickableLabel *L_L[kSlots + 1]; // L_L1 .. L_L6 at 1 .. 6
    QPushButton *Btn_Prev, *Btn_Next;
    QCheckBox *CB_En_Con, *CB_Update;
    QPushButton *Btn_Check_Update;
    QLabel *LL_Check_Update;
    QCheckBox *CB_Soft_Set_Jump_Table, *CB_DoubleClick_Auto_Size;
    QPushButton *Btn_OK, *Btn_Cancel;

signals:
    // A language was chosen: the catalogue holds its texts now, and every
    // window should show them (the main window runs Change_Language).
    void languageChanged();

public slots:
    void Btn_NextClick();
    void LangClick();
    void Update_CheckBox();
    void Btn_Check_UpdateClick();
    void LL_Check_UpdateLinkClick(const QString &link);
    void Btn_OKClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void chooseLanguage(int slot);
    void showVariableLines();
    void showFlag(int slot, const QString &name);
    void onVersionChecked(bool newer, const QString &linkUrl);

    VersionChecker *m_checker;
    bool m_pageShown = false;
};

} // namespace sintaro
