// sintaro-cli compile: builds a project's configuration image, as the
// configurator's update step does.
#include "CliCommand.h"

#include "image/USaveBincc.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace sintaro::cli {
namespace {

int runCompile(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString name = QStringLiteral("compile");
    const auto arguments = parseCommandArguments(args, name, {QStringLiteral("--output")}, {QStringLiteral("a FILE")}, err);
    if (!arguments)
        return kExitUsage;
    int status = kExitOk;
    if (!requireProjectFolder(*arguments, name, err, &status))
        return status;
    QString projectDir = arguments->positional;
    const QString outputFile = arguments->options.value(QStringLiteral("--output"));
    // The path is cleaned once here, so findProjectImageFiles, the compile and the messages all
    // use the same form. For example, "proj/./" becomes "proj".
    projectDir = QDir::cleanPath(projectDir);

    // A folder that holds none of the project's files is not a project:
    // compiling it would only write a bin folder into a stranger's folder.
    const ProjectImageFiles files = findProjectImageFiles(projectDir);
    // One of the three files is enough to count as a project; only a folder with none of them is
    // refused, with exit 2.
    if (files.parGen.isEmpty() && files.sdo.isEmpty() && files.diagnosis.isEmpty()) {
        err << "sintaro-cli compile: " << QDir::toNativeSeparators(projectDir)
            << " holds none of ParGen.xml, sdo.xml and diagnosis.xml; not a project folder\n";
        return kExitUsage;
    }

    ImageCompileInfo info;
    QString error;
    // With "-", Compile_Image builds the image only in memory and nothing is written to disk.
    // Otherwise compileAndWriteProjectImage compiles and writes to outputFile. outputFile is empty
    // when --output was not given and is passed on as it is.
    const bool toStandardOutput = outputFile == QLatin1String("-");
    const ImageWriteResult result = !toStandardOutput ? compileAndWriteProjectImage(projectDir, outputFile, &info, &error)
                                    : Compile_Image(projectDir, &error, &info) ? ImageWriteResult::Written
                                                                               : ImageWriteResult::CompileFailed;
    switch (result) {
    case ImageWriteResult::Written:
        break;
    case ImageWriteResult::CompileFailed:
        // info.fileError separates the two kinds of failure. A mistake in the project's content
        // prints the compiler's message alone and exits 1. A file that cannot be read or parsed
        // falls through to the prefixed message and exit 2.
        if (!info.fileError) {
            err << error << "\n";
            return kExitFailed;
        }
        [[fallthrough]]; // an unreadable or malformed file is a file error
    case ImageWriteResult::WriteFailed:
        err << "sintaro-cli compile: " << error << "\n";
        return kExitUsage;
    }
    if (toStandardOutput) {
        // The image alone, so that it can be piped on.
        out.flush();
        std::fwrite(Image_Buffer.data(), 1, size_t(Image_Length), stdout);
        return kExitOk;
    }
    out << "layout: " << (info.layout == ImageLayout::A ? "A" : "B") << " (hardware type " << info.hardwareType
        << ")\n"
        << "size: " << info.length << " bytes\n"
        << "read rules: " << info.readRules << ", write rules: " << info.writeRules;
    // The diagnosis ID count and the missing-parameter note are printed only for layout A; layout
    // B gets just the rule counts.
    if (info.layout == ImageLayout::A)
        out << ", diagnosis IDs: " << info.diagnosisIds
            << (info.hasParameters ? "" : ", no parameter section (no ParGen.xml)");
    out << "\n"
        << "written: " << QDir::toNativeSeparators(info.outputFile) << "\n";
    return kExitOk;
}

const CliCommandRegistration registration({
    QStringLiteral("compile"),
    QStringLiteral("compile a project into its configuration image bank.bin"),
    QStringLiteral("Usage: sintaro-cli compile PROJECT_DIR [--output FILE]\n\n"
                   "Compiles the project's ParGen.xml, sdo.xml and diagnosis.xml into the\n"
                   "configuration image, exactly as the configurator's update step does:\n"
                   "layout B for hardware type 1 (with Ethernet), layout A for any other.\n"
                   "Writes PROJECT_DIR/bin/bank.bin, or FILE when --output is given, and\n"
                   "prints the layout and the size; --output - writes the image alone to\n"
                   "standard output. A failed compile writes nothing.\n\n"
                   "Exit status: 0 compiled and written, 1 the compile failed (the message\n"
                   "names the file, the list and row or the element, and the field),\n"
                   "2 a usage or file error.\n"),
    [](const QStringList &args, QTextStream &out, QTextStream &err) { return runCompile(args, out, err); },
});

} // namespace
} // namespace sintaro::cli
