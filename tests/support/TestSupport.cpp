/*
 * Keeps one Qt warning out of the test log, reads and writes whole files, and runs sintaro-cli as
 * a child process. The quiet handler is installed twice: directly, before any application exists,
 * and again through HandlerInstaller at the first event the application sees, after QtTest has set
 * its own handler. Each time, g_previous keeps the handler that quietHandler was put in front of,
 * so that every other message still reaches it.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QEvent>
#include <QProcess>
#include <QTest>

namespace testsupport {
namespace {
// The handler that quietHandler passes messages on to; while it is null, quietHandler passes
// nothing on.
QtMessageHandler g_previous = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Matched as a substring, so the warning is dropped whatever text surrounds it.
    if (message.contains(QLatin1String("This plugin does not support propagateSizeHints()")))
        return;
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

// QtTest installs its own handler when the tests start; the filter puts ours
// in front of it at the first event the application sees after that.
class HandlerInstaller : public QObject {
public:
    bool eventFilter(QObject *, QEvent *) override
    {
        if (!m_done) {
            m_done = true;
            QtMessageHandler previous = qInstallMessageHandler(quietHandler);
            // If the handler being replaced is quietHandler itself, g_previous keeps its older
            // value; storing quietHandler there would make it call itself on every message.
            if (previous != quietHandler)
                g_previous = previous;
        }
        // Returning false lets every event reach its target, since the filter is only a hook for
        // the first event.
        return false;
    }

private:
    bool m_done = false;
};

void installQuietMessageHandler()
{
    g_previous = qInstallMessageHandler(quietHandler);
}

void installQuietMessageHandlerForTests(QCoreApplication &app)
{
    // Static, so the filter object lives as long as the program and the application never holds a
    // dangling pointer to it.
    static HandlerInstaller installer;
    app.installEventFilter(&installer);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &data)
{
    // Creates any missing parent folders first, so a test can write to a path inside a fresh
    // temporary folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // On failure these macros fail the running test and return from writeAll; the caller's test
    // then stops at its next check.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(data), data.size());
}

QString binPath(const QString &program)
{
    // CTest sets the folder; a test run by hand falls back to this build's.
    QString dir = qEnvironmentVariable("SINTARO_BIN_DIR", QStringLiteral(SINTARO_BUILD_BIN_DIR));
    return dir + QLatin1Char('/') + program;
}

CliRun runCli(const QStringList &args, int limitMs)
{
    QProcess p;
    p.start(binPath(QStringLiteral("sintaro-cli")), args);
    CliRun r;
    // If the program never starts, err holds Qt's reason and exitCode stays -1.
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString().toUtf8();
        return r;
    }
    // On timeout the child is killed and reaped; out and err stay empty and exitCode stays -1.
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    // A crash reports -1 whatever exit code the process left behind.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace testsupport
