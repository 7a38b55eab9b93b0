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
