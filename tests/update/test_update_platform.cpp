// The platform classes under the update dialog: address text, argument
// splitting, serial port list, the program launcher with real child
// programs, the ICMP echo client against the loopback address.
#include "common/platform/IcmpEcho.h"
#include "common/platform/IpAddress.h"
#include "common/platform/ParameterText.h"
#include "common/platform/SerialPorts.h"
#include "common/platform/StartProgram.h"

#include "ParameterSplitCases.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace sintaro;

namespace {

// UPDATE_TEST_CHILD comes from the build and gives the helper program's path. The helper's
// behaviour is steered by the UPDATE_CHILD_* variables that ChildSetup sets.
const QString kChild = QStringLiteral(UPDATE_TEST_CHILD);

// The child's written end time is subtracted from this value, which only makes sense if both read
// the same monotonic clock.
long long monotonicMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 5 s and 250000000 ns give 5250 ms.
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Sets the child's environment for one test and clears it afterwards.
struct ChildSetup {
    explicit ChildSetup(const QTemporaryDir &dir) : folder(dir.path()) {}
    // All seven variables are cleared, so a sleep, exit code or output file set for one test never
    // reaches a child started by the next.
    ~ChildSetup()
    {
        for (const char *name : {"UPDATE_CHILD_ARGS_OUT", "UPDATE_CHILD_PID_OUT", "UPDATE_CHILD_SLEEP_MS",
                                 "UPDATE_CHILD_EXIT", "UPDATE_CHILD_SIGNAL", "UPDATE_CHILD_END_OUT",
                                 "UPDATE_CHILD_ERR"})
            qunsetenv(name);
    }
    void set(const char *name, const QByteArray &value) { qputenv(name, value); }
    // Paths inside the test's temporary folder, where the child writes its outputs.
    QString file(const QString &name) const { return folder + QLatin1Char('/') + name; }
    QString folder;
};

long long readNumber(const QString &path)
{
    // The text is trimmed so a trailing newline does not break toLongLong. A missing or unreadable
    // file gives 0.
    return testsupport::readAll(path).trimmed().toLongLong();
}

// A missing /proc entry means the process is gone. Otherwise the state letter decides.
bool processAlive(long long pid)
{
    // A zombie is no running program.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may itself hold ')' or blanks, so the last ')' is searched
    // for. In "1234 (sleep) S ..." it sits at index 11, and index 13 holds the state 'S'.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

// A pseudo-terminal: a character device that the system's port list never shows.
class PseudoTerminal {
public:
    // All three calls must succeed before ptsname is asked. On any failure the name stays empty
    // and the test using it skips.
    PseudoTerminal()
    {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_fd >= 0 && ::grantpt(m_fd) == 0 && ::unlockpt(m_fd) == 0)
            m_name = QString::fromLocal8Bit(::ptsname(m_fd));
    }
    ~PseudoTerminal()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Empty when opening failed. Otherwise it is the path a link can point at.
    QString slave() const { return m_name; }

private:
    int m_fd = -1;
    QString m_name;
};

} // namespace

class TestUpdatePlatform : public QObject {
    Q_OBJECT

private slots:
    // The parts column shows what the split leaves in the list even on rejection. Four fields are
    // cut, so a fifth part stays in "205.7". With fewer than three points the list ends empty.
    // Blanks around fields are dropped, but a blank inside a field is kept and rejects the
    // address.
    void splitIpAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("parts");
        const QStringList plain {"192", "168", "2", "205"};
        QTest::newRow("plain") << "192.168.2.205" << true << plain;
        QTest::newRow("blanks around points and ends") << "  192 . 168 .2 . 205  " << true << plain;
        QTest::newRow("tabs at the ends") << "\t192.168.2.205\t" << true << plain;
        QTest::newRow("lowest") << "0.0.0.0" << true << QStringList {"0", "0", "0", "0"};
        QTest::newRow("highest") << "255.255.255.255" << true << QStringList {"255", "255", "255", "255"};
        QTest::newRow("leading zeros") << "192.168.002.205" << true << QStringList {"192", "168", "002", "205"};
        QTest::newRow("256") << "192.168.2.256" << false << QStringList {"192", "168", "2", "256"};
        QTest::newRow("negative") << "-1.168.2.205" << false << QStringList {"-1", "168", "2", "205"};
        QTest::newRow("three parts") << "192.168.2" << false << QStringList();
        QTest::newRow("five parts") << "192.168.2.205.7" << false << QStringList {"192", "168", "2", "205.7"};
        QTest::newRow("empty part") << "192..2.205" << false << QStringList {"192", "", "2", "205"};
        QTest::newRow("letters") << "a.b.c.d" << false << QStringList {"a", "b", "c", "d"};
        QTest::newRow("blank inside a part") << "1 2.168.2.205" << false << QStringList {"1 2", "168", "2", "205"};
        QTest::newRow("empty") << "" << false << QStringList();
        QTest::newRow("only blanks") << "    " << false << QStringList();
        QTest::newRow("only points") << "..." << false << QStringList {"", "", "", ""};
    }
    void splitIpAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QStringList, parts);
        // The list starts non-empty, so a call that left it alone would show. Every row expects
        // the old contents replaced.
        QStringList got {"left", "over"};
        QCOMPARE(Split_IP_Address(text, got), accepted);
        QCOMPARE(got, parts);
    }

    void splitParameterText_data()
    {
        // The one table the serial updater's own splitter is tested with.
        testsupport::addParameterSplitCases();
        // This row is added to the shared table, so its tag must not clash with any tag there.
        QTest::newRow("tab separates") << "a\tb" << QStringList {"a", "b"};
    }
    void splitParameterText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(sintaro::splitParameterText(text), expected);
    }

    void naturalOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("less");
        // Digit runs are compared by value, so 2 comes before 10. Letters are compared as text,
        // which gives ACM before S before USB. A prefix sorts first, and with equal values the run
        // with more leading zeros comes later.
        QTest::newRow("2 before 10") << "ttyS2" << "ttyS10" << true;
        QTest::newRow("10 after 2") << "ttyS10" << "ttyS2" << false;
        QTest::newRow("letters first") << "ttyACM0" << "ttyS0" << true;
        QTest::newRow("S before USB") << "ttyS31" << "ttyUSB0" << true;
        QTest::newRow("equal") << "ttyUSB1" << "ttyUSB1" << false;
        QTest::newRow("shorter first") << "ttyS" << "ttyS0" << true;
        QTest::newRow("zeros after plain") << "sim7" << "sim007" << true;
    }
    void naturalOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, less);
        QCOMPARE(naturalLess(a, b), less);
    }

    // A simulated converter's pseudo-terminal appears through the linked
    // ports folder; what leads to no character device does not.
    void linkedPortsAreListed()
    {
        // Two terminals let the links point at two different character devices.
        PseudoTerminal one, two;
        if (one.slave().isEmpty() || two.slave().isEmpty())
            QSKIP("no pseudo-terminal can be opened here");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = linkedPortsFolderIn(dir.path());
        // The ports folder is the given folder with "/PORTS" appended.
        QCOMPARE(folder, dir.path() + QStringLiteral("/PORTS"));
        QVERIFY(QDir().mkpath(folder));
        // sim10 and sim2 check natural order, since plain text order would put sim10 first.
        QVERIFY(QFile::link(one.slave(), folder + QStringLiteral("/sim10")));
        QVERIFY(QFile::link(two.slave(), folder + QStringLiteral("/sim2")));
        // This link leads to a real terminal, and still must not be listed, since only its name
        // differs from sim2.
        QVERIFY(QFile::link(two.slave(), folder + QStringLiteral("/with blank")));
        // The dangling link and the plain file lead to no character device, and neither may be
        // listed.
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/tty"), folder + QStringLiteral("/dangling")));
        testsupport::writeAll(folder + QStringLiteral("/plainfile"), "x");

        const QStringList ports = List_COM_Ports(folder);
        QVERIFY2(ports.contains(QStringLiteral("sim2")) && ports.contains(QStringLiteral("sim10")),
                 qPrintable(ports.join(QLatin1Char(','))));
        QVERIFY(ports.indexOf(QStringLiteral("sim2")) < ports.indexOf(QStringLiteral("sim10")));
        for (const char *absent : {"dangling", "plainfile", "with blank"})
            QVERIFY2(!ports.contains(QLatin1String(absent)), absent);
        // The whole list, system devices included, must be in natural order.
        for (int i = 1; i < ports.size(); ++i)
            QVERIFY2(!naturalLess(ports.at(i), ports.at(i - 1)), qPrintable(ports.join(QLatin1Char(','))));

        // Without the folder only the system's devices remain.
        const QStringList systemOnly = List_COM_Ports();
        QVERIFY(!systemOnly.contains(QStringLiteral("sim2")));
        // Exactly two entries come from the folder, sim2 and sim10.
        QCOMPARE(systemOnly.size(), ports.size() - 2);

        // A name found in the folder resolves to the link there, and any other name resolves to
        // /dev/ plus that name.
        QCOMPARE(serialDevicePath(QStringLiteral("sim2"), folder), folder + QStringLiteral("/sim2"));
        QCOMPARE(serialDevicePath(QStringLiteral("ttyS0"), folder), QStringLiteral("/dev/ttyS0"));
        // No port chosen: no device.
        QCOMPARE(serialDevicePath(QString(), folder), QString());
        QCOMPARE(serialDevicePath(QString(), QString()), QString());
    }

    // --- the launcher with real child programs ---------------------------

    void programEndingAfterTwoSeconds()
    {
        QTemporaryDir dir;
        ChildSetup child(dir);
        // The child sleeps 2 s and then writes its end time to the named file.
        child.set("UPDATE_CHILD_SLEEP_MS", "2000");
        child.set("UPDATE_CHILD_END_OUT", child.file(QStringLiteral("end")).toLocal8Bit());
        const ProgramRun run = runProgram(kChild, QString(), false, 20000);
        const long long returned = monotonicMs();
        QVERIFY(run.started);
        QVERIFY(run.ended);
        // The 1950 ms bound allows a 50 ms margin below the child's sleep.
        QVERIFY2(run.waitedMs >= 1950, qPrintable(QString::number(run.waitedMs)));
        const long long ended = readNumber(child.file(QStringLiteral("end")));
        // Returned within one poll of the program's end (plus the time a
        // loaded machine takes to schedule us).
        QVERIFY2(returned - ended <= kStartProgramPollMs + 190,
                 qPrintable(QStringLiteral("%1 ms after the end").arg(returned - ended)));
    }

    void endDetectedWhateverTheExitStatus_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("exitCode"); // as the run reports it
        // Only the low eight bits of an exit status survive, so 259 arrives as 259 − 256 = 3. A
        // program ended by a signal is reported with −1.
        QTest::newRow("exit code 259") << QByteArray("UPDATE_CHILD_EXIT") << QByteArray("259") << 3;
        QTest::newRow("exit code 1") << QByteArray("UPDATE_CHILD_EXIT") << QByteArray("1") << 1;
        QTest::newRow("exit code 0") << QByteArray("UPDATE_CHILD_EXIT") << QByteArray("0") << 0;
        QTest::newRow("killed by a signal") << QByteArray("UPDATE_CHILD_SIGNAL") << QByteArray::number(SIGTERM) << -1;
    }
    void endDetectedWhateverTheExitStatus()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        ChildSetup child(dir);
        child.set("UPDATE_CHILD_SLEEP_MS", "300");
        child.set("UPDATE_CHILD_PID_OUT", child.file(QStringLiteral("pid")).toLocal8Bit());
        child.set(variable.constData(), value);
        const ProgramRun run = runProgram(kChild, QString(), false, 30000);
        QVERIFY(run.started);
        QVERIFY(run.ended);
        // This is far below the 30 s limit: the end is seen by polling, not by waiting the limit
        // out.
        QVERIFY2(run.waitedMs < 10000, qPrintable(QString::number(run.waitedMs)));
        QCOMPARE(run.exitCode, exitCode);
        // Reaped: no zombie is left behind.
        QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(readNumber(child.file(QStringLiteral("pid"))))));
    }

    // The program's standard error lands in the file the caller names, a
    // file that was there before is replaced, and a link there is not
    // followed: the program is not started at all.
    void standardErrorIntoFile()
    {
        QTemporaryDir dir;
        ChildSetup child(dir);
        child.set("UPDATE_CHILD_ERR", "INIT: cannot open /dev/ttyUSB7: no such device\n");
        child.set("UPDATE_CHILD_EXIT", "1");
        const QString errors = child.file(QStringLiteral("errors.txt"));
        // Two hundred x's, longer than the message, are written first. A write without truncation
        // would leave x's behind, which the exact comparison would catch.
        testsupport::writeAll(errors, QByteArray(200, 'x'));
        ProgramRun run = runProgram(kChild, QString(), false, 30000, errors);
        QVERIFY(run.ended);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(testsupport::readAll(errors), QByteArray("INIT: cannot open /dev/ttyUSB7: no such device\n"));

        const QString target = child.file(QStringLiteral("target.txt"));
        testsupport::writeAll(target, "kept");
        const QString link = child.file(QStringLiteral("link.txt"));
        // The link points at the target file, so refusing to follow it leaves "kept" untouched and
        // the program unstarted.
        QVERIFY(QFile::link(target, link));
        run = runProgram(kChild, QString(), false, 30000, link);
        QVERIFY(!run.started);
        QCOMPARE(testsupport::readAll(target), QByteArray("kept"));
    }

    void programStillRunningAtTheLimit()
    {
        QTemporaryDir dir;
        ChildSetup child(dir);
        child.set("UPDATE_CHILD_SLEEP_MS", "20000");
        child.set("UPDATE_CHILD_PID_OUT", child.file(QStringLiteral("pid")).toLocal8Bit());
        // A 400 ms limit against a 20 s sleep: the run returns with ended false, after at least
        // 400 ms but well under 5 s.
        const ProgramRun run = runProgram(kChild, QString(), false, 400);
        QVERIFY(run.started);
        QVERIFY(!run.ended);
        QVERIFY2(run.waitedMs >= 400 && run.waitedMs < 5000, qPrintable(QString::number(run.waitedMs)));
        // The child may write its pid only after the run has returned, so QTRY keeps polling.
        QTRY_VERIFY(QFile::exists(child.file(QStringLiteral("pid"))));
        const long long pid = readNumber(child.file(QStringLiteral("pid")));
        // Equality shows that the process launched is the child itself.
        QCOMPARE(pid, run.pid);
        QVERIFY2(processAlive(pid), "the program keeps running after the limit");
        // When it ends later it is reaped in the background, not left a zombie.
        ::kill(pid_t(pid), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)), 5000);
    }

    void programThatCannotStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/folder/Ser_40920_Update");
        QTest::newRow("empty path") << QString();
        QTest::newRow("not executable") << QStringLiteral("TEXTFILE");
        QTest::newRow("a folder") << QStringLiteral("/tmp");
    }
    void programThatCannotStart()
    {
        QFETCH(QString, program);
        QTemporaryDir dir;
        if (program == QLatin1String("TEXTFILE")) {
            // A plain text file that is not a program takes the place of the path.
            program = dir.filePath(QStringLiteral("plain.txt"));
            testsupport::writeAll(program, "not a program\n");
        }
        QElapsedTimer clock;
        clock.start();
        // Parameters are given but make no difference. Failure must be noticed at start, within 2
        // s, not after the 30 s limit.
        const ProgramRun run = runProgram(program, QStringLiteral("a b"), false, 30000);
        QVERIFY(!run.started);
        QVERIFY2(clock.elapsed() < 2000, "returns at once");
    }

    void emptyParametersGiveNoArguments()
    {
        QTemporaryDir dir;
        ChildSetup child(dir);
        child.set("UPDATE_CHILD_ARGS_OUT", child.file(QStringLiteral("args")).toLocal8Bit());
        // The child writes its argument count, then each argument on its own line. "0\n" means no
        // arguments at all, not one empty argument.
        Start_Program(kChild, QString(), false, 10000);
        QCOMPARE(testsupport::readAll(child.file(QStringLiteral("args"))), QByteArray("0\n"));
    }

    void argumentsArriveWithoutAShell()
    {
        QTemporaryDir dir;
        ChildSetup child(dir);
        child.set("UPDATE_CHILD_ARGS_OUT", child.file(QStringLiteral("args")).toLocal8Bit());
        // Characters a shell would act on arrive as they are.
        Start_Program(kChild,
                      QStringLiteral("/dev/ttyS0 FW NO PW PR \"/a b/$HOME/sim40920.sim\" \"/c;d|e/`x`/bin/\""),
                      false, 10000);
        // Seven arguments arrive, with the quotes stripped, the blanks inside them kept, and
        // $HOME, ;, | and backticks untouched.
        QCOMPARE(testsupport::readAll(child.file(QStringLiteral("args"))),
                 QByteArray("7\n/dev/ttyS0\nFW\nNO\nPW\nPR\n/a b/$HOME/sim40920.sim\n/c;d|e/`x`/bin/\n"));
    }

    // While the launcher waits, timers run and windows repaint, but a click
    // or a close does nothing; afterwards input works again.
    void windowsTakeNoInputWhileWaiting()
    {
        QWidget window;
        auto *button = new QPushButton(QStringLiteral("Update"), &window);
        button->setGeometry(10, 10, 100, 30);
        window.resize(200, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        // A 20 ms ticker over the child's 700 ms sleep should tick about 35 times. At least 10 is
        // required.
        ticker.start(20);
        // The click at 150 ms, the Space key at 200 ms and the close at 250 ms all fall inside the
        // child's sleep.
        QTimer::singleShot(150, this, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        QTimer::singleShot(200, this, [button] { QTest::keyClick(button, Qt::Key_Space); });
        QTimer::singleShot(250, this, [&window] { window.close(); });

        QTemporaryDir dir;
        ChildSetup child(dir);
        child.set("UPDATE_CHILD_SLEEP_MS", "700");
        const ProgramRun run = runProgram(kChild, QString(), false, 10000);
        QVERIFY(run.ended);
        QCOMPARE(clicks, 0);
        // The close during the wait was ignored, so the window is still shown.
        QVERIFY(window.isVisible());
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));

        // Once the run has returned, the same click is counted.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    // --- ICMP echo -------------------------------------------------------

    void echoAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        // "000" and "001" read as decimal 0 and 1.
        QTest::newRow("leading zeros are decimal") << "127.000.000.001" << true;
        QTest::newRow("empty field") << "192..2.205" << false;
        QTest::newRow("blank in a field") << "127.0.0. 1" << false;
        QTest::newRow("256") << "127.0.0.256" << false;
        QTest::newRow("three parts") << "127.0.1" << false;
        QTest::newRow("a name") << "localhost" << false;
        QTest::newRow("empty") << "" << false;
    }
    void echoAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        IcmpEcho echo;
        QString error;
        // A host is usable exactly when no error text is set.
        QCOMPARE(echo.setHost(text, &error), usable);
        QCOMPARE(error.isEmpty(), usable);
    }

    void echoFromLoopback()
    {
        IcmpEcho echo;
        QString error;
        QVERIFY(echo.setHost(QStringLiteral("127.0.0.1"), &error));
        int dataBytes = -1;
        const IcmpEcho::Wait result = echo.ping(0, QByteArrayLiteral("127.0.0.1"), &dataBytes, &error);
        // Systems that forbid ICMP sockets to this user skip the test rather than fail.
        if (result == IcmpEcho::Wait::Error && error.startsWith(QLatin1String("Cannot open an ICMP socket")))
            QSKIP(qPrintable(QStringLiteral("no ICMP socket allowed here: ") + error));
        QCOMPARE(result, IcmpEcho::Wait::Reply);
        // The reply's data is the packet size minus the 8-byte ICMP echo header.
        QCOMPARE(dataBytes, IcmpEcho::kPacketSize - 8);
        // Again, as the dialog does for its second answer.
        QCOMPARE(echo.ping(0, QByteArrayLiteral("127.0.0.1"), &dataBytes, &error), IcmpEcho::Wait::Reply);
    }
};

SINTARO_TEST_MAIN(TestUpdatePlatform)
#include "test_update_platform.moc"
