/*
 * Turns a scan's findings into text taken from the catalogue: short setting strings, lines for
 * garbled, noisy and refused settings, a slave's identity, and hints. scanHints reads the
 * SlaveScan's found, tried, garbled and noisy lists and compares them with the given settings. Its
 * late-answer hint takes its proposed time-out from suggestedTimeoutMs.
 */
#include "ScanReport.h"

#include "text/TextCatalogue.h"

#include <algorithm>

namespace sintaro::trial {

int stopBitCount(QSerialPort::StopBits s)
{
    // Anything but TwoStop, one and a half included, prints as 1.
    return s == QSerialPort::TwoStop ? 2 : 1;
}

QString scanSettingText(const LineSettings &s)
{
    return QStringLiteral("%1 %2 %3").arg(s.baudRate).arg(parityLetter(s.parity)).arg(stopBitCount(s.stopBits));
}

bool sameScanSetting(const LineSettings &a, const LineSettings &b)
{
    // Data bits, framing and time-out are not compared.
    return a.baudRate == b.baudRate && a.parity == b.parity && a.stopBits == b.stopBits;
}

QString garbledText(const ScanGarbled &g, const TextCatalogue &texts)
{
    QStringList slaves;
    for (int s : g.slaves)
        slaves << QString::number(s);
    return texts.text(scantext::kGarbled).arg(scanSettingText(g.line), slaves.join(QStringLiteral(", ")));
}

QString noisyText(const ScanGarbled &g, const TextCatalogue &texts)
{
    QStringList slaves;
    for (int s : g.slaves)
        slaves << QString::number(s);
    return texts.text(scantext::kNoisy).arg(scanSettingText(g.line), slaves.join(QStringLiteral(", ")));
}

QString refusedText(const ScanRefused &r, const TextCatalogue &texts)
{
    return texts.text(scantext::kRefused).arg(scanSettingText(r.line), r.reason);
}

QString identityText(const ScanIdentity &identity, const TextCatalogue &texts)
{
    QStringList parts;
    QStringList device;
    for (const QString &s : {identity.vendor, identity.productCode, identity.revision}) {
        if (!s.isEmpty())
            device << s;
    }
    if (!device.isEmpty())
        parts << device.join(QLatin1Char(' '));
    // The server ID is shown only when the slave answered it with at least one byte, as spaced
    // upper-case hex.
    if (identity.serverIdAnswered && !identity.serverId.isEmpty()) {
        QString id = QString::fromLatin1(identity.serverId.toHex(' ').toUpper());
        // The printable run of it, which is often a name.
        QString printable;
        // Every printable ASCII byte is kept, in order; bytes from 0x80 up are negative as char
        // and drop out. Fewer than two printable characters after trimming add no quoted part.
        for (const char c : identity.serverId) {
            if (c >= 0x20 && c < 0x7F)
                printable += QLatin1Char(c);
        }
        if (printable.trimmed().size() >= 2)
            id += QStringLiteral(" (\"%1\")").arg(printable.trimmed());
        parts << texts.text(scantext::kServerId).arg(id);
    }
    return parts.join(QStringLiteral("; "));
}

int suggestedTimeoutMs(int lateMs)
{
    // A fifth more than seen, up to the next 50 ms.
    const qint64 wanted = qint64(std::max(lateMs, 0)) * 6 / 5 + 1;
    return int(std::min<qint64>((wanted + 49) / 50 * 50, 10000));
}

QString echoModeWords(EchoMode mode, const TextCatalogue &texts)
{
    // Any mode other than On or Off reads as Auto.
    return texts.text(mode == EchoMode::On    ? scantext::kEchoOn
                      : mode == EchoMode::Off ? scantext::kEchoOff
                                              : scantext::kEchoAuto);
}

QStringList scanHints(const SlaveScan &scan, const LineSettings &given, bool fromProject, const TextCatalogue &texts)
{
    QStringList hints;
    const QList<ScanHit> &found = scan.found();
    const bool atGiven
        = std::any_of(found.begin(), found.end(), [&](const ScanHit &h) { return sameScanSetting(h.line, given); });
    const bool givenTried = std::any_of(scan.tried().begin(), scan.tried().end(),
                                        [&](const LineSettings &s) { return sameScanSetting(s, given); });
    // Only when something answered, but at none of the given settings: the first hit is named. The
    // 'nothing at' part goes first only if the given settings were among those tried.
    if (!found.isEmpty() && !atGiven) {
        const ScanHit &h = found.first();
        QString text = givenTried ? texts.text(scantext::kNothingAt).arg(scanSettingText(given)) : QString();
        text += texts.text(fromProject ? scantext::kAnswersProject : scantext::kAnswersDefault)
                    .arg(QString::number(h.slave), scanSettingText(h.line), scanSettingText(given));
        hints << text;
    }
    // Late answers: the time-out, not the settings.
    for (const ScanHit &h : found) {
        if (h.late)
            hints << texts.text(scantext::kLate)
                         .arg(QString::number(h.slave), QString::number(h.ms), QString::number(scan.timeoutMs()),
                              QString::number(suggestedTimeoutMs(h.ms)));
    }
    QList<LineSettings> everyId;
    for (const ScanHit &h : found) {
        // A setting where every ID answered gets one hint, once. Its hits are not checked for a
        // second device.
        if (scan.answersEveryId(h.line)) {
            if (!everyId.contains(h.line)) {
                everyId << h.line;
                hints << texts.text(scantext::kEveryId)
                             .arg(QString::number(scan.firstId()), QString::number(scan.lastId()),
                                  scanSettingText(h.line));
            }
            continue;
        }
        if (h.secondAnswers > 0)
            hints << texts.text(scantext::kTwoDevices).arg(QString::number(h.slave), scanSettingText(h.line));
    }
    // With nothing found, noise outranks garbled answers, and garbled outranks silence. With hits,
    // noise still gets its hint.
    if (found.isEmpty()) {
        // A line that never falls quiet is noise, not a wrong baud rate.
        if (!scan.noisy().isEmpty())
            hints << texts.text(scantext::kHintNoisy);
        else
            hints << texts.text(scan.garbled().isEmpty() ? scantext::kHintSilent : scantext::kHintGarbled);
    } else if (!scan.noisy().isEmpty()) {
        hints << texts.text(scantext::kHintNoisy);
    }
    // The echo hint comes once, however many hits saw an echo.
    if (std::any_of(found.begin(), found.end(), [](const ScanHit &h) { return h.echo; }))
        hints << texts.text(scantext::kHintEcho);
    return hints;
}

} // namespace sintaro::trial
