// sintaro-cli trial: the project's rules tried on the real Modbus line
// through a serial port, before the converter goes in. Reading only, unless
// --write names a rule and its values.
#include "CliCommand.h"
#include "CliLanguage.h"
#include "StopSignals.h"

#include "common/platform/SerialPorts.h"
#include "image/USaveBincc.h"
#include "modbus_trial/FrameLog.h"
#include "modbus_trial/TrialCounters.h"
#include "modbus_trial/TrialProject.h"
#include "modbus_trial/TrialReport.h"
#include "modbus_trial/TrialRunner.h"
#include "process_image/ProcessImageMap.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <functional>


namespace sintaro::cli {
namespace {

using namespace sintaro::trial;

// The command's name, used in every usage error and in the registration.
const QString kName = QStringLiteral("trial");

// Any table other than Read is reported as "write".
QString tableName(RuleTableKind table)
{
    return table == RuleTableKind::Read ? QStringLiteral("read") : QStringLiteral("write");
}

// Gives the keys of the JSON "result" member. A value outside the four listed cases falls through
// to an empty string.
QString resultKey(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Ok:
        return QStringLiteral("ok");
    case Outcome::Exception:
        return QStringLiteral("exception");
    case Outcome::Timeout:
        return QStringLiteral("timeout");
    case Outcome::BadReply:
        return QStringLiteral("bad-reply");
    }
    return {};
}

// "read:3" or "write:12".
std::optional<std::pair<RuleTableKind, int>> parseRuleName(const QString &text)
{
    // Accepts one to three digits after a lower-case "read:" or "write:". The range check then
    // turns "read:0", or a row above kRulesPerTable, into nullopt, while "read:007" becomes row 7.
    static const QRegularExpression pattern(QStringLiteral("^(read|write):([0-9]{1,3})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int row = m.captured(2).toInt();
    if (row < 1 || row > kRulesPerTable)
        return std::nullopt;
    return std::make_pair(m.captured(1) == QLatin1String("read") ? RuleTableKind::Read : RuleTableKind::Write, row);
}

// The port as given, by the one rule of every program: a path, an entry of
// the PORTS folder beside the program, or a device in /dev.
QString portDevice(const QString &port)
{
    // The PORTS folder is looked for beside QCoreApplication::applicationDirPath(), so the result
    // depends on where the program lies, not on the working directory.
    return serialDevicePath(port, linkedPortsFolderIn(QCoreApplication::applicationDirPath()));
}


// Gives the keys of "bad_reply_kinds". ReplyFault::None, and any value not listed, share the key
// "other".
QString faultKey(ReplyFault fault)
{
    switch (fault) {
    case ReplyFault::Checksum:
        return QStringLiteral("checksum");
    case ReplyFault::OtherSlave:
        return QStringLiteral("other_slave");
    case ReplyFault::Function:
        return QStringLiteral("function");
    case ReplyFault::Length:
        return QStringLiteral("length");
    case ReplyFault::Broken:
        return QStringLiteral("broken");
    case ReplyFault::Incomplete:
        return QStringLiteral("incomplete");
    case ReplyFault::None:
        break;
    }
    return QStringLiteral("other");
}

// Builds one rule's JSON object. "pass" appears only when more than one pass runs, and
// "disabled_in_table" only when it is set. exception_code, profibus_first, profibus_bytes and ms
// are always present, but null when they do not apply.
QJsonObject resultJson(const TrialResult &r, int passes)
{
    QJsonObject o;
    if (passes > 1)
        o.insert(QStringLiteral("pass"), r.pass);
    o.insert(QStringLiteral("table"), tableName(r.rule.table));
    o.insert(QStringLiteral("row"), r.rule.row);
    if (r.rule.disabledInTable)
        o.insert(QStringLiteral("disabled_in_table"), true);
    o.insert(QStringLiteral("slave"), r.rule.slave);
    o.insert(QStringLiteral("function"), r.rule.function);
    o.insert(QStringLiteral("address"), r.rule.address);
    o.insert(QStringLiteral("points"), r.rule.points);
    o.insert(QStringLiteral("result"), resultKey(r.outcome));
    o.insert(QStringLiteral("exception_code"),
             r.outcome == Outcome::Exception ? QJsonValue(r.exceptionCode) : QJsonValue(QJsonValue::Null));
    QJsonArray values;
    for (const quint16 v : r.values)
        values.append(int(v));
    o.insert(QStringLiteral("values"), values);
    // Only read rules with a non-negative profibusFirst have PROFIBUS bytes; for any other rule
    // both members are null.
    const bool placed = r.rule.table == RuleTableKind::Read && r.profibusFirst >= 0;
    o.insert(QStringLiteral("profibus_first"), placed ? QJsonValue(r.profibusFirst) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("profibus_bytes"),
             placed ? QJsonValue(bytesText(r.profibusBytes)) : QJsonValue(QJsonValue::Null));
    // A negative ms means no answer time was measured, and it is written as null.
    o.insert(QStringLiteral("ms"), r.ms >= 0 ? QJsonValue(r.ms) : QJsonValue(QJsonValue::Null));
    // late_ms is left out entirely, not written as null, when profibus lateMs is negative.
    if (r.lateMs >= 0)
        o.insert(QStringLiteral("late_ms"), r.lateMs);
    return o;
}

// Prints one pass as a column table, with a header row and then one row per result in results'
// order. A pass of 0 suppresses the "Pass N" heading. Disabled rules, silent slaves and hints
// follow the table.
void printPass(QTextStream &out, int pass, const QList<TrialResult> &results, const TrialSummary &summary,
               const TextCatalogue &texts)
{
    QList<QStringList> rows;
    rows << QStringList{QStringLiteral("RULE"), QStringLiteral("SLAVE"), QStringLiteral("FUNCTION"),
                        QStringLiteral("ADDRESS"), QStringLiteral("POINTS"), QStringLiteral("MS"),
                        QStringLiteral("RESULT"), QStringLiteral("VALUES"), QStringLiteral("PROFIBUS")};
    for (const TrialResult &r : results) {
        // The PROFIBUS column reads "FIRST: BYTES", or stays empty when profibusFirst is negative.
        const QString placed = r.profibusFirst >= 0
                                   ? QStringLiteral("%1: %2").arg(r.profibusFirst).arg(bytesText(r.profibusBytes))
                                   : QString();
        rows << QStringList{tableName(r.rule.table) + QLatin1Char(' ') + QString::number(r.rule.row),
                            QString::number(r.rule.slave),
                            QString::number(r.rule.function),
                            QString::number(r.rule.address),
                            QString::number(r.rule.points),
                            r.ms >= 0 ? QString::number(r.ms) : QStringLiteral("-"),
                            outcomeText(r, texts),
                            valuesText(r.values),
                            placed};
    }
    if (pass > 0)
        out << "Pass " << pass << "\n";
    printColumns(out, rows);
    // Hardware without Ethernet sends them although the table disables them.
    for (const TrialResult &r : results) {
        if (r.rule.disabledInTable)
            out << "- " << tableName(r.rule.table) << " " << r.rule.row << ": "
                << texts.text(maptext::kRunsDisabled) << "\n";
    }
    if (!summary.silentSlaves.isEmpty()) {
        QStringList slaves;
        for (int s : summary.silentSlaves)
            slaves << QString::number(s);
        out << texts.text(trialtext::kSilentSlaves) << slaves.join(QStringLiteral(", ")) << "\n";
    }
    for (const QString &hint : summary.hints)
        out << "- " << hint << "\n";
}

// Turns one TrialCount into JSON. min_ms and max_ms are null when negative. mean_ms is null
// (QJsonValue()) when nothing was timed; otherwise it is rounded to one decimal, so 12.36 gives
// qRound(123.6) = 124, that is 12.4. Exception counts are keyed by the code as a string, bad
// replies by faultKey.
QJsonObject countJson(const TrialCount &c)
{
    QJsonObject o{{QStringLiteral("requests"), c.requests}, {QStringLiteral("ok"), c.ok},
                  {QStringLiteral("timeout"), c.timeout},   {QStringLiteral("bad_reply"), c.badReply},
                  {QStringLiteral("exception"), c.exception}, {QStringLiteral("late"), c.late}};
    const auto ms = [](double v) { return v >= 0 ? QJsonValue(v) : QJsonValue(QJsonValue::Null); };
    o.insert(QStringLiteral("min_ms"), ms(c.minMs));
    o.insert(QStringLiteral("mean_ms"), c.timed > 0 ? QJsonValue(qRound(c.meanMs() * 10) / 10.0) : QJsonValue());
    o.insert(QStringLiteral("max_ms"), ms(c.maxMs));
    QJsonObject codes;
    for (auto it = c.exceptions.cbegin(); it != c.exceptions.cend(); ++it)
        codes.insert(QString::number(it.key()), it.value());
    o.insert(QStringLiteral("exception_codes"), codes);
    QJsonObject kinds;
    for (auto it = c.badReplies.cbegin(); it != c.badReplies.cend(); ++it)
        kinds.insert(faultKey(it.key()), it.value());
    o.insert(QStringLiteral("bad_reply_kinds"), kinds);
    return o;
}

// Merges each count's members into its owner's object. A rule gives
// {"table":"read","row":3,"requests":...} and a slave gives {"slave":5,"requests":...}, so the
// counts sit beside the name rather than in a nested object.
QJsonObject countersJson(const TrialCounters &counters)
{
    QJsonArray rules;
    for (const TrialCounters::Rule &r : counters.rules) {
        QJsonObject o{{QStringLiteral("table"), tableName(r.table)}, {QStringLiteral("row"), r.row}};
        const QJsonObject count = countJson(r.count);
        for (auto it = count.begin(); it != count.end(); ++it)
            o.insert(it.key(), it.value());
        rules.append(o);
    }
    QJsonArray slaves;
    for (auto s = counters.slaves.cbegin(); s != counters.slaves.cend(); ++s) {
        QJsonObject o{{QStringLiteral("slave"), s.key()}};
        const QJsonObject count = countJson(s.value());
        for (auto it = count.begin(); it != count.end(); ++it)
            o.insert(it.key(), it.value());
        slaves.append(o);
    }
    return QJsonObject{{QStringLiteral("rules"), rules}, {QStringLiteral("slaves"), slaves}};
}

// The JSON document of a run, written as the run goes: each pass's results
// the moment the pass ends, the rest at the end, so that a long run keeps
// nothing of its passes and the output is one JSON value whenever the run
// ends (a stopping signal included: it ends the run in order).
class JsonRunWriter {
public:
    // Constructing the writer already writes the object's opening and the start of the "rules"
    // array, so once one exists, finish must be reached for the output to be complete JSON.
    explicit JsonRunWriter(QTextStream &out) : m_out(out) { m_out << "{\"rules\": ["; }
    void add(const QJsonObject &result)
    {
        // Each result is one compact line. The comma goes before every element except the first,
        // so no trailing comma is left however many results follow.
        m_out << (m_first ? "\n" : ",\n") << QJsonDocument(result).toJson(QJsonDocument::Compact);
        m_first = false;
    }
    // Called after the single result of a write run, so that it reaches the output before the run
    // ends.
    void flush() { m_out.flush(); }
    // The other members, after the rules; `rest` holds no "rules".
    void finish(const QJsonObject &rest)
    {
        // Closes the "rules" array before the remaining members are added.
        m_out << "\n]";
        QByteArray members = QJsonDocument(rest).toJson(QJsonDocument::Indented);
        // "{\n    ...\n}\n": its members follow the rules in the one object.
        members.remove(0, members.indexOf('{') + 1);
        m_out << (rest.isEmpty() ? "" : ",") << members;
        m_out.flush();
    }

private:
    // Held by reference: the writer must not outlive the stream it writes to.
    QTextStream &m_out;
    // Stays true until the first result is written.
    bool m_first = true;
};

// Builds one text row of counts. Min and max are shown as whole numbers and the mean with one
// decimal; "-" replaces any of the three that is negative.
QStringList countColumns(const QString &first, const TrialCount &c)
{
    const auto ms = [](double v) { return v >= 0 ? QString::number(v, 'f', 1) : QStringLiteral("-"); };
    return {first,
            QString::number(c.requests),
            QString::number(c.ok),
            QString::number(c.timeout),
            QString::number(c.badReply),
            QString::number(c.exception),
            QString::number(c.late),
            c.minMs >= 0 ? QString::number(c.minMs) : QStringLiteral("-"),
            ms(c.meanMs()),
            c.maxMs >= 0 ? QString::number(c.maxMs) : QStringLiteral("-")};
}

// After the last pass: the summary line, then the counts by rule and by slave.
void printCounters(QTextStream &out, const TrialCounters &counters)
{
    // The summary line comes first, then a table by rule and a table by slave. Both tables share
    // the nine count columns that follow their first column.
    out << "Counters: " << countSummary(counters.total) << "\n";
    const QStringList heads{QStringLiteral("REQUESTS"), QStringLiteral("OK"), QStringLiteral("TIMEOUT"),
                            QStringLiteral("BAD"), QStringLiteral("EXCEPTION"), QStringLiteral("LATE"),
                            QStringLiteral("MIN_MS"), QStringLiteral("MEAN_MS"), QStringLiteral("MAX_MS")};
    QList<QStringList> rows{QStringList{QStringLiteral("RULE")} + heads};
    for (const TrialCounters::Rule &r : counters.rules)
        rows << countColumns(tableName(r.table) + QLatin1Char(' ') + QString::number(r.row), r.count);
    printColumns(out, rows);
    QList<QStringList> slaves{QStringList{QStringLiteral("SLAVE")} + heads};
    for (auto it = counters.slaves.cbegin(); it != counters.slaves.cend(); ++it)
        slaves << countColumns(QString::number(it.key()), it.value());
    printColumns(out, slaves);
}

// --write write:N=V[,V...]: the rule and the values.
std::optional<std::pair<int, QList<quint16>>> parseWrite(const QString &text, QString *error)
{
    // Splits the text at its first '='. The left part must name a write rule, and the right part
    // is a comma list. "write:4=1, 0x10" gives row 4 with the values 1 and 16: each value is
    // trimmed and read with base 0, so "0x" means hexadecimal and a leading 0 means octal. Text
    // without '=' fails the eq < 0 test.
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    const std::optional<std::pair<RuleTableKind, int>> rule = parseRuleName(text.left(eq));
    if (eq < 0 || !rule || rule->first != RuleTableKind::Write) {
        *error = QStringLiteral("--write needs write:N=VALUE[,VALUE...]");
        return std::nullopt;
    }
    QList<quint16> values;
    // An empty piece, as in "write:4=1,", does not parse, and the whole option is refused.
    for (const QString &v : text.mid(eq + 1).split(QLatin1Char(','))) {
        bool ok = false;
        const uint value = v.trimmed().toUInt(&ok, 0);
        if (!ok || value > 65535) {
            *error = QStringLiteral("'%1' is not a value from 0 to 65535").arg(v);
            return std::nullopt;
        }
        values.append(quint16(value));
    }
    return std::make_pair(rule->second, values);
}

// Works in this order: arguments, project map, checked line settings, rule selection, frame-log
// check, port, the run in an event loop, and last the reports and the exit status. Every refusal
// before the port opens returns at once, writing only to err.
int runTrial(const QStringList &givenArgs, QTextStream &out, QTextStream &err)
{
    QStringList args = givenArgs;
    // --json carries no value, so it is taken out of the list before parsing; however often it
    // appears, it counts once.
    const bool json = args.removeAll(QStringLiteral("--json")) > 0;
    const std::optional<CommandArguments> arguments = parseCommandArguments(
        args, kName,
        {QStringLiteral("--port"), QStringLiteral("--rule"), QStringLiteral("--repeat"), QStringLiteral("--write"),
         QStringLiteral("--language"), QStringLiteral("--frames"), QStringLiteral("--echo")},
        {QStringLiteral("PORT"), QStringLiteral("read:N or write:N"), QStringLiteral("N"),
         QStringLiteral("write:N=VALUE[,VALUE...]"), QStringLiteral("FILE"), QStringLiteral("FILE"),
         QStringLiteral("auto|on|off")},
        err);
    if (!arguments)
        return kExitUsage;
    int status = kExitOk;
    if (!requireProjectFolder(*arguments, kName, err, &status))
        return status;
    const QString port = arguments->options.value(QStringLiteral("--port"));
    if (port.isEmpty())
        return usageError(err, kName, QStringLiteral("needs --port PORT"));
    int passes = 1;
    if (arguments->options.contains(QStringLiteral("--repeat"))) {
        bool ok = false;
        passes = arguments->options.value(QStringLiteral("--repeat")).toInt(&ok);
        // toInt leaves ok false for anything that is not a number, so "--repeat ten" and "--repeat
        // 0" get the same message.
        if (!ok || passes < 1 || passes > 100000)
            return usageError(err, kName, QStringLiteral("--repeat needs a whole number from 1 to 100000"));
    }
    const bool writing = arguments->options.contains(QStringLiteral("--write"));
    // A write is a single request: it names its own rule, and it cannot be repeated.
    if (writing && (arguments->options.contains(QStringLiteral("--rule"))
                    || arguments->options.contains(QStringLiteral("--repeat"))))
        return usageError(err, kName, QStringLiteral("--write goes without --rule and --repeat"));
    std::optional<TextCatalogue> texts = commandCatalogue(*arguments, kName, err);
    if (!texts)
        return kExitUsage;

    const QString projectDir = arguments->positional;
    QString error;
    const std::optional<ProcessImageMap> map = loadProcessImageMap(projectDir, *texts, &error);
    if (!map) {
        err << "sintaro-cli trial: " << error << "\n";
        return kExitUsage;
    }
    // Parameters the converter would refuse are not tried: their waits
    // could be endless or minutes long.
    std::optional<LineSettings> settings = loadCheckedLineSettings(projectDir, *texts, &error);
    if (!settings) {
        err << "sintaro-cli trial: " << error << "\n";
        return kExitUsage;
    }
    // When --echo is given, it replaces the echo mode that came with the project's line settings.
    if (arguments->options.contains(QStringLiteral("--echo"))) {
        const std::optional<EchoMode> echo = echoModeOfName(arguments->options.value(QStringLiteral("--echo")));
        if (!echo)
            return usageError(err, kName, QStringLiteral("--echo needs auto, on or off"));
        settings->echo = *echo;
    }

    QList<TrialRule> rules;
    QList<SetAsideRule> notTried;
    QList<quint16> writeValues;
    std::optional<std::pair<RuleTableKind, int>> only;
    // only names the single rule to try: the rule of --write or of --rule. When it stays empty,
    // every rule from trialRules is tried.
    if (writing) {
        const auto write = parseWrite(arguments->options.value(QStringLiteral("--write")), &error);
        if (!write)
            return usageError(err, kName, error);
        only = std::make_pair(RuleTableKind::Write, write->first);
        writeValues = write->second;
    } else if (arguments->options.contains(QStringLiteral("--rule"))) {
        only = parseRuleName(arguments->options.value(QStringLiteral("--rule")));
        if (!only)
            return usageError(err, kName, QStringLiteral("--rule needs read:N or write:N, N from 1 to %1")
                                              .arg(kRulesPerTable));
    }
    // untried is computed in every case. With one rule named, it decides whether that rule may
    // run; otherwise it becomes notTried and is reported.
    const QList<SetAsideRule> untried = untriedRules(*map, *texts);
    if (only) {
        const QString label = tableName(only->first) + QLatin1Char(' ') + QString::number(only->second);
        for (const SetAsideRule &s : untried) {
            // A named rule that fails the check ends as a failed run, with the check's reason. A
            // name that is not an enabled rule at all is a usage error.
            if (s.table == only->first && s.row == only->second) {
                err << "sintaro-cli trial: " << label << " is not tried: " << s.fault << "\n";
                return kExitFailed;
            }
        }
        const std::optional<TrialRule> rule = findTrialRule(*map, only->first, only->second);
        if (!rule) {
            err << "sintaro-cli trial: " << label << " is not an enabled rule of the project\n";
            return kExitUsage;
        }
        // Values and points must match one for one: a rule of 3 points given "write:4=1,0" is
        // refused, because only 2 values were given.
        if (writing && writeValues.size() != rule->points) {
            err << "sintaro-cli trial: " << label << " writes " << rule->points << " point(s); "
                << writeValues.size() << " value(s) given\n";
            return kExitUsage;
        }
        // A coil is on or off: 2 is a typing error, never "on".
        const auto notCoil = std::find_if(writeValues.begin(), writeValues.end(), [](quint16 v) { return v > 1; });
        if (writing && rule->bitRule && notCoil != writeValues.end()) {
            err << "sintaro-cli trial: " << label << " writes coils, which take 0 or 1; " << *notCoil
                << " is neither\n";
            return kExitUsage;
        }
        rules << *rule;
    } else {
        rules = trialRules(*map);
        notTried = untried;
    }
    // A project with no enabled rule at all fails here. A project whose enabled rules were all set
    // aside still runs, so that they are reported.
    if (rules.isEmpty() && notTried.isEmpty()) {
        err << "sintaro-cli trial: the project has no enabled rule\n";
        return kExitFailed;
    }

    // The log is looked at before the port is opened and opened only after
    // it: a log that cannot be written costs the port nothing, and a port
    // that cannot be opened costs yesterday's log nothing.
    const bool logging = arguments->options.contains(QStringLiteral("--frames"));
    const QString logName = arguments->options.value(QStringLiteral("--frames"));
    // keep lists the project's image files, which checkFrameLogTarget and openFrameLog are both
    // given, so that the log cannot replace any of them.
    const ProjectImageFiles projectFiles = findProjectImageFiles(projectDir);
    const QStringList keep{projectFiles.parGen, projectFiles.sdo, projectFiles.diagnosis};
    if (logging && !checkFrameLogTarget(logName, &error, keep)) {
        err << "sintaro-cli trial: " << error << "\n";
        return kExitUsage;
    }

    TrialRunner runner;
    // The error names the port as the user typed it, not the device path that portDevice made of
    // it.
    if (!runner.open(portDevice(port), *settings, &error)) {
        err << "sintaro-cli trial: " << port << " cannot be opened: " << error << "\n";
        return kExitUsage;
    }
    std::unique_ptr<FrameLogFile> frameFile;
    if (logging) {
        frameFile = openFrameLog(logName, &error, keep);
        if (!frameFile) {
            // When the log cannot be opened, the port that was already opened is closed again
            // before returning.
            runner.close();
            err << "sintaro-cli trial: " << error << "\n";
            return kExitUsage;
        }
    }
    if (frameFile) {
        // Each frame from lineFrame is written with the line's framing. The lambda holds frameFile
        // and settings by reference; both are locals of runTrial.
        QObject::connect(&runner, &TrialRunner::lineFrame, &runner, [&frameFile, &settings](const LineFrame &f) {
            frameFile->log.write(settings->framing, f);
        });
    }
    if (!json)
        out << "Trying on " << port << ": " << lineSettingsText(*settings, *texts) << "; time-out " << settings->timeoutMs
            << " ms, delay " << settings->cycleDelayMs << " ms\n";

    // Counters and the summary are kept as the passes come; the results of
    // a pass are printed (or written as JSON) when it ends and let go, so
    // that a run of 100000 passes holds no more than one of 10.
    TrialCounters counters;
    // Collects the summary over all passes for the JSON document; the text report instead
    // summarizes each pass on its own.
    TrialSummaryKeeper keeper;
    // Holds the single result of a write, for the text line printed after the run.
    std::optional<TrialResult> written;
    int resultCount = 0;
    int passesDone = 0;
    // Starts false when any rule was set aside, so such a run can never end with status 0.
    bool answered = notTried.isEmpty();
    QString lost;
    std::optional<JsonRunWriter> jsonOut;
    // Every result passes through take: it updates the counters, the summary keeper, the result
    // count and the answered flag. In JSON mode it is also written out at once and not kept.
    const auto take = [&](const TrialResult &r) {
        counters.add(r);
        keeper.add(r);
        ++resultCount;
        answered = answered && r.answered();
        if (jsonOut) {
            QJsonObject o = resultJson(r, passes);
            if (writing)
                o.insert(QStringLiteral("function"), r.rule.ruleFunction);
            jsonOut->add(o);
        }
    };
    QEventLoop loop;
    // A lost line only records its reason here. The run still ends through finished, and after the
    // reports the reason turns the exit status into a failure.
    QObject::connect(&runner, &TrialRunner::lineLost, &loop, [&](const QString &reason) { lost = reason; });
    QObject::connect(&runner, &TrialRunner::finished, &loop, &QEventLoop::quit);
    if (writing) {
        // A write run gets one ruleTried result. It is kept in written for the text line and, in
        // JSON mode, flushed at once.
        QObject::connect(&runner, &TrialRunner::ruleTried, &loop, [&](const TrialResult &r) {
            written = r;
            take(r);
            if (jsonOut)
                jsonOut->flush();
        });
    } else {
        QObject::connect(&runner, &TrialRunner::passFinished, &loop,
                         [&](int pass, const QList<TrialResult> &results) {
                             for (const TrialResult &r : results)
                                 take(r);
                             passesDone = pass;
                             // In text mode each pass is printed as it ends, summarized from its
                             // own results. A single-pass run passes 0 so that no heading is
                             // printed.
                             if (!json)
                                 printPass(out, passes > 1 ? pass : 0, results,
                                           summarizeTrial(results, *settings, *texts), *texts);
                             // Flushed in both modes, so each pass's text or JSON lines appear
                             // without waiting for the next pass.
                             out.flush();
                         });
    }
    int stoppedBy = 0;
    // On a stop signal, the signal number is recorded. Afterwards it makes the exit status 128
    // plus that number, and the JSON document gains "stopped_by".
    const StopSignals stopSignals([&](int signo) {
        stoppedBy = signo;
        runner.stop(); // the request on the line ends; finished ends the loop
        loop.quit();
    });
    if (writing) {
        // When writeValues refuses the values for the rule's function, this return comes before
        // any JSON has been started.
        if (!runner.writeValues(rules.first(), writeValues)) {
            err << "sintaro-cli trial: the values cannot be written with the rule's function\n";
            return kExitUsage;
        }
    } else {
        runner.start(rules, passes);
    }
    // The document begins once nothing can end the command before the run.
    if (json)
        jsonOut.emplace(out);
    // The loop is entered only while the runner is still running; it ends through finished or
    // through a stop signal.
    if (runner.isRunning())
        loop.exec();
    // The port is closed before anything is reported, whether the run ended normally or by a
    // signal.
    runner.close();

    if (writing && !json && written)
        out << "write " << written->rule.row << ": " << outcomeText(*written, *texts) << "\n";
    // Counters are printed only for a read run that produced results; a write run has its own line
    // above.
    if (!writing && !json && resultCount > 0)
        printCounters(out, counters);
    if (frameFile && !frameFile->log.ok())
        err << "sintaro-cli trial: the frame log could not be written in full\n";
    // passesDone holds the last pass that passFinished reported, so a stop during a pass counts
    // only the passes completed; in a write run it stays 0.
    if (stoppedBy != 0)
        err << "sintaro-cli trial: stopped by " << signalName(stoppedBy) << " after "
            << passesDone << (passesDone == 1 ? " pass\n" : " passes\n");
    if (!json) {
        for (const SetAsideRule &s : notTried)
            out << texts->text(trialtext::kNotTried) << tableName(s.table) << ' ' << s.row << ": " << s.fault << "\n";
    } else {
        // Here the summary covers all passes at once, taken from keeper, unlike the per-pass
        // summaries of the text report.
        const TrialSummary summary = keeper.summary(*settings, *texts);
        QJsonArray silent;
        for (int s : summary.silentSlaves)
            silent.append(s);
        QJsonArray skipped;
        for (const SetAsideRule &s : notTried)
            skipped.append(QJsonObject{{QStringLiteral("table"), tableName(s.table)},
                                       {QStringLiteral("row"), s.row},
                                       {QStringLiteral("fault"), s.fault}});
        QJsonObject doc{{QStringLiteral("silent_slaves"), silent},
                        {QStringLiteral("hints"), QJsonArray::fromStringList(summary.hints)},
                        {QStringLiteral("not_tried"), skipped},
                        {QStringLiteral("counters"), countersJson(counters)}};
        if (stoppedBy != 0)
            doc.insert(QStringLiteral("stopped_by"), signalName(stoppedBy));
        // finish adds these members after "rules" and closes the single JSON object.
        jsonOut->finish(doc);
    }
    // A stop signal decides the exit status before a lost line or the answers are considered.
    if (stoppedBy != 0)
        return 128 + stoppedBy;
    if (!lost.isEmpty()) {
        err << "sintaro-cli trial: the line to " << port << " failed: " << lost << "\n";
        return kExitFailed;
    }
    // Success needs at least one result, every result answered, and no rule set aside, since
    // answered started false when any rule was set aside.
    return answered && resultCount > 0 ? kExitOk : kExitFailed;
}

// Registers the trial command; kName keeps its name the same as in the command's usage errors.
const CliCommandRegistration registration({
    kName,
    QStringLiteral("try the project's rules on the Modbus line through a serial port"),
    QStringLiteral(
        "Usage: sintaro-cli trial PROJECT_DIR --port PORT [--rule read:N|write:N] [--repeat N] [--json]\n"
        "                         [--frames FILE]\n"
        "       sintaro-cli trial PROJECT_DIR --port PORT --write write:N=VALUE[,VALUE...] [--json]\n"
        "\n"
        "Plays the converter's Modbus master on PORT (a name such as ttyUSB0, an\n"
        "entry of the PORTS folder beside the program, or a path) with the line\n"
        "settings of the project's ParGen.xml, and sends every enabled rule that\n"
        "passes the rule check once (or only the rule named by --rule; --repeat N\n"
        "passes). Read rules are read with their own function; write rules are\n"
        "probed by reading the same coils (function 1) or holding registers\n"
        "(function 3): nothing in a slave changes.\n"
        "\n"
        "For each rule: the answer or the Modbus exception by name, a time-out, or\n"
        "a bad reply (wrong checksum, another slave, wrong function or length); the\n"
        "answer time in ms; the values; for read rules the PROFIBUS input bytes they\n"
        "fill, as \"FIRST: BYTES\" in hexadecimal. Then the slaves that never\n"
        "answered, and hints on the usual causes.\n"
        "\n"
        "--write write:N=VALUE[,VALUE...] writes the values (one per point, 0 to\n"
        "65535; 0 or 1 for coils, anything else is refused) into the slave with\n"
        "the write rule's own function (5, 6, 15 or 16). It is the only way this\n"
        "command changes a slave.\n"
        "--echo auto|on|off: whether the adapter gives every request back before\n"
        "the answer (default auto: learnt from the line; before the first write of\n"
        "one coil or register a read of it settles it). On an echoing line such a\n"
        "write is OK only when the slave's own copy follows the echo.\n"
        "\n"
        "--json prints {\"rules\": [...]}, per rule: table, row, slave, function,\n"
        "address, points, result (ok, exception, timeout, bad-reply), exception_code,\n"
        "values, profibus_first and profibus_bytes (read rules), ms; and\n"
        "silent_slaves, hints and not_tried (rules that fail the check).\n"
        "--language FILE takes the texts from a language file.\n"
        "\n"
        "After the last pass: the counters, per rule and per slave (requests, ok,\n"
        "time-outs, bad replies, exceptions, late answers, answer time min / mean /\n"
        "max in ms) under a summary line (sent, answered, errors, loss in %); in\n"
        "JSON under \"counters\".\n"
        "--frames FILE logs every frame as it passes the line, one line each:\n"
        "\"TIME DIR BYTES  DECODE\", TIME in ms since the start, DIR TX or RX, the\n"
        "bytes in hexadecimal, then the frame in words (late answers, echo, noise\n"
        "named). FILE - is standard error. FILE is opened once the port is open,\n"
        "and only as a regular file or a new one: a link, pipe, device, folder,\n"
        "read-only file or a file of the project is refused (exit status 2).\n"
        "\n"
        "A reply that comes after the time-out is a time-out, named late on its own\n"
        "rule (\"late_ms\" in JSON); a rule whose Type is no Modbus type is not tried.\n"
        "\n"
        "--repeat keeps counters, not results: each pass is printed (with --json\n"
        "written into \"rules\") as it ends; the JSON stays one document however\n"
        "the run ends.\n"
        "\n"
        "Exit status: 0 when every enabled rule answered, 1 otherwise, 2 when the\n"
        "project cannot be read, its parameters fail the parameter check (a\n"
        "converter would not run them: they are not tried), or the port cannot be\n"
        "opened (with the reason).\n"
        "SIGINT, SIGTERM or SIGHUP: the passes done are printed, the port is let go,\n"
        "and the exit status is 128 + the signal's number.\n"),
    runTrial,
});

} // namespace
} // namespace sintaro::cli
