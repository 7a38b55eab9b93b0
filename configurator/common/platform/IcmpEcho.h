#pragma once
// A small ICMP echo client for IPv4: is the device at this address there?
// It uses an ICMP datagram socket and, where the system refuses that, a raw
// socket. The calls never block longer than the wait they are given, so a
// window can keep processing its events between them.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace sintaro {

class IcmpEcho {
public:
    static constexpr int kReceiveTimeoutMs = 400;
    static constexpr int kPacketSize = 1024; // whole ICMP message, header included

    enum class Wait { Reply, NoReply, Error };

    IcmpEcho();
    ~IcmpEcho();
    IcmpEcho(const IcmpEcho &) = delete;
    IcmpEcho &operator=(const IcmpEcho &) = delete;

    // Only a dotted decimal IPv4 address is taken (four numbers 0 to 255);
    // names are not looked up. False, with `error` set, otherwise.
    bool setHost(const QString &host, QString *error);

    // Sends one echo request carrying `data` (zero-filled up to the packet
    // size), opening the socket on first use.
    bool send(std::uint16_t sequence, const QByteArray &data, QString *error);

    // Looks for the reply to the last request for at most `waitMs`.
    // Reply: `dataBytes` holds the length of the data it carried.
    Wait waitReply(int waitMs, int *dataBytes, QString *error);

    // The whole exchange: send, then wait up to the receive time-out.
    Wait ping(std::uint16_t sequence, const QByteArray &data, int *dataBytes, QString *error);

    bool usesRawSocket() const { return m_raw; }
    // Readable when a reply may have come; -1 before the first request.
    int socketDescriptor() const { return m_fd; }

    // Reads a dotted decimal IPv4 address; false for anything else.
    static bool parseAddress(const QString &text, std::uint32_t *networkOrder);

private:
    bool open(QString *error);

    int m_fd = -1;
    bool m_raw = false;
    bool m_hasHost = false;
    std::uint32_t m_address = 0; // network byte order
    std::uint16_t m_identifier = 0;
    std::uint16_t m_sequence = 0;
};

} // namespace sintaro
