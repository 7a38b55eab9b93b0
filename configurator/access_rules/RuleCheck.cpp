#include "RuleCheck.h"

#include "common/RuleCells.h"
#include "common/TextRules.h"
#include "text/RuleTableTexts.h"
#include "text/TextCatalogue.h"

namespace sintaro {
namespace {

// A number cell that is empty or not a whole number counts as -1, so it
// fails every range.
int numberCell(const QString &text)
{
    return wholeNumberOr(text, -1);
}

bool inRange(qint64 value, qint64 low, qint64 high)
{
    return value >= low && value <= high;
}

constexpr int kMaxStartBit = 7;

// The editor offers "0" to "7". An empty cell and a whole number outside
// that list are refused (the compiler would store the number as it is and
// put the data where no one expects them); a text that is not a whole
// number counts as 0, as everywhere else the start bit is read.
bool startBitAccepted(const QString &text)
{
    if (text.isEmpty())
        return false;
    const std::optional<int> bit = parseWholeNumber(text);
    return !bit || inRange(*bit, 0, kMaxStartBit);
}

qint64 floorDiv8(qint64 value)
{
    return value >= 0 ? value / 8 : -((-value + 7) / 8);
}

// Catalogue texts of the faults, read table first.
struct FaultTexts {
    int slaveId, type, address, nPoint, pollTime, maxError, position, startBit, beyondArea;
};
constexpr FaultTexts kReadTexts{
    checktext::kReadSlaveId,
    ruletext::kReadTypeFault,
    checktext::kReadAddress,
    checktext::kReadNPoint,
    checktext::kReadPollTime,
    checktext::kReadMaxError,
    checktext::kReadPosition,
    checktext::kReadStartBit,
    checktext::kReadBeyondArea};
constexpr FaultTexts kWriteTexts{
    checktext::kWriteSlaveId,
    ruletext::kWriteTypeFault,
    checktext::kWriteAddress,
    checktext::kWriteNPoint,
    checktext::kWritePollTime,
    checktext::kWriteMaxError,
    checktext::kWritePosition,
    checktext::kWriteStartBit,
    checktext::kWriteBeyondArea};

constexpr int kMaxSlaveId = 247;
constexpr int kMaxAddress = 65535;
constexpr int kMaxTimeOrCount = 100000000;
constexpr int kMinReadPollTime = 1000;

} // namespace

bool isBitRule(RuleTableKind kind, const QString &type)
{
    const std::optional<RulePointType> t = rulePointType(type);
    return t == RulePointType::CoilStatus || (kind == RuleTableKind::Read && t == RulePointType::InputStatus);
}

int nPointLimit(RuleTableKind kind, bool bitRule, const RuleEditorParameters &parameters)
{
    if (bitRule && !parameters.withEthernet())
        return 255;
    if (kind == RuleTableKind::Read)
        return bitRule ? 2000 : 125;
    return bitRule ? 1968 : 123;
}

qint64 ruleEndByte(RuleTableKind kind, const Access_Rule &rule, const RuleEditorParameters &parameters)
{
    const qint64 position = numberCell(rule.Address_Profi);
    const qint64 points = numberCell(rule.NPoint);
    if (!isBitRule(kind, rule.Type))
        return position + 2 * points - 1;
    if (!parameters.withEthernet())
        return position + floorDiv8(points - 1);
    const qint64 startBit = wholeNumberOr(rule.Bit, 0);
    return position + floorDiv8(points + startBit - 1);
}

std::optional<QString> ruleFault(RuleTableKind kind, int row, const Access_Rule &rule,
                                 const RuleEditorParameters &parameters, const TextCatalogue &texts)
{
    const bool read = kind == RuleTableKind::Read;
    const FaultTexts &faults = read ? kReadTexts : kWriteTexts;
    const qint64 areaSize = read ? parameters.NByte_IN : parameters.NByte_OUT;
    auto fault = [&](int text, std::optional<qint64> limit = std::nullopt) {
        QString message = texts.text(ruletext::kErrorRow) + QString::number(row) + texts.text(text);
        if (limit)
            message += QString::number(*limit);
        return message;
    };
    if (!inRange(numberCell(rule.Slave_ID), 1, kMaxSlaveId))
        return fault(faults.slaveId);
    // Only a type of the table's list: the compiler would turn any other
    // text into a function no slave answers, or into another type.
    if (!isTableType(kind, rule.Type))
        return fault(faults.type);
    if (!inRange(numberCell(rule.Address_Mod), 0, kMaxAddress))
        return fault(faults.address);
    const bool bitRule = isBitRule(kind, rule.Type);
    const int limit = nPointLimit(kind, bitRule, parameters);
    if (!inRange(numberCell(rule.NPoint), 1, limit))
        return fault(faults.nPoint, limit);
    // Every point needs a Modbus address: no slave answers past the last one.
    if (qint64(numberCell(rule.Address_Mod)) + numberCell(rule.NPoint) - 1 > kMaxAddress)
        return fault(faults.address);
    if (parameters.withEthernet()) {
        if (!inRange(numberCell(rule.PollTime), read ? kMinReadPollTime : 0, kMaxTimeOrCount))
            return fault(faults.pollTime);
        if (!inRange(numberCell(rule.MaxError), 0, kMaxTimeOrCount))
            return fault(faults.maxError);
    }
    if (!inRange(numberCell(rule.Address_Profi), 0, areaSize - 1))
        return fault(faults.position, areaSize - 1);
    if (bitRule && parameters.withEthernet() && !startBitAccepted(rule.Bit))
        return fault(faults.startBit);
    // A register rule's start bit means nothing, but the image still holds
    // it in 16 bits: a number that does not fit would stop the compile.
    if (parameters.withEthernet()) {
        const std::optional<int> bit = parseWholeNumber(rule.Bit);
        if (bit && !inRange(*bit, 0, 65535))
            return fault(faults.startBit);
    }
    if (ruleEndByte(kind, rule, parameters) >= areaSize)
        return fault(faults.beyondArea);
    return std::nullopt;
}

std::optional<QString> disabledRuleFault(RuleTableKind kind, int row, const Access_Rule &rule,
                                         const RuleEditorParameters &parameters, const TextCatalogue &texts)
{
    if (parameters.withEthernet())
        return std::nullopt;
    const bool read = kind == RuleTableKind::Read;
    const FaultTexts &faults = read ? kReadTexts : kWriteTexts;
    const qint64 areaSize = read ? parameters.NByte_IN : parameters.NByte_OUT;
    auto fault = [&](int text, std::optional<qint64> limit = std::nullopt) {
        QString message = texts.text(ruletext::kErrorRow) + QString::number(row) + texts.text(text);
        if (limit)
            message += QString::number(*limit);
        return message;
    };
    // The widths of layout A's rule record: slave, points and position one
    // byte each, the address two. The record takes any Type text.
    if (!inRange(numberCell(rule.Slave_ID), 0, 255))
        return fault(faults.slaveId);
    if (!inRange(numberCell(rule.Address_Mod), 0, kMaxAddress))
        return fault(faults.address);
    if (!inRange(numberCell(rule.NPoint), 0, 255))
        return fault(faults.nPoint, nPointLimit(kind, isBitRule(kind, rule.Type), parameters));
    if (!inRange(numberCell(rule.Address_Profi), 0, 255))
        return fault(faults.position, areaSize - 1);
    return std::nullopt;
}

bool converterRunsRule(const Access_Rule &rule, const RuleEditorParameters &parameters)
{
    return isRuleEnabled(rule) || !parameters.withEthernet();
}

bool isRuleEnabled(const Access_Rule &rule)
{
    return ruleCellTicked(rule.Enable);
}

bool isTableType(RuleTableKind kind, const QString &type)
{
    const std::optional<RulePointType> t = rulePointType(type);
    return t && (kind == RuleTableKind::Read || isWritablePointType(*t));
}

std::optional<QString> rowFault(RuleTableKind kind, int row, const Access_Rule &rule,
                                const RuleEditorParameters &parameters, const TextCatalogue &texts)
{
    // A disabled rule that hardware without Ethernet runs all the same must
    // at least compile.
    return isRuleEnabled(rule) ? ruleFault(kind, row, rule, parameters, texts)
                               : disabledRuleFault(kind, row, rule, parameters, texts);
}

std::optional<QString> Controllo_dati(const AccessRuleTables &tables, const RuleEditorParameters &parameters,
                                      const TextCatalogue &texts)
{
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        const RuleTable &table = tables.table(kind);
        const int rows = tableContentLength(table);
        for (int i = 0; i < rows; ++i) {
            if (std::optional<QString> fault = rowFault(kind, i + 1, table[i], parameters, texts))
                return fault;
        }
    }
    return std::nullopt;
}

} // namespace sintaro
