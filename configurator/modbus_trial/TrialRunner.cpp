#include "TrialRunner.h"

#include <QTimer>

#include <algorithm>

namespace sintaro::trial {
namespace {

// The protocol's limits for one read request.
constexpr int kMaxBitsPerRead = 2000;
constexpr int kMaxRegistersPerRead = 125;
// A reply needs at least its own time on the line, whatever the time-out.
constexpr int kReplySlackMs = 10;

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

} // namespace

struct TrialRunner::Request {
    int resultIndex = -1;   // into m_passResults; -1 for a write
    TrialResult result;
    struct Part {
        QModbusRequest pdu;
        int points = 0;
    };
    QList<Part> parts;
    int part = 0;
    QList<quint16> values;
    qint64 requestWireUs = 0;
    bool oneLowerProbe = false; // the extra read after exception 2
    bool waiting = false;       // a reply is awaited now
    bool lateWatch = false;     // the time-out passed; a reply now is late
};

TrialRunner::TrialRunner(QObject *parent)
    : QObject(parent), m_replyTimer(new QTimer(this)), m_delayTimer(new QTimer(this))
{
    qRegisterMetaType<TrialResult>();
    m_replyTimer->setSingleShot(true);
    m_replyTimer->setTimerType(Qt::PreciseTimer);
    m_delayTimer->setSingleShot(true);
    m_delayTimer->setTimerType(Qt::PreciseTimer);
    connect(m_replyTimer, &QTimer::timeout, this, &TrialRunner::onReplyTimeout);
    connect(m_delayTimer, &QTimer::timeout, this, &TrialRunner::nextStep);
}

TrialRunner::~TrialRunner()
{
    m_running = false;
    if (m_port)
        m_port->close();
}

bool TrialRunner::open(const QString &portName, const LineSettings &settings, QString *error)
{
    close();
    auto port = std::make_unique<QSerialPort>();
    if (!openLine(*port, portName, settings, error))
        return false;
    m_port = std::move(port);
    ++m_portGeneration;
    m_settings = settings;
    connect(m_port.get(), &QSerialPort::readyRead, this, &TrialRunner::onReadyRead);
    connect(m_port.get(), &QSerialPort::errorOccurred, this, &TrialRunner::onPortError);
    return true;
}

bool TrialRunner::isOpen() const
{
    return m_port && m_port->isOpen();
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
    ++m_generation;
    nextStep();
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
    m_running = true;
    m_writeRun = true;
    ++m_generation;
    m_request = std::make_unique<Request>();
    m_request->result.rule = rule;
    m_request->result.values = values;
    m_request->parts.append({writeRequest(rule, values), rule.points});
    sendCurrent();
    return true;
}

void TrialRunner::stop()
{
    m_replyTimer->stop();
    m_delayTimer->stop();
    m_request.reset();
    m_buffer.clear();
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
        m_port->close();
        m_port.reset();
    }
}

// Builds the request of the next rule (or the next pass) and sends it.
void TrialRunner::nextStep()
{
    if (!m_running)
        return;
    if (m_request && m_request->lateWatch) {
        // The pause after a time-out is over: that rule is done.
        m_request.reset();
    }
    if (m_request && !m_request->waiting) {
        // The pause between two parts of one rule.
        sendCurrent();
        return;
    }
    // After exception 2 on the first pass: does the slave answer one
    // address lower? Its documentation may count from 1.
    if (m_pass == 1 && m_ruleIndex >= 0 && !m_passResults.isEmpty()) {
        const TrialResult &last = m_passResults.last();
        if (last.outcome == Outcome::Exception && last.exceptionCode == 2 && last.rule.address > 0
            && last.rule.row == m_rules[m_ruleIndex].row && last.rule.table == m_rules[m_ruleIndex].table
            && !m_probedOneLower) {
            m_probedOneLower = true;
            m_request = std::make_unique<Request>();
            m_request->oneLowerProbe = true;
            m_request->resultIndex = int(m_passResults.size() - 1);
            const TrialRule &r = last.rule;
            const int points = std::min(r.points, r.bitRule ? kMaxBitsPerRead : kMaxRegistersPerRead);
            m_request->result.rule = r;
            m_request->parts.append({readRequest(r.function, r.address - 1, points), points});
            sendCurrent();
            return;
        }
    }
    m_probedOneLower = false;
    ++m_ruleIndex;
    if (m_ruleIndex >= m_rules.size()) {
        const quint64 generation = m_generation;
        emit passFinished(m_pass, m_passResults);
        if (generation != m_generation || !m_running)
            return;
        if (m_passes != 0 && m_pass >= m_passes) {
            finishRun();
            return;
        }
        ++m_pass;
        m_ruleIndex = -1;
        m_passResults.clear();
        if (m_rules.isEmpty()) {
            finishRun();
            return;
        }
        scheduleNext(m_settings.cycleDelayMs);
        return;
    }
    const TrialRule &rule = m_rules[m_ruleIndex];
    m_request = std::make_unique<Request>();
    m_request->result.rule = rule;
    m_request->result.pass = m_pass;
    const int limit = rule.bitRule ? kMaxBitsPerRead : kMaxRegistersPerRead;
    for (int done = 0; done < rule.points; done += limit) {
        const int points = std::min(limit, rule.points - done);
        m_request->parts.append({readRequest(rule.function, rule.address + done, points), points});
    }
    sendCurrent();
}

void TrialRunner::sendCurrent()
{
    Request &r = *m_request;
    const Request::Part &part = r.parts[r.part];
    // Whatever came in since the last reply (noise, a late answer) must not
    // be taken for this one.
    m_port->clear(QSerialPort::Input);
    m_port->readAll();
    m_buffer.clear();
    const QByteArray frame = encodeRequest(m_settings.framing, r.result.rule.slave, part.pdu);
    r.requestWireUs = wireTimeUs(m_settings, frame.size());
    r.waiting = true;
    r.lateWatch = false;
    m_clock.start();
    if (m_port->write(frame) != frame.size()) {
        emit lineLost(m_port->errorString());
        close();
        return;
    }
    const int replyMs
        = int(wireTimeUs(m_settings, expectedReplyBytes(m_settings.framing, part.pdu, part.points)) / 1000);
    const int waitMs = std::max(m_settings.timeoutMs, replyMs + kReplySlackMs);
    m_replyTimer->start(waitMs + int((r.requestWireUs + 999) / 1000));
}

void TrialRunner::onReadyRead()
{
    if (!m_port)
        return;
    m_buffer += m_port->readAll();
    if (!m_request || !(m_request->waiting || m_request->lateWatch)) {
        m_buffer.clear();
        return;
    }
    Request &r = *m_request;
    const Request::Part &part = r.parts[r.part];
    const DecodedReply reply = decodeReply(m_settings.framing, m_buffer, r.result.rule.slave, part.pdu.functionCode());
    if (reply.state == FrameState::Incomplete)
        return;
    const int ms = int(std::max<qint64>(0, m_clock.nsecsElapsed() / 1000 - r.requestWireUs) / 1000);
    if (r.lateWatch) {
        if (reply.state == FrameState::Complete && reply.fault == ReplyFault::None && r.resultIndex >= 0)
            m_passResults[r.resultIndex].lateMs = ms;
        m_buffer.clear();
        return;
    }
    m_replyTimer->stop();
    r.waiting = false;
    TrialResult &result = r.result;
    result.ms = std::max(result.ms, ms);
    if (reply.state == FrameState::Broken || reply.fault != ReplyFault::None) {
        result.outcome = Outcome::BadReply;
        result.fault = reply.state == FrameState::Broken ? ReplyFault::Broken : reply.fault;
        if (reply.fault == ReplyFault::OtherSlave)
            result.otherSlave = reply.slave;
        finishRequest();
        return;
    }
    if (reply.response.isException()) {
        result.outcome = Outcome::Exception;
        result.exceptionCode = reply.response.exceptionCode();
        finishRequest();
        return;
    }
    if (m_writeRun) {
        // A write is answered by the echo of its address and value or count.
        const QByteArray expected = part.pdu.data().left(4);
        const bool echo = reply.response.data() == expected;
        result.outcome = echo ? Outcome::Ok : Outcome::BadReply;
        result.fault = echo ? ReplyFault::None : ReplyFault::Length;
        finishRequest();
        return;
    }
    const std::optional<QList<quint16>> values
        = replyValues(part.pdu.functionCode(), part.points, reply.response.data());
    if (!values) {
        result.outcome = Outcome::BadReply;
        result.fault = ReplyFault::Length;
        finishRequest();
        return;
    }
    r.values += *values;
    if (++r.part < r.parts.size()) {
        m_buffer.clear();
        scheduleNext(m_settings.cycleDelayMs);
        return;
    }
    result.outcome = Outcome::Ok;
    result.values = r.values;
    if (result.rule.table == RuleTableKind::Read)
        result.profibusBytes = profibusBytes(result.rule, result.values, &result.profibusFirst);
    finishRequest();
}

void TrialRunner::onReplyTimeout()
{
    if (!m_request || !m_request->waiting)
        return;
    Request &r = *m_request;
    r.waiting = false;
    r.result.outcome = m_buffer.isEmpty() ? Outcome::Timeout : Outcome::BadReply;
    r.result.fault = m_buffer.isEmpty() ? ReplyFault::None : ReplyFault::Incomplete;
    r.result.values.clear();
    finishRequest();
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

// The rule's request is answered or timed out: report it, then pause.
void TrialRunner::finishRequest()
{
    Request &r = *m_request;
    const bool timedOut = r.result.outcome == Outcome::Timeout;
    if (r.oneLowerProbe) {
        if (r.resultIndex >= 0 && r.resultIndex < m_passResults.size())
            m_passResults[r.resultIndex].answersOneLower = r.result.outcome == Outcome::Ok;
        m_request.reset();
        scheduleNext(m_settings.cycleDelayMs);
        return;
    }
    if (m_writeRun) {
        const TrialResult result = r.result;
        m_request.reset();
        const quint64 generation = m_generation;
        emit ruleTried(result);
        if (generation == m_generation && m_running)
            finishRun();
        return;
    }
    m_passResults.append(r.result);
    const TrialResult result = r.result;
    if (timedOut) {
        // A reply may still come during the pause: the user learns how late.
        r.lateWatch = true;
        r.resultIndex = int(m_passResults.size() - 1);
        m_buffer.clear();
    } else {
        m_request.reset();
    }
    const quint64 generation = m_generation;
    emit ruleTried(result);
    if (generation != m_generation || !m_running)
        return;
    scheduleNext(m_settings.cycleDelayMs);
}

void TrialRunner::finishRun()
{
    m_replyTimer->stop();
    m_delayTimer->stop();
    m_request.reset();
    m_running = false;
    ++m_generation;
    emit finished();
}

void TrialRunner::scheduleNext(int delayMs)
{
    m_delayTimer->start(std::max(delayMs, 0));
}

} // namespace sintaro::trial
