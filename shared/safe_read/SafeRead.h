#pragma once
// Reads a file that anyone may have put at a path. What stands there is not
// always a plain file: a pipe without a writer would block the reader for
// ever, a device such as /dev/zero would feed it without end, and a file's
// size is only what it says while it is read. So: only a regular file is
// taken, it is opened without blocking, and what is read is bounded by the
// bytes actually read.
#include <string>
#include <sys/types.h>

namespace saferead {

struct Result {
    bool ok = false;
    std::string data;            // the file's bytes, when ok
    bool tooLarge = false;       // more than the limit was there
    long long reportedSize = 0;  // the size the file gave when it was opened
    std::string reason;          // why not, without the file's name
};

// Why a thing of `mode` (from stat) is no file to read or write, for
// messages: "it is a folder, not a regular file" and so on; every program
// says it in these words.
std::string notRegularReason(mode_t mode);

// The whole file at `path` (a path in the system's encoding), never more
// than `maxBytes`: a file with more is refused (tooLarge), and so is a
// folder, a pipe, a socket or a device, without waiting on it.
Result readRegularFile(const std::string &path, long long maxBytes);

} // namespace saferead
