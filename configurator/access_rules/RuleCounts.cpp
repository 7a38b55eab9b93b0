/*
 * Keeps one count per rule row, keyed by table and row, each stored with the request it last
 * counted. add files a result under its rule's row. keepSent drops every row whose request changed
 * or is no longer sent, so one count never mixes two different requests. totals merges the counts
 * of all rows. The two static methods put a count, or the totals, into words through the
 * catalogue.
 */
#include "RuleCounts.h"

#include "text/TextCatalogue.h"

namespace sintaro {
namespace {

// Two requests alike on the line: their counts belong together.
bool sameRequest(const trial::TrialRule &a, const trial::TrialRule &b)
{
    // All four fields must match: a rule that kept its row but changed its slave, function,
    // address or point count compares unequal and loses its counts.
    return a.slave == b.slave && a.function == b.function && a.address == b.address && a.points == b.points;
}

} // namespace

void RuleCounts::clear()
{
    m_counts.clear();
}

void RuleCounts::add(const trial::TrialResult &result)
{
    // operator[] creates an empty entry on a row's first result; the stored rule is overwritten
    // each time, so it holds the latest request counted.
    RuleCount &c = m_counts[ruleRowKey(result.rule.table, result.rule.row)];
    c.rule = result.rule;
    c.count.add(result);
}

void RuleCounts::keepSent(const QHash<RuleRowKey, trial::TrialRule> &sent)
{
    for (auto it = m_counts.begin(); it != m_counts.end();) {
        const auto now = sent.constFind(it.key());
        if (now == sent.constEnd() || !sameRequest(*now, it->rule))
            it = m_counts.erase(it);
        else
            ++it;
    }
}

const trial::TrialCount *RuleCounts::count(RuleTableKind kind, int row) const
{
    const auto it = m_counts.constFind(ruleRowKey(kind, row));
    return it == m_counts.constEnd() ? nullptr : &it->count;
}

trial::TrialCount RuleCounts::totals() const
{
    trial::TrialCount total;
    for (const RuleCount &c : m_counts)
        total.merge(c.count);
    return total;
}

QString RuleCounts::countText(const trial::TrialCount &c, const TextCatalogue &texts)
{
    QString text = texts.text(counttext::kRuleCounts)
                       .arg(c.requests)
                       .arg(c.ok)
                       .arg(c.timeout)
                       .arg(c.badReply)
                       .arg(c.exception)
                       .arg(c.late);
    // The answer-time part is added only once some request was timed; until then the hint shows
    // the counts alone.
    if (c.timed > 0)
        text += QStringLiteral("; ")
                + texts.text(counttext::kAnswerTimes)
                      .arg(c.minMs)
                      .arg(QString::number(c.meanMs(), 'f', 1))
                      .arg(c.maxMs);
    return text;
}

QString RuleCounts::totalsText(const trial::TrialCount &total, const TextCatalogue &texts)
{
    if (total.requests == 0)
        return QString();
    return texts.text(counttext::kTotals)
        .arg(total.requests)
        .arg(total.answered())
        .arg(total.errors())
        .arg(QString::number(total.lossPercent(), 'f', 1));
}

} // namespace sintaro
