/*
 * Manages project folders under PROJECTS. It checks new names, creates projects and opens them by
 * setting Proj_Name and Proj_Path and then calling Set_Files. It also lists the existing project
 * folders and reads the hardware type from ParGen.xml. New names are checked for plain characters
 * and against the existing list without regard to case.
 */
#include "Projects.h"

#include "common/TextRules.h"
#include "common/Xml.h"
#include "parameters/ParGen.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace sintaro {

bool isPlainEntryName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    // Control characters and DEL are refused along with the forbidden set. For example, "a/b"
    // fails on '/', while "a.b" passes.
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c))
            return false;
    }
    return true;
}

int checkNewProjectName(const AppState &state, const QString &name)
{
    if (name.isEmpty())
        return kTextProjectNameEmpty;
    if (!isSafeProjectName(name))
        return kTextProjectNameInvalid;
    const QString folder = state.Projects_Path + QLatin1Char('/') + name;
    // Letter case does not make a new project: names must stay distinct on
    // systems that ignore it.
    const QStringList existing = Load_Existing_Configuration(state.Projects_Path);
    // isDir catches an entry of the same name that the list filtered out, such as a link leading
    // elsewhere. Search_Open_Conf catches "demo" when "Demo" exists.
    if (QFileInfo(folder).isDir() || Search_Open_Conf(existing, name) >= 0)
        return kTextProjectExists;
    return 0;
}

int createProject(AppState &state, const QString &name)
{
    if (const int refusal = checkNewProjectName(state, name))
        return refusal;
    const QString folder = state.Projects_Path + QLatin1Char('/') + name;
    // A failed mkdir is reported with the "unusable name" text, since no other refusal text
    // exists.
    if (!QDir(state.Projects_Path).mkdir(name))
        return kTextProjectNameInvalid;
    QDir().mkpath(folder + QStringLiteral("/bin"));
    state.Proj_Name = name;
    state.Proj_Path = folder;
    state.Set_Files();
    return 0;
}

bool isProjectFolder(const QString &projectsPath, const QString &name)
{
    if (name.isEmpty())
        return false;
    const QFileInfo folder(projectsPath + QLatin1Char('/') + name);
    // An empty canonical path means PROJECTS does not exist, so no folder counts. The trailing '/'
    // in the test keeps "PROJECTS2/x" from passing as lying inside "PROJECTS".
    const QString projects = QFileInfo(projectsPath).canonicalFilePath();
    // A link may stand for the folder, as long as it leads to one beside it.
    return folder.isDir() && !projects.isEmpty()
           && folder.canonicalFilePath().startsWith(projects + QLatin1Char('/'));
}

void openProject(AppState &state, const QString &name)
{
    state.Proj_Name = name;
    // An empty name clears Proj_Path, which makes no project active, and Set_Files then clears the
    // file paths.
    state.Proj_Path = name.isEmpty() ? QString() : state.Projects_Path + QLatin1Char('/') + name;
    state.Set_Files();
}

QStringList Load_Existing_Configuration(const QString &projectsPath)
{
    // Hidden folders are listed too; links leading outside PROJECTS are dropped by
    // isProjectFolder.
    QStringList names = QDir(projectsPath).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    names.removeIf([&](const QString &name) { return !isProjectFolder(projectsPath, name); });
    std::sort(names.begin(), names.end(), lessIgnoringCase);
    return names;
}

int Search_Open_Conf(const QStringList &list, const QString &name)
{
    for (int i = 0; i < list.size(); ++i) {
        // The first match wins. If both "Demo" and "demo" exist, the index of whichever sorts
        // first is returned.
        if (equalsIgnoringAsciiCase(list.at(i), name))
            return i;
    }
    return -1;
}

QString activeProjectFolderName(const AppState &state)
{
    const QString prefix = state.Projects_Path + QLatin1Char('/');
    // A Proj_Path outside Projects_Path yields an empty name.
    if (!state.Proj_Path.startsWith(prefix))
        return QString();
    return state.Proj_Path.mid(prefix.size());
}

std::optional<int> readHardwareType(const QString &fileParGen, QString *error)
{
    // A missing file is not an error: a project without ParGen.xml counts as hardware type 0.
    if (fileParGen.isEmpty() || !QFileInfo::exists(fileParGen))
        return 0;
    const auto doc = loadXmlFile(fileParGen, error);
    if (!doc)
        return std::nullopt;
    const auto text = doc->root.childText(parameterElement(Param::Hardware_Type));
    // The element text "3" gives 3; a missing element or non-numeric text gives 0.
    return text ? wholeNumberOr(*text, 0) : 0;
}

} // namespace sintaro
