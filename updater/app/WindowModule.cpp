// The updater's window as a module beside the program
// (Ser_40920_Update_Window.so), loaded only when the program runs with a
// window: the program itself, and every run without a window, load no
// window toolkit.
#include "CommandLine.h"
#include "Unit1.h"

#include "StopSignals.h"

#include <QApplication>

#include <optional>

extern "C" Q_DECL_EXPORT int serUpdateRunWindow(int argc, char **argv)
{
    const Update_Parameters parameters = Parse_Parameters(Program_Arguments(argc, argv));
    QApplication app(argc, argv);
    // Stop signals are taken until the window, and with it its sequence and
    // port, is gone.
    std::optional<sintaro::StopSignals> stopSignals;
    TFUpdate window(parameters);
    // The sequence ends in order, then the signal takes its usual course.
    stopSignals.emplace([&window](int signo) {
        window.Sequence()->Stop();
        sintaro::endBySignal(signo);
    });
    if (window.FormCreate() == TFUpdate::Startup::No_Update) {
        TFUpdate::Show_No_Update_Message(nullptr);
        return 0;
    }
    window.show();
    app.exec();
    return 0;
}
