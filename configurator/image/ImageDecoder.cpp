#include "ImageDecoder.h"

#include "ImageFields.h"
#include "ImageLayouts.h"

#include <QTextStream>

namespace sintaro {
namespace {

// Bounds-checked little-endian reads; an image may be any file a user points at.
using ByteReader = ImageByteReader;

QString hex(std::uint32_t v, int digits)
{
    return QStringLiteral("0x%1").arg(v, digits, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("0X"),
                                                                                         QStringLiteral("0x"));
}

QString choice(std::uint32_t index, const QStringList &names)
{
    const QString name = index < std::uint32_t(names.size()) ? names[int(index)] : QStringLiteral("not in the list");
    return QStringLiteral("%1 (%2)").arg(index).arg(name);
}

QString onOff(std::uint32_t v)
{
    if (v == 0)
        return QStringLiteral("0 (off)");
    if (v == 1)
        return QStringLiteral("1 (on)");
    return QStringLiteral("%1 (neither 0 nor 1)").arg(v);
}

const QStringList kBaudNames = {QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),
                                QStringLiteral("9600"),  QStringLiteral("19200"), QStringLiteral("38400"),
                                QStringLiteral("57600"), QStringLiteral("115200")};
const QStringList kProfibusBaudNames = {
    QStringLiteral("9600"),   QStringLiteral("19200"), QStringLiteral("45.45K"), QStringLiteral("93.75K"),
    QStringLiteral("187.5K"), QStringLiteral("500K"),  QStringLiteral("1.5M"),   QStringLiteral("3.0M"),
    QStringLiteral("6.0M"),   QStringLiteral("12M"),   QStringLiteral("Auto Baudrate")};

QString readFunctionName(std::uint32_t f)
{
    switch (f) {
    case 1: return QStringLiteral("1 (coil status)");
    case 2: return QStringLiteral("2 (input status)");
    case 3: return QStringLiteral("3 (holding register)");
    case 4: return QStringLiteral("4 (input register)");
    default: return QStringLiteral("%1 (not a read function)").arg(f);
    }
}

QString functionNameB(std::uint32_t f)
{
    switch (f) {
    case 0: return QStringLiteral("0 (unknown type)");
    case 1: return QStringLiteral("1 (read coils)");
    case 2: return QStringLiteral("2 (read inputs)");
    case 3: return QStringLiteral("3 (read holding registers)");
    case 4: return QStringLiteral("4 (read input registers)");
    case 5: return QStringLiteral("5 (write one coil)");
    case 6: return QStringLiteral("6 (write one register)");
    case 15: return QStringLiteral("15 (write coils)");
    case 16: return QStringLiteral("16 (write registers)");
    default: return QStringLiteral("%1 (not a known function)").arg(f);
    }
}

QString bytesHex(const ByteReader &r, qsizetype offset, qsizetype count)
{
    QStringList parts;
    for (qsizetype i = 0; i < count; ++i)
        parts << QStringLiteral("%1").arg(r.u8(offset + i), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

// ---------------------------------------------------------------- layout A

void describeA(const QByteArray &image, QTextStream &out, QStringList &problems)
{
    const ByteReader r(image);
    out << "layout: A (hardware without Ethernet)\n";
    out << "size: " << image.size() << " bytes\n";
    if (!r.has(0, kLayoutAHeaderSize)) {
        problems << QStringLiteral("the image is shorter than its 16-byte header");
        return;
    }
    const std::uint32_t readOffset = r.u32(0);
    const std::uint32_t idOffset = r.u32(4);
    const std::uint32_t bitmapOffset = r.u32(8);
    const std::uint32_t parameterOffset = r.u32(12);
    out << "header:\n"
        << "  read rule list offset: " << readOffset << "\n"
        << "  diagnosis ID list offset: " << idOffset << "\n"
        << "  diagnosis bitmap offset: " << bitmapOffset << "\n"
        << "  parameter section offset: " << parameterOffset << "\n";

    // The header must describe exactly this file, or nothing after it can be trusted.
    if (readOffset != kLayoutAHeaderSize)
        problems << QStringLiteral("the read rule list offset is %1, not 16").arg(readOffset);
    if (idOffset < kLayoutAHeaderSize || (idOffset - kLayoutAHeaderSize) % kLayoutARuleSize != 0)
        problems << QStringLiteral("the diagnosis ID list offset %1 is not 16 + 7 x rules").arg(idOffset);
    if (bitmapOffset < idOffset)
        problems << QStringLiteral("the diagnosis bitmap offset %1 lies before the ID list").arg(bitmapOffset);
    if (std::uint64_t(parameterOffset) != std::uint64_t(bitmapOffset) + kLayoutABitmapSize)
        problems << QStringLiteral("the parameter section offset %1 is not the bitmap offset + 32").arg(parameterOffset);
    const bool hasParameters = std::uint64_t(image.size()) == std::uint64_t(parameterOffset) + kLayoutAParameterSize;
    if (!hasParameters && std::uint64_t(image.size()) != parameterOffset)
        problems << QStringLiteral("the size %1 is neither the parameter section offset %2 nor that offset + 33")
                        .arg(image.size())
                        .arg(parameterOffset);
    if (!problems.isEmpty())
        return;

    const int ruleCount = int((idOffset - kLayoutAHeaderSize) / kLayoutARuleSize);
    const int idCount = int(bitmapOffset - idOffset);
    int readCount = -1;
    if (hasParameters) {
        const qsizetype p = parameterOffset;
        const int r12 = int(r.u16(p + 12));
        const int w14 = int(r.u16(p + 14));
        const int d21 = int(r.u8(p + 21));
        if (r12 + w14 != ruleCount)
            problems << QStringLiteral("R %1 + W %2 in the parameter section do not match the %3 rule records")
                            .arg(r12)
                            .arg(w14)
                            .arg(ruleCount);
        else
            readCount = r12;
        if (d21 != idCount)
            problems << QStringLiteral("D %1 in the parameter section does not match the %2 diagnosis IDs")
                            .arg(d21)
                            .arg(idCount);
    }

    if (readCount >= 0) {
        out << "read rules: " << readCount << "\n";
        for (int i = 0; i < readCount; ++i) {
            const qsizetype o = kLayoutAHeaderSize + qsizetype(i) * kLayoutARuleSize;
            out << "  read " << (i + 1) << ": slave ID " << r.u8(o) << ", function " << readFunctionName(r.u8(o + 1))
                << ", address " << r.u16(o + 2) << ", points " << r.u8(o + 4) << ", position " << r.u8(o + 5)
                << ", swap " << r.u8(o + 6) << "\n";
        }
        out << "write rules: " << (ruleCount - readCount) << "\n";
        for (int i = readCount; i < ruleCount; ++i) {
            const qsizetype o = kLayoutAHeaderSize + qsizetype(i) * kLayoutARuleSize;
            const std::uint32_t kindByte = r.u8(o + 5);
            const std::uint32_t kind = kindByte & 0x7F;
            const QString kindName = kind == 1   ? QStringLiteral("coil status")
                                     : kind == 3 ? QStringLiteral("holding register")
                                                 : QStringLiteral("not a write kind");
            out << "  write " << (i - readCount + 1) << ": slave ID " << r.u8(o) << ", address " << r.u16(o + 1)
                << ", points " << r.u8(o + 3) << ", position " << r.u8(o + 4) << ", kind byte " << hex(kindByte, 2)
                << " (" << kind << " " << kindName << ", force F15/F16 " << ((kindByte & 0x80) ? "yes" : "no")
                << "), swap " << r.u8(o + 6) << "\n";
        }
    } else {
        // Without the parameter section nothing tells where the read list ends.
        out << "rule records (read and write; the split is in the parameter section): " << ruleCount << "\n";
        for (int i = 0; i < ruleCount; ++i) {
            const qsizetype o = kLayoutAHeaderSize + qsizetype(i) * kLayoutARuleSize;
            out << "  record " << (i + 1) << ": " << bytesHex(r, o, kLayoutARuleSize) << "\n";
        }
    }

    out << "diagnosis IDs: " << idCount << "\n";
    std::array<std::uint8_t, kLayoutABitmapSize> expectedBitmap{};
    if (idCount > 0) {
        QStringList ids;
        for (int i = 0; i < idCount; ++i) {
            const std::uint32_t id = r.u8(idOffset + i);
            ids << QString::number(id);
            expectedBitmap[id / 8] |= std::uint8_t(1u << (id % 8));
        }
        out << "  " << ids.join(QStringLiteral(", ")) << "\n";
    }
    out << "diagnosis bitmap: " << bytesHex(r, bitmapOffset, kLayoutABitmapSize) << "\n";
    QStringList bits;
    bool bitmapMatches = true;
    for (int n = 0; n < 256; ++n) {
        const bool set = (r.u8(bitmapOffset + n / 8) >> (n % 8)) & 1u;
        if (set)
            bits << QString::number(n);
        if (set != bool((expectedBitmap[n / 8] >> (n % 8)) & 1u))
            bitmapMatches = false;
    }
    out << "  IDs set: " << (bits.isEmpty() ? QStringLiteral("none") : bits.join(QStringLiteral(", "))) << "\n";
    if (!bitmapMatches)
        problems << QStringLiteral("the diagnosis bitmap does not match the diagnosis ID list");

    if (!hasParameters) {
        out << "parameter section: none (the project had no ParGen.xml)\n";
        return;
    }
    const qsizetype p = parameterOffset;
    const std::uint32_t framing = r.u8(p + 7);
    // 254 in both places is what the reserved pair of start values compiles to.
    const QString reserved = (r.u8(p + 25) == 254 && r.u8(p + 26) == 254) ? QStringLiteral(" (reserved pair)")
                                                                          : QString();
    out << "parameter section:\n"
        << "  +0 Ser_Baud, Modbus baud rate index: " << choice(r.u8(p + 0), kBaudNames) << "\n"
        << "  +1 Ser_Par, parity index: "
        << choice(r.u8(p + 1), {QStringLiteral("none"), QStringLiteral("even"), QStringLiteral("odd")}) << "\n"
        << "  +2 Ser_TO, request time-out: " << r.u16(p + 2) << " ms\n"
        << "  +4 Ser_CD, delay between requests: " << r.u16(p + 4) << " ms\n"
        << "  +6 Ser_Type, serial interface: "
        << (r.u8(p + 6) == 1 ? QStringLiteral("1 (RS232)")
                              : r.u8(p + 6) == 0 ? QStringLiteral("0 (RS485)") : QString::number(r.u8(p + 6)))
        << "\n"
        << "  +7 Ser_Prot, framing: "
        << (framing == 0 ? QStringLiteral("0 (binary, RTU)")
                         : framing == 1 ? QStringLiteral("1 (ASCII)") : QString::number(framing))
        << "\n"
        << "  +8 Profi_ID, PROFIBUS station address: " << r.u8(p + 8) << "\n"
        << "  +9 Profi_Baud, PROFIBUS baud rate index: " << choice(r.u8(p + 9), kProfibusBaudNames) << "\n"
        << "  +10 Profi_NB_IN, input area size: " << r.u8(p + 10) << " bytes\n"
        << "  +11 Profi_NB_OUT, output area size: " << r.u8(p + 11) << " bytes\n"
        << "  +12 R, read rules: " << r.u16(p + 12) << "\n"
        << "  +14 W, write rules: " << r.u16(p + 14) << "\n"
        << "  +16 Ser_Write_Mode, write mode: "
        << choice(r.u8(p + 16), {QStringLiteral("write on change"), QStringLiteral("cyclic write")}) << "\n"
        << "  +17 Profi_Enable_Error, report the slaves' state: " << onOff(r.u8(p + 17)) << "\n"
        << "  +18 Profi_Num_Cont_Err, errors before a slave is in error: " << r.u8(p + 18) << "\n"
        << "  +19 Profi_Enable_Diagnosis, slaves' state in the diagnosis: " << onOff(r.u8(p + 19)) << "\n"
        << "  +20 Profi_Enable_Cancel_Data, clear the data of a slave in error: " << onOff(r.u8(p + 20)) << "\n"
        << "  +21 D, diagnosis IDs: " << r.u8(p + 21) << "\n"
        << "  +22 Profi_Diagnosis_Zero, diagnosis data to zero: " << onOff(r.u8(p + 22)) << "\n"
        << "  +23 Ser_StopBits, stop bits index: "
        << choice(r.u8(p + 23), {QStringLiteral("one"), QStringLiteral("two")}) << "\n"
        << "  +24 Profi_Enable_Async_Mod_Req, asynchronous request: " << onOff(r.u8(p + 24)) << "\n"
        << "  +25 Profi_Async_Req_Start_IN, asynchronous request in the input area: " << r.u8(p + 25) << reserved
        << "\n"
        << "  +26 Profi_Async_Req_Start_OUT, asynchronous request in the output area: " << r.u8(p + 26) << reserved
        << "\n"
        << "  +27 Del_Modbus_on_PROFI_error, clear the Modbus data while PROFIBUS is in error: "
        << onOff(r.u8(p + 27)) << "\n"
        << "  +28 Ser_Enable_Modbus_PROFIBUS_Active, Modbus only while PROFIBUS is active: " << onOff(r.u8(p + 28))
        << "\n"
        << "  +29 Ser_DataBits, data bits: " << r.u8(p + 29) << "\n"
        << "  +30 Profi_Diagnosis_Copy_Array, copy the diagnosis into the input area: " << onOff(r.u8(p + 30)) << "\n"
        << "  +31 Profi_Diagnosis_Copy_Array_Position, position of that copy: " << r.u16(p + 31) << "\n";
}

// ---------------------------------------------------------------- layout B

void describeB(const QByteArray &image, QTextStream &out, QStringList &problems)
{
    using namespace layoutb;
    const ByteReader r(image);
    out << "layout: B (hardware with Ethernet)\n";
    out << "size: " << image.size() << " bytes\n";
    if (image.size() != kLayoutBImageSize) {
        problems << QStringLiteral("the image is %1 bytes; layout B is always %2").arg(image.size()).arg(kLayoutBImageSize);
        return;
    }
    const qsizetype b = kLayoutBRuleTableSize;
    const std::uint32_t inUse = r.u32(b + kRulesInUse);
    out << "rule records in use: " << inUse << "\n";
    if (inUse > std::uint32_t(kLayoutBRuleCount)) {
        problems << QStringLiteral("%1 rule records in use; the table has %2").arg(inUse).arg(kLayoutBRuleCount);
        return;
    }
    for (int k = 0; k < int(inUse); ++k) {
        const qsizetype o = qsizetype(k) * kLayoutBRuleSize;
        const std::uint32_t function = r.u8(o + 9);
        const std::uint32_t flags = r.u8(o + 31);
        const QString kind = (function >= 1 && function <= 4)                                    ? QStringLiteral("read")
                             : (function == 5 || function == 6 || function == 15 || function == 16) ? QStringLiteral("write")
                                                                                                   : QStringLiteral("unknown");
        QStringList flagNames;
        if (flags & kLayoutBFlagWriteOnChange)
            flagNames << QStringLiteral("write on change");
        if (flags & kLayoutBFlagSwap)
            flagNames << QStringLiteral("swap");
        if (flags & ~std::uint32_t(kLayoutBFlagWriteOnChange | kLayoutBFlagSwap))
            flagNames << QStringLiteral("undefined bits");
        out << "  record " << k << ": " << kind << ", position " << r.u16(o) << ", start bit " << r.u16(o + 2)
            << ", poll time " << r.u32(o + 4) << " ms, slave ID " << r.u8(o + 8) << ", function "
            << functionNameB(function) << ", address " << r.u16(o + 10) << ", points " << r.u16(o + 12)
            << ", max errors " << r.u32(o + 24) << ", byte count " << r.u8(o + 30) << ", flags " << hex(flags, 2)
            << " (" << (flagNames.isEmpty() ? QStringLiteral("none") : flagNames.join(QStringLiteral(", ")))
            << ")\n";
        for (qsizetype z : {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 28, 29}) {
            if (r.u8(o + z) != 0) {
                problems << QStringLiteral("record %1: byte %2 is %3, not 0").arg(k).arg(z).arg(r.u8(o + z));
                break;
            }
        }
    }
    int firstNonZero = -1;
    for (qsizetype i = qsizetype(inUse) * kLayoutBRuleSize; i < kLayoutBRuleTableSize; ++i) {
        if (r.u8(i) != 0) {
            firstNonZero = int(i / kLayoutBRuleSize);
            break;
        }
    }
    if (int(inUse) < kLayoutBRuleCount) {
        out << "records " << inUse << " to " << (kLayoutBRuleCount - 1) << ": "
            << (firstNonZero < 0 ? "all zero" : "not all zero") << "\n";
        if (firstNonZero >= 0)
            problems << QStringLiteral("record %1 lies after the records in use but is not all zero").arg(firstNonZero);
    }

    auto ip = [&](int offset) {
        return QStringLiteral("%1.%2.%3.%4")
            .arg(r.u8(b + offset))
            .arg(r.u8(b + offset + 1))
            .arg(r.u8(b + offset + 2))
            .arg(r.u8(b + offset + 3));
    };
    auto fixed = [&](int offset, std::uint32_t value, std::uint32_t expected) {
        if (value != expected)
            problems << QStringLiteral("parameter block offset %1 holds %2, not the fixed %3")
                            .arg(offset)
                            .arg(value)
                            .arg(expected);
        return QString::number(value) + (value == expected ? QString() : QStringLiteral(" (expected %1)").arg(expected));
    };
    auto parityName = [](std::uint32_t v) {
        return v == 0   ? QStringLiteral("0 (none)")
               : v == 1 ? QStringLiteral("1 (odd)")
               : v == 2 ? QStringLiteral("2 (even)")
                        : QStringLiteral("%1 (not a parity)").arg(v);
    };
    auto stopName = [](std::uint32_t v) {
        return v == 0   ? QStringLiteral("0 (one)")
               : v == 2 ? QStringLiteral("2 (two)")
                        : QStringLiteral("%1 (not a stop-bit setting)").arg(v);
    };
    const std::uint32_t options = r.u16(b + kOptions);
    QStringList optionNames;
    if (options & kOptionModbusOnlyWhileProfibusActive)
        optionNames << QStringLiteral("Modbus only while PROFIBUS is active");
    if (options & kOptionSlaveStateInDiagnosis)
        optionNames << QStringLiteral("slaves' state in the diagnosis");
    if (options & kOptionAsyncRequest)
        optionNames << QStringLiteral("asynchronous request");
    if (options & ~std::uint32_t(kOptionModbusOnlyWhileProfibusActive | kOptionSlaveStateInDiagnosis
                                 | kOptionAsyncRequest))
        optionNames << QStringLiteral("undefined bits");
    const std::uint32_t state = r.u32(b + kRequestState);
    const QString stateText = state == 0            ? QStringLiteral("0 (not reported)")
                              : state == 0xFFFFFFFFu ? QStringLiteral("0xFFFFFFFF (in the PROFIBUS diagnosis)")
                                                     : QStringLiteral("%1 (byte of the input area)").arg(state);
    const QString gatewayFlag = bytesHex(r, b + kGatewayUnused, 4);
    const QString gatewayText =
        gatewayFlag == QLatin1String("00 00 00 00")   ? QStringLiteral("00 00 00 00 (gateway used)")
        : gatewayFlag == QLatin1String("FF FF FF FF") ? QStringLiteral("FF FF FF FF (gateway not used)")
                                                      : gatewayFlag + QStringLiteral(" (neither)");

    out << "parameter block (file offset " << b << "):\n"
        << "  +0 fixed: " << fixed(kFixed125000, r.u32(b + kFixed125000), 125000) << "\n"
        << "  +12 Ser_Baud, Modbus baud rate: " << r.u32(b + kBaud) << "\n"
        << "  +16 data bits: " << fixed(kDataBits, r.u16(b + kDataBits), 8) << "\n"
        << "  +18 Ser_Par, parity: " << parityName(r.u16(b + kParity)) << "\n"
        << "  +20 Ser_StopBits, stop bits: " << stopName(r.u32(b + kStopBits)) << "\n"
        << "  +32 Ser_TO, request time-out: " << r.u32(b + kTimeout) << " ms\n"
        << "  +36 Ser_CD, delay between requests: " << r.u32(b + kDelay) << " ms\n"
        << "  +40 Ethernet_IP, IP address: " << ip(kIp) << "\n"
        << "  +44 Ethernet_SM, subnet mask: " << ip(kMask) << "\n"
        << "  +48 Ethernet_GAT, default gateway: " << ip(kGateway) << "\n"
        << "  +52 fixed: " << fixed(kFixed10000, r.u16(b + kFixed10000), 10000) << "\n"
        << "  +54 fixed: " << fixed(kFixed10001a, r.u16(b + kFixed10001a), 10001) << "\n"
        << "  +56 fixed: " << fixed(kFixed10001b, r.u16(b + kFixed10001b), 10001) << "\n"
        << "  +58 option bits: " << hex(options, 4) << " ("
        << (optionNames.isEmpty() ? QStringLiteral("none") : optionNames.join(QStringLiteral(", "))) << ")\n"
        << "  +60 Modbus baud rate (copy): " << fixed(kBaudCopy, r.u32(b + kBaudCopy), r.u32(b + kBaud)) << "\n"
        << "  +64 data bits (copy): " << fixed(kDataBitsCopy, r.u16(b + kDataBitsCopy), 8) << "\n"
        << "  +66 parity (copy): " << fixed(kParityCopy, r.u16(b + kParityCopy), r.u16(b + kParity)) << "\n"
        << "  +68 stop bits (copy): " << fixed(kStopBitsCopy, r.u32(b + kStopBitsCopy), r.u32(b + kStopBits)) << "\n"
        << "  +72 rule records in use: " << inUse << "\n"
        << "  +97 Ser_Type, serial interface: "
        << (r.u8(b + kSerialInterface) == 1   ? QStringLiteral("1 (RS232)")
            : r.u8(b + kSerialInterface) == 0 ? QStringLiteral("0 (RS485)")
                                               : QString::number(r.u8(b + kSerialInterface)))
        << "\n"
        << "  +116 Profi_NB_OUT, output area size: " << r.u32(b + kOutputSize) << " bytes\n"
        << "  +120 Profi_NB_IN, input area size: " << r.u32(b + kInputSize) << " bytes\n"
        << "  +129 Profi_ID, PROFIBUS station address: " << r.u8(b + kProfibusAddress) << "\n"
        << "  +196 fixed: " << fixed(kFixed409600, r.u32(b + kFixed409600), 409600) << "\n"
        << "  +300 state of the Modbus requests: " << stateText << "\n"
        << "  +312 Ethernet_EN_GAT: " << gatewayText << "\n"
        << "  +592 Profi_Async_Req_Start_IN, asynchronous request in the input area: " << r.u32(b + kAsyncIn) << "\n"
        << "  +596 Profi_Async_Req_Start_OUT, asynchronous request in the output area: " << r.u32(b + kAsyncOut)
        << "\n";

    const std::uint32_t stored = r.u32(b + kChecksum);
    const std::uint32_t computed = layoutBChecksum(image.constData() + b);
    out << "  +2044 checksum: " << stored << " (" << hex(stored, 8) << "), "
        << (stored == computed ? QStringLiteral("correct") : QStringLiteral("WRONG, the bytes add up to %1").arg(computed))
        << "\n";
    if (stored != computed)
        problems << QStringLiteral("the checksum is %1 but the parameter block adds up to %2").arg(stored).arg(computed);

    // Every byte the layout does not name must be zero.
    static const std::pair<int, int> kDefined[] = {
        {0, 4},   {12, 4},  {16, 2},  {18, 2},  {20, 4},  {32, 4},  {36, 4},  {40, 4},  {44, 4},
        {48, 4},  {52, 2},  {54, 2},  {56, 2},  {58, 2},  {60, 4},  {64, 2},  {66, 2},  {68, 4},
        {72, 4},  {97, 1},  {116, 4}, {120, 4}, {129, 1}, {196, 4}, {300, 4}, {312, 4}, {592, 4},
        {596, 4}, {2044, 4}};
    std::array<bool, kLayoutBParameterSize> defined{};
    for (const auto &[offset, width] : kDefined) {
        for (int i = 0; i < width; ++i)
            defined[offset + i] = true;
    }
    QStringList stray;
    for (int i = 0; i < kLayoutBParameterSize; ++i) {
        if (!defined[i] && r.u8(b + i) != 0)
            stray << QString::number(i);
    }
    out << "  other bytes: " << (stray.isEmpty() ? QStringLiteral("all zero") : QStringLiteral("not zero at ") + stray.join(QStringLiteral(", ")))
        << "\n";
    if (!stray.isEmpty())
        problems << QStringLiteral("parameter block bytes outside the layout are not zero");
}

} // namespace

ImageLayout guessImageLayout(qsizetype size)
{
    return size == kLayoutBImageSize ? ImageLayout::B : ImageLayout::A;
}

ImageDescription describeImage(const QByteArray &image, std::optional<ImageLayout> layout)
{
    ImageDescription d;
    d.layout = layout.value_or(guessImageLayout(image.size()));
    QTextStream out(&d.text);
    if (d.layout == ImageLayout::A)
        describeA(image, out, d.problems);
    else
        describeB(image, out, d.problems);
    // Whatever the table of the layout's fields finds that no compile gives.
    QString error;
    const std::optional<ParsedImage> parsed = parseImage(image, &error);
    if (parsed && parsed->layout == d.layout) {
        for (const QString &line : fieldContradictions(image.left(parsed->length), *parsed)) {
            if (!d.problems.contains(line))
                d.problems << line;
        }
    }
    if (!d.problems.isEmpty()) {
        out << "problems:\n";
        for (const QString &p : d.problems)
            out << "  " << p << "\n";
    }
    out.flush();
    return d;
}

} // namespace sintaro
