#pragma once
// Try in the rule editor: plays the converter's Modbus master on the chosen
// port with the tables as they are, pass after pass until stopped. Each
// rule's result is shown in its row (colour and hint) and under the tabs,
// with the pass's summary and hints and the counters; the input bytes the
// answers fill show live in the process-image map.
#include "access_rules/AccessRules.h"
#include "access_rules/RuleCounts.h"
#include "modbus_trial/TrialLine.h"
#include "modbus_trial/TrialRules.h"

#include <QHash>
#include <QMap>
#include <QObject>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;

namespace sintaro {

class SerialPortBox;
class TFSetAccess;
class TrialLineTab;
namespace trial {
class TrialRunner;
}

// Catalogue texts of trying the rules on the line.
namespace trytext {
inline constexpr int kFindSlaves = 731;     // "Find Slaves..."
inline constexpr int kFindSlavesHint = 732;
inline constexpr int kTry = 934;
inline constexpr int kTryHint = 935;
inline constexpr int kStop = 936;           // "Stop"
inline constexpr int kStopHint = 937;
inline constexpr int kPortHint = 938;
inline constexpr int kPortNotOpened = 939;  // "The port cannot be opened: "
inline constexpr int kPass = 992;
inline constexpr int kValues = 993;
inline constexpr int kAnswerTime = 994;     // "Answer time %1 ms (time-out %2 ms)"
inline constexpr int kNothingToTry = 995;
inline constexpr int kAllAnswered = 996;
inline constexpr int kLineLost = 997;
} // namespace trytext

class TrialPanel : public QObject {
    Q_OBJECT
public:
    // Puts the port, Try and Find Slaves right of the editor's row buttons
    // and makes the result panel (P_Trial, for the editor to place under
    // the tabs). The frames of the line go to `lineTab`.
    TrialPanel(TFSetAccess *editor, TrialLineTab *lineTab);

    void setLang();
    // Stop is always there while trying; Try needs a port.
    void updateButtons();
    // Before a showing: stopped, no results, the panel hidden.
    void reset();
    // The ports listed, with those linked in the program's folder.
    void refreshPorts(const QString &progPath);

    void toggle();
    bool start();
    void stop();
    bool isTrying() const;
    trial::TrialRunner *runner() const { return m_runner; }
    // After an edit of the tables (not of the row numbers): a row whose
    // request changed loses its result, hint and live bytes at once (once
    // the edits of this event have landed); the next pass sends the tables
    // as they are then.
    void noteTablesEdited();

    QString rowText(RuleTableKind kind, int row) const;
    int passes() const { return m_passes; }
    const trial::TrialCount *count(RuleTableKind kind, int row) const;
    trial::TrialCount totals() const;

    SerialPortBox *CB_Trial_Port;
    QPushButton *Btn_Try;
    QPushButton *Btn_Find_Slaves;
    QWidget *P_Trial;
    QLabel *L_Trial_Result;
    QLabel *L_Trial_Counters;
    QPlainTextEdit *M_Trial_Summary;

private:
    void onRuleTried(const trial::TrialResult &result);
    void onPassFinished(const QList<trial::TrialResult> &results);
    void onTrialFinished();
    void onLineLost(const QString &reason);
    // After an edit, the next pass tries the tables as they are then.
    void restartWithEditedTables();
    // The results of the rows whose request the edit changed go; those
    // that only moved in the input area are placed anew.
    void dropChangedResults();
    // The rules to try in the grids now, with the rows left out marked.
    QList<trial::TrialRule> rulesToTry();
    void clearResults();
    // The map's live bytes from the last result of every read rule: an
    // answer's bytes are live, a failed rule's bytes are marked not live.
    void refreshLiveBytes();
    void markRow(RuleTableKind kind, int row);
    void showCurrentRow();
    QString resultText(const trial::TrialResult &result) const;
    void countResult(const trial::TrialResult &result);
    void showTotals();

    TFSetAccess *m_editor;
    TrialLineTab *m_lineTab;
    trial::TrialRunner *m_runner = nullptr;
    trial::LineSettings m_settings;
    // The last result of each rule, and the rows the check leaves out.
    QHash<RuleRowKey, trial::TrialResult> m_results;
    QHash<RuleRowKey, QString> m_notTried;
    // The request of each row as the grids ask it now: a result of another
    // (sent before an edit) is no longer the row's.
    QHash<RuleRowKey, trial::TrialRule> m_asked;
    QTimer *m_editTimer = nullptr;
    QMap<int, quint8> m_liveBytes;
    int m_passes = 0;
    bool m_tablesEdited = false;
    bool m_restarting = false;
    RuleCounts m_counts;
};

} // namespace sintaro
