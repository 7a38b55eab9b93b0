// The serial updater's reply rules over the bytes a device sends. The
// input is the line as received; it is judged the way the worker does:
// an acknowledgement on what it keeps of a quiet line, a data reply once
// at least a whole reply's worth has arrived.
#include "FuzzSupport.h"

#include "LinkProtocol.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray received = fuzzsupport::bytesOf(data, size);

    const bool ack = serlink::Is_Ack_OK(received.left(serlink::Ack_Keep_Length));
    FUZZ_CHECK(!ack || received.mid(3, 4) == "O.K.", QString::fromLatin1(received.left(16).toHex()));

    // Guard bytes around the block catch a decode that writes past it.
    std::uint8_t buffer[serlink::Block_Size + 16];
    std::memset(buffer, 0xA5, sizeof buffer);
    int decoded = -1;
    const bool good = serlink::Decode_Data_Reply(received, buffer + 8, decoded);
    for (int i = 0; i < 8; ++i)
        FUZZ_CHECK(buffer[i] == 0xA5 && buffer[8 + serlink::Block_Size + i] == 0xA5, QStringLiteral("guard"));
    FUZZ_CHECK(decoded >= 0 && decoded <= serlink::Block_Size, QString::number(decoded));
    FUZZ_CHECK(!good || received.size() >= serlink::Data_Reply_Length, QString::number(received.size()));

    // What comes after the 258th character never changes the verdict.
    if (received.size() >= serlink::Data_Reply_Length) {
        std::uint8_t again[serlink::Block_Size];
        int decodedAgain = -1;
        const bool goodAgain =
            serlink::Decode_Data_Reply(received.left(serlink::Data_Reply_Length), again, decodedAgain);
        FUZZ_CHECK(good == goodAgain && decoded == decodedAgain
                       && std::memcmp(again, buffer + 8, serlink::Block_Size) == 0,
                   QStringLiteral("trailing characters changed the verdict"));
    }
    return 0;
}
