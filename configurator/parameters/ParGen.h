#pragma once
// The converter's communication parameters and their project file
// ParGen.xml. The 40 values are kept as the text each one has in the file,
// so what is read, checked and written is always the same thing.
#include "common/ProjectFiles.h"
#include "common/Xml.h"
#include "text/TextCatalogue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace sintaro {

// The name a new file gets inside a project folder; readers find an
// existing one with findProjectFile / projectFilePath.
inline QString parGenFileName()
{
    return projectFileName(ProjectFile::ParGen);
}

// The parameters in the order they are written.
enum class Param : int {
    Hardware_Type,
    Ser_Type,
    Ser_Baud,
    Ser_Par,
    Ser_StopBits,
    Ser_DataBits,
    Ser_TO,
    Ser_CD,
    Ser_Prot,
    Ser_Write_Mode,
    Ser_Enable_Modbus_PROFIBUS_Active,
    Profi_ID,
    Profi_Baud,
    Profi_NB_IN,
    Profi_NB_OUT,
    Profi_Enable_Error,
    Profi_Num_Cont_Err,
    Profi_Enable_Diagnosis,
    Profi_Enable_Cancel_Data,
    Profi_Diagnosis_Zero,
    Profi_Diagnosis_Copy_Array,
    Profi_Diagnosis_Copy_Array_Position,
    Profi_Enable_Async_Mod_Req,
    Profi_Async_Req_Start_IN,
    Profi_Async_Req_Start_OUT,
    Del_Modbus_on_PROFI_error,
    Profi_Enable_Error_Address,
    Ethernet_IP1,
    Ethernet_IP2,
    Ethernet_IP3,
    Ethernet_IP4,
    Ethernet_SM1,
    Ethernet_SM2,
    Ethernet_SM3,
    Ethernet_SM4,
    Ethernet_GAT1,
    Ethernet_GAT2,
    Ethernet_GAT3,
    Ethernet_GAT4,
    Ethernet_EN_GAT,
};

inline constexpr int kParameterCount = 40;

// Choice: index of a fixed list, as decimal text. Number: the text as typed.
// Flag: "1" or "0"; only exactly "1" reads as on.
enum class Encoding { Choice, Number, Flag };

struct ParameterInfo {
    Param id;
    const char *element;  // element name in ParGen.xml
    const char *control;  // objectName of the dialog's control
    Encoding encoding;
    const char *newValue; // new-project value, also used for a missing or unreadable element
    int choiceCount;      // entries of the list (choices only)
};

const std::array<ParameterInfo, kParameterCount> &parameterTable();
const ParameterInfo &parameterInfo(Param id);

// The parameter's element name in ParGen.xml: every reader of the file takes
// the names from here.
QString parameterElement(Param id);

// The largest PROFIBUS-DP data area of the converter, in bytes, per
// direction: the limit of Profi_NB_IN and Profi_NB_OUT, and their default.
inline constexpr int kMaxProfibusDataBytes = 244;

// The PROFIBUS baud rate is always automatic: index 10 of its list.
inline constexpr int kProfiBaudAutomatic = 10;

// Fixed reserved pair of asynchronous start addresses, given a special
// meaning by the image compiler and therefore not range-checked.
inline constexpr int kReservedAsyncStartIn = 40718;
inline constexpr int kReservedAsyncStartOut = 58273;

// Catalogue texts of the two translated lists.
inline constexpr int kTextHardwareWithoutEthernet = 408;
inline constexpr int kTextHardwareWithEthernet = 409;
inline constexpr int kTextWriteOnChange = 427;
inline constexpr int kTextCyclicWrite = 428;

// Catalogue texts of the parameters that the report and the image compare
// show as well: the dialog's caption (the name of the parameter section),
// the group captions and the caption of each parameter. Those without a
// label of their own are named by their hint.
namespace partext {
inline constexpr int kCaption = 400;        // "Set Communication"
inline constexpr int kHardwareGroup = 406;  // "Hardware Type"
inline constexpr int kHardwareType = 407;   // "Hardware Type"
inline constexpr int kModbusGroup = 411;    // "Modbus Master"
inline constexpr int kSerial = 412;         // "Serial"
inline constexpr int kModbusBaud = 414;     // "Baudrate"
inline constexpr int kParity = 416;         // "Parity"
inline constexpr int kStopBits = 418;       // "Stop Bits"
inline constexpr int kTimeout = 420;        // "TimeOut (ms)"
inline constexpr int kCyclicDelay = 422;    // "Cyclic Delay (ms)"
inline constexpr int kProtocol = 424;       // "Protocol"
inline constexpr int kWriteType = 426;      // "Write Type"
inline constexpr int kProfibusGroup = 430;  // "PROFIBUS"
inline constexpr int kProfibusId = 431;     // "ID Device"
inline constexpr int kProfibusBaud = 433;   // "Baudrate"
inline constexpr int kBytesIn = 435;        // "Number Byte In"
inline constexpr int kBytesOut = 437;       // "Number Byte Out"
inline constexpr int kEnableError = 439;    // "Enable Error/Diagnosis for Modbus Slaves"
inline constexpr int kContinuousErrors = 441; // "Number Continuos Error"
inline constexpr int kEnableDiagnosis = 443;  // "Enable PROFIBUS Diagnosis"
inline constexpr int kCancelData = 445;       // "Enable Cancel Data"
inline constexpr int kDiagnosisToZero = 447;  // "Send Diagnosis to Zero"
inline constexpr int kAsyncRequest = 449;     // "Enable Modbus Asynchronous Request"
inline constexpr int kAsyncStartIn = 451;     // "Start Address Byte In"
inline constexpr int kAsyncStartOut = 453;    // "Start Address Byte Out"
inline constexpr int kDeleteOnProfibusError = 455; // "Enable Delete Modbus Data on PROFIBUS Error"
inline constexpr int kEthernetGroup = 457;    // "Ethernet"
inline constexpr int kIpAddress = 458;        // "IP Address"
inline constexpr int kSubnetMask = 463;       // "SubNet Mask"
inline constexpr int kGateway = 468;          // "Gateway"
inline constexpr int kGatewayHint = 469;      // "Enable/disable the Default Gateway"
inline constexpr int kErrorAddressHint = 494; // "Insert the Address Where to save the state of Modbus Requests"
inline constexpr int kModbusOnlyWhileProfibus = 496; // "Enable Modbus only if PROFIBUS is Active"
inline constexpr int kDataBits = 498;         // "Data Bits"
inline constexpr int kCopyDiagnosis = 500;    // "Enable Copy in Data Array"
// "Insert the Starting Position where to copy the Diagnosis in Data Array"
inline constexpr int kCopyPositionHint = 502;
} // namespace partext

// The entries shown for a choice, index by index.
QStringList choiceTexts(Param id, const TextCatalogue &texts);

class ParameterSet {
public:
    // Starts with the new-project values.
    ParameterSet();

    // Selected index. A value outside the list selects the parameter's
    // default, so an index that the list does not hold is never written.
    int choice(Param id) const;
    void setChoice(Param id, int index);

    QString number(Param id) const;
    void setNumber(Param id, const QString &text);

    bool flag(Param id) const;
    void setFlag(Param id, bool on);

    // The text written into the element.
    const QString &encoded(Param id) const { return m_values[static_cast<int>(id)]; }
    // Any text, as a hand-edited file may hold it (a choice outside its
    // list included): what an imported image gives back.
    void setEncoded(Param id, const QString &text) { m_values[static_cast<int>(id)] = text; }

    bool operator==(const ParameterSet &other) const = default;

private:
    std::array<QString, kParameterCount> m_values;
};

// Reads every element by name among the root's children (first match),
// each on its own; a missing or unreadable element takes its default.
ParameterSet parametersFromXml(const XmlElement &root);

// The root element Par_Gen with the 40 elements in order.
XmlElement parametersToXml(const ParameterSet &set);

// The whole file: root, then the version comment, UTF-8, no declaration.
QByteArray parGenFileBytes(const ParameterSet &set);

// Loads `path` as the parameter dialog does: no file gives the new-project
// values. A file that cannot be read or is not well-formed gives nullopt
// and a message naming the file (and line and column for bad XML).
std::optional<ParameterSet> loadParGen(const QString &path, QString *error);

// Replaces `path` atomically; false with a message naming the file and the
// system's reason, the old file left intact.
bool saveParGen(const QString &path, const ParameterSet &set, QString *error);

} // namespace sintaro
