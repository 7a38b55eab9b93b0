#pragma once
#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <QCoreApplication>
#include <QTest>
#include <QString>

namespace testsupport {

// Drops exactly the offscreen platform's "propagateSizeHints" warning and
// passes every other message on. Call once at the start of a test program.
void installQuietMessageHandler();
void installQuietMessageHandlerForTests(QCoreApplication &app);

QByteArray readAll(const QString &path);
void writeAll(const QString &path, const QByteArray &data);

// A built program in the build's bin folder.
QString binPath(const QString &program);

// One run of sintaro-cli as a child process; exitCode is -1 when it did not
// start, crashed or ran longer than the limit.
struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
CliRun runCli(const QStringList &args, int limitMs = 30000);

} // namespace testsupport

// Like QTEST_MAIN / QTEST_GUILESS_MAIN, with the quiet handler installed.
#define SINTARO_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char **argv)                                                               \
    {                                                                                             \
        testsupport::installQuietMessageHandler();                                                \
        QApplication app(argc, argv);                                                             \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                  \
        testsupport::installQuietMessageHandlerForTests(app);                                     \
        TestClass tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                \
        return QTest::qExec(&tc, argc, argv);                                                     \
    }

#define SINTARO_TEST_GUILESS_MAIN(TestClass)                                                      \
    int main(int argc, char **argv)                                                               \
    {                                                                                             \
        testsupport::installQuietMessageHandler();                                                \
        QCoreApplication app(argc, argv);                                                         \
        TestClass tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                \
        return QTest::qExec(&tc, argc, argv);                                                     \
    }
