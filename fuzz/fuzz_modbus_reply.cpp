// The rule trial's reading of what a Modbus slave sends back. The first
// byte chooses the framing, the function asked for and the point count;
// the rest is the line as received.
#include "FuzzSupport.h"

#include "modbus_trial/ModbusFrames.h"
#include "modbus_trial/TrialRules.h"

using namespace sintaro::trial;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const int functions[] = {1, 2, 3, 4, 5, 6, 15, 16};
    const Framing framing = (data[0] & 0x80) ? Framing::Ascii : Framing::Rtu;
    const int function = functions[data[0] & 0x07];
    const int points = 1 + ((data[0] >> 3) & 0x0F);
    const QByteArray received = fuzzsupport::bytesOf(data + 1, size - 1);

    const DecodedReply reply = decodeReply(framing, received, 1, function);
    FUZZ_CHECK(reply.frameBytes >= 0 && reply.frameBytes <= received.size(), QString::number(reply.frameBytes));
    if (reply.state != FrameState::Complete)
        return 0;
    FUZZ_CHECK(reply.frameBytes > 0, QStringLiteral("an empty frame"));
    // ASCII: the noise skipped lies before the frame's ':', inside what it takes.
    FUZZ_CHECK(reply.frameStart >= 0 && reply.frameStart < reply.frameBytes
                   && (framing == Framing::Rtu ? reply.frameStart == 0 : received.at(reply.frameStart) == ':'),
               QString::number(reply.frameStart));
    if (reply.fault == ReplyFault::None)
        FUZZ_CHECK(reply.slave == 1 && (reply.response.functionCode() == function),
                   QStringLiteral("a reply taken from slave %1 function %2").arg(reply.slave).arg(reply.response.functionCode()));

    // What follows the frame never changes the verdict, and no shorter
    // part of it is a frame of its own.
    const DecodedReply alone = decodeReply(framing, received.left(reply.frameBytes), 1, function);
    FUZZ_CHECK(alone.state == reply.state && alone.fault == reply.fault && alone.frameBytes == reply.frameBytes,
               QStringLiteral("trailing bytes changed the verdict"));
    if (framing == Framing::Rtu) {
        const DecodedReply part = decodeReply(framing, received.left(reply.frameBytes - 1), 1, function);
        FUZZ_CHECK(part.state != FrameState::Complete, QStringLiteral("a frame inside a frame"));
    }

    if (reply.fault == ReplyFault::None && !reply.response.isException() && function <= 4) {
        const std::optional<QList<quint16>> values = replyValues(function, points, reply.response.data());
        FUZZ_CHECK(!values || values->size() == points, QString::number(values ? values->size() : -1));
        if (values) {
            TrialRule rule;
            rule.function = function;
            rule.points = points;
            rule.bitRule = function <= 2;
            rule.span = {8, 8 + (rule.bitRule ? points : points * 16) - 1};
            int first = -1;
            const QByteArray bytes = profibusBytes(rule, *values, &first);
            FUZZ_CHECK(first == 1 && bytes.size() == (rule.span.lastByte() - rule.span.firstByte() + 1),
                       QString::number(bytes.size()));
        }
    }
    return 0;
}
