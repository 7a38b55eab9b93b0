#include "BatchRun.h"

#include "AutoUpdate.h"
#include "Console.h"
#include "SafeSave.h"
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
    if (!parameters.Read_Mode() && !parameters.Write_Firmware && !parameters.Write_Image) {
        console::Out(QString::fromLatin1(No_Update_Text));
        return 1;
    }
    // A file that could not take the read is refused before the line is used.
    for (const QString &file : {parameters.Read_Firmware_File, parameters.Read_Image_File}) {
        QString why;
        if (!file.isEmpty() && !Check_Save_Target(file, &why)) {
            console::Err(QStringLiteral("Ser_40920_Update: ") + why);
            return 2;
        }
    }
    UpdateSequence sequence(parameters);
    Install_Stop_Signals([&sequence] { sequence.Stop(); });
    QObject::connect(&sequence, &UpdateSequence::Finished, &app, [&] {
        app.exit(sequence.Every_Requested_Line_OK() ? 0 : 1);
    });
    sequence.Start();
    return app.exec();
}
