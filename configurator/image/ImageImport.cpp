#include "ImageImport.h"

#include "common/SafeFile.h"
#include "common/Xml.h"
#include "diagnosis/DiagnosisList.h"

#include <QDir>

#include <algorithm>
#include <limits>

namespace sintaro {

namespace {

bool allBytes(const QByteArray &d, char value)
{
    return std::all_of(d.cbegin(), d.cend(), [value](char c) { return c == value; });
}

QString refuse(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return message;
}

// ----------------------------------------------------------------- layout A

std::optional<ParsedImage> parseLayoutA(const QByteArray &d, QString *error)
{
    const ImageByteReader bytes(d);
    const bool deviceArea = d.size() == kDeviceAreaBytes;
    if (d.size() < kLayoutAHeaderSize + kLayoutABitmapSize) {
        refuse(error, QStringLiteral("the image is cut short: %1 bytes, fewer than the %2 of a header and a "
                                     "diagnosis bitmap")
                          .arg(d.size())
                          .arg(kLayoutAHeaderSize + kLayoutABitmapSize));
        return std::nullopt;
    }
    const std::uint32_t readAt = bytes.u32(0);
    const std::uint32_t idsAt = bytes.u32(4);
    const std::uint32_t bitmapAt = bytes.u32(8);
    const std::uint32_t parametersAt = bytes.u32(12);
    if (readAt != std::uint32_t(kLayoutAHeaderSize)) {
        refuse(error, QStringLiteral("the header gives the read rules at offset %1, not at 16").arg(readAt));
        return std::nullopt;
    }
    if (idsAt < 16 || (idsAt - 16) % kLayoutARuleSize != 0 || idsAt > std::uint32_t(d.size())) {
        refuse(error, QStringLiteral("the header gives the diagnosis ID list at offset %1, which does not follow "
                                     "whole 7-byte rules within the %2 bytes")
                          .arg(idsAt)
                          .arg(d.size()));
        return std::nullopt;
    }
    if (bitmapAt < idsAt || bitmapAt - idsAt > 255) {
        refuse(error, QStringLiteral("the header gives the diagnosis bitmap at offset %1 after the ID list at "
                                     "offset %2: that is not 0 to 255 IDs")
                          .arg(bitmapAt)
                          .arg(idsAt));
        return std::nullopt;
    }
    if (parametersAt != bitmapAt + kLayoutABitmapSize) {
        refuse(error, QStringLiteral("the header gives the parameter section at offset %1, not 32 bytes after the "
                                     "diagnosis bitmap at offset %2")
                          .arg(parametersAt)
                          .arg(bitmapAt));
        return std::nullopt;
    }
    ParsedImage image;
    image.layout = ImageLayout::A;
    const int rules = int((idsAt - 16) / kLayoutARuleSize);
    const int ids = int(bitmapAt - idsAt);
    int reads = rules;
    const bool hasParameters = !(d.size() == qsizetype(parametersAt) && !deviceArea);
    if (hasParameters) {
        const qsizetype needed = qsizetype(parametersAt) + kLayoutAParameterSize;
        if (needed > d.size()) {
            refuse(error, QStringLiteral("the image is cut short: its header asks for %1 bytes, the data hold %2")
                              .arg(needed)
                              .arg(d.size()));
            return std::nullopt;
        }
        const qsizetype p = parametersAt;
        reads = bytes.u16(p + 12);
        const int writes = bytes.u16(p + 14);
        const int countedIds = bytes.u8(p + 21);
        if (reads + writes != rules) {
            refuse(error, QStringLiteral("the parameter section counts %1 read and %2 write rules, but the header "
                                         "leaves room for %3 rules (diagnosis ID list at offset %4)")
                              .arg(reads)
                              .arg(writes)
                              .arg(rules)
                              .arg(idsAt));
            return std::nullopt;
        }
        if (countedIds != ids) {
            refuse(error, QStringLiteral("the parameter section counts %1 diagnosis IDs, but the header leaves "
                                         "room for %2 (offsets %3 and %4)")
                              .arg(countedIds)
                              .arg(ids)
                              .arg(idsAt)
                              .arg(bitmapAt));
            return std::nullopt;
        }
        if (!deviceArea && d.size() != needed) {
            refuse(error, QStringLiteral("the file holds %1 bytes, but the image it starts with is %2 bytes long")
                              .arg(d.size())
                              .arg(needed));
            return std::nullopt;
        }
        LayoutAParameters s;
        s.modbusBaudIndex = bytes.u8(p + 0);
        s.parityIndex = bytes.u8(p + 1);
        s.requestTimeoutMs = bytes.u16(p + 2);
        s.requestDelayMs = bytes.u16(p + 4);
        s.serialInterface = bytes.u8(p + 6);
        s.framing = bytes.u8(p + 7);
        s.profibusAddress = bytes.u8(p + 8);
        s.profibusBaudIndex = bytes.u8(p + 9);
        s.inputAreaSize = bytes.u8(p + 10);
        s.outputAreaSize = bytes.u8(p + 11);
        s.writeMode = bytes.u8(p + 16);
        s.reportSlaveState = bytes.u8(p + 17);
        s.errorsBeforeSlaveFault = bytes.u8(p + 18);
        s.slaveStateInDiagnosis = bytes.u8(p + 19);
        s.clearDataOfFaultySlave = bytes.u8(p + 20);
        s.diagnosisToZero = bytes.u8(p + 22);
        s.stopBitsIndex = bytes.u8(p + 23);
        s.asyncRequestEnabled = bytes.u8(p + 24);
        s.asyncRequestStartIn = bytes.u8(p + 25);
        s.asyncRequestStartOut = bytes.u8(p + 26);
        s.clearModbusOnProfibusError = bytes.u8(p + 27);
        s.modbusOnlyWhileProfibusActive = bytes.u8(p + 28);
        s.dataBits = bytes.u8(p + 29);
        s.copyDiagnosisToInput = bytes.u8(p + 30);
        s.copyDiagnosisPosition = bytes.u16(p + 31);
        image.a.parameters = s;
        image.length = int(needed);
    } else {
        // Without the parameter section nothing says where the read rules end.
        if (rules > 0) {
            refuse(error, QStringLiteral("the image has no parameter section, so its %1 rules cannot be told apart "
                                         "into read and write rules")
                              .arg(rules));
            return std::nullopt;
        }
        image.length = int(parametersAt);
    }
    for (int i = 0; i < rules; ++i) {
        const qsizetype at = 16 + qsizetype(i) * kLayoutARuleSize;
        if (i < reads) {
            LayoutAReadRule r;
            r.slaveId = bytes.u8(at);
            r.function = bytes.u8(at + 1);
            r.address = bytes.u16(at + 2);
            r.points = bytes.u8(at + 4);
            r.position = bytes.u8(at + 5);
            r.swap = bytes.u8(at + 6);
            image.a.readRules.append(r);
        } else {
            LayoutAWriteRule r;
            r.slaveId = bytes.u8(at);
            r.address = bytes.u16(at + 1);
            r.points = bytes.u8(at + 3);
            r.position = bytes.u8(at + 4);
            r.kind = bytes.u8(at + 5);
            r.swap = bytes.u8(at + 6);
            image.a.writeRules.append(r);
        }
    }
    for (int i = 0; i < ids; ++i)
        image.a.diagnosisIds.append(bytes.u8(idsAt + i));
    const auto bitmap = image.a.diagnosisBitmap();
    for (int i = 0; i < kLayoutABitmapSize; ++i) {
        if (bytes.u8(bitmapAt + i) != bitmap[i]) {
            refuse(error, QStringLiteral("the diagnosis bitmap (byte %1 is 0x%2) disagrees with the diagnosis ID list "
                                         "(which gives 0x%3)")
                              .arg(i)
                              .arg(bytes.u8(bitmapAt + i), 2, 16, QLatin1Char('0'))
                              .arg(bitmap[i], 2, 16, QLatin1Char('0')));
            return std::nullopt;
        }
    }
    return image;
}

// ----------------------------------------------------------------- layout B

bool isWriteFunction(std::uint8_t f)
{
    return f == 5 || f == 6 || f == 15 || f == 16;
}

std::uint8_t readByteCount(const LayoutBRule &r)
{
    const int bytes = (r.function == 1 || r.function == 2) ? (r.points + 7) / 8 : (2 * (r.points % 256)) % 256;
    return static_cast<std::uint8_t>(bytes);
}

std::optional<ParsedImage> parseLayoutB(const QByteArray &d, QString *error)
{
    const ImageByteReader bytes(d);
    using namespace layoutb;
    const qsizetype base = kLayoutBRuleTableSize;
    const std::uint32_t stored = bytes.u32(base + kChecksum);
    const std::uint32_t sum = layoutBChecksum(d.constData() + base);
    if (stored != sum) {
        refuse(error, QStringLiteral("the parameter block's checksum is %1, but its bytes add up to %2")
                          .arg(stored)
                          .arg(sum));
        return std::nullopt;
    }
    const std::uint32_t used = bytes.u32(base + kRulesInUse);
    if (used > std::uint32_t(kLayoutBRuleCount)) {
        refuse(error, QStringLiteral("the parameter block counts %1 rules; the rule table holds at most %2")
                          .arg(used)
                          .arg(kLayoutBRuleCount));
        return std::nullopt;
    }
    ParsedImage image;
    image.layout = ImageLayout::B;
    image.length = kLayoutBImageSize;
    LayoutBParameters &p = image.b;
    p.modbusBaud = bytes.u32(base + kBaud);
    p.parity = bytes.u16(base + kParity);
    p.stopBits = bytes.u32(base + kStopBits);
    p.requestTimeoutMs = bytes.u32(base + kTimeout);
    p.requestDelayMs = bytes.u32(base + kDelay);
    for (int i = 0; i < 4; ++i) {
        p.ipAddress[i] = bytes.u8(base + kIp + i);
        p.subnetMask[i] = bytes.u8(base + kMask + i);
        p.gateway[i] = bytes.u8(base + kGateway + i);
        p.gatewayUnused[i] = bytes.u8(base + kGatewayUnused + i);
    }
    p.options = bytes.u16(base + kOptions);
    p.serialInterface = bytes.u8(base + kSerialInterface);
    p.outputAreaSize = bytes.u32(base + kOutputSize);
    p.inputAreaSize = bytes.u32(base + kInputSize);
    p.profibusAddress = bytes.u8(base + kProfibusAddress);
    p.requestState = bytes.u32(base + kRequestState);
    p.asyncRequestStartIn = bytes.u32(base + kAsyncIn);
    p.asyncRequestStartOut = bytes.u32(base + kAsyncOut);

    bool writesBegun = false;
    for (int k = 0; k < kLayoutBRuleCount; ++k) {
        const qsizetype at = qsizetype(k) * kLayoutBRuleSize;
        if (k >= int(used)) {
            if (!allBytes(d.mid(at, kLayoutBRuleSize), '\0')) {
                refuse(error, QStringLiteral("rule record %1 lies after the %2 records in use but is not empty")
                                  .arg(k + 1)
                                  .arg(used));
                return std::nullopt;
            }
            continue;
        }
        LayoutBRule r;
        r.position = bytes.u16(at);
        r.startBit = bytes.u16(at + 2);
        r.pollTimeMs = bytes.u32(at + 4);
        r.slaveId = bytes.u8(at + 8);
        r.function = bytes.u8(at + 9);
        r.address = bytes.u16(at + 10);
        r.points = bytes.u16(at + 12);
        r.maxErrors = bytes.u32(at + 24);
        r.byteCount = bytes.u8(at + 30);
        r.flags = bytes.u8(at + 31);
        // The read rules come first. A record of function 0 (a type text
        // the editor does not offer) is a read rule while it can be one.
        bool read = !writesBegun && !isWriteFunction(r.function);
        if (read && r.function == 0 && (r.byteCount != readByteCount(r) || (r.flags & kLayoutBFlagWriteOnChange)))
            read = false;
        if (read && r.function == 0 && r.byteCount == 0)
            image.choices << QStringLiteral("rule record %1 of function 0 reads as a read rule; a write rule would "
                                            "give the same bytes")
                                 .arg(k + 1);
        if (read) {
            image.bReads.append(r);
        } else {
            writesBegun = true;
            image.bWrites.append(r);
        }
    }
    return image;
}

QString readTypeText(std::uint8_t function)
{
    switch (function) {
    case 1: return QStringLiteral("Coil Status");
    case 2: return QStringLiteral("Input Status");
    case 4: return QStringLiteral("Input Register");
    default: return QStringLiteral("Holding Register");
    }
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("Y") : QStringLiteral("N");
}

constexpr const char *kChoiceNote = "%1 %2 in the image is not in the editor's list; the project takes %3";

void setChoiceFromImage(ImportedProject &project, Param id, int index, const char *what)
{
    const ParameterInfo &info = parameterInfo(id);
    if (index < 0 || index >= info.choiceCount) {
        project.notes << QString::fromLatin1(kChoiceNote)
                             .arg(QLatin1String(what))
                             .arg(index)
                             .arg(QString::fromLatin1(info.newValue));
        return;
    }
    project.parameters.setChoice(id, index);
}

void setFlagFromImage(ImportedProject &project, Param id, std::uint8_t value, const char *what)
{
    if (value > 1)
        project.notes << QStringLiteral("%1 holds %2 in the image; the project can hold only on or off and takes on")
                             .arg(QLatin1String(what))
                             .arg(value);
    project.parameters.setFlag(id, value != 0);
}

// Rules beyond what the editor's table holds cannot be brought back.
bool checkTableSize(qsizetype count, const char *table, QString *error)
{
    if (count <= kRulesPerTable)
        return true;
    refuse(error, QStringLiteral("the image holds %1 %2 rules; the editor's table holds at most %3")
                      .arg(count)
                      .arg(QLatin1String(table))
                      .arg(kRulesPerTable));
    return false;
}

std::optional<ImportedProject> importLayoutA(const ParsedImage &image, QString *error)
{
    ImportedProject project;
    project.layout = ImageLayout::A;
    const LayoutAImage &a = image.a;
    if (!checkTableSize(a.readRules.size(), "read", error) || !checkTableSize(a.writeRules.size(), "write", error))
        return std::nullopt;
    if (a.diagnosisIds.size() > kDiagnosisEntryCount) {
        refuse(error, QStringLiteral("the image holds %1 diagnosis IDs; the diagnosis list holds at most %2")
                          .arg(a.diagnosisIds.size())
                          .arg(kDiagnosisEntryCount));
        return std::nullopt;
    }
    ParameterSet &set = project.parameters;
    set.setChoice(Param::Hardware_Type, 0);
    QStringList &notes = project.notes;
    notes << QStringLiteral("The image is laid out for hardware without Ethernet: the project takes that hardware "
                            "type.");

    for (qsizetype i = 0; i < a.readRules.size(); ++i) {
        const LayoutAReadRule &r = a.readRules[i];
        Access_Rule &rule = project.rules.read[i];
        rule.Slave_ID = QString::number(r.slaveId);
        rule.Type = readTypeText(r.function);
        if (r.function < 1 || r.function > 4)
            notes << QStringLiteral("read rule %1: Modbus function %2 is not one of 1 to 4; it comes back as "
                                    "\"Holding Register\"")
                         .arg(i + 1)
                         .arg(r.function);
        rule.Address_Mod = QString::number(r.address);
        rule.NPoint = QString::number(r.points);
        rule.Address_Profi = QString::number(r.position);
        rule.Swap = yesNo(r.swap == 1);
    }
    for (qsizetype i = 0; i < a.writeRules.size(); ++i) {
        const LayoutAWriteRule &r = a.writeRules[i];
        Access_Rule &rule = project.rules.write[i];
        rule.Slave_ID = QString::number(r.slaveId);
        const int kind = r.kind & 0x7F;
        rule.Type = kind == 1 ? QStringLiteral("Coil Status") : QStringLiteral("Holding Register");
        if (kind != 1 && kind != 3)
            notes << QStringLiteral("write rule %1: point kind %2 is neither 1 nor 3; it comes back as "
                                    "\"Holding Register\"")
                         .arg(i + 1)
                         .arg(kind);
        rule.Address_Mod = QString::number(r.address);
        rule.NPoint = QString::number(r.points);
        rule.Address_Profi = QString::number(r.position);
        rule.ForceF15F16 = yesNo((r.kind & kLayoutAForceMultipleBit) != 0);
        rule.Swap = yesNo(r.swap == 1);
    }
    for (std::uint8_t id : a.diagnosisIds)
        project.diagnosis << QString::number(id);

    if (!a.writeRules.isEmpty())
        notes << QStringLiteral("Force F15/F16 is stored only for a write rule of one point: on every other write "
                                "rule it comes back cleared.");
    if (!a.readRules.isEmpty() || !a.writeRules.isEmpty()) {
        notes << QStringLiteral("Mnemonics are not stored in the image: every rule comes back without one.");
        notes << QStringLiteral("The device runs every rule in its image, so every rule comes back enabled; a rule "
                                "that was disabled in the original project cannot be told apart.");
        notes << QStringLiteral("Poll Time, Max Error, Start Bit, On Change and On CMD are not stored for hardware "
                                "without Ethernet: they come back empty, as a new rule of the editor has them.");
    }

    if (!a.parameters) {
        notes << QStringLiteral("The image has no parameter section: every parameter takes its new-project value.");
        return project;
    }
    const LayoutAParameters &s = *a.parameters;
    setChoiceFromImage(project, Param::Ser_Baud, s.modbusBaudIndex, "Modbus baud rate index");
    setChoiceFromImage(project, Param::Ser_Par, s.parityIndex, "parity index");
    set.setNumber(Param::Ser_TO, QString::number(s.requestTimeoutMs));
    set.setNumber(Param::Ser_CD, QString::number(s.requestDelayMs));
    if (s.serialInterface > 1)
        notes << QStringLiteral("serial interface %1 in the image is neither 0 (RS485) nor 1 (RS232); the project "
                                "takes RS232")
                     .arg(s.serialInterface);
    set.setChoice(Param::Ser_Type, s.serialInterface == 0 ? 1 : 0);
    if (s.framing > 1)
        notes << QStringLiteral("framing %1 in the image is neither 0 nor 1; the project takes Modbus ASCII")
                     .arg(s.framing);
    set.setChoice(Param::Ser_Prot, s.framing == 0 ? 0 : 1);
    notes << QStringLiteral("The image stores only the framing of the protocol: %1 comes back as \"%2\" (\"%3\" "
                            "would give the same bytes).")
                 .arg(s.framing == 0 ? QStringLiteral("RTU framing") : QStringLiteral("ASCII framing"),
                      s.framing == 0 ? QStringLiteral("Modbus RTU") : QStringLiteral("Modbus ASCII"),
                      s.framing == 0 ? QStringLiteral("JBUS\" or \"Binary") : QStringLiteral("ASCII"));
    if (s.framing == 0) {
        if (s.dataBits != 8)
            notes << QStringLiteral("data bits %1 in the image with RTU framing, where the compiler always writes 8")
                         .arg(s.dataBits);
        notes << QStringLiteral("Data bits are stored only with ASCII framing: the project takes 8 data bits.");
    } else {
        if (s.dataBits != 7 && s.dataBits != 8)
            notes << QStringLiteral("data bits %1 in the image are neither 7 nor 8; the project takes 8")
                         .arg(s.dataBits);
        set.setChoice(Param::Ser_DataBits, s.dataBits == 7 ? 0 : 1);
    }
    set.setNumber(Param::Profi_ID, QString::number(s.profibusAddress));
    if (s.profibusBaudIndex != kProfiBaudAutomatic)
        notes << QStringLiteral("PROFIBUS baud rate index %1 in the image; the project always holds \"Auto "
                                "Baudrate\" (10)")
                     .arg(s.profibusBaudIndex);
    set.setNumber(Param::Profi_NB_IN, QString::number(s.inputAreaSize));
    set.setNumber(Param::Profi_NB_OUT, QString::number(s.outputAreaSize));
    setChoiceFromImage(project, Param::Ser_Write_Mode, s.writeMode, "write mode");
    setFlagFromImage(project, Param::Profi_Enable_Error, s.reportSlaveState, "Enable Error/Diagnosis");
    set.setNumber(Param::Profi_Num_Cont_Err, QString::number(s.errorsBeforeSlaveFault));
    setFlagFromImage(project, Param::Profi_Enable_Diagnosis, s.slaveStateInDiagnosis, "Enable PROFIBUS Diagnosis");
    setFlagFromImage(project, Param::Profi_Enable_Cancel_Data, s.clearDataOfFaultySlave, "Enable Cancel Data");
    setFlagFromImage(project, Param::Profi_Diagnosis_Zero, s.diagnosisToZero, "Send Diagnosis to Zero");
    setChoiceFromImage(project, Param::Ser_StopBits, s.stopBitsIndex, "stop bits index");
    setFlagFromImage(project, Param::Profi_Enable_Async_Mod_Req, s.asyncRequestEnabled,
                     "Enable Modbus Asynchronous Request");
    set.setNumber(Param::Profi_Async_Req_Start_IN, QString::number(s.asyncRequestStartIn));
    set.setNumber(Param::Profi_Async_Req_Start_OUT, QString::number(s.asyncRequestStartOut));
    if (s.asyncRequestStartIn == 254 && s.asyncRequestStartOut == 254)
        notes << QStringLiteral("The asynchronous start bytes 254 and 254 come back as 254 and 254; the reserved "
                                "pair %1 and %2 would give the same bytes.")
                     .arg(kReservedAsyncStartIn)
                     .arg(kReservedAsyncStartOut);
    setFlagFromImage(project, Param::Del_Modbus_on_PROFI_error, s.clearModbusOnProfibusError,
                     "Enable Delete Modbus Data on PROFIBUS Error");
    setFlagFromImage(project, Param::Ser_Enable_Modbus_PROFIBUS_Active, s.modbusOnlyWhileProfibusActive,
                     "Enable Modbus only if PROFIBUS is Active");
    setFlagFromImage(project, Param::Profi_Diagnosis_Copy_Array, s.copyDiagnosisToInput, "Enable Copy in Data Array");
    set.setNumber(Param::Profi_Diagnosis_Copy_Array_Position, QString::number(s.copyDiagnosisPosition));
    notes << QStringLiteral("The compiler keeps only the low byte of the PROFIBUS ID Device, Number Byte In, Number "
                            "Byte Out, Number Continuos Error and the asynchronous start bytes: the project holds "
                            "the stored byte.");
    notes << QStringLiteral("Hardware without Ethernet stores no Ethernet settings and no address for the state of "
                            "the Modbus requests: they take their new-project values.");
    return project;
}

QString numberText(std::uint32_t v)
{
    return QString::number(v);
}

void fillRuleB(Access_Rule &rule, const LayoutBRule &r)
{
    rule.Slave_ID = QString::number(r.slaveId);
    rule.Address_Mod = QString::number(r.address);
    rule.NPoint = QString::number(r.points);
    rule.PollTime = numberText(r.pollTimeMs);
    rule.MaxError = numberText(r.maxErrors);
    rule.Address_Profi = QString::number(r.position);
    rule.Bit = QString::number(r.startBit);
    rule.Swap = yesNo(r.flags & kLayoutBFlagSwap);
}

std::optional<ImportedProject> importLayoutB(const ParsedImage &image, QString *error)
{
    using namespace layoutb;
    ImportedProject project;
    project.layout = ImageLayout::B;
    if (!checkTableSize(image.bReads.size(), "read", error) || !checkTableSize(image.bWrites.size(), "write", error))
        return std::nullopt;
    ParameterSet &set = project.parameters;
    QStringList &notes = project.notes;
    notes << image.choices;
    set.setChoice(Param::Hardware_Type, 1);

    for (qsizetype i = 0; i < image.bReads.size(); ++i) {
        const LayoutBRule &r = image.bReads[i];
        Access_Rule &rule = project.rules.read[i];
        fillRuleB(rule, r);
        rule.Type = r.function == 0 ? QString() : readTypeText(r.function);
        if (r.function == 0)
            notes << QStringLiteral("read rule %1 has Modbus function 0 (a type the editor does not offer): its "
                                    "type comes back empty")
                         .arg(i + 1);
    }
    for (qsizetype i = 0; i < image.bWrites.size(); ++i) {
        const LayoutBRule &r = image.bWrites[i];
        Access_Rule &rule = project.rules.write[i];
        fillRuleB(rule, r);
        rule.OnChange = yesNo(r.flags & kLayoutBFlagWriteOnChange);
        switch (r.function) {
        case 5:
        case 15: rule.Type = QStringLiteral("Coil Status"); break;
        case 6:
        case 16: rule.Type = QStringLiteral("Holding Register"); break;
        default:
            rule.Type = QString();
            notes << QStringLiteral("write rule %1 has Modbus function %2 (a type the editor does not offer): its "
                                    "type comes back empty")
                         .arg(i + 1)
                         .arg(r.function);
        }
        // A one-point write with the multiple function needs Force F15/F16;
        // with more points the multiple function is the only one, and the
        // tick changes nothing: it comes back cleared.
        rule.ForceF15F16 = yesNo((r.function == 15 || r.function == 16) && r.points == 1);
    }
    if (!image.bReads.isEmpty() || !image.bWrites.isEmpty())
        notes << QStringLiteral("Mnemonics are not stored in the image: every rule comes back without one. Disabled "
                                "rules are not in the image at all.");
    if (!image.bWrites.isEmpty())
        notes << QStringLiteral("Force F15/F16 changes the image only for a write rule of one point: on every other "
                                "write rule it comes back cleared. On CMD is not stored in any image: it comes back "
                                "empty.");
    // The project's files hold whole numbers up to 2147483647; a larger
    // value in the image cannot have come from a project, and the editor's
    // check will show it.
    auto tooLarge = [&notes](const QString &what, std::uint32_t v) {
        if (v > std::uint32_t(std::numeric_limits<int>::max()))
            notes << QStringLiteral("%1 is %2 in the image, more than a project can hold: the project keeps the "
                                    "number, and the editor's check will refuse it")
                         .arg(what)
                         .arg(v);
    };
    for (qsizetype i = 0; i < image.bReads.size(); ++i) {
        tooLarge(QStringLiteral("the poll time of read rule %1").arg(i + 1), image.bReads[i].pollTimeMs);
        tooLarge(QStringLiteral("the max error of read rule %1").arg(i + 1), image.bReads[i].maxErrors);
    }
    for (qsizetype i = 0; i < image.bWrites.size(); ++i) {
        tooLarge(QStringLiteral("the poll time of write rule %1").arg(i + 1), image.bWrites[i].pollTimeMs);
        tooLarge(QStringLiteral("the max error of write rule %1").arg(i + 1), image.bWrites[i].maxErrors);
    }

    const LayoutBParameters &p = image.b;
    set.setChoice(Param::Ser_Type, p.serialInterface == 1 ? 0 : 1);
    static constexpr std::uint32_t kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    const auto baud = std::find(std::begin(kBauds), std::end(kBauds), p.modbusBaud);
    if (baud == std::end(kBauds))
        notes << QStringLiteral("Modbus baud rate %1 in the image is not in the editor's list; the project takes "
                                "115200")
                     .arg(p.modbusBaud);
    else
        set.setChoice(Param::Ser_Baud, int(baud - std::begin(kBauds)));
    if (p.parity == 1)
        set.setChoice(Param::Ser_Par, 2);
    else if (p.parity == 2)
        set.setChoice(Param::Ser_Par, 1);
    else if (p.parity != 0)
        notes << QStringLiteral("parity %1 in the image is not 0, 1 or 2; the project takes NONE").arg(p.parity);
    if (p.stopBits == 2)
        set.setChoice(Param::Ser_StopBits, 1);
    else if (p.stopBits != 0)
        notes << QStringLiteral("stop bits %1 in the image are neither 0 nor 2; the project takes one stop bit")
                     .arg(p.stopBits);
    set.setNumber(Param::Ser_TO, numberText(p.requestTimeoutMs));
    set.setNumber(Param::Ser_CD, numberText(p.requestDelayMs));
    set.setFlag(Param::Ser_Enable_Modbus_PROFIBUS_Active, p.options & kOptionModbusOnlyWhileProfibusActive);
    set.setNumber(Param::Profi_ID, QString::number(p.profibusAddress));
    set.setNumber(Param::Profi_NB_IN, numberText(p.inputAreaSize));
    set.setNumber(Param::Profi_NB_OUT, numberText(p.outputAreaSize));
    if (p.requestState == 0xFFFFFFFFu) {
        set.setFlag(Param::Profi_Enable_Error, true);
        set.setFlag(Param::Profi_Enable_Diagnosis, true);
        notes << QStringLiteral("The address for the state of the Modbus requests is not stored when the state goes "
                                "into the PROFIBUS diagnosis: it takes its new-project value.");
    } else if (p.requestState != 0) {
        set.setFlag(Param::Profi_Enable_Error, true);
        set.setNumber(Param::Profi_Enable_Error_Address, numberText(p.requestState));
    } else {
        notes << QStringLiteral("The state of the Modbus requests is not reported: Enable Error/Diagnosis comes back "
                                "cleared (ticked with address 0 would give the same bytes).");
    }
    set.setFlag(Param::Profi_Enable_Async_Mod_Req, p.options & kOptionAsyncRequest);
    set.setNumber(Param::Profi_Async_Req_Start_IN, numberText(p.asyncRequestStartIn));
    set.setNumber(Param::Profi_Async_Req_Start_OUT, numberText(p.asyncRequestStartOut));
    const Param ip[] = {Param::Ethernet_IP1, Param::Ethernet_IP2, Param::Ethernet_IP3, Param::Ethernet_IP4};
    const Param sm[] = {Param::Ethernet_SM1, Param::Ethernet_SM2, Param::Ethernet_SM3, Param::Ethernet_SM4};
    const Param gw[] = {Param::Ethernet_GAT1, Param::Ethernet_GAT2, Param::Ethernet_GAT3, Param::Ethernet_GAT4};
    for (int i = 0; i < 4; ++i) {
        set.setNumber(ip[i], QString::number(p.ipAddress[i]));
        set.setNumber(sm[i], QString::number(p.subnetMask[i]));
        set.setNumber(gw[i], QString::number(p.gateway[i]));
    }
    set.setFlag(Param::Ethernet_EN_GAT, p.gatewayUnused == std::array<std::uint8_t, 4>{0, 0, 0, 0});
    notes << QStringLiteral("Hardware with Ethernet does not store the protocol, data bits, write type, PROFIBUS "
                            "baud rate, Number Continuos Error, Enable Cancel Data, Send Diagnosis to Zero, Enable "
                            "Copy in Data Array and its position, Enable Delete Modbus Data on PROFIBUS Error, nor "
                            "the diagnosis slave list: they take their new-project values.");
    return project;
}

} // namespace

std::optional<ParsedImage> parseImage(const QByteArray &data, QString *error)
{
    if (data.isEmpty()) {
        refuse(error, QStringLiteral("the image is empty"));
        return std::nullopt;
    }
    if (allBytes(data, '\xFF') || allBytes(data, '\0')) {
        refuse(error, QStringLiteral("the data holds no configuration (every byte is 0x%1)")
                          .arg(data[0] == '\0' ? QStringLiteral("00") : QStringLiteral("FF")));
        return std::nullopt;
    }
    if (data.size() == kLayoutBImageSize)
        return parseLayoutB(data, error);
    return parseLayoutA(data, error);
}

std::optional<ImportedProject> importImage(const QByteArray &data, QString *error)
{
    const std::optional<ParsedImage> image = parseImage(data, error);
    if (!image)
        return std::nullopt;
    return image->layout == ImageLayout::B ? importLayoutB(*image, error) : importLayoutA(*image, error);
}

QString importReportText(const ImportedProject &project, const QString &source)
{
    QString text = QStringLiteral("Imported from %1 (%2).\n")
                       .arg(source, project.layout == ImageLayout::B ? QStringLiteral("hardware with Ethernet")
                                                                     : QStringLiteral("hardware without Ethernet"));
    text += QStringLiteral("What the image could not give back:\n");
    for (const QString &note : project.notes)
        text += QStringLiteral("- ") + note + QLatin1Char('\n');
    return text;
}

bool writeImportedProject(const QString &projectDir, const ImportedProject &project, const QString &source,
                          QString *error)
{
    const QDir dir(projectDir);
    if (!dir.mkpath(QStringLiteral("bin"))) {
        refuse(error, QStringLiteral("Cannot create %1").arg(QDir::toNativeSeparators(dir.filePath("bin"))));
        return false;
    }
    return saveParGen(dir.filePath(parGenFileName()), project.parameters, error)
           && saveSdoFile(dir.filePath(projectFileName(ProjectFile::Sdo)), project.rules, error)
           && saveDiagnosisFile(dir.filePath(diagnosisFileName()), project.diagnosis, error)
           && writeFileAtomically(dir.filePath(QStringLiteral("IMPORT.txt")),
                                  importReportText(project, source).toUtf8(), error);
}

ProjectImageDocuments importedProjectDocuments(const ImportedProject &project)
{
    ProjectImageDocuments docs;
    docs.parGenFile = parGenFileName();
    docs.parGen = parametersToXml(project.parameters);
    docs.sdoFile = projectFileName(ProjectFile::Sdo);
    docs.sdo = sdoDocument(project.rules);
    docs.diagnosisFile = diagnosisFileName();
    if (project.layout == ImageLayout::A) {
        std::optional<XmlDocument> doc = parseXml(diagnosisXml(project.diagnosis), nullptr);
        if (doc)
            docs.diagnosis = std::move(doc->root);
    }
    return docs;
}

} // namespace sintaro
