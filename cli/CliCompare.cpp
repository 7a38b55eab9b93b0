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

// The largest file readRegularFile is asked to read, 1024 * 1024 = 1048576 bytes.
constexpr qint64 kMaxImageFileBytes = 1024 * 1024;

int runCompare(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString name = QStringLiteral("compare");
    QStringList positional;
    bool json = false;
    // The arguments are parsed by hand because --json takes no value. Any other argument starting
    // with '-', including a lone "-", is a usage error. Everything else counts as a positional.
    for (const QString &a : args) {
        if (a == QLatin1String("--json"))
            json = true;
        else if (a.startsWith(QLatin1Char('-')))
            return usageError(err, name, QStringLiteral("unexpected argument '%1'").arg(a));
        else
            positional << a;
    }
    // Exactly two positionals are needed, project first and image second; "compare proj bank.bin
    // extra" fails here with exit 2.
    if (positional.size() != 2)
        return usageError(err, name, QStringLiteral("needs PROJECT and IMAGE"));
    const QString projectDir = positional[0];
    const QString imageFile = positional[1];
    // The project folder is checked before the image file is read, so a wrong folder is reported
    // without opening the image.
    if (!QFileInfo(projectDir).isDir()) {
        err << "sintaro-cli compare: " << QDir::toNativeSeparators(projectDir) << " is not a folder\n";
        return kExitUsage;
    }

    QString error;
    const std::optional<QByteArray> bytes = readRegularFile(imageFile, kMaxImageFileBytes, &error);
    if (!bytes) {
        err << "sintaro-cli compare: " << error << "\n";
        return kExitUsage;
    }
    // The comparison compiles the project and parses the image bytes. Every status other than
    // Compared ends with exit 2 and its own message.
    const ProjectComparison comparison = compareProjectWithImage(projectDir, *bytes);
    switch (comparison.status) {
    case ProjectComparison::NotAProject:
        err << "sintaro-cli compare: " << QDir::toNativeSeparators(projectDir) << " " << comparison.error << "\n";
        return kExitUsage;
    case ProjectComparison::ProjectFails:
        err << "sintaro-cli compare: the project does not compile: " << comparison.error << "\n";
        return kExitUsage;
    case ProjectComparison::ImageUnreadable:
        err << "sintaro-cli compare: " << QDir::toNativeSeparators(imageFile) << " cannot be read: " << comparison.error
            << "\n";
        return kExitUsage;
    case ProjectComparison::Compared:
        break;
    }
    const QList<ImageDifference> &differences = comparison.differences;
    if (json) {
        QJsonArray list;
        for (const ImageDifference &d : differences) {
            QJsonObject o;
            // The "field" key carries the difference's note when it has one, otherwise its field
            // name.
            o.insert(QStringLiteral("field"), d.note.isEmpty() ? d.field : d.note);
            o.insert(QStringLiteral("project"), d.projectValue);
            o.insert(QStringLiteral("image"), d.imageValue);
            if (!d.ruleLabel.isEmpty())
                o.insert(QStringLiteral("mnemonic"), d.ruleLabel);
            // A negative offset means the difference has no byte offset, so the key is left out.
            // Offset 0 is still written.
            if (d.offset >= 0)
                o.insert(QStringLiteral("offset"), qint64(d.offset));
            list.append(o);
        }
        QJsonObject o;
        // "equal" is true exactly when the list is empty, which matches exit status 0 below.
        o.insert(QStringLiteral("equal"), differences.isEmpty());
        o.insert(QStringLiteral("differences"), list);
        out << QJsonDocument(o).toJson(QJsonDocument::Indented);
    } else if (differences.isEmpty()) {
        out << "The project and the image are equal.\n";
    } else {
        for (const ImageDifference &d : differences)
            out << d.line() << "\n";
    }
    // A successful comparison exits 0 when there are no differences and 1 when there is at least
    // one. Errors never reach this line.
    return differences.isEmpty() ? kExitOk : kExitFailed;
}

const CliCommandRegistration registration({
    QStringLiteral("compare"),
    QStringLiteral("compare a project with a configuration image or a device's area"),
    QStringLiteral("Usage: sintaro-cli compare PROJECT IMAGE [--json]\n\n"
                   "Compiles PROJECT in memory and lists every field in which IMAGE differs,\n"
                   "by name, with both values (and the rule's mnemonic), one line each, and\n"
                   "every other byte that differs by its offset. An IMAGE of 16384 bytes is\n"
                   "taken as a device's area 1: its bytes after the image's end are ignored.\n\n"
                   "Exit status: 0 the bytes are identical, 1 they differ, 2 either cannot be\n"
                   "read, PROJECT is not a project folder (or a usage error).\n"),
    [](const QStringList &args, QTextStream &out, QTextStream &err) { return runCompare(args, out, err); },
});

} // namespace
} // namespace sintaro::cli
