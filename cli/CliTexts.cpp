// sintaro-cli texts: the whole catalogue as a language file.
#include "CliCommand.h"

#include "text/LanguageFile.h"

namespace sintaro::cli {
namespace {

// Takes only --language, and any positional word is refused. The built-in texts are loaded first
// and the language file, when given, is read into the same catalogue after them. A file that
// cannot be read gives the usage-or-file status.
int runTexts(const QStringList &args, QTextStream &out, QTextStream &err)
{
    const QString name = QStringLiteral("texts");
    const auto arguments =
        parseCommandArguments(args, name, {QStringLiteral("--language")}, {QStringLiteral("a FILE")}, err);
    if (!arguments)
        return kExitUsage;
    if (!arguments->positional.isEmpty())
        return usageError(err, name, QStringLiteral("unexpected argument '%1'").arg(arguments->positional));
    const QString languageFile = arguments->options.value(QStringLiteral("--language"));
    TextCatalogue catalogue;
    catalogue.Load_Default_Texts();
    if (!languageFile.isEmpty()) {
        QString error;
        if (!Read_Language_File(catalogue, languageFile, &error)) {
            err << "sintaro-cli texts: " << error << "\n";
            return kExitUsage;
        }
    }
    // out is flushed before the raw write so nothing it buffered lands after the language file.
    // The bytes bypass the QTextStream, and stdout is flushed so the whole file is out before the
    // command returns.
    out.flush();
    const QByteArray bytes = writeLanguageFile(catalogue);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    return kExitOk;
}

// Registers the texts command with runTexts as its runner.
const CliCommandRegistration registration({
    QStringLiteral("texts"),
    QStringLiteral("print the text catalogue as a language file"),
    QStringLiteral("Usage: sintaro-cli texts [--language FILE]\n\n"
                   "Prints the 1000 catalogue texts as a language file (UTF-8, one\n"
                   "'STRnnnn = text' line per index). With --language, FILE is applied to the\n"
                   "built-in texts first, by the same reader the configurator uses.\n"
                   "Translators start from this output.\n"),
    runTexts,
});

} // namespace
} // namespace sintaro::cli
