/*
 * Works out a project's Modbus line by compiling its ParGen parameters into an image and reading
 * the line fields back, so the line is what the image holds rather than what the XML says.
 * lineSettingsOfParGen, lineSettings and loadLineSettings all end in lineOfImage, whose two
 * layouts store the fields differently. The parity helpers all index kLineParities through
 * parityIndex, so letters, names and catalogue words keep one order. The timing functions derive
 * character and frame times from a setting, and openLine applies a setting to a port one field at
 * a time.
 */
#include "TrialLine.h"

#include "SerialOpen.h"
#include "common/TextRules.h"
#include "image/ImageParse.h"
#include "image/USaveBincc.h"
#include "text/TextCatalogue.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace sintaro::trial {
namespace {

constexpr qint32 kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// Above this baud rate the gap between frames is a fixed time.
constexpr qint32 kFixedGapAbove = 19200;
constexpr qint64 kFixedGapUs = 1750;

// Clamps an unsigned time to int, so a huge value becomes the int maximum instead of turning
// negative.
int timerMs(std::uint32_t ms)
{
    return int(std::min<std::uint32_t>(ms, std::uint32_t(std::numeric_limits<int>::max())));
}


// The line fields of a compiled image, as the converter reads them.
std::optional<LineSettings> lineOfImage(const QByteArray &image, const QString &fileName, QString *error)
{
    // parseImage fills `error` itself when it fails.
    const std::optional<ParsedImage> parsed = parseImage(image, error);
    if (!parsed)
        return std::nullopt;
    // The lambda returns std::nullopt, which each `return refuse(...)` converts to an empty
    // optional<LineSettings>.
    const auto refuse = [&](const QString &what) {
        *error = QStringLiteral("%1 gives the converter %2, which no serial line has").arg(fileName, what);
        return std::nullopt;
    };
    LineSettings s;
    // Layout A stores indices: the baud index picks from kBaudRates (4 gives 19200), the parity
    // index follows kLineParities, and stop bits are 0 or 1.
    if (parsed->layout == ImageLayout::A) {
        if (!parsed->a.parameters)
            return LineSettings{}; // no ParGen.xml: the new-project values
        const LayoutAParameters &p = *parsed->a.parameters;
        if (p.modbusBaudIndex >= std::size(kBaudRates))
            return refuse(QStringLiteral("the baud rate index %1").arg(p.modbusBaudIndex));
        s.baudRate = kBaudRates[p.modbusBaudIndex];
        const std::optional<QSerialPort::Parity> parity = parityOfIndex(p.parityIndex);
        if (!parity)
            return refuse(QStringLiteral("the parity index %1").arg(p.parityIndex));
        s.parity = *parity;
        if (p.stopBitsIndex > 1)
            return refuse(QStringLiteral("the stop bits index %1").arg(p.stopBitsIndex));
        s.stopBits = p.stopBitsIndex == 1 ? QSerialPort::TwoStop : QSerialPort::OneStop;
        // Any framing value but 1 reads as RTU, and any data bits but 7 as 8.
        s.framing = p.framing == 1 ? Framing::Ascii : Framing::Rtu;
        s.dataBits = p.dataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8;
        s.timeoutMs = p.requestTimeoutMs;
        s.cycleDelayMs = p.requestDelayMs;
        return s;
    }
    // Hardware with Ethernet: the block has no framing and fixed 8 data bits.
    const LayoutBParameters &p = parsed->b;
    // Layout B holds the baud rate itself, clamped to the qint32 maximum.
    s.baudRate = qint32(std::min<std::uint32_t>(p.modbusBaud, std::uint32_t(std::numeric_limits<qint32>::max())));
    if (p.parity > 2)
        return refuse(QStringLiteral("the parity %1").arg(p.parity));
    // Here 1 is odd and 2 even, unlike the index order of kLineParities.
    s.parity = p.parity == 1 ? QSerialPort::OddParity : p.parity == 2 ? QSerialPort::EvenParity : QSerialPort::NoParity;
    // Layout B stores the stop bits as 0 or 2; 0 means one stop bit.
    if (p.stopBits != 0 && p.stopBits != 2)
        return refuse(QStringLiteral("the stop bits %1").arg(p.stopBits));
    s.stopBits = p.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    s.framing = Framing::Rtu;
    s.dataBits = QSerialPort::Data8;
    s.timeoutMs = timerMs(p.requestTimeoutMs);
    s.cycleDelayMs = timerMs(p.requestDelayMs);
    return s;
}

} // namespace

int parityIndex(QSerialPort::Parity parity)
{
    const auto at = std::find(std::begin(kLineParities), std::end(kLineParities), parity);
    // A parity outside the list, such as mark or space, maps to 0 and so reads as no parity in
    // every helper below.
    return at == std::end(kLineParities) ? 0 : int(at - std::begin(kLineParities));
}

std::optional<QSerialPort::Parity> parityOfIndex(int index)
{
    if (index < 0 || index >= int(std::size(kLineParities)))
        return std::nullopt;
    return kLineParities[index];
}

QString parityLetter(QSerialPort::Parity parity)
{
    // parityIndex picks the letter: even parity gives index 1 and so "E".
    return QString(QLatin1Char("NEO"[parityIndex(parity)]));
}

std::optional<QSerialPort::Parity> parityOfLetter(const QString &letter)
{
    // Both sides are upper case, so "e" matches; text longer than one letter never matches.
    const QString upper = upperAscii(letter);
    for (QSerialPort::Parity parity : kLineParities) {
        if (upper == parityLetter(parity))
            return parity;
    }
    return std::nullopt;
}

QString parityName(QSerialPort::Parity parity)
{
    static const char *const names[] = {"NONE", "EVEN", "ODD"};
    return QString::fromLatin1(names[parityIndex(parity)]);
}

QString parityWords(QSerialPort::Parity parity, const TextCatalogue &texts)
{
    // Relies on the catalogue texts kNoParity onwards following the order of kLineParities.
    return texts.text(linetext::kNoParity + parityIndex(parity));
}

std::optional<LineSettings> lineSettingsOfParGen(const std::optional<XmlElement> &parGenRoot, const QString &fileName,
                                                 QString *error)
{
    // No root is no error: the new-project values.
    if (!parGenRoot)
        return LineSettings{};
    // Only the parameters: the rules, however wrong, change nothing of the line.
    ProjectImageDocuments documents;
    documents.parGenFile = fileName;
    documents.parGen = parGenRoot;
    QString compileError;
    // Only the ParGen document is set; an empty image means the compile failed and compileError
    // says why.
    const QByteArray image = compileProjectDocuments(documents, nullptr, &compileError);
    if (image.isEmpty()) {
        *error = QStringLiteral("the line settings do not compile: ") + compileError;
        return std::nullopt;
    }
    // Only the file's name, without its directory, goes into the messages of lineOfImage.
    return lineOfImage(image, QFileInfo(fileName).fileName(), error);
}

std::optional<LineSettings> lineSettings(const ParameterSet &parameters, QString *error)
{
    return lineSettingsOfParGen(parametersToXml(parameters), parGenFileName(), error);
}

QString lineSettingsText(const LineSettings &s, const TextCatalogue &texts)
{
    QString text = texts.text(linetext::kSettings);
    // In the order of the catalogue text's places %1 to %5.
    const QString values[] = {
        QString::number(s.baudRate),
        QString::number(int(s.dataBits)),
        parityWords(s.parity, texts),
        texts.text(s.stopBits == QSerialPort::TwoStop ? linetext::kTwoStopBits : linetext::kOneStopBit),
        s.framing == Framing::Ascii ? QStringLiteral("ASCII") : QStringLiteral("RTU"),
    };
    // From the last place down, so that %1 never eats the 1 of a %10.
    for (int i = int(std::size(values)); i >= 1; --i)
        text.replace(QLatin1Char('%') + QString::number(i), values[i - 1]);
    return text;
}

int bitsPerCharacter(const LineSettings &s)
{
    // 8 data bits, even parity and one stop bit give 1 + 8 + 1 + 1 = 11.
    return 1 + int(s.dataBits) + (s.parity == QSerialPort::NoParity ? 0 : 1)
           + (s.stopBits == QSerialPort::TwoStop ? 2 : 1);
}

qint64 wireTimeUs(const LineSettings &s, qint64 bytes)
{
    // 8 bytes of 11 bits at 19200 baud: 88,000,000 / 19200 = 4583 us, truncated; a baud rate of 0
    // or less counts as 1.
    return bytes * bitsPerCharacter(s) * 1000000 / std::max<qint32>(s.baudRate, 1);
}

qint64 frameGapUs(const LineSettings &s)
{
    // Strictly above: at 19200 itself the 3.5 characters are computed.
    if (s.baudRate > kFixedGapAbove)
        return kFixedGapUs;
    // 3.5 characters, rounded up.
    return (qint64(bitsPerCharacter(s)) * 3500000 + std::max<qint32>(s.baudRate, 1) - 1)
           / std::max<qint32>(s.baudRate, 1);
}

QString echoModeName(EchoMode mode)
{
    // Auto, and any value outside the enum, ends after the switch as "auto".
    switch (mode) {
    case EchoMode::On:
        return QStringLiteral("on");
    case EchoMode::Off:
        return QStringLiteral("off");
    case EchoMode::Auto:
        break;
    }
    return QStringLiteral("auto");
}

std::optional<EchoMode> echoModeOfName(const QString &name)
{
    // Names match exactly, so "Auto" or "ON" give nullopt.
    for (const EchoMode mode : {EchoMode::Auto, EchoMode::On, EchoMode::Off}) {
        if (name == echoModeName(mode))
            return mode;
    }
    return std::nullopt;
}

bool openLine(QSerialPort &port, const QString &devicePath, const LineSettings &s, QString *error,
              bool *settingRefused)
{
    if (settingRefused)
        *settingRefused = false;
    // The port name can only be changed usefully while closed, so an open port is closed first.
    if (port.isOpen())
        port.close();
    port.setPortName(devicePath);
    // An empty path is refused before any open; serialOpenFailure gives the message for both
    // cases.
    if (devicePath.isEmpty() || !port.open(QIODevice::ReadWrite)) {
        *error = serialOpenFailure(devicePath, port);
        return false;
    }
    // Each setting on its own, so that the one the port refuses is named.
    const auto refuse = [&](const QString &what) {
        *error = QStringLiteral("the port refuses %1 (%2)").arg(what, port.errorString());
        if (settingRefused)
            *settingRefused = true;
        // Closing on refusal keeps the port from staying open with part of a setting.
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
    // clearError drops any error the DTR call left; clear discards bytes already buffered, so
    // nothing read before this setting passes for an answer.
    port.clearError();
    port.clear();
    return true;
}

std::optional<LineSettings> loadLineSettings(const QString &projectDir, QString *error)
{
    const QString file = findProjectImageFiles(projectDir).parGen;
    // No ParGen.xml found gives the new-project values, not an error.
    if (file.isEmpty())
        return LineSettings{};
    std::optional<XmlDocument> document = loadXmlFile(file, error);
    if (!document)
        return std::nullopt;
    return lineSettingsOfParGen(std::move(document->root), file, error);
}

} // namespace sintaro::trial
