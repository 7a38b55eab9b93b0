/*
 * Reads and writes rule cells through one table of point types, each with its shown spelling and
 * an upper-case form. Text is trimmed and upper-cased before it is compared, so every reader maps
 * a cell to the same value.
 */
#include "RuleCells.h"

#include "TextRules.h"

namespace sintaro {
namespace {

struct PointTypeName {
    RulePointType type;
    const char *name;
    const char *upper;
};
// Each upper-case entry must equal the upper-cased shown name, or a type name the editor writes
// would not read back.
constexpr PointTypeName kPointTypes[] = {
    {RulePointType::CoilStatus, "Coil Status", "COIL STATUS"},
    {RulePointType::InputStatus, "Input Status", "INPUT STATUS"},
    {RulePointType::HoldingRegister, "Holding Register", "HOLDING REGISTER"},
    {RulePointType::InputRegister, "Input Register", "INPUT REGISTER"},
};

} // namespace

bool ruleCellTicked(QStringView text)
{
    // Example: " y " is ticked; "Yes" and "N" are not.
    return upperAscii(trimText(text)) == QLatin1String("Y");
}

std::optional<RulePointType> rulePointType(QStringView text)
{
    const QString upper = upperAscii(trimText(text));
    for (const PointTypeName &t : kPointTypes) {
        if (upper == QLatin1String(t.upper))
            return t.type;
    }
    return std::nullopt;
}

QString rulePointTypeName(RulePointType type)
{
    for (const PointTypeName &t : kPointTypes) {
        if (t.type == type)
            return QString::fromLatin1(t.name);
    }
    // Reached only for a type missing from kPointTypes.
    return QString();
}

bool isWritablePointType(RulePointType type)
{
    return type == RulePointType::CoilStatus || type == RulePointType::HoldingRegister;
}

bool isBitPointType(RulePointType type)
{
    return type == RulePointType::CoilStatus || type == RulePointType::InputStatus;
}

QString ruleTickText(bool ticked)
{
    return ticked ? QStringLiteral("Y") : QStringLiteral("N");
}

} // namespace sintaro
