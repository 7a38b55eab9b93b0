// Serial update benchmark: firmware of 128 KiB and an image of 16 KiB, both
// written and read back, through Ser_40920_Update --batch against
// converter-sim paced at 115200 baud.
//
// One converter: the transfer time (first request to end of last reply,
// less the sequence's four fixed pauses of 500 ms after the protection
// read), the time the same characters need on the wire (10 bits each),
// their ratio, and the updater's CPU time; and where the time of one write
// block and one read block goes, against the time its characters need on
// the wire.
// Eight converters in one run (--ports), each simulator paced at 115200
// baud: the run's wall time against the one converter's, and the updater's
// CPU time per converter against the wall time.
// Targets: ratio <= 1.22 and CPU time < 5 % of the elapsed time for one
// converter; eight take at most 1.15 x the time of one, with the CPU time
// per converter below 5 % of the wall time.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kBaud = 115200;
constexpr double kFixedPauses = 4 * 0.5;
constexpr double kTargetRatio = 1.22;
constexpr int kConverters = 8;
constexpr double kTargetScaling = 1.15;
constexpr double kTargetCpuShare = 0.05;

pid_t spawn(const QStringList &args, int stdoutFd)
{
    std::vector<QByteArray> storage;
    for (const QString &a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool writeRandom(const QString &path, int size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray data(size, Qt::Uninitialized);
    for (char &c : data)
        c = char(QRandomGenerator::global()->bounded(256));
    return f.write(data) == size;
}

QMap<QString, QString> readStats(const QString &path)
{
    QMap<QString, QString> out;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray &line : f.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0)
                out.insert(QString::fromLatin1(line.left(eq)), QString::fromLatin1(line.mid(eq + 1)));
        }
    return out;
}

// One kind of block (write or read) as converter-sim measured it.
void printBlocks(const char *title, const QMap<QString, QString> &s, const QString &kind)
{
    const auto value = [&](const char *name) { return s.value(kind + QLatin1Char('_') + QLatin1String(name)).toDouble(); };
    const double blocks = value("blocks");
    const double turns = value("turns");
    if (blocks <= 0 || turns <= 0)
        return;
    const double wire = value("chars") * 10.0 / kBaud / blocks * 1000;
    const double request = value("request_seconds") / blocks * 1000;
    const double device = value("device_seconds") / blocks * 1000;
    const double reply = value("reply_seconds") / blocks * 1000;
    const double turn = value("turn_seconds") / turns * 1000;
    const double total = request + device + reply + turn;
    std::printf("  per %s block (%.0f)  %.2f ms against %.2f ms on the wire (+%.2f ms)\n", title, blocks, total,
                wire, total - wire);
    std::printf("      request on the line %.2f, device %.2f, reply on the line %.2f, updater's turn %.2f ms\n",
                request, device, reply, turn);
}

// converter-sim paced at the line's rate; its first line names its terminal.
struct Simulator {
    pid_t pid = -1;
    QByteArray port;

    bool start(const QString &binDir, const QStringList &options)
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return false;
        pid = spawn(QStringList{binDir + QStringLiteral("/converter-sim"), QStringLiteral("--baud"), QString::number(kBaud)}
                        + options,
                    pipeFds[1]);
        close(pipeFds[1]);
        if (pid < 0) {
            close(pipeFds[0]);
            std::fprintf(stderr, "cannot start converter-sim in %s\n", qPrintable(binDir));
            return false;
        }
        char c;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            port.append(c);
        close(pipeFds[0]);
        if (port.isEmpty()) {
            std::fprintf(stderr, "converter-sim named no terminal\n");
            stop();
            return false;
        }
        return true;
    }

    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};

struct Run {
    double elapsed = -1; // seconds; -1 when it did not start
    double cpu = 0;      // the updater's user and system time, seconds
    bool ok = false;
};

// Ser_40920_Update --batch with `args`, its output thrown away.
Run runUpdater(const QString &binDir, const QStringList &args)
{
    Run run;
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    QElapsedTimer wall;
    wall.start();
    const pid_t updater = spawn(QStringList{binDir + QStringLiteral("/Ser_40920_Update"), QStringLiteral("--batch")} + args,
                                devNull);
    if (devNull >= 0)
        close(devNull);
    if (updater < 0) {
        std::fprintf(stderr, "cannot start Ser_40920_Update\n");
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(updater, &status, 0, &usage);
    run.elapsed = wall.elapsed() / 1000.0;
    run.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The programs of the same build, unless --bin-dir names another folder.
    QString binDir = QStringLiteral(SINTARO_BIN_DIR);
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--bin-dir"));
    if (at >= 0 && at + 1 < args.size())
        binDir = args.at(at + 1);

    QTemporaryDir dir;
    const QString fw = dir.filePath(QStringLiteral("sim40920.sim"));
    const QString imageFolder = dir.filePath(QStringLiteral("bin")) + QLatin1Char('/');
    QDir().mkpath(imageFolder);
    if (!writeRandom(fw, 128 * 1024) || !writeRandom(imageFolder + QStringLiteral("bank.bin"), 16 * 1024)) {
        std::fprintf(stderr, "cannot write the test files\n");
        return 2;
    }

    // One converter.
    const QString stats = dir.filePath(QStringLiteral("stats.txt"));
    Simulator one;
    if (!one.start(binDir, {QStringLiteral("--stats"), stats}))
        return 2;
    const Run single = runUpdater(binDir, {QString::fromLocal8Bit(one.port), QStringLiteral("FW"), QStringLiteral("FR"),
                                           QStringLiteral("PW"), QStringLiteral("PR"), fw, imageFolder});
    one.stop();
    if (single.elapsed < 0)
        return 2;

    const auto s = readStats(stats);
    const double charsIn = s.value(QStringLiteral("chars_in")).toDouble();
    const double charsOut = s.value(QStringLiteral("chars_out")).toDouble();
    const double transfer = s.value(QStringLiteral("transfer_seconds")).toDouble() - kFixedPauses;
    const double wire = (charsIn + charsOut) * 10.0 / kBaud;
    const double ratio = wire > 0 ? transfer / wire : 0;

    std::printf("serial update benchmark (128 KiB firmware + 16 KiB image, written and read back, %d baud)\n", kBaud);
    std::printf("  updater exit status      %s\n", single.ok ? "0 (all lines OK)" : "FAILED");
    std::printf("  requests                 %s\n", qPrintable(s.value(QStringLiteral("requests"))));
    std::printf("  characters to / from     %.0f / %.0f\n", charsIn, charsOut);
    std::printf("  process elapsed          %.3f s\n", single.elapsed);
    std::printf("  transfer time            %.3f s (less %.1f s of fixed pauses)\n", transfer, kFixedPauses);
    std::printf("  wire time                %.3f s\n", wire);
    printBlocks("write", s, QStringLiteral("write"));
    printBlocks("read ", s, QStringLiteral("read"));
    std::printf("  ratio                    %.3f (target <= %.2f) %s\n", ratio, kTargetRatio,
                ratio <= kTargetRatio ? "met" : "MISSED");
    std::printf("  updater CPU time         %.3f s = %.2f %% of elapsed (target < 5 %%) %s\n", single.cpu,
                100.0 * single.cpu / single.elapsed, single.cpu < kTargetCpuShare * single.elapsed ? "met" : "MISSED");

    // Eight converters in one run.
    std::vector<Simulator> sims(kConverters);
    QStringList ports;
    for (int i = 0; i < kConverters; ++i) {
        if (!sims[size_t(i)].start(binDir, {}))
            return 2;
        ports << QString::fromLocal8Bit(sims[size_t(i)].port);
    }
    const Run several = runUpdater(binDir, {QStringLiteral("--ports"), ports.join(QLatin1Char(',')), QStringLiteral("FW"),
                                            QStringLiteral("FR"), QStringLiteral("PW"), QStringLiteral("PR"), fw,
                                            imageFolder});
    for (Simulator &sim : sims)
        sim.stop();
    if (several.elapsed < 0)
        return 2;
    const double scaling = several.elapsed / single.elapsed;
    const double cpuShare = several.cpu / kConverters / several.elapsed;
    std::printf("%d converters in one run (--ports, each paced at %d baud)\n", kConverters, kBaud);
    std::printf("  updater exit status      %s\n", several.ok ? "0 (every converter OK)" : "FAILED");
    std::printf("  process elapsed          %.3f s = %.3f x one converter (target <= %.2f) %s\n", several.elapsed,
                scaling, kTargetScaling, scaling <= kTargetScaling ? "met" : "MISSED");
    std::printf("  updater CPU time         %.3f s, %.3f s per converter = %.2f %% of elapsed (target < 5 %%) %s\n",
                several.cpu, several.cpu / kConverters, 100.0 * cpuShare,
                cpuShare < kTargetCpuShare ? "met" : "MISSED");
    const bool met = single.ok && several.ok && ratio <= kTargetRatio && single.cpu < kTargetCpuShare * single.elapsed
        && scaling <= kTargetScaling && cpuShare < kTargetCpuShare;
    return met ? 0 : 1;
}
