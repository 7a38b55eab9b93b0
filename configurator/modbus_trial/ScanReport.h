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
} // namespace scantext

// 1 or 2.
int stopBitCount(QSerialPort::StopBits stopBits);
// "19200 E 1": baud rate, parity, stop bits.
QString scanSettingText(const LineSettings &line);
// Baud rate, parity and stop bits alike (what a scan varies).
bool sameScanSetting(const LineSettings &a, const LineSettings &b);

// "Something answers, but not at these settings: 9600 N 1 (IDs 3, 17)".
QString garbledText(const ScanGarbled &garbled, const TextCatalogue &texts);

// What the found slaves and the garbled answers of a scan say about
// `given`, the settings of the project (`fromProject`) or the Modbus
// default.
QStringList scanHints(const SlaveScan &scan, const LineSettings &given, bool fromProject, const TextCatalogue &texts);

} // namespace sintaro::trial
