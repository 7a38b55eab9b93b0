#pragma once
// Reading a converter's configuration area for "From Image..." and
// "Compare...": the serial updater's read mode runs as a child while a
// small window shows the updater's own status lines and offers Cancel,
// which ends the read at once and lets the port go.
#include <QDialog>
#include <QProcess>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace sintaro {

// Catalogue texts of the window.
inline constexpr int kTextReadingConverter = 60;
inline constexpr int kTextReadCancel = 61;
inline constexpr int kTextReadCaption = 62;

class TFReadConverter : public QDialog {
    Q_OBJECT
public:
    explicit TFReadConverter(QWidget *parent = nullptr);

    // Reads the converter on `portDevice` (named `portName` to the user)
    // into a file in `folder`: the file, or an empty string with the cause
    // in `error`. Cancel gives an empty string, an empty error and
    // `cancelled` true; the updater has then ended and the port is free.
    QString read(const QString &updater, const QString &portDevice, const QString &portName, const QString &folder,
                 QString *error, bool *cancelled, int limitMs);

    QLabel *L_Progress;
    QLabel *L_Status;
    QProgressBar *PB_Read;
    QPushButton *Btn_Cancel;

    // The updater's process id while a read runs, -1 otherwise (tests).
    qint64 updaterPid() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;

private:
    void statusLine(const QString &line);
    void stop();

    QProcess m_process;
    QTimer *m_limit;
    QByteArray m_pending;
    bool m_cancelled = false;
    bool m_timedOut = false;
};

} // namespace sintaro
