/*
 * Scans a serial port for Modbus slaves. For each combination of baud rate, parity and stop bits
 * it runs a TrialRunner over one read rule per ID, then asks each slave found at that setting who
 * it is. Control runs start, startSetting, ruleTried and strayAnswer per ID, the runner's
 * finished, then askNext and onRuleTried per identity question, nextSetting, and at the end
 * finish. m_index names the current setting and m_asking tells the two phases apart. m_found,
 * m_garbled, m_noisy, m_refused and m_tried build up over the whole scan.
 */
#include "SlaveScan.h"

#include <QModbusRequest>
#include <QTimer>

namespace sintaro::trial {

namespace {

// The basic objects of Read Device Identification.
constexpr int kVendorName = 0;
constexpr int kProductCode = 1;
constexpr int kRevision = 2;
constexpr quint8 kMeiDeviceId = 0x0E;

QModbusRequest reportServerId()
{
    return QModbusRequest(QModbusPdu::ReportServerId);
}

QModbusRequest readDeviceIdentification()
{
    // MEI 14, read device ID code 1 (basic), from object 0.
    return QModbusRequest(QModbusPdu::EncapsulatedInterfaceTransport, QByteArray::fromHex("0E0100"));
}

} // namespace

bool parseServerId(const QByteArray &data, ScanIdentity *identity)
{
    // The first byte must be the byte count of the rest: 03 41 42 43 is taken, 03 41 42 is not.
    // The bytes after it are kept raw.
    if (data.isEmpty() || quint8(data.at(0)) != data.size() - 1)
        return false;
    identity->serverIdAnswered = true;
    identity->serverId = data.mid(1);
    return true;
}

bool parseDeviceIdentification(const QByteArray &data, ScanIdentity *identity)
{
    // MEI type, code, conformity, more follows, next object, count.
    if (data.size() < 6 || quint8(data.at(0)) != kMeiDeviceId)
        return false;
    // Objects follow as id, length, value. A length running past the data fails the parse but
    // leaves fields already set. deviceIdAnswered is set only when every counted object fits.
    const int count = quint8(data.at(5));
    qsizetype at = 6;
    for (int k = 0; k < count; ++k) {
        if (at + 2 > data.size())
            return false;
        const int id = quint8(data.at(at));
        const int length = quint8(data.at(at + 1));
        if (at + 2 + length > data.size())
            return false;
        // The objects are ASCII by the protocol; anything else is shown as Latin-1 would show it.
        const QString value = QString::fromLatin1(data.mid(at + 2, length)).trimmed();
        if (id == kVendorName)
            identity->vendor = value;
        else if (id == kProductCode)
            identity->productCode = value;
        else if (id == kRevision)
            identity->revision = value;
        at += 2 + length;
    }
    identity->deviceIdAnswered = true;
    return true;
}

LineSettings modbusDefaultLine()
{
    LineSettings line;
    line.baudRate = 19200;
    line.parity = QSerialPort::EvenParity;
    line.dataBits = QSerialPort::Data8;
    line.stopBits = QSerialPort::OneStop;
    line.framing = Framing::Rtu;
    return line;
}

QList<LineSettings> scanSettings(const ScanOptions &o)
{
    // An empty list keeps the given line's value. Baud is the outer loop, so bauds 9600 and 19200
    // with parities N and E give 9600 N, 9600 E, 19200 N, 19200 E.
    const QList<qint32> bauds = o.baudRates.isEmpty() ? QList<qint32>{o.line.baudRate} : o.baudRates;
    const QList<QSerialPort::Parity> parities
        = o.parities.isEmpty() ? QList<QSerialPort::Parity>{o.line.parity} : o.parities;
    const QList<QSerialPort::StopBits> stops
        = o.stopBits.isEmpty() ? QList<QSerialPort::StopBits>{o.line.stopBits} : o.stopBits;
    QList<LineSettings> all;
    for (const qint32 baud : bauds) {
        for (const QSerialPort::Parity parity : parities) {
            for (const QSerialPort::StopBits stop : stops) {
                LineSettings s = o.line;
                s.baudRate = baud;
                s.parity = parity;
                s.stopBits = stop;
                s.timeoutMs = o.timeoutMs;
                s.cycleDelayMs = 0; // the gap between frames is kept all the same
                all.append(s);
            }
        }
    }
    return all;
}

SlaveScan::SlaveScan(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<ScanHit>();
    qRegisterMetaType<LineSettings>();
    qRegisterMetaType<ScanRefused>();
    // Most IDs are silent: no wait for a quiet line after each of them; a
    // late answer is matched by its slave address instead.
    m_runner.setScanDiscipline(true);
    connect(&m_runner, &TrialRunner::ruleTried, this, &SlaveScan::onRuleTried);
    connect(&m_runner, &TrialRunner::strayAnswer, this, &SlaveScan::onStrayAnswer);
    connect(&m_runner, &TrialRunner::finished, this, &SlaveScan::onRunnerFinished);
    // Each frame's time is moved by m_offsetUs, the scan clock's reading when the current setting
    // or ask began.
    connect(&m_runner, &TrialRunner::lineFrame, this, [this](LineFrame frame) {
        frame.atUs += m_offsetUs;
        emit lineFrame(frame);
    });
    // A lost line is only noted here; onRunnerFinished ends the scan when it finds it.
    connect(&m_runner, &TrialRunner::lineLost, this, [this](const QString &reason) { m_failure = reason; });
}

bool SlaveScan::start(const QString &devicePath, const ScanOptions &options, QString *error)
{
    stop();
    m_settings = scanSettings(options);
    m_rules.clear();
    // One read of holding register 0 per ID. The ID is both the rule's row and its slave, so each
    // result names its slave.
    for (int id = options.firstId; id <= options.lastId; ++id) {
        TrialRule rule;
        rule.table = RuleTableKind::Read;
        rule.row = id;
        rule.slave = id;
        rule.function = 3;
        rule.ruleFunction = 3;
        rule.address = 0;
        rule.points = 1;
        m_rules.append(rule);
    }
    m_found.clear();
    m_garbled.clear();
    m_noisy.clear();
    m_refused.clear();
    m_tried.clear();
    m_failure.clear();
    m_asks.clear();
    m_asking = false;
    m_firstId = options.firstId;
    m_lastId = options.lastId;
    m_timeoutMs = options.timeoutMs;
    m_device = devicePath;
    m_done = 0;
    // Each setting counts once per ID. IDs 1 to 247 over 4 settings make 988 steps, and a refused
    // setting adds its 247 at once.
    m_total = int(m_settings.size() * m_rules.size());
    if (m_settings.isEmpty() || m_rules.isEmpty()) {
        *error = QStringLiteral("nothing to try");
        return false;
    }
    // A port that cannot be opened at all is said at once; a setting it
    // refuses is only skipped.
    m_index = 0;
    // Settings the port refuses are skipped until one opens; any other open failure makes start
    // return false. The runner stays open at the first setting that worked, so startSetting does
    // not reopen it.
    for (; m_index < m_settings.size(); ++m_index) {
        bool refused = false;
        QString reason;
        if (m_runner.open(devicePath, m_settings[m_index], &reason, &refused))
            break;
        if (!refused) {
            *error = reason;
            return false;
        }
        m_refused.append({m_settings[m_index], reason});
        m_done += int(m_rules.size());
    }
    m_running = true;
    m_clock.start();
    if (m_index >= m_settings.size()) {
        // Every setting refused: finished comes, as after any scan.
        QTimer::singleShot(0, this, [this] { finish(); });
        return true;
    }
    // Refusals are emitted only now, with the scan running and a usable setting open.
    for (const ScanRefused &r : std::as_const(m_refused))
        emit settingRefused(r);
    if (m_done > 0)
        emit progress(m_done, m_total);
    startSetting();
    return true;
}

void SlaveScan::startSetting()
{
    const LineSettings &line = m_settings[m_index];
    // Reopened only when the port is closed or set differently. A refused setting is counted done
    // and skipped; any other failure ends the scan.
    if (!m_runner.isOpen() || m_runner.settings() != line) {
        QString error;
        bool refused = false;
        if (!m_runner.open(m_device, line, &error, &refused)) {
            if (!refused) {
                m_failure = error;
                finish();
                return;
            }
            const ScanRefused r{line, error};
            m_refused.append(r);
            m_done += int(m_rules.size());
            emit settingRefused(r);
            emit progress(m_done, m_total);
            if (m_running)
                nextSetting();
            return;
        }
    }
    m_tried.append(line);
    emit settingStarted(line, m_index, int(m_settings.size()));
    // A handler of settingStarted may have stopped the scan; then the runner is not started.
    if (!m_running)
        return;
    m_offsetUs = m_clock.nsecsElapsed() / 1000;
    m_asking = false;
    m_asks.clear();
    m_runner.start(m_rules, 1);
}

void SlaveScan::nextSetting()
{
    if (m_index + 1 >= m_settings.size()) {
        finish();
        return;
    }
    ++m_index;
    // Out of the runner's own signal before it is opened anew.
    QTimer::singleShot(0, this, [this] {
        if (m_running)
            startSetting();
    });
}

bool SlaveScan::answersEveryId(const LineSettings &line) const
{
    // With fewer than three IDs in the range this is never true. Otherwise every ID, counted once,
    // needs a hit at `line`: IDs 1 to 10 need ten distinct slaves.
    const int ids = m_lastId - m_firstId + 1;
    if (ids < 3)
        return false;
    QList<int> slaves;
    for (const ScanHit &h : m_found) {
        if (h.line == line && !slaves.contains(h.slave))
            slaves << h.slave;
    }
    return slaves.size() == ids;
}

int SlaveScan::hitAt(int slave) const
{
    // Searches only hits at the current setting, newest first, and returns an index into m_found.
    const LineSettings &line = m_settings[m_index];
    for (int i = int(m_found.size()) - 1; i >= 0; --i) {
        if (m_found[i].slave == slave && m_found[i].line == line)
            return i;
    }
    return -1;
}

void SlaveScan::addHit(const TrialResult &r, bool late)
{
    ScanHit hit;
    hit.slave = r.rule.slave;
    hit.line = m_settings[m_index];
    hit.exception = r.outcome == Outcome::Exception;
    hit.exceptionCode = r.exceptionCode;
    hit.ms = late ? r.lateMs : r.ms;
    hit.late = late;
    hit.echo = r.echo;
    hit.secondAnswers = r.secondAnswers;
    m_found.append(hit);
    emit slaveFound(hit);
}

void SlaveScan::onRuleTried(const TrialResult &r)
{
    if (m_asking) {
        // Who is there: an exception or silence just means no identity.
        if (m_asks.isEmpty())
            return;
        // Asks are answered in order, so the first queued ask is the one this result belongs to.
        // Only an Ok result with an index inside m_found fills that slave's identity.
        const QPair<int, int> asked = m_asks.takeFirst();
        if (r.outcome == Outcome::Ok && asked.first < m_found.size()) {
            ScanIdentity &identity = m_found[asked.first].identity;
            if (asked.second == QModbusPdu::ReportServerId)
                parseServerId(r.replyData, &identity);
            else
                parseDeviceIdentification(r.replyData, &identity);
            emit slaveUpdated(asked.first);
        }
        return;
    }
    const LineSettings &line = m_settings[m_index];
    // An exception reply counts as found, since a device answered at these settings.
    if (r.outcome == Outcome::Ok || r.outcome == Outcome::Exception) {
        const int known = hitAt(r.rule.slave);
        if (known >= 0) {
            // Its late answer came before this, its own turn.
            m_found[known].secondAnswers += 1 + r.secondAnswers;
            emit slaveUpdated(known);
        } else {
            addHit(r, false);
        }
    } else if (r.lineNeverQuiet) {
        if (m_noisy.isEmpty() || !(m_noisy.last().line == line))
            m_noisy.append({line, {}});
        m_noisy.last().slaves.append(r.rule.slave);
    } else if (r.outcome == Outcome::BadReply) {
        if (m_garbled.isEmpty() || !(m_garbled.last().line == line))
            m_garbled.append({line, {}});
        m_garbled.last().slaves.append(r.rule.slave);
    }
    emit progress(++m_done, m_total);
}

void SlaveScan::onStrayAnswer(const TrialResult &r)
{
    if (m_asking)
        return;
    const int known = hitAt(r.rule.slave);
    if (known >= 0) {
        // It answered in time already: another device answers as it.
        ++m_found[known].secondAnswers;
        emit slaveUpdated(known);
        return;
    }
    addHit(r, true);
}

void SlaveScan::askNext()
{
    if (m_asks.isEmpty()) {
        nextSetting();
        return;
    }
    // The ask stays in m_asks until its result reaches onRuleTried, which removes it.
    const QPair<int, int> next = m_asks.first();
    m_offsetUs = m_clock.nsecsElapsed() / 1000; // each ask is a run of its own
    const QModbusRequest pdu = next.second == QModbusPdu::ReportServerId ? reportServerId() : readDeviceIdentification();
    // If the runner will not ask, the questions left for this setting are dropped and the scan
    // moves on.
    if (!m_runner.ask(m_found[next.first].slave, pdu)) {
        m_asks.clear();
        nextSetting();
    }
}

void SlaveScan::onRunnerFinished()
{
    // Ignores a finished that arrives while stop() stops the runner.
    if (!m_running || m_stopping)
        return;
    if (!m_failure.isEmpty()) {
        finish();
        return;
    }
    // The runner finishes once after the IDs and again after each ask. Only the first time fills
    // m_asks, with two questions per slave found at this setting.
    if (!m_asking) {
        // The IDs are done: each slave found here is asked who it is, once.
        m_asking = true;
        const LineSettings &line = m_settings[m_index];
        // One device answering as every ID is not asked hundreds of times.
        const bool oneDevice = answersEveryId(line);
        for (int i = 0; i < m_found.size() && !oneDevice; ++i) {
            if (m_found[i].line == line) {
                m_asks.append({i, int(QModbusPdu::ReportServerId)});
                m_asks.append({i, int(QModbusPdu::EncapsulatedInterfaceTransport)});
            }
        }
    }
    // Queued so the next ask starts outside the runner's finished signal. With no asks left,
    // askNext moves to the next setting.
    QTimer::singleShot(0, this, [this] {
        if (m_running)
            askNext();
    });
}

void SlaveScan::stop()
{
    if (!m_running)
        return;
    m_stopping = true;
    m_runner.stop();
    m_stopping = false;
    finish();
}

void SlaveScan::finish()
{
    // m_running makes finish close the port and emit finished once, however many paths reach it.
    if (!m_running)
        return;
    m_running = false;
    m_runner.close();
    emit finished();
}

} // namespace sintaro::trial
