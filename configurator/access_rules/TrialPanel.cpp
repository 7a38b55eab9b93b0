/*
 * Runs the rule editor's Try: a TrialRunner sends the grids' rules on the chosen port pass after
 * pass, and each ruleTried result is checked against m_asked, kept in m_results, counted, and
 * shown in its row's number cell, in the line under the tabs and in the map's live bytes.
 * rulesToTry also fills m_notTried with the rows the check sets aside, which markRow and rowText
 * show in place of a result. An edit of the tables goes through noteTablesEdited: a zero-delay
 * timer runs dropChangedResults once the edits of that event have landed, and while trying, the
 * next passFinished schedules restartWithEditedTables. clearResults must run before rulesToTry,
 * since it empties m_notTried.
 */
#include "TrialPanel.h"

#include "access_rules/TrialLineTab.h"
#include "access_rules/USetAccess.h"
#include "common/Messages.h"
#include "common/platform/SerialPorts.h"
#include "modbus_trial/TrialProject.h"
#include "modbus_trial/TrialReport.h"
#include "modbus_trial/TrialRunner.h"
#include "process_image/ProcessImageView.h"
#include "state/AppState.h"
#include "widgets/SerialPortList.h"
#include "widgets/Widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace sintaro {
namespace {

// The colours of a row's number after a try: answered, refused or garbled,
// silent, left out by the check.
QColor trialColour(const trial::TrialResult &result)
{
    // Exception and BadReply break out to the last return, so they share one colour with any
    // outcome not listed here.
    switch (result.outcome) {
    case trial::Outcome::Ok:
        return QColor(0xb9, 0xe4, 0xb5);
    case trial::Outcome::Timeout:
        return QColor(0xff, 0xd8, 0x9b);
    case trial::Outcome::Exception:
    case trial::Outcome::BadReply:
        break;
    }
    return QColor(0xf6, 0xb3, 0xb3);
}
// Used by markRow for rows in m_notTried that have no result; a result always wins over this
// colour.
const QColor kNotTriedColour(0xd0, 0xd0, 0xd0);

// Two requests alike on the line: a result of one is a result of the other.
bool sameRequest(const trial::TrialRule &a, const trial::TrialRule &b)
{
    // Compares what goes on the wire but not span or swap, which only decide where the answer's
    // bytes land; a rule that only moved in the input area still counts as the same request, and
    // its bytes are rebuilt by the callers.
    return a.table == b.table && a.row == b.row && a.slave == b.slave && a.function == b.function
           && a.address == b.address && a.points == b.points && a.bitRule == b.bitRule;
}

// Keys each rule by table and row; if two rules share a key, QHash::insert keeps the later one.
QHash<RuleRowKey, trial::TrialRule> byRow(const QList<trial::TrialRule> &rules)
{
    QHash<RuleRowKey, trial::TrialRule> rows;
    for (const trial::TrialRule &r : rules)
        rows.insert(ruleRowKey(r.table, r.row), r);
    return rows;
}

} // namespace

// Parented to the editor, so Qt deletes the panel with it; the port box and buttons go onto
// editor->P_Button, and the result panel P_Trial starts hidden.
TrialPanel::TrialPanel(TFSetAccess *editor, TrialLineTab *lineTab)
    : QObject(editor), m_editor(editor), m_lineTab(lineTab)
{
    // Right of the row buttons, which end at 716; within the first width.
    // The list opens as wide as its longest entry, so the box can be narrow.
    QWidget *buttons = editor->P_Button;
    CB_Trial_Port = new SerialPortBox(QStringLiteral("CB_Trial_Port"), buttons);
    place(CB_Trial_Port, 726, 8, 124, 24);
    Btn_Try = new PictureButton(QStringLiteral("Btn_Try"), Picture::Search, buttons);
    place(Btn_Try, 856, 6, 84, 28);
    Btn_Find_Slaves = new PictureButton(QStringLiteral("Btn_Find_Slaves"), Picture::Search, buttons);
    Btn_Find_Slaves->setIconSize(QSize(16, 16));
    place(Btn_Find_Slaves, 946, 6, 116, 28);
    // Neither button may become the default, so Enter does not start or stop a trial by surprise.
    for (QPushButton *b : {Btn_Try, Btn_Find_Slaves}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(Btn_Try, &QPushButton::clicked, this, &TrialPanel::toggle);
    connect(Btn_Find_Slaves, &QPushButton::clicked, editor, &TFSetAccess::Btn_Find_SlavesClick);
    // A change of port list or choice re-decides which buttons are enabled.
    connect(CB_Trial_Port, &QComboBox::currentIndexChanged, this, &TrialPanel::updateButtons);

    P_Trial = new QWidget(editor);
    P_Trial->setObjectName(QStringLiteral("P_Trial"));
    auto *trialLayout = new QVBoxLayout(P_Trial);
    trialLayout->setContentsMargins(8, 2, 8, 2);
    trialLayout->setSpacing(2);
    L_Trial_Result = new QLabel(P_Trial);
    L_Trial_Result->setObjectName(QStringLiteral("L_Trial_Result"));
    L_Trial_Result->setTextFormat(Qt::PlainText);
    L_Trial_Result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    L_Trial_Result->setFixedHeight(18);
    // A long result (many values) is cut at the window's edge, never
    // widens the window; the row's hint has it whole.
    L_Trial_Result->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    L_Trial_Counters = new QLabel(P_Trial);
    L_Trial_Counters->setObjectName(QStringLiteral("L_Trial_Counters"));
    L_Trial_Counters->setTextFormat(Qt::PlainText);
    L_Trial_Counters->setTextInteractionFlags(Qt::TextSelectableByMouse);
    L_Trial_Counters->setFixedHeight(18);
    L_Trial_Counters->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    M_Trial_Summary = new QPlainTextEdit(P_Trial);
    M_Trial_Summary->setObjectName(QStringLiteral("M_Trial_Summary"));
    M_Trial_Summary->setReadOnly(true);
    M_Trial_Summary->setFixedHeight(40);
    M_Trial_Summary->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The current row's result has the whole width; the totals stand
    // beside the pass's summary, whose lines are short.
    auto *summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(12);
    summaryRow->addWidget(M_Trial_Summary, 1);
    summaryRow->addWidget(L_Trial_Counters, 0, Qt::AlignTop);
    trialLayout->addWidget(L_Trial_Result);
    trialLayout->addLayout(summaryRow);
    P_Trial->setFixedHeight(66);
    P_Trial->hide();

    m_runner = new trial::TrialRunner(this);
    connect(m_runner, &trial::TrialRunner::ruleTried, this, &TrialPanel::onRuleTried);
    // The runner's pass number is ignored; the panel counts passes itself in m_passes, which
    // clearResults resets to 0.
    connect(m_runner, &trial::TrialRunner::passFinished, this,
            [this](int, const QList<trial::TrialResult> &results) { onPassFinished(results); });
    connect(m_runner, &trial::TrialRunner::finished, this, &TrialPanel::onTrialFinished);
    connect(m_runner, &trial::TrialRunner::lineLost, this, &TrialPanel::onLineLost);
    // Frames are decoded with m_settings.framing, which start sets only once the port is open.
    connect(m_runner, &trial::TrialRunner::lineFrame, m_lineTab,
            [this](const trial::LineFrame &frame) { m_lineTab->addFrame(frame, m_settings.framing); });
    // Moving in either grid, or changing tab, refreshes the one-line result under the tabs.
    for (QTableWidget *g : {editor->ACG_Modbus_Read, editor->ACG_Modbus_Write})
        connect(g, &QTableWidget::currentCellChanged, this, &TrialPanel::showCurrentRow);
    connect(editor->PageControl1, &QTabWidget::currentChanged, this, &TrialPanel::showCurrentRow);
    // Once the edits of one event have landed (a paste changes many
    // cells), not once per cell.
    m_editTimer = new QTimer(this);
    // Single-shot at zero interval: each start() within one event-loop turn restarts it, so a
    // paste of many cells yields a single dropChangedResults.
    m_editTimer->setSingleShot(true);
    m_editTimer->setInterval(0);
    connect(m_editTimer, &QTimer::timeout, this, &TrialPanel::dropChangedResults);
}

void TrialPanel::setLang()
{
    const AppState &s = appState();
    const bool trying = isTrying();
    // Text and hint follow the running state, which is why updateButtons calls this after every
    // change.
    Btn_Try->setText(s.text(trying ? trytext::kStop : trytext::kTry));
    Btn_Try->setToolTip(s.text(trying ? trytext::kStopHint : trytext::kTryHint));
    CB_Trial_Port->setToolTip(s.text(trytext::kPortHint));
    Btn_Find_Slaves->setText(s.text(trytext::kFindSlaves));
    Btn_Find_Slaves->setToolTip(s.text(trytext::kFindSlavesHint));
}

void TrialPanel::updateButtons()
{
    // Stop stays enabled while trying even if the port list empties; the port box is locked for
    // the whole trial.
    Btn_Try->setEnabled(isTrying() || CB_Trial_Port->count() > 0);
    Btn_Find_Slaves->setEnabled(CB_Trial_Port->count() > 0);
    CB_Trial_Port->setEnabled(!isTrying());
    setLang();
}

void TrialPanel::reset()
{
    // Stops first so no late result lands after the clear.
    stop();
    clearResults();
    P_Trial->hide();
}

void TrialPanel::refreshPorts(const QString &progPath)
{
    CB_Trial_Port->setLinkedFolder(linkedPortsFolderIn(progPath));
    CB_Trial_Port->refresh();
    updateButtons();
}

bool TrialPanel::isTrying() const
{
    // Null-checked because m_runner is made partway through the constructor.
    return m_runner && m_runner->isRunning();
}

void TrialPanel::toggle()
{
    if (isTrying())
        stop();
    else
        start();
}

void TrialPanel::noteTablesEdited()
{
    // The flag only matters while trying: onPassFinished reads it to restart with the edited
    // rules.
    if (isTrying())
        m_tablesEdited = true;
    // With no results and no trial there is nothing to drop, so an edit then costs nothing.
    if (!m_results.isEmpty() || isTrying())
        m_editTimer->start();
}

void TrialPanel::dropChangedResults()
{
    // Stopped here as well because onRuleTried may call this directly while the timer is still
    // pending.
    m_editTimer->stop();
    const QHash<RuleRowKey, trial::TrialRule> asked = byRow(rulesToTry());
    // Rebuilding m_asked is what makes onRuleTried refuse answers to requests sent before the
    // edit.
    m_asked = asked;
    for (auto it = m_results.begin(); it != m_results.end();) {
        const auto now = asked.constFind(it.key());
        // A result goes when its row asks nothing now or asks something else; e.g. read row 3
        // changing its address drops row 3's result, while a change only of span keeps the values.
        if (now == asked.constEnd() || !sameRequest(*now, it->rule)) {
            it = m_results.erase(it);
            continue;
        }
        // The same request, placed elsewhere (a row above changed its size)
        // or swapped: the values stand, their bytes move.
        trial::TrialResult &r = *it;
        r.rule = *now;
        // Only an answered read rule has bytes in the input area to place anew.
        if (r.rule.table == RuleTableKind::Read && r.answered())
            r.profibusBytes = trial::profibusBytes(r.rule, r.values, &r.profibusFirst);
        ++it;
    }
    m_counts.keepSent(asked);
    showTotals();
    refreshLiveBytes();
    // Every row of both tables is repainted because a dropped result may be on any row; markRow
    // skips the unchanged ones.
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        for (int row = 1; row <= kRulesPerTable; ++row)
            markRow(kind, row);
    }
    showCurrentRow();
}

QList<trial::TrialRule> TrialPanel::rulesToTry()
{
    const TextCatalogue &texts = appState().Text;
    // The map is built from the tables as they stand plus hardware type and byte counts; the rows
    // it sets aside get the catalogue's text with their fault appended, and trialRules reads the
    // same map.
    const ProcessImageMap map = buildProcessImageMap(
        m_editor->tables(), {m_editor->Hardware_Type, m_editor->NByte_IN, m_editor->NByte_OUT}, texts);
    m_notTried.clear();
    for (const SetAsideRule &r : trial::untriedRules(map, texts))
        m_notTried.insert(ruleRowKey(r.table, r.row), texts.text(trial::trialtext::kNotTried) + r.fault);
    return trial::trialRules(map);
}

bool TrialPanel::start()
{
    // True if a trial was already running or has now started; false when nothing is sent: no port,
    // settings refused, no rules, or the port not opened.
    if (isTrying())
        return true;
    const AppState &s = appState();
    const QString port = CB_Trial_Port->chosenPort();
    if (port.isEmpty())
        return false;
    QString error;
    // Parameters the converter would refuse are not tried: the check's
    // message stands where the results would.
    const std::optional<trial::LineSettings> settings = trial::loadCheckedLineSettings(s.Proj_Path, s.Text, &error);
    // The panel is shown even on refusal so the check's message is visible.
    if (!settings) {
        clearResults();
        P_Trial->show();
        M_Trial_Summary->setPlainText(error);
        messages().error(error);
        return false;
    }
    // Before rulesToTry: clearResults empties m_notTried, which rulesToTry then fills.
    clearResults();
    const QList<trial::TrialRule> rules = rulesToTry();
    m_asked = byRow(rules);
    P_Trial->show();
    // Only set-aside rows need painting; clearResults has already reset the rest.
    for (const RuleRowKey &key : m_notTried.keys())
        markRow(RuleTableKind(key.first), key.second);
    if (rules.isEmpty()) {
        M_Trial_Summary->setPlainText(s.text(trytext::kNothingToTry));
        showCurrentRow();
        return false;
    }
    const QString device = serialDevicePath(port, linkedPortsFolderIn(s.Prog_Path));
    trial::LineSettings line = *settings;
    line.echo = m_lineTab->echoMode(); // the adapter's, chosen on the Line tab
    if (!m_runner->open(device, line, &error)) {
        M_Trial_Summary->setPlainText(s.text(trytext::kPortNotOpened) + error);
        messages().error(s.text(trytext::kPortNotOpened) + error);
        return false;
    }
    // Assigned only after the port opens, so framing and the time-out in hints are those of the
    // line in use.
    m_settings = line;
    M_Trial_Summary->setPlainText(trial::lineSettingsText(m_settings, s.Text));
    m_tablesEdited = false;
    m_lineTab->startClock();
    m_runner->start(rules, 0);
    updateButtons();
    showCurrentRow();
    return true;
}

void TrialPanel::stop()
{
    if (!m_runner)
        return;
    // Results and counters stay after a stop; only the live bytes go, since nothing keeps them
    // live any more.
    m_restarting = false;
    m_runner->close();
    m_liveBytes.clear();
    m_editor->Process_Image_View->clearLiveBytes();
    updateButtons();
}

void TrialPanel::restartWithEditedTables()
{
    // Reached through a zero-delay timer after a pass, so the trial may have stopped or the flag
    // been cleared meanwhile.
    if (!isTrying() || !m_tablesEdited)
        return;
    m_tablesEdited = false;
    const QList<trial::TrialRule> rules = rulesToTry();
    m_asked = byRow(rules);
    if (rules.isEmpty()) {
        stop();
        M_Trial_Summary->setPlainText(appState().text(trytext::kNothingToTry));
        return;
    }
    // Results of rules that are no longer tried, or have moved, go; a rule
    // that now asks for something else counts anew.
    QHash<RuleRowKey, trial::TrialRule> sent;
    for (const trial::TrialRule &r : rules)
        sent.insert(ruleRowKey(r.table, r.row), r);
    for (auto it = m_results.begin(); it != m_results.end();) {
        if (!sent.contains(it.key()))
            it = m_results.erase(it);
        else
            ++it;
    }
    m_counts.keepSent(sent);
    showTotals();
    refreshLiveBytes();
    // m_restarting spans the runner's stop and start, so a finished signal delivered in between
    // does not clear the live bytes and buttons in onTrialFinished.
    m_restarting = true;
    m_runner->stop();
    m_lineTab->restartClock();
    m_runner->start(rules, 0);
    m_restarting = false;
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        for (int row = 1; row <= kRulesPerTable; ++row)
            markRow(kind, row);
    }
    showCurrentRow();
}

void TrialPanel::onRuleTried(const trial::TrialResult &given)
{
    // An edit whose results have not been dropped yet comes first.
    if (m_editTimer->isActive())
        dropChangedResults();
    const RuleRowKey key = ruleRowKey(given.rule.table, given.rule.row);
    const auto asked = m_asked.constFind(key);
    // The answer to a request the row no longer asks: not the row's.
    if (asked == m_asked.constEnd() || !sameRequest(*asked, given.rule))
        return;
    trial::TrialResult result = given;
    // The runner reports the rule as it was sent; if span or swap changed since, the bytes are
    // rebuilt from the values for the row's placement now, and the row's current rule replaces the
    // sent one.
    if (result.rule.table == RuleTableKind::Read && result.answered()
        && (!(asked->span == result.rule.span) || asked->swap != result.rule.swap))
        result.profibusBytes = trial::profibusBytes(*asked, result.values, &result.profibusFirst);
    result.rule = *asked;
    m_results.insert(key, result);
    countResult(result);
    markRow(result.rule.table, result.rule.row);
    if (result.rule.table == RuleTableKind::Read)
        refreshLiveBytes();
    // Grid rows are 0-based and rule rows 1-based; the line under the tabs is refreshed only when
    // this row is the current row of the grid on show.
    QTableWidget *g = m_editor->grid(result.rule.table);
    if (g == m_editor->showingGrid() && g->currentRow() + 1 == result.rule.row)
        showCurrentRow();
}

void TrialPanel::refreshLiveBytes()
{
    // Two passes: first every answered read rule with a known first byte adds its bytes; then each
    // byte of a failed read rule not filled by any answer gets that rule's result text. E.g. rule
    // 1 answering bytes 0..3 and rule 2 over bytes 2..5 timing out leave bytes 4 and 5 not live.
    QMap<int, quint8> live;
    QMap<int, QString> notLive;
    for (const trial::TrialResult &r : std::as_const(m_results)) {
        if (r.rule.table == RuleTableKind::Read && r.answered() && r.profibusFirst >= 0)
            mergeLiveBytes(live, r.rule.span, r.profibusFirst, r.profibusBytes);
    }
    // A rule that fails keeps nothing of an earlier answer: its bytes say
    // why they are not live.
    for (const trial::TrialResult &r : std::as_const(m_results)) {
        if (r.rule.table != RuleTableKind::Read || r.answered())
            continue;
        for (int byte = r.rule.span.firstByte(); byte <= r.rule.span.lastByte(); ++byte) {
            if (!live.contains(byte))
                notLive.insert(byte, resultText(r));
        }
    }
    m_liveBytes = live;
    m_editor->Process_Image_View->setLiveBytes(live);
    m_editor->Process_Image_View->setNotLiveBytes(notLive);
}

void TrialPanel::onPassFinished(const QList<trial::TrialResult> &results)
{
    const TextCatalogue &texts = appState().Text;
    // Counted here, not from the runner, so the number restarts at 1 after clearResults.
    ++m_passes;
    const trial::TrialSummary summary = trial::summarizeTrial(results, m_settings, texts);
    QStringList lines;
    QString first = texts.text(trytext::kPass) + QString::number(m_passes) + QStringLiteral(": ");
    if (summary.allAnswered) {
        first += texts.text(trytext::kAllAnswered);
    } else {
        // How many rules failed, and which.
        QStringList failed;
        for (const trial::TrialResult &r : results) {
            if (!r.answered())
                failed << ruleLabel(r.rule.table, r.rule.row, texts);
        }
        // The catalogue text takes %1 the failed count, %2 the rules in the pass and %3 their
        // labels; e.g. 2 of 5 failing gives 2, 5 and both labels.
        first += texts.text(trial::trialtext::kRulesFailed)
                     .replace(QStringLiteral("%3"), failed.join(QStringLiteral(", ")))
                     .replace(QStringLiteral("%2"), QString::number(results.size()))
                     .replace(QStringLiteral("%1"), QString::number(failed.size()));
    }
    lines << first;
    if (!summary.silentSlaves.isEmpty()) {
        QStringList slaves;
        for (int slave : summary.silentSlaves)
            slaves << QString::number(slave);
        lines << texts.text(trial::trialtext::kSilentSlaves) + slaves.join(QStringLiteral(", "));
    }
    lines << summary.hints;
    // Keep the place the user scrolled to in a long list of hints.
    const int scrolled = M_Trial_Summary->verticalScrollBar()->value();
    M_Trial_Summary->setPlainText(lines.join(QLatin1Char('\n')));
    M_Trial_Summary->verticalScrollBar()->setValue(scrolled);
    // Edited tables are taken up between two passes, never in the middle
    // of one; not from inside the runner's own signal.
    if (m_tablesEdited)
        QTimer::singleShot(0, this, &TrialPanel::restartWithEditedTables);
}

void TrialPanel::onTrialFinished()
{
    // Ignored during a restart or if a trial is running again by now; otherwise the end drops the
    // live bytes and re-enables Try, keeping results and counters.
    if (m_restarting || isTrying())
        return;
    m_liveBytes.clear();
    m_editor->Process_Image_View->clearLiveBytes();
    updateButtons();
}

void TrialPanel::onLineLost(const QString &reason)
{
    // In words the user acts on; the system's own text stays in the hint.
    const QString text = appState().text(trytext::kLineLost) + appState().text(trial::trialtext::kLineLostWords);
    // The summary gets the catalogue's words; the raw reason goes to the tooltip.
    M_Trial_Summary->setPlainText(text);
    M_Trial_Summary->setToolTip(reason);
    // Shown once the runner has finished its own work on the loss.
    QTimer::singleShot(0, this, [this, text] {
        stop();
        messages().error(text);
    });
}

void TrialPanel::clearResults()
{
    // Stops the timer so a pending dropChangedResults does not run on emptied data.
    m_editTimer->stop();
    m_results.clear();
    m_notTried.clear();
    m_passes = 0;
    m_liveBytes.clear();
    m_editor->Process_Image_View->clearLiveBytes();
    // Repaints every row now that m_results and m_notTried are empty.
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        for (int row = 1; row <= kRulesPerTable; ++row)
            markRow(kind, row);
    }
    L_Trial_Result->clear();
    M_Trial_Summary->clear();
    M_Trial_Summary->setToolTip(QString());
    m_counts.clear();
    showTotals();
    m_lineTab->clear();
}

QString TrialPanel::resultText(const trial::TrialResult &result) const
{
    const TextCatalogue &texts = appState().Text;
    QStringList parts{ruleLabel(result.rule.table, result.rule.row, texts) + QStringLiteral(": ")
                      + trial::outcomeText(result, texts)};
    if (!result.values.isEmpty())
        parts << texts.text(trytext::kValues) + trial::valuesText(result.values);
    // The byte position is shown only once the answer has been placed in the input area.
    if (result.profibusFirst >= 0 && !result.profibusBytes.isEmpty())
        parts << texts.text(maptext::kByte) + QString::number(result.profibusFirst) + QStringLiteral(": ")
                     + trial::bytesText(result.profibusBytes);
    // Falls back to lateMs when ms is negative; both negative shows no time. E.g. ms -1, lateMs
    // 1200, time-out 1000 shows 1200 against 1000.
    const int ms = result.ms >= 0 ? result.ms : result.lateMs;
    if (ms >= 0)
        parts << texts.text(trytext::kAnswerTime).arg(ms).arg(m_settings.timeoutMs);
    if (result.rule.disabledInTable)
        parts << texts.text(maptext::kRunsDisabled);
    return parts.join(QStringLiteral("; "));
}

QString TrialPanel::rowText(RuleTableKind kind, int row) const
{
    const RuleRowKey key = ruleRowKey(kind, row);
    // A result wins over a set-aside reason; a row with neither gives an empty string.
    if (const auto it = m_results.constFind(key); it != m_results.constEnd())
        return resultText(*it);
    if (const auto it = m_notTried.constFind(key); it != m_notTried.constEnd())
        return ruleLabel(kind, row, appState().Text) + QStringLiteral(": ") + *it;
    return QString();
}

void TrialPanel::markRow(RuleTableKind kind, int row)
{
    QTableWidget *g = m_editor->grid(kind);
    // Rule rows are 1-based, the number sits in column 0 of grid row row-1; a row without an item
    // is skipped.
    QTableWidgetItem *number = g->item(row - 1, 0);
    if (!number)
        return;
    const RuleRowKey key = ruleRowKey(kind, row);
    // The palette's button colour puts back the look of a row with no result and not set aside.
    QColor colour = m_editor->palette().color(QPalette::Button);
    if (const auto it = m_results.constFind(key); it != m_results.constEnd())
        colour = trialColour(*it);
    else if (m_notTried.contains(key))
        colour = kNotTriedColour;
    QString hint = rowText(kind, row);
    if (const trial::TrialCount *c = count(kind, row))
        hint += QLatin1Char('\n') + RuleCounts::countText(*c, appState().Text);
    // Unchanged rows are skipped, so repainting all rows of both tables writes only the cells that
    // change.
    if (number->background().color() == colour && number->toolTip() == hint)
        return;
    // Not an edit of the tables: the map and a running trial ignore it.
    const QSignalBlocker quiet(g);
    number->setBackground(colour);
    number->setToolTip(hint);
}

void TrialPanel::showCurrentRow()
{
    // Nothing to show while the panel is hidden with no results or set-aside rows; otherwise a tab
    // other than the two tables clears the line.
    if (!P_Trial->isVisible() && m_results.isEmpty() && m_notTried.isEmpty())
        return;
    QTabWidget *tabs = m_editor->PageControl1;
    const bool table = tabs->currentWidget() == m_editor->TS_Modbus_Read
                       || tabs->currentWidget() == m_editor->TS_Modbus_Write;
    QTableWidget *g = table ? m_editor->showingGrid() : nullptr;
    // The grid's current row is 0-based; rowText wants the rule's 1-based row.
    const QString text = g ? rowText(g == m_editor->ACG_Modbus_Read ? RuleTableKind::Read : RuleTableKind::Write,
                                     g->currentRow() + 1)
                           : QString();
    L_Trial_Result->setText(text);
    L_Trial_Result->setToolTip(text);
}

void TrialPanel::countResult(const trial::TrialResult &result)
{
    m_counts.add(result);
    showTotals();
}

const trial::TrialCount *TrialPanel::count(RuleTableKind kind, int row) const
{
    return m_counts.count(kind, row);
}

trial::TrialCount TrialPanel::totals() const
{
    return m_counts.totals();
}

void TrialPanel::showTotals()
{
    const QString text = RuleCounts::totalsText(totals(), appState().Text);
    // An empty totals text clears the label rather than setting an empty string.
    if (text.isEmpty())
        L_Trial_Counters->clear();
    else
        L_Trial_Counters->setText(text);
}

} // namespace sintaro
