// Ethernet_Update: stands in for the outside Ethernet update program. It
// reads its job from Ethernet_Update.xml beside itself, checks the file and
// shows (or, with --batch, prints) the operations it was asked to do. It
// talks to no device. Exit status 0, or 1 when the job file cannot be read
// or is not a valid job.
#include "EthernetJobReader.h"

#include "common/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <cstdio>
#include <cstring>

namespace {

constexpr qint64 kMaxJobBytes = 1024 * 1024;

// The job text, or an error message.
bool loadJob(const QString &path, QString *text)
{
    // The reader of untrusted files that every program shares: only a
    // regular file, without blocking, bounded by the bytes read.
    const std::optional<QByteArray> bytes = sintaro::readRegularFile(path, kMaxJobBytes, text);
    if (!bytes)
        return false;
    QString error;
    const auto job = readEthernetJob(*bytes, &error);
    if (!job) {
        *text = QStringLiteral("%1 is not a valid Ethernet update job: %2").arg(QDir::toNativeSeparators(path), error);
        return false;
    }
    *text = describeEthernetJob(*job);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bool batch = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--batch") == 0) {
            batch = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("usage: Ethernet_Update [--batch]\n"
                       "Reads Ethernet_Update.xml beside this program and shows the update job in it;\n"
                       "with --batch it prints the job instead. Nothing is sent to the device.\n",
                       stdout);
            return 0;
        } else {
            std::fprintf(stderr, "Ethernet_Update: unknown option %s (see --help)\n", argv[i]);
            return 1;
        }
    }

    QString text;
    QString programDir;
    bool ok = false;
    {
        QCoreApplication app(argc, argv);
        programDir = QCoreApplication::applicationDirPath();
        ok = loadJob(programDir + QStringLiteral("/Ethernet_Update.xml"), &text);
    }
    // Without a display the window could not open: print the job instead.
    const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                         || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!batch && display) {
        // The window lives in a module beside the program (JobWindow.cpp),
        // which makes its own application object.
        QLibrary window(programDir + QStringLiteral("/Ethernet_Update_Window"));
        using ShowJob = int (*)(int, char **, const char *, int);
        if (const auto show = reinterpret_cast<ShowJob>(window.resolve("sintaroShowEthernetJob")))
            return show(argc, argv, text.toUtf8().constData(), ok ? 0 : 1);
        std::fprintf(stderr, "Ethernet_Update: cannot show a window (%s); the job follows\n",
                     qPrintable(window.errorString()));
    }
    std::fputs(text.toLocal8Bit().constData(), ok ? stdout : stderr);
    if (!ok)
        std::fputs("\n", stderr);
    return ok ? 0 : 1;
}
