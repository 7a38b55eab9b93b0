#pragma once
// The rules as the converter will run them. The rows of the editor's tables
// are compiled into the image of the hardware type, the image's records are
// read back through the table of fields, and each record is joined to the
// row it came from. Every view of the rules (map, process-image view,
// report, tags, trial, Try, the check's warnings) reads this, so none can
// name a rule, a function or a place that the image does not hold.
#include "access_rules/AccessRules.h"
#include "common/RuleCells.h"

#include <QList>
#include <QString>
#include <optional>

namespace sintaro {

class TextCatalogue;

// A rule the converter runs: its row, and its values exactly as its image
// record holds them.
struct ConverterRule {
    RuleTableKind table = RuleTableKind::Read;
    int row = 0; // as in the table's "N" column
    Access_Rule cells;
    // Hardware without Ethernet runs every rule of its tables; this one is
    // not ticked in the table.
    bool disabledInTable = false;
    // A disabled rule the check lets through (it compiles) but would refuse
    // were it enabled: the check's message; empty otherwise.
    QString checkFault;
    int slave = 0;
    int function = 0;  // the Modbus function the converter sends: 1 to 4, 5, 6, 15, 16
    int address = 0;   // first Modbus address
    int points = 0;
    int position = 0;  // first byte in the PROFIBUS input (read) or output (write) area
    int startBit = 0;  // hardware with Ethernet; 0 without
    bool swap = false;
    bool forceMultiple = false; // a write of one point sent as 15 / 16
    bool onChange = false;      // hardware with Ethernet, write rules
    std::optional<RulePointType> type; // the type the function names
    bool bitRule() const { return type == RulePointType::CoilStatus || type == RulePointType::InputStatus; }
};

// A row the converter does not run because it fails the check.
struct SetAsideRule {
    RuleTableKind table = RuleTableKind::Read;
    int row = 0;
    Access_Rule rule;
    QString fault; // the rule check's message for the rule
};

struct ConverterRules {
    bool withEthernet = false;
    QList<ConverterRule> rules;     // read table first, in table order
    QList<SetAsideRule> setAside;   // read table first, in table order
};

// The rules the converter runs for `tables` on the hardware of
// `parameters`: an enabled row that passes the check, and on hardware
// without Ethernet also a disabled row whose fields compile. Rows that fail
// the check are set aside with its message.
ConverterRules readConverterRules(const AccessRuleTables &tables, const RuleEditorParameters &parameters,
                                  const TextCatalogue &texts);

} // namespace sintaro
