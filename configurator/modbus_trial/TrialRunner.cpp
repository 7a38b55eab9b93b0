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
        bool probe = false; // the read one address lower after exception 2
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
    bool lateRecorded = false;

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

bool TrialRunner::open(const QString &devicePath, const LineSettings &settings, QString *error)
{
    close();
    auto port = std::make_unique<QSerialPort>();
    if (!openLine(*port, devicePath, settings, error))
        return false;
    m_port = std::move(port);
    m_latency = std::make_unique<serlink::Low_Latency>();
    m_latency->Apply(int(m_port->handle()), devicePath);
    ++m_portGeneration;
    m_settings = settings;
    m_oneLower.clear();
    m_lastRxNs = -1;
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

qint64 TrialRunner::settleLimitUs() const
{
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
    m_running = true;
    m_writeRun = false;
    m_requestCount = 0;
    m_noise.clear();
    m_originNs = nowNs();
    ++m_generation;
    waitGap(0);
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
    m_running = true;
    m_writeRun = true;
    m_pass = 0;
    m_requestCount = 0;
    m_noise.clear();
    m_originNs = nowNs();
    ++m_generation;
    m_request = std::make_unique<Request>();
    m_request->result.rule = rule;
    m_request->result.pass = 0;
    m_request->result.values = values;
    m_request->parts.append({writeRequest(rule, values), rule.points, false});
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
    m_buffer.clear();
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
    const QByteArray stale = m_port->readAll();
    if (!stale.isEmpty()) {
        if (m_noise.isEmpty())
            m_noiseStartNs = nowNs();
        m_noise += stale;
    }
    noteNoise();
    m_buffer.clear();
    const QByteArray frame = encodeRequest(m_settings.framing, r.result.rule.slave, part.pdu);
    r.requestWireUs = wireTimeUs(m_settings, frame.size());
    r.sentNs = nowNs();
    r.lateRecorded = false;
    r.frame = frame;
    r.number = ++m_requestCount;
    r.echoSkipped = false;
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
    m_replyTimer->start(r.replyWaitMs + int((r.requestWireUs + 999) / 1000));
}

void TrialRunner::onReadyRead()
{
    if (!m_port)
        return;
    const QByteArray bytes = m_port->readAll();
    if (bytes.isEmpty())
        return;
    m_lastRxNs = nowNs();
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

// An adapter that echoes gives the request back before the answer: a reply
// that begins with the request's exact bytes. A single write's answer is
// its request again, so there the echo is only taken when more follows.
bool TrialRunner::skipEcho()
{
    Request &r = *m_request;
    if (r.echoSkipped || r.frame.isEmpty())
        return true;
    const int f = r.current().pdu.functionCode();
    const bool answerIsRequest = f == 5 || f == 6;
    if (m_buffer.size() < r.frame.size())
        return !(r.frame.startsWith(m_buffer) && !answerIsRequest); // false: wait for more
    if (!m_buffer.startsWith(r.frame) || (answerIsRequest && m_buffer.size() == r.frame.size()))
        return true;
    m_buffer.remove(0, r.frame.size());
    r.echoSkipped = true;
    r.result.echo = true;
    noteFrame(LineFrame::Direction::Received, LineFrame::Kind::Echo, r.frame);
    return true;
}

void TrialRunner::judgeReply()
{
    if (!skipEcho() || m_buffer.isEmpty())
        return;
    Request &r = *m_request;
    const Request::Part &part = r.current();
    const DecodedReply reply = decodeReply(m_settings.framing, m_buffer, r.result.rule.slave, part.pdu.functionCode());
    if (reply.state == FrameState::Incomplete)
        return;
    m_replyTimer->stop();
    const int ms = int(std::max<qint64>(0, (nowNs() - r.sentNs) / 1000 - r.requestWireUs) / 1000);
    const QByteArray frame = m_buffer.left(reply.frameBytes);
    m_buffer.remove(0, reply.frameBytes);
    const bool bad = reply.state == FrameState::Broken || reply.fault != ReplyFault::None;
    noteFrame(LineFrame::Direction::Received,
              reply.state == FrameState::Broken ? LineFrame::Kind::Noise : LineFrame::Kind::Reply, frame);

    std::optional<QList<quint16>> values;
    if (!bad && !reply.response.isException() && !m_writeRun)
        values = replyValues(part.pdu.functionCode(), part.points, reply.response.data());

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
        result.outcome = Outcome::BadReply;
        result.fault = ReplyFault::Length;
        beginSettle();
        return;
    }
    r.values += *values;
    if (++r.part < r.parts.size()) {
        waitGap(m_settings.cycleDelayMs);
        return;
    }
    result.outcome = Outcome::Ok;
    result.values = r.values;
    if (result.rule.table == RuleTableKind::Read)
        result.profibusBytes = profibusBytes(result.rule, result.values, &result.profibusFirst);
    finishRule();
}

void TrialRunner::onReplyTimeout()
{
    if (m_state != State::Waiting || !m_request)
        return;
    Request &r = *m_request;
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
        if (!m_settleAfterSilence) {
            result.values.clear();
            m_replyTimer->stop();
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
        if (answer && !r.lateRecorded && !part.probe && r.result.outcome == Outcome::Timeout) {
            r.lateRecorded = true;
            r.result.lateMs = int(std::max<qint64>(0, (nowNs() - r.sentNs) / 1000 - r.requestWireUs) / 1000);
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
    // Quiet at last (or never): what is left is noise, the rule is judged.
    if (!m_buffer.isEmpty()) {
        noteFrame(LineFrame::Direction::Received, LineFrame::Kind::Noise, m_buffer);
        m_buffer.clear();
    }
    finishRule();
}

// The rule's result is final: report it, then the gap before the next.
void TrialRunner::finishRule()
{
    const TrialResult result = m_request->result;
    m_request.reset();
    m_buffer.clear();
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
                            qint64 atNs)
{
    LineFrame frame;
    frame.direction = direction;
    frame.kind = kind;
    frame.bytes = bytes;
    frame.atUs = ((atNs >= 0 ? atNs : nowNs()) - m_originNs) / 1000;
    if (m_request && kind != LineFrame::Kind::Noise) {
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
