/*
 * Shows Try's line frames in the Line tab and supplies the echo combo helpers that Try and Find
 * Slaves share. addFrame formats each frame into m_held, a deque capped at kRows, counts it in
 * m_unshown and starts a single-shot timer; showFrames then redraws the whole view or appends only
 * the unshown tail. Pause is the checked state of Btn_Line_Pause: frames are still held and
 * counted in m_sincePause while showFrames only updates the pause label. Frame times are shifted
 * by m_offsetUs, which startClock zeroes and restartClock sets to the time elapsed so far.
 */
#include "TrialLineTab.h"

#include "modbus_trial/ScanReport.h"
#include "text/TextCatalogue.h"

#include <QComboBox>

#include "modbus_trial/FrameLog.h"
#include "modbus_trial/TrialRunner.h"
#include "state/AppState.h"
#include "widgets/Widgets.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace sintaro {
namespace {

// How often the tab takes up the frames that came: often enough to look
// live, seldom enough that a fast line costs the window little.
constexpr int kRefreshMs = 50;

} // namespace

TrialLineTab::TrialLineTab(int pointSize, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TS_Trial_Line"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(4);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(6);
    Btn_Line_Pause = new PictureButton(QStringLiteral("Btn_Line_Pause"), Picture::Pause, this);
    Btn_Line_Pause->setCheckable(true);
    Btn_Line_Copy = new PictureButton(QStringLiteral("Btn_Line_Copy"), Picture::Copy, this);
    for (QPushButton *b : {Btn_Line_Pause, Btn_Line_Copy}) {
        b->setIconSize(QSize(16, 16));
        b->setMinimumSize(100, 24);
        // Enter belongs to the grids, as for the row buttons.
        b->setAutoDefault(false);
        b->setDefault(false);
        bar->addWidget(b);
    }
    L_Line_Paused = new QLabel(this);
    L_Line_Paused->setObjectName(QStringLiteral("L_Line_Paused"));
    L_Line_Paused->setTextFormat(Qt::PlainText);
    bar->addWidget(L_Line_Paused, 1);
    L_Line_Echo = new QLabel(this);
    L_Line_Echo->setObjectName(QStringLiteral("L_Line_Echo"));
    CB_Line_Echo = makeEchoBox(QStringLiteral("CB_Line_Echo"), this);
    bar->addWidget(L_Line_Echo);
    bar->addWidget(CB_Line_Echo);
    page->addLayout(bar);
    M_Trial_Line = new QPlainTextEdit(this);
    M_Trial_Line->setObjectName(QStringLiteral("M_Trial_Line"));
    M_Trial_Line->setReadOnly(true);
    M_Trial_Line->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The view drops its oldest lines itself past kRows, matching the cap on m_held.
    M_Trial_Line->setMaximumBlockCount(kRows);
    // Bytes in columns, as a line analyser shows them.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(pointSize);
    M_Trial_Line->setFont(mono);
    page->addWidget(M_Trial_Line, 1);

    // addFrame starts the timer only when it is idle, so a burst of frames costs one refresh per
    // kRefreshMs, not one per frame.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kRefreshMs);
    connect(m_timer, &QTimer::timeout, this, &TrialLineTab::showFrames);
    connect(Btn_Line_Pause, &QPushButton::toggled, this, &TrialLineTab::setPaused);
    connect(Btn_Line_Copy, &QPushButton::clicked, this, &TrialLineTab::copyFrames);
}

void TrialLineTab::addTo(QTabWidget *tabs)
{
    // Kept so setLang can find this tab's index for its title and tooltip; before addTo the tab
    // texts are skipped.
    m_tabs = tabs;
    tabs->addTab(this, QString());
}

void TrialLineTab::setLang()
{
    const AppState &s = appState();
    if (m_tabs) {
        m_tabs->setTabText(m_tabs->indexOf(this), s.text(linetabtext::kTab));
        m_tabs->setTabToolTip(m_tabs->indexOf(this), s.text(linetabtext::kViewHint));
    }
    M_Trial_Line->setToolTip(s.text(linetabtext::kViewHint));
    // The caption names the action: Go on while paused, Pause otherwise.
    Btn_Line_Pause->setText(s.text(isPaused() ? linetabtext::kGoOn : linetabtext::kPause));
    Btn_Line_Pause->setToolTip(s.text(linetabtext::kPauseHint));
    Btn_Line_Copy->setText(s.text(linetabtext::kCopy));
    Btn_Line_Copy->setToolTip(s.text(linetabtext::kCopyHint));
    if (isPaused())
        L_Line_Paused->setText(s.text(linetabtext::kPaused).arg(m_sincePause).arg(kRows));
    else
        L_Line_Paused->clear();
    L_Line_Echo->setText(s.text(trial::scantext::kEcho));
    setEchoBoxTexts(CB_Line_Echo, s.Text);
}

trial::EchoMode TrialLineTab::echoMode() const
{
    return chosenEcho(CB_Line_Echo);
}

QComboBox *makeEchoBox(const QString &objectName, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    for (const trial::EchoMode mode : {trial::EchoMode::Auto, trial::EchoMode::On, trial::EchoMode::Off})
        box->addItem(QString(), int(mode));
    return box;
}

void setEchoBoxTexts(QComboBox *box, const TextCatalogue &texts)
{
    for (int i = 0; i < box->count(); ++i)
        box->setItemText(i, trial::echoModeWords(trial::EchoMode(box->itemData(i).toInt()), texts));
    box->setToolTip(texts.text(trial::scantext::kEchoHint));
}

trial::EchoMode chosenEcho(const QComboBox *box)
{
    return trial::EchoMode(box->currentData().toInt());
}

void TrialLineTab::startClock()
{
    m_clock.start();
    m_offsetUs = 0;
}

void TrialLineTab::restartClock()
{
    // In microseconds; without startClock the offset stays 0. Example: a restart 2.5 s in gives 2
    // 500 000, so a frame at 100 µs of the new run shows as 2 500 100.
    m_offsetUs = m_clock.isValid() ? m_clock.nsecsElapsed() / 1000 : 0;
}

void TrialLineTab::addFrame(const trial::LineFrame &frame, trial::Framing framing)
{
    // A copy, so only the shown time is shifted and the caller's frame stays as it was.
    trial::LineFrame since = frame;
    since.atUs += m_offsetUs;
    m_held.push_back(trial::frameLogLine(framing, since));
    // An endless Try holds no more than the last kRows.
    if (m_held.size() > size_t(kRows))
        m_held.pop_front();
    // Capped at kRows, since no more lines than that are held to show.
    m_unshown = std::min(m_unshown + 1, kRows);
    if (isPaused())
        ++m_sincePause;
    if (!m_timer->isActive())
        m_timer->start();
}

void TrialLineTab::showFrames()
{
    // While paused the timer only brings the count of frames since the pause up to date.
    if (isPaused()) {
        setLang(); // the count of frames since the pause
        return;
    }
    if (m_unshown == 0)
        return;
    QStringList lines;
    // Redraws everything when all held lines are unshown, as after Go on, or when the view is
    // empty; otherwise appends the tail, e.g. held 500 and unshown 3 appends the last 3.
    if (m_unshown >= int(m_held.size()) || M_Trial_Line->document()->isEmpty()) {
        for (const QString &line : m_held)
            lines << line;
        M_Trial_Line->setPlainText(lines.join(QLatin1Char('\n')));
        M_Trial_Line->verticalScrollBar()->setValue(M_Trial_Line->verticalScrollBar()->maximum());
    } else {
        for (auto it = m_held.end() - m_unshown; it != m_held.end(); ++it)
            lines << *it;
        // Follows the end while the view is at the end; a view scrolled up
        // to read stays where it is.
        M_Trial_Line->appendPlainText(lines.join(QLatin1Char('\n')));
    }
    m_unshown = 0;
}

void TrialLineTab::clear()
{
    // A new run is shown as it comes, whatever the last one was left at.
    {
        // Blocked so toggled does not reach setPaused, which would show the old run's frames just
        // before they are forgotten.
        const QSignalBlocker quiet(Btn_Line_Pause);
        Btn_Line_Pause->setChecked(false);
    }
    m_held.clear();
    m_unshown = 0;
    m_sincePause = 0;
    // Drops a refresh still pending for the forgotten frames.
    m_timer->stop();
    M_Trial_Line->clear();
    setLang();
}

bool TrialLineTab::isPaused() const
{
    return Btn_Line_Pause->isChecked();
}

void TrialLineTab::setPaused(bool paused)
{
    // Called directly with a new state, it only sets the button and returns; toggled then calls
    // back with equal states, so the work below runs once either way.
    if (Btn_Line_Pause->isChecked() != paused) {
        Btn_Line_Pause->setChecked(paused); // comes back here through toggled
        return;
    }
    m_sincePause = 0;
    setLang();
    if (!paused) {
        // What came meanwhile, as far as it is held.
        m_unshown = int(m_held.size());
        showFrames();
    }
}

QStringList TrialLineTab::heldFrames() const
{
    QStringList lines;
    for (const QString &line : m_held)
        lines << line;
    return lines;
}

QStringList TrialLineTab::shownFrames() const
{
    const QString text = M_Trial_Line->toPlainText();
    // The view's text, which can lag the held frames while paused or before the timer fires.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TrialLineTab::copyFrames()
{
    const QStringList lines = shownFrames();
    // Ends with a newline after the last line; an empty view puts empty text on the clipboard.
    QGuiApplication::clipboard()->setText(lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

} // namespace sintaro
