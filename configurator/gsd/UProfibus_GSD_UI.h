#pragma once
// The GSD File step of the main window: asks where to save the GSD file of
// the active project and writes it.
#include "UProfibus_GSD.h"

#include <QString>
#include <functional>

class QWidget;

namespace sintaro {

// Catalogue texts of the window's GSD file step.
namespace gsddialogtext {
inline constexpr int kReplaceFile = 903; // "File already exists! Do you want to overwrite the file?"
} // namespace gsddialogtext

// The save-file dialog: given the parent, the initial folder and the filter,
// returns the chosen file name, or an empty text when the user cancels.
using GsdSaveFileChooser =
    std::function<QString(QWidget *parent, const QString &initialFolder, const QString &filter)>;

// The filter of the save-file dialog: one file type.
QString gsdFileFilter();

// Replaces the system's save-file dialog (tests); an empty function restores it.
void setGsdSaveFileChooser(GsdSaveFileChooser chooser);

// Runs the step for the active project (File_ParGen, Proj_Path): reads the
// data sizes, asks for the file name, asks before replacing a file, writes.
// Every fault is shown through messages().
GsdCreateResult Create_GSD_File(QWidget *parent = nullptr);

} // namespace sintaro
