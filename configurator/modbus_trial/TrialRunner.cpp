#include "TrialRunner.h"

#include "LowLatency.h"

#include <QTimer>

#include <algorithm>
#include <limits>

namespace sintaro::trial {
namespace {

// The protocol's limits for one read request.
constexpr int kMaxBitsPerRead = 2000;
constexpr int kMaxRegistersPerRead = 125;
// A reply needs at least its own time on the line, whatever the time-out.
constexpr int kReplySlackMs = 10;
// A line that never falls quiet holds a settle this many times its quiet
// time at most (and at least kSettleLimitFloorMs); what came in is noise.
constexpr int kSettleLimitFactor = 3;
constexpr int kSettleLimitFloorMs = 1000;

QModbusRequest readRequest(int function, int address, int count)
{
    return QModbusRequest(QModbusPdu::FunctionCode(function), quint16(address), quint16(count));
}

void appendWord(QByteArray &data, quint16 word)
{
    data.append(char(word >> 8));
    data.append(char(word & 0xFF));
}

QModbusRequest writeRequest(const TrialRule &rule, const QList<quint16> &values)
{
    QByteArray data;
    appendWord(data, quint16(rule.address));
    switch (rule.ruleFunction) {
    case 5:
        appendWord(data, values.value(0) ? 0xFF00 : 0x0000);
        break;
    case 6:
        appendWord(data, values.value(0));
        break;
    case 15: {
        QByteArray packed((values.size() + 7) / 8, '\0');
        for (int k = 0; k < values.size(); ++k) {
            if (values[k])
                packed[k / 8] = char(quint8(packed[k / 8]) | (1u << (k % 8)));
        }
        appendWord(data, quint16(values.size()));
        data.append(char(packed.size()));
        data.append(packed);
        break;
    }
    default:
        appendWord(data, quint16(values.size()));
        data.append(char(values.size() * 2));
        for (const quint16 v : values)
            appendWord(data, v);
        break;
    }
    return QModbusRequest(QModbusPdu::FunctionCode(rule.ruleFunction), data);
}

// The bytes of the reply to `request` when it comes back whole.
int expectedReplyBytes(Framing framing, const QModbusRequest &request, int points)
{
    const int function = request.functionCode();
    int data = 4; // the writes echo address and value or count
    if (function == 1 || function == 2)
        data = 1 + (points + 7) / 8;
    else if (function == 3 || function == 4)
        data = 1 + 2 * points;
    const int adu = 2 + data;
    return framing == Framing::Rtu ? adu + 2 : 1 + 2 * (adu + 1) + 2;
}

// The longest time-out and delay the parameter check lets through; a
// wait is never computed from more, whoever set the line.
constexpr int kLongestWaitMs = 60000;

int boundedMs(int ms)
{
    return std::clamp(ms, 0, kLongestWaitMs);
}

int ceilMs(qint64 ns)
{
    return int(std::min<qint64>((std::max<qint64>(ns, 0) + 999999) / 1000000, std::numeric_limits<int>::max()));
}

} // namespace

struct TrialRunner::Request {
    TrialResult result;
    struct Part {
        QModbusRequest pdu;
        int points = 0;
        bool probe = false;     // the read one address lower after exception 2
        bool echoProbe = false; // the harmless read that settles the echo before a write
    };
    QList<Part> parts;
    int part = 0;
    QList<quint16> values;
    qint64 sentNs = 0;
    qint64 requestWireUs = 0;
    QByteArray frame;        // the part's request as sent
    int number = 0;          // counted in the run
    bool echoSkipped = false;
    int replyWaitMs = 0;     // the time-out of the part on the line
    qint64 deadlineNs = 0;   // the part's answer must have come by then
    bool lateRecorded = false;
    bool answered = false;   // scan discipline: answered, listening on to the time-out

    const Part &current() const { return parts[part]; }
};

TrialRunner::TrialRunner(QObject *parent)
    : QObject(parent), m_replyTimer(new QTimer(this)), m_waitTimer(new QTimer(this))
{
    qRegisterMetaType<TrialResult>();
    qRegisterMetaType<LineFrame>();
    m_clock.start();
    for (QTimer *t : {m_replyTimer, m_waitTimer}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    connect(m_replyTimer, &QTimer::timeout, this, &TrialRunner::onReplyTimeout);
    connect(m_waitTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Gap) {
            const qint64 due = gapDueNs();
            if (nowNs() < due)
                m_waitTimer->start(ceilMs(due - nowNs()));
            else
                onGapOver();
        } else if (m_state == State::Settling) {
            checkSettle();
        }
    });
}

TrialRunner::~TrialRunner()
{
    m_running = false;
    if (m_port) {
        if (m_latency)
            m_latency->Restore(int(m_port->handle()));
        m_port->close();
    }
}

bool TrialRunner::open(const QString &devicePath, const LineSettings &settings, QString *error,
                       bool *settingRefused)
{
    close();
    auto port = std::make_unique<QSerialPort>();
    if (!openLine(*port, devicePath, settings, error, settingRefused))
        return false;
    m_port = std::move(port);
    m_latency = std::make_unique<serlink::Low_Latency>();
    m_latency->Apply(int(m_port->handle()), devicePath);
    ++m_portGeneration;
    m_settings = settings;
    m_oneLower.clear();
    m_lastRxNs = -1;
    // A new port may be another adapter: what was learnt of the echo goes.
    m_echo = settings.echo == EchoMode::On    ? std::optional<bool>(true)
             : settings.echo == EchoMode::Off ? std::optional<bool>(false)
                                              : std::nullopt;
    connect(m_port.get(), &QSerialPort::readyRead, this, &TrialRunner::onReadyRead);
    connect(m_port.get(), &QSerialPort::errorOccurred, this, &TrialRunner::onPortError);
    return true;
}

bool TrialRunner::isOpen() const
{
    return m_port && m_port->isOpen();
}

qint64 TrialRunner::settleUs() const
{
    // One more reply time-out, as the request itself waited: a slave that
    // answers late has ended by then. Never less than the gap between frames.
    return std::max<qint64>(qint64(std::max(boundedMs(m_settings.timeoutMs), kReplySlackMs)) * 1000,
                            frameGapUs(m_settings));
}

void TrialRunner::setScanDiscipline(bool scan)
{
    m_scan = scan;
    m_settleAfterSilence = !scan;
}

qint64 TrialRunner::settleLimitUs() const
{
    // A scan holds each ID no longer than its own time-out.
    if (m_scan)
        return settleUs();
    return std::max<qint64>(kSettleLimitFactor * settleUs(), qint64(kSettleLimitFloorMs) * 1000);
}

void TrialRunner::start(const QList<TrialRule> &rules, int passes)
{
    stop();
    if (!isOpen())
        return;
    m_rules = rules;
    m_passes = std::max(passes, 0);
    m_pass = 1;
    m_ruleIndex = -1;
    m_passResults.clear();
    beginRun(false, false);
    waitGap(0);
}

void TrialRunner::beginRun(bool writeRun, bool askRun)
{
    m_running = true;
    m_writeRun = writeRun;
    m_askRun = askRun;
    m_requestCount = 0;
    m_noise.clear();
    m_asked.clear();
    m_originNs = nowNs();
    ++m_generation;
}

bool TrialRunner::writeValues(const TrialRule &rule, const QList<quint16> &values)
{
    if (m_running || !isOpen() || rule.table != RuleTableKind::Write || values.size() != rule.points)
        return false;
    const int f = rule.ruleFunction;
    if (f != 5 && f != 6 && f != 15 && f != 16)
        return false;
    if ((f == 5 || f == 6) && values.size() != 1)
        return false;
    // A coil is on or off: any other number is a typing error, never "on".
    if (rule.bitRule && std::any_of(values.begin(), values.end(), [](quint16 v) { return v > 1; }))
        return false;
    beginRun(true, false);
    m_pass = 0;
    m_request = std::make_unique<Request>();
    m_request->result.rule = rule;
    m_request->result.pass = 0;
    m_request->result.values = values;
    // The answer of one coil or register is the request again: on a line
    // whose echo nobody knows yet, a read of the same point settles it
    // first, so that an echo is never taken for the slave's answer.
    if ((f == 5 || f == 6) && !m_echo.has_value()) {
        Request::Part settle{readRequest(rule.function, rule.address, 1), 1, false};
        settle.echoProbe = true;
        m_request->parts.append(settle);
    }
    m_request->parts.append({writeRequest(rule, values), rule.points, false});
    waitGap(0);
    return true;
}

bool TrialRunner::ask(int slave, const QModbusRequest &pdu)
{
    if (m_running || !isOpen())
        return false;
    beginRun(true, true);
    m_pass = 0;
    m_request = std::make_unique<Request>();
    TrialRule rule;
    rule.table = RuleTableKind::Read;
    rule.slave = slave;
    rule.function = pdu.functionCode();
    rule.ruleFunction = pdu.functionCode();
    m_request->result.rule = rule;
    m_request->result.pass = 0;
    m_request->parts.append({pdu, 0, false});
    waitGap(0);
    return true;
}

void TrialRunner::stop()
{
    m_replyTimer->stop();
    m_waitTimer->stop();
    if (m_port && m_state == State::Waiting)
        m_port->clear(QSerialPort::Output); // what is not on the line yet stays off it
    m_request.reset();
    bufferToNoise();
    noteNoise();
    m_state = State::Idle;
    if (!m_running)
        return;
    m_running = false;
    ++m_generation;
    emit finished();
}

void TrialRunner::close()
{
    stop();
    if (m_port) {
        m_port->disconnect(this);
        if (m_latency)
            m_latency->Restore(int(m_port->handle())); // the adapter as it was before
        m_latency.reset();
        m_port->close();
        m_port.reset();
    }
}

QString TrialRunner::probeKey(const TrialRule &r) const
{
    return QStringLiteral("%1/%2/%3/%4/%5/%6")
        .arg(int(r.table))
        .arg(r.row)
        .arg(r.slave)
        .arg(r.function)
        .arg(r.address)
        .arg(r.points);
}

void TrialRunner::waitGap(int delayMs)
{
    m_state = State::Gap;
    m_earliestNs = nowNs() + qint64(boundedMs(delayMs)) * 1000000;
    checkGap();
}

// Armed from waitGap, and again each time the timer fires: bytes that came
// meanwhile move the end of the gap.
void TrialRunner::checkGap()
{
    if (m_state != State::Gap)
        return;
    // Always through the event loop: never from inside a signal of the port.
    m_waitTimer->start(ceilMs(gapDueNs() - nowNs()));
}

qint64 TrialRunner::gapDueNs() const
{
    qint64 due = m_earliestNs;
    if (m_lastRxNs >= 0)
        due = std::max(due, m_lastRxNs + frameGapUs(m_settings) * 1000);
    return due;
}

void TrialRunner::onGapOver()
{
    if (!m_running)
        return;
    if (m_request)
        send();
    else
        advance();
}

// The next rule, or the next pass.
void TrialRunner::advance()
{
    ++m_ruleIndex;
    if (m_ruleIndex >= m_rules.size()) {
        const quint64 generation = m_generation;
        emit passFinished(m_pass, m_passResults);
        if (generation != m_generation || !m_running)
            return;
        if ((m_passes != 0 && m_pass >= m_passes) || m_rules.isEmpty()) {
            finishRun();
            return;
        }
        // The gap after the last rule's answer has passed already.
        ++m_pass;
        m_ruleIndex = 0;
        m_passResults.clear();
    }
    const TrialRule &rule = m_rules[m_ruleIndex];
    m_request = std::make_unique<Request>();
    m_request->result.rule = rule;
    m_request->result.pass = m_pass;
    const int limit = rule.bitRule ? kMaxBitsPerRead : kMaxRegistersPerRead;
    for (int done = 0; done < rule.points; done += limit) {
        const int points = std::min(limit, rule.points - done);
        m_request->parts.append({readRequest(rule.function, rule.address + done, points), points, false});
    }
    send();
}

void TrialRunner::send()
{
    Request &r = *m_request;
    const Request::Part &part = r.current();
    // Whatever came in since the last reply (noise, a late answer) is not
    // this one's.
    bufferToNoise();
    const QByteArray stale = m_port->readAll();
    if (!stale.isEmpty()) {
        if (m_noise.isEmpty())
            m_noiseStartNs = nowNs();
        m_noise += stale;
    }
    if (m_scan && !m_noise.isEmpty()) {
        // A scan's late answer may begin in the gap before this request:
        // it is read with this request's bytes, and goes to its own slave.
        m_buffer = m_noise;
        m_noise.clear();
    } else {
        noteNoise();
        m_buffer.clear();
    }
    const QByteArray frame = encodeRequest(m_settings.framing, r.result.rule.slave, part.pdu);
    r.requestWireUs = wireTimeUs(m_settings, frame.size());
    r.sentNs = nowNs();
    r.lateRecorded = false;
    r.frame = frame;
    r.number = ++m_requestCount;
    r.echoSkipped = false;
    r.answered = false;
    if (m_scan)
        m_asked.insert(r.result.rule.slave, {r.result.rule, r.number, r.sentNs + r.requestWireUs * 1000});
    m_state = State::Waiting;
    noteFrame(LineFrame::Direction::Sent, LineFrame::Kind::Request, frame);
    if (m_port->write(frame) != frame.size()) {
        const QString reason = m_port->errorString();
        emit lineLost(reason);
        close();
        return;
    }
    const int replyMs
        = int(wireTimeUs(m_settings, expectedReplyBytes(m_settings.framing, part.pdu, part.points)) / 1000);
    r.replyWaitMs = std::max(boundedMs(m_settings.timeoutMs), replyMs + kReplySlackMs);
    const int waitMs = r.replyWaitMs + int((r.requestWireUs + 999) / 1000);
    r.deadlineNs = r.sentNs + qint64(waitMs) * 1000000;
    m_replyTimer->start(waitMs);
    if (!m_buffer.isEmpty())
        judgeReply();
}

void TrialRunner::onReadyRead()
{
    if (!m_port)
        return;
    const QByteArray bytes = m_port->readAll();
    if (bytes.isEmpty())
        return;
    m_lastRxNs = nowNs();
    // Bytes read after the wait's end are late, even when a busy machine
    // has not yet run the time-out: they are judged by when they came.
    if (m_state == State::Waiting && m_request && m_lastRxNs > m_request->deadlineNs) {
        m_replyTimer->stop();
        onReplyTimeout();
    }
    switch (m_state) {
    case State::Waiting:
        m_buffer += bytes;
        judgeReply();
        return;
    case State::Settling:
        m_buffer += bytes;
        watchForLate();
        return;
    case State::Gap:
        // Nothing is asked: noise, or an answer later than every wait; one
        // line for all of it, at its first byte.
        if (m_noise.isEmpty())
            m_noiseStartNs = m_lastRxNs;
        m_noise += bytes;
        return;
    case State::Idle:
        noteFrame(LineFrame::Direction::Received, LineFrame::Kind::Noise, bytes);
        return;
    }
}

void TrialRunner::learnEcho(bool echo)
{
    if (!m_echo.has_value())
        m_echo = echo;
}

// Received bytes that no frame took: noise, never dropped unseen.
void TrialRunner::bufferToNoise()
{
    if (m_buffer.isEmpty())
        return;
    if (m_noise.isEmpty())
        m_noiseStartNs = std::max<qint64>(m_lastRxNs, 0);
    m_noise += m_buffer;
    m_buffer.clear();
}

// An adapter that echoes gives the request back before the answer: a reply
// that begins with the request's exact bytes. False: wait for more bytes.
bool TrialRunner::skipEcho()
{
    Request &r = *m_request;
    if (r.echoSkipped || r.answered || r.frame.isEmpty() || m_echo == false)
        return true;
    const int f = r.current().pdu.functionCode();
    // A single write's answer is its request again: one copy alone tells
    // nothing until the echo is known.
    const bool answerIsRequest = f == 5 || f == 6;
    if (m_buffer.size() < r.frame.size())
        return !r.frame.startsWith(m_buffer);
    if (!m_buffer.startsWith(r.frame))
        return true;
    if (answerIsRequest && !m_echo.has_value() && m_buffer.size() == r.frame.size())
        return false;
    m_buffer.remove(0, r.frame.size());
    r.echoSkipped = true;
    r.result.echo = true;
    learnEcho(true);
    noteFrame(LineFrame::Direction::Received, LineFrame::Kind::Echo, r.frame);
    return true;
}

// Scan discipline: a whole, well-formed answer at the buffer's head from a
// slave asked earlier in the run is that slave's, wherever it falls.
bool TrialRunner::takeStrayAnswer()
{
    if (!m_scan || !m_request || m_buffer.isEmpty())
        return false;
    const int function = m_request->current().pdu.functionCode();
    const DecodedReply reply = decodeReply(m_settings.framing, m_buffer, m_request->result.rule.slave, function);
    if (reply.state != FrameState::Complete || reply.fault != ReplyFault::OtherSlave)
        return false;
    const auto asked = m_asked.constFind(reply.slave);
    if (asked == m_asked.constEnd() || reply.response.functionCode() != asked->rule.function
        || QModbusResponse::calculateDataSize(reply.response) != reply.response.dataSize())
        return false;
    const Asked who = *asked;
    const QByteArray frame = m_buffer.left(reply.frameBytes);
    m_buffer.remove(0, reply.frameBytes);
    const qint64 at = std::max<qint64>(m_lastRxNs, 0);
    noteFrame(LineFrame::Direction::Received, LineFrame::Kind::Late, frame, -1, &who);
    TrialResult result;
    result.rule = who.rule;
    result.pass = m_pass;
    result.outcome = reply.response.isException() ? Outcome::Exception : Outcome::Ok;
    result.exceptionCode = reply.response.isException() ? int(reply.response.exceptionCode()) : 0;
    result.lateMs = int(std::max<qint64>(0, at - who.endNs) / 1000000);
    emit strayAnswer(result);
    return true;
}

void TrialRunner::judgeReply()
{
    const quint64 generation = m_generation;
    while (m_state == State::Waiting && m_request && generation == m_generation) {
        if (takeStrayAnswer())
            continue;
        if (!skipEcho() || m_buffer.isEmpty())
            return;
        if (takeStrayAnswer())
            continue;
        Request &r = *m_request;
        const Request::Part &part = r.current();
        const DecodedReply reply
            = decodeReply(m_settings.framing, m_buffer, r.result.rule.slave, part.pdu.functionCode());
        if (reply.state == FrameState::Incomplete)
            return;
        if (r.answered) {
            // Listening on after the answer: a second whole answer of the
            // same slave is a second device with its ID; anything else noise.
            const int taken = std::max(reply.frameBytes, 1);
            const bool again = reply.state == FrameState::Complete && reply.fault == ReplyFault::None;
            if (again)
                ++r.result.secondAnswers;
            noteFrame(LineFrame::Direction::Received, again ? LineFrame::Kind::Reply : LineFrame::Kind::Noise,
                      m_buffer.left(taken));
            m_buffer.remove(0, taken);
            continue;
        }
        judgeAnswer(reply);
    }
}

// The request's own answer (or what stands in its place), decoded whole.
void TrialRunner::judgeAnswer(const DecodedReply &reply)
{
    Request &r = *m_request;
    const Request::Part &part = r.current();
    const int ms = int(std::max<qint64>(0, (m_lastRxNs - r.sentNs) / 1000 - r.requestWireUs) / 1000);
    const QByteArray frame = m_buffer.left(reply.frameBytes);
    m_buffer.remove(0, reply.frameBytes);
    const bool bad = reply.state == FrameState::Broken || reply.fault != ReplyFault::None;
    noteFrame(LineFrame::Direction::Received,
              reply.state == FrameState::Broken ? LineFrame::Kind::Noise : LineFrame::Kind::Reply, frame);
    // The slave's own answer with no copy of the request ahead of it: this
    // adapter does not echo.
    if (!bad && !r.echoSkipped)
        learnEcho(false);
    // Scan discipline: the answer is kept while the wait goes on.
    const bool listenOn = m_scan && !m_writeRun;
    if (!listenOn)
        m_replyTimer->stop();

    std::optional<QList<quint16>> values;
    if (!bad && !reply.response.isException() && (!m_writeRun || part.echoProbe))
        values = replyValues(part.pdu.functionCode(), part.points, reply.response.data());

    if (part.echoProbe) {
        // It only had to show whether the line echoes.
        if (bad) {
            beginSettle();
            return;
        }
        partDone();
        return;
    }
    if (part.probe) {
        // The probe only asks whether the slave answers one address lower.
        const bool answers = !bad && !reply.response.isException() && values.has_value();
        m_oneLower.insert(probeKey(r.result.rule), answers);
        r.result.answersOneLower = answers;
        if (bad) {
            beginSettle();
            return;
        }
        finishRule();
        return;
    }

    TrialResult &result = r.result;
    result.ms = std::max(result.ms, ms);
    if (bad) {
        m_replyTimer->stop();
        result.outcome = Outcome::BadReply;
        result.fault = reply.state == FrameState::Broken ? ReplyFault::Broken : reply.fault;
        if (reply.fault == ReplyFault::OtherSlave)
            result.otherSlave = reply.slave;
        beginSettle();
        return;
    }
    if (reply.response.isException()) {
        result.outcome = Outcome::Exception;
        result.exceptionCode = reply.response.exceptionCode();
        if (listenOn) {
            r.answered = true;
            return;
        }
        // Exception 2 at address N: does the slave answer at N - 1? Its
        // documentation may count from 1. Asked once per rule.
        if (result.exceptionCode == 2 && result.rule.address > 0 && !m_writeRun) {
            const auto known = m_oneLower.constFind(probeKey(result.rule));
            if (known != m_oneLower.constEnd()) {
                result.answersOneLower = *known;
            } else {
                const TrialRule &rule = result.rule;
                const int points = std::min(rule.points, rule.bitRule ? kMaxBitsPerRead : kMaxRegistersPerRead);
                r.parts.append({readRequest(rule.function, rule.address - 1, points), points, true});
                r.part = int(r.parts.size() - 1);
                waitGap(m_settings.cycleDelayMs);
                return;
            }
        }
        finishRule();
        return;
    }
    if (m_askRun) {
        result.outcome = Outcome::Ok;
        result.replyData = reply.response.data();
        finishRule();
        return;
    }
    if (m_writeRun) {
        // A write is answered by the echo of its address and value or count.
        const bool echo = reply.response.data() == part.pdu.data().left(4);
        result.outcome = echo ? Outcome::Ok : Outcome::BadReply;
        result.fault = echo ? ReplyFault::None : ReplyFault::Length;
        if (!echo) {
            beginSettle();
            return;
        }
        finishRule();
        return;
    }
    if (!values) {
        m_replyTimer->stop();
        result.outcome = Outcome::BadReply;
        result.fault = ReplyFault::Length;
        beginSettle();
        return;
    }
    r.values += *values;
    // The part stays the last one while a scan listens on.
    if (r.part + 1 < r.parts.size()) {
        ++r.part;
        m_replyTimer->stop();
        waitGap(m_settings.cycleDelayMs);
        return;
    }
    result.outcome = Outcome::Ok;
    result.values = r.values;
    if (result.rule.table == RuleTableKind::Read)
        result.profibusBytes = profibusBytes(result.rule, result.values, &result.profibusFirst);
    if (listenOn) {
        r.answered = true;
        return;
    }
    finishRule();
}

void TrialRunner::onReplyTimeout()
{
    if (m_state != State::Waiting || !m_request)
        return;
    m_replyTimer->stop();
    Request &r = *m_request;
    if (r.answered) {
        // The scan's whole wait is over; the answer stands.
        bufferToNoise();
        finishRule();
        return;
    }
    const int f = r.current().pdu.functionCode();
    const bool silent = m_buffer.isEmpty() && !r.echoSkipped && (m_lastRxNs < r.sentNs);
    // An echoing adapter gives every request back, answered or not.
    if (silent)
        learnEcho(false);
    // One copy of a single write while the echo is unknown: the echo or
    // the answer, nobody can tell; never taken for an answer.
    const bool loneCopy = (f == 5 || f == 6) && !r.echoSkipped && m_buffer == r.frame;
    if (loneCopy) {
        noteFrame(LineFrame::Direction::Received, LineFrame::Kind::Echo, m_buffer);
        m_buffer.clear();
        r.echoSkipped = true;
        r.result.echo = true;
    }
    if (r.current().echoProbe) {
        if (m_buffer.isEmpty() && (!m_settleAfterSilence || silent))
            partDone();
        else
            beginSettle();
        return;
    }
    if (r.current().probe) {
        m_oneLower.insert(probeKey(r.result.rule), false);
        r.result.answersOneLower = false;
        beginSettle();
        return;
    }
    TrialResult &result = r.result;
    if (m_buffer.isEmpty()) {
        result.outcome = Outcome::Timeout;
        result.fault = ReplyFault::None;
        result.onlyEcho = r.echoSkipped;
        // A scan's last request waits for a quiet line all the same: a late
        // answer of any slave asked has its time to come.
        const bool last = m_scan && !m_writeRun && m_ruleIndex + 1 >= m_rules.size()
                          && (m_passes != 0 && m_pass >= m_passes);
        if (!m_settleAfterSilence && !last) {
            result.values.clear();
            finishRule();
            return;
        }
    } else {
        result.outcome = Outcome::BadReply;
        // ASCII bytes without a frame's ':' are no frame at all.
        const bool noFrame = m_settings.framing == Framing::Ascii && !m_buffer.contains(':');
        result.fault = noFrame ? ReplyFault::Broken : ReplyFault::Incomplete;
    }
    result.values.clear();
    beginSettle();
}

// After a time-out or a bad reply: the rule waits for a quiet line, and a
// complete answer to it that comes meanwhile is recorded as late.
void TrialRunner::beginSettle()
{
    m_replyTimer->stop();
    m_state = State::Settling;
    m_settleStartNs = nowNs();
    watchForLate();
}

void TrialRunner::watchForLate()
{
    Request &r = *m_request;
    const Request::Part &part = r.current();
    while (!m_buffer.isEmpty()) {
        if (takeStrayAnswer())
            continue;
        const DecodedReply reply
            = decodeReply(m_settings.framing, m_buffer, r.result.rule.slave, part.pdu.functionCode());
        if (reply.state == FrameState::Incomplete)
            break;
        const int taken = std::max(reply.frameBytes, 1);
        const QByteArray frame = m_buffer.left(taken);
        m_buffer.remove(0, taken);
        const bool answer = reply.state == FrameState::Complete && reply.fault == ReplyFault::None
                            && (reply.response.isException() || m_writeRun
                                || replyValues(part.pdu.functionCode(), part.points, reply.response.data()));
        if (answer && !r.lateRecorded && !part.probe && !part.echoProbe && r.result.outcome == Outcome::Timeout) {
            r.lateRecorded = true;
            r.result.lateMs = int(std::max<qint64>(0, (m_lastRxNs - r.sentNs) / 1000 - r.requestWireUs) / 1000);
            noteFrame(LineFrame::Direction::Received, LineFrame::Kind::Late, frame);
        } else {
            noteFrame(LineFrame::Direction::Received, LineFrame::Kind::Noise, frame);
        }
    }
    checkSettle();
}

void TrialRunner::checkSettle()
{
    if (m_state != State::Settling)
        return;
    const qint64 now = nowNs();
    const qint64 quietSince = std::max(m_settleStartNs, m_lastRxNs);
    const qint64 quietDue = quietSince + settleUs() * 1000;
    const qint64 limitDue = m_settleStartNs + settleLimitUs() * 1000;
    const qint64 due = std::min(quietDue, limitDue);
    if (now < due) {
        m_waitTimer->start(ceilMs(due - now));
        return;
    }
    if (quietDue > limitDue && m_request)
        m_request->result.lineNeverQuiet = true;
    // Quiet at last (or never): what is left is noise, the rule is judged.
    if (!m_buffer.isEmpty()) {
        noteFrame(LineFrame::Direction::Received, LineFrame::Kind::Noise, m_buffer);
        m_buffer.clear();
    }
    partDone();
}

// A part's wait is over: the request after a settling read, else the result.
void TrialRunner::partDone()
{
    Request &r = *m_request;
    if (r.current().echoProbe && r.part + 1 < r.parts.size()) {
        ++r.part;
        m_replyTimer->stop();
        waitGap(m_settings.cycleDelayMs);
        return;
    }
    finishRule();
}


// The rule's result is final: report it, then the gap before the next.
void TrialRunner::finishRule()
{
    const TrialResult result = m_request->result;
    m_request.reset();
    m_replyTimer->stop();
    bufferToNoise(); // bytes after the answer: noise, logged before the next request
    m_state = State::Gap;
    if (!m_writeRun)
        m_passResults.append(result);
    const quint64 generation = m_generation;
    emit ruleTried(result);
    if (generation != m_generation || !m_running)
        return;
    if (m_writeRun) {
        finishRun();
        return;
    }
    waitGap(m_settings.cycleDelayMs);
}

void TrialRunner::finishRun()
{
    m_replyTimer->stop();
    m_waitTimer->stop();
    m_request.reset();
    bufferToNoise();
    noteNoise();
    m_state = State::Idle;
    m_running = false;
    ++m_generation;
    emit finished();
}

void TrialRunner::noteNoise()
{
    if (m_noise.isEmpty())
        return;
    const QByteArray noise = m_noise;
    m_noise.clear();
    noteFrame(LineFrame::Direction::Received, LineFrame::Kind::Noise, noise, m_noiseStartNs);
}

void TrialRunner::noteFrame(LineFrame::Direction direction, LineFrame::Kind kind, const QByteArray &bytes,
                            qint64 atNs, const Asked *asked)
{
    LineFrame frame;
    frame.direction = direction;
    frame.kind = kind;
    frame.bytes = bytes;
    frame.atUs = ((atNs >= 0 ? atNs : nowNs()) - m_originNs) / 1000;
    if (asked) {
        frame.rule = asked->rule;
        frame.request = asked->request;
    } else if (m_request && kind != LineFrame::Kind::Noise) {
        frame.rule = m_request->result.rule;
        frame.request = m_request->number;
    }
    frame.pass = m_pass;
    emit lineFrame(frame);
}

void TrialRunner::onPortError()
{
    if (!m_port)
        return;
    const QSerialPort::SerialPortError error = m_port->error();
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError && error != QSerialPort::WriteError)
        return;
    // The port is let go outside its own signal: it must not be deleted
    // while it is still emitting.
    m_port->disconnect(this);
    const QString reason = m_port->errorString();
    const quint64 port = m_portGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, reason, port] {
            if (port != m_portGeneration || !m_port)
                return;
            emit lineLost(reason);
            if (port == m_portGeneration)
                close();
        },
        Qt::QueuedConnection);
}

} // namespace sintaro::trial
