/*
 * Sends one ICMP echo request to a dotted IPv4 address and waits a bounded time for its reply.
 * setHost must succeed first. ping then calls send and waitReply, and send opens the socket on
 * first use, trying a datagram ICMP socket before a raw one. The descriptor, whether it is raw,
 * the target address, the random identifier and the last sent sequence are kept between calls;
 * waitReply uses them to pick the matching reply. The destructor closes the socket.
 */
#include "IcmpEcho.h"

#include <QElapsedTimer>
#include <QStringList>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace sintaro {
namespace {

// Size of the echo header (type, code, checksum, identifier and sequence); data starts after it.
constexpr int kHeaderBytes = 8;

QString systemError(const char *what, int code)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(code)));
}

// Internet checksum: big-endian 16-bit words are summed, an odd last byte is padded with a zero
// byte below it, carries are folded back in and the sum is inverted.
std::uint16_t checksum(const unsigned char *data, size_t size)
{
    std::uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
        sum += std::uint32_t(data[i] << 8 | data[i + 1]);
    if (size & 1)
        sum += std::uint32_t(data[size - 1] << 8);
    // A sum of 0x1FFFE folds to 0xFFFE + 1 = 0xFFFF, and the result is ~0xFFFF = 0.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(~sum);
}

} // namespace

IcmpEcho::IcmpEcho()
{
    std::random_device rd;
    // Random, so that on a raw socket, which sees every echo reply reaching the machine, this
    // object's replies can be told apart.
    m_identifier = std::uint16_t(rd());
}

IcmpEcho::~IcmpEcho()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool IcmpEcho::parseAddress(const QString &text, std::uint32_t *networkOrder)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    std::uint32_t value = 0;
    for (const QString &part : parts) {
        // Each part must be 1 to 3 decimal digits up to 255. Leading zeros are read as decimal, so
        // "010" is 10; signs, blanks and empty parts fail.
        if (part.isEmpty() || part.size() > 3)
            return false;
        int n = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
            n = n * 10 + (c.unicode() - u'0');
        }
        if (n > 255)
            return false;
        value = value << 8 | std::uint32_t(n);
    }
    *networkOrder = htonl(value);
    return true;
}

bool IcmpEcho::setHost(const QString &host, QString *error)
{
    std::uint32_t address = 0;
    if (!parseAddress(host, &address)) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a dotted IPv4 address").arg(host);
        // A failed call forgets any earlier host, so send refuses until a valid address is set.
        m_hasHost = false;
        return false;
    }
    m_address = address;
    m_hasHost = true;
    return true;
}

bool IcmpEcho::open(QString *error)
{
    // Opened once and reused by later sends; the kind of socket chosen is kept in m_raw.
    if (m_fd >= 0)
        return true;
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (m_fd >= 0) {
        m_raw = false;
        return true;
    }
    // The first errno is saved because the second socket call overwrites it; both reasons go into
    // the message.
    const int datagramError = errno;
    m_fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (m_fd >= 0) {
        m_raw = true;
        return true;
    }
    const int rawError = errno;
    if (error)
        *error = QStringLiteral("Cannot open an ICMP socket (datagram: %1; raw: %2)")
                     .arg(QString::fromLocal8Bit(std::strerror(datagramError)),
                          QString::fromLocal8Bit(std::strerror(rawError)));
    return false;
}

bool IcmpEcho::send(std::uint16_t sequence, const QByteArray &data, QString *error)
{
    if (!m_hasHost) {
        if (error)
            *error = QStringLiteral("No address to send the echo request to");
        return false;
    }
    if (!open(error))
        return false;

    // Drop replies still queued from earlier requests.
    unsigned char scrap[2048];
    // MSG_DONTWAIT ends the loop as soon as the queue is empty, so a late reply to an earlier
    // sequence cannot be taken for this one.
    while (::recv(m_fd, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
    }

    // Zero-initialised, so the checksum bytes are 0 while the sum is taken, and unused data bytes
    // are zero padding.
    unsigned char packet[kPacketSize] = {};
    packet[0] = ICMP_ECHO;
    packet[1] = 0;
    packet[4] = std::uint8_t(m_identifier >> 8);
    packet[5] = std::uint8_t(m_identifier);
    packet[6] = std::uint8_t(sequence >> 8);
    packet[7] = std::uint8_t(sequence);
    // Data longer than the room after the header is cut; the packet sent is always kPacketSize
    // bytes.
    std::memcpy(packet + kHeaderBytes, data.constData(),
                size_t(std::min<qsizetype>(data.size(), kPacketSize - kHeaderBytes)));
    const std::uint16_t sum = checksum(packet, sizeof packet);
    packet[2] = std::uint8_t(sum >> 8);
    packet[3] = std::uint8_t(sum);

    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = m_address;
    ssize_t sent;
    // Retried only when a signal interrupts the call; a short send counts as a failure, reported
    // as EIO.
    do {
        sent = ::sendto(m_fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    } while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(sizeof packet)) {
        if (error)
            *error = systemError("Cannot send the echo request", sent < 0 ? errno : EIO);
        return false;
    }
    // Recorded only after a full send, so waitReply matches against the last sequence actually
    // sent.
    m_sequence = sequence;
    return true;
}

IcmpEcho::Wait IcmpEcho::waitReply(int waitMs, int *dataBytes, QString *error)
{
    if (m_fd < 0) {
        if (error)
            *error = QStringLiteral("No echo request was sent");
        return Wait::Error;
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The time left is recomputed on each pass, so replies that are not ours do not stretch
        // the wait beyond waitMs.
        const int left = std::max(0, waitMs - int(clock.elapsed()));
        pollfd p {m_fd, POLLIN, 0};
        // An EINTR from poll falls through to the elapsed check and polls again with the remaining
        // time.
        const int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno != EINTR) {
            if (error)
                *error = systemError("Cannot wait for the echo reply", errno);
            return Wait::Error;
        }
        if (ready > 0) {
            unsigned char buffer[4096];
            sockaddr_in from {};
            socklen_t fromSize = sizeof from;
            const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0,
                                           reinterpret_cast<sockaddr *>(&from), &fromSize);
            if (got > 0) {
                const unsigned char *icmp = buffer;
                ssize_t size = got;
                if (m_raw) {
                    // A raw socket hands over the IP header and every ICMP
                    // message of the machine; keep only our reply.
                    const int headerBytes = (buffer[0] & 0x0F) * 4;
                    if (got < headerBytes + kHeaderBytes)
                        continue;
                    icmp += headerBytes;
                    size -= headerBytes;
                }
                // A reply shorter than an echo header is no reply; its
                // identifier and sequence are read only once it holds them.
                if (size < kHeaderBytes)
                    continue;
                const std::uint16_t id = std::uint16_t(icmp[4] << 8 | icmp[5]);
                const std::uint16_t seq = std::uint16_t(icmp[6] << 8 | icmp[7]);
                // A match needs the echo reply type, the last sequence sent and the target's
                // address; the identifier is compared only on a raw socket.
                const bool ours = icmp[0] == ICMP_ECHOREPLY && seq == m_sequence
                    && from.sin_addr.s_addr == m_address
                    && (!m_raw || id == m_identifier); // the datagram socket filters by itself
                if (ours) {
                    // The payload length is the bytes after the 8-byte header: 64 ICMP bytes give
                    // 56.
                    if (dataBytes)
                        *dataBytes = int(size - kHeaderBytes);
                    return Wait::Reply;
                }
            }
            // A failed receive (an "unreachable" report of a router, say) is
            // no reply: the device stays silent for this attempt.
        }
        // The loop leaves only after a poll pass, so with waitMs 0 the queue is still checked
        // once.
        if (clock.elapsed() >= waitMs)
            return Wait::NoReply;
    }
}

IcmpEcho::Wait IcmpEcho::ping(std::uint16_t sequence, const QByteArray &data, int *dataBytes,
                              QString *error)
{
    if (!send(sequence, data, error))
        return Wait::Error;
    // Waits kReceiveTimeoutMs. A failure to open or send returns Wait::Error with `error` set by
    // that step.
    return waitReply(kReceiveTimeoutMs, dataBytes, error);
}

} // namespace sintaro
