#include "ScanReport.h"

#include "text/TextCatalogue.h"

#include <algorithm>

namespace sintaro::trial {

int stopBitCount(QSerialPort::StopBits s)
{
    return s == QSerialPort::TwoStop ? 2 : 1;
}

QString scanSettingText(const LineSettings &s)
{
    return QStringLiteral("%1 %2 %3").arg(s.baudRate).arg(parityLetter(s.parity)).arg(stopBitCount(s.stopBits));
}

bool sameScanSetting(const LineSettings &a, const LineSettings &b)
{
    return a.baudRate == b.baudRate && a.parity == b.parity && a.stopBits == b.stopBits;
}

QString garbledText(const ScanGarbled &g, const TextCatalogue &texts)
{
    QStringList slaves;
    for (int s : g.slaves)
        slaves << QString::number(s);
    return texts.text(scantext::kGarbled).arg(scanSettingText(g.line), slaves.join(QStringLiteral(", ")));
}

QStringList scanHints(const SlaveScan &scan, const LineSettings &given, bool fromProject, const TextCatalogue &texts)
{
    QStringList hints;
    const QList<ScanHit> &found = scan.found();
    const bool atGiven
        = std::any_of(found.begin(), found.end(), [&](const ScanHit &h) { return sameScanSetting(h.line, given); });
    const bool givenTried = std::any_of(scan.tried().begin(), scan.tried().end(),
                                        [&](const LineSettings &s) { return sameScanSetting(s, given); });
    if (!found.isEmpty() && !atGiven) {
        const ScanHit &h = found.first();
        QString text = givenTried ? texts.text(scantext::kNothingAt).arg(scanSettingText(given)) : QString();
        text += texts.text(fromProject ? scantext::kAnswersProject : scantext::kAnswersDefault)
                    .arg(QString::number(h.slave), scanSettingText(h.line), scanSettingText(given));
        hints << text;
    }
    if (found.isEmpty())
        hints << texts.text(scan.garbled().isEmpty() ? scantext::kHintSilent : scantext::kHintGarbled);
    if (std::any_of(found.begin(), found.end(), [](const ScanHit &h) { return h.echo; }))
        hints << texts.text(scantext::kHintEcho);
    return hints;
}

} // namespace sintaro::trial
