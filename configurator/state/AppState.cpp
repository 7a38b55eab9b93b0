#include "AppState.h"

#include "common/ProjectFiles.h"

#include <QDir>

namespace sintaro {

void AppState::Set_Files()
{
    if (Proj_Path.isEmpty()) {
        File_ParGen.clear();
        File_Sdo.clear();
        File_Diagnosis.clear();
        return;
    }
    // Found as the compiler finds them: the editors read, and replace, the
    // very file the device's image is compiled from ("SDO.XML" included).
    File_ParGen = projectFilePath(Proj_Path, ProjectFile::ParGen);
    File_Sdo = projectFilePath(Proj_Path, ProjectFile::Sdo);
    File_Diagnosis = projectFilePath(Proj_Path, ProjectFile::Diagnosis);
}

void AppState::setProgramPath(const QString &programPath)
{
    Prog_Path = QDir::cleanPath(programPath);
    Master_Path = Prog_Path + QStringLiteral("/MASTER");
    Projects_Path = Prog_Path + QStringLiteral("/PROJECTS");
    Language_Path = Prog_Path + QStringLiteral("/LANGUAGE");
}

AppState &appState()
{
    static AppState state;
    return state;
}

QString fixedTitle()
{
    return QStringLiteral("Nexaro - Configurator CF40920 - PROFIBUS Slave / Modbus Master ");
}

QString fixedCode()
{
    return QStringLiteral("CF40920");
}

QString fixedDescription()
{
    return QStringLiteral("PROFIBUS Slave / Modbus Master - Converter");
}

} // namespace sintaro
