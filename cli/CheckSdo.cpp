// sintaro-cli check: the Modbus access rules, loaded and checked as the rule
// table editor loads and checks them.
#include "ProjectCheck.h"

#include "access_rules/AccessRules.h"
#include "access_rules/RuleCheck.h"
#include "common/ProjectFiles.h"

namespace sintaro::cli {
namespace {

CheckResult checkSdo(const QString &projectDir, const TextCatalogue &texts, QString *message)
{
    QString error;
    // The editor's own defaults when ParGen.xml or one of its values is missing.
    const auto parameters = readRuleEditorParameters(projectFilePath(projectDir, ProjectFile::ParGen), &error);
    if (!parameters) {
        *message = error;
        return CheckResult::FileError;
    }
    AccessRuleTables tables = emptyAccessRuleTables();
    if (!loadSdoFile(projectFilePath(projectDir, ProjectFile::Sdo), tables, &error)) {
        *message = error;
        return CheckResult::FileError;
    }
    if (const auto fault = Controllo_dati(tables, *parameters, texts)) {
        *message = *fault;
        return CheckResult::Failed;
    }
    return CheckResult::Passed;
}

const ProjectCheckRegistration registration({2, projectFileName(ProjectFile::Sdo), checkSdo});

} // namespace
} // namespace sintaro::cli
