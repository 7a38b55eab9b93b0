// The updater's window as a module beside the program
// (Ser_40920_Update_Window.so), loaded only when the program runs with a
// window: the program itself, and every run without a window, load no
// window toolkit.
#include "CommandLine.h"
#include "StopSignals.h"
#include "Unit1.h"

#include <QApplication>

extern "C" Q_DECL_EXPORT int serUpdateRunWindow(int argc, char **argv)
{
    const Update_Parameters parameters = Parse_Parameters(Program_Arguments(argc, argv));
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
