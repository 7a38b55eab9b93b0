// sintaro-cli check: the diagnosis slave list, checked as its dialog checks it.
#include "ProjectCheck.h"

#include "common/ProjectFiles.h"
#include "diagnosis/DiagnosisList.h"

namespace sintaro::cli {
namespace {

// A diagnosis file that cannot be loaded yields FileError with the loader's message; a list that
// loads but is rejected yields Failed with the fault text from checkDiagnosisList.
CheckResult checkDiagnosis(const QString &projectDir, const TextCatalogue &texts, QString *message)
{
    QString error;
    const auto entries = loadDiagnosisFile(projectFilePath(projectDir, ProjectFile::Diagnosis), &error);
    if (!entries) {
        *message = error;
        return CheckResult::FileError;
    }
    if (const auto fault = checkDiagnosisList(*entries, texts)) {
        *message = *fault;
        return CheckResult::Failed;
    }
    return CheckResult::Passed;
}

// Registers checkDiagnosis under the number 3 with the diagnosis file's name, during static
// initialisation of this file.
const ProjectCheckRegistration registration({3, projectFileName(ProjectFile::Diagnosis), checkDiagnosis});

} // namespace
} // namespace sintaro::cli
