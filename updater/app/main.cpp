// Ser_40920_Update: writes firmware and the configuration image into the
// converter over its boot-loader link, reads them back and compares them.
//
// The program needs no display: its window is a module beside it
// (WindowModule.cpp), loaded only for a run with a window.
#include "BatchRun.h"
#include "CommandLine.h"
#include "Console.h"

#include <QCoreApplication>
#include <QLibrary>

#include <cstdio>

namespace {

bool displayAvailable()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

QString programFolder(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return QCoreApplication::applicationDirPath();
}

} // namespace

int main(int argc, char **argv)
{
    // A reader that goes away (`| head`) must not end a transfer half done.
    console::Ignore_Broken_Pipes();
    const Update_Parameters parameters = Parse_Parameters(Program_Arguments(argc, argv));
    // Answered before anything needs a display.
    if (parameters.Help || parameters.Version) {
        const QString text = parameters.Help ? Usage_Text()
                                             : QStringLiteral("Ser_40920_Update %1\n").arg(QLatin1String(Updater_Version));
        std::fputs(text.toUtf8().constData(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (!parameters.Usage_Error.isEmpty()) {
        console::Err(QStringLiteral("Ser_40920_Update: %1 (see --help)").arg(parameters.Usage_Error));
        return 2;
    }
    if (!parameters.Windowless()) {
        QString why = QStringLiteral("no display");
        if (displayAvailable()) {
            QLibrary window(programFolder(argc, argv) + QStringLiteral("/Ser_40920_Update_Window"));
            using RunWindow = int (*)(int, char **);
            if (const auto run = reinterpret_cast<RunWindow>(window.resolve("serUpdateRunWindow")))
                return run(argc, argv);
            why = QStringLiteral("cannot load the window: ") + window.errorString();
        }
        // The update is not lost for want of a window: the same sequence
        // runs with its lines on standard output.
        console::Err(QStringLiteral("Ser_40920_Update: %1; running without a window").arg(why));
    }
    return Run_Without_Window(argc, argv, parameters);
}
