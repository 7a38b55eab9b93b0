#pragma once
// Frames and reply rules of the converter's boot-loader link. Pure functions
// over bytes, so that the worker and the tests share one definition.
#include <QByteArray>
#include <cstdint>

namespace serlink {

inline constexpr int Block_Size = 128;
inline constexpr int Data_Reply_Length = 2 * Block_Size + 2; // 258
inline constexpr int Ack_Keep_Length = 256;

inline constexpr std::uint8_t Cmd_Write = 0x02;
inline constexpr std::uint8_t Cmd_Read = 0x03;
inline constexpr std::uint8_t Cmd_Erase = 0x04;

// Selector, address, command and length in upper-case hex, then CR.
QByteArray Build_Request(std::uint8_t selector, std::uint32_t address, std::uint8_t command,
                         std::uint16_t length);

// A write of `count` data bytes: header, the bytes, their XOR, then CR.
QByteArray Build_Write_Request(std::uint8_t selector, std::uint32_t address,
                               const std::uint8_t *data, int count);

// An acknowledgement is good when characters 4 to 7 are "O.K.".
bool Is_Ack_OK(const QByteArray &reply);

// Decodes a data reply into `buffer` (Block_Size bytes, cleared first).
// Only the first 258 characters count; fewer than 258 fail. Upper-case
// digits of the data part are decoded, anything else skipped; the last two
// characters are the checksum in either case and must both be hex digits.
// `decoded` receives the number of bytes stored; `why` (when given) the
// fault of a reply that fails, in words for the user.
bool Decode_Data_Reply(const QByteArray &reply, std::uint8_t *buffer, int &decoded,
                       const char **why = nullptr);

} // namespace serlink
