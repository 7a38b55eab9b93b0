/*
 * Maps each project file kind to the name this program writes, and resolves that file in a project
 * folder. An existing file of any letter case wins over the name used for a new file.
 */
#include "ProjectFiles.h"

#include "TextRules.h"

#include <QDir>

namespace sintaro {

QString projectFileName(ProjectFile file)
{
    switch (file) {
    case ProjectFile::ParGen:
        return QStringLiteral("ParGen.xml");
    case ProjectFile::Sdo:
        return QStringLiteral("sdo.xml");
    case ProjectFile::Diagnosis:
        return QStringLiteral("diagnosis.xml");
    }
    // Reached only for a value outside the three enumerators.
    return QString();
}

QString findProjectFile(const QString &projectDir, ProjectFile file)
{
    return findFileIgnoringCase(projectDir, projectFileName(file));
}

QString projectFilePath(const QString &projectDir, ProjectFile file)
{
    const QString found = findProjectFile(projectDir, file);
    return found.isEmpty() ? QDir(projectDir).filePath(projectFileName(file)) : found;
}

} // namespace sintaro
