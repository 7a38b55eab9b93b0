/*
 * Builds the ASCII request frames of the boot-loader link and checks its replies. Every field is
 * written as upper-case hex, most significant digit first, and each frame ends in CR; a write
 * frame adds each data byte and then their XOR. Replies are judged by position: an acknowledgement
 * by four fixed characters, a data reply by 256 data characters followed by a two-digit checksum.
 */
#include "LinkProtocol.h"

#include <cstring>

namespace serlink {
namespace {

const char kHexUpper[] = "0123456789ABCDEF";

// Emits the low `digits` nibbles of value, highest first; bits above them are dropped, so 0x4080
// with 6 digits gives "004080".
void appendHex(QByteArray &out, std::uint32_t value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.append(kHexUpper[(value >> shift) & 0xF]);
}

int upperDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int anyCaseDigit(char c)
{
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return upperDigit(c);
}

QByteArray header(std::uint8_t selector, std::uint32_t address, std::uint8_t command,
                  std::uint16_t length, int extra)
{
    QByteArray out;
    // The header is 14 characters (2+6+2+4), plus one for the CR and `extra` for a write's data
    // and checksum.
    out.reserve(15 + extra);
    appendHex(out, selector, 2);
    // Only the low 24 bits of the address fit the six digits.
    appendHex(out, address & 0xFFFFFFu, 6);
    appendHex(out, command, 2);
    appendHex(out, length, 4);
    return out;
}

} // namespace

QByteArray Build_Request(std::uint8_t selector, std::uint32_t address, std::uint8_t command,
                         std::uint16_t length)
{
    QByteArray out = header(selector, address, command, length, 0);
    out.append('\r');
    return out;
}

QByteArray Build_Write_Request(std::uint8_t selector, std::uint32_t address,
                               const std::uint8_t *data, int count)
{
    QByteArray out = header(selector, address, Cmd_Write, static_cast<std::uint16_t>(count),
                            2 * count + 2);
    std::uint8_t sum = 0;
    for (int i = 0; i < count; ++i) {
        appendHex(out, data[i], 2);
        sum ^= data[i];
    }
    appendHex(out, sum, 2);
    out.append('\r');
    return out;
}

bool Is_Ack_OK(const QByteArray &reply)
{
    return reply.size() >= 7 && std::memcmp(reply.constData() + 3, "O.K.", 4) == 0;
}

bool Decode_Data_Reply(const QByteArray &reply, std::uint8_t *buffer, int &decoded, const char **why)
{
    std::memset(buffer, 0, Block_Size);
    decoded = 0;
    const auto fail = [why](const char *fault) {
        if (why)
            *why = fault;
        return false;
    };
    if (reply.size() < Data_Reply_Length)
        return fail("incomplete reply");
    const char *text = reply.constData();
    std::uint8_t sum = 0;
    // A digit waits in `high` until its partner arrives, so skipped characters between two digits
    // do not break the pair, and an unpaired last digit is dropped; the XOR covers only the bytes
    // stored.
    int high = -1;
    for (int i = 0; i < 2 * Block_Size; ++i) {
        const int digit = upperDigit(text[i]);
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
            continue;
        }
        if (decoded < Block_Size) {
            const auto byte = static_cast<std::uint8_t>(high << 4 | digit);
            buffer[decoded++] = byte;
            sum ^= byte;
        }
        high = -1;
    }
    // Characters 256 and 257 hold the checksum; unlike the data part they may be lower case.
    const int c1 = anyCaseDigit(text[2 * Block_Size]);
    const int c2 = anyCaseDigit(text[2 * Block_Size + 1]);
    if (c1 < 0 || c2 < 0)
        return fail("checksum of the reply is not hexadecimal");
    if (static_cast<std::uint8_t>(c1 << 4 | c2) != sum)
        return fail("bad checksum in the reply");
    return true;
}

} // namespace serlink
