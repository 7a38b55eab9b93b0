#pragma once
// Finds the slaves on a Modbus line: for each line setting to try and each
// slave ID, one harmless read (function 3, address 0, one register), sent
// by the trial's own runner, so that the framing, the pacing and the echo
// of an adapter are those of the trial. Any well-formed answer of that ID,
// normal or exception, means a slave is there; a garbled one that
// something answers, but not at these settings.
#include "TrialRunner.h"

#include <QElapsedTimer>
#include <QObject>

namespace sintaro::trial {

struct ScanOptions {
    LineSettings line;                       // framing and data bits; the defaults of what the lists leave out
    QList<qint32> baudRates;                 // empty: the line's
    QList<QSerialPort::Parity> parities;     // empty: the line's
    QList<QSerialPort::StopBits> stopBits;   // empty: the line's
    int firstId = 1;
    int lastId = 247;
    int timeoutMs = 100;
};

// What a Modbus serial line runs at when nobody chose otherwise: 19200
// baud, even parity, 1 stop bit, RTU.
LineSettings modbusDefaultLine();

// The settings a scan tries, in order: baud rates outermost, then
// parities, then stop bits; each with the scan's time-out and no delay.
QList<LineSettings> scanSettings(const ScanOptions &options);

struct ScanHit {
    int slave = 0;
    LineSettings line;
    bool exception = false;
    int exceptionCode = 0;
    int ms = -1;
    bool echo = false; // the adapter echoed the request
};

struct ScanGarbled {
    LineSettings line;
    QList<int> slaves; // the IDs whose request got a garbled answer
};

class SlaveScan : public QObject {
    Q_OBJECT
public:
    explicit SlaveScan(QObject *parent = nullptr);

    // Starts the scan on `devicePath`; false with the reason when the port
    // cannot be opened with the first setting (nothing is sent then).
    bool start(const QString &devicePath, const ScanOptions &options, QString *error);
    // Ends at once; finished follows.
    void stop();
    bool isRunning() const { return m_running; }

    const QList<ScanHit> &found() const { return m_found; }
    const QList<ScanGarbled> &garbled() const { return m_garbled; }
    const QList<LineSettings> &tried() const { return m_tried; } // settings begun
    // Why the scan ended early (the port failed or refused a setting); empty otherwise.
    const QString &failure() const { return m_failure; }
    int requestCount() const { return m_total; }
    // The requests whose answer (or silence) is settled so far.
    int requestsDone() const { return m_done; }

signals:
    // Before the first request at a setting (`index` from 0 of `count`).
    void settingStarted(const sintaro::trial::LineSettings &line, int index, int count);
    // After each request: `done` of `total`.
    void progress(int done, int total);
    void slaveFound(const sintaro::trial::ScanHit &hit);
    void lineFrame(const sintaro::trial::LineFrame &frame);
    void finished();

private:
    void startSetting();
    void onRuleTried(const TrialResult &result);
    void onRunnerFinished();
    void finish();

    TrialRunner m_runner;
    QString m_device;
    QList<LineSettings> m_settings;
    QList<TrialRule> m_rules;
    int m_index = -1;
    int m_done = 0;
    int m_total = 0;
    bool m_running = false;
    bool m_stopping = false;
    QList<ScanHit> m_found;
    QList<ScanGarbled> m_garbled;
    QList<LineSettings> m_tried;
    QString m_failure;
    QElapsedTimer m_clock;  // the frames' times count from the scan's start
    qint64 m_offsetUs = 0;  // where the runner's present run began
};

} // namespace sintaro::trial

Q_DECLARE_METATYPE(sintaro::trial::ScanHit)
Q_DECLARE_METATYPE(sintaro::trial::LineSettings)
