// A child program for the launcher tests. Its behaviour comes from the
// environment, so that its arguments stay exactly what it was given:
//   UPDATE_CHILD_ARGS_OUT  file that receives the arguments, one a line
//   UPDATE_CHILD_PID_OUT   file that receives the process id
//   UPDATE_CHILD_SLEEP_MS  time to stay alive
//   UPDATE_CHILD_EXIT      exit code
//   UPDATE_CHILD_SIGNAL    end by raising this signal instead
//   UPDATE_CHILD_END_OUT   file that receives the monotonic clock (ms) at the end
//   UPDATE_CHILD_ERR       text written to standard error
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

const char *env(const char *name)
{
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

void writeText(const char *path, const std::string &text)
{
    if (FILE *f = std::fopen(path, "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

long long monotonicMs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *out = env("UPDATE_CHILD_PID_OUT"))
        writeText(out, std::to_string(getpid()) + "\n");
    if (const char *out = env("UPDATE_CHILD_ARGS_OUT")) {
        std::string text = std::to_string(argc - 1) + "\n";
        for (int i = 1; i < argc; ++i)
            text += std::string(argv[i]) + "\n";
        writeText(out, text);
    }
    if (const char *ms = env("UPDATE_CHILD_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoll(ms)));
    if (const char *out = env("UPDATE_CHILD_END_OUT"))
        writeText(out, std::to_string(monotonicMs()) + "\n");
    if (const char *text = env("UPDATE_CHILD_ERR"))
        std::fputs(text, stderr);
    if (const char *sig = env("UPDATE_CHILD_SIGNAL"))
        std::raise(std::atoi(sig));
    const char *code = env("UPDATE_CHILD_EXIT");
    return code ? std::atoi(code) : 0;
}
