#pragma once
// The rule table editor: the read table and the write table of the active
// project, edited in two grids and saved to sdo.xml after the rule check.
#include "access_rules/AccessRules.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace sintaro {

class ProcessImageView;

class TFSetAccess : public QDialog {
    Q_OBJECT
public:
    explicit TFSetAccess(QWidget *parent = nullptr);

    // Loads the project's files into the tables (ParGen.xml, then sdo.xml)
    // and shows the dialog modally. When a file cannot be loaded, the error
    // is shown and the dialog does not open (result Rejected).
    int execForProject();

    void Set_Lang();
    // Reads ParGen.xml and sdo.xml into the grids; false (after showing the
    // error) when a file cannot be loaded whole.
    bool FormShow();
    // Runs the rule check on the grids; shows the fault's message.
    bool Controllo_dati();
    // OK: check, save, close.
    void bitbtn1Click();
    void Btn_DelRowClick();
    void Btn_InsertRowClick();
    void Btn_CopyRowClick();
    void Btn_PasteRowClick();

    // The grids' contents as rule tables, and back.
    AccessRuleTables tables() const;
    void setTables(const AccessRuleTables &tables);
    // The grid of a table, and the grid column of a field (-1 when the
    // table has no such field).
    QTableWidget *grid(RuleTableKind kind) const;
    static int fieldColumn(RuleTableKind kind, RuleField field);
    // The column-title hint of a visible column (c counts visible columns).
    QString titleHint(RuleTableKind kind, int visibleColumn) const;

    int Hardware_Type = 0;
    int NByte_IN = kMaxProfibusDataBytes;
    int NByte_OUT = kMaxProfibusDataBytes;
    bool Do_Copy_In_Read = false;
    bool Do_Copy_In_Write = false;
    QStringList Hint_Modbus_Set_Access_Read;
    QStringList Hint_Modbus_Set_Access_Write;

    QWidget *P_Title;
    QLabel *L_SW_Code;
    QLabel *L_SW_Desc;
    QTabWidget *PageControl1;
    QWidget *TS_Modbus_Read;
    QWidget *TS_Modbus_Write;
    QTableWidget *ACG_Modbus_Read;
    QTableWidget *ACG_Modbus_Write;
    QWidget *P_Button;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;
    QPushButton *Btn_DelRow;
    QPushButton *Btn_InsRow;
    QPushButton *Btn_CopyRow;
    QPushButton *Btn_PasteRow;
    // The third tab: which rule fills which PROFIBUS byte, following the
    // tables as they are edited.
    QWidget *TS_Process_Image;
    ProcessImageView *Process_Image_View;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QTableWidget *makeGrid(RuleTableKind kind, QWidget *page, const QString &name);
    void layOutColumns();
    void resetTables();
    void fillPositionLists();
    QTableWidget *showingGrid() const;
    bool showingReadTable() const;
    void attachProcessImageView();
    void refreshProcessImage();
    QTimer *m_processImageTimer = nullptr;
};

} // namespace sintaro
