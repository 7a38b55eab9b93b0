/*
 * Tallies trial results by outcome and answer time, then rolls them up per rule, per slave and for
 * the whole run. TrialCount::add files one result under its outcome and, for answers with a time,
 * updates the minimum, maximum, sum and count; merge combines two tallies as if all their results
 * had gone into one. TrialCounters::add feeds each result to three tallies at once, so the rule,
 * slave and total counts always cover the same results.
 */
#include "TrialCounters.h"

#include <algorithm>

namespace sintaro::trial {

void TrialCount::add(const TrialResult &r)
{
    ++requests;
    switch (r.outcome) {
    case Outcome::Ok:
        ++ok;
        break;
    case Outcome::Exception:
        ++exception;
        ++exceptions[r.exceptionCode];
        break;
    case Outcome::Timeout:
        ++timeout;
        break;
    case Outcome::BadReply:
        ++badReply;
        ++badReplies[r.fault];
        break;
    }
    // A late answer is still counted under its own outcome; late is counted on top of it.
    if (r.lateMs >= 0)
        ++late;
    // Only answers give times, and minMs of -1 means none yet, so the first time sets it: times 12
    // then 8 give min 8, max 12, sum 20, timed 2.
    if ((r.outcome == Outcome::Ok || r.outcome == Outcome::Exception) && r.ms >= 0) {
        minMs = minMs < 0 ? r.ms : std::min(minMs, r.ms);
        maxMs = std::max(maxMs, r.ms);
        sumMs += r.ms;
        ++timed;
    }
}

void TrialCount::merge(const TrialCount &o)
{
    requests += o.requests;
    ok += o.ok;
    timeout += o.timeout;
    badReply += o.badReply;
    exception += o.exception;
    late += o.late;
    for (auto it = o.badReplies.begin(); it != o.badReplies.end(); ++it)
        badReplies[it.key()] += it.value();
    for (auto it = o.exceptions.begin(); it != o.exceptions.end(); ++it)
        exceptions[it.key()] += it.value();
    // A tally with no times (-1) must not win std::min; its maxMs of -1 already loses std::max to
    // any real time.
    if (o.minMs >= 0)
        minMs = minMs < 0 ? o.minMs : std::min(minMs, o.minMs);
    maxMs = std::max(maxMs, o.maxMs);
    sumMs += o.sumMs;
    timed += o.timed;
}

double TrialCount::lossPercent() const
{
    // No requests gives 0 rather than a division by zero.
    if (requests == 0)
        return 0.0;
    // Exceptions are answers, so they are no loss: 8 requests with 1 time-out and 1 bad reply give
    // 25.0.
    return 100.0 * double(timeout + badReply) / double(requests);
}

void TrialCounters::add(const TrialResult &r)
{
    // A rule is matched by table and row only; an unseen one is appended with an empty count,
    // which keeps the order of first trial.
    auto it = std::find_if(rules.begin(), rules.end(),
                           [&](const Rule &c) { return c.table == r.rule.table && c.row == r.rule.row; });
    if (it == rules.end()) {
        rules.append({r.rule.table, r.rule.row, {}});
        it = rules.end() - 1;
    }
    it->count.add(r);
    slaves[r.rule.slave].add(r);
    total.add(r);
}

const TrialCount *TrialCounters::rule(RuleTableKind table, int row) const
{
    for (const Rule &c : rules) {
        if (c.table == table && c.row == row)
            return &c.count;
    }
    return nullptr;
}

TrialCounters countResults(const QList<TrialResult> &results)
{
    TrialCounters counters;
    for (const TrialResult &r : results)
        counters.add(r);
    return counters;
}

QString countSummary(const TrialCount &c)
{
    return QStringLiteral("%1 sent, %2 answered, %3 errors, loss %4 %")
        .arg(c.requests)
        .arg(c.answered())
        .arg(c.errors())
        .arg(c.lossPercent(), 0, 'f', 1);
}

} // namespace sintaro::trial
