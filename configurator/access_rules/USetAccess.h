#pragma once
// The rule table editor: the read table and the write table of the active
// project, edited in two grids and saved to sdo.xml after the rule check.
// Beside the row buttons, Try plays the converter's Modbus master on a
// chosen port with the tables as they are: each rule's answer is shown in its
// row, the input bytes the answers fill in the process-image map.
#include "access_rules/AccessRules.h"
#include "access_rules/PortDialog.h"
#include "modbus_trial/TrialCounters.h"
#include "modbus_trial/TrialLine.h"
#include "modbus_trial/TrialRules.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QStringList>

#include <deque>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace sintaro {

class ProcessImageView;
class SerialPortBox;
class TFFindSlaves;
namespace trial {
struct LineFrame;
class TrialRunner;
}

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
    trial::TrialRunner *trialRunner() const { return m_runner; }
    // What a rule's row shows of its last result (its hint, and the line
    // under the grid while it is the current row); "" before any.
    QString trialRowText(RuleTableKind kind, int row) const;
    // The passes ended since the last Try.
    int trialPasses() const { return m_trialPasses; }
    // The counts of a rule since the last Try (or since its request last
    // changed in the tables); nullptr before any.
    const trial::TrialCount *trialCount(RuleTableKind kind, int row) const;
    // The counts of every rule tried, added up.
    trial::TrialCount trialTotals() const;

    // The Line tab: the frames of the line while Try runs, one line each
    // as the frame log writes them. The last kLineRows are held, also
    // while the display is paused; the display shows at most as many.
    static constexpr int kLineRows = 500;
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

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Stops trying: every way out frees the port.
    void endPortWork() override;

private:
    QTableWidget *makeGrid(RuleTableKind kind, QWidget *page, const QString &name);
    void layOutColumns();
    void resetTables();
    void fillPositionLists();
    QTableWidget *showingGrid() const;
    bool showingReadTable() const;
    void attachProcessImageView();
    void refreshProcessImage();
    // Grows the dialog, once a showing, until the map shows both areas.
    void fitProcessImage();
    QTimer *m_processImageTimer = nullptr;
    bool m_processImageFitted = false;

    void buildTrialControls();
    void setTrialLang();
    void updateTryButton();
    void onRuleTried(const trial::TrialResult &result);
    void onPassFinished(const QList<trial::TrialResult> &results);
    void onTrialFinished();
    void onLineLost(const QString &reason);
    // After an edit, the next pass tries the tables as they are then.
    void restartWithEditedTables();
    // The rules to try in the grids now, with the rows left out marked.
    QList<trial::TrialRule> rulesToTry();
    void clearTrialResults();
    // The map's live bytes from the last result of every read rule: an
    // answer's bytes are live, a failed rule's bytes are marked not live.
    void refreshLiveBytes();
    void markRow(RuleTableKind kind, int row);
    void showCurrentTrialRow();
    QString resultText(const trial::TrialResult &result) const;
    void countResult(const trial::TrialResult &result);
    void showTotals();

    void buildLinePanel();
    void setLineLang();
    void onLineFrame(const trial::LineFrame &frame);
    void showLineFrames();
    void clearLineFrames();

    trial::TrialRunner *m_runner = nullptr;
    trial::LineSettings m_trialSettings;
    // The last result of each rule, and the rows the check leaves out, by
    // table and row.
    QHash<QPair<int, int>, trial::TrialResult> m_trialResults;
    QHash<QPair<int, int>, QString> m_notTried;
    QMap<int, quint8> m_liveBytes;
    int m_trialPasses = 0;
    bool m_tablesEditedWhileTrying = false;
    bool m_restarting = false;
    // Each rule's counts, with the rule as it was sent, by table and row.
    struct RuleCount {
        trial::TrialRule rule;
        trial::TrialCount count;
    };
    QHash<QPair<int, int>, RuleCount> m_counts;

    // The frames held for the Line tab, the last kLineRows, oldest first;
    // how many of the last are not yet shown; how many came since Pause.
    std::deque<QString> m_lineHeld;
    int m_lineUnshown = 0;
    int m_lineSincePause = 0;
    QTimer *m_lineTimer = nullptr;
    // Frame times count from Try, across the restarts an edit makes.
    QElapsedTimer m_lineClock;
    qint64 m_lineOffsetUs = 0;
    TFFindSlaves *m_findSlaves = nullptr;
};

} // namespace sintaro
