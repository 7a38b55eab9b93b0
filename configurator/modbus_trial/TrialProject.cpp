/*
 * Gives a project's line settings only when its ParGen.xml passes Controllo_Dati, with a failed
 * check reported as the catalogue's kNotTried text and the check's message. Without a ParGen.xml
 * the check is skipped and loadLineSettings yields the new-project values.
 */
#include "TrialProject.h"

#include "TrialReport.h"
#include "image/USaveBincc.h"
#include "parameters/ParGen.h"
#include "parameters/ParameterCheck.h"
#include "text/TextCatalogue.h"

namespace sintaro::trial {

std::optional<LineSettings> loadCheckedLineSettings(const QString &projectDir, const TextCatalogue &texts,
                                                    QString *error)
{
    // Found as every reader finds it; none gives the new-project values,
    // which pass.
    const QString file = findProjectImageFiles(projectDir).parGen;
    if (!file.isEmpty()) {
        const std::optional<ParameterSet> parameters = loadParGen(file, error);
        if (!parameters)
            return std::nullopt;
        if (const std::optional<ParameterCheckFailure> failure = Controllo_Dati(*parameters)) {
            *error = texts.text(trialtext::kNotTried) + failure->message(texts);
            return std::nullopt;
        }
    }
    // The file is read a second time here, this time compiled for its line.
    return loadLineSettings(projectDir, error);
}

} // namespace sintaro::trial
