/*
 * Runs the serial updater's read mode as a child process behind this modal window. read() resets
 * the window, starts the updater on the file and port, arms a single-shot time limit and blocks in
 * exec(). Status lines from the updater's standard output move the label and the bar, and the
 * window closes when the process ends, fails to start, is cancelled or runs past the limit. After
 * exec() returns, read() tells these outcomes apart through two flags and the exit state.
 */
#include "UReadConverter.h"

#include "ReadImage.h"
#include "state/AppState.h"
#include "widgets/Widgets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace sintaro {

TFReadConverter::TFReadConverter(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FReadConverter"));
    applyWindowLook(this);
    setModal(true);
    resize(420, 130);
    L_Progress = makeLabel(QStringLiteral("L_Progress"), this);
    L_Status = makeLabel(QStringLiteral("L_Status"), this);
    PB_Read = new QProgressBar(this);
    PB_Read->setObjectName(QStringLiteral("PB_Read"));
    PB_Read->setTextVisible(false);
    Btn_Cancel = new QPushButton(this);
    Btn_Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    connect(Btn_Cancel, &QPushButton::clicked, this, &TFReadConverter::reject);
    m_limit = new QTimer(this);
    m_limit->setSingleShot(true);
    // The time limit closes the window with done() rather than reject(), so m_cancelled stays
    // false and read() reports a time-out instead of a cancel.
    connect(m_limit, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        stop();
        done(QDialog::Rejected);
    });
    // Output arrives in arbitrary pieces, so bytes are kept in m_pending and only whole lines up
    // to a newline are passed on; a trailing partial line waits for the next piece.
    connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] {
        m_pending += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            statusLine(QString::fromUtf8(m_pending.left(end)).trimmed());
            m_pending.remove(0, end + 1);
        }
    });
    connect(&m_process, &QProcess::finished, this, [this] {
        if (isVisible())
            done(QDialog::Accepted);
    });
    // Only a failed start closes the window here; a crash also emits finished, which closes it
    // through the handler above.
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart && isVisible())
            done(QDialog::Rejected);
    });
}

void TFReadConverter::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The layout uses fixed 12-pixel margins: at the initial width of 420 each row is 396 wide and
    // Cancel sits at x 288, 42 pixels above the bottom.
    const int w = width();
    place(L_Progress, 12, 10, w - 24, 22);
    place(L_Status, 12, 34, w - 24, 22);
    place(PB_Read, 12, 60, w - 24, 18);
    place(Btn_Cancel, w - 132, height() - 42, 120, 30);
}

qint64 TFReadConverter::updaterPid() const
{
    return m_process.state() == QProcess::NotRunning ? -1 : m_process.processId();
}

// The updater shows no share of the transfer in its batch mode, only its
// status lines: the bar moves on with them.
void TFReadConverter::statusLine(const QString &line)
{
    if (line.isEmpty())
        return;
    L_Status->setText(line);
    // Each step only raises the bar, never lowers it, so a second INIT: OK after PROJECT: Read
    // leaves it at 50.
    if (line.startsWith(QLatin1String("INIT: OK")))
        PB_Read->setValue(qMax(PB_Read->value(), 30));
    else if (line.startsWith(QLatin1String("PROJECT: Read")))
        PB_Read->setValue(qMax(PB_Read->value(), 50));
    else if (line.startsWith(QLatin1String("PROJECT: OK")))
        PB_Read->setValue(100);
}

void TFReadConverter::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The updater removes what it has begun on SIGTERM; one that does not
    // end at once is killed, so the port is free when this returns.
    m_process.terminate();
    if (!m_process.waitForFinished(1000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void TFReadConverter::reject()
{
    // Escape and closing the window cancel like the button.
    m_cancelled = true;
    stop();
    QDialog::reject();
}

QString TFReadConverter::read(const QString &updater, const QString &portDevice, const QString &portName,
                              const QString &folder, QString *error, bool *cancelled, int limitMs)
{
    const AppState &s = appState();
    setWindowTitle(s.text(kTextReadCaption));
    L_Progress->setText(s.text(kTextReadingConverter).arg(portName));
    L_Status->clear();
    Btn_Cancel->setText(s.text(kTextReadCancel));
    PB_Read->setRange(0, 100);
    PB_Read->setValue(5);
    m_pending.clear();
    m_cancelled = false;
    m_timedOut = false;
    *cancelled = false;
    error->clear();

    // Any earlier area1.bin is removed first, so the file check after the run cannot mistake a
    // stale file for a successful read.
    const QString file = QDir(folder).filePath(QStringLiteral("area1.bin"));
    QFile::remove(file);
    if (!QFileInfo(updater).isExecutable()) {
        *error = QStringLiteral("The serial updater cannot be started: ") + updater;
        return {};
    }
    m_process.setProgram(updater);
    m_process.setArguments({QStringLiteral("--batch"), QStringLiteral("--read-image"), file, portDevice});
    // Standard input is the null device, so the updater reads end of input instead of waiting for
    // typed input.
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        *error = QStringLiteral("The serial updater cannot be started: ") + updater;
        return {};
    }
    m_limit->start(limitMs);
    exec();
    m_limit->stop();
    // Cancel is checked before the time-out, and the limit timer has already been stopped, so it
    // cannot fire after exec() has returned.
    if (m_cancelled) {
        *cancelled = true;
        return {};
    }
    // limitMs is shown in whole seconds by integer division, so 90500 gives 90 s.
    if (m_timedOut) {
        *error = QStringLiteral("The serial updater did not end within %1 s").arg(limitMs / 1000);
        return {};
    }
    if (m_process.state() != QProcess::NotRunning)
        m_process.waitForFinished(5000);
    const QString cause = QString::fromUtf8(m_process.readAllStandardError().left(4096)).trimmed();
    // Success needs a normal exit, status 0 and the file in place. Otherwise the cause is the
    // first 4096 bytes of the updater's error output, trimmed, or the exit status when the updater
    // wrote none.
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0 || !QFileInfo(file).isFile()) {
        *error = !cause.isEmpty() ? cause
                                  : QStringLiteral("The serial updater ended with status %1").arg(m_process.exitCode());
        return {};
    }
    return file;
}

} // namespace sintaro
