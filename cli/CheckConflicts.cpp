// sintaro-cli check: read rules that fill the same PROFIBUS input bytes, as
// warnings after the editors' checks; the rule check's verdict stands.
#include "ProjectCheck.h"

#include "common/ProjectFiles.h"
#include "process_image/ProcessImageMap.h"

namespace sintaro::cli {
namespace {

CheckResult checkConflicts(const QString &projectDir, const TextCatalogue &texts, QString *message)
{
    QString error;
    const auto map = loadProcessImageMap(projectDir, texts, &error);
    // A file that cannot be loaded has been reported by the sdo.xml check.
    if (!map || map->input.conflicts.isEmpty())
        return CheckResult::Passed;
    QStringList warnings;
    for (const MapConflict &c : map->input.conflicts)
        warnings << QStringLiteral("warning: ") + texts.text(maptext::kInputArea) + QStringLiteral(": ")
                        + conflictText(map->input, c, texts);
    *message = warnings.join(QLatin1Char('\n'));
    return CheckResult::Warnings;
}

const ProjectCheckRegistration registration(
    {4, projectFileName(ProjectFile::Sdo) + QStringLiteral(": read rules filling the same input bytes (warnings only)"),
     checkConflicts});

} // namespace
} // namespace sintaro::cli
