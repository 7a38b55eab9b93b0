#include "TrialReport.h"

#include "text/TextCatalogue.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace sintaro::trial {
namespace {

// A catalogue text with its numbered places filled; a translation that
// leaves a place out loses only that value.
QString filled(const TextCatalogue &texts, int index, const QStringList &values)
{
    QString text = texts.text(index);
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
        return texts.text(trialtext::kOtherSlave) + QString::number(r.otherSlave);
    case ReplyFault::Function:
        return texts.text(trialtext::kBadFunction);
    case ReplyFault::Length:
        return texts.text(trialtext::kBadLength);
    case ReplyFault::Incomplete:
        return texts.text(trialtext::kIncomplete);
    case ReplyFault::Broken:
    case ReplyFault::None:
        break;
    }
    return texts.text(trialtext::kBadFrame);
}

} // namespace

QString exceptionName(int code, const TextCatalogue &texts)
{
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
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

TrialSummary summarizeTrial(const QList<TrialResult> &results, const LineSettings &settings,
                            const TextCatalogue &texts)
{
    TrialSummary summary;
    summary.allAnswered = std::all_of(results.begin(), results.end(), [](const TrialResult &r) { return r.answered(); });

    // A slave that sent anything of its own (even a broken frame) is on the
    // line; one that only timed out, or whose requests another slave
    // answered, is not.
    QMap<int, bool> heard;
    for (const TrialResult &r : results) {
        const bool own = r.outcome == Outcome::Ok || r.outcome == Outcome::Exception
                         || (r.outcome == Outcome::BadReply && r.fault != ReplyFault::OtherSlave
                             && r.fault != ReplyFault::Incomplete)
                         || r.lateMs >= 0;
        heard[r.rule.slave] = heard.value(r.rule.slave, false) || own;
    }
    for (auto it = heard.cbegin(); it != heard.cend(); ++it) {
        if (!it.value())
            summary.silentSlaves.append(it.key());
    }

    QStringList &hints = summary.hints;
    const bool allSilent = !heard.isEmpty() && summary.silentSlaves.size() == heard.size();
    if (allSilent)
        hints << filled(texts, trialtext::kHintAllSilent, {lineSettingsText(settings, texts)});
    else {
        for (int slave : summary.silentSlaves)
            hints << filled(texts, trialtext::kHintSilent, {QString::number(slave)});
    }
    bool checksum = false;
    for (const TrialResult &r : results) {
        const QString slave = QString::number(r.rule.slave);
        if (r.outcome == Outcome::Exception && r.exceptionCode == 2 && r.answersOneLower)
            hints << filled(texts, trialtext::kHintOneLower,
                            {slave, QString::number(r.rule.address), QString::number(r.rule.address - 1)});
        if (r.outcome == Outcome::Exception && r.exceptionCode == 1)
            hints << filled(texts, trialtext::kHintFunction, {slave, QString::number(r.rule.function)});
        if (r.lateMs >= 0)
            hints << filled(texts, trialtext::kHintLate,
                            {slave, QString::number(r.lateMs), QString::number(settings.timeoutMs)});
        if (r.outcome == Outcome::BadReply && r.fault == ReplyFault::OtherSlave)
            hints << filled(texts, trialtext::kHintOtherSlave, {slave, QString::number(r.otherSlave)});
        if (r.outcome == Outcome::BadReply && (r.fault == ReplyFault::Checksum || r.fault == ReplyFault::Broken))
            checksum = true;
    }
    if (checksum)
        hints << texts.text(trialtext::kHintChecksum);
    if (std::any_of(results.begin(), results.end(), [](const TrialResult &r) { return r.echo; }))
        hints << texts.text(trialtext::kHintEcho);
    hints.removeDuplicates();
    return summary;
}

} // namespace sintaro::trial
