// sintaro-cli report: a project's documentation as one printable HTML page.
#include "CliCommand.h"
#include "CliLanguage.h"

#include "common/SafeFile.h"
#include "process_image/ProjectReport.h"

#include <QDate>
#include <QDir>

#include <cstdio>

namespace sintaro::cli {
namespace {

// Each check below returns before anything is written, so a usage error leaves the output file as
// it was. Only a page that projectReportHtml built in full is written.
int runReport(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString name = QStringLiteral("report");
    // Both --output and --language take a value, and the second list pairs the text "a FILE" with
    // each of them in the same order.
    const auto arguments = parseCommandArguments(args, name, {QStringLiteral("--output"), QStringLiteral("--language")},
                                                 {QStringLiteral("a FILE"), QStringLiteral("a FILE")}, err);
    if (!arguments)
        return kExitUsage;
    int status = kExitOk;
    // When requireProjectFolder refuses, it sets status itself, so that value is returned rather
    // than a fixed code.
    if (!requireProjectFolder(*arguments, name, err, &status))
        return status;
    const QString outputFile = arguments->options.value(QStringLiteral("--output"));
    if (outputFile.isEmpty())
        return usageError(err, name, QStringLiteral("missing --output FILE"));
    // The catalogue is loaded before the report is built, so a failing --language ends the command
    // before projectReportHtml reads the project.
    const auto texts = commandCatalogue(*arguments, name, err);
    if (!texts)
        return kExitUsage;
    QString error;
    // The project path is cleaned first, so "proj/./" becomes "proj". Today's date goes into the
    // title block, and on failure error holds the message printed below.
    const auto html = projectReportHtml(QDir::cleanPath(arguments->positional), *texts, QDate::currentDate(), &error);
    if (!html) {
        err << "sintaro-cli report: " << error << "\n";
        return kExitUsage;
    }
    // "-" means standard output. out is flushed first so that any text it already holds comes
    // ahead of the page. The page bytes then go out raw through fwrite, not through the text
    // stream.
    if (outputFile == QLatin1String("-")) {
        out.flush();
        std::fwrite(html->constData(), 1, size_t(html->size()), stdout);
        return kExitOk;
    }
    // A write that fails gets the same exit status as a usage error.
    if (!writeFileAtomically(outputFile, *html, &error)) {
        err << "sintaro-cli report: " << error << "\n";
        return kExitUsage;
    }
    out << "written: " << QDir::toNativeSeparators(outputFile) << "\n";
    return kExitOk;
}

const CliCommandRegistration registration({
    QStringLiteral("report"),
    QStringLiteral("write a printable HTML report of a project"),
    QStringLiteral("Usage: sintaro-cli report PROJECT_DIR --output FILE [--language FILE]\n\n"
                   "Writes one self-contained HTML page (no scripts, nothing loaded from\n"
                   "elsewhere, laid out for A4) that documents the project for the plant:\n"
                   "a title block (converter, project, program version, date), every\n"
                   "parameter the hardware type uses with its caption, both rule tables,\n"
                   "the diagnosis list with each slave's byte and bit (hardware without\n"
                   "Ethernet), the process image of both PROFIBUS areas with its legend\n"
                   "and conflicts, the GSD modules, and the configuration image's layout,\n"
                   "size and checksum. Printed, each page is numbered \"Page x of y\" where\n"
                   "the browser prints page margin boxes (Chromium does). Each project file\n"
                   "is read once. Captions and headings come from the text catalogue, in the\n"
                   "language of --language FILE when given. FILE is replaced only once the\n"
                   "new page is written completely; --output - writes the page to standard\n"
                   "output instead.\n\n"
                   "Exit status: 0 written, 2 a usage or file error.\n"),
    runReport,
});

} // namespace
} // namespace sintaro::cli
