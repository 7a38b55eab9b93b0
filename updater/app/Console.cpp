/*
 * Writes whole lines to standard output or standard error, flushing each one. After a stream's
 * first failed write or flush it is marked gone, and no later line is tried on it.
 */
#include "Console.h"

#include <QByteArray>

#include <csignal>
#include <cstdio>

namespace console {
namespace {

bool g_outGone = false;
bool g_errGone = false;

bool put(FILE *stream, bool &gone, const QString &line)
{
    if (gone)
        return false;
    const QByteArray bytes = line.toUtf8() + '\n';
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) != size_t(bytes.size())
        || std::fflush(stream) != 0) {
        gone = true;
        // Resets the stream's error state; the gone flag, not the stream, is what keeps later
        // lines off.
        std::clearerr(stream);
        return false;
    }
    return true;
}

} // namespace

void Ignore_Broken_Pipes()
{
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

bool Out(const QString &line)
{
    return put(stdout, g_outGone, line);
}

bool Err(const QString &line)
{
    return put(stderr, g_errGone, line);
}

} // namespace console
