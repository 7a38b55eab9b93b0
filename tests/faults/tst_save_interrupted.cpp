// A save killed at a random moment: a child process saves a project or
// settings file in a loop, two versions in turn, and is killed with SIGKILL;
// the file must then be whole, readable and exactly one of the two versions,
// and both versions are met over the rounds however fast the machine is.
#include "SaveVersions.h"
#include "TestSupport.h"

#include "common/Xml.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

enum class Aim { Anywhere, AfterSaveOfOld, AfterSaveOfNew };

// Reads the save loop's reports until the newest one says that a save of
// `version` has just finished (version 0 only after a save of version 1),
// so that a kill now finds that version in the file unless the next save
// has already been renamed into place.
bool waitForNewestSave(QProcess &child, int version)
{
    const QByteArray wanted = "saved " + QByteArray::number(version);
    bool newSeen = false;
    QByteArray pending;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (child.bytesAvailable() == 0 && !child.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        pending += child.readAllStandardOutput();
        newSeen = newSeen || pending.contains("saved 1");
        const qsizetype end = pending.lastIndexOf('\n');
        if (end < 0)
            continue;
        const qsizetype start = pending.lastIndexOf('\n', end - 1) + 1;
        const QByteArray newest = pending.mid(start, end - start);
        pending = pending.mid(end + 1);
        if (newest == wanted && (version == 1 || newSeen) && pending.isEmpty() && child.bytesAvailable() == 0)
            return true;
    }
    return false;
}

} // namespace

class TestSaveInterrupted : public QObject {
    Q_OBJECT
private slots:
    void killedSaveLeavesOldOrNew_data();
    void killedSaveLeavesOldOrNew();
};

void TestSaveInterrupted::killedSaveLeavesOldOrNew_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ParGen.xml") << "pargen";
    QTest::newRow("sdo.xml, full tables") << "sdo";
    QTest::newRow("diagnosis.xml") << "diagnosis";
    QTest::newRow("Sintaro.xml") << "settings";
}

void TestSaveInterrupted::killedSaveLeavesOldOrNew()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString file = faults::savedFile(kind, dir.path());
    const QByteArray versions[2] = {faults::versionBytes(kind, dir.path(), 0),
                                    faults::versionBytes(kind, dir.path(), 1)};
    QVERIFY(!versions[0].isEmpty());
    QVERIFY(versions[0] != versions[1]);

    // Seeded, so that a failure can be repeated.
    QRandomGenerator random(0x5A7E0000u + quint32(qHash(kind)));
    int seen[2] = {0, 0};
    const int rounds = 30;
    const int roundLimit = 60;
    for (int round = 0; round < rounds || ((seen[0] == 0 || seen[1] == 0) && round < roundLimit); ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(FAULT_SAVE_LOOP), {kind, dir.path()});
        QVERIFY2(child.waitForStarted(5000), qPrintable(child.errorString()));
        while (!child.canReadLine() && child.state() == QProcess::Running)
            child.waitForReadyRead(5000);
        QCOMPARE(child.readLine(), QByteArray("ready\n"));
        // A random delay lands anywhere in a save, often inside a write;
        // a kill right after the loop said that a save finished reaches
        // each version whatever the machine's speed.
        const Aim aim = Aim(round % 3);
        if (aim == Aim::Anywhere)
            QThread::usleep(random.bounded(25000));
        else
            QVERIFY2(waitForNewestSave(child, aim == Aim::AfterSaveOfNew ? 1 : 0),
                     qPrintable(QStringLiteral("round %1: no report of a finished save").arg(round)));
        child.kill(); // SIGKILL: no chance to clean up
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QByteArray now = testsupport::readAll(file);
        QString error;
        QVERIFY2(sintaro::parseXml(now, &error), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(error)));
        const int which = now == versions[0] ? 0 : now == versions[1] ? 1 : -1;
        QVERIFY2(which >= 0, qPrintable(QStringLiteral("round %1: the file is neither version (%2 bytes)")
                                            .arg(round)
                                            .arg(now.size())));
        ++seen[which];
    }
    // The kills landed on both sides of a finished save.
    QVERIFY2(seen[0] != 0 && seen[1] != 0,
             qPrintable(QStringLiteral("old %1, new %2 after %3 rounds").arg(seen[0]).arg(seen[1]).arg(roundLimit)));
    // Only the file itself carries its name: an unfinished save's temporary
    // file never takes the place of a project file.
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) {
        if (name != QFileInfo(file).fileName())
            QVERIFY2(name.startsWith(QFileInfo(file).fileName() + QLatin1Char('.')), qPrintable(name));
    }
}

SINTARO_TEST_GUILESS_MAIN(TestSaveInterrupted)
#include "tst_save_interrupted.moc"
