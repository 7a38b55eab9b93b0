// converter-sim: the device side of the boot-loader link on a pseudo-terminal.
//
// Prints the terminal the updater must open as its first output line, then
// answers requests until SIGTERM/SIGINT/SIGHUP (or until it hangs up the line
// as a fault). Memory: 256 KiB, erased (0xFF) unless --fill says otherwise;
// writes go to areas 0 and 1 (0x04000-0x27FFF); the protection block at
// 0x3F000 starts with the protection word, most significant byte first.

#include "SafeRead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `deadline` on the line's own clock. A sleep ends up to a few
// tenths of a millisecond late on a busy or virtual machine, which would
// stretch every character the simulated line carries; the last stretch is
// therefore waited out by watching the clock.
void waitUntil(Clock::time_point deadline)
{
    constexpr auto kWatched = std::chrono::microseconds(300);
    if (Clock::now() + kWatched < deadline)
        std::this_thread::sleep_until(deadline - kWatched);
    while (Clock::now() < deadline)
        std::this_thread::yield();
}

constexpr std::uint32_t kMemorySize = 0x40000;
constexpr std::uint32_t kWritableFirst = 0x04000;
constexpr std::uint32_t kWritableLast = 0x27FFF;
constexpr std::uint32_t kProtectionAddress = 0x3F000;
constexpr int kBlock = 128;

enum class Fault {
    None,
    Silent,      // no reply at all
    Nak,         // negative acknowledgement instead of any reply
    BadChecksum, // data replies carry a wrong checksum
    LowerCase,   // data replies in lower-case hex digits
    CrLf,        // CR LF after every reply
    Split,       // every reply in two halves with a pause between them
    Hangup,      // the line is closed instead of answering
    NoStore,     // writes acknowledged but not stored
    Late,        // the reply comes, but only after --late-ms
    Corrupt,     // data replies carry a changed byte with a checksum that fits it
};

struct Options {
    long baud = 0; // 0: unpaced
    std::uint32_t protection = SIM_DEFAULT_PROTECTION;
    int fill = 0xFF;
    Fault fault = Fault::None;
    long faultAfter = 0;
    long faultCount = -1; // -1: every request after faultAfter
    long splitPauseMs = 60;
    long lateMs = 12000;
    long protectionDelayMs = 0; // the protection read is answered this late
    std::vector<std::uint32_t> refused; // block addresses whose writes always fail
    std::string link, dump, stats, captureIn, captureOut, log;
    std::vector<std::pair<std::uint32_t, std::string>> loads;
};

volatile std::sig_atomic_t g_stop = 0;
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    g_stop = 1;
    const char c = 1;
    [[maybe_unused]] auto r = ::write(g_signalPipe[1], &c, 1);
}

[[noreturn]] void usage(const char *why)
{
    std::fprintf(stderr,
                 "converter-sim: %s\n"
                 "usage: converter-sim [--baud N] [--protection HEX] [--fill HEX]\n"
                 "         [--fault none|silent|nak|bad-checksum|lower-case|crlf|split|hangup|no-store|late|corrupt]\n"
                 "         [--fault-after N] [--fault-count N] [--split-pause MS] [--late-ms MS]\n"
                 "         [--refuse-write ADDRESS]... [--protection-delay MS] [--log FILE]\n"
                 "         [--load ADDRESS FILE] [--link PATH] [--dump FILE] [--stats FILE]\n"
                 "         [--capture-in FILE] [--capture-out FILE]\n"
                 "  --fault-after N   the first N requests are answered normally\n"
                 "  --fault-count N   that many requests get the fault (default: all later ones)\n"
                 "  --baud N          pace both directions at N baud, 10 bits a character\n"
                 "  --late-ms MS      how late the fault late answers (default 12000)\n"
                 "  --refuse-write A  writes to the block at hex address A always get ERR.\n"
                 "  --protection-delay MS  the protection read is answered MS late\n"
                 "  --log FILE        one line per request: READ, WRITE or ERASE and its address\n"
                 "  --dump FILE       whole memory (256 KiB) written to FILE at the end\n",
                 why);
    std::exit(2);
}

long parseNumber(const char *text, int base)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, base);
    if (errno || !end || *end || end == text)
        usage("bad number");
    return value;
}

Fault parseFault(const std::string &name)
{
    static const std::pair<const char *, Fault> table[] = {
        {"none", Fault::None},       {"silent", Fault::Silent},
        {"nak", Fault::Nak},         {"bad-checksum", Fault::BadChecksum},
        {"lower-case", Fault::LowerCase}, {"crlf", Fault::CrLf},
        {"split", Fault::Split},     {"hangup", Fault::Hangup},
        {"no-store", Fault::NoStore}, {"late", Fault::Late},
        {"corrupt", Fault::Corrupt},
    };
    for (const auto &[text, fault] : table)
        if (name == text)
            return fault;
    usage("unknown fault");
}

Options parseOptions(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char * {
            if (i + 1 >= argc)
                usage("missing value");
            return argv[++i];
        };
        if (a == "--baud") o.baud = parseNumber(next(), 10);
        else if (a == "--protection") o.protection = std::uint32_t(std::strtoul(next(), nullptr, 16));
        else if (a == "--fill") o.fill = int(parseNumber(next(), 16)) & 0xFF;
        else if (a == "--fault") o.fault = parseFault(next());
        else if (a == "--fault-after") o.faultAfter = parseNumber(next(), 10);
        else if (a == "--fault-count") o.faultCount = parseNumber(next(), 10);
        else if (a == "--split-pause") o.splitPauseMs = parseNumber(next(), 10);
        else if (a == "--late-ms") o.lateMs = parseNumber(next(), 10);
        else if (a == "--protection-delay") o.protectionDelayMs = parseNumber(next(), 10);
        else if (a == "--log") o.log = next();
        else if (a == "--refuse-write") o.refused.push_back(std::uint32_t(parseNumber(next(), 16)));
        else if (a == "--link") o.link = next();
        else if (a == "--dump") o.dump = next();
        else if (a == "--stats") o.stats = next();
        else if (a == "--capture-in") o.captureIn = next();
        else if (a == "--capture-out") o.captureOut = next();
        else if (a == "--load") {
            const auto address = std::uint32_t(parseNumber(next(), 16));
            o.loads.emplace_back(address, next());
        } else if (a == "--help" || a == "-h") usage("help");
        else usage(("unknown option " + a).c_str());
    }
    return o;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parseHex(const std::string &s, size_t pos, int digits, std::uint32_t &value)
{
    if (pos + size_t(digits) > s.size())
        return false;
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = hexDigit(s[pos + size_t(i)]);
        if (d < 0)
            return false;
        value = value << 4 | std::uint32_t(d);
    }
    return true;
}

class Simulator {
public:
    explicit Simulator(Options o) : m_opt(std::move(o)), m_memory(kMemorySize, std::uint8_t(m_opt.fill))
    {
        for (int i = 0; i < 4; ++i)
            m_memory[kProtectionAddress + std::uint32_t(i)] = std::uint8_t(m_opt.protection >> (24 - 8 * i));
        for (const auto &[address, path] : m_opt.loads) {
            // The shared reader of untrusted files: a pipe named here would
            // block the simulator, and what does not fit is refused, not cut.
            if (address >= kMemorySize)
                usage(("--load " + path + ": the address lies beyond the memory").c_str());
            const saferead::Result read = saferead::readRegularFile(path, kMemorySize - address);
            if (!read.ok)
                usage(("cannot read " + path + ": " + read.reason).c_str());
            std::copy(read.data.begin(), read.data.end(), m_memory.begin() + address);
        }
        if (!m_opt.captureIn.empty()) m_capIn = std::fopen(m_opt.captureIn.c_str(), "wb");
        if (!m_opt.captureOut.empty()) m_capOut = std::fopen(m_opt.captureOut.c_str(), "wb");
        if (!m_opt.log.empty()) m_log = std::fopen(m_opt.log.c_str(), "w");
        if (m_opt.baud > 0)
            m_charTime = std::chrono::nanoseconds(10'000'000'000LL / m_opt.baud);
    }

    int run()
    {
        if (!openTerminal())
            return 1;
        std::printf("%s\n", m_slaveName.c_str());
        std::fflush(stdout);
        std::vector<char> chunk(4096);
        while (!g_stop && m_master >= 0) {
            pollfd fds[2] = {{m_master, POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
            const int n = ::poll(fds, 2, -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents)
                break;
            if (!(fds[0].revents & POLLIN))
                continue;
            const ssize_t got = ::read(m_master, chunk.data(), chunk.size());
            if (got <= 0) {
                if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                // The last slave was closed; keep listening for a new client.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const auto readAt = Clock::now();
            if (m_capIn) { std::fwrite(chunk.data(), 1, size_t(got), m_capIn); std::fflush(m_capIn); }
            m_charsIn += got;
            for (ssize_t i = 0; i < got && m_master >= 0; ++i)
                receive(chunk[size_t(i)], readAt);
        }
        finish();
        return 0;
    }

private:
    // What --link may replace: nothing, or a link to a pseudo-terminal such
    // as an earlier run leaves when it is killed. Never a file or a folder.
    static bool linkReplaceable(const std::string &path)
    {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT;
        if (!S_ISLNK(st.st_mode))
            return false;
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        return n > 0 && std::string(target, size_t(n)).rfind("/dev/pts/", 0) == 0;
    }

    bool openTerminal()
    {
        if (!m_opt.link.empty() && !linkReplaceable(m_opt.link)) {
            std::fprintf(stderr, "converter-sim: --link %s: something other than a link to a terminal is there; "
                                 "it is left as it is\n", m_opt.link.c_str());
            return false;
        }
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            std::perror("converter-sim: pseudo-terminal");
            return false;
        }
        m_slaveName = ::ptsname(m_master);
        // Held open so that the line exists before and between clients.
        m_slave = ::open(m_slaveName.c_str(), O_RDWR | O_NOCTTY);
        if (m_slave < 0) {
            std::perror("converter-sim: open slave");
            return false;
        }
        termios t{};
        ::tcgetattr(m_slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_slave, TCSANOW, &t);
        if (!m_opt.link.empty()) {
            ::unlink(m_opt.link.c_str());
            if (::symlink(m_slaveName.c_str(), m_opt.link.c_str()) == 0)
                m_linked = true;
            else
                std::perror("converter-sim: link");
        }
        return true;
    }

    void receive(char c, Clock::time_point readAt)
    {
        if (m_charTime.count() > 0) // the character's arrival at the line's pace
            m_wireIn = std::max(m_wireIn, readAt) + m_charTime;
        else
            m_wireIn = readAt;
        if (m_line.empty()) {
            m_requestStart = m_charTime.count() > 0 ? m_wireIn - m_charTime : readAt;
            if (!m_seenRequest)
                m_firstRequest = m_requestStart;
            m_seenRequest = true;
        }
        if (c == '\n')
            return;
        if (c != '\r') {
            if (m_line.size() < 4096)
                m_line.push_back(c);
            return;
        }
        std::string line;
        line.swap(m_line);
        waitUntil(m_wireIn);
        m_requestEnd = m_wireIn;
        handle(line);
    }

    bool faultActive() const
    {
        if (m_opt.fault == Fault::None || m_requests <= m_opt.faultAfter)
            return false;
        return m_opt.faultCount < 0 || m_requests <= m_opt.faultAfter + m_opt.faultCount;
    }

    void handle(const std::string &line)
    {
        std::uint32_t selector, address, command, length;
        if (!parseHex(line, 0, 2, selector) || !parseHex(line, 2, 6, address)
            || !parseHex(line, 8, 2, command) || !parseHex(line, 10, 4, length))
            return; // not a request: a real boot loader ignores noise
        ++m_requests;
        if (m_log) {
            const char *name = command == 0x02 ? "WRITE" : command == 0x03 ? "READ" : command == 0x04 ? "ERASE" : "OTHER";
            std::fprintf(m_log, "%s %02X %06X\n", name, unsigned(selector), unsigned(address));
            std::fflush(m_log);
        }
        m_lastCommand = command;
        m_lastRequestChars = long(line.size()) + 1;
        const Fault fault = faultActive() ? m_opt.fault : Fault::None;
        if (fault == Fault::Hangup) {
            hangUp();
            return;
        }
        if (fault == Fault::Silent)
            return;
        if (fault == Fault::Late && !pauseUnlessStopped(m_opt.lateMs))
            return;
        if (command == 0x03 && address == kProtectionAddress && m_opt.protectionDelayMs > 0
            && !pauseUnlessStopped(m_opt.protectionDelayMs))
            return;
        char code[4];
        std::snprintf(code, sizeof code, "%02X ", unsigned(command & 0xFF));
        const std::string ack = std::string(code) + "O.K.";
        const std::string nak = std::string(code) + "ERR.";
        if (fault == Fault::Nak) {
            reply(nak, fault);
            return;
        }
        if (command == 0x03) {
            if (selector != 0 || length != kBlock || address + kBlock > kMemorySize)
                return;
            reply(dataReply(address, fault), fault);
        } else if (command == 0x02) {
            reply(write(line, selector, address, length, fault) ? ack : nak, fault);
        } else if (command == 0x04) {
            std::fill(m_memory.begin() + kWritableFirst, m_memory.begin() + kWritableLast + 1,
                      std::uint8_t(0xFF));
            reply(ack, fault);
        }
    }

    bool write(const std::string &line, std::uint32_t selector, std::uint32_t address,
               std::uint32_t length, Fault fault)
    {
        if (selector != 0 || line.size() != 14 + 2 * size_t(length) + 2)
            return false;
        if (address < kWritableFirst || address + length - 1 > kWritableLast || length == 0)
            return false;
        if (std::find(m_opt.refused.begin(), m_opt.refused.end(), address) != m_opt.refused.end())
            return false;
        std::vector<std::uint8_t> data(length);
        std::uint8_t sum = 0;
        for (std::uint32_t i = 0; i < length; ++i) {
            std::uint32_t v;
            if (!parseHex(line, 14 + 2 * i, 2, v))
                return false;
            data[i] = std::uint8_t(v);
            sum ^= data[i];
        }
        std::uint32_t check;
        if (!parseHex(line, 14 + 2 * size_t(length), 2, check) || check != sum)
            return false;
        if (fault != Fault::NoStore)
            std::copy(data.begin(), data.end(), m_memory.begin() + address);
        return true;
    }

    std::string dataReply(std::uint32_t address, Fault fault) const
    {
        const char *digits = fault == Fault::LowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
        std::string out;
        std::uint8_t sum = 0;
        for (int i = 0; i < kBlock; ++i) {
            std::uint8_t b = m_memory[address + std::uint32_t(i)];
            if (fault == Fault::Corrupt && i == 0)
                b ^= 0x01; // two flipped bits would pass the XOR as well
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 0xF]);
            sum ^= b;
        }
        if (fault == Fault::BadChecksum)
            sum ^= 0x01;
        out.push_back(digits[sum >> 4]);
        out.push_back(digits[sum & 0xF]);
        return out;
    }

    void reply(std::string text, Fault fault)
    {
        if (fault == Fault::CrLf)
            text += "\r\n";
        if (fault == Fault::Split) {
            const size_t half = text.size() / 2;
            send(text.substr(0, half));
            std::this_thread::sleep_for(std::chrono::milliseconds(m_opt.splitPauseMs));
            send(text.substr(half));
        } else {
            send(text);
        }
        const auto end = Clock::now();
        account(text.size(), end);
        m_lastReplyEnd = end;
    }

    // Where the time of each block goes, for the benchmark: the request and
    // the reply on the line, the device between them, and the updater's
    // turn from the end of a reply to the start of the next request (only
    // when that request follows at once, not after a pause of the sequence).
    struct Phase {
        long blocks = 0, turns = 0, chars = 0;
        double request = 0, device = 0, reply = 0, turn = 0;
    };

    void account(size_t replyChars, Clock::time_point end)
    {
        using Seconds = std::chrono::duration<double>;
        const bool isWrite = m_lastCommand == 0x02;
        Phase &phase = isWrite ? m_write : m_read;
        if (m_lastPhase && m_requestStart > m_lastReplyEnd) {
            const double turn = Seconds(m_requestStart - m_lastReplyEnd).count();
            if (turn < 0.2) {
                m_lastPhase->turn += turn;
                ++m_lastPhase->turns;
            }
        }
        ++phase.blocks;
        phase.chars += m_lastRequestChars + long(replyChars);
        phase.request += Seconds(m_requestEnd - m_requestStart).count();
        phase.device += Seconds(m_replyStart - m_requestEnd).count();
        phase.reply += Seconds(end - m_replyStart).count();
        m_lastPhase = &phase;
    }

    static void printPhase(FILE *f, const char *name, const Phase &p)
    {
        std::fprintf(f, "%s_blocks=%ld\n%s_turns=%ld\n%s_chars=%ld\n%s_request_seconds=%.6f\n"
                        "%s_device_seconds=%.6f\n%s_reply_seconds=%.6f\n%s_turn_seconds=%.6f\n",
                     name, p.blocks, name, p.turns, name, p.chars, name, p.request, name, p.device, name,
                     p.reply, name, p.turn);
    }

    void send(const std::string &text)
    {
        if (m_master < 0)
            return;
        if (m_capOut) { std::fwrite(text.data(), 1, text.size(), m_capOut); std::fflush(m_capOut); }
        m_charsOut += long(text.size());
        if (m_charTime.count() == 0) {
            m_replyStart = Clock::now();
            writeAll(text.data(), text.size());
            return;
        }
        // Characters reach the other side as the line carries them: a chunk
        // of about 2 ms at a time, each when its last character has arrived.
        const size_t chunk = std::max<size_t>(1, size_t(std::chrono::milliseconds(2) / m_charTime));
        const auto start = std::max(Clock::now(), m_wireOut);
        m_replyStart = start;
        size_t sent = 0;
        while (sent < text.size()) {
            const size_t n = std::min(chunk, text.size() - sent);
            const auto arrival = start + m_charTime * long(sent + n);
            if (sent + n < text.size())
                std::this_thread::sleep_until(arrival);
            else
                waitUntil(arrival); // the end of the reply is what the other side waits for
            writeAll(text.data() + sent, n);
            sent += n;
        }
        m_wireOut = start + m_charTime * long(text.size());
    }

    void writeAll(const char *data, size_t size)
    {
        while (size > 0 && m_master >= 0) {
            const ssize_t n = ::write(m_master, data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); continue; }
                return;
            }
            data += n;
            size -= size_t(n);
        }
    }

    // A late device still ends promptly when it is told to.
    static bool pauseUnlessStopped(long ms)
    {
        pollfd fd = {g_signalPipe[0], POLLIN, 0};
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!g_stop) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return true;
            if (::poll(&fd, 1, int(left.count())) > 0)
                return false;
        }
        return false;
    }

    void hangUp()
    {
        // Like a pulled adapter: the line disappears under the updater.
        ::close(m_slave);
        ::close(m_master);
        m_slave = m_master = -1;
    }

    void finish()
    {
        if (!m_opt.dump.empty()) {
            FILE *f = std::fopen(m_opt.dump.c_str(), "wb");
            if (f) {
                std::fwrite(m_memory.data(), 1, m_memory.size(), f);
                std::fclose(f);
            } else {
                std::perror("converter-sim: dump");
            }
        }
        if (!m_opt.stats.empty()) {
            FILE *f = std::fopen(m_opt.stats.c_str(), "w");
            if (f) {
                const double transfer = m_seenRequest
                    ? std::chrono::duration<double>(m_lastReplyEnd - m_firstRequest).count() : 0.0;
                std::fprintf(f, "requests=%ld\nchars_in=%ld\nchars_out=%ld\ntransfer_seconds=%.6f\n",
                             m_requests, m_charsIn, m_charsOut, std::max(0.0, transfer));
                printPhase(f, "write", m_write);
                printPhase(f, "read", m_read);
                std::fclose(f);
            }
        }
        if (m_linked && linkReplaceable(m_opt.link))
            ::unlink(m_opt.link.c_str());
        if (m_capIn) std::fclose(m_capIn);
        if (m_capOut) std::fclose(m_capOut);
        if (m_log) std::fclose(m_log);
        if (m_slave >= 0) ::close(m_slave);
        if (m_master >= 0) ::close(m_master);
    }

    Options m_opt;
    bool m_linked = false; // the link at m_opt.link is ours
    std::vector<std::uint8_t> m_memory;
    int m_master = -1;
    int m_slave = -1;
    std::string m_slaveName;
    std::string m_line;
    FILE *m_capIn = nullptr;
    FILE *m_capOut = nullptr;
    FILE *m_log = nullptr;
    std::chrono::nanoseconds m_charTime{0};
    Clock::time_point m_wireIn{};
    Clock::time_point m_wireOut{};
    Clock::time_point m_firstRequest{};
    Clock::time_point m_lastReplyEnd{};
    Clock::time_point m_requestStart{};
    Clock::time_point m_requestEnd{};
    Clock::time_point m_replyStart{};
    std::uint32_t m_lastCommand = 0;
    long m_lastRequestChars = 0;
    Phase m_write;
    Phase m_read;
    Phase *m_lastPhase = nullptr;
    bool m_seenRequest = false;
    long m_requests = 0;
    long m_charsIn = 0;
    long m_charsOut = 0;
};

} // namespace

int main(int argc, char **argv)
{
    Options options = parseOptions(argc, argv);
    if (::pipe(g_signalPipe) != 0)
        return 1;
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
#ifdef __linux__
    // Characters are paced by sleeping until their time on the line: wake
    // on time, not up to the default timer slack later.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    Simulator sim(std::move(options));
    return sim.run();
}
