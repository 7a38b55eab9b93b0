// Ser_40920_Update: writes firmware and the configuration image into the
// converter over its boot-loader link, reads them back and compares them.
#include "AutoUpdate.h"
#include "CommandLine.h"
#include "Console.h"
#include "StopSignals.h"
#include "Unit1.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

QStringList argumentsOf(int argc, char **argv)
{
#ifdef Q_OS_WIN
    // One command-line text here: split by our own rule, in which a
    // backslash before a closing quote is plain (the image folder ends so).
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return Split_Parameters(QString::fromWCharArray(GetCommandLineW())).mid(1);
#else
    // The caller has already split the parameters (by the same rule).
    QStringList out;
    for (int i = 1; i < argc; ++i)
        out.append(QString::fromLocal8Bit(argv[i]));
    return out;
#endif
}

// Without a window: the same sequence, ended when it ends; exit status 0
// only when every requested line ended "OK".
int runBatch(int argc, char **argv, const Update_Parameters &parameters)
{
    QCoreApplication app(argc, argv);
    if (!parameters.Any_Parameter) {
        std::fputs(Usage_Text().toUtf8().constData(), stderr);
        return 1;
    }
    if (!parameters.Write_Firmware && !parameters.Write_Image) {
        console::Out(QString::fromLatin1(TFUpdate::No_Update_Text()));
        return 1;
    }
    UpdateSequence sequence(parameters);
    Install_Stop_Signals([&sequence] { sequence.Stop(); });
    QObject::connect(&sequence, &UpdateSequence::Finished, &app, [&] {
        app.exit(sequence.Every_Requested_Line_OK() ? 0 : 1);
    });
    sequence.Start();
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // A reader that goes away (`| head`) must not end a transfer half done.
    console::Ignore_Broken_Pipes();
    const Update_Parameters parameters = Parse_Parameters(argumentsOf(argc, argv));
    // Answered before anything needs a display.
    if (parameters.Help || parameters.Version) {
        const QString text = parameters.Help ? Usage_Text()
                                             : QStringLiteral("Ser_40920_Update %1\n").arg(QLatin1String(Updater_Version));
        std::fputs(text.toUtf8().constData(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (parameters.Batch)
        return runBatch(argc, argv, parameters);

    QApplication app(argc, argv);
    TFUpdate window(parameters);
    Install_Stop_Signals([&window] { window.Sequence()->Stop(); });
    if (window.FormCreate() == TFUpdate::Startup::No_Update) {
        TFUpdate::Show_No_Update_Message(nullptr);
        return 0;
    }
    window.show();
    app.exec();
    return 0;
}
