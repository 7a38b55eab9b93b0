#pragma once
// A project against an image: the project is compiled in memory and both
// images are read through the one table of fields of their layout, so every
// byte that differs is named: a field by its name with both values (and the
// rule's mnemonic), any other byte by its offset.
#include "ImageFields.h"
#include "access_rules/AccessRules.h"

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
    qsizetype offset = -1; // the image's byte, where one field or byte is meant
    bool byteLevel = false; // a byte outside the named fields
    QString note;           // a line of its own: why the image is compared byte by byte

    // "read rule 3 (Pump 3): slave ID 5 in the project, 7 in the image";
    // "parameter block byte 1000: 0x00 in the project's image, 0x55 in the image"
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

// Bytes outside the named fields are listed up to this many; a line with
// the count of the rest follows.
inline constexpr qsizetype kMaxListedByteDifferences = 256;
QList<ImageDifference> capByteDifferences(QList<ImageDifference> differences);

// Every difference between `projectImage` (a compiled image) and `image`;
// empty exactly when the bytes are identical (a layout A device area up to
// its image's length). `image` must not be empty.
QList<ImageDifference> compareImageBytes(const QByteArray &projectImage, const QByteArray &image,
                                         const RuleLabels &labels = {});

// The project folder against the bytes of an image, as `sintaro-cli
// compare` and the configurator's Compare... do it.
struct ProjectComparison {
    enum Status { Compared, NotAProject, ProjectFails, ImageUnreadable } status = Compared;
    QString error;
    QList<ImageDifference> differences;
};
ProjectComparison compareProjectWithImage(const QString &projectDir, const QByteArray &image);

} // namespace sintaro
