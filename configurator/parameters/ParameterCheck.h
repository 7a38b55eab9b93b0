#pragma once
// The check that runs before the parameters are written: the first value
// out of range stops it with one message.
#include "parameters/ParGen.h"
#include "text/TextCatalogue.h"

#include <QString>
#include <optional>

namespace sintaro {

// Catalogue texts of the check's messages.
namespace paramchecktext {
inline constexpr int kTimeoutOutside = 474;     // "Error Modbus Master!! TimeOut must be between 0 and 60000 ..."
inline constexpr int kCyclicDelayOutside = 475; // "Error Modbus Master!! Cyclic Delay must be between 0 and 60000 ..."
inline constexpr int kProfibusIdOutside = 476;  // "Error PROFIBUS!! ID Device must be between 1 and 125"
inline constexpr int kBytesInOutside = 477;     // "Error PROFIBUS!! Number Byte In must be between 0 and 244"
inline constexpr int kBytesOutOutside = 478;    // "Error PROFIBUS!! Number Byte Out must be between 0 and 244"
inline constexpr int kContinuousErrorsOutside = 479; // "... Number Continuos Error must be between 1 and 250"
// "... Start Address Byte In must be between 0 and " + bound
inline constexpr int kAsyncStartInOutside = 480;
// "... Start Address Byte Out must be between 0 and " + bound
inline constexpr int kAsyncStartOutOutside = 481;
// 482 to 489: "Error Ethernet!! IP Address 1 must be between 0 and 255" ..
// "... SubNet Mask 4 ...", one per byte of the IP address, then of the mask.
inline constexpr int kAddressByteOutside = 482;
// 490 to 493: "Error Ethernet!! GATEWAY IP 1 must be between 0 and 255" .. 4.
inline constexpr int kGatewayByteOutside = 490;
// "Error PROFIBUS!! Address for Diagnosis Error must be between 0 and " + bound
inline constexpr int kErrorAddressOutside = 495;
// "Error PROFIBUS!! The Starting Position for copy Diagnosis ... between 0 and " + bound
inline constexpr int kCopyPositionOutside = 503;
} // namespace paramchecktext

struct ParameterCheckFailure {
    Param field;              // the parameter whose value was refused
    int textIndex;            // catalogue text of the message
    std::optional<int> bound; // appended to the text as decimal digits, when present

    // The message shown to the user: the catalogue text, then the bound.
    QString message(const TextCatalogue &texts) const;
};

// The number rule of the check: leading blanks and a sign are allowed;
// anything that is not a whole number counts as -1, which fails every range.
int checkedNumber(const QString &text);

// Runs the checks in their order on `set`; nullopt when every check that
// applies passes, otherwise the first failure.
std::optional<ParameterCheckFailure> Controllo_Dati(const ParameterSet &set);

} // namespace sintaro
