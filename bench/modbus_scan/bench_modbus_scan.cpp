// Slave scan benchmark: IDs 1 to 247 at 19200 baud, no parity, RTU, time-out
// 100 ms, over a pseudo-terminal.
//
// With nobody answering, each ID costs its request's time on the line, the
// 3.5 characters of silence before the next frame and the time-out. Target:
// the whole scan within 1.1 x 247 x (request wire time + 3.5 characters +
// time-out). The same scan with three slaves present (each answering after
// its reply's wire time) is reported beside it.
#include "SlaveSim.h"
#include "ScriptSlave.h"

#include "modbus_trial/SlaveScan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>
#include <memory>

using namespace sintaro::trial;

namespace {

constexpr int kIds = 247;
constexpr int kTimeoutMs = 100;
constexpr double kTarget = 1.1;

struct Run {
    double seconds = 0;
    int found = 0;
};

Run scanOnce(const PtyPair &pty, const ScanOptions &options)
{
    SlaveScan scan;
    QEventLoop loop;
    QObject::connect(&scan, &SlaveScan::finished, &loop, &QEventLoop::quit);
    QString error;
    QElapsedTimer t;
    t.start();
    if (!scan.start(pty.nearEnd(), options, &error)) {
        std::fprintf(stderr, "scan does not start: %s\n", qPrintable(error));
        std::exit(1);
    }
    if (scan.isRunning())
        loop.exec();
    return {double(t.nsecsElapsed()) / 1e9, int(scan.found().size())};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ScanOptions options;
    options.line = modbusDefaultLine();
    options.line.parity = QSerialPort::NoParity; // a pseudo-terminal takes no parity
    options.firstId = 1;
    options.lastId = kIds;
    options.timeoutMs = kTimeoutMs;
    const LineSettings line = scanSettings(options).first();
    const double perIdUs = double(wireTimeUs(line, 8) + frameGapUs(line)) + kTimeoutMs * 1000.0;
    const double boundS = kTarget * kIds * perIdUs / 1e6;

    Run silent;
    {
        PtyPair pty;
        if (!pty.up()) {
            std::fprintf(stderr, "%s\n", qPrintable(pty.error()));
            return 1;
        }
        silent = scanOnce(pty, options);
    }
    Run present;
    {
        PtyPair pty;
        const qint64 replyMs = (wireTimeUs(line, 7) + 999) / 1000;
        ScriptSlave slaves(pty.farEnd(), [replyMs](const QByteArray &frame, int) -> QList<ScriptSlave::Write> {
            const int id = quint8(frame[0]);
            if (id == 3 || id == 17 || id == 200)
                return {{int(replyMs), ScriptSlave::readReply(id, {id})}};
            return {};
        });
        present = scanOnce(pty, options);
    }
    std::printf("scan of IDs 1 to %d at 19200 N 1 RTU, time-out %d ms\n", kIds, kTimeoutMs);
    std::printf("  per ID on the line: request %.2f ms + gap %.2f ms + time-out %d ms\n", wireTimeUs(line, 8) / 1000.0,
                frameGapUs(line) / 1000.0, kTimeoutMs);
    std::printf("  nobody answering: %.2f s (bound %.2f s = %.1f x %d x %.2f ms): %s\n", silent.seconds, boundS,
                kTarget, kIds, perIdUs / 1000.0, silent.seconds <= boundS ? "within" : "OVER");
    std::printf("  three slaves present: %.2f s, %d found\n", present.seconds, present.found);
    return silent.seconds <= boundS && present.found == 3 ? 0 : 1;
}
