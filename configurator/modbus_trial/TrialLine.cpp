#include "TrialLine.h"

#include "SerialOpen.h"
#include "common/ProjectFiles.h"
#include "common/TextRules.h"

namespace sintaro::trial {
namespace {

constexpr qint32 kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

int timeWithin(const QString &text, int fallback)
{
    const std::optional<int> value = parseWholeNumber(trimText(text));
    return value && *value >= 0 && *value <= 60000 ? *value : fallback;
}

QString parityName(QSerialPort::Parity parity)
{
    switch (parity) {
    case QSerialPort::EvenParity:
        return QStringLiteral("EVEN");
    case QSerialPort::OddParity:
        return QStringLiteral("ODD");
    default:
        return QStringLiteral("NONE");
    }
}

} // namespace

LineSettings lineSettings(const ParameterSet &parameters)
{
    LineSettings s;
    s.baudRate = kBaudRates[std::clamp(parameters.choice(Param::Ser_Baud), 0, 7)];
    const int parity = parameters.choice(Param::Ser_Par);
    s.parity = parity == 1 ? QSerialPort::EvenParity : parity == 2 ? QSerialPort::OddParity : QSerialPort::NoParity;
    s.stopBits = parameters.choice(Param::Ser_StopBits) == 1 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    const int protocol = parameters.choice(Param::Ser_Prot);
    s.framing = protocol == 1 || protocol == 4 ? Framing::Ascii : Framing::Rtu;
    s.dataBits = s.framing == Framing::Ascii && parameters.choice(Param::Ser_DataBits) == 0 ? QSerialPort::Data7
                                                                                              : QSerialPort::Data8;
    s.timeoutMs = timeWithin(parameters.number(Param::Ser_TO), 1000);
    s.cycleDelayMs = timeWithin(parameters.number(Param::Ser_CD), 100);
    return s;
}

QString lineSettingsText(const LineSettings &s)
{
    return QStringLiteral("%1 baud, %2 data bits, parity %3, %4 stop bit%5, %6")
        .arg(s.baudRate)
        .arg(int(s.dataBits))
        .arg(parityName(s.parity))
        .arg(s.stopBits == QSerialPort::TwoStop ? 2 : 1)
        .arg(s.stopBits == QSerialPort::TwoStop ? QStringLiteral("s") : QString())
        .arg(s.framing == Framing::Ascii ? QStringLiteral("ASCII") : QStringLiteral("RTU"));
}

int bitsPerCharacter(const LineSettings &s)
{
    return 1 + int(s.dataBits) + (s.parity == QSerialPort::NoParity ? 0 : 1)
           + (s.stopBits == QSerialPort::TwoStop ? 2 : 1);
}

qint64 wireTimeUs(const LineSettings &s, qint64 bytes)
{
    return bytes * bitsPerCharacter(s) * 1000000 / std::max<qint32>(s.baudRate, 1);
}

bool openLine(QSerialPort &port, const QString &portName, const LineSettings &s, QString *error)
{
    if (port.isOpen())
        port.close();
    port.setPortName(portName);
    if (portName.isEmpty() || !port.open(QIODevice::ReadWrite)) {
        *error = serialOpenFailure(portName, port);
        return false;
    }
    // Each setting on its own, so that the one the port refuses is named.
    const auto refuse = [&](const QString &what) {
        *error = QStringLiteral("the port refuses %1 (%2)").arg(what, port.errorString());
        port.close();
        return false;
    };
    if (!port.setBaudRate(s.baudRate))
        return refuse(QStringLiteral("%1 baud").arg(s.baudRate));
    if (!port.setDataBits(s.dataBits))
        return refuse(QStringLiteral("%1 data bits").arg(int(s.dataBits)));
    if (!port.setParity(s.parity))
        return refuse(QStringLiteral("parity ") + parityName(s.parity));
    if (!port.setStopBits(s.stopBits))
        return refuse(QStringLiteral("%1 stop bits").arg(s.stopBits == QSerialPort::TwoStop ? 2 : 1));
    if (!port.setFlowControl(QSerialPort::NoFlowControl))
        return refuse(QStringLiteral("no flow control"));
    // A pseudo-terminal has no modem lines; a refused DTR is no failed open.
    port.setDataTerminalReady(true);
    port.clearError();
    port.clear();
    return true;
}

std::optional<LineSettings> loadLineSettings(const QString &projectDir, QString *error)
{
    const std::optional<ParameterSet> parameters = loadParGen(projectFilePath(projectDir, ProjectFile::ParGen), error);
    if (!parameters)
        return std::nullopt;
    return lineSettings(*parameters);
}

} // namespace sintaro::trial
