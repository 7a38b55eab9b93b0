#pragma once
// The two layouts of the configuration image bank.bin as plain data. The
// converter's firmware reads these bytes as they are; where each field lies
// is the table of fields' (ImageFields.h), which writes each structure
// little-endian, byte for byte (serializeImage).
#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>
#include <optional>

namespace sintaro {

// Layout A for hardware without Ethernet, layout B for hardware with it.
enum class ImageLayout { A, B };

// Reads the little-endian fields of an image; the caller asks `has` before
// reading past what it already checked.
class ImageByteReader {
public:
    explicit ImageByteReader(const QByteArray &data) : m_data(data) {}
    bool has(qsizetype offset, qsizetype width) const
    {
        return offset >= 0 && width >= 0 && offset + width <= m_data.size();
    }
    std::uint32_t u8(qsizetype offset) const { return static_cast<std::uint8_t>(m_data[offset]); }
    std::uint32_t u16(qsizetype offset) const { return u8(offset) | (u8(offset + 1) << 8); }
    std::uint32_t u32(qsizetype offset) const { return u16(offset) | (u16(offset + 2) << 16); }
    qsizetype size() const { return m_data.size(); }

private:
    const QByteArray &m_data;
};

// ---------------------------------------------------------------- layout A
// Hardware without Ethernet (and every hardware type other than 1): a
// variable-length image of header, read rules, write rules, diagnosis IDs,
// diagnosis bitmap and a compact parameter section.

inline constexpr int kLayoutAHeaderSize = 16;
inline constexpr int kLayoutARuleSize = 7;
inline constexpr int kLayoutABitmapSize = 32;
inline constexpr int kLayoutAParameterSize = 33;

// The converter without Ethernet keeps its configuration image in a memory
// area of this many bytes (area 1 of the serial update); a longer layout A
// image cannot be loaded into it.
inline constexpr int kLayoutAConfigurationAreaBytes = 16384;

// Read rule record, 7 bytes: slave, function, address, points, position, swap.
struct LayoutAReadRule {
    std::uint8_t slaveId = 0;
    std::uint8_t function = 0; // 1 coils, 2 inputs, 3 holding registers, 4 input registers
    std::uint16_t address = 0;
    std::uint8_t points = 0;
    std::uint8_t position = 0;
    std::uint8_t swap = 0;
};

// Write rule record, 7 bytes; its fields lie in another order than a read
// record's: slave, address, points, position, kind, swap.
struct LayoutAWriteRule {
    std::uint8_t slaveId = 0;
    std::uint16_t address = 0;
    std::uint8_t points = 0;
    std::uint8_t position = 0;
    std::uint8_t kind = 0; // bits 0-6: 1 coils, 3 holding registers; bit 7: force function 15/16
    std::uint8_t swap = 0;
};

inline constexpr std::uint8_t kLayoutAForceMultipleBit = 0x80;

// The function the converter sends for a layout A write record: 5 (one
// coil) or 6 (one register), 15 or 16 for several points or when the kind
// forces them.
inline int layoutAWriteFunction(const LayoutAWriteRule &r)
{
    const bool several = r.points != 1 || (r.kind & kLayoutAForceMultipleBit) != 0;
    const bool coils = (r.kind & 0x7F) == 1;
    return coils ? (several ? 15 : 5) : (several ? 16 : 6);
}

// Parameter section, 33 bytes. The rule and ID counts are not kept here:
// the image writes them from its own lists, so they can never disagree.
struct LayoutAParameters {
    std::uint8_t modbusBaudIndex = 0;         // 0 1200 ... 7 115200
    std::uint8_t parityIndex = 0;             // 0 none, 1 even, 2 odd
    std::uint16_t requestTimeoutMs = 0;
    std::uint16_t requestDelayMs = 0;
    std::uint8_t serialInterface = 0;         // 1 RS232, 0 RS485
    std::uint8_t framing = 0;                 // 0 binary (RTU), 1 ASCII
    std::uint8_t profibusAddress = 0;
    std::uint8_t profibusBaudIndex = 0;
    std::uint8_t inputAreaSize = 0;
    std::uint8_t outputAreaSize = 0;
    std::uint8_t writeMode = 0;               // 0 on change, 1 cyclic
    std::uint8_t reportSlaveState = 0;
    std::uint8_t errorsBeforeSlaveFault = 3;
    std::uint8_t slaveStateInDiagnosis = 0;
    std::uint8_t clearDataOfFaultySlave = 0;
    std::uint8_t diagnosisToZero = 0;
    std::uint8_t stopBitsIndex = 0;           // 0 one, 1 two
    std::uint8_t asyncRequestEnabled = 0;
    std::uint8_t asyncRequestStartIn = 0;
    std::uint8_t asyncRequestStartOut = 0;
    std::uint8_t clearModbusOnProfibusError = 0;
    std::uint8_t modbusOnlyWhileProfibusActive = 0;
    std::uint8_t dataBits = 8;                // 7 or 8
    std::uint8_t copyDiagnosisToInput = 0;
    std::uint16_t copyDiagnosisPosition = 100;
};

struct LayoutAImage {
    QList<LayoutAReadRule> readRules;
    QList<LayoutAWriteRule> writeRules;
    QList<std::uint8_t> diagnosisIds;
    // Absent when the project has no ParGen.xml: the image then ends after the bitmap.
    std::optional<LayoutAParameters> parameters;

    // 81 + 7 x (R + W) + D bytes, or 48 + ... without parameters.
    qsizetype size() const;
    std::array<std::uint8_t, kLayoutABitmapSize> diagnosisBitmap() const;
};

// ---------------------------------------------------------------- layout B
// Hardware with Ethernet: 512 rule records of 32 bytes, then a 2048-byte
// parameter block closed by a checksum. Always 18432 bytes.

inline constexpr int kLayoutBRuleCount = 512;
inline constexpr int kLayoutBRuleSize = 32;
inline constexpr int kLayoutBRuleTableSize = kLayoutBRuleCount * kLayoutBRuleSize; // 16384
inline constexpr int kLayoutBParameterSize = 2048;
inline constexpr int kLayoutBImageSize = kLayoutBRuleTableSize + kLayoutBParameterSize; // 18432

inline constexpr std::uint8_t kLayoutBFlagWriteOnChange = 0x01;
inline constexpr std::uint8_t kLayoutBFlagSwap = 0x08;

struct LayoutBRule {
    std::uint16_t position = 0;  // first byte in the input (read) or output (write) area
    std::uint16_t startBit = 0;
    std::uint32_t pollTimeMs = 0;
    std::uint8_t slaveId = 0;
    std::uint8_t function = 0;   // 1-4 read, 5/6/15/16 write, 0 unknown type
    std::uint16_t address = 0;
    std::uint16_t points = 0;
    std::uint32_t maxErrors = 0; // 0: polling is never blocked
    std::uint8_t byteCount = 0;  // read rules: bytes in the input area; write rules: 0
    std::uint8_t flags = 0;
};

// Offsets inside the parameter block, as the table of fields lays them out.
namespace layoutb {
inline constexpr int kFixed125000 = 0;
inline constexpr int kBaud = 12;
inline constexpr int kDataBits = 16;
inline constexpr int kParity = 18;
inline constexpr int kStopBits = 20;
inline constexpr int kTimeout = 32;
inline constexpr int kDelay = 36;
inline constexpr int kIp = 40;
inline constexpr int kMask = 44;
inline constexpr int kGateway = 48;
inline constexpr int kFixed10000 = 52;
inline constexpr int kFixed10001a = 54;
inline constexpr int kFixed10001b = 56;
inline constexpr int kOptions = 58;
inline constexpr int kBaudCopy = 60;
inline constexpr int kDataBitsCopy = 64;
inline constexpr int kParityCopy = 66;
inline constexpr int kStopBitsCopy = 68;
inline constexpr int kRulesInUse = 72;
inline constexpr int kSerialInterface = 97;
inline constexpr int kOutputSize = 116;
inline constexpr int kInputSize = 120;
inline constexpr int kProfibusAddress = 129;
inline constexpr int kFixed409600 = 196;
inline constexpr int kRequestState = 300;
inline constexpr int kGatewayUnused = 312;
inline constexpr int kAsyncIn = 592;
inline constexpr int kAsyncOut = 596;
inline constexpr int kChecksum = 2044;

// The block's fixed values and the fields that repeat others, as the table
// of fields (ImageFields.h) lays them out.
struct FixedValue {
    int offset;
    int width;
    std::uint32_t value;
};
inline constexpr FixedValue kFixedValues[] = {
    {kFixed125000, 4, 125000}, {kDataBits, 2, 8},      {kFixed10000, 2, 10000}, {kFixed10001a, 2, 10001},
    {kFixed10001b, 2, 10001},  {kDataBitsCopy, 2, 8}, {kFixed409600, 4, 409600},
};
struct CopiedField {
    int offset;
    int width;
    int original;
};
inline constexpr CopiedField kCopiedFields[] = {{kBaudCopy, 4, kBaud}, {kParityCopy, 2, kParity}, {kStopBitsCopy, 4, kStopBits}};

inline constexpr std::uint16_t kOptionModbusOnlyWhileProfibusActive = 0x0008;
inline constexpr std::uint16_t kOptionSlaveStateInDiagnosis = 0x0100;
inline constexpr std::uint16_t kOptionAsyncRequest = 0x0200;
} // namespace layoutb

// The parameter block's variable fields. The defaults are the start values
// a compile begins with; the fixed values come from the table of fields.
struct LayoutBParameters {
    std::uint32_t modbusBaud = 9600;
    std::uint16_t parity = 0;     // 0 none, 1 odd, 2 even
    std::uint32_t stopBits = 0;   // 0 one, 2 two
    std::uint32_t requestTimeoutMs = 0;
    std::uint32_t requestDelayMs = 0;
    std::array<std::uint8_t, 4> ipAddress{192, 168, 2, 205};
    std::array<std::uint8_t, 4> subnetMask{255, 255, 255, 0};
    std::array<std::uint8_t, 4> gateway{255, 255, 255, 255};
    std::uint16_t options = 0;
    std::uint8_t serialInterface = 0; // 1 RS232, 0 RS485
    std::uint32_t outputAreaSize = 0;
    std::uint32_t inputAreaSize = 0;
    std::uint8_t profibusAddress = 0;
    std::uint32_t requestState = 0; // 0 not reported, 0xFFFFFFFF in the diagnosis, else a byte position
    std::array<std::uint8_t, 4> gatewayUnused{0, 0, 0, 0};
    std::uint32_t asyncRequestStartIn = 0;
    std::uint32_t asyncRequestStartOut = 0;
};

struct LayoutBImage {
    QList<LayoutBRule> rules; // at most 512; the records in use
    LayoutBParameters parameters;
};

// Sum of bytes 0 to 2043 of a parameter block, modulo 2^32.
std::uint32_t layoutBChecksum(const char *block);

// ------------------------------------------------------- either layout
// An image of either layout as its header and counts lay it out: what the
// table of fields (ImageFields.h) writes from and reads into. Layout B keeps
// its rule records split into the read and the write table.
struct ParsedImage {
    ImageLayout layout = ImageLayout::A;
    int length = 0;                  // bytes that form the image
    LayoutAImage a;                  // layout A
    LayoutBParameters b;             // layout B
    QList<LayoutBRule> bReads;       // layout B, enabled read rules in order
    QList<LayoutBRule> bWrites;      // layout B, enabled write rules in order
    bool functionZeroChoice = false; // a record of function 0 could be either kind
    int functionZeroRecord = 0;      // the first such record, 1-based
};

// Layout B's records in use into the read and the write table: the read
// rules come first, and a record of function 0 is a read rule while its
// byte count and flags let it be one.
void splitLayoutBRecords(const QList<LayoutBRule> &records, ParsedImage &image);

} // namespace sintaro
