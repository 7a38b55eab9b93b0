// sintaro-cli compare: a project against an image, field by field.
#include "CliCommand.h"

#include "common/ProjectFiles.h"
#include "common/SafeFile.h"
#include "image/ImageCompare.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sintaro::cli {
namespace {

constexpr qint64 kMaxImageFileBytes = 1024 * 1024;

int runCompare(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString name = QStringLiteral("compare");
    QStringList positional;
    bool json = false;
    for (const QString &a : args) {
        if (a == QLatin1String("--json"))
            json = true;
        else if (a.startsWith(QLatin1Char('-')))
            return usageError(err, name, QStringLiteral("unexpected argument '%1'").arg(a));
        else
            positional << a;
    }
    if (positional.size() != 2)
        return usageError(err, name, QStringLiteral("needs PROJECT and IMAGE"));
    const QString projectDir = positional[0];
    const QString imageFile = positional[1];
    if (!QFileInfo(projectDir).isDir()) {
        err << "sintaro-cli compare: " << QDir::toNativeSeparators(projectDir) << " is not a folder\n";
        return kExitUsage;
    }

    QString error;
    const QByteArray compiled = compileProjectImage(projectDir, nullptr, &error);
    if (compiled.isEmpty()) {
        err << "sintaro-cli compare: the project does not compile: " << error << "\n";
        return kExitUsage;
    }
    const std::optional<ParsedImage> project = parseImage(compiled, &error);
    if (!project) {
        err << "sintaro-cli compare: the project's image cannot be compared: " << error << "\n";
        return kExitUsage;
    }
    const std::optional<QByteArray> bytes = readRegularFile(imageFile, kMaxImageFileBytes, &error);
    if (!bytes) {
        err << "sintaro-cli compare: " << error << "\n";
        return kExitUsage;
    }
    const std::optional<ParsedImage> image = parseImage(*bytes, &error);
    if (!image) {
        err << "sintaro-cli compare: " << QDir::toNativeSeparators(imageFile) << " cannot be read: " << error << "\n";
        return kExitUsage;
    }

    // The rules are named by their mnemonics where the project has them.
    RuleLabels labels;
    AccessRuleTables tables = emptyAccessRuleTables();
    const QString sdo = findProjectFile(projectDir, ProjectFile::Sdo);
    if (!sdo.isEmpty() && loadSdoFile(sdo, tables, nullptr))
        labels = ruleLabels(tables, project->layout);

    const QList<ImageDifference> differences = compareImages(*project, *image, labels);
    if (json) {
        QJsonArray list;
        for (const ImageDifference &d : differences) {
            QJsonObject o;
            o.insert(QStringLiteral("field"), d.field);
            o.insert(QStringLiteral("project"), d.projectValue);
            o.insert(QStringLiteral("image"), d.imageValue);
            list.append(o);
        }
        QJsonObject o;
        o.insert(QStringLiteral("equal"), differences.isEmpty());
        o.insert(QStringLiteral("differences"), list);
        out << QJsonDocument(o).toJson(QJsonDocument::Indented);
    } else if (differences.isEmpty()) {
        out << "The project and the image are equal.\n";
    } else {
        for (const ImageDifference &d : differences)
            out << d.line() << "\n";
    }
    return differences.isEmpty() ? kExitOk : kExitFailed;
}

const CliCommandRegistration registration({
    QStringLiteral("compare"),
    QStringLiteral("compare a project with a configuration image or a device's area"),
    QStringLiteral("Usage: sintaro-cli compare PROJECT IMAGE [--json]\n\n"
                   "Compiles PROJECT in memory and lists every field in which IMAGE differs,\n"
                   "by name, with both values, one line each. An IMAGE of 16384 bytes is taken\n"
                   "as a device's area 1: its bytes after the image's end are ignored.\n\n"
                   "Exit status: 0 equal, 1 they differ, 2 either cannot be read (or a usage\n"
                   "error).\n"),
    [](const QStringList &args, QTextStream &out, QTextStream &err) { return runCompare(args, out, err); },
});

} // namespace
} // namespace sintaro::cli
