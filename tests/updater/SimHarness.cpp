/*
 * Runs converter-sim as a child process for one test. start hands it paths in the work folder for
 * its memory dump, its in and out line captures and its request log, then takes the terminal name
 * from the first line it prints. The readers open those files later, so they see whatever the
 * simulator wrote there. stopAndDump ends the process before reading the dump.
 */
#include "SimHarness.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

namespace updatertest {

Sim::~Sim()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // SIGTERM first, with SIGKILL only if the simulator has not ended after 5 s.
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool Sim::start(const QString &workDir, const QStringList &options)
{
    m_dir = workDir;
    QStringList args = options;
    args << QStringLiteral("--dump") << QDir(workDir).filePath(QStringLiteral("dump.bin"))
         << QStringLiteral("--capture-in") << QDir(workDir).filePath(QStringLiteral("in.bin"))
         << QStringLiteral("--capture-out") << QDir(workDir).filePath(QStringLiteral("out.bin"))
         << QStringLiteral("--log") << QDir(workDir).filePath(QStringLiteral("requests.log"));
    // Only standard error is forwarded, so standard output stays readable for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(testsupport::binPath(QStringLiteral("converter-sim")), args);
    if (!m_process.waitForStarted(5000)) {
        error = QStringLiteral("converter-sim did not start: ") + m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(5000);
    // Waits for a whole line, for 5 s in all; qMax keeps each wait at 1 ms or more once the
    // deadline is close.
    while (!m_process.canReadLine() && !deadline.hasExpired())
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    port = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    if (port.isEmpty()) {
        error = QStringLiteral("converter-sim named no terminal");
        return false;
    }
    return true;
}

QByteArray Sim::stopAndDump()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    return testsupport::readAll(QDir(m_dir).filePath(QStringLiteral("dump.bin")));
}

QByteArray Sim::capturedIn() const
{
    return testsupport::readAll(QDir(m_dir).filePath(QStringLiteral("in.bin")));
}

QByteArray Sim::capturedOut() const
{
    return testsupport::readAll(QDir(m_dir).filePath(QStringLiteral("out.bin")));
}

QStringList Sim::requestLog() const
{
    const QString text = QString::fromLatin1(testsupport::readAll(QDir(m_dir).filePath(QStringLiteral("requests.log"))));
    // Latin-1 and SkipEmptyParts, so a trailing newline adds no empty entry.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool Sim::anyWriteOrErase() const
{
    for (const QString &line : requestLog())
        if (!line.startsWith(QLatin1String("READ ")))
            return true;
    return false;
}

QByteArray padToBlocks(const QByteArray &data)
{
    // Rounds up to whole blocks: 450 bytes give (450 + 127) / 128 = 4 blocks, so 62 zeros are
    // added. An empty input still gives one block of 128 zeros.
    const int blocks = qMax(1, int((data.size() + 127) / 128));
    QByteArray out = data;
    out.append(QByteArray(blocks * 128 - data.size(), '\0'));
    return out;
}

QByteArray pattern(int size, int seed)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = 0x9E3779B9u ^ quint32(seed);
    for (int i = 0; i < size; ++i) {
        // A linear congruential step; each byte is the top 8 bits of the new state, so the same
        // size and seed always give the same bytes.
        x = x * 1664525u + 1013904223u;
        out[i] = char(x >> 24);
    }
    return out;
}

} // namespace updatertest
