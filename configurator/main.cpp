#include "shell/USintaroFirmWare.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sintaro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Sintaro"));
    sintaro::MessageBoxes boxes;
    sintaro::setMessageSink(&boxes);
    // The main window is made first; its creation runs the start-up steps.
    sintaro::TFSintaroFirmWare mainWindow;
    mainWindow.createDialogs();
    mainWindow.show();
    return app.exec();
}
