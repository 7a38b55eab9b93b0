#pragma once
// Finds the slaves on a Modbus line: for each line setting to try and each
// slave ID, one harmless read (function 3, address 0, one register), sent
// by the trial's own runner, so that the framing, the pacing and the echo
// of an adapter are those of the trial. Any well-formed answer of that ID,
// normal or exception, means a slave is there; a garbled one that
// something answers, but not at these settings. An answer belongs to the
// slave whose address it carries, whenever it comes. Each slave found is
// then asked, read-only, who it is (functions 17 and 43/14).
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
    int timeoutMs = 100;                     // with a project: its reply time-out
};

// Who a slave says it is; an exception or silence leaves a part empty.
struct ScanIdentity {
    bool serverIdAnswered = false;
    QByteArray serverId;      // Report Server ID (17): the bytes after the byte count
    bool deviceIdAnswered = false;
    QString vendor;           // Read Device Identification (43/14), basic objects 0 to 2
    QString productCode;
    QString revision;

    bool known() const { return serverIdAnswered || deviceIdAnswered; }
};

// The basic objects of a Read Device Identification answer's data (MEI
// type 14 onwards); false when the data holds no such answer.
bool parseDeviceIdentification(const QByteArray &data, ScanIdentity *identity);
// The server ID of a Report Server ID answer's data (byte count first);
// false when the byte count does not fit.
bool parseServerId(const QByteArray &data, ScanIdentity *identity);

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
    bool late = false; // the answer came after the time-out (during a later ID's wait); ms is its time
    int secondAnswers = 0; // more answers as this slave to one request: two devices with one ID
    ScanIdentity identity;
};

// A setting the port refuses, with the port's reason; the scan goes on.
struct ScanRefused {
    LineSettings line;
    QString reason;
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
    // IDs whose wait the line never let fall quiet, by setting.
    const QList<ScanGarbled> &noisy() const { return m_noisy; }
    const QList<ScanRefused> &refused() const { return m_refused; }
    int firstId() const { return m_firstId; }
    int lastId() const { return m_lastId; }
    int timeoutMs() const { return m_timeoutMs; }
    // Every ID of the range answered at `line` (three at least): one device
    // that answers whatever the ID, rather than that many slaves.
    bool answersEveryId(const LineSettings &line) const;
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
    // found()[index] learnt more: a second answer, its identity.
    void slaveUpdated(int index);
    void settingRefused(const sintaro::trial::ScanRefused &refused);
    void lineFrame(const sintaro::trial::LineFrame &frame);
    void finished();

private:
    void startSetting();
    void nextSetting();
    void askNext();
    void onRuleTried(const TrialResult &result);
    void onStrayAnswer(const TrialResult &result);
    void addHit(const TrialResult &result, bool late);
    int hitAt(int slave) const; // at the present setting; -1 none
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
    QList<ScanGarbled> m_noisy;
    QList<ScanRefused> m_refused;
    int m_firstId = 1;
    int m_lastId = 247;
    int m_timeoutMs = 100;
    // The questions of who each slave found at the present setting is:
    // (index into m_found, function 17 or 43), in order.
    QList<QPair<int, int>> m_asks;
    bool m_asking = false;
    QList<LineSettings> m_tried;
    QString m_failure;
    QElapsedTimer m_clock;  // the frames' times count from the scan's start
    qint64 m_offsetUs = 0;  // where the runner's present run began
};

} // namespace sintaro::trial

Q_DECLARE_METATYPE(sintaro::trial::ScanHit)
Q_DECLARE_METATYPE(sintaro::trial::LineSettings)
Q_DECLARE_METATYPE(sintaro::trial::ScanRefused)
