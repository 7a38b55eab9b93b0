#pragma once
// Configuration projects: folders under PROJECTS.
#include "state/AppState.h"

#include <QStringList>

namespace sintaro {

// Catalogue texts of the three refusals of a new project name.
inline constexpr int kTextProjectNameInvalid = 105;
inline constexpr int kTextProjectExists = 106;
inline constexpr int kTextProjectNameEmpty = 107;

// Whether `name` is a plain name of an entry in a workspace folder: not
// empty, not "." or "..", and without path separators, characters that a
// Windows file name cannot carry (<>:"/\|?*) and control characters. Such
// a name stays inside the folder it is looked up in, on every system.
bool isPlainEntryName(const QString &name);

// A project name must be plain: anything else would leave PROJECTS or could
// not be carried to another system.
inline bool isSafeProjectName(const QString &name)
{
    return isPlainEntryName(name);
}

// Whether `name` is a project: a folder in `projectsPath` that lies inside
// `projectsPath` once links are resolved.
bool isProjectFolder(const QString &projectsPath, const QString &name);

// 0 when `name` can be a new project, else the catalogue index of the
// message to show (empty, unusable, or taken).
int checkNewProjectName(const AppState &state, const QString &name);

// Creates the project folder with its bin folder and makes it active.
// Returns 0 on success, else the catalogue index of the message to show.
int createProject(AppState &state, const QString &name);

// Makes `name` the active project (empty: none active) and updates the file paths.
void openProject(AppState &state, const QString &name);

// The project folders in `projectsPath`, sorted by name without regard to letter case.
QStringList Load_Existing_Configuration(const QString &projectsPath);

// Position of the first entry equal to `name` with a-z folded, or -1.
int Search_Open_Conf(const QStringList &list, const QString &name);

// The name of the active project taken from Proj_Path.
QString activeProjectFolderName(const AppState &state);

// The hardware type in a ParGen.xml: 0 when there is no file, no
// Hardware_Type element or no number. A file that is not well-formed sets
// `error` and gives nullopt.
std::optional<int> readHardwareType(const QString &fileParGen, QString *error);

} // namespace sintaro
