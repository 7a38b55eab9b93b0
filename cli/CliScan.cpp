// sintaro-cli scan: which slave IDs answer on the Modbus line, and at which
// line settings. One harmless read per ID and setting, sent by the trial's
// own engine.
#include "CliCommand.h"
#include "StopSignals.h"

#include "common/platform/SerialPorts.h"
#include "image/USaveBincc.h"
#include "modbus_trial/FrameLog.h"
#include "modbus_trial/ScanReport.h"
#include "modbus_trial/SlaveScan.h"
#include "text/TextCatalogue.h"

#include <QCoreApplication>
#include <algorithm>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace sintaro::cli {
namespace {

using namespace sintaro::trial;

// The command name that usage errors and messages in this file report.
const QString kName = QStringLiteral("scan");

// The highest slave ID that --ids accepts. 247 is the top of the Modbus unicast address range.
constexpr int kMaxId = 247;
// The upper bound in milliseconds, both for --timeout and for the project's reply wait.
constexpr int kMaxTimeoutMs = 10000;

// Any framing other than Ascii is named RTU.
QString framingName(const LineSettings &s)
{
    return s.framing == Framing::Ascii ? QStringLiteral("ASCII") : QStringLiteral("RTU");
}

// The baud, parity and stop_bits keys that every JSON entry for a setting shares: found hits,
// garbled and noisy lists, refused and tried.
QJsonObject settingJson(const LineSettings &s)
{
    return QJsonObject{{QStringLiteral("baud"), int(s.baudRate)},
                       {QStringLiteral("parity"), parityLetter(s.parity)},
                       {QStringLiteral("stop_bits"), stopBitCount(s.stopBits)}};
}

// Splits the text on commas and converts each trimmed item with one. A single failing item fails
// the whole list, and a repeated value is kept only once. For example, "9600, 19200,9600" gives
// [9600, 19200], while "9600," fails on its empty item.
template <typename T>
std::optional<QList<T>> parseList(const QString &text, const std::function<std::optional<T>(const QString &)> &one)
{
    QList<T> list;
    for (const QString &item : text.split(QLatin1Char(','))) {
        const std::optional<T> value = one(item.trimmed());
        if (!value)
            return std::nullopt;
        if (!list.contains(*value))
            list.append(*value);
    }
    return list;
}

// Parses and checks every option, checks the frame log's target, connects the scan's signals, and
// opens the port and then the log. It then runs the event loop until the scan finishes or a stop
// signal arrives, and prints the results as JSON or as columns. The exit status is 128 + the
// signal when stopped, the usage status when the line failed, the failed status when nothing
// answered, and ok otherwise.
int runScan(const QStringList &givenArgs, QTextStream &out, QTextStream &err)
{
    QStringList args = givenArgs;
    // --json is removed before parsing because it takes no value. removeAll also drops it when it
    // is given more than once.
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    const std::optional<CommandArguments> arguments = parseCommandArguments(
        args, kName,
        {QStringLiteral("--port"), QStringLiteral("--ids"), QStringLiteral("--baud"), QStringLiteral("--parity"),
         QStringLiteral("--stop-bits"), QStringLiteral("--timeout"), QStringLiteral("--frames"), QStringLiteral("--echo")},
        {QStringLiteral("PORT"), QStringLiteral("FIRST-LAST"), QStringLiteral("B1,B2,..."), QStringLiteral("N,E,O"),
         QStringLiteral("1,2"), QStringLiteral("MS"), QStringLiteral("FILE"), QStringLiteral("auto|on|off")},
        err);
    if (!arguments)
        return kExitUsage;
    const QString port = arguments->options.value(QStringLiteral("--port"));
    if (port.isEmpty())
        return usageError(err, kName, QStringLiteral("needs --port PORT"));

    ScanOptions options;
    // Starts from the Modbus default line. A project folder replaces it with the project's own
    // settings.
    options.line = modbusDefaultLine();
    const bool fromProject = !arguments->positional.isEmpty();
    QString error;
    if (fromProject) {
        int status = kExitOk;
        if (!requireProjectFolder(*arguments, kName, err, &status))
            return status;
        const std::optional<LineSettings> line = loadLineSettings(arguments->positional, &error);
        if (!line) {
            err << "sintaro-cli scan: " << error << "\n";
            return kExitUsage;
        }
        options.line = *line;
        // The project's own wait for a reply, within what a scan allows.
        options.timeoutMs = std::clamp(line->timeoutMs, 1, kMaxTimeoutMs);
    }
    // --echo replaces the echo mode whether the line came from the project or from the default.
    if (arguments->options.contains(QStringLiteral("--echo"))) {
        const std::optional<EchoMode> echo = echoModeOfName(arguments->options.value(QStringLiteral("--echo")));
        if (!echo)
            return usageError(err, kName, QStringLiteral("--echo needs auto, on or off"));
        options.line.echo = *echo;
    }
    if (arguments->options.contains(QStringLiteral("--ids"))) {
        // Matches one to three digits, optionally followed by a dash and a second number. A lone
        // "5" gives the range 5 to 5.
        static const QRegularExpression ids(QStringLiteral("^([0-9]{1,3})(?:-([0-9]{1,3}))?$"));
        const QRegularExpressionMatch m = ids.match(arguments->options.value(QStringLiteral("--ids")));
        // The captures are read before the match is tested. An unmatched text gives 0 from its
        // empty capture, and the hasMatch test below rejects it. For example, "10-3" fails on
        // first > last and "1-300" fails on last > 247.
        const int first = m.captured(1).toInt();
        const int last = m.captured(2).isEmpty() ? first : m.captured(2).toInt();
        if (!m.hasMatch() || first < 1 || last > kMaxId || first > last)
            return usageError(err, kName, QStringLiteral("--ids needs FIRST-LAST, 1 <= FIRST <= LAST <= %1").arg(kMaxId));
        options.firstId = first;
        options.lastId = last;
    }
    if (arguments->options.contains(QStringLiteral("--baud"))) {
        const auto bauds = parseList<qint32>(arguments->options.value(QStringLiteral("--baud")),
                                             [](const QString &t) -> std::optional<qint32> {
                                                 bool ok = false;
                                                 const int v = t.toInt(&ok);
                                                 // Each baud rate must be a whole number from 50 to
                                                 // 4000000.
                                                 return ok && v >= 50 && v <= 4000000 ? std::optional<qint32>(v)
                                                                                      : std::nullopt;
                                             });
        if (!bauds)
            return usageError(err, kName, QStringLiteral("--baud needs baud rates such as 9600,19200"));
        options.baudRates = *bauds;
    }
    if (arguments->options.contains(QStringLiteral("--parity"))) {
        const auto parities = parseList<QSerialPort::Parity>(
            arguments->options.value(QStringLiteral("--parity")),
            [](const QString &t) { return trial::parityOfLetter(t); });
        if (!parities)
            return usageError(err, kName, QStringLiteral("--parity needs N, E or O, separated by commas"));
        options.parities = *parities;
    }
    if (arguments->options.contains(QStringLiteral("--stop-bits"))) {
        const auto stops = parseList<QSerialPort::StopBits>(
            arguments->options.value(QStringLiteral("--stop-bits")),
            [](const QString &t) -> std::optional<QSerialPort::StopBits> {
                // Only the counts "1" and "2" are accepted.
                if (t == QLatin1String("1"))
                    return QSerialPort::OneStop;
                if (t == QLatin1String("2"))
                    return QSerialPort::TwoStop;
                return std::nullopt;
            });
        if (!stops)
            return usageError(err, kName, QStringLiteral("--stop-bits needs 1 or 2, separated by commas"));
        options.stopBits = *stops;
    }
    if (arguments->options.contains(QStringLiteral("--timeout"))) {
        bool ok = false;
        // --timeout overrides the clamped project wait set above and must lie between 1 and 10000.
        options.timeoutMs = arguments->options.value(QStringLiteral("--timeout")).toInt(&ok);
        if (!ok || options.timeoutMs < 1 || options.timeoutMs > kMaxTimeoutMs)
            return usageError(err, kName, QStringLiteral("--timeout needs milliseconds from 1 to %1").arg(kMaxTimeoutMs));
    }
    // The log is looked at now and opened once the port is open, as the
    // trial does: a mistyped port leaves yesterday's log as it was.
    const bool logging = arguments->options.contains(QStringLiteral("--frames"));
    const QString logName = arguments->options.value(QStringLiteral("--frames"));
    // Holds the project's ParGen, sdo and diagnosis file paths, which are handed to both
    // checkFrameLogTarget and openFrameLog. It stays empty without a project.
    QStringList keep;
    if (fromProject) {
        const ProjectImageFiles projectFiles = findProjectImageFiles(arguments->positional);
        keep = {projectFiles.parGen, projectFiles.sdo, projectFiles.diagnosis};
    }
    if (logging && !checkFrameLogTarget(logName, &error, keep)) {
        err << "sintaro-cli scan: " << error << "\n";
        return kExitUsage;
    }
    // Stays null until the port is open, so frames sent before that are not logged.
    std::unique_ptr<FrameLogFile> frameFile;

    SlaveScan scan;
    // scanSettings must return at least one setting for first() below. That first setting seeds
    // current for the log and the bar until settingStarted updates it.
    const QList<LineSettings> settings = scanSettings(options);
#ifdef Q_OS_UNIX
    // The progress bar is drawn only when standard error is a terminal. Elsewhere, and off Unix,
    // one line per setting is printed instead.
    const bool bar = ::isatty(STDERR_FILENO) == 1;
#else
    const bool bar = false;
#endif
    LineSettings current = settings.first();
    if (logging) {
        // Each frame is written with the framing of the setting being scanned, and only once
        // frameFile is open.
        QObject::connect(&scan, &SlaveScan::lineFrame, &scan, [&](const LineFrame &f) {
            if (frameFile)
                frameFile->log.write(current.framing, f);
        });
    }
    QObject::connect(&scan, &SlaveScan::settingRefused, &scan, [&](const ScanRefused &refused) {
        // The carriage return goes back to the start of the bar's line so the message writes over
        // the bar. The bar is drawn again at the next progress.
        if (bar)
            err << "\r";
        err << "sintaro-cli scan: " << scanSettingText(refused.line) << " skipped: " << refused.reason << "\n";
        err.flush();
    });
    QObject::connect(&scan, &SlaveScan::settingStarted, &scan, [&](const LineSettings &line, int index, int count) {
        // current follows the setting in progress, and both the frame log and the bar read it.
        current = line;
        if (!bar)
            err << "scanning " << scanSettingText(line) << " (" << (index + 1) << " of " << count << "): IDs "
                << options.firstId << " to " << options.lastId << "\n";
        err.flush();
    });
    if (bar) {
        QObject::connect(&scan, &SlaveScan::progress, &scan, [&](int done, int total) {
            constexpr int kWidth = 30;
            // With kWidth 30, 10 of 40 requests gives 10*30/40 = 7 '#' and 23 spaces. A total of 0
            // draws a full bar. The line is ended with a newline only when done equals total.
            const int filled = total > 0 ? done * kWidth / total : kWidth;
            err << "\r[" << QString(filled, QLatin1Char('#')) << QString(kWidth - filled, QLatin1Char(' ')) << "] "
                << done << "/" << total << " " << scanSettingText(current) << " ";
            if (done == total)
                err << "\n";
            err.flush();
        });
    }
    QEventLoop loop;
    // finished ends the loop, and so does a stop signal through the handler below.
    QObject::connect(&scan, &SlaveScan::finished, &loop, &QEventLoop::quit);
    // Turns the port name into a device path, with a folder derived from the application's
    // directory passed along.
    const QString device
        = serialDevicePath(port, linkedPortsFolderIn(QCoreApplication::applicationDirPath()));
    int stoppedBy = 0;
    // The handler records the signal, stops the scan and quits the loop. stoppedBy stays 0 when no
    // signal comes.
    const StopSignals stopSignals([&](int signo) {
        stoppedBy = signo;
        scan.stop(); // the request on the line ends, the port goes back as it was
        loop.quit();
    });
    // A port that cannot be opened is a usage error, and nothing is printed to out.
    if (!scan.start(device, options, &error)) {
        err << "sintaro-cli scan: " << port << " cannot be opened: " << error << "\n";
        return kExitUsage;
    }
    // Opening the log only after start means a mistyped port leaves an old log untouched. If the
    // log then fails to open, the scan is stopped before returning.
    if (logging) {
        frameFile = openFrameLog(logName, &error, keep);
        if (!frameFile) {
            scan.stop();
            err << "sintaro-cli scan: " << error << "\n";
            return kExitUsage;
        }
    }
    // exec runs only while the scan is still running, and it ends on finished or on a stop signal.
    if (scan.isRunning())
        loop.exec();
    if (stoppedBy != 0) {
        // A bar cut short ends its line before anything else is said.
        if (bar && scan.requestCount() > 0)
            err << "\n";
        err << "sintaro-cli scan: stopped by " << signalName(stoppedBy) << " after " << scan.requestsDone()
            << " of " << scan.requestCount() << " requests\n";
        err.flush();
    }
    // A frame log that reports a write problem is mentioned, but the exit status does not change.
    if (frameFile && !frameFile->log.ok())
        err << "sintaro-cli scan: the frame log could not be written in full\n";

    // The scan speaks the built-in English of the catalogue, as the window's texts say it.
    TextCatalogue texts;
    texts.Load_Default_Texts();
    // The hints are worked out once and used by both the JSON and the column output.
    const QStringList hints = scanHints(scan, options.line, fromProject, texts);
    if (json) {
        QJsonArray found;
        for (const ScanHit &h : scan.found()) {
            // Each found entry merges the setting keys into the slave object. exception_code is
            // null without an exception, and ms is null when below 0. identity is null unless the
            // identity is known.
            QJsonObject o{{QStringLiteral("slave"), h.slave}};
            const QJsonObject s = settingJson(h.line);
            for (auto it = s.begin(); it != s.end(); ++it)
                o.insert(it.key(), it.value());
            o.insert(QStringLiteral("framing"), framingName(h.line));
            o.insert(QStringLiteral("answer"), h.exception ? QStringLiteral("exception") : QStringLiteral("ok"));
            o.insert(QStringLiteral("exception_code"), h.exception ? QJsonValue(h.exceptionCode) : QJsonValue());
            o.insert(QStringLiteral("ms"), h.ms >= 0 ? QJsonValue(h.ms) : QJsonValue());
            o.insert(QStringLiteral("late"), h.late);
            o.insert(QStringLiteral("second_answers"), h.secondAnswers);
            QJsonValue identity;
            if (h.identity.known()) {
                QJsonObject id;
                // server_id is hex text when the slave answered Report Server ID. vendor,
                // product_code and revision are null unless the device identification was
                // answered.
                id.insert(QStringLiteral("server_id"), h.identity.serverIdAnswered
                                                           ? QJsonValue(QString::fromLatin1(h.identity.serverId.toHex()))
                                                           : QJsonValue());
                const auto text = [&](const QString &s) {
                    return h.identity.deviceIdAnswered ? QJsonValue(s) : QJsonValue();
                };
                id.insert(QStringLiteral("vendor"), text(h.identity.vendor));
                id.insert(QStringLiteral("product_code"), text(h.identity.productCode));
                id.insert(QStringLiteral("revision"), text(h.identity.revision));
                identity = id;
            }
            o.insert(QStringLiteral("identity"), identity);
            found.append(o);
        }
        // Each setting with the IDs whose requests met garbled bytes or noise.
        const auto settingsWithIds = [](const QList<ScanGarbled> &list) {
            QJsonArray out;
            for (const ScanGarbled &g : list) {
                QJsonObject o = settingJson(g.line);
                QJsonArray slaves;
                for (int s : g.slaves)
                    slaves.append(s);
                o.insert(QStringLiteral("slaves"), slaves);
                out.append(o);
            }
            return out;
        };
        const QJsonArray garbled = settingsWithIds(scan.garbled());
        const QJsonArray noisy = settingsWithIds(scan.noisy());
        QJsonArray refused;
        for (const ScanRefused &r : scan.refused()) {
            QJsonObject o = settingJson(r.line);
            o.insert(QStringLiteral("reason"), r.reason);
            refused.append(o);
        }
        QJsonArray tried;
        for (const LineSettings &s : scan.tried())
            tried.append(settingJson(s));
        QJsonObject doc{{QStringLiteral("found"), found},
                        {QStringLiteral("garbled"), garbled},
                        {QStringLiteral("noisy"), noisy},
                        {QStringLiteral("refused"), refused},
                        {QStringLiteral("tried"), tried},
                        {QStringLiteral("timeout_ms"), scan.timeoutMs()},
                        {QStringLiteral("ids"), QJsonArray{options.firstId, options.lastId}},
                        {QStringLiteral("hints"), QJsonArray::fromStringList(hints)}};
        // stopped_by appears only after a stop signal. The rest of the document is built the same
        // way, so the JSON stays complete when the scan was cut short.
        if (stoppedBy != 0)
            doc.insert(QStringLiteral("stopped_by"), signalName(stoppedBy));
        out << QJsonDocument(doc).toJson(QJsonDocument::Indented);
    } else {
        // With no hit, the catalogue's no-slave text is filled with the ID range. Otherwise a
        // header row and one row per hit are printed as columns.
        if (scan.found().isEmpty()) {
            out << texts.text(scantext::kNoSlave).arg(options.firstId).arg(options.lastId) << "\n";
        } else {
            QList<QStringList> rows{{QStringLiteral("SLAVE"), QStringLiteral("BAUD"), QStringLiteral("PARITY"),
                                     QStringLiteral("STOP"), QStringLiteral("FRAMING"), QStringLiteral("MS"),
                                     QStringLiteral("ANSWER"), QStringLiteral("IDENTITY")}};
            for (const ScanHit &h : scan.found())
                rows << QStringList{QString::number(h.slave),
                                    QString::number(h.line.baudRate),
                                    parityLetter(h.line.parity),
                                    QString::number(stopBitCount(h.line.stopBits)),
                                    framingName(h.line),
                                    h.ms >= 0 ? QString::number(h.ms) + (h.late ? QStringLiteral(" (late)") : QString())
                                              : QStringLiteral("-"),
                                    h.exception ? QStringLiteral("present, exception %1").arg(h.exceptionCode)
                                                : QStringLiteral("ok"),
                                    h.identity.known() ? identityText(h.identity, texts) : QStringLiteral("-")};
            printColumns(out, rows);
        }
        // The garbled, noisy and refused settings, and then the hints, follow the table in that
        // order.
        for (const ScanGarbled &g : scan.garbled())
            out << garbledText(g, texts) << "\n";
        for (const ScanGarbled &g : scan.noisy())
            out << noisyText(g, texts) << "\n";
        for (const ScanRefused &r : scan.refused())
            out << refusedText(r, texts) << "\n";
        for (const QString &hint : hints)
            out << "- " << hint << "\n";
    }
    // A stop outranks every other result: SIGTERM, 15, gives 143 even when slaves were found.
    if (stoppedBy != 0)
        return 128 + stoppedBy;
    // A line failure is reported after the results and gets the usage status.
    if (!scan.failure().isEmpty()) {
        err << "sintaro-cli scan: the line to " << port << " failed: " << scan.failure() << "\n";
        return kExitUsage;
    }
    // Finding no slave gives kExitFailed, even when the scan ran to its end.
    return scan.found().isEmpty() ? kExitFailed : kExitOk;
}

const CliCommandRegistration registration({
    kName,
    QStringLiteral("find the Modbus slaves on a serial line and the settings they answer at"),
    QStringLiteral(
        "Usage: sintaro-cli scan --port PORT [PROJECT_DIR] [--ids FIRST-LAST] [--baud B1,B2,...]\n"
        "                        [--parity N,E,O] [--stop-bits 1,2] [--timeout MS] [--json]\n"
        "                        [--frames FILE] [--echo auto|on|off]\n"
        "\n"
        "Sends to each slave ID (default 1 to 247) one harmless read (function 3,\n"
        "address 0, one register), at each line setting to try, through the rule\n"
        "trial's engine. The settings are the project's (as the trial takes them)\n"
        "or, without PROJECT_DIR, the Modbus default 19200 baud, even parity, 1 stop\n"
        "bit, RTU; --baud, --parity and --stop-bits replace a setting by the values\n"
        "to try. --timeout is the wait for each answer (default: the project's reply\n"
        "time-out, else 100 ms). An answer belongs to the slave whose address it\n"
        "carries: one that comes during a later ID's wait is found, marked late,\n"
        "with a hint on the time-out to use. A setting the port refuses is named and\n"
        "skipped. Each slave found is asked once, read-only, who it is: Report\n"
        "Server ID (17) and Read Device Identification (43/14, vendor, product\n"
        "code, revision); an exception just means no identity.\n"
        "--echo: whether the adapter gives every request back (default auto:\n"
        "learnt from the line).\n"
        "\n"
        "Any well-formed answer, normal or exception, means a slave is there; a\n"
        "garbled answer (wrong checksum, broken frame) means that something answers,\n"
        "but not at these settings. Prints one line per slave found, the settings\n"
        "with garbled answers and hints; progress goes to standard error.\n"
        "\n"
        "--json prints {\"found\": [{slave, baud, parity, stop_bits, framing, answer\n"
        "(ok or exception), exception_code, ms, late, second_answers, identity\n"
        "({server_id, vendor, product_code, revision} or null)}], \"garbled\": [{baud,\n"
        "parity, stop_bits, slaves}], \"noisy\": [the same], \"refused\": [{baud,\n"
        "parity, stop_bits, reason}], \"tried\": [{baud, parity, stop_bits}],\n"
        "\"timeout_ms\": MS, \"ids\": [FIRST, LAST], \"hints\": [...]}.\n"
        "--frames FILE logs every frame as the trial does (FILE - is standard error).\n"
        "\n"
        "Exit status: 0 when at least one slave answered, 1 when none, 2 for usage\n"
        "errors or a port that cannot be opened (a refused setting is no such\n"
        "error). SIGINT, SIGTERM or SIGHUP end the\n"
        "scan in order: what was found so far is printed (complete JSON with --json),\n"
        "the port is let go, and the exit status is 128 + the signal's number.\n"),
    runScan,
});

} // namespace
} // namespace sintaro::cli
