#pragma once
// Plays the converter's Modbus master on a serial port for a while: sends
// the trial rules one after the other, paced like the converter, and
// reports every answer as it comes. Event driven: it never blocks the
// thread it lives in, so a window stays responsive while a pass runs.
//
// Line discipline, as the converter keeps it:
// - between two frames the line is quiet for at least 3.5 characters
//   (1.75 ms above 19200 baud), whatever the cyclic delay says; the cyclic
//   delay counts from the end of the answer;
// - after a time-out or a bad reply the line must fall quiet for one more
//   reply time before the next request, so that a late answer ends before
//   it: it is recorded against its own rule ("late"), never taken for the
//   next rule's answer; a rule's result is reported once that is settled;
// - an adapter's echo is a property of the line: learned when a request's
//   own bytes come back ahead of an answer (or alone), ruled out when an
//   answer or a silence comes without them, or set by the user. A write of
//   one coil or register, whose answer is the request again, is OK on an
//   echoing line only when a second copy follows the echo; before the
//   first such write, a harmless read of the same point settles the echo.
#include "TrialLine.h"
#include "TrialRules.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <memory>
#include <optional>

class QTimer;

namespace serlink {
class Low_Latency;
}

namespace sintaro::trial {

// One frame as it passed the line, with its time: the one place every
// frame sent and received goes through, for a frame log or counters.
struct LineFrame {
    enum class Direction { Sent, Received };
    enum class Kind {
        Request, // sent for `rule`
        Reply,   // the answer to the request on the line (judged in the rule's result)
        Late,    // a complete answer to `rule` that came after its time-out
        Noise,   // received bytes that answer nothing (a broken or stray frame)
        Echo,    // the request itself, given back by an adapter that echoes
    };
    Direction direction = Direction::Sent;
    Kind kind = Kind::Request;
    QByteArray bytes; // exactly as on the line
    qint64 atUs = 0;  // since the run began
    TrialRule rule;   // the rule of the request the frame belongs to (not for noise)
    int pass = 0;     // 0 for a write
    int request = 0;  // the request it is or answers, counted from 1 in the run (0 for noise)
};

class TrialRunner : public QObject {
    Q_OBJECT
public:
    explicit TrialRunner(QObject *parent = nullptr);
    ~TrialRunner() override; // releases the line

    // Opens the device (see serialDevicePath) with the project's settings;
    // false with the reason (see openLine). Any run on a port opened
    // before is stopped first.
    // `settingRefused` (when given) tells a setting the port refuses from a
    // port that cannot be opened at all.
    bool open(const QString &devicePath, const LineSettings &settings, QString *error,
              bool *settingRefused = nullptr);
    bool isOpen() const;
    const LineSettings &settings() const { return m_settings; }

    // Sends `rules` in order, `passes` times (0: until stop()). Each rule's
    // result comes with ruleTried, once it is final; each pass ends with
    // passFinished, the run with finished. Nothing is sent when the port is
    // not open.
    void start(const QList<TrialRule> &rules, int passes = 1);

    // Writes `values` into the slave with the rule's own function (5, 6,
    // 15 or 16): only ever on this explicit call. The result comes with
    // ruleTried, then finished. False (nothing sent) while a run is going,
    // when the rule is not a write rule, the count of values is not its
    // point count, or a coil is given a value other than 0 and 1.
    bool writeValues(const TrialRule &rule, const QList<quint16> &values);

    // Sends one read-only request `pdu` (such as Report Server ID, 17, or
    // Read Device Identification, 43/14) to `slave`: the result, with the
    // answer's data in replyData, comes with ruleTried, then finished.
    // False (nothing sent) while a run is going or the port is not open.
    bool ask(int slave, const QModbusRequest &pdu);

    // What the line has shown of an adapter's echo so far: true, false, or
    // nullopt while nothing has settled it (or it is set: EchoMode On/Off).
    std::optional<bool> echo() const { return m_echo; }

    // Ends the run at once: the request on the line is abandoned and what
    // was not yet sent of it is dropped; finished follows. The port stays
    // open for the next start.
    void stop();
    // Stops and closes the port.
    void close();
    bool isRunning() const { return m_running; }

    // How long the line must be quiet after a time-out or a bad reply
    // before the next request, and the longest a line that never falls
    // quiet holds the run.
    qint64 settleUs() const;
    qint64 settleLimitUs() const;

    // Whether a time-out with nothing at all received waits for a quiet
    // line too (the default). A scan of many addresses, most of them
    // silent, sends the next request right after the gap between frames; a
    // late answer then shows up as a reply from another slave.
    void setSettleAfterSilentTimeout(bool settle) { m_settleAfterSilence = settle; }

    // A scan's discipline: besides the above, an answer is matched by the
    // slave address it carries (one from a slave asked earlier in the run
    // comes with strayAnswer, wherever it falls), a request keeps listening
    // for its whole time-out after its answer (a second answer of the same
    // slave is counted), the run's last request waits for a quiet line, and
    // a line that never falls quiet holds a request no longer than its
    // time-out.
    void setScanDiscipline(bool scan);

signals:
    void ruleTried(const sintaro::trial::TrialResult &result);
    void passFinished(int pass, const QList<sintaro::trial::TrialResult> &results);
    void finished();
    // The port failed while in use (adapter unplugged): the run ends, the
    // port is closed, finished follows.
    void lineLost(const QString &reason);
    // Every frame sent and received, in the order on the line.
    void lineFrame(const sintaro::trial::LineFrame &frame);
    // With the scan's discipline: a whole, well-formed answer of a slave
    // asked earlier in the run, which came while another was asked. The
    // result's rule is that slave's; lateMs counts from the end of its
    // request on the line.
    void strayAnswer(const sintaro::trial::TrialResult &result);

private:
    struct Request;
    enum class State { Idle, Gap, Waiting, Settling };

    // The gap before the next frame: `delayMs` from now, and the line quiet
    // for 3.5 characters since its last byte. Then onGapOver.
    // What every run starts from: a new generation, the clock at zero, no
    // requests, noise or questions left from the last one.
    void beginRun(bool writeRun, bool askRun);
    void waitGap(int delayMs);
    void checkGap();
    qint64 gapDueNs() const;
    void onGapOver();
    void advance();
    void send();
    void onReadyRead();
    void judgeReply();
    void judgeAnswer(const DecodedReply &reply);
    void onReplyTimeout();
    bool takeStrayAnswer();
    void partDone();
    void learnEcho(bool echo);
    void bufferToNoise();
    void beginSettle();
    void checkSettle();
    void watchForLate();
    void finishRule();
    void finishRun();
    void onPortError();
    struct Asked {
        TrialRule rule;
        int request = 0;
        qint64 endNs = 0; // the request's end on the line
    };
    void noteFrame(LineFrame::Direction direction, LineFrame::Kind kind, const QByteArray &bytes,
                   qint64 atNs = -1, const Asked *asked = nullptr);
    void noteNoise();
    bool skipEcho();
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }
    QString probeKey(const TrialRule &rule) const;

    std::unique_ptr<QSerialPort> m_port;
    // The adapter's latency timer, lowered while the port is held (a
    // 16 ms timer would add itself to every answer time).
    std::unique_ptr<serlink::Low_Latency> m_latency;
    LineSettings m_settings;
    QList<TrialRule> m_rules;
    int m_passes = 1;
    int m_pass = 0;
    int m_ruleIndex = -1;
    bool m_running = false;
    bool m_writeRun = false;        // one write or one ask: no pass, no probe
    bool m_askRun = false;
    State m_state = State::Idle;
    QList<TrialResult> m_passResults;
    std::unique_ptr<Request> m_request;
    QByteArray m_buffer;
    QByteArray m_noise;             // bytes received while nothing was asked
    qint64 m_noiseStartNs = 0;
    int m_requestCount = 0;         // requests sent in the run
    bool m_settleAfterSilence = true;
    bool m_scan = false;
    std::optional<bool> m_echo;     // see echo()
    QHash<int, Asked> m_asked;      // by slave, in the run (scan discipline)
    QElapsedTimer m_clock;          // runs for the runner's life
    qint64 m_originNs = 0;          // the run's start
    qint64 m_lastRxNs = -1;         // the last byte received
    qint64 m_earliestNs = 0;        // the next frame not before
    qint64 m_settleStartNs = 0;
    QTimer *m_replyTimer = nullptr;
    QTimer *m_waitTimer = nullptr;  // the gap and the settle
    quint64 m_generation = 0;
    quint64 m_portGeneration = 0;   // counts the ports opened
    // Whether a slave that refused an address with exception 2 answers one
    // address lower, by rule: asked once, kept while the port is open.
    QHash<QString, bool> m_oneLower;
};

} // namespace sintaro::trial

Q_DECLARE_METATYPE(sintaro::trial::TrialResult)
Q_DECLARE_METATYPE(sintaro::trial::LineFrame)
