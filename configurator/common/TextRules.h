#pragma once
// The program-wide rules for reading numbers and texts typed by users or
// found in files. One place, so every dialog, reader and check agrees.
#include <QString>
#include <QStringView>
#include <optional>

namespace sintaro {

// Optional leading blanks, optional sign, decimal digits and nothing after
// them, within the 32-bit signed range. Anything else is not a number.
std::optional<int> parseWholeNumber(QStringView text);

// parseWholeNumber, with `fallback` for a text that is not a number.
int wholeNumberOr(QStringView text, int fallback);

// Removes blanks and control characters (everything up to U+0020) at both ends.
QString trimText(QStringView text);

// Folds only the letters a to z to upper case.
QString upperAscii(QStringView text);

// Compares two texts with only a-z folded to upper case.
bool equalsIgnoringAsciiCase(QStringView a, QStringView b);

// The order of names shown to the user: without regard to letter case,
// names that differ only in case in a fixed order all the same.
bool lessIgnoringCase(const QString &a, const QString &b);

// The file `name` in `folder`, found without regard to the case of a-z; the
// exact spelling wins. Whatever stands there counts (a folder or a pipe
// too, for the reader to refuse); empty when there is nothing.
QString findFileIgnoringCase(const QString &folder, const QString &name);

} // namespace sintaro
