#pragma once
// The rule table editor: the read table and the write table of the active
// project, edited in two grids and saved to sdo.xml after the rule check.
// Beside the row buttons, Try plays the converter's Modbus master on a
// chosen port with the tables as they are: each rule's answer is shown in its
// row, the input bytes the answers fill in the process-image map.
//
// The window composes its parts: the grids (RuleTableEditor), Try with its
// results, hints and counters (TrialPanel, RuleCounts), the Line tab
// (TrialLineTab) and the map (ProcessImageView).
#include "access_rules/AccessRules.h"
#include "access_rules/PortDialog.h"
#include "access_rules/TrialLineTab.h"
#include "modbus_trial/TrialCounters.h"
#include "modbus_trial/TrialRules.h"

#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace sintaro {

class ProcessImageView;
class RuleTableEditor;
class SerialPortBox;
class TFFindSlaves;
class TrialPanel;
namespace trial {
class TrialRunner;
}

// Catalogue texts of the editor's window: its title, the row buttons and
// their hints, the table tabs.
namespace editortext {
inline constexpr int kTitle = 600;
inline constexpr int kDescription = 601;
inline constexpr int kOk = 602;          // "OK"
inline constexpr int kCancel = 603;      // "Cancel"
inline constexpr int kDeleteRow = 604;
inline constexpr int kInsertRow = 605;
inline constexpr int kCopyRow = 606;
inline constexpr int kPasteRow = 607;
inline constexpr int kOkHint = 608;
inline constexpr int kCancelHint = 609;
inline constexpr int kDeleteRowHint = 610;
inline constexpr int kInsertRowHint = 611;
inline constexpr int kCopyRowHint = 612;
inline constexpr int kPasteRowHint = 613;
} // namespace editortext

class TFSetAccess : public PortDialog {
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
    // Try: starts trying the rules on the chosen port, or stops.
    void Btn_TryClick();
    // Starts trying the rules as the grids hold them now, pass after pass
    // until stopped; false (after showing why) when nothing runs.
    bool startTrial();
    // Stops trying and releases the port. The rows keep the last results;
    // the map's live values go.
    void stopTrial();
    bool isTrying() const;
    trial::TrialRunner *trialRunner() const;
    // What a rule's row shows of its last result (its hint, and the line
    // under the grid while it is the current row); "" before any.
    QString trialRowText(RuleTableKind kind, int row) const;
    // The passes ended since the last Try.
    int trialPasses() const;
    // The counts of a rule since the last Try (or since its request last
    // changed in the tables); nullptr before any.
    const trial::TrialCount *trialCount(RuleTableKind kind, int row) const;
    // The counts of every rule tried, added up.
    trial::TrialCount trialTotals() const;

    // The Line tab: the frames of the line while Try runs, one line each
    // as the frame log writes them. The last kLineRows are held, also
    // while the display is paused; the display shows at most as many.
    static constexpr int kLineRows = TrialLineTab::kRows;
    QStringList heldLineFrames() const;
    QStringList shownLineFrames() const;
    bool lineFramesPaused() const;
    void setLineFramesPaused(bool paused);
    // Puts the frames shown on the clipboard as text.
    void copyLineFrames();

    // Find Slaves...: which IDs answer on the line and at which settings,
    // on the port chosen for Try (the trial stops first).
    void Btn_Find_SlavesClick();
    TFFindSlaves *findSlavesDialog();

    // The grids' contents as rule tables, and back.
    AccessRuleTables tables() const;
    void setTables(const AccessRuleTables &tables);
    // The grid of a table, and the grid column of a field (-1 when the
    // table has no such field).
    QTableWidget *grid(RuleTableKind kind) const;
    static int fieldColumn(RuleTableKind kind, RuleField field);
    // The column-title hint of a visible column (c counts visible columns).
    QString titleHint(RuleTableKind kind, int visibleColumn) const;
    // The grid of the table tab showing (the read table while neither shows).
    QTableWidget *showingGrid() const;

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
    // Trying the rules on the line: the port, Try / Stop, and under the
    // tabs (shown from the first Try of a showing) the current row's result
    // and what the last pass found.
    SerialPortBox *CB_Trial_Port;
    QPushButton *Btn_Try;
    QWidget *P_Trial;
    QLabel *L_Trial_Result;
    // Beside the pass's summary: the counts of every rule since Try.
    QLabel *L_Trial_Counters;
    QPlainTextEdit *M_Trial_Summary;
    QPushButton *Btn_Find_Slaves;
    // The fourth tab: the frames on the line, with Pause and Copy.
    QWidget *TS_Trial_Line;
    QPlainTextEdit *M_Trial_Line;
    QPushButton *Btn_Line_Pause;
    QPushButton *Btn_Line_Copy;
    QLabel *L_Line_Paused;

    // True when the tables hold other rules than were loaded.
    bool hasUnsavedChanges() const;
    // Cancel, Escape and the window's close: after a change, asks first.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    // Stops trying: every way out frees the port.
    void endPortWork() override;

private:
    AccessRuleTables m_shownTables; // as loaded
    void layOutColumns();
    void resetTables();
    bool showingReadTable() const;
    void attachProcessImageView();
    void refreshProcessImage();
    // Grows the dialog, once a showing, until the map shows both areas.
    void fitProcessImage();
    QTimer *m_processImageTimer = nullptr;
    bool m_processImageFitted = false;

    RuleTableEditor *m_tableEditor = nullptr;
    TrialLineTab *m_lineTab = nullptr;
    TrialPanel *m_trial = nullptr;
    TFFindSlaves *m_findSlaves = nullptr;
};

} // namespace sintaro
