#pragma once
// A real serial line for tests of the Modbus master: two pseudo-terminals
// joined by socat (PtyPair), and Debian's pymodbus serial server (through
// tools/modbus_slave_sim) on the far end of one (SlaveSim).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

// A null-modem line between `nearEnd()` (the master's) and `farEnd()`, with
// a folder of its own for whatever the test keeps beside it.
class PtyPair {
public:
    PtyPair()
    {
        m_socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + farEnd(),
                                                QStringLiteral("pty,raw,echo=0,link=") + nearEnd()});
        if (!m_socat.waitForStarted(5000)) {
            m_error = QStringLiteral("socat does not start: ") + m_socat.errorString();
            return;
        }
        QElapsedTimer t;
        t.start();
        while (!(QFileInfo::exists(farEnd()) && QFileInfo::exists(nearEnd())) && t.elapsed() < 5000)
            QThread::msleep(10);
        if (!QFileInfo::exists(farEnd()) || !QFileInfo::exists(nearEnd()))
            m_error = QStringLiteral("socat made no pseudo-terminals");
    }
    ~PtyPair() { cut(); }

    bool up() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString nearEnd() const { return m_dir.filePath(QStringLiteral("master")); }
    QString farEnd() const { return m_dir.filePath(QStringLiteral("slaves")); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

    // Ends the line, as a pulled adapter does.
    void cut()
    {
        if (m_socat.state() == QProcess::NotRunning)
            return;
        m_socat.kill();
        m_socat.waitForFinished(3000);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QString m_error;
};

class SlaveSim {
public:
    struct Options {
        QString framing = QStringLiteral("rtu"); // or "ascii"
        int baud = 19200;
        int paceBaud = 0; // > 0: each reply waits out the wire time at that baud rate
    };

    // Starts the line and the slaves serving `dataJson`; `ok()` tells
    // whether both came up (the reason in `error()`).
    SlaveSim(const QByteArray &dataJson, const Options &options) { start(dataJson, options); }
    explicit SlaveSim(const QByteArray &dataJson) { start(dataJson, Options{}); }

    ~SlaveSim() { stopSlaves(); }

    // The slaves fall silent; the line stays.
    void stopSlaves()
    {
        if (m_slaves.state() != QProcess::NotRunning) {
            m_slaves.terminate();
            if (!m_slaves.waitForFinished(3000)) {
                m_slaves.kill();
                m_slaves.waitForFinished(3000);
            }
        }
    }

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Ends the line under the master, as a pulled adapter does.
    void cutLine() { m_line.cut(); }
    // The end the master opens.
    QString masterPort() const { return m_line.nearEnd(); }
    // Every request that reached a slave, one line each:
    // "slave=1 function=3 address=0 count=2".
    QStringList requests() const
    {
        QFile f(m_line.file(QStringLiteral("requests.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clearRequests() { QFile::resize(m_line.file(QStringLiteral("requests.log")), 0); }

private:
    void start(const QByteArray &dataJson, const Options &options)
    {
        if (!m_line.up()) {
            m_error = m_line.error();
            return;
        }
        const QString dataFile = m_line.file(QStringLiteral("slaves.json"));
        QFile f(dataFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(dataJson) != dataJson.size()) {
            m_error = QStringLiteral("cannot write ") + dataFile;
            return;
        }
        f.close();
        QStringList args = {QStringLiteral(SINTARO_SOURCE_DIR "/tools/modbus_slave_sim/modbus_slave_sim.py"),
                            QStringLiteral("--port"), m_line.farEnd(),
                            QStringLiteral("--data"), dataFile,
                            QStringLiteral("--framing"), options.framing,
                            QStringLiteral("--baud"), QString::number(options.baud),
                            QStringLiteral("--log"), m_line.file(QStringLiteral("requests.log")),
                            QStringLiteral("--ready")};
        if (options.paceBaud > 0)
            args << QStringLiteral("--pace") << QString::number(options.paceBaud);
        m_slaves.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's Python packages belong to the system interpreter.
        m_slaves.start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_slaves.waitForStarted(5000)) {
            m_error = QStringLiteral("the simulated slaves do not start: ") + m_slaves.errorString();
            return;
        }
        QElapsedTimer t;
        t.start();
        QByteArray said;
        while (!said.contains("ready") && t.elapsed() < 15000 && m_slaves.state() != QProcess::NotRunning) {
            m_slaves.waitForReadyRead(100);
            said += m_slaves.readAllStandardOutput();
        }
        if (!said.contains("ready"))
            m_error = QStringLiteral("the simulated slaves did not come up");
    }

    PtyPair m_line;
    QProcess m_slaves;
    QString m_error;
};
