/*
 * Turns the rules of the process-image map into the reads the trial sends, lists the rules it
 * leaves out with their reasons, and converts between reply data, values and PROFIBUS bytes.
 * trialRules and findTrialRule both build rules through fromMapped and skip any rule that
 * hasModbusType rejects. untriedRules reports exactly those rejected rules, with a Type fault
 * message. replyValues checks the byte count before it decodes anything, and profibusBytes then
 * places the decoded values where the map places the rule.
 */
#include "TrialRules.h"

#include "common/RuleCells.h"
#include "common/TextRules.h"
#include "text/RuleTableTexts.h"
#include "text/TextCatalogue.h"

#include <algorithm>

namespace sintaro::trial {
namespace {

TrialRule fromMapped(const MappedRule &m)
{
    TrialRule r;
    r.table = m.table;
    r.row = m.row;
    r.slave = m.slave;
    r.ruleFunction = m.function;
    // Write rules are probed by reading what they would write: a bit rule with function 1 (coils),
    // any other with function 3 (holding registers).
    r.function = m.table == RuleTableKind::Read ? m.function : (m.bitRule ? 1 : 3);
    r.address = int(m.firstAddress);
    // The address range includes both ends, so first address 10 and last address 12 give 3 points.
    r.points = int(m.lastAddress - m.firstAddress + 1);
    r.bitRule = m.bitRule;
    r.swap = m.swap;
    r.span = m.span;
    r.disabledInTable = m.disabledInTable;
    return r;
}

// The converter sends function 0 for a Type it does not know: nothing a
// slave could answer, so such a rule is never put on the line.
bool hasModbusType(const MappedRule &m)
{
    return m.function != 0;
}

} // namespace

QList<TrialRule> trialRules(const ProcessImageMap &map)
{
    QList<TrialRule> rules;
    for (const AreaMap *area : {&map.input, &map.output}) {
        for (const MappedRule &m : area->rules) {
            if (hasModbusType(m))
                rules.append(fromMapped(m));
        }
    }
    return rules;
}

QList<SetAsideRule> untriedRules(const ProcessImageMap &map, const TextCatalogue &texts)
{
    QList<SetAsideRule> untried = map.setAside;
    for (const AreaMap *area : {&map.input, &map.output}) {
        for (const MappedRule &m : area->rules) {
            if (hasModbusType(m))
                continue;
            const int fault = m.table == RuleTableKind::Read ? ruletext::kReadTypeFault : ruletext::kWriteTypeFault;
            untried.append({m.table, m.row, m.rule,
                            texts.text(ruletext::kErrorRow) + QString::number(m.row) + texts.text(fault)});
        }
    }
    // The stable sort orders by table, then row, and keeps entries with the same table and row in
    // the order they were appended.
    std::stable_sort(untried.begin(), untried.end(), [](const SetAsideRule &a, const SetAsideRule &b) {
        return std::pair(int(a.table), a.row) < std::pair(int(b.table), b.row);
    });
    return untried;
}

std::optional<TrialRule> findTrialRule(const ProcessImageMap &map, RuleTableKind table, int row)
{
    // Read-table rules are held in the input area and write-table rules in the output area.
    for (const MappedRule &m : map.area(table == RuleTableKind::Read ? ProcessArea::Input : ProcessArea::Output).rules) {
        if (m.row == row && hasModbusType(m))
            return fromMapped(m);
    }
    return std::nullopt;
}

QByteArray profibusBytes(const TrialRule &rule, const QList<quint16> &values, int *first)
{
    const int firstByte = rule.span.firstByte();
    *first = firstByte;
    QByteArray bytes;
    if (!rule.bitRule) {
        // Modbus and PROFIBUS both send a register's high byte first.
        for (const quint16 v : values) {
            const char high = char(v >> 8);
            const char low = char(v & 0xFF);
            bytes.append(rule.swap ? low : high);
            bytes.append(rule.swap ? high : low);
        }
        return bytes;
    }
    // Bit positions count from the start of the span's first byte, so the span's first bit 13 and
    // k 2 land in byte 0 at bit 13 + 2 - 8 = 7.
    bytes.fill(0, rule.span.lastByte() - firstByte + 1);
    for (int k = 0; k < values.size(); ++k) {
        const int bit = rule.span.firstBit + k - firstByte * 8;
        // Bits that fall past the span's last byte are dropped, not written beyond the buffer.
        if (values[k] && bit / 8 < bytes.size())
            bytes[bit / 8] = char(quint8(bytes[bit / 8]) | (1u << (bit % 8)));
    }
    return bytes;
}

std::optional<QList<quint16>> replyValues(int function, int points, const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    // The first data byte is the slave's byte count; the rest must be exactly that many bytes.
    const int count = quint8(data.at(0));
    const bool bits = function == 1 || function == 2;
    // For example, 10 coils need (10 + 7) / 8 = 2 bytes and 3 registers need 6, so the data must
    // be 3 or 7 bytes long.
    const int expected = bits ? (points + 7) / 8 : points * 2;
    if (count != expected || data.size() != 1 + count)
        return std::nullopt;
    QList<quint16> values;
    values.reserve(points);
    for (int k = 0; k < points; ++k) {
        // Bits are packed from the low bit of each byte up; registers are read high byte first.
        if (bits)
            values.append(quint16((quint8(data.at(1 + k / 8)) >> (k % 8)) & 1));
        else
            values.append(quint16(quint8(data.at(1 + 2 * k)) << 8 | quint8(data.at(2 + 2 * k))));
    }
    return values;
}

} // namespace sintaro::trial
