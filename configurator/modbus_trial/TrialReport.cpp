/*
 * Turns trial results into catalogue texts: one line per outcome, exception names, register
 * values, hex bytes and a run summary. TrialSummaryKeeper takes results one by one, keeping
 * whether all were answered, which slaves were heard, a list of hints without repeats and the
 * checksum and echo flags; summary renders these into texts whenever it is called, so results can
 * be added as they arrive. summarizeTrial does the same for a finished list of results.
 */
#include "TrialReport.h"

#include "text/TextCatalogue.h"

namespace sintaro::trial {
namespace {

// A catalogue text with its numbered places filled; a translation that
// leaves a place out loses only that value.
QString filled(const TextCatalogue &texts, int index, const QStringList &values)
{
    QString text = texts.text(index);
    // Replacing from the highest number down keeps "%1" from taking the front of "%10" or "%11".
    for (int i = values.size(); i >= 1; --i)
        text.replace(QLatin1Char('%') + QString::number(i), values[i - 1]);
    return text;
}

QString faultText(const TrialResult &r, const TextCatalogue &texts)
{
    switch (r.fault) {
    case ReplyFault::Checksum:
        return texts.text(trialtext::kBadChecksum);
    case ReplyFault::OtherSlave:
        // The address of the slave that answered instead follows the text.
        return texts.text(trialtext::kOtherSlave) + QString::number(r.otherSlave);
    case ReplyFault::Function:
        return texts.text(trialtext::kBadFunction);
    case ReplyFault::Length:
        return texts.text(trialtext::kBadLength);
    case ReplyFault::Incomplete:
        return texts.text(trialtext::kIncomplete);
    // Broken, None and any unlisted fault share the generic bad-frame text.
    case ReplyFault::Broken:
    case ReplyFault::None:
        break;
    }
    return texts.text(trialtext::kBadFrame);
}

} // namespace

QString exceptionName(int code, const TextCatalogue &texts)
{
    // Codes 1 to 8 are consecutive catalogue texts: code 3 is kExceptionNames + 2. Code 9, 0 and
    // codes above 11 give an empty name, and outcomeText then writes only the number.
    if (code >= 1 && code <= 8)
        return texts.text(trialtext::kExceptionNames + code - 1);
    if (code == 10)
        return texts.text(trialtext::kExceptionGateway);
    if (code == 11)
        return texts.text(trialtext::kExceptionTarget);
    return {};
}

QString outcomeText(const TrialResult &r, const TextCatalogue &texts)
{
    switch (r.outcome) {
    case Outcome::Ok:
        return texts.text(trialtext::kOk);
    case Outcome::Exception: {
        const QString name = exceptionName(r.exceptionCode, texts);
        return texts.text(trialtext::kException) + QString::number(r.exceptionCode)
               + (name.isEmpty() ? QString() : QStringLiteral(": ") + name);
    }
    case Outcome::Timeout:
        // An answer that was only the echo is told before a late answer when both are set.
        if (r.onlyEcho)
            return texts.text(trialtext::kTimeout) + QStringLiteral("; ") + texts.text(trialtext::kOnlyEcho);
        if (r.lateMs >= 0)
            return texts.text(trialtext::kTimeout) + QStringLiteral("; ")
                   + filled(texts, trialtext::kLate, {QString::number(r.lateMs)});
        return texts.text(trialtext::kTimeout);
    case Outcome::BadReply:
        return texts.text(trialtext::kBadReply) + faultText(r, texts);
    }
    return {};
}

QString valuesText(const QList<quint16> &values)
{
    QStringList parts;
    parts.reserve(values.size());
    for (const quint16 v : values)
        parts << QString::number(v);
    return parts.join(QLatin1Char(' '));
}

QString bytesText(const QByteArray &bytes)
{
    // Bytes 0x01 and 0xab give "01 AB".
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

TrialSummary summarizeTrial(const QList<TrialResult> &results, const LineSettings &settings,
                            const TextCatalogue &texts)
{
    TrialSummaryKeeper keeper;
    for (const TrialResult &r : results)
        keeper.add(r);
    return keeper.summary(settings, texts);
}

void TrialSummaryKeeper::add(const TrialResult &r)
{
    // One unanswered result makes it false for the rest of the run.
    m_allAnswered = m_allAnswered && r.answered();
    // A slave that sent anything of its own (even a broken frame) is on the
    // line; one that only timed out, or whose requests another slave
    // answered, is not.
    const bool own = r.outcome == Outcome::Ok || r.outcome == Outcome::Exception
                     || (r.outcome == Outcome::BadReply && r.fault != ReplyFault::OtherSlave
                         && r.fault != ReplyFault::Incomplete)
                     || r.lateMs >= 0;
    // Once heard a slave stays heard; one seen only in silent results is kept as false and so
    // lands in silentSlaves.
    m_heard[r.rule.slave] = m_heard.value(r.rule.slave, false) || own;

    // m_lateMs runs parallel to m_hints by index; a repeated hint keeps its first place, and a
    // repeated Late hint takes the newest late time.
    const auto note = [this](const Hint &hint, int lateMs = -1) {
        const qsizetype at = m_hints.indexOf(hint);
        if (at < 0) {
            m_hints.append(hint);
            m_lateMs.append(lateMs);
        } else if (lateMs >= 0) {
            m_lateMs[at] = lateMs;
        }
    };
    const int slave = r.rule.slave;
    if (r.outcome == Outcome::Exception && r.exceptionCode == 2 && r.answersOneLower)
        note({HintKind::OneLower, slave, r.rule.address, 0});
    if (r.outcome == Outcome::Exception && r.exceptionCode == 1)
        note({HintKind::Function, slave, r.rule.function, 0});
    if (r.lateMs >= 0)
        note({HintKind::Late, slave, int(r.rule.table), r.rule.row}, r.lateMs);
    if (r.outcome == Outcome::BadReply && r.fault == ReplyFault::OtherSlave)
        note({HintKind::OtherSlave, slave, r.otherSlave, 0});
    if (r.outcome == Outcome::BadReply && (r.fault == ReplyFault::Checksum || r.fault == ReplyFault::Broken))
        m_checksum = true;
    m_echo = m_echo || r.echo;
}

TrialSummary TrialSummaryKeeper::summary(const LineSettings &settings, const TextCatalogue &texts) const
{
    TrialSummary summary;
    summary.allAnswered = m_allAnswered;
    for (auto it = m_heard.cbegin(); it != m_heard.cend(); ++it) {
        if (!it.value())
            summary.silentSlaves.append(it.key());
    }

    QStringList &hints = summary.hints;
    // Needs at least one slave; then a single hint naming the line replaces the per-slave ones.
    const bool allSilent = !m_heard.isEmpty() && summary.silentSlaves.size() == m_heard.size();
    if (allSilent)
        hints << filled(texts, trialtext::kHintAllSilent, {lineSettingsText(settings, texts)});
    else {
        for (int slave : summary.silentSlaves)
            hints << filled(texts, trialtext::kHintSilent, {QString::number(slave)});
    }
    for (qsizetype i = 0; i < m_hints.size(); ++i) {
        const Hint &h = m_hints[i];
        const QString slave = QString::number(h.slave);
        switch (h.kind) {
        case HintKind::OneLower:
            hints << filled(texts, trialtext::kHintOneLower, {slave, QString::number(h.a), QString::number(h.a - 1)});
            break;
        case HintKind::Function:
            hints << filled(texts, trialtext::kHintFunction, {slave, QString::number(h.a)});
            break;
        case HintKind::Late:
            hints << filled(texts, trialtext::kHintLate,
                            {slave, QString::number(m_lateMs[i]), QString::number(settings.timeoutMs)});
            break;
        case HintKind::OtherSlave:
            hints << filled(texts, trialtext::kHintOtherSlave, {slave, QString::number(h.a)});
            break;
        }
    }
    if (m_checksum)
        hints << texts.text(trialtext::kHintChecksum);
    if (m_echo)
        hints << texts.text(trialtext::kHintEcho);
    // Two hints can render alike, such as Late hints of two rules of one slave with the same late
    // time; only the first text stays.
    hints.removeDuplicates();
    return summary;
}

} // namespace sintaro::trial
