/*
 * Builds the program's folder and file paths from two roots, and holds the one shared AppState and
 * the fixed product texts. Set_Files must run again after each change of Proj_Path, because the
 * three file paths it stores are plain copies built from it.
 */
#include "AppState.h"

#include "parameters/ParGen.h"

#include <QDir>

namespace sintaro {

void AppState::Set_Files()
{
    File_ParGen = Proj_Path + QLatin1Char('/') + parGenFileName();
    File_Sdo = Proj_Path + QStringLiteral("/sdo.xml");
    File_Diagnosis = Proj_Path + QStringLiteral("/diagnosis.xml");
}

void AppState::setProgramPath(const QString &programPath)
{
    // cleanPath drops a trailing slash, so "/opt/app/" gives "/opt/app/MASTER", not
    // "/opt/app//MASTER".
    Prog_Path = QDir::cleanPath(programPath);
    Master_Path = Prog_Path + QStringLiteral("/MASTER");
    Projects_Path = Prog_Path + QStringLiteral("/PROJECTS");
    Language_Path = Prog_Path + QStringLiteral("/LANGUAGE");
}

AppState &appState()
{
    // A function-local static, made on the first call: every caller shares this one instance for
    // the whole run.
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
