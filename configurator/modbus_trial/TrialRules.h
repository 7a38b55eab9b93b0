#pragma once
// What the trial sends for each rule, and what it learnt: the rules of the
// process-image map (enabled, passing the rule check) as Modbus reads, and
// each answer with the bytes it fills in the PROFIBUS input area, placed
// exactly as the map places the rule.
#include "ModbusFrames.h"
#include "process_image/ProcessImageMap.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace sintaro {
class TextCatalogue;
}

namespace sintaro::trial {

// A rule as the trial sends it. Read rules are read with their own function
// (1 to 4); write rules are probed by reading what they would write: coils
// with function 1, holding registers with function 3.
struct TrialRule {
    RuleTableKind table = RuleTableKind::Read;
    int row = 0;               // as in the table's "N" column
    int slave = 0;
    int function = 0;          // the read function sent: 1 to 4
    int ruleFunction = 0;      // the rule's own function (5, 6, 15, 16 for writes)
    int address = 0;           // Modbus address of the first point
    int points = 0;
    bool bitRule = false;      // coils and inputs: one bit a point
    bool swap = false;         // register bytes exchanged in the PROFIBUS area
    BitSpan span;              // where the map places the rule in its area
    // Disabled in the table; hardware without Ethernet runs it all the same.
    bool disabledInTable = false;
};

// The rules of the map (the converter's: enabled ones that pass the check,
// and on hardware without Ethernet disabled ones too) that have a Modbus
// type, read table first, in table order.
QList<TrialRule> trialRules(const ProcessImageMap &map);

// The enabled rules that are not tried, each with the reason: those the
// check sets aside, and those whose Type is no Modbus type (the converter
// would put function 0 on the line), with the check's message for a Type
// that is not one of the list. Read table first, in table order.
QList<SetAsideRule> untriedRules(const ProcessImageMap &map, const TextCatalogue &texts);

// The rule `table`:`row` of the map; nullopt when the map does not hold it
// or the trial leaves it out (empty, disabled, see untriedRules).
std::optional<TrialRule> findTrialRule(const ProcessImageMap &map, RuleTableKind table, int row);

enum class Outcome { Ok, Exception, Timeout, BadReply };

struct TrialResult {
    TrialRule rule;
    int pass = 1;
    Outcome outcome = Outcome::Timeout;
    int exceptionCode = 0;    // with Outcome::Exception
    ReplyFault fault = ReplyFault::None; // with Outcome::BadReply
    int otherSlave = -1;       // a reply from that slave instead
    QList<quint16> values;    // 0 / 1 a bit, 0 to 65535 a register
    // Read rules that answered: the first byte of the PROFIBUS input area
    // the rule fills, and the bytes from there to the rule's last byte. A
    // bit rule's bytes hold only its own bits; the others are 0.
    int profibusFirst = -1;
    QByteArray profibusBytes;
    int ms = -1;              // answer time, from the request's end on the line
    int lateMs = -1;          // a reply that came only after the time-out
    // After exception 2: whether the slave answers the same read one address lower.
    bool answersOneLower = false;
    // The reply began with the request's own bytes: an adapter that echoes.
    bool echo = false;
    // A time-out on an echoing line where only the echo came back (a write
    // of one coil or register, whose answer is the request again).
    bool onlyEcho = false;
    // More whole answers of the rule's slave to the one request (a scan
    // listens for the whole time-out): two devices with one ID.
    int secondAnswers = 0;
    // The line never fell quiet after a bad reply, within its limit.
    bool lineNeverQuiet = false;
    // The answer's data of a request sent by TrialRunner::ask.
    QByteArray replyData;

    bool answered() const { return outcome == Outcome::Ok; }
};

// The PROFIBUS bytes of `values` read for `rule`: a register's high byte
// first, the two bytes exchanged when the rule swaps; a bit rule's point k
// at bit (first bit of its span + k) of the area. `first` gets the first
// byte's index.
QByteArray profibusBytes(const TrialRule &rule, const QList<quint16> &values, int *first);

// The values of a reply's data for `points` points of function 1 to 4;
// nullopt when the byte count does not fit.
std::optional<QList<quint16>> replyValues(int function, int points, const QByteArray &data);

} // namespace sintaro::trial
