/*
 * Runs the image compiler's steps on the active project by passing appState().Proj_Path on. The
 * combined step shows any failure in an error box instead of returning its text.
 */
#include "ActiveProjectImage.h"

#include "state/AppState.h"

#include "common/Messages.h"
#include "image/USaveBincc.h"

namespace sintaro {

bool Compile_Image(QString *error)
{
    return Compile_Image(appState().Proj_Path, error);
}

bool Write_Image(QString *error)
{
    return Write_Image(appState().Proj_Path, error);
}

bool compileAndWriteActiveProjectImage()
{
    QString error;
    if (compileAndWriteProjectImage(appState().Proj_Path, &error))
        return true;
    messages().error(error);
    return false;
}

} // namespace sintaro
