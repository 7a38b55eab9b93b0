#include "CliLanguage.h"

#include "text/LanguageFile.h"

#include <QFileInfo>

namespace sintaro::cli {

std::optional<TextCatalogue> commandCatalogue(const CommandArguments &arguments, const QString &command,
                                              QTextStream &err)
{
    TextCatalogue texts;
    texts.Load_Default_Texts();
    const QString file = arguments.options.value(QStringLiteral("--language"));
    if (!file.isEmpty() && (!QFileInfo(file).isFile() || !Read_Language_File(texts, file))) {
        err << "sintaro-cli " << command << ": cannot read language file " << file << "\n";
        return std::nullopt;
    }
    return texts;
}

} // namespace sintaro::cli
