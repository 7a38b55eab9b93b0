// Rule trial benchmark: one pass over 100 read rules (all four functions)
// at 115200 baud, RTU, against simulated slaves that answer only after the
// wire time of request and reply, as on a real line.
//
// The pass's time against the time the line needs for it: every request's
// and reply's characters at 10 bits each, plus the pause between two
// requests: the cyclic delay, and never less than the 3.5 characters of
// silence between frames (1.75 ms at this baud rate). Target: at most
// 1.1 x, at the new project's delay of 100 ms; the same figure with
// shorter delays, down to Ser_CD 0 (where the silence alone paces the
// requests), shows the master's own cost per request (which includes the
// simulated slave's reaction time).
#include "SlaveSim.h"

#include "modbus_trial/TrialRunner.h"
#include "text/TextCatalogue.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>

using namespace sintaro;
using namespace sintaro::trial;

namespace {

constexpr int kRules = 100;
constexpr int kBaud = 115200;
constexpr double kTarget = 1.1;

Access_Rule makeRule(int i)
{
    static const char *const types[] = {"Coil Status", "Input Status", "Holding Register", "Input Register"};
    Access_Rule r = Access_Rule::newRule();
    r.Slave_ID = QString::number(1 + i % 3);
    r.Type = QString::fromLatin1(types[i % 4]);
    r.Address_Mod = QString::number(i * 4);
    r.NPoint = i % 4 < 2 ? QStringLiteral("8") : QStringLiteral("1");
    r.PollTime = QStringLiteral("1000");
    r.MaxError = QStringLiteral("0");
    r.Address_Profi = QString::number(i * 2);
    r.Bit = QStringLiteral("0");
    r.Swap = QStringLiteral("N");
    return r;
}

QByteArray slaveData()
{
    QByteArray json = "{\"slaves\": {";
    for (int s = 1; s <= 3; ++s) {
        QByteArray list = "[";
        for (int a = 0; a < kRules * 4 + 8; ++a)
            list += (a ? "," : "") + QByteArray::number(a % 2);
        list += "]";
        json += (s > 1 ? "," : "") + QByteArray("\"") + QByteArray::number(s) + "\": {\"coils\": {\"0\": " + list
                + "}, \"inputs\": {\"0\": " + list + "}, \"holding\": {\"0\": " + list
                + "}, \"input_registers\": {\"0\": " + list + "}}";
    }
    return json + "}}";
}

// Characters of one RTU request and its reply.
qint64 wireCharacters(const TrialRule &rule)
{
    const int reply = rule.bitRule ? 5 + (rule.points + 7) / 8 : 5 + 2 * rule.points;
    return 8 + reply;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TextCatalogue texts;
    texts.Load_Default_Texts();
    AccessRuleTables tables = emptyAccessRuleTables();
    for (int i = 0; i < kRules; ++i)
        tables.read[i] = makeRule(i);
    RuleEditorParameters parameters;
    parameters.Hardware_Type = 1;
    const ProcessImageMap map = buildProcessImageMap(tables, parameters, texts);
    const QList<TrialRule> rules = trialRules(map);
    if (rules.size() != kRules) {
        std::fprintf(stderr, "bench_modbus_trial: %d of %d rules pass the check\n", int(rules.size()), kRules);
        return 2;
    }
    SlaveSim sim(slaveData(), {QStringLiteral("rtu"), kBaud, kBaud});
    if (!sim.ok()) {
        std::fprintf(stderr, "bench_modbus_trial: %s\n", qPrintable(sim.error()));
        return 2;
    }
    qint64 characters = 0;
    for (const TrialRule &r : rules)
        characters += wireCharacters(r);
    const double wireSeconds = double(characters) * 10 / kBaud;
    std::printf("One pass over %d rules at %d baud, RTU; the slaves answer after the wire time\n", kRules, kBaud);
    std::printf("wire time of requests and replies: %.3f s (%lld characters)\n", wireSeconds, characters);

    bool met = true;
    for (const int delay : {100, 20, 5, 0}) {
        LineSettings line;
        line.baudRate = kBaud;
        line.timeoutMs = 1000;
        line.cycleDelayMs = delay;
        TrialRunner runner;
        QString error;
        if (!runner.open(sim.masterPort(), line, &error)) {
            std::fprintf(stderr, "bench_modbus_trial: %s\n", qPrintable(error));
            return 2;
        }
        int answered = 0;
        QEventLoop loop;
        QObject::connect(&runner, &TrialRunner::ruleTried, &loop, [&](const TrialResult &r) { answered += r.answered(); });
        QObject::connect(&runner, &TrialRunner::finished, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        runner.start(rules, 1);
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        const double pauseSeconds = std::max(delay / 1000.0, frameGapUs(line) / 1e6);
        const double budget = wireSeconds + (kRules - 1) * pauseSeconds;
        const double ratio = seconds / budget;
        const double perRequestMs = (seconds - budget) * 1000 / kRules;
        std::printf("Ser_CD %3d ms: %.3f s, line needs %.3f s: %.3f x%s; %.2f ms more per request; %d of %d answered\n",
                    delay, seconds, budget, ratio,
                    delay == 100 ? (ratio <= kTarget ? " (target 1.1: met)" : " (target 1.1: MISSED)") : "",
                    perRequestMs, answered, kRules);
        if (delay == 100)
            met = ratio <= kTarget && answered == kRules;
    }
    return met ? 0 : 1;
}
