#pragma once
// What a scan tells the user, in the catalogue's language, for
// sintaro-cli scan and the rule editor's Find Slaves window alike: the
// settings in the short form of the trade ("19200 E 1"), the settings where
// something garbled answered, and hints that compare what answered with
// what the project says.
#include "SlaveScan.h"

#include <QString>
#include <QStringList>

namespace sintaro {
class TextCatalogue;
}

namespace sintaro::trial {

namespace scantext {
inline constexpr int kGarbled = 840;        // "Something answers, but not at these settings: %1 (IDs %2)"
inline constexpr int kScanning = 841;       // "Scanning %1 (%2 of %3): IDs %4 to %5"
inline constexpr int kNoSlave = 842;        // "No slave answered (IDs %1 to %2)."
inline constexpr int kNothingAt = 843;      // "nothing at %1; "
inline constexpr int kAnswersProject = 844; // "slave %1 answers at %2: the project says %3"
inline constexpr int kAnswersDefault = 845; // "slave %1 answers at %2: the Modbus default is %3"
inline constexpr int kHintSilent = 846;     // nothing answered at all: wiring, termination, power, IDs
inline constexpr int kHintGarbled = 847;    // something answers, at none of the settings tried
inline constexpr int kHintEcho = 848;       // the adapter echoes every request
inline constexpr int kLate = 880;           // "slave %1 answers after %2 ms, ... time-out of %3 ms: ... %4 ms (--timeout %4)"
inline constexpr int kTwoDevices = 881;     // "two devices answer as slave %1 at %2: ..."
inline constexpr int kEveryId = 882;        // "one device answers as every ID from %1 to %2 at %3: ..."
inline constexpr int kNoisy = 883;          // "The line carries bytes nobody asked for at %1 (IDs %2)"
inline constexpr int kHintNoisy = 884;      // the line never fell quiet: noise, not the baud rate
inline constexpr int kRefused = 885;        // "Not tried: %1: %2"
inline constexpr int kServerId = 886;       // "server ID %1"
inline constexpr int kIdentity = 887;       // "Identity" (Find Slaves' column)
inline constexpr int kEcho = 888;           // "Echo:" (Find Slaves' choice)
inline constexpr int kEchoAuto = 889;       // 889 to 891: "learn from the line", "on", "off"
inline constexpr int kEchoOn = 890;
inline constexpr int kEchoOff = 891;
inline constexpr int kEchoHint = 892;       // what the echo choice is for
} // namespace scantext

// 1 or 2.
int stopBitCount(QSerialPort::StopBits stopBits);
// "19200 E 1": baud rate, parity, stop bits.
QString scanSettingText(const LineSettings &line);
// Baud rate, parity and stop bits alike (what a scan varies).
bool sameScanSetting(const LineSettings &a, const LineSettings &b);

// "Something answers, but not at these settings: 9600 N 1 (IDs 3, 17)".
QString garbledText(const ScanGarbled &garbled, const TextCatalogue &texts);

// "The line carries bytes nobody asked for at 9600 N 1 (IDs 1, 2, 3)".
QString noisyText(const ScanGarbled &noisy, const TextCatalogue &texts);
// "Not tried: 19200 E 1: the port refuses parity EVEN (...)".
QString refusedText(const ScanRefused &refused, const TextCatalogue &texts);
// "ACME PX-100 1.2; server ID 0A FF 50 58 ("PX")": what a slave says it
// is; empty when it said nothing.
QString identityText(const ScanIdentity &identity, const TextCatalogue &texts);
// A time-out that would have let an answer of `lateMs` come in time, in a
// round number: 150 gives 200.
int suggestedTimeoutMs(int lateMs);
// The names of the echo modes, in the order Auto, On, Off.
QString echoModeWords(EchoMode mode, const TextCatalogue &texts);

// What the found slaves and the garbled answers of a scan say about
// `given`, the settings of the project (`fromProject`) or the Modbus
// default.
QStringList scanHints(const SlaveScan &scan, const LineSettings &given, bool fromProject, const TextCatalogue &texts);

} // namespace sintaro::trial
