#pragma once
// Plays the converter's Modbus master on a serial port for a while: sends
// the trial rules one after the other, paced like the converter (the
// time-out for each reply, the cyclic delay between requests), and reports
// every answer as it comes. Event driven: it never blocks the thread it
// lives in, so a window stays responsive while a pass runs.
#include "TrialLine.h"
#include "TrialRules.h"

#include <QElapsedTimer>
#include <QObject>
#include <memory>

class QTimer;

namespace sintaro::trial {

class TrialRunner : public QObject {
    Q_OBJECT
public:
    explicit TrialRunner(QObject *parent = nullptr);
    ~TrialRunner() override; // releases the line

    // Opens the port with the project's settings; false with the reason
    // (see openLine). Any run on a port opened before is stopped first.
    bool open(const QString &portName, const LineSettings &settings, QString *error);
    bool isOpen() const;
    const LineSettings &settings() const { return m_settings; }

    // Sends `rules` in order, `passes` times (0: until stop()). Each rule's
    // result comes with ruleTried, each pass ends with passFinished, the
    // run with finished. Nothing is sent when the port is not open.
    void start(const QList<TrialRule> &rules, int passes = 1);

    // Writes `values` into the slave with the rule's own function (5, 6,
    // 15 or 16): only ever on this explicit call. The result comes with
    // ruleTried, then finished. False (nothing sent) while a run is going,
    // or when the rule is not a write rule or the count of values is not
    // its point count.
    bool writeValues(const TrialRule &rule, const QList<quint16> &values);

    // Ends the run at once: a request in flight is abandoned; finished
    // follows. The port stays open for the next start.
    void stop();
    // Stops and closes the port.
    void close();
    bool isRunning() const { return m_running; }

signals:
    void ruleTried(const sintaro::trial::TrialResult &result);
    void passFinished(int pass, const QList<sintaro::trial::TrialResult> &results);
    void finished();
    // The port failed while in use (adapter unplugged): the run ends, the
    // port is closed, finished follows.
    void lineLost(const QString &reason);

private:
    struct Request;
    void nextStep();
    void sendCurrent();
    void onReadyRead();
    void onReplyTimeout();
    void onPortError();
    void finishRequest();
    void finishRun();
    void scheduleNext(int delayMs);

    std::unique_ptr<QSerialPort> m_port;
    LineSettings m_settings;
    QList<TrialRule> m_rules;
    int m_passes = 1;
    int m_pass = 0;
    int m_ruleIndex = -1;
    bool m_running = false;
    bool m_writeRun = false;
    QList<TrialResult> m_passResults;
    std::unique_ptr<Request> m_request;
    QByteArray m_buffer;
    QElapsedTimer m_clock;
    QTimer *m_replyTimer = nullptr;
    QTimer *m_delayTimer = nullptr;
    quint64 m_generation = 0;
    bool m_probedOneLower = false;
    quint64 m_portGeneration = 0; // counts the ports opened
};

} // namespace sintaro::trial

Q_DECLARE_METATYPE(sintaro::trial::TrialResult)
