/*
 * Checks a ParameterSet before it is saved and reports only the first value it refuses, as a
 * ParameterCheckFailure whose message is a catalogue text with an optional bound appended. Every
 * number is read through checkedNumber, so text that is not a whole number becomes -1. The checks
 * run in a fixed order: time-outs, PROFIBUS ID and byte counts, then the error options that depend
 * on the hardware type, then the asynchronous start addresses, then the Ethernet bytes. Several
 * upper bounds are derived from the byte counts, which is why those are checked first.
 */
#include "ParameterCheck.h"

#include "common/TextRules.h"

namespace sintaro {

QString ParameterCheckFailure::message(const TextCatalogue &texts) const
{
    // The bound is appended with no separator, so the catalogue text ends with "and ", e.g. "...
    // between 0 and " followed by 236.
    QString text = texts.text(textIndex);
    if (bound)
        text += QString::number(*bound);
    return text;
}

int checkedNumber(const QString &text)
{
    return wholeNumberOr(text, -1);
}

std::optional<ParameterCheckFailure> Controllo_Dati(const ParameterSet &set)
{
    // Each check re-reads the parameter's text, so a value counts only as what checkedNumber makes
    // of it.
    auto value = [&](Param id) { return checkedNumber(set.number(id)); };
    // Both limits are inclusive: outside(244, 0, 244) is false and outside(245, 0, 244) is true.
    auto outside = [](int v, int low, int high) { return v < low || v > high; };

    struct FixedRange {
        Param field;
        int low;
        int high;
        int textIndex;
    };
    // These five are checked before anything else and whatever the hardware type; when several are
    // out of range, the earlier entry's message wins.
    static constexpr FixedRange kLeading[] = {
        {Param::Ser_TO, 0, 60000, paramchecktext::kTimeoutOutside},
        {Param::Ser_CD, 0, 60000, paramchecktext::kCyclicDelayOutside},
        {Param::Profi_ID, 1, 125, paramchecktext::kProfibusIdOutside},
        {Param::Profi_NB_IN, 0, kMaxProfibusDataBytes, paramchecktext::kBytesInOutside},
        {Param::Profi_NB_OUT, 0, kMaxProfibusDataBytes, paramchecktext::kBytesOutOutside},
    };
    for (const FixedRange &r : kLeading) {
        if (outside(value(r.field), r.low, r.high))
            return ParameterCheckFailure{r.field, r.textIndex, std::nullopt};
    }
    // These reads come after the leading checks, so here both counts lie within 0 to 244. The
    // bounds derived from them can be negative: with 4 bytes in, nbIn - 8 is -4, so every copy
    // position fails and the message ends in -4.
    const int nbIn = value(Param::Profi_NB_IN);
    const int nbOut = value(Param::Profi_NB_OUT);

    const bool errorReporting = set.flag(Param::Profi_Enable_Error);
    // Hardware type 0 checks the error count and the copy position. Any other type checks only the
    // error address, and only when error reporting is on and PROFIBUS diagnosis is off.
    if (set.choice(Param::Hardware_Type) == 0) {
        if (errorReporting) {
            if (outside(value(Param::Profi_Num_Cont_Err), 1, 250))
                return ParameterCheckFailure{Param::Profi_Num_Cont_Err, paramchecktext::kContinuousErrorsOutside,
                                             std::nullopt};
            // With 244 bytes in, the copy position must lie between 0 and 236, and 236 is the
            // bound shown.
            if (set.flag(Param::Profi_Diagnosis_Copy_Array)
                && outside(value(Param::Profi_Diagnosis_Copy_Array_Position), 0, nbIn - 8))
                return ParameterCheckFailure{Param::Profi_Diagnosis_Copy_Array_Position,
                                             paramchecktext::kCopyPositionOutside, nbIn - 8};
        }
    } else if (errorReporting && !set.flag(Param::Profi_Enable_Diagnosis)) {
        // With 10 bytes in, the error address must lie between 0 and 9.
        if (outside(value(Param::Profi_Enable_Error_Address), 0, nbIn - 1))
            return ParameterCheckFailure{Param::Profi_Enable_Error_Address, paramchecktext::kErrorAddressOutside,
                                         nbIn - 1};
    }

    if (set.flag(Param::Profi_Enable_Async_Mod_Req)) {
        const int startIn = value(Param::Profi_Async_Req_Start_IN);
        const int startOut = value(Param::Profi_Async_Req_Start_OUT);
        // The range checks are skipped only when both addresses equal the reserved pair; a single
        // reserved value is still range-checked.
        const bool reservedPair = startIn == kReservedAsyncStartIn && startOut == kReservedAsyncStartOut;
        if (!reservedPair) {
            // With 32 bytes each way, the start address in may be 0 to 28 and the start address
            // out 0 to 24.
            if (outside(startIn, 0, nbIn - 4))
                return ParameterCheckFailure{Param::Profi_Async_Req_Start_IN, paramchecktext::kAsyncStartInOutside,
                                             nbIn - 4};
            if (outside(startOut, 0, nbOut - 8))
                return ParameterCheckFailure{Param::Profi_Async_Req_Start_OUT, paramchecktext::kAsyncStartOutOutside,
                                             nbOut - 8};
        }
    }

    static constexpr Param kAddressBytes[] = {
        Param::Ethernet_IP1, Param::Ethernet_IP2, Param::Ethernet_IP3, Param::Ethernet_IP4,
        Param::Ethernet_SM1, Param::Ethernet_SM2, Param::Ethernet_SM3, Param::Ethernet_SM4,
    };
    // The message text is offset by the position in kAddressBytes: the IP bytes give 482 to 485
    // and the mask bytes 486 to 489. The IP address and mask are checked whatever the hardware
    // type.
    for (int i = 0; i < 8; ++i) {
        if (outside(value(kAddressBytes[i]), 0, 255))
            return ParameterCheckFailure{kAddressBytes[i], paramchecktext::kAddressByteOutside + i, std::nullopt};
    }
    if (set.flag(Param::Ethernet_EN_GAT)) {
        static constexpr Param kGateway[] = {Param::Ethernet_GAT1, Param::Ethernet_GAT2, Param::Ethernet_GAT3,
                                             Param::Ethernet_GAT4};
        // The gateway bytes are checked only when the gateway is enabled, with texts 490 to 493.
        for (int i = 0; i < 4; ++i) {
            if (outside(value(kGateway[i]), 0, 255))
                return ParameterCheckFailure{kGateway[i], paramchecktext::kGatewayByteOutside + i, std::nullopt};
        }
    }
    return std::nullopt;
}

} // namespace sintaro
