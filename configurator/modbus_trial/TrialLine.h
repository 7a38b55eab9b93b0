#pragma once
// The Modbus line of a project, as the converter's master drives it: the
// serial settings of ParGen.xml, the framing the image compiler derives
// from the protocol, and the two times that pace the requests.
#include "parameters/ParGen.h"

#include <QSerialPort>
#include <QString>
#include <optional>

namespace sintaro::trial {

enum class Framing { Rtu, Ascii };

struct LineSettings {
    qint32 baudRate = 115200;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    Framing framing = Framing::Rtu;
    int timeoutMs = 1000;   // Ser_TO: how long a request waits for its reply
    int cycleDelayMs = 100; // Ser_CD: the pause between two requests

    bool operator==(const LineSettings &) const = default;
};

// The settings of a parameter set. The protocol gives the framing as the
// image compiler has it: "Modbus RTU", "JBUS" and "Binary" are RTU, "Modbus
// ASCII" and "ASCII" are ASCII; seven data bits only with ASCII framing.
// Times outside 0 to 60000 ms, or not whole numbers, take the project
// defaults (1000 and 100).
LineSettings lineSettings(const ParameterSet &parameters);

// "115200 baud, 8 data bits, no parity, 1 stop bit, RTU"
QString lineSettingsText(const LineSettings &settings);

// The bits one character takes on the line: start, data, parity, stop.
int bitsPerCharacter(const LineSettings &settings);
// The time `bytes` characters take on the line, in microseconds.
qint64 wireTimeUs(const LineSettings &settings, qint64 bytes);

// Opens `portName` (a name such as "ttyUSB0", or a path) for reading and
// writing with `settings`. False with the reason: the port cannot be opened
// (as the serial updater says it), or the port refuses a setting, which is
// then named ("the port refuses parity EVEN"); the port is closed again.
bool openLine(QSerialPort &port, const QString &portName, const LineSettings &settings, QString *error);

} // namespace sintaro::trial

namespace sintaro::trial {

// The line settings of the project in `projectDir` (its ParGen.xml, found
// as every reader finds it; no file gives the new-project values); nullopt
// with `error` when the file cannot be read.
std::optional<LineSettings> loadLineSettings(const QString &projectDir, QString *error);

} // namespace sintaro::trial
