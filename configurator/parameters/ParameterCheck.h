#pragma once
// The check that runs before the parameters are written: the first value
// out of range stops it with one message.
#include "parameters/ParGen.h"
#include "text/TextCatalogue.h"

#include <QString>
#include <optional>

namespace sintaro {

struct ParameterCheckFailure {
    Param field;              // the parameter whose value was refused
    int textIndex;            // catalogue text of the message
    std::optional<int> bound; // appended to the text as decimal digits, when present

    // The message shown to the user: the catalogue text, then the bound.
    QString message(const TextCatalogue &texts) const;
};

// The number rule of the check: leading blanks and a sign are allowed;
// anything that is not a whole number counts as -1, which fails every range.
int checkedNumber(const QString &text);

// Runs the checks in their order on `set`; nullopt when every check that
// applies passes, otherwise the first failure.
std::optional<ParameterCheckFailure> Controllo_Dati(const ParameterSet &set);

} // namespace sintaro
