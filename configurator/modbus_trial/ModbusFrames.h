#pragma once
// Modbus serial frames around Qt SerialBus's request and reply types:
// RTU (address, PDU, CRC-16 low byte first) and ASCII (':', address, PDU
// and LRC as hexadecimal, CR LF). Qt frames only RTU, and hides a wrong
// checksum or another slave's reply as a time-out; the trial must tell the
// user which one it was, so both framings are read here.
#include "TrialLine.h"

#include <QByteArray>
#include <QModbusRequest>
#include <QModbusResponse>

namespace sintaro::trial {

quint16 modbusCrc16(const QByteArray &bytes);
quint8 modbusLrc(const QByteArray &bytes);

// The frame of a request to slave `slave`.
QByteArray encodeRequest(Framing framing, int slave, const QModbusRequest &request);

enum class FrameState {
    Incomplete, // wait for more bytes
    Complete,   // a whole frame: `frameBytes` of the buffer
    Broken,     // bytes that no reply can become (bad hexadecimal, an RTU function no reply has)
};

// Why a reply is not taken.
enum class ReplyFault { None, Checksum, OtherSlave, Function, Length, Broken, Incomplete };

struct DecodedReply {
    FrameState state = FrameState::Incomplete;
    int frameBytes = 0;     // bytes of the buffer the frame takes, noise before it included
    int frameStart = 0;     // ASCII: the noise before the frame's ':' (a driver switching on)
    ReplyFault fault = ReplyFault::None;
    int slave = -1;         // the address in the frame
    QModbusResponse response;
};

// Reads the reply to a request of function `function` to slave `slave`
// from the start of `buffer`. A complete frame with a wrong checksum, from
// another slave, with another function or with a byte count that does not
// fit gives its fault. ASCII: bytes before the first ':' are noise and are
// skipped; while no ':' has come, the reply is incomplete (a frame may still
// follow), and only the caller, at the time-out, names such bytes.
DecodedReply decodeReply(Framing framing, const QByteArray &buffer, int slave, int function);

} // namespace sintaro::trial
