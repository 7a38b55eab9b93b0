#pragma once
// The text catalogue a command's messages come from: the built-in texts,
// replaced by those of the language file given with --language.
#include "CliCommand.h"

#include "text/TextCatalogue.h"

namespace sintaro::cli {

// nullopt (message printed) when the language file cannot be read.
std::optional<TextCatalogue> commandCatalogue(const CommandArguments &arguments, const QString &command,
                                              QTextStream &err);

} // namespace sintaro::cli
