#include "SafeRead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace saferead {

std::string notRegularReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a folder, not a regular file";
    if (S_ISFIFO(mode))
        return "it is a named pipe, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    return "it is not a regular file";
}

Result readRegularFile(const std::string &path, long long maxBytes)
{
    Result result;
    const auto refuse = [&result](std::string reason) {
        result.reason = std::move(reason);
        result.data.clear();
        return result;
    };
    // The type first: opening is itself an act for a device (a serial port
    // raises its modem lines) or a pipe, so only a regular file is opened.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0)
        return refuse(std::strerror(errno));
    if (!S_ISREG(before.st_mode))
        return refuse(notRegularReason(before.st_mode));
    // Without blocking all the same: what is opened may not be what was
    // looked at, and a pipe without a writer would wait for one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return refuse(notRegularReason(st.st_mode));
    if (st.st_dev != before.st_dev || st.st_ino != before.st_ino)
        return refuse("the file was replaced while it was opened");
    result.reportedSize = st.st_size;
    // The size reported is only a hint (a file may grow while it is read):
    // the limit counts what was read, one byte past it telling it is too big.
    result.data.reserve(size_t(std::min<long long>(std::max<long long>(st.st_size, 0), maxBytes) + 1));
    char piece[64 * 1024];
    while (static_cast<long long>(result.data.size()) <= maxBytes) {
        const long long want = std::min<long long>(static_cast<long long>(sizeof piece),
                                                   maxBytes + 1 - static_cast<long long>(result.data.size()));
        const ssize_t n = ::read(fd, piece, size_t(want));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse(std::strerror(errno));
        if (n == 0)
            break;
        result.data.append(piece, size_t(n));
    }
    if (static_cast<long long>(result.data.size()) > maxBytes) {
        result.tooLarge = true;
        result.reportedSize = std::max<long long>(result.reportedSize, static_cast<long long>(result.data.size()));
        return refuse("the file is larger than " + std::to_string(maxBytes) + " bytes");
    }
    result.ok = true;
    return result;
}

} // namespace saferead
