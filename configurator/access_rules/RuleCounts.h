#pragma once
// The counters of Try: each rule's counts since Try, with the request it was
// sent as, and their totals, in words for a row's hint and for the line
// beside the pass's summary.
#include "access_rules/AccessRules.h"
#include "modbus_trial/TrialCounters.h"
#include "modbus_trial/TrialRules.h"

#include <QHash>
#include <QPair>

namespace sintaro {

class TextCatalogue;

// Catalogue texts of the counters.
namespace counttext {
inline constexpr int kRuleCounts = 728;  // "Requests %1, OK %2, time-outs %3, bad replies %4, exceptions %5, late %6"
inline constexpr int kAnswerTimes = 729; // "answer time min %1 / mean %2 / max %3 ms"
inline constexpr int kTotals = 730;      // "Counters: %1 sent, %2 answered, %3 errors, loss %4 %"
} // namespace counttext

// A rule's place in the editor: its table and its row (from 1).
using RuleRowKey = QPair<int, int>;
inline RuleRowKey ruleRowKey(RuleTableKind kind, int row)
{
    return {int(kind), row};
}

class RuleCounts {
public:
    void clear();
    // Counts a result against its rule's row.
    void add(const trial::TrialResult &result);
    // After an edit: the counts of a rule no longer sent, or that now asks
    // for something else, go (it counts anew); `sent` holds the rules tried
    // from now on by their rows.
    void keepSent(const QHash<RuleRowKey, trial::TrialRule> &sent);

    // The counts of a rule; nullptr before any.
    const trial::TrialCount *count(RuleTableKind kind, int row) const;
    // The counts of every rule, added up.
    trial::TrialCount totals() const;

    // A rule's counts in words, for its row's hint.
    static QString countText(const trial::TrialCount &count, const TextCatalogue &texts);
    // The totals in words; "" before the first request.
    static QString totalsText(const trial::TrialCount &total, const TextCatalogue &texts);

private:
    struct RuleCount {
        trial::TrialRule rule; // as it was sent
        trial::TrialCount count;
    };
    QHash<RuleRowKey, RuleCount> m_counts;
};

} // namespace sintaro
