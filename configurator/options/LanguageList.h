#pragma once
// The language files offered in the options dialog and their flag pictures.
#include <QString>
#include <QStringList>

namespace sintaro {

// The languages shown on one page of the options dialog.
inline constexpr int kLanguagesPerPage = 6;

// File names of the language files in `languagePath`: regular, readable
// files named "*.lng" (no folders, links or special files) that have a write
// permission bit (read-only files are left out) and whose language name is
// plain (isPlainEntryName, as a remembered language must be), sorted
// alphabetically without regard to letter case.
QStringList languageFileNames(const QString &languagePath);

// A language's name: its file name less the extension ("Italiano.lng" gives "Italiano").
QString languageNameOf(const QString &fileName);

// Number of pages for `count` languages (0 for none).
int languagePageCount(int count);

// Number of languages on page `page` (from 1), 0 to 6.
int languagesOnPage(int count, int page);

// The picture file for language `name`: "<name>.bmp" in `languagePath`,
// else "DefaultFlag.bmp" there, else "" (no picture). The names are
// matched without regard to letter case when the exact name is missing.
QString flagPicturePath(const QString &languagePath, const QString &name);

} // namespace sintaro
