// One configurator per workspace. Each run writes its settings when it
// closes, so a second run on the same workspace is told that the workspace
// is in use and offered to quit; if it goes on, it saves no settings. The
// lock of a run that was killed does not stand in the way of the next one.
#include "RecordingMessages.h"
#include "TestSupport.h"
#include "WhenOpen.h"

#include "options/USoftOptions.h"
#include "state/AppState.h"
#include "shell/USintaroFirmWare.h"

#include <QCheckBox>
#include <QDir>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace sintaro;
using testsupport::whenOpen;

namespace {

QString lockFile(const QString &workspace)
{
    return workspace + QStringLiteral("/Sintaro.lock");
}

// The catalogue's question, as the built-in English texts give it.
QString inUseQuestion(const QString &workspace)
{
    return QStringLiteral("Another configurator is using this workspace. Its lock file: ")
           + QDir::toNativeSeparators(lockFile(workspace))
           + QStringLiteral("\n\nDo you want to quit this configurator? If you go on (No), this configurator does "
                            "not save its settings (project, language, options), so that those of the other one "
                            "are kept.");
}

// The process named in the workspace's lock file; 0 when there is none.
qint64 lockHolder(const QString &workspace)
{
    QLockFile probe(lockFile(workspace));
    qint64 pid = 0;
    QString host, application;
    return probe.getLockInfo(&pid, &host, &application) ? pid : 0;
}

} // namespace

class TestWorkspaceLock : public QObject {
    Q_OBJECT
private slots:
    void secondStartOnOneWorkspace_data();
    void secondStartOnOneWorkspace();
    void eachWorkspaceHasItsOwnLock();
    void runningConfiguratorHoldsTheWorkspaceUntilKilled();
};

void TestWorkspaceLock::secondStartOnOneWorkspace_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("Yes: quits") << true;
    QTest::newRow("No: goes on without saving its settings") << false;
}

void TestWorkspaceLock::secondStartOnOneWorkspace()
{
    QFETCH(bool, quit);
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("Sintaro.xml"));
    testsupport::RecordingMessages msgs;
    auto first = std::make_unique<TFSintaroFirmWare>(dir.path());
    QVERIFY(msgs.texts.isEmpty());
    QVERIFY(!first->quitAtStart());
    QVERIFY(first->savesSettings());
    QCOMPARE(lockHolder(dir.path()), QCoreApplication::applicationPid());

    msgs.answers = {quit};
    {
        TFSintaroFirmWare second(dir.path());
        QCOMPARE(msgs.kinds, QStringList{QStringLiteral("confirm")});
        QCOMPARE(msgs.texts.first(), inUseQuestion(dir.path()));
        QCOMPARE(second.quitAtStart(), quit);
        QVERIFY(!second.savesSettings());
        if (!quit) {
            // Neither the options dialog's OK nor the close writes the settings.
            second.createDialogs();
            whenOpen(second.FSoftOptions, [&second] {
                second.FSoftOptions->CB_En_Con->setChecked(true);
                second.FSoftOptions->Btn_OK->click();
            });
            second.Btn_Opz->click();
            QVERIFY(appState().En_Internet);
            second.close();
        }
        QCOMPARE(msgs.kinds, QStringList{QStringLiteral("confirm")});
    }
    QVERIFY(!QFileInfo::exists(settings));
    // The first run still holds the workspace, and writes its settings at close.
    QCOMPARE(lockHolder(dir.path()), QCoreApplication::applicationPid());
    first->close();
    first.reset();
    QVERIFY(QFileInfo::exists(settings));
    QVERIFY(!QFileInfo::exists(lockFile(dir.path())));

    // Free again: the next start asks nothing.
    msgs.clear();
    TFSintaroFirmWare next(dir.path());
    QVERIFY(msgs.texts.isEmpty());
    QVERIFY(next.savesSettings());
}

void TestWorkspaceLock::eachWorkspaceHasItsOwnLock()
{
    QTemporaryDir one, two;
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare first(one.path());
    TFSintaroFirmWare second(two.path());
    QVERIFY2(msgs.texts.isEmpty(), qPrintable(msgs.texts.join(QLatin1Char('\n'))));
    QVERIFY(first.savesSettings() && second.savesSettings());
}

void TestWorkspaceLock::runningConfiguratorHoldsTheWorkspaceUntilKilled()
{
    // The configurator's workspace is the folder of its executable: a copy
    // of the program in a folder of the test's own, on the build's file
    // system so that a hard link does instead of a copy.
    QTemporaryDir dir(QStringLiteral(SINTARO_BIN_DIR "/../workspace-lock-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("Sintaro"));
    const QString built = testsupport::binPath(QStringLiteral("Sintaro"));
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(program).constData()) != 0)
        QVERIFY(QFile::copy(built, program));

    QProcess running;
    running.setProgram(program);
    running.setProcessChannelMode(QProcess::ForwardedChannels);
    running.start();
    QVERIFY(running.waitForStarted(10000));
    const qint64 pid = running.processId();
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(dir.path()), pid, 30000);

    testsupport::RecordingMessages msgs;
    msgs.answers = {true};
    {
        TFSintaroFirmWare second(dir.path());
        QCOMPARE(msgs.kinds, QStringList{QStringLiteral("confirm")});
        QCOMPARE(msgs.texts.first(), inUseQuestion(dir.path()));
        QVERIFY(second.quitAtStart());
    }
    QCOMPARE(lockHolder(dir.path()), pid);
    QCOMPARE(running.state(), QProcess::Running);

    // A run that dies leaves its lock file behind, naming a process that is gone.
    ::kill(pid_t(pid), SIGKILL);
    QVERIFY(running.waitForFinished(10000));
    QVERIFY(QFileInfo::exists(lockFile(dir.path())));
    QCOMPARE(lockHolder(dir.path()), pid);

    msgs.clear();
    {
        TFSintaroFirmWare next(dir.path());
        QVERIFY2(msgs.texts.isEmpty(), qPrintable(msgs.texts.join(QLatin1Char('\n'))));
        QVERIFY(!next.quitAtStart());
        QVERIFY(next.savesSettings());
        QCOMPARE(lockHolder(dir.path()), QCoreApplication::applicationPid());
        next.close();
    }
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("Sintaro.xml"))));
    QVERIFY(!QFileInfo::exists(lockFile(dir.path())));
}

SINTARO_TEST_MAIN(TestWorkspaceLock)
#include "test_workspace_lock.moc"
