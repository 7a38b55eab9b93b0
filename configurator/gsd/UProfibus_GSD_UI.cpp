#include "UProfibus_GSD_UI.h"

#include "UProfibus_GSD.h"
#include "common/Messages.h"
#include "shell/AppState.h"

#include <QFileDialog>
#include <QFileInfo>

namespace sintaro {
namespace {

QString systemSaveFileDialog(QWidget *parent, const QString &initialFolder, const QString &filter)
{
    // No overwrite question here: the name may still get ".gsd" appended, and
    // the question is asked for the name actually written.
    return QFileDialog::getSaveFileName(parent, QString(), initialFolder, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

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
    if (!QFileInfo::exists(state.File_ParGen)) {
        messages().error(state.text(904));
        return GsdCreateResult::NoParameterFile;
    }
    QString problem;
    const std::optional<GsdSizes> sizes = readGsdSizes(state.File_ParGen, &problem);
    if (!sizes) {
        messages().error(problem);
        return GsdCreateResult::ParameterFileBad;
    }

    const GsdSaveFileChooser &choose = chooser();
    const QString chosen = choose ? choose(parent, state.Proj_Path, gsdFileFilter())
                                  : systemSaveFileDialog(parent, state.Proj_Path, gsdFileFilter());
    if (chosen.isEmpty())
        return GsdCreateResult::Cancelled;

    const QString fileName = gsdFileName(chosen);
    if (QFileInfo::exists(fileName) && !messages().confirm(state.text(903)))
        return GsdCreateResult::NotReplaced;

    QString error;
    if (!Write_GSD_Text(fileName, sizes->NI, sizes->NO, &error)) {
        messages().error(error);
        return GsdCreateResult::WriteFailed;
    }
    return GsdCreateResult::Written;
}

} // namespace sintaro
