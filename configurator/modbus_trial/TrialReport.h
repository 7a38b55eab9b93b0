#pragma once
// What a trial pass tells the user, in the catalogue's language: each
// result as a text, the slaves that never answered, and hints that name the
// usual causes of what went wrong.
#include "TrialLine.h"
#include "TrialRules.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace sintaro {
class TextCatalogue;
}

namespace sintaro::trial {

// Catalogue texts of the trial, shared by sintaro-cli and the rule editor.
namespace trialtext {
inline constexpr int kOk = 905;               // "OK"
inline constexpr int kException = 906;        // "Exception "
inline constexpr int kTimeout = 907;          // "Time-out"
inline constexpr int kBadReply = 908;         // "Bad reply: "
inline constexpr int kBadChecksum = 909;      // "wrong checksum"
inline constexpr int kOtherSlave = 910;       // "reply from slave "
inline constexpr int kBadFunction = 911;      // "wrong function in the reply"
inline constexpr int kBadLength = 912;        // "wrong length"
inline constexpr int kBadFrame = 913;         // "not a Modbus frame"
inline constexpr int kIncomplete = 914;       // "incomplete reply"
inline constexpr int kExceptionNames = 915;   // 915 to 922: exceptions 1 to 8 by name
inline constexpr int kExceptionGateway = 923; // "gateway path unavailable" (10)
inline constexpr int kExceptionTarget = 924;  // "gateway target device failed to respond" (11)
inline constexpr int kSilentSlaves = 925;     // "Slaves that never answered: "
inline constexpr int kHintAllSilent = 926;    // no slave answered: line settings, wiring, termination
inline constexpr int kHintSilent = 927;       // "Slave %1 never answered: ..."
inline constexpr int kHintOneLower = 928;     // "Slave %1 refuses address %2 but answers at %3: ..."
inline constexpr int kHintLate = 929;         // "Slave %1 answered after %2 ms, the time-out is %3 ms: ..."
inline constexpr int kHintFunction = 930;     // "Slave %1 does not know function %2: ..."
inline constexpr int kHintChecksum = 931;     // replies with a wrong checksum
inline constexpr int kHintOtherSlave = 932;   // "A request to slave %1 was answered by slave %2: ..."
inline constexpr int kNotTried = 933;         // "Not tried: "
inline constexpr int kOnlyEcho = 893;         // "only the echo came back"
inline constexpr int kLate = 710;             // "late: answered after %1 ms"
inline constexpr int kLineLostWords = 717;    // "the adapter was pulled or the port closed"
inline constexpr int kRulesFailed = 718;      // "%1 of %2 rules failed: %3"
inline constexpr int kHintEcho = 838;         // the adapter echoes every request
} // namespace trialtext

// "OK", "Exception 2: illegal data address", "Time-out", "Bad reply: wrong
// checksum"; a time-out whose answer came later adds "; late: answered
// after 150 ms".
QString outcomeText(const TrialResult &result, const TextCatalogue &texts);
// The name of a Modbus exception code ("illegal data address"); empty for
// a code without one.
QString exceptionName(int code, const TextCatalogue &texts);
// "10 20 30" or "1 0 1".
QString valuesText(const QList<quint16> &values);
// "00 0A 00 14".
QString bytesText(const QByteArray &bytes);

struct TrialSummary {
    QList<int> silentSlaves;   // asked, never answered anything, in ascending order
    QStringList hints;
    bool allAnswered = false;  // every result is Ok
};

TrialSummary summarizeTrial(const QList<TrialResult> &results, const LineSettings &settings,
                            const TextCatalogue &texts);

// The summary of a run of any length, kept as the results come: only what
// the summary needs of them (which slaves were heard, which hints apply),
// so that its size follows the rules and slaves, never the passes. Over
// one pass its summary is summarizeTrial's; over many, a rule that came
// late names its latest answer time.
class TrialSummaryKeeper {
public:
    void add(const TrialResult &result);
    TrialSummary summary(const LineSettings &settings, const TextCatalogue &texts) const;

private:
    enum class HintKind { OneLower, Function, Late, OtherSlave };
    struct Hint {
        HintKind kind;
        int slave;
        int a; // the address, the function, the table or the other slave
        int b; // the row of a late rule
        bool operator==(const Hint &) const = default;
    };
    QMap<int, bool> m_heard; // by slave: sent anything of its own
    QList<Hint> m_hints;     // in the order first met
    QList<int> m_lateMs;     // beside m_hints: the latest answer time of a late rule
    bool m_allAnswered = true;
    bool m_checksum = false;
    bool m_echo = false;
};

} // namespace sintaro::trial
