/*
 * Converts the project's two access-rule tables to and from sdo.xml, and reads the three values
 * the rule editor takes from ParGen.xml. tableFields, attributeName and missingAttributeValue
 * together define each table's columns and how they map to row attributes. Loading fills rows
 * field by field through Access_Rule::field on a copy, and the copy replaces the caller's tables
 * only if both lists are accepted. Saving writes only each table's content rows, and first checks
 * every cell it would write for characters XML cannot hold; sdoFileBytes builds the same document
 * without writing it.
 */
#include "AccessRules.h"

#include "common/TextRules.h"
#include "common/Xml.h"
#include "parameters/ParGen.h"

#include <QDir>
#include <QFileInfo>

namespace sintaro {

QString &Access_Rule::field(RuleField f)
{
    // The const_cast only removes the const that std::as_const added, since *this is non-const
    // here, so the switch exists once.
    return const_cast<QString &>(std::as_const(*this).field(f));
}

const QString &Access_Rule::field(RuleField f) const
{
    switch (f) {
    case RuleField::Enable: return Enable;
    case RuleField::Slave_ID: return Slave_ID;
    case RuleField::Type: return Type;
    case RuleField::Address_Mod: return Address_Mod;
    case RuleField::NPoint: return NPoint;
    case RuleField::PollTime: return PollTime;
    case RuleField::OnChange: return OnChange;
    case RuleField::OnCMD: return OnCMD;
    case RuleField::MaxError: return MaxError;
    case RuleField::Address_Profi: return Address_Profi;
    case RuleField::Bit: return Bit;
    case RuleField::Swap: return Swap;
    case RuleField::ForceF15F16: return ForceF15F16;
    case RuleField::Mnemonic: return Mnemonic;
    }
    // Reached only with a value outside the enumerators.
    return Mnemonic;
}

Access_Rule Access_Rule::newRule()
{
    Access_Rule r;
    r.Enable = QStringLiteral("Y");
    return r;
}

const QList<RuleField> &tableFields(RuleTableKind kind)
{
    using F = RuleField;
    // The read table has 11 of the 14 fields, without OnChange, OnCMD and ForceF15F16. Reordering
    // either list changes the column order and the attribute order, and so the bytes of every
    // saved sdo.xml.
    static const QList<RuleField> read{F::Enable,   F::Slave_ID,      F::Type, F::Address_Mod,
                                       F::NPoint,   F::PollTime,      F::MaxError,
                                       F::Address_Profi, F::Bit,      F::Swap, F::Mnemonic};
    static const QList<RuleField> write{F::Enable,   F::Slave_ID, F::Type,          F::Address_Mod,
                                        F::NPoint,   F::PollTime, F::OnChange,      F::OnCMD,
                                        F::MaxError, F::Address_Profi, F::Bit,      F::Swap,
                                        F::ForceF15F16, F::Mnemonic};
    return kind == RuleTableKind::Read ? read : write;
}

QString attributeName(RuleField f)
{
    switch (f) {
    case RuleField::Enable: return QStringLiteral("Enable");
    case RuleField::Slave_ID: return QStringLiteral("Slave_ID");
    case RuleField::Type: return QStringLiteral("Type");
    case RuleField::Address_Mod: return QStringLiteral("Address_Mod");
    case RuleField::NPoint: return QStringLiteral("NPoint");
    case RuleField::PollTime: return QStringLiteral("PollTime");
    case RuleField::OnChange: return QStringLiteral("OnChange");
    case RuleField::OnCMD: return QStringLiteral("OnCMD");
    case RuleField::MaxError: return QStringLiteral("MaxError");
    case RuleField::Address_Profi: return QStringLiteral("Address_Profi");
    case RuleField::Bit: return QStringLiteral("Bit");
    case RuleField::Swap: return QStringLiteral("Swap");
    case RuleField::ForceF15F16: return QStringLiteral("ForceF15F16");
    case RuleField::Mnemonic: return QStringLiteral("Mnemonic");
    }
    // Reached only with a value outside the enumerators.
    return QString();
}

QString missingAttributeValue(RuleField f)
{
    switch (f) {
    // For example, a read row that holds only Slave_ID="3" loads with Enable "Y", Swap "N" and
    // every other field empty.
    case RuleField::Enable:
        return QStringLiteral("Y");
    case RuleField::Swap:
    case RuleField::OnCMD:
    case RuleField::ForceF15F16:
        return QStringLiteral("N");
    default:
        return QString();
    }
}

AccessRuleTables emptyAccessRuleTables()
{
    AccessRuleTables t;
    // Each table gets kRulesPerTable copies of the same new row.
    t.read = RuleTable(kRulesPerTable, Access_Rule::newRule());
    t.write = RuleTable(kRulesPerTable, Access_Rule::newRule());
    return t;
}

int tableContentLength(const RuleTable &table)
{
    // The scan stops at the first blank Slave ID, so filled rows after it are not counted. For
    // example, Slave IDs "5", " 7", "  ", "9" give 2. The clamp keeps a longer list from counting
    // past the rows that loading accepts.
    const int rows = std::min<int>(table.size(), kRulesPerTable);
    for (int i = 0; i < rows; ++i) {
        if (trimText(table[i].Slave_ID).isEmpty())
            return i;
    }
    return rows;
}

std::optional<RuleEditorParameters> readRuleEditorParameters(const QString &fileParGen, QString *error)
{
    // An empty name and a missing file are not errors: they give the defaults (Hardware_Type 0,
    // both byte counts kMaxProfibusDataBytes).
    if (fileParGen.isEmpty() || !QFileInfo::exists(fileParGen))
        return RuleEditorParameters();
    const auto doc = loadXmlFile(fileParGen, error);
    if (!doc)
        return std::nullopt;
    return ruleEditorParametersFromXml(doc->root);
}

RuleEditorParameters ruleEditorParametersFromXml(const XmlElement &root)
{
    RuleEditorParameters p;
    // Text that is not a whole number keeps the value already there, which is the default.
    auto read = [&](Param id, int &value) {
        if (const auto text = root.childText(parameterElement(id)))
            value = wholeNumberOr(*text, value);
    };
    read(Param::Hardware_Type, p.Hardware_Type);
    read(Param::Profi_NB_IN, p.NByte_IN);
    read(Param::Profi_NB_OUT, p.NByte_OUT);
    return p;
}

namespace {

// Used only when writing; the root's name is not checked when loading.
const QString kRoot = QStringLiteral("Serial_to_ProfiBus");
const QString kReadList = QStringLiteral("ProfiBUS_IN");
const QString kWriteList = QStringLiteral("ProfiBUS_OUT");

// Both load and save go through kLists, so the read list always comes before the write list in the
// file.
struct ListOfKind {
    RuleTableKind kind;
    const QString &name;
};

const ListOfKind kLists[] = {{RuleTableKind::Read, kReadList}, {RuleTableKind::Write, kWriteList}};

} // namespace

bool loadSdoFile(const QString &fileSdo, AccessRuleTables &tables, QString *error)
{
    // Returns true without touching `tables`.
    if (fileSdo.isEmpty() || !QFileInfo::exists(fileSdo))
        return true;
    const auto doc = loadXmlFile(fileSdo, error);
    if (!doc)
        return false;
    return sdoTablesFromXml(doc->root, fileSdo, tables, error);
}

bool sdoTablesFromXml(const XmlElement &root, const QString &fileSdo, AccessRuleTables &tables, QString *error)
{
    const QString shown = QDir::toNativeSeparators(fileSdo);
    // Work is done on a copy, so an error in the write list also leaves the read table unchanged.
    AccessRuleTables loaded = tables;
    for (const ListOfKind &list : kLists) {
        const XmlElement *element = root.child(list.name);
        if (!element) {
            if (error)
                *error = QStringLiteral("%1 has no %2 element").arg(shown, list.name);
            return false;
        }
        // This check runs before any row is filled, because row i indexes the existing table,
        // which is expected to hold kRulesPerTable rows, as emptyAccessRuleTables gives. Every
        // child element counts as a row, whatever its name.
        if (element->children.size() > kRulesPerTable) {
            if (error)
                *error = QStringLiteral("%1: %2 holds %3 rules, more than the %4 rows of the table")
                             .arg(shown, list.name)
                             .arg(element->children.size())
                             .arg(kRulesPerTable);
            return false;
        }
        RuleTable &table = loaded.table(list.kind);
        for (int i = 0; i < element->children.size(); ++i) {
            const XmlElement &row = element->children[i];
            Access_Rule &rule = table[i];
            // Only this table's fields are set; for the read table, OnChange, OnCMD and
            // ForceF15F16 keep what the row held before.
            for (RuleField f : tableFields(list.kind))
                rule.field(f) = row.attribute(attributeName(f)).value_or(missingAttributeValue(f));
        }
    }
    // The caller's tables change only here, once both lists are accepted.
    tables = std::move(loaded);
    return true;
}

XmlElement sdoDocument(const AccessRuleTables &tables)
{
    XmlElement root;
    root.name = kRoot;
    for (const ListOfKind &list : kLists) {
        XmlElement &element = root.addChild(list.name);
        const RuleTable &table = tables.table(list.kind);
        // Rows after the content length, including any filled ones after a blank Slave ID, are not
        // written.
        const int rows = tableContentLength(table);
        for (int i = 0; i < rows; ++i) {
            XmlElement &row = element.addChild(QStringLiteral("row"));
            // Every field of the table is written, even an empty one, in the order given by
            // tableFields.
            for (RuleField f : tableFields(list.kind))
                row.attributes.append({attributeName(f), table[i].field(f)});
        }
    }
    return root;
}

QByteArray sdoFileBytes(const AccessRuleTables &tables)
{
    return serializeXml(sdoDocument(tables), projectFileVersionComment());
}

bool saveSdoFile(const QString &fileSdo, const AccessRuleTables &tables, QString *error)
{
    // Scans the same rows and fields that sdoDocument writes, so a refused cell is never part of
    // an already started file.
    for (const ListOfKind &list : kLists) {
        const RuleTable &table = tables.table(list.kind);
        const int rows = tableContentLength(table);
        for (int i = 0; i < rows; ++i) {
            for (RuleField f : tableFields(list.kind)) {
                if (firstNonXmlCharacter(table[i].field(f)) < 0)
                    continue;
                // The row number shown is 1-based: i = 0 is reported as "row 1".
                if (error)
                    *error = QStringLiteral("Cannot write %1: row %2 of %3, field %4, holds a character "
                                            "that an XML file cannot store")
                                 .arg(QDir::toNativeSeparators(fileSdo))
                                 .arg(i + 1)
                                 .arg(list.name, attributeName(f));
                return false;
            }
        }
    }
    return saveXmlFile(fileSdo, sdoDocument(tables), projectFileVersionComment(), error);
}

} // namespace sintaro
