#pragma once
// The image compiler's steps for the active project (appState().Proj_Path),
// as the main window's update step runs them.
#include <QString>

namespace sintaro {

bool Compile_Image(QString *error);
bool Write_Image(QString *error);

// Compiles and writes the active project's image; on failure shows the
// error in an error box and returns false.
bool compileAndWriteActiveProjectImage();

} // namespace sintaro
