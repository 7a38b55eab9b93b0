#pragma once
// The project files that `sintaro-cli check` looks at. Each file's check
// lives in its own source file and registers itself here.
#include "text/TextCatalogue.h"

#include <QString>
#include <QTextStream>
#include <functional>

namespace sintaro::cli {

// Warnings: the file passes, and `message` holds warnings, one a line, that
// are printed without changing the exit status.
enum class CheckResult { Passed, Failed, FileError, Warnings };

struct ProjectCheck {
    int order;        // checks run in ascending order: ParGen.xml, sdo.xml, diagnosis.xml
    QString fileName; // for the help text
    // Loads the file of `projectDir` as its dialog would and runs the dialog's
    // check. On Failed, `message` is the exact text the dialog would show; on
    // FileError, a message naming the file and the reason.
    std::function<CheckResult(const QString &projectDir, const TextCatalogue &texts, QString *message)> run;
};

class ProjectCheckRegistration {
public:
    explicit ProjectCheckRegistration(ProjectCheck check);
};

QList<ProjectCheck> registeredProjectChecks(); // sorted by order

} // namespace sintaro::cli
