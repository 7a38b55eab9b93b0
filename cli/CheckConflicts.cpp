// sintaro-cli check: read rules that fill the same PROFIBUS input bytes, and
// disabled rules that hardware without Ethernet runs all the same, as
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
    if (!map)
        return CheckResult::Passed;
    QStringList warnings;
    for (const AreaMap *area : {&map->input, &map->output}) {
        for (const MappedRule &r : area->rules) {
            if (!r.disabledInTable)
                continue;
            // The converter runs it as it stands: what the check would say
            // of it enabled is said too.
            warnings << QStringLiteral("warning: ") + mappedRuleLabel(r, texts)
                            + (r.checkFault.isEmpty() ? QString() : QStringLiteral(": ") + r.checkFault);
        }
    }
    for (const MapConflict &c : map->input.conflicts)
        warnings << QStringLiteral("warning: ") + texts.text(maptext::kInputArea) + QStringLiteral(": ")
                        + conflictText(map->input, c, texts);
    if (warnings.isEmpty())
        return CheckResult::Passed;
    *message = warnings.join(QLatin1Char('\n'));
    return CheckResult::Warnings;
}

const ProjectCheckRegistration registration(
    {4, projectFileName(ProjectFile::Sdo) + QStringLiteral(": disabled rules the converter runs, and read rules filling "
                                                           "the same input bytes (warnings only)"),
     checkConflicts});

} // namespace
} // namespace sintaro::cli
