#include "shell/USintaroFirmWare.h"
#include "shell/ui/Application.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    sintaro::setUpApplication();
    sintaro::MessageBoxes boxes;
    sintaro::setMessageSink(&boxes);
    // The main window is made first; its creation runs the start-up steps.
    sintaro::TFSintaroFirmWare mainWindow;
    // The workspace is in use by another configurator, and the user chose to quit.
    if (mainWindow.quitAtStart())
        return 0;
    mainWindow.createDialogs();
    mainWindow.show();
    return app.exec();
}
