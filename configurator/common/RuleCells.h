#pragma once
// How the cells of a rule are read, by every reader: the compiler, the
// check, the map and its views, the trial, the editor's check boxes and the
// imports. Read apart, a cell such as " Y" or "input register" meant one
// thing to the check and another to the image.
#include <QString>
#include <QStringView>
#include <optional>

namespace sintaro {

// The four kinds of Modbus data a rule reads or writes.
enum class RulePointType { CoilStatus, InputStatus, HoldingRegister, InputRegister };

// A check-box cell is ticked when it holds "Y" or "y", blanks around it
// allowed.
bool ruleCellTicked(QStringView text);

// The point type a Type cell names, compared trimmed and without regard to
// the case of a-z; nullopt for any other text.
std::optional<RulePointType> rulePointType(QStringView text);

// The spellings the editor writes: "Coil Status", "Input Status",
// "Holding Register", "Input Register".
QString rulePointTypeName(RulePointType type);

// True when the write table offers the type (coils and holding registers).
bool isWritablePointType(RulePointType type);

// True for coils and inputs, which take one bit a point.
bool isBitPointType(RulePointType type);

// The check box as the editor writes it: "Y" or "N".
QString ruleTickText(bool ticked);

} // namespace sintaro
