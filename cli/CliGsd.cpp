// sintaro-cli gsd: writes a project's PROFIBUS GSD file, as the GSD File step
// does, without the file dialog.
#include "CliCommand.h"

#include "common/ProjectFiles.h"
#include "gsd/UProfibus_GSD.h"
#include "parameters/ParGen.h"
#include "text/TextCatalogue.h"

#include <QDir>

#include <cstdio>

namespace sintaro::cli {
namespace {

int runGsd(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString name = QStringLiteral("gsd");
    const auto arguments = parseCommandArguments(args, name, {QStringLiteral("--output")}, {QStringLiteral("a FILE")}, err);
    if (!arguments)
        return kExitUsage;
    const QString projectDir = arguments->positional;
    const QString output = arguments->options.value(QStringLiteral("--output"));
    // Both required arguments are checked before the folder, so a missing one is reported by name
    // as a usage error.
    if (projectDir.isEmpty())
        return usageError(err, name, QStringLiteral("missing PROJECT_DIR"));
    if (output.isEmpty())
        return usageError(err, name, QStringLiteral("missing --output FILE"));
    int status = kExitOk;
    if (!requireProjectFolder(*arguments, name, err, &status))
        return status;
    // Only ParGen.xml is read; the GSD file depends on nothing else in the project.
    const QString parGen = projectFilePath(QDir::cleanPath(projectDir), ProjectFile::ParGen);
    QString error;
    GsdSizes sizes;
    // Written from readProjectGsdSizes means only that the sizes were read. The file itself is
    // written below, and a failed write turns the result into WriteFailed so it reaches the error
    // path.
    GsdCreateResult result = readProjectGsdSizes(parGen, &sizes, &error);
    if (result == GsdCreateResult::Written) {
        // "-" prints the GSD text to standard output and writes no file. out is flushed first so
        // its buffered text stays in order.
        if (output == QLatin1String("-")) {
            out.flush();
            const QByteArray text = gsdText(sizes);
            std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
            return kExitOk;
        }
        // FILE is exactly the file written: unlike a name chosen in the save
        // dialog, nothing is appended, so a device, a pipe or a folder named
        // here is refused by the writer rather than made a new file beside it.
        if (!Write_GSD_Text(output, sizes.NI, sizes.NO, &error))
            result = GsdCreateResult::WriteFailed;
    }
    switch (result) {
    case GsdCreateResult::Written:
        out << output << "\n";
        return kExitOk;
    // This case prints a message from the built-in texts because gsd takes no --language. The
    // error string is not used here.
    case GsdCreateResult::NoParameterFile: {
        TextCatalogue texts;
        texts.Load_Default_Texts();
        err << "sintaro-cli gsd: " << texts.text(gsdtext::kNoParameters) << "\n";
        return kExitUsage;
    }
    // These results all fall through to the shared message built from the error text, and exit 2.
    case GsdCreateResult::ParameterFileBad:
    case GsdCreateResult::WriteFailed:
    case GsdCreateResult::Cancelled:
    case GsdCreateResult::NotReplaced:
        break;
    }
    err << "sintaro-cli gsd: " << error << "\n";
    return kExitUsage;
}

// runGsd is registered directly because its signature already matches the command's run function.
const CliCommandRegistration registration({
    QStringLiteral("gsd"),
    QStringLiteral("write the PROFIBUS GSD file of a project"),
    QStringLiteral("Usage: sintaro-cli gsd PROJECT_DIR --output FILE\n\n"
                   "Writes the GSD file for the data sizes (Profi_NB_IN, Profi_NB_OUT) in the\n"
                   "project's ParGen.xml, the same text as the configurator's GSD File step.\n"
                   "A missing size, or one that is not a whole number, counts as 0. FILE is\n"
                   "exactly the file written (no extension is appended; name it \"*.gsd\"); an\n"
                   "existing regular file is replaced, while a folder, device, pipe or a link\n"
                   "out of its folder is refused. Prints the name of the file written;\n"
                   "--output - writes the GSD text to standard output instead.\n\n"
                   "Exit status: 0 written, 2 a usage or file error (no ParGen.xml, a ParGen.xml\n"
                   "that is not well-formed or has a size outside 0 to 244, a file that cannot\n"
                   "be written).\n"),
    runGsd,
});

} // namespace
} // namespace sintaro::cli
