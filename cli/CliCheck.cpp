// sintaro-cli check: runs the editing dialogs' checks on a project's files.
#include "CliCommand.h"
#include "CliLanguage.h"
#include "ProjectCheck.h"


#include <QDir>

#include <algorithm>

namespace sintaro::cli {
namespace {

// The list is a function-local static, so it is constructed on first use. That is before the first
// ProjectCheckRegistration in another file's static initializer appends to it. A namespace-scope
// list could be constructed after those registrations had already run.
QList<ProjectCheck> &checks()
{
    static QList<ProjectCheck> list;
    return list;
}

int runCheck(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString name = QStringLiteral("check");
    const auto arguments =
        parseCommandArguments(args, name, {QStringLiteral("--language")}, {QStringLiteral("a FILE")}, err);
    if (!arguments)
        return kExitUsage;
    // The status only rises during the run. A failed check lifts it to kExitFailed through
    // std::max. A file error sets kExitUsage, and a later failure leaves it there, since max(2, 1)
    // is 2.
    int status = kExitOk;
    if (!requireProjectFolder(*arguments, name, err, &status))
        return status;
    const QString projectDir = arguments->positional;
    const auto texts = commandCatalogue(*arguments, name, err);
    if (!texts)
        return kExitUsage;
    QStringList reported;
    for (const ProjectCheck &check : registeredProjectChecks()) {
        QString message;
        // Each check gets the cleaned project folder and the chosen catalogue, and writes its one
        // message into the local string.
        switch (check.run(QDir::cleanPath(projectDir), *texts, &message)) {
        case CheckResult::Passed:
            break;
        case CheckResult::Failed:
            out << message << "\n";
            status = std::max(status, kExitFailed);
            break;
        // Warnings print their message but leave the status alone, so a project with only warnings
        // still exits 0.
        case CheckResult::Warnings:
            out << message << "\n";
            break;
        case CheckResult::FileError:
            // Two checks that read the same broken file report it once.
            if (!reported.contains(message))
                err << "sintaro-cli check: " << message << "\n";
            reported.append(message);
            status = kExitUsage;
            break;
        }
    }
    return status;
}

QString checkUsage()
{
    QString files;
    // The files are listed in registeredProjectChecks order, the same order in which runCheck runs
    // them.
    for (const ProjectCheck &c : registeredProjectChecks())
        files += QStringLiteral("  ") + c.fileName + QLatin1Char('\n');
    return QStringLiteral("Usage: sintaro-cli check PROJECT_DIR [--language FILE]\n\n"
                          "Loads the project's files as the editing dialogs would and runs their\n"
                          "checks. For each file whose check fails, prints the one message the dialog\n"
                          "would show. Files, in order:\n")
           + files
           + QStringLiteral("\nExit status: 0 every check passes, 1 a check fails, 2 a usage or file error.\n");
}

const CliCommandRegistration registration({
    QStringLiteral("check"),
    QStringLiteral("run the editing dialogs' checks on a project"),
    QString(), // filled in when asked: the checks register themselves at start-up
    [](const QStringList &args, QTextStream &out, QTextStream &err) { return runCheck(args, out, err); },
    checkUsage,
});

} // namespace

ProjectCheckRegistration::ProjectCheckRegistration(ProjectCheck check)
{
    checks().append(std::move(check));
}

QList<ProjectCheck> registeredProjectChecks()
{
    // The copy is sorted by order, not kept in registration order. Registration order across files
    // depends on static initialization, so ParGen.xml (order 1) always comes before sdo.xml (order
    // 2). The sort is stable, so checks with equal order keep their append order.
    QList<ProjectCheck> sorted = checks();
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.order < b.order; });
    return sorted;
}

} // namespace sintaro::cli
