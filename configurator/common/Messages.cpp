#include "Messages.h"

#include <cstdio>

namespace sintaro {
namespace {

// Without windows every message goes to standard error, and a question is
// answered No: the answer that leaves files as they are.
class StandardErrorSink final : public MessageSink {
public:
    void error(const QString &text) override { write("error: ", text); }
    void warning(const QString &text) override { write("warning: ", text); }
    void information(const QString &text) override { write("", text); }
    bool confirm(const QString &text) override
    {
        write("question, answered No: ", text);
        return false;
    }

private:
    static void write(const char *prefix, const QString &text)
    {
        std::fprintf(stderr, "%s%s\n", prefix, text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
};

StandardErrorSink g_standardError;
MessageSink *g_sink = nullptr;

} // namespace

MessageSink &messages()
{
    return g_sink ? *g_sink : g_standardError;
}

void setMessageSink(MessageSink *sink)
{
    g_sink = sink;
}

} // namespace sintaro
