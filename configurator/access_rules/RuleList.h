#pragma once
// The rule tables as a register list (CSV) and back: the list a slave's
// maker gives becomes rules without typing, and the rules go into a
// spreadsheet for review. The columns are the rule editor's captions in
// English, so that one list serves every language of the editor.
#include "AccessRules.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

namespace sintaro {

class TextCatalogue;

// Catalogue texts of the rule list, the tag export and their dialogs.
namespace listtext {
inline constexpr int kRespelled = 749;      // "cells written as the editor writes them: %1"
inline constexpr int kImportButton = 750;   // "Import..."
inline constexpr int kImportHint = 751;
inline constexpr int kExportButton = 752;   // "Export..."
inline constexpr int kExportHint = 753;
inline constexpr int kTagsButton = 754;     // "Export Tags..."
inline constexpr int kTagsHint = 755;
inline constexpr int kTagsTitle = 756;      // "Export Tags"
inline constexpr int kFormat = 757;
inline constexpr int kFormatIec = 758;
inline constexpr int kFormatPlcOpen = 759;
inline constexpr int kFormatCsv = 760;
inline constexpr int kInputBase = 761;
inline constexpr int kOutputBase = 762;
inline constexpr int kAddressing = 763;
inline constexpr int kByteAddressing = 764;
inline constexpr int kWordAddressing = 765;
inline constexpr int kSeparator = 766;
inline constexpr int kSemicolon = 767;
inline constexpr int kComma = 768;
inline constexpr int kImportTitle = 769;    // "Import Rules"
inline constexpr int kReplace = 770;
inline constexpr int kAppend = 771;
inline constexpr int kAddressBase = 772;
inline constexpr int kBase0 = 773;
inline constexpr int kBase1 = 774;
inline constexpr int kLine = 775;           // "Line "
inline constexpr int kColumn = 776;         // ", column "
inline constexpr int kNotInList = 777;      // " (not in the list)"
inline constexpr int kNotImported = 778;
inline constexpr int kNoHeader = 779;
inline constexpr int kBadTable = 780;
inline constexpr int kBadCheckBox = 781;    // " must be Y, N or empty"
inline constexpr int kAddressZero = 782;
inline constexpr int kTableFull = 783;
inline constexpr int kTableEndsBefore = 784;
inline constexpr int kTwiceTitle = 785;
inline constexpr int kReadAdded = 786;
inline constexpr int kWriteAdded = 787;
inline constexpr int kRegisterNumber = 788; // "register number "
inline constexpr int kReadAs = 789;         // " read as "
inline constexpr int kAddressComma = 790;   // ", address "
inline constexpr int kColumnNotUsed = 791;
inline constexpr int kCoil = 792;           // "coil "
inline constexpr int kDiscreteInput = 793;  // "discrete input "
inline constexpr int kInputRegister = 794;  // "input register "
inline constexpr int kHoldingRegister = 795; // "holding register "
inline constexpr int kAddressColon = 796;   // ": address "
inline constexpr int kTagsLeftOut = 797;
inline constexpr int kTagsWritten = 798;
inline constexpr int kNoRules = 799;
} // namespace listtext

// The columns of a rule list: the first names the table ("read" or
// "write"), the others are the rule fields under their English captions.
struct RuleListColumn {
    QString caption;          // "Table", "Enable", "Slave ID", ...
    std::optional<RuleField> field; // none for "Table"
};
const QList<RuleListColumn> &ruleListColumns();

// The rules of both tables as a list: a header row, then every rule of the
// read table and of the write table up to each table's end, every field as
// its cell holds it (the read table's rows leave the write-only fields
// empty). UTF-8 with a byte-order mark.
QByteArray ruleListBytes(const AccessRuleTables &tables, QChar separator);

enum class ImportMode { Append, Replace };

struct RuleListImportOptions {
    ImportMode mode = ImportMode::Append;
    int addressBase = 0; // 1: the list counts its addresses from 1
    // Also check the rules the tables held before (the command line writes
    // sdo.xml at once; the editor checks them on OK).
    bool checkExistingRules = false;
};

struct RuleListImport {
    AccessRuleTables tables; // the tables with the list's rules in place
    int readAdded = 0;
    int writeAdded = 0;
    QStringList notes;  // register numbers read, columns not used
    QStringList errors; // every failing row; the import stands only when empty

    bool ok() const { return errors.isEmpty(); }
};

// Reads a rule list into `existing` (Replace: instead of it). The header
// row is the first line that is not empty; its columns may stand in any
// order, other columns are not used, a missing column gives every rule the
// editor's new-row value. A register number of the five- or six-digit
// convention (40011, 300001) with an empty Type sets the Type and the
// address. Every row, and with `checkExistingRules` every rule already in
// the tables, passes the rule check before the import stands; otherwise
// `errors` names each failing row by line, column and the check's text.
RuleListImport importRuleList(const QByteArray &fileBytes, const AccessRuleTables &existing,
                              const RuleEditorParameters &parameters, const RuleListImportOptions &options,
                              const TextCatalogue &texts);

// "holding register 40011: address 10": the address as a maker's register
// list numbers it (five digits, six past 9999); empty for an unknown type
// or an address that is not a whole number from 0 to 65535.
QString registerNumberText(const QString &type, const QString &address, const TextCatalogue &texts);

} // namespace sintaro
