#pragma once
// The Modbus line of a project, as the converter's master drives it: the
// serial settings, the framing and the two times that pace the requests,
// taken from the configuration image the project compiles to, so that the
// trial uses exactly the line the converter will be given.
#include "common/Xml.h"
#include "parameters/ParGen.h"

#include <QSerialPort>
#include <QString>
#include <optional>

namespace sintaro {
class TextCatalogue;
}

namespace sintaro::trial {

// Catalogue texts of the line settings, shared by the trial's report and
// Find Slaves.
namespace linetext {
inline constexpr int kSettings = 711;    // "%1 baud, %2 data bits, %3, %4, %5"
inline constexpr int kNoParity = 712;    // 712 to 714: no, even, odd parity
inline constexpr int kEvenParity = 713;
inline constexpr int kOddParity = 714;
inline constexpr int kOneStopBit = 715;  // 715, 716: 1, 2 stop bits
inline constexpr int kTwoStopBits = 716;
} // namespace linetext

// The parities of a Modbus line, named in one place. Their order is the
// project's (Ser_Par: 0 none, 1 even, 2 odd), which the catalogue's texts
// 712 to 714 and Find Slaves' check boxes follow too.
inline constexpr QSerialPort::Parity kLineParities[] = {QSerialPort::NoParity, QSerialPort::EvenParity,
                                                        QSerialPort::OddParity};
// 0, 1 or 2, as above.
int parityIndex(QSerialPort::Parity parity);
// The parity of index 0 to 2; nullopt for any other index.
std::optional<QSerialPort::Parity> parityOfIndex(int index);
// "N", "E" or "O", as scans write a setting ("19200 E 1").
QString parityLetter(QSerialPort::Parity parity);
// The parity of a letter N, E or O in either case; nullopt for any other text.
std::optional<QSerialPort::Parity> parityOfLetter(const QString &letter);
// "NONE", "EVEN" or "ODD", as the port's refusal names it.
QString parityName(QSerialPort::Parity parity);
// The catalogue's words for it ("no parity", ...).
QString parityWords(QSerialPort::Parity parity, const TextCatalogue &texts);

enum class Framing { Rtu, Ascii };

// Whether the adapter gives every request back before the answer (an
// RS-485 adapter whose receiver stays on): learned from the line (Auto),
// or set by the user.
enum class EchoMode { Auto, On, Off };
// "auto", "on" or "off", as the command line names them.
QString echoModeName(EchoMode mode);
// The mode of such a name; nullopt for any other text.
std::optional<EchoMode> echoModeOfName(const QString &name);

struct LineSettings {
    qint32 baudRate = 115200;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    Framing framing = Framing::Rtu;
    int timeoutMs = 1000;   // Ser_TO: how long a request waits for its reply
    int cycleDelayMs = 100; // Ser_CD: the pause between two requests
    EchoMode echo = EchoMode::Auto; // the adapter's, not the converter's

    bool operator==(const LineSettings &) const = default;
};

// The line a ParGen.xml gives the converter: its root compiled alone (the
// rules change nothing of the line) into the image of its hardware type,
// and the line's fields read back from there. Hardware with Ethernet thus
// always gets RTU framing and 8 data bits, whatever Ser_Prot and
// Ser_DataBits hold; without Ethernet the protocol gives the framing and
// seven data bits only go with ASCII. No ParGen.xml (no root) gives the
// new-project values. nullopt with `error` when the parameters do not
// compile, or name a setting no serial line has (a baud rate index outside
// the list of hardware without Ethernet, for instance).
std::optional<LineSettings> lineSettingsOfParGen(const std::optional<XmlElement> &parGenRoot,
                                                 const QString &fileName, QString *error);
// The same for a parameter set as the parameter dialog would save it.
std::optional<LineSettings> lineSettings(const ParameterSet &parameters, QString *error);

// "115200 baud, 8 data bits, no parity, 1 stop bit, RTU", in the
// catalogue's language.
QString lineSettingsText(const LineSettings &settings, const TextCatalogue &texts);

// The bits one character takes on the line: start, data, parity, stop.
int bitsPerCharacter(const LineSettings &settings);
// The time `bytes` characters take on the line, in microseconds.
qint64 wireTimeUs(const LineSettings &settings, qint64 bytes);
// The silence that must separate two frames, in microseconds: 3.5
// characters, and a fixed 1750 us above 19200 baud, as Modbus RTU asks.
qint64 frameGapUs(const LineSettings &settings);

// Opens `devicePath` (a device as serialDevicePath gives it) for reading
// and writing with `settings`. False with the reason: the port cannot be
// opened (as the serial updater says it), or the port refuses a setting,
// which is then named ("the port refuses parity EVEN"); the port is closed
// again, and `settingRefused` (when given) tells the second case from the first.
bool openLine(QSerialPort &port, const QString &devicePath, const LineSettings &settings, QString *error,
              bool *settingRefused = nullptr);

// The line settings of the project in `projectDir` (its ParGen.xml, found
// as every reader finds it); nullopt with `error` when the file cannot be
// read or does not compile (see lineSettingsOfParGen).
std::optional<LineSettings> loadLineSettings(const QString &projectDir, QString *error);

} // namespace sintaro::trial
