// sintaro-cli check: the communication parameters, loaded and checked as the
// parameter dialog loads and checks them.
#include "ProjectCheck.h"

#include "parameters/ParGen.h"
#include "parameters/ParameterCheck.h"

namespace sintaro::cli {
namespace {

CheckResult checkParGen(const QString &projectDir, const TextCatalogue &texts, QString *message)
{
    QString error;
    // No file means the new-project values, which is what the dialog shows.
    const std::optional<ParameterSet> set = loadParGen(projectFilePath(projectDir, ProjectFile::ParGen), &error);
    if (!set) {
        *message = error;
        return CheckResult::FileError;
    }
    if (const std::optional<ParameterCheckFailure> failure = Controllo_Dati(*set)) {
        *message = failure->message(texts);
        return CheckResult::Failed;
    }
    return CheckResult::Passed;
}

const ProjectCheckRegistration registration({1, projectFileName(ProjectFile::ParGen), checkParGen});

} // namespace
} // namespace sintaro::cli
