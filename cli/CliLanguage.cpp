/*
 * Builds a command's text catalogue. The built-in texts are loaded first, and when --language
 * names a file, that file is read over them. If the file cannot be read, its error is printed and
 * the result is nullopt.
 */
#include "CliLanguage.h"

#include "text/LanguageFile.h"

namespace sintaro::cli {

std::optional<TextCatalogue> commandCatalogue(const CommandArguments &arguments, const QString &command,
                                              QTextStream &err)
{
    TextCatalogue texts;
    texts.Load_Default_Texts();
    const QString file = arguments.options.value(QStringLiteral("--language"));
    QString error;
    if (!file.isEmpty() && !Read_Language_File(texts, file, &error)) {
        err << "sintaro-cli " << command << ": " << error << "\n";
        return std::nullopt;
    }
    return texts;
}

} // namespace sintaro::cli
