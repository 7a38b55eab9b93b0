#pragma once
// Language files: "STRnnnn = text" lines that replace catalogue texts.
#include "text/TextCatalogue.h"

#include <QByteArray>
#include <QString>

namespace sintaro {

// Decodes a language file: a byte-order mark selects UTF-8 or UTF-16 LE/BE;
// without one the bytes are UTF-8 when valid, else Windows-1252.
QString decodeLanguageBytes(const QByteArray &bytes);

// Applies every entry line of `content` to the catalogue, in order.
void applyLanguageText(TextCatalogue &catalogue, const QString &content);

// Reads the file at `path` and applies it. False (and nothing applied)
// when the file cannot be read (only a regular file is), and then `error`
// says why.
bool Read_Language_File(TextCatalogue &catalogue, const QString &path, QString *error = nullptr);

// Fills the catalogue for `langName`: the built-in texts, then
// `<languagePath>/<langName>.lng`; when that file is missing or unreadable,
// English (with English.lng when it can be read). Returns the language
// name that is in effect afterwards. A file that is there but cannot be
// read (a pipe, a folder, a file too large) sets `error`.
QString Load_Language(TextCatalogue &catalogue, const QString &languagePath, const QString &langName,
                      QString *error = nullptr);

// The whole catalogue as a language file that reads back to exactly the
// same texts (UTF-8 with a byte-order mark, CR LF line ends).
QByteArray writeLanguageFile(const TextCatalogue &catalogue);

} // namespace sintaro
