#pragma once
// The rule editor's Line tab: the frames of the line while Try runs, one
// line each as the frame log writes them, with Pause and Copy. The last
// kRows frames are held, also while the display is paused; the display
// shows at most as many.
#include "modbus_trial/TrialLine.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

#include <deque>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace sintaro {

namespace trial {
struct LineFrame;
}

// Catalogue texts of the Line tab.
namespace linetabtext {
inline constexpr int kTab = 720;       // "Line"
inline constexpr int kPause = 721;
inline constexpr int kGoOn = 722;
inline constexpr int kCopy = 723;
inline constexpr int kViewHint = 724;
inline constexpr int kPauseHint = 725;
inline constexpr int kCopyHint = 726;
inline constexpr int kPaused = 727;    // "Paused: %1 frames came since; the last %2 are kept"
} // namespace linetabtext

class TextCatalogue;

// The echo choice of Try and Find Slaves: learn from the line, on, off
// (trial::EchoMode's order), named `objectName`.
QComboBox *makeEchoBox(const QString &objectName, QWidget *parent);
void setEchoBoxTexts(QComboBox *box, const TextCatalogue &texts);
trial::EchoMode chosenEcho(const QComboBox *box);

class TrialLineTab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 500;

    // The frames are shown in a fixed font of `pointSize`, the window's.
    explicit TrialLineTab(int pointSize, QWidget *parent = nullptr);

    // Becomes the last tab of `tabs`, which then shows its title.
    void addTo(QTabWidget *tabs);
    void setLang();

    // Frame times count from startClock, across the restarts an edit
    // makes: restartClock lets the next run's times go on from now.
    void startClock();
    void restartClock();
    // Takes up a frame of the run, for a line of `framing`.
    void addFrame(const trial::LineFrame &frame, trial::Framing framing);
    // Forgets every frame; a new run is shown as it comes, unpaused.
    void clear();

    QStringList heldFrames() const;
    QStringList shownFrames() const;
    bool isPaused() const;
    void setPaused(bool paused);
    // Puts the frames shown on the clipboard as text.
    void copyFrames();

    QPlainTextEdit *M_Trial_Line;
    QPushButton *Btn_Line_Pause;
    QPushButton *Btn_Line_Copy;
    QLabel *L_Line_Paused;
    // The adapter's echo for Try's line (taken when Try opens the port).
    QLabel *L_Line_Echo;
    QComboBox *CB_Line_Echo;
    trial::EchoMode echoMode() const;

private:
    void showFrames();

    // The frames held, the last kRows, oldest first; how many of the last
    // are not yet shown; how many came since Pause.
    std::deque<QString> m_held;
    int m_unshown = 0;
    int m_sincePause = 0;
    QTimer *m_timer = nullptr;
    QTabWidget *m_tabs = nullptr;
    QElapsedTimer m_clock;
    qint64 m_offsetUs = 0;
};

} // namespace sintaro
