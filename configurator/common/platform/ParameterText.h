#pragma once
// The rule by which a parameter text becomes separate arguments. It is the
// serial updater's own rule, so the texts the configurator builds arrive as
// the updater expects them, without any shell in between.
#include <QString>
#include <QStringList>

namespace sintaro {

// Blanks (space, tab) separate arguments; a double quote starts or ends a
// quoted stretch in which blanks are ordinary, and is itself dropped; a
// backslash has no special meaning. `""` gives an empty argument.
QStringList splitParameterText(const QString &text);

} // namespace sintaro
