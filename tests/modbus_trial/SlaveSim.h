#pragma once
// Simulated Modbus slaves on a real serial line for tests: two pseudo-
// terminals joined by socat, Debian's pymodbus serial server (through
// tools/modbus_slave_sim) on one end, the master under test on the other.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

class SlaveSim {
public:
    struct Options {
        QString framing = QStringLiteral("rtu"); // or "ascii"
        int baud = 19200;
        int paceBaud = 0; // > 0: each reply waits out the wire time at that baud rate
    };

    // Starts socat and the slaves serving `dataJson`; `ok()` tells whether
    // both came up (the reason in `error()`).
    SlaveSim(const QByteArray &dataJson, const Options &options) : SlaveSim(dataJson, options, nullptr) {}
    explicit SlaveSim(const QByteArray &dataJson) : SlaveSim(dataJson, Options{}, nullptr) {}

    ~SlaveSim()
    {
        for (QProcess *p : {m_slaves.get(), m_socat.get()}) {
            if (p && p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000)) {
                    p->kill();
                    p->waitForFinished(3000);
                }
            }
        }
    }

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // The end the master opens.
    QString masterPort() const { return m_dir.filePath(QStringLiteral("master")); }
    // Every request that reached a slave, one line each:
    // "slave=1 function=3 address=0 count=2".
    QStringList requests() const
    {
        QFile f(m_dir.filePath(QStringLiteral("requests.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clearRequests() { QFile::resize(m_dir.filePath(QStringLiteral("requests.log")), 0); }

private:
    SlaveSim(const QByteArray &dataJson, const Options &options, void *)
    {
        const QString slaveEnd = m_dir.filePath(QStringLiteral("slaves"));
        m_socat = std::make_unique<QProcess>();
        m_socat->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_socat->start(QStringLiteral("socat"),
                       {QStringLiteral("pty,raw,echo=0,link=") + slaveEnd,
                        QStringLiteral("pty,raw,echo=0,link=") + masterPort()});
        if (!m_socat->waitForStarted(5000)) {
            m_error = QStringLiteral("socat does not start: ") + m_socat->errorString();
            return;
        }
        QElapsedTimer t;
        t.start();
        while (!(QFileInfo::exists(slaveEnd) && QFileInfo::exists(masterPort())) && t.elapsed() < 5000)
            QThread::msleep(10);
        if (!QFileInfo::exists(masterPort())) {
            m_error = QStringLiteral("socat made no pseudo-terminals");
            return;
        }
        const QString dataFile = m_dir.filePath(QStringLiteral("slaves.json"));
        QFile f(dataFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(dataJson) != dataJson.size()) {
            m_error = QStringLiteral("cannot write ") + dataFile;
            return;
        }
        f.close();
        QStringList args = {QStringLiteral(SINTARO_SOURCE_DIR "/tools/modbus_slave_sim/modbus_slave_sim.py"),
                            QStringLiteral("--port"), slaveEnd,
                            QStringLiteral("--data"), dataFile,
                            QStringLiteral("--framing"), options.framing,
                            QStringLiteral("--baud"), QString::number(options.baud),
                            QStringLiteral("--log"), m_dir.filePath(QStringLiteral("requests.log")),
                            QStringLiteral("--ready")};
        if (options.paceBaud > 0)
            args << QStringLiteral("--pace") << QString::number(options.paceBaud);
        m_slaves = std::make_unique<QProcess>();
        m_slaves->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's Python packages belong to the system interpreter.
        m_slaves->start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_slaves->waitForStarted(5000)) {
            m_error = QStringLiteral("the simulated slaves do not start: ") + m_slaves->errorString();
            return;
        }
        t.restart();
        QByteArray said;
        while (!said.contains("ready") && t.elapsed() < 15000) {
            if (m_slaves->state() == QProcess::NotRunning)
                break;
            m_slaves->waitForReadyRead(100);
            said += m_slaves->readAllStandardOutput();
        }
        if (!said.contains("ready"))
            m_error = QStringLiteral("the simulated slaves did not come up");
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_socat;
    std::unique_ptr<QProcess> m_slaves;
    QString m_error;
};
