/*
 * Runs the GSD File step with the program's dialogs. It uses a replaceable save-file chooser (the
 * system dialog unless one is set), a confirmation through messages() before replacing, and an
 * error message for each failed result.
 */
#include "UProfibus_GSD_UI.h"

#include "common/Messages.h"
#include "state/AppState.h"

#include <QFileDialog>

namespace sintaro {
namespace {

QString systemSaveFileDialog(QWidget *parent, const QString &initialFolder, const QString &filter)
{
    // No overwrite question here: the name may still get ".gsd" appended, and
    // the question is asked for the name actually written.
    return QFileDialog::getSaveFileName(parent, QString(), initialFolder, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

// A function-local static that stays empty until setGsdSaveFileChooser sets it; an empty function
// means the system dialog is used.
GsdSaveFileChooser &chooser()
{
    static GsdSaveFileChooser current;
    return current;
}

} // namespace

QString gsdFileFilter()
{
    return QStringLiteral("Generic Station Description (*.gsd)");
}

void setGsdSaveFileChooser(GsdSaveFileChooser replacement)
{
    chooser() = std::move(replacement);
}

GsdCreateResult Create_GSD_File(QWidget *parent)
{
    const AppState &state = appState();
    const GsdSaveFileChooser &choose = chooser();
    QString error;
    const GsdCreateResult result = createGsdFile(
        state.File_ParGen,
        [&] {
            // The folder offered is the project's folder; an empty text returned here cancels the
            // step.
            return choose ? choose(parent, state.Proj_Path, gsdFileFilter())
                          : systemSaveFileDialog(parent, state.Proj_Path, gsdFileFilter());
        },
        [&] { return messages().confirm(state.text(gsddialogtext::kReplaceFile)); }, nullptr, &error);
    // Only the failures show a message; Written, Cancelled and NotReplaced pass silently and are
    // only returned.
    switch (result) {
    case GsdCreateResult::NoParameterFile:
        messages().error(state.text(gsdtext::kNoParameters));
        break;
    case GsdCreateResult::ParameterFileBad:
    case GsdCreateResult::WriteFailed:
        messages().error(error);
        break;
    case GsdCreateResult::Written:
    case GsdCreateResult::Cancelled:
    case GsdCreateResult::NotReplaced:
        break;
    }
    return result;
}

} // namespace sintaro
