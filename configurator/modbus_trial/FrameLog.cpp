/*
 * Turns Modbus frames seen on the line into readable log lines and opens the file those lines go
 * to. Each frame is parsed as RTU or ASCII into a ParsedFrame. It is then described as a request
 * (sent or echoed) or as a reply, followed by the checksum verdict and the frame's kind;
 * frameLogLine puts the time, the direction and the raw hex in front. openFrameLog checks the
 * target, opens it without following a link or truncating, checks the opened descriptor again, and
 * only then empties it; the name "-" means stderr. FrameLog::write flushes after every line and
 * records a failed write in m_ok instead of stopping.
 */
#include "FrameLog.h"

#include "SafeRead.h"

#include "ModbusFrames.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sintaro::trial {
namespace {

// The result of either parser. When parsed is false, the other fields keep their defaults and
// frameWords reads none of them.
struct ParsedFrame {
    bool parsed = false;     // a frame's shape: address, function, checksum
    int noiseBefore = 0;     // ASCII: bytes before the ':'
    int slave = 0;
    int function = 0;        // with the exception bit
    QByteArray data;         // the PDU after the function
    bool checksumOk = false;
    int checksumGot = 0;
    int checksumWanted = 0;
};

// RTU: the last two bytes are the CRC, low byte first, so at least four bytes (address, function,
// CRC) are needed. For 01 03 00 00 00 01 84 0A, the ADU is the first six bytes and checksumGot is
// 0x84 | 0x0A << 8 = 0x0A84.
ParsedFrame parseRtu(const QByteArray &bytes)
{
    ParsedFrame p;
    if (bytes.size() < 4)
        return p;
    const QByteArray adu = bytes.left(bytes.size() - 2);
    p.parsed = true;
    p.slave = quint8(adu.at(0));
    p.function = quint8(adu.at(1));
    p.data = adu.mid(2);
    p.checksumGot = quint8(bytes.at(bytes.size() - 2)) | quint8(bytes.at(bytes.size() - 1)) << 8;
    p.checksumWanted = modbusCrc16(adu);
    p.checksumOk = p.checksumGot == p.checksumWanted;
    return p;
}

// ASCII: the frame runs from the first ':' to a closing CR LF. Its hex decodes to address,
// function, data and a one-byte LRC as the last byte, and anything before the ':' is counted as
// noise.
ParsedFrame parseAscii(const QByteArray &bytes)
{
    ParsedFrame p;
    const qsizetype start = bytes.indexOf(':');
    if (start < 0 || !bytes.endsWith("\r\n"))
        return p;
    // The length leaves out the ':' and the trailing "\r\n". With 17 bytes and the ':' at 0, that
    // is 14 hex digits and 7 raw bytes.
    const QByteArray hex = bytes.mid(start + 1, bytes.size() - start - 3);
    const QByteArray raw = QByteArray::fromHex(hex);
    // fromHex skips what is no digit: the frame is only one when nothing was.
    if (hex.size() % 2 != 0 || raw.size() * 2 != hex.size() || raw.size() < 3)
        return p;
    // The LRC byte is dropped, and the checksum is computed over address, function and data.
    const QByteArray adu = raw.left(raw.size() - 1);
    p.parsed = true;
    p.noiseBefore = int(start);
    p.slave = quint8(adu.at(0));
    p.function = quint8(adu.at(1));
    p.data = adu.mid(2);
    p.checksumGot = quint8(raw.back());
    p.checksumWanted = modbusLrc(adu);
    p.checksumOk = p.checksumGot == p.checksumWanted;
    return p;
}

// Big-endian 16-bit read; the caller must ensure that at + 1 is inside data. The bytes 12 34 give
// 4660.
int word(const QByteArray &data, int at)
{
    return quint8(data.at(at)) << 8 | quint8(data.at(at + 1));
}

// Only complete pairs are read, so an odd trailing byte is dropped. With 6 bytes and from = 1,
// pairs start at 1 and 3, and the byte at 5 is left out.
QString registers(const QByteArray &data, int from)
{
    QStringList values;
    for (int i = from; i + 1 < data.size(); i += 2)
        values << QString::number(word(data, i));
    return values.join(QLatin1Char(' '));
}

QString hexBytes(const QByteArray &data)
{
    return QString::fromLatin1(data.toHex(' ').toUpper());
}

// For the known functions, the first four data bytes are the address and then a count or a value.
// A shorter PDU is reported by its size only.
QString requestWords(const ParsedFrame &p)
{
    const QByteArray &d = p.data;
    const int f = p.function;
    if (d.size() < 4)
        return QStringLiteral("%1 data bytes, too short").arg(d.size());
    const int address = word(d, 0);
    const int second = word(d, 2);
    switch (f) {
    case 1:
    case 2:
    case 3:
    case 4:
        return QStringLiteral("address %1, count %2").arg(address).arg(second);
    // A single-coil write carries 0xFF00 for on and 0 for off; any other value is shown as a
    // number.
    case 5:
        return QStringLiteral("address %1, %2").arg(address).arg(
            second == 0xFF00 ? QStringLiteral("on") : second == 0 ? QStringLiteral("off")
                                                                   : QStringLiteral("value %1").arg(second));
    case 6:
        return QStringLiteral("address %1, value %2").arg(address).arg(second);
    case 15:
    case 16: {
        QString text = QStringLiteral("address %1, count %2").arg(address).arg(second);
        // Multiple writes may carry a byte count at index 4 and the values from 5 on: coils as
        // packed hex bytes, registers as decimal words.
        if (d.size() > 4)
            text += QStringLiteral(", byte count %1, values %2")
                        .arg(quint8(d.at(4)))
                        .arg(f == 15 ? hexBytes(d.mid(5)) : registers(d, 5));
        return text;
    }
    default:
        return QStringLiteral("data %1").arg(hexBytes(d));
    }
}

// The exception bit 0x80 takes precedence over the function. A missing code shows as -1, and a
// code without a name shows as a bare number.
QString replyWords(const ParsedFrame &p)
{
    const QByteArray &d = p.data;
    if (p.function & 0x80) {
        const int code = d.isEmpty() ? -1 : quint8(d.at(0));
        const QString name = exceptionCodeName(code);
        return name.isEmpty() ? QStringLiteral("exception %1").arg(code)
                              : QStringLiteral("exception %1 %2").arg(code).arg(name);
    }
    switch (p.function) {
    case 1:
    case 2:
    case 3:
    case 4: {
        if (d.isEmpty())
            return QStringLiteral("no byte count");
        QString text = QStringLiteral("byte count %1").arg(quint8(d.at(0)));
        // Functions 1 and 2 return packed bit bytes, shown as hex; 3 and 4 return register words.
        if (d.size() > 1)
            text += QStringLiteral(", values ")
                    + (p.function <= 2 ? hexBytes(d.mid(1)) : registers(d, 1));
        return text;
    }
    case 5:
    case 6:
        // Write replies echo exactly four bytes (address and value or count); any other size falls
        // through to the hex dump.
        if (d.size() == 4)
            return QStringLiteral("address %1, value %2").arg(word(d, 0)).arg(word(d, 2));
        break;
    case 15:
    case 16:
        if (d.size() == 4)
            return QStringLiteral("address %1, count %2").arg(word(d, 0)).arg(word(d, 2));
        break;
    default:
        break;
    }
    // Reached for unknown functions and for write replies of an unexpected size.
    return QStringLiteral("data %1").arg(hexBytes(d));
}

} // namespace

QString functionName(int function)
{
    switch (function) {
    case 1:
        return QStringLiteral("read coils");
    case 2:
        return QStringLiteral("read discrete inputs");
    case 3:
        return QStringLiteral("read holding registers");
    case 4:
        return QStringLiteral("read input registers");
    case 5:
        return QStringLiteral("write single coil");
    case 6:
        return QStringLiteral("write single register");
    case 15:
        return QStringLiteral("write multiple coils");
    case 16:
        return QStringLiteral("write multiple registers");
    default:
        // Unknown codes fall back to their number; frameWords passes the code with the exception
        // bit already masked.
        return QStringLiteral("function %1").arg(function);
    }
}

// Returns an empty string for codes without a name, which replyWords checks to drop the name.
QString exceptionCodeName(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("illegal function");
    case 2:
        return QStringLiteral("illegal data address");
    case 3:
        return QStringLiteral("illegal data value");
    case 4:
        return QStringLiteral("slave device failure");
    case 5:
        return QStringLiteral("acknowledge");
    case 6:
        return QStringLiteral("slave device busy");
    case 8:
        return QStringLiteral("memory parity error");
    case 10:
        return QStringLiteral("gateway path unavailable");
    case 11:
        return QStringLiteral("gateway target device failed to respond");
    default:
        return QString();
    }
}

// A frame marked as noise is described in full only if it parses with a good checksum, and then
// "noise" is appended. An echo is described as a request, like a sent frame.
QString frameWords(Framing framing, const LineFrame &frame)
{
    const ParsedFrame p = framing == Framing::Rtu ? parseRtu(frame.bytes) : parseAscii(frame.bytes);
    const bool sent = frame.direction == LineFrame::Direction::Sent;
    if (frame.kind == LineFrame::Kind::Noise && (!p.parsed || !p.checksumOk))
        return QStringLiteral("noise");
    if (!p.parsed)
        return QStringLiteral("not a frame");
    QStringList words;
    if (p.noiseBefore > 0)
        words << QStringLiteral("%1 byte(s) of noise before the frame").arg(p.noiseBefore);
    words << QStringLiteral("slave %1").arg(p.slave) << functionName(p.function & 0x7F);
    const bool asRequest = sent || frame.kind == LineFrame::Kind::Echo;
    words << (asRequest ? requestWords(p) : replyWords(p));
    const QString sum = framing == Framing::Rtu ? QStringLiteral("CRC") : QStringLiteral("LRC");
    // The checksum is shown in upper-case hex, padded to four digits for a CRC and two for an LRC:
    // 0xA84 becomes "0A84".
    const int digits = framing == Framing::Rtu ? 4 : 2;
    if (p.checksumOk)
        words << sum + QStringLiteral(" ok");
    else
        words << QStringLiteral("%1 wrong (%2, should be %3)")
                     .arg(sum, QString::number(p.checksumGot, 16).toUpper().rightJustified(digits, QLatin1Char('0')),
                          QString::number(p.checksumWanted, 16).toUpper().rightJustified(digits, QLatin1Char('0')));
    switch (frame.kind) {
    case LineFrame::Kind::Late:
        words << QStringLiteral("late: answers request %1").arg(frame.request);
        break;
    case LineFrame::Kind::Echo:
        words << QStringLiteral("echo");
        break;
    case LineFrame::Kind::Noise:
        words << QStringLiteral("noise");
        break;
    default:
        break;
    }
    return words.join(QStringLiteral(", "));
}

QString frameLogLine(Framing framing, const LineFrame &frame)
{
    // atUs is in microseconds and is printed as milliseconds with three decimals: 1234567 gives
    // "1234.567".
    const QString time = QString::number(double(frame.atUs) / 1000.0, 'f', 3);
    const QString dir = frame.direction == LineFrame::Direction::Sent ? QStringLiteral("TX") : QStringLiteral("RX");
    return time + QLatin1Char(' ') + dir + QLatin1Char(' ') + hexBytes(frame.bytes) + QStringLiteral("  ")
           + frameWords(framing, frame);
}

// Does nothing without a file. Because of the flush after every line, a failure shows at once;
// m_ok is only ever cleared here, never set back.
void FrameLog::write(Framing framing, const LineFrame &frame)
{
    if (!m_file)
        return;
    const QByteArray line = frameLogLine(framing, frame).toUtf8() + '\n';
    if (std::fwrite(line.constData(), 1, size_t(line.size()), m_file) != size_t(line.size())
        || std::fflush(m_file) != 0)
        m_ok = false;
}

// Closes only what openFrameLog opened itself, so stderr stays open.
FrameLogFile::~FrameLogFile()
{
    if (owned && file)
        std::fclose(file);
}

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a thing that is not a regular file is, as the other writers say it.
QString notRegular(mode_t mode)
{
    return QString::fromStdString(saferead::notRegularReason(mode));
}

const QString kLinkReason = QStringLiteral("it is a link; name the file itself");

// Whether `st` is one of `keep` (compared by device and inode, so that
// another spelling of the same path is caught too).
bool isKept(const struct stat &st, const QStringList &keep)
{
    for (const QString &k : keep) {
        struct stat other {};
        // A keep entry that is empty or cannot be stat'ed is skipped rather than refused.
        if (!k.isEmpty() && ::stat(QFile::encodeName(k).constData(), &other) == 0 && other.st_dev == st.st_dev
            && other.st_ino == st.st_ino)
            return true;
    }
    return false;
}

// The reason `st` (of what stands at the name, not followed) is no place
// for the log; empty when it is one.
QString refusal(const struct stat &st, const QStringList &keep)
{
    // The link test comes first because the mode comes from lstat. The read-only test looks only
    // at the permission bits, not at whether this process may actually write.
    if (S_ISLNK(st.st_mode))
        return kLinkReason;
    if (!S_ISREG(st.st_mode))
        return notRegular(st.st_mode);
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)))
        return QStringLiteral("the file is read-only");
    if (isKept(st, keep))
        return QStringLiteral("it is a file of the project, not a log");
    return QString();
}

QString cannotWrite(const QString &name, const QString &reason)
{
    return QStringLiteral("the frame log %1 cannot be written: %2").arg(name, reason);
}

} // namespace

// "-" (stderr) and a name that does not exist yet both pass; every other failure fills error and
// returns false.
bool checkFrameLogTarget(const QString &name, QString *error, const QStringList &keep)
{
    if (name == QLatin1String("-"))
        return true;
    if (name.isEmpty()) {
        *error = cannotWrite(name, QStringLiteral("no file name"));
        return false;
    }
    struct stat st {};
    if (::lstat(QFile::encodeName(name).constData(), &st) != 0) {
        if (errno == ENOENT)
            return true; // made anew (a missing folder shows when it is opened)
        *error = cannotWrite(name, systemReason(errno));
        return false;
    }
    const QString reason = refusal(st, keep);
    if (!reason.isEmpty()) {
        *error = cannotWrite(name, reason);
        return false;
    }
    return true;
}

std::unique_ptr<FrameLogFile> openFrameLog(const QString &name, QString *error, const QStringList &keep)
{
    // For "-" the stream is stderr, and owned stays false so the destructor leaves it open.
    auto f = std::make_unique<FrameLogFile>();
    if (name == QLatin1String("-")) {
        f->file = stderr;
        f->log = FrameLog(f->file);
        return f;
    }
    if (!checkFrameLogTarget(name, error, keep))
        return nullptr;
    const QByteArray path = QFile::encodeName(name);
    // Not truncated on opening, never through a link, never waiting on a
    // pipe, never taking a terminal: what was opened is looked at first.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0666);
    // ELOOP comes from O_NOFOLLOW meeting a link. ENXIO comes from a write-only non-blocking open
    // of a FIFO that no one reads.
    if (fd < 0) {
        const int e = errno;
        *error = cannotWrite(name, e == ELOOP ? kLinkReason : e == ENXIO ? notRegular(S_IFIFO) : systemReason(e));
        return nullptr;
    }
    // Until fdopen succeeds, the descriptor belongs to no stream, so every refusal must close it
    // itself.
    const auto refuse = [&](const QString &reason) {
        ::close(fd);
        *error = cannotWrite(name, reason);
        return nullptr;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse(systemReason(errno));
    // Replaced between the look and the opening: judged again as it is now.
    const QString reason = refusal(st, keep);
    if (!reason.isEmpty())
        return refuse(reason);
    // Only now is the old log let go.
    if (::ftruncate(fd, 0) != 0)
        return refuse(systemReason(errno));
    // O_NONBLOCK served only to guard the open; it is cleared so that later writes block normally.
    // If F_GETFL fails, the flags are left unchanged.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    f->file = ::fdopen(fd, "w");
    if (!f->file)
        return refuse(systemReason(errno));
    // From here the stream owns the descriptor, and the destructor's fclose releases both.
    f->owned = true;
    f->log = FrameLog(f->file);
    return f;
}

} // namespace sintaro::trial
