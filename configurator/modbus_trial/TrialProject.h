#pragma once
// The line of a project as the trial and Try may use it: only parameters
// that pass the parameter check, as the converter would be given them. A
// time-out the dialog would refuse (-1, 70000) never reaches the line, so
// that no wait of the trial is longer than the converter's own.
#include "TrialLine.h"

#include <QString>
#include <optional>

namespace sintaro {
class TextCatalogue;
}

namespace sintaro::trial {

// The line settings of the project in `projectDir` (see loadLineSettings),
// after its ParGen.xml has passed the parameter check. nullopt with `error`
// when the file cannot be read, does not compile, or fails the check: then
// `error` is the catalogue's "Not tried: " and the check's own message.
std::optional<LineSettings> loadCheckedLineSettings(const QString &projectDir, const TextCatalogue &texts,
                                                    QString *error);

} // namespace sintaro::trial
