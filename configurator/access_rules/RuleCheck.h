#pragma once
// The check both rule tables pass before sdo.xml is written.
#include "AccessRules.h"

#include <optional>

namespace sintaro {

class TextCatalogue;

// Checks the read table, then the write table, row by row, and stops at the
// first fault. Returns nothing when every rule passes, otherwise the one
// message to show ("Error row " + row number + the fault + a limit).
std::optional<QString> Controllo_dati(const AccessRuleTables &tables, const RuleEditorParameters &parameters,
                                      const TextCatalogue &texts);

// The rule's NPoint limit: it depends on the table, the kind of point and
// the hardware (without Ethernet the image keeps the number of a bit rule's
// points in one byte).
int nPointLimit(RuleTableKind kind, bool bitRule, const RuleEditorParameters &parameters);

// True for "Coil Status" and, in the read table only, "Input Status",
// compared trimmed and without regard to case.
bool isBitRule(RuleTableKind kind, const QString &type);

// The last byte of the PROFIBUS area the rule occupies, counted from 0.
qint64 ruleEndByte(RuleTableKind kind, const Access_Rule &rule, const RuleEditorParameters &parameters);

} // namespace sintaro
