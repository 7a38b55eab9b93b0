#pragma once
// The Modbus access rules of a project: two tables of 244 rows, each row a
// rule whose every field is kept as the text the user typed, and the file
// sdo.xml that stores them.
#include "parameters/ParGen.h"

#include <QList>
#include <QString>
#include <optional>

namespace sintaro {

struct XmlElement;

inline constexpr int kRulesPerTable = 244;

enum class RuleField {
    Enable,
    Slave_ID,
    Type,
    Address_Mod,
    NPoint,
    PollTime,
    OnChange,
    OnCMD,
    MaxError,
    Address_Profi,
    Bit,
    Swap,
    ForceF15F16,
    Mnemonic,
};

// One row of the read table or of the write table. The read table does not
// use OnChange, OnCMD and ForceF15F16.
struct Access_Rule {
    QString Enable;
    QString Slave_ID;
    QString Type;
    QString Address_Mod;
    QString NPoint;
    QString PollTime;
    QString OnChange;
    QString OnCMD;
    QString MaxError;
    QString Address_Profi;
    QString Bit;
    QString Swap;
    QString ForceF15F16;
    QString Mnemonic;

    QString &field(RuleField f);
    const QString &field(RuleField f) const;

    // An empty row of the editor: Enable "Y", every other field empty.
    static Access_Rule newRule();

    bool operator==(const Access_Rule &) const = default;
};

enum class RuleTableKind { Read, Write };

// The fields of a table in the order of the editor's columns 1, 2, ...,
// which is also the order of the attributes of a row in sdo.xml.
const QList<RuleField> &tableFields(RuleTableKind kind);

// The name of the field's attribute in sdo.xml.
QString attributeName(RuleField f);

// The value a field takes when its attribute is missing from a row.
QString missingAttributeValue(RuleField f);

using RuleTable = QList<Access_Rule>; // kRulesPerTable rows

struct AccessRuleTables {
    RuleTable read;
    RuleTable write;

    RuleTable &table(RuleTableKind kind) { return kind == RuleTableKind::Read ? read : write; }
    const RuleTable &table(RuleTableKind kind) const
    {
        return kind == RuleTableKind::Read ? read : write;
    }
    bool operator==(const AccessRuleTables &) const = default;
};

// Both tables with kRulesPerTable new rows.
AccessRuleTables emptyAccessRuleTables();

// The number of rows that make up the table's content: the rows before the
// first one whose Slave ID is empty after trimming.
int tableContentLength(const RuleTable &table);

// What the rule editor takes from ParGen.xml.
struct RuleEditorParameters {
    int Hardware_Type = 0;
    int NByte_IN = kMaxProfibusDataBytes;
    int NByte_OUT = kMaxProfibusDataBytes;

    // Only exactly 1 is the hardware with Ethernet; every other value is
    // treated like 0, as the image compiler does.
    bool withEthernet() const { return Hardware_Type == 1; }
};

// Reads the three values with the editor's own defaults (no file, missing
// element or text that is not a whole number). A file that is not
// well-formed gives nullopt and `error`.
std::optional<RuleEditorParameters> readRuleEditorParameters(const QString &fileParGen, QString *error);

// Loads sdo.xml into `tables`, row i of a list filling row i + 1 of its
// table (the tables are expected to be reset before). No file: true and
// nothing changes. A file that is not well-formed, that lacks ProfiBUS_IN
// or ProfiBUS_OUT or that holds more rules in a table than the table has
// rows: false, `error` explains, and `tables` is left as it was, so that a
// file the editor cannot show whole is never overwritten by a part of it.
bool loadSdoFile(const QString &fileSdo, AccessRuleTables &tables, QString *error);

// The document root for `tables`: each table up to its content length.
XmlElement sdoDocument(const AccessRuleTables &tables);

// The exact bytes of sdo.xml for `tables`, version comment included.
QByteArray sdoFileBytes(const AccessRuleTables &tables);

// Writes sdo.xml atomically; on failure the old file stays and `error`
// names the file and the reason. A cell holding a character that XML cannot
// store (a control character, a lone surrogate) is refused before writing.
bool saveSdoFile(const QString &fileSdo, const AccessRuleTables &tables, QString *error);

} // namespace sintaro
