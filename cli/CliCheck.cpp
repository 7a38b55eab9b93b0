// sintaro-cli check: runs the editing dialogs' checks on a project's files.
#include "CliCommand.h"
#include "ProjectCheck.h"

#include "text/LanguageFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace sintaro::cli {
namespace {

QList<ProjectCheck> &checks()
{
    static QList<ProjectCheck> list;
    return list;
}

int runCheck(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString name = QStringLiteral("check");
    QString projectDir;
    QString languageFile;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--language")) {
            if (i + 1 >= args.size())
                return usageError(err, name, QStringLiteral("--language needs a FILE"));
            languageFile = args[++i];
        } else if (args[i].startsWith(QLatin1Char('-')) || !projectDir.isEmpty()) {
            return usageError(err, name, QStringLiteral("unexpected argument '%1'").arg(args[i]));
        } else {
            projectDir = args[i];
        }
    }
    if (projectDir.isEmpty())
        return usageError(err, name, QStringLiteral("missing PROJECT_DIR"));
    if (!QFileInfo(projectDir).isDir()) {
        err << "sintaro-cli check: " << projectDir << " is not a folder\n";
        return kExitUsage;
    }
    TextCatalogue texts;
    texts.Load_Default_Texts();
    if (!languageFile.isEmpty() && !Read_Language_File(texts, languageFile)) {
        err << "sintaro-cli check: cannot read language file " << languageFile << "\n";
        return kExitUsage;
    }
    int status = kExitOk;
    for (const ProjectCheck &check : registeredProjectChecks()) {
        QString message;
        switch (check.run(QDir::cleanPath(projectDir), texts, &message)) {
        case CheckResult::Passed:
            break;
        case CheckResult::Failed:
            out << message << "\n";
            status = std::max(status, kExitFailed);
            break;
        case CheckResult::FileError:
            err << "sintaro-cli check: " << message << "\n";
            status = kExitUsage;
            break;
        }
    }
    return status;
}

QString checkUsage()
{
    QString files;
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
    QList<ProjectCheck> sorted = checks();
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.order < b.order; });
    return sorted;
}

} // namespace sintaro::cli
