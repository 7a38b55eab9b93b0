/*
 * Builds Modbus serial request frames and cuts replies out of a receive buffer, in RTU or ASCII.
 * encodeRequest wraps a Qt request PDU with the slave address and a CRC-16 or LRC. decodeReply
 * hands the buffer to the RTU or ASCII reader. Each reader waits until a whole frame can be told,
 * checks its checksum, then passes address and PDU to judge, which names how the reply fails to
 * fit the request. Both readers share replyDataSize, which gives the PDU's data length from the
 * bytes seen so far, partly through Qt's own size calculation.
 */
#include "ModbusFrames.h"

namespace sintaro::trial {
namespace {

constexpr quint8 kExceptionBit = 0x80;

// Upper and lower case are both accepted; any other character gives -1, which makes an ASCII frame
// broken.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The PDU data bytes a reply of `functionByte` has, from the data read so
// far; -1 while that cannot be told yet, -2 for a function no reply has.
int replyDataSize(quint8 functionByte, const QByteArray &data)
{
    // An exception reply carries only its exception code, so RTU 01 83 02 plus CRC is 2 + 1 + 2 =
    // 5 bytes.
    if (functionByte & kExceptionBit)
        return 1;
    const QModbusResponse partial(QModbusPdu::FunctionCode(functionByte), data);
    const int size = QModbusResponse::calculateDataSize(partial);
    if (size >= 0)
        return size;
    // Qt needs the byte count for the reads; without it the size is open.
    switch (functionByte) {
    case QModbusPdu::ReadCoils:
    case QModbusPdu::ReadDiscreteInputs:
    case QModbusPdu::ReadHoldingRegisters:
    case QModbusPdu::ReadInputRegisters:
        // A read's size depends on its byte count, the first data byte. With no data yet, wait. If
        // Qt still finds no size once that byte is there, no reply can follow.
        return data.isEmpty() ? -1 : -2;
    case QModbusPdu::ReportServerId:
    case QModbusPdu::EncapsulatedInterfaceTransport:
        // Their size shows only as their objects come in; past a PDU's
        // room they are no reply.
        return data.size() > 252 ? -2 : -1;
    default:
        return -2;
    }
}

// Slave, PDU and their checks, from a frame whose checksum is right.
DecodedReply judge(const QByteArray &adu, int frameBytes, int slave, int function)
{
    DecodedReply d;
    d.state = FrameState::Complete;
    d.frameBytes = frameBytes;
    d.slave = quint8(adu.at(0));
    const quint8 functionByte = quint8(adu.at(1));
    d.response = QModbusResponse(QModbusPdu::FunctionCode(functionByte), adu.mid(2));
    // Only the first failing check is kept, in this order. The function is compared with the
    // exception bit masked, so 0x83 matches a request of function 3, and an exception reply is no
    // fault here.
    if (d.slave != slave)
        d.fault = ReplyFault::OtherSlave;
    else if ((functionByte & ~kExceptionBit) != function)
        d.fault = ReplyFault::Function;
    else if (replyDataSize(functionByte, adu.mid(2)) != adu.size() - 2)
        d.fault = ReplyFault::Length;
    return d;
}

DecodedReply decodeRtu(const QByteArray &buffer, int slave, int function)
{
    DecodedReply d;
    if (buffer.size() < 2)
        return d;
    const quint8 functionByte = quint8(buffer.at(1));
    const int dataSize = replyDataSize(functionByte, buffer.mid(2));
    if (dataSize == -1)
        return d;
    if (dataSize == -2) {
        d.state = FrameState::Broken;
        d.frameBytes = int(buffer.size());
        d.fault = ReplyFault::Broken;
        d.slave = quint8(buffer.at(0));
        return d;
    }
    // Address and function, then the data, then two CRC bytes. A read of two registers (byte count
    // 04 plus four bytes, data size 5) needs 9 bytes.
    const int frameBytes = 2 + dataSize + 2;
    if (buffer.size() < frameBytes)
        return d;
    const QByteArray adu = buffer.left(frameBytes - 2);
    const quint16 crc = quint16(quint8(buffer.at(frameBytes - 2)) | quint8(buffer.at(frameBytes - 1)) << 8);
    // A wrong CRC still ends the frame at frameBytes, so the caller can drop exactly these bytes.
    // The slave is read from the frame and not compared.
    if (crc != modbusCrc16(adu)) {
        d.state = FrameState::Complete;
        d.frameBytes = frameBytes;
        d.fault = ReplyFault::Checksum;
        d.slave = quint8(adu.at(0));
        return d;
    }
    return judge(adu, frameBytes, slave, function);
}

DecodedReply decodeAscii(const QByteArray &whole, int slave, int function)
{
    DecodedReply d;
    // A driver switching on, or the end of an earlier line, may put a byte
    // or two before the frame: the frame begins at its ':'.
    const qsizetype start = whole.indexOf(':');
    if (start < 0)
        return d;
    const QByteArray buffer = whole.mid(start);
    const auto shifted = [start](DecodedReply r) {
        r.frameStart = int(start);
        r.frameBytes += int(start);
        return r;
    };
    const auto broken = [&](int frameBytes) {
        d.state = FrameState::Broken;
        d.frameBytes = frameBytes;
        d.fault = ReplyFault::Broken;
        return shifted(d);
    };
    const qsizetype lf = buffer.indexOf('\n');
    if (lf < 0)
        return buffer.size() > 1 + 2 * 256 + 2 ? broken(int(buffer.size())) : d;
    const int frameBytes = int(lf + 1);
    if (lf < 2 || buffer.at(lf - 1) != '\r')
        return broken(frameBytes);
    const QByteArray hex = buffer.mid(1, lf - 2);
    // At least address, function and LRC (6 hex digits), in whole bytes.
    if (hex.size() % 2 != 0 || hex.size() < 6)
        return broken(frameBytes);
    QByteArray bytes;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigit(hex.at(i));
        const int lo = hexDigit(hex.at(i + 1));
        if (hi < 0 || lo < 0)
            return broken(frameBytes);
        bytes.append(char(hi << 4 | lo));
    }
    const QByteArray adu = bytes.left(bytes.size() - 1);
    if (quint8(bytes.back()) != modbusLrc(adu)) {
        d.state = FrameState::Complete;
        d.frameBytes = frameBytes;
        d.fault = ReplyFault::Checksum;
        d.slave = quint8(adu.at(0));
        return shifted(d);
    }
    // judge counts from the ':'; shifted adds the bytes before it. One stray byte before a
    // 17-character frame gives frameStart 1 and frameBytes 18.
    return shifted(judge(adu, frameBytes, slave, function));
}

} // namespace

quint16 modbusCrc16(const QByteArray &bytes)
{
    // Starts at 0xFFFF. Each byte is XORed in, followed by eight right shifts, XORing 0xA001
    // whenever a 1 bit falls out.
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

quint8 modbusLrc(const QByteArray &bytes)
{
    quint8 sum = 0;
    for (const char c : bytes)
        sum = quint8(sum + quint8(c));
    // The two's complement of the byte sum, so the bytes plus the LRC sum to zero modulo 256. For
    // example 01 03 00 00 00 01 sums to 5 and gives FB.
    return quint8(-sum);
}

QByteArray encodeRequest(Framing framing, int slave, const QModbusRequest &request)
{
    QByteArray adu;
    adu.append(char(quint8(slave)));
    adu.append(char(quint8(request.functionCode())));
    adu.append(request.data());
    if (framing == Framing::Rtu) {
        const quint16 crc = modbusCrc16(adu);
        adu.append(char(crc & 0xFF));
        adu.append(char(crc >> 8));
        return adu;
    }
    adu.append(char(modbusLrc(adu)));
    // Slave 1, function 3 and data 00 00 00 01 become :010300000001FB followed by CR LF.
    return ':' + adu.toHex().toUpper() + "\r\n";
}

DecodedReply decodeReply(Framing framing, const QByteArray &buffer, int slave, int function)
{
    return framing == Framing::Rtu ? decodeRtu(buffer, slave, function) : decodeAscii(buffer, slave, function);
}

} // namespace sintaro::trial
