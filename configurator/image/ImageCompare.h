#pragma once
// A project against a device: both images read back field by field and
// every field that differs named, with both values, so the engineer sees
// at once what a restart would change.
#include "ImageImport.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace sintaro {

struct ImageDifference {
    QString field;        // plain English: "read rule 3 (Pump 3): slave ID"
    QString fieldKey;     // the field without its rule: "slave ID", "Modbus baud rate"
    int rule = 0;         // 1-based rule (or diagnosis entry) number, 0 for anything else
    int table = 0;        // 1 a read rule's field or count, 2 a write rule's, 0 neither
    QString ruleLabel;    // the rule's mnemonic, when the project has one
    QString projectValue;
    QString imageValue;

    // "read rule 3 (Pump 3): slave ID 5 in the project, 7 in the image"
    QString line() const;
};

// The names that label the rules in messages: the mnemonics of the rules
// that the image holds, in its order (every rule on layout A, the enabled
// ones on layout B).
struct RuleLabels {
    QStringList read;
    QStringList write;
};
RuleLabels ruleLabels(const AccessRuleTables &tables, ImageLayout layout);

// Every field in which `image` differs from `project`; empty when equal.
QList<ImageDifference> compareImages(const ParsedImage &project, const ParsedImage &image,
                                     const RuleLabels &labels = {});

} // namespace sintaro
