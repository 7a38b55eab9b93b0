#include "SlaveScan.h"

#include <QTimer>

namespace sintaro::trial {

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
    // Most IDs are silent: no wait for a quiet line after each of them (a
    // late answer then shows as a reply from another slave, garbled here).
    m_runner.setSettleAfterSilentTimeout(false);
    connect(&m_runner, &TrialRunner::ruleTried, this, &SlaveScan::onRuleTried);
    connect(&m_runner, &TrialRunner::finished, this, &SlaveScan::onRunnerFinished);
    connect(&m_runner, &TrialRunner::lineFrame, this, [this](LineFrame frame) {
        frame.atUs += m_offsetUs;
        emit lineFrame(frame);
    });
    connect(&m_runner, &TrialRunner::lineLost, this, [this](const QString &reason) { m_failure = reason; });
}

bool SlaveScan::start(const QString &devicePath, const ScanOptions &options, QString *error)
{
    stop();
    m_settings = scanSettings(options);
    m_rules.clear();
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
    m_tried.clear();
    m_failure.clear();
    m_device = devicePath;
    m_done = 0;
    m_total = int(m_settings.size() * m_rules.size());
    if (m_settings.isEmpty() || m_rules.isEmpty()) {
        *error = QStringLiteral("nothing to try");
        return false;
    }
    if (!m_runner.open(devicePath, m_settings.first(), error))
        return false;
    m_running = true;
    m_index = 0;
    m_clock.start();
    startSetting();
    return true;
}

void SlaveScan::startSetting()
{
    const LineSettings &line = m_settings[m_index];
    if (!m_runner.isOpen() || m_runner.settings() != line) {
        QString error;
        if (!m_runner.open(m_device, line, &error)) {
            m_failure = error;
            finish();
            return;
        }
    }
    m_tried.append(line);
    emit settingStarted(line, m_index, int(m_settings.size()));
    if (!m_running)
        return;
    m_offsetUs = m_clock.nsecsElapsed() / 1000;
    m_runner.start(m_rules, 1);
}

void SlaveScan::onRuleTried(const TrialResult &r)
{
    const LineSettings &line = m_settings[m_index];
    if (r.outcome == Outcome::Ok || r.outcome == Outcome::Exception) {
        ScanHit hit;
        hit.slave = r.rule.slave;
        hit.line = line;
        hit.exception = r.outcome == Outcome::Exception;
        hit.exceptionCode = r.exceptionCode;
        hit.ms = r.ms;
        hit.echo = r.echo;
        m_found.append(hit);
        emit slaveFound(hit);
    } else if (r.outcome == Outcome::BadReply) {
        if (m_garbled.isEmpty() || !(m_garbled.last().line == line))
            m_garbled.append({line, {}});
        m_garbled.last().slaves.append(r.rule.slave);
    }
    emit progress(++m_done, m_total);
}

void SlaveScan::onRunnerFinished()
{
    if (!m_running || m_stopping)
        return;
    if (!m_failure.isEmpty() || m_index + 1 >= m_settings.size()) {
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
    if (!m_running)
        return;
    m_running = false;
    m_runner.close();
    emit finished();
}

} // namespace sintaro::trial
