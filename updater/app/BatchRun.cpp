#include "BatchRun.h"

#include "AutoUpdate.h"
#include "Console.h"
#include "StopSignals.h"

#include <QCoreApplication>

#include <cstdio>

int Run_Without_Window(int argc, char **argv, const Update_Parameters &parameters)
{
    QCoreApplication app(argc, argv);
    if (!parameters.Any_Parameter) {
        std::fputs(Usage_Text().toUtf8().constData(), stderr);
        return 1;
    }
    if (!parameters.Write_Firmware && !parameters.Write_Image) {
        console::Out(QString::fromLatin1(No_Update_Text));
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
