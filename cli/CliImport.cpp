// sintaro-cli import: a project from a configuration image or a device's area.
#include "CliCommand.h"

#include "common/SafeFile.h"
#include "image/ImageImport.h"
#include "image/ImageParse.h"
#include "text/TextCatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sintaro::cli {
namespace {

// Far beyond any image; keeps a wrong file name from reading a huge file.
constexpr qint64 kMaxImageFileBytes = 1024 * 1024;

int runImport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString name = QStringLiteral("import");
    QString file;
    QString output;
    bool json = false;
    // Each argument is taken in turn. --output consumes the next argument whatever it is, so
    // "--output --json" names a folder "--json", and a repeated --output keeps the last one. A
    // second non-option argument is a usage error.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--output")) {
            if (i + 1 >= args.size())
                return usageError(err, name, QStringLiteral("--output needs a folder"));
            output = args[++i];
        } else if (args[i] == QLatin1String("--json")) {
            json = true;
        } else if (args[i].startsWith(QLatin1Char('-')) || !file.isEmpty()) {
            return usageError(err, name, QStringLiteral("unexpected argument '%1'").arg(args[i]));
        } else {
            file = args[i];
        }
    }
    if (file.isEmpty())
        return usageError(err, name, QStringLiteral("missing IMAGE"));
    if (output.isEmpty())
        return usageError(err, name, QStringLiteral("missing --output DIR"));

    QString error;
    // The file is read with the size cap, so an unreadable or huge file stops here with exit 2.
    const std::optional<QByteArray> bytes = readRegularFile(file, kMaxImageFileBytes, &error);
    if (!bytes) {
        err << "sintaro-cli import: " << error << "\n";
        return kExitUsage;
    }
    // Larger than any image: no data of the user's, a usage error as for compare.
    if (const std::optional<QString> oversized = oversizedImageMessage(bytes->size())) {
        err << "sintaro-cli import: " << QDir::toNativeSeparators(file) << " cannot be imported: " << *oversized << "\n";
        return kExitUsage;
    }
    // A refused image is the one import failure that exits 1; the reason comes from importImage.
    const std::optional<ImportedProject> project = importImage(*bytes, &error);
    if (!project) {
        err << "sintaro-cli import: " << QDir::toNativeSeparators(file) << " cannot be imported: " << error << "\n";
        return kExitFailed;
    }
    // Nothing of the user's is ever overwritten: the folder must be new or
    // empty, and it appears only once every file is written.
    const QString source = QFileInfo(file).fileName();
    const QString report = importReportText(*project, source);
    QString folder;
    // writeImportedProject fills folder with the folder actually written. That folder, not the raw
    // --output text, is what is printed below.
    if (!writeImportedProject(output, *project, report, &error, &folder)) {
        err << "sintaro-cli import: " << error << "\n";
        return kExitUsage;
    }
    // The project's name is the last component of the written folder.
    const QString projectName = QFileInfo(folder).fileName();
    const QString layout = project->layout == ImageLayout::B ? QStringLiteral("B") : QStringLiteral("A");
    if (json) {
        QJsonObject o;
        o.insert(QStringLiteral("project"), projectName);
        o.insert(QStringLiteral("folder"), folder);
        o.insert(QStringLiteral("layout"), layout);
        // The JSON notes always come from the built-in texts, because import takes no --language
        // option.
        TextCatalogue english;
        english.Load_Default_Texts();
        o.insert(QStringLiteral("notes"), QJsonArray::fromStringList(importNoteLines(*project, english)));
        out << QJsonDocument(o).toJson(QJsonDocument::Indented);
    } else {
        // This prints the same report text that was passed to writeImportedProject, after a line
        // naming the project and its folder.
        out << "Project " << projectName << " written to " << QDir::toNativeSeparators(folder)
            << "\n"
            << report;
    }
    return kExitOk;
}

const CliCommandRegistration registration({
    QStringLiteral("import"),
    QStringLiteral("make a project from a configuration image or a device's area"),
    QStringLiteral("Usage: sintaro-cli import IMAGE --output DIR [--json]\n\n"
                   "Reads a configuration image (a bank.bin of either layout, or the 16384 bytes\n"
                   "of a device's area 1, whose bytes after the image's end are ignored) and\n"
                   "writes a project into DIR: ParGen.xml, sdo.xml, diagnosis.xml as the editors\n"
                   "write them, and IMPORT.txt, which lists what the image could not give back.\n"
                   "Every number the image holds comes back as that number; the report says\n"
                   "where the editors would show or save another. An image that no project\n"
                   "gives is refused, naming each such byte. DIR must be new or empty, inside\n"
                   "a folder that exists; it appears only once every file is written. The\n"
                   "project's name is the folder's.\n\n"
                   "Exit status: 0 imported, 1 the image was refused (the reason is shown),\n"
                   "2 a usage or file error.\n"),
    [](const QStringList &args, QTextStream &out, QTextStream &err) { return runImport(args, out, err); },
});

} // namespace
} // namespace sintaro::cli
