#include "ImageLayouts.h"

#include <algorithm>

namespace sintaro {
namespace {

// Appends little-endian integers; the image has no other byte order.
class ByteWriter {
public:
    explicit ByteWriter(QByteArray &out) : m_out(out) {}
    void u8(std::uint8_t v) { m_out.append(static_cast<char>(v)); }
    void u16(std::uint16_t v)
    {
        u8(static_cast<std::uint8_t>(v & 0xFF));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v & 0xFFFF));
        u16(static_cast<std::uint16_t>(v >> 16));
    }

private:
    QByteArray &m_out;
};

// Writes little-endian integers at fixed offsets of a zero-filled block.
class BlockWriter {
public:
    explicit BlockWriter(char *block) : m_block(block) {}
    void u8(int offset, std::uint8_t v) { m_block[offset] = static_cast<char>(v); }
    void u16(int offset, std::uint16_t v)
    {
        u8(offset, static_cast<std::uint8_t>(v & 0xFF));
        u8(offset + 1, static_cast<std::uint8_t>(v >> 8));
    }
    void u32(int offset, std::uint32_t v)
    {
        u16(offset, static_cast<std::uint16_t>(v & 0xFFFF));
        u16(offset + 2, static_cast<std::uint16_t>(v >> 16));
    }
    void bytes4(int offset, const std::array<std::uint8_t, 4> &v)
    {
        for (int i = 0; i < 4; ++i)
            u8(offset + i, v[i]);
    }

private:
    char *m_block;
};

} // namespace

// ---------------------------------------------------------------- layout A

qsizetype LayoutAImage::size() const
{
    return kLayoutAHeaderSize + kLayoutARuleSize * (readRules.size() + writeRules.size()) + diagnosisIds.size()
           + kLayoutABitmapSize + (parameters ? kLayoutAParameterSize : 0);
}

std::array<std::uint8_t, kLayoutABitmapSize> LayoutAImage::diagnosisBitmap() const
{
    std::array<std::uint8_t, kLayoutABitmapSize> bitmap{};
    for (std::uint8_t id : diagnosisIds)
        bitmap[id / 8] |= static_cast<std::uint8_t>(1u << (id % 8));
    return bitmap;
}

QByteArray LayoutAImage::serialize() const
{
    const auto rules = static_cast<std::uint32_t>(readRules.size() + writeRules.size());
    const std::uint32_t idListOffset = kLayoutAHeaderSize + kLayoutARuleSize * rules;
    const std::uint32_t bitmapOffset = idListOffset + static_cast<std::uint32_t>(diagnosisIds.size());
    const std::uint32_t parameterOffset = bitmapOffset + kLayoutABitmapSize;

    QByteArray out;
    out.reserve(size());
    ByteWriter w(out);
    w.u32(kLayoutAHeaderSize);
    w.u32(idListOffset);
    w.u32(bitmapOffset);
    w.u32(parameterOffset);

    for (const LayoutAReadRule &r : readRules) {
        w.u8(r.slaveId);
        w.u8(r.function);
        w.u16(r.address);
        w.u8(r.points);
        w.u8(r.position);
        w.u8(r.swap);
    }
    for (const LayoutAWriteRule &r : writeRules) {
        w.u8(r.slaveId);
        w.u16(r.address);
        w.u8(r.points);
        w.u8(r.position);
        w.u8(r.kind);
        w.u8(r.swap);
    }
    for (std::uint8_t id : diagnosisIds)
        w.u8(id);
    for (std::uint8_t b : diagnosisBitmap())
        w.u8(b);

    if (parameters) {
        const LayoutAParameters &p = *parameters;
        w.u8(p.modbusBaudIndex);
        w.u8(p.parityIndex);
        w.u16(p.requestTimeoutMs);
        w.u16(p.requestDelayMs);
        w.u8(p.serialInterface);
        w.u8(p.framing);
        w.u8(p.profibusAddress);
        w.u8(p.profibusBaudIndex);
        w.u8(p.inputAreaSize);
        w.u8(p.outputAreaSize);
        w.u16(static_cast<std::uint16_t>(readRules.size()));
        w.u16(static_cast<std::uint16_t>(writeRules.size()));
        w.u8(p.writeMode);
        w.u8(p.reportSlaveState);
        w.u8(p.errorsBeforeSlaveFault);
        w.u8(p.slaveStateInDiagnosis);
        w.u8(p.clearDataOfFaultySlave);
        w.u8(static_cast<std::uint8_t>(diagnosisIds.size()));
        w.u8(p.diagnosisToZero);
        w.u8(p.stopBitsIndex);
        w.u8(p.asyncRequestEnabled);
        w.u8(p.asyncRequestStartIn);
        w.u8(p.asyncRequestStartOut);
        w.u8(p.clearModbusOnProfibusError);
        w.u8(p.modbusOnlyWhileProfibusActive);
        w.u8(p.dataBits);
        w.u8(p.copyDiagnosisToInput);
        w.u16(p.copyDiagnosisPosition);
    }
    return out;
}

// ---------------------------------------------------------------- layout B

std::uint32_t layoutBChecksum(const char *block)
{
    std::uint32_t sum = 0;
    for (int i = 0; i < layoutb::kChecksum; ++i)
        sum += static_cast<std::uint8_t>(block[i]);
    return sum;
}

QByteArray LayoutBImage::serializeParameterBlock() const
{
    using namespace layoutb;
    QByteArray block(kLayoutBParameterSize, '\0');
    BlockWriter w(block.data());
    const LayoutBParameters &p = parameters;
    w.u32(kBaud, p.modbusBaud);
    w.u16(kParity, p.parity);
    w.u32(kStopBits, p.stopBits);
    w.u32(kTimeout, p.requestTimeoutMs);
    w.u32(kDelay, p.requestDelayMs);
    w.bytes4(kIp, p.ipAddress);
    w.bytes4(kMask, p.subnetMask);
    w.bytes4(kGateway, p.gateway);
    w.u16(kOptions, p.options);
    w.u32(kRulesInUse, static_cast<std::uint32_t>(std::min<qsizetype>(rules.size(), kLayoutBRuleCount)));
    w.u8(kSerialInterface, p.serialInterface);
    w.u32(kOutputSize, p.outputAreaSize);
    w.u32(kInputSize, p.inputAreaSize);
    w.u8(kProfibusAddress, p.profibusAddress);
    w.u32(kRequestState, p.requestState);
    w.bytes4(kGatewayUnused, p.gatewayUnused);
    w.u32(kAsyncIn, p.asyncRequestStartIn);
    w.u32(kAsyncOut, p.asyncRequestStartOut);
    for (const FixedValue &f : kFixedValues)
        f.width == 2 ? w.u16(f.offset, std::uint16_t(f.value)) : w.u32(f.offset, f.value);
    for (const CopiedField &c : kCopiedFields) {
        for (int i = 0; i < c.width; ++i)
            block[c.offset + i] = block[c.original + i];
    }
    w.u32(kChecksum, layoutBChecksum(block.constData()));
    return block;
}

QByteArray LayoutBImage::serialize() const
{
    QByteArray out(kLayoutBRuleTableSize, '\0');
    // The compiler never hands over more than 512 rules; the table has no room for more.
    const qsizetype used = std::min<qsizetype>(rules.size(), kLayoutBRuleCount);
    for (qsizetype k = 0; k < used; ++k) {
        const LayoutBRule &r = rules[k];
        BlockWriter w(out.data() + k * kLayoutBRuleSize);
        w.u16(0, r.position);
        w.u16(2, r.startBit);
        w.u32(4, r.pollTimeMs);
        w.u8(8, r.slaveId);
        w.u8(9, r.function);
        w.u16(10, r.address);
        w.u16(12, r.points);
        // 14 to 29 hold zeros, apart from the error limit at 24.
        w.u32(24, r.maxErrors);
        w.u8(30, r.byteCount);
        w.u8(31, r.flags);
    }
    out.append(serializeParameterBlock());
    return out;
}

} // namespace sintaro
