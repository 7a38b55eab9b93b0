#pragma once
// The check both rule tables pass before sdo.xml is written.
#include "AccessRules.h"

#include <optional>

namespace sintaro {

class TextCatalogue;

// Catalogue texts of the check: "Error row " + row number + a fault. The
// faults of each table follow one another in this order.
namespace checktext {
inline constexpr int kReadSlaveId = 669;
inline constexpr int kReadAddress = 671;
inline constexpr int kReadNPoint = 672;
inline constexpr int kReadPollTime = 673;
inline constexpr int kReadMaxError = 674;
inline constexpr int kReadPosition = 675;
inline constexpr int kReadStartBit = 676;
inline constexpr int kReadBeyondArea = 677;
inline constexpr int kWriteSlaveId = 679;
inline constexpr int kWriteAddress = 681;
inline constexpr int kWriteNPoint = 682;
inline constexpr int kWritePollTime = 683;
inline constexpr int kWriteMaxError = 684;
inline constexpr int kWritePosition = 685;
inline constexpr int kWriteStartBit = 686;
inline constexpr int kWriteBeyondArea = 687;
} // namespace checktext

// Checks the read table, then the write table, row by row, and stops at the
// first fault. Returns nothing when every rule passes, otherwise the one
// message to show ("Error row " + row number + the fault + a limit).
std::optional<QString> Controllo_dati(const AccessRuleTables &tables, const RuleEditorParameters &parameters,
                                      const TextCatalogue &texts);

// The check of one enabled rule in row `row` (counted from 1): nothing
// when it passes, otherwise the message of its first fault.
std::optional<QString> ruleFault(RuleTableKind kind, int row, const Access_Rule &rule,
                                 const RuleEditorParameters &parameters, const TextCatalogue &texts);

// The check of a disabled rule on hardware without Ethernet, which runs
// every rule of its tables: nothing when the compiler can read the fields it
// stores (whole numbers that fit their fields in the image), otherwise the
// message of the first one it cannot, so that the check names the row
// before the compile would stop on it. Nothing on hardware with Ethernet,
// which leaves a disabled rule out.
std::optional<QString> disabledRuleFault(RuleTableKind kind, int row, const Access_Rule &rule,
                                         const RuleEditorParameters &parameters, const TextCatalogue &texts);

// One row as Controllo_dati judges it: ruleFault for an enabled rule,
// disabledRuleFault for a disabled one. Every reader that must agree with
// the editor's OK (the imports) asks this.
std::optional<QString> rowFault(RuleTableKind kind, int row, const Access_Rule &rule,
                                const RuleEditorParameters &parameters, const TextCatalogue &texts);

// True when the converter runs the rule: an enabled one, and on hardware
// without Ethernet every rule of the table.
bool converterRunsRule(const Access_Rule &rule, const RuleEditorParameters &parameters);

// Only rules whose Enable is ticked ("Y" or "y", blanks around it allowed)
// are checked, compiled into layout B and placed in the process image.
bool isRuleEnabled(const Access_Rule &rule);

// True when `type` is one of the table's list (trimmed, any case): all four
// point types in the read table, coils and holding registers in the write
// table.
bool isTableType(RuleTableKind kind, const QString &type);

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
