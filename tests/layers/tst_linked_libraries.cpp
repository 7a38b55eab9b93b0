// sintaro-cli, converter-sim and Ethernet_Update run where no display is: they must not
// load Qt Gui or Qt Widgets, and neither may a program built from the
// engine libraries alone (the project-file saver of the fault drills links
// the state, parameters, access-rules and diagnosis engines).
#include "TestSupport.h"

#include <QProcess>
#include <QtTest>

namespace {

// The shared libraries `program` loads, one file name per entry.
QStringList loadedLibraries(const QString &program)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {program});
    if (!ldd.waitForFinished(30000) || ldd.exitStatus() != QProcess::NormalExit || ldd.exitCode() != 0)
        return {};
    QStringList names;
    const QList<QByteArray> lines = ldd.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QByteArray name = line.trimmed().split(' ').value(0);
        if (!name.isEmpty())
            names.append(QString::fromLocal8Bit(name.mid(name.lastIndexOf('/') + 1)));
    }
    return names;
}

} // namespace

class TestLinkedLibraries : public QObject {
    Q_OBJECT

private slots:
    void noWindowToolkit_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("sintaro-cli") << QStringLiteral(CLI_PROGRAM);
        QTest::newRow("converter-sim") << QStringLiteral(SIM_PROGRAM);
        QTest::newRow("Ethernet_Update") << QStringLiteral(ETHERNET_PROGRAM);
        QTest::newRow("engine libraries") << QStringLiteral(ENGINE_PROGRAM);
    }

    void noWindowToolkit()
    {
        QFETCH(QString, program);
        const QStringList libraries = loadedLibraries(program);
        QVERIFY2(!libraries.isEmpty(), qPrintable(QStringLiteral("ldd %1 gave no libraries").arg(program)));
        for (const QString &library : libraries) {
            QVERIFY2(!library.startsWith(QLatin1String("libQt6Gui")) && !library.startsWith(QLatin1String("libQt6Widgets")),
                     qPrintable(QStringLiteral("%1 loads %2").arg(program, library)));
        }
    }

    // The check above would pass for a program that loads nothing at all.
    void seesTheWindowToolkitWhereItIs()
    {
        const QStringList libraries = loadedLibraries(testsupport::binPath(QStringLiteral("Sintaro")));
        QVERIFY2(libraries.contains(QStringLiteral("libQt6Widgets.so.6")), qPrintable(libraries.join(u' ')));
    }
};

SINTARO_TEST_GUILESS_MAIN(TestLinkedLibraries)
#include "tst_linked_libraries.moc"
