#pragma once
// Catalogue texts of the two rule tables that other windows and reports show
// as well (the map, the report, the image compare, the trial): the tables'
// names, their column titles and the check's row and Type messages.
namespace sintaro::ruletext {

inline constexpr int kReadTable = 614;  // "PROFIBUS In --> Modbus Read"
inline constexpr int kWriteTable = 615; // "Modbus Write --> PROFIBUS Out"

// The read table's columns: "N", then 617 to 627, the titles of its fields
// in their order ("Enable" .. "Mnemonic").
inline constexpr int kReadNumberColumn = 616;
inline constexpr int kReadFieldColumns = 617;
inline constexpr int kReadSlaveId = 618;   // "Slave ID"
inline constexpr int kReadType = 619;      // "Type"
inline constexpr int kReadAddress = 620;   // "Address"
inline constexpr int kReadPoints = 621;    // "NPoint"
inline constexpr int kReadPollTime = 622;  // "Poll Time"
inline constexpr int kReadMaxError = 623;  // "Max Error"
inline constexpr int kReadPosition = 624;  // "Position"
inline constexpr int kReadStartBit = 625;  // "Start Bit"
inline constexpr int kReadSwap = 626;      // "Swap"
inline constexpr int kReadMnemonic = 627;  // "Mnemonic"

// The write table's columns: "N", then 629 to 640 in the order of its fields
// ("Enable" .. "Swap"); its last two fields have titles of their own.
inline constexpr int kWriteNumberColumn = 628;
inline constexpr int kWriteFieldColumns = 629;
inline constexpr int kWriteSlaveId = 630;  // "Slave ID"
inline constexpr int kWriteType = 631;     // "Type"
inline constexpr int kWriteAddress = 632;  // "Address"
inline constexpr int kWritePoints = 633;   // "NPoint"
inline constexpr int kWritePollTime = 634; // "Poll Time"
inline constexpr int kWriteOnChange = 635; // "On Change"
inline constexpr int kWriteOnCmd = 636;    // "On CMD"
inline constexpr int kWriteMaxError = 637; // "Max Error"
inline constexpr int kWritePosition = 638; // "Position"
inline constexpr int kWriteStartBit = 639; // "Start Bit"
inline constexpr int kWriteSwap = 640;     // "Swap"
inline constexpr int kWriteMnemonic = 641; // "Mnemonic"
inline constexpr int kWriteForceF15F16 = 690; // "Force F15/F16"

// The check's message of a rule: "Error row " + row + the fault.
inline constexpr int kErrorRow = 668;
inline constexpr int kReadTypeFault = 670;  // "!! [Modbus Read] Type must be Coil Status or ..."
inline constexpr int kWriteTypeFault = 680; // "!! [Modbus Write] Type must be Coil Status or Holding Register"

} // namespace sintaro::ruletext
