/*
 * Describes every general parameter of a project in one compile-time table, and keeps a project's
 * values in ParameterSet as the same text the file stores. The table supplies the names, the
 * encoding, the new-project text and the choice counts. ParameterSet's typed getters and setters
 * assert the encoding in debug builds and keep choices inside their lists. The XML functions walk
 * the table in order, reading a Par_Gen root into a set or writing one back, and choiceTexts
 * supplies the combo-box lists whose indices are the stored choice values.
 */
#include "ParGen.h"

#include "common/SafeFile.h"
#include "common/TextRules.h"

#include <QFileInfo>

namespace sintaro {

namespace {

using E = Encoding;

// A positive number as decimal text, made at compile time, so that a
// default written as text follows its constant.
template <int Value>
constexpr auto decimalText()
{
    static_assert(Value > 0);
    // Counts the digits at compile time so the array is exactly one longer than the text: for
    // Value 120 that gives 3 digits and 4 chars.
    constexpr int digits = [] {
        int n = 0;
        for (int v = Value; v > 0; v /= 10)
            ++n;
        return n;
    }();
    // The array is value-initialised, so its last element stays '\0' and data() gives a terminated
    // string that can serve as a table default.
    std::array<char, digits + 1> text{};
    int v = Value;
    // Fills from the right: for 120, index 2 gets '0', index 1 gets '2' and index 0 gets '1'.
    for (int i = digits - 1; i >= 0; --i, v /= 10)
        text[i] = char('0' + v % 10);
    return text;
}

// The new-project size of both data areas: the largest the converter has.
constexpr auto kMaxAreaText = decimalText<kMaxProfibusDataBytes>();

// Each entry gives the parameter, its two names, how its text is read, its new-project value as
// file text and, for choices, the length of the list choiceTexts returns (0 for numbers and
// flags). A choice default is an index: Ser_Baud "7" of 8 picks "115200", and Profi_Baud "10" of
// 11 picks "Auto Baudrate".
constexpr std::array<ParameterInfo, kParameterCount> kTable{{
    {Param::Hardware_Type, "Hardware_Type", "CB_HardwareType_HardwareType", E::Choice, "0", 2},
    {Param::Ser_Type, "Ser_Type", "CB_ModbusMaster_Serial", E::Choice, "0", 2},
    {Param::Ser_Baud, "Ser_Baud", "CB_ModbusMaster_Baudrate", E::Choice, "7", 8},
    {Param::Ser_Par, "Ser_Par", "CB_ModbusMaster_Parity", E::Choice, "0", 3},
    {Param::Ser_StopBits, "Ser_StopBits", "CB_ModbusMaster_StopBits", E::Choice, "0", 2},
    {Param::Ser_DataBits, "Ser_DataBits", "CB_ModbusMaster_DataBits", E::Choice, "1", 2},
    {Param::Ser_TO, "Ser_TO", "E_ModbusMaster_TimeOut", E::Number, "1000", 0},
    {Param::Ser_CD, "Ser_CD", "E_ModbusMaster_CyclicDelay", E::Number, "100", 0},
    {Param::Ser_Prot, "Ser_Prot", "CB_ModbusMaster_Protocol", E::Choice, "0", 5},
    {Param::Ser_Write_Mode, "Ser_Write_Mode", "CB_ModbusMaster_WriteType", E::Choice, "0", 2},
    {Param::Ser_Enable_Modbus_PROFIBUS_Active, "Ser_Enable_Modbus_PROFIBUS_Active",
     "CB_ModbusMaster_En_Modbus_On_PROFIBUS", E::Flag, "0", 0},
    {Param::Profi_ID, "Profi_ID", "E_PROFIBUS_ID_Device", E::Number, "1", 0},
    {Param::Profi_Baud, "Profi_Baud", "CB_PROFIBUS_Baud", E::Choice, "10", 11},
    {Param::Profi_NB_IN, "Profi_NB_IN", "E_PROFIBUS_NByte_In", E::Number, kMaxAreaText.data(), 0},
    {Param::Profi_NB_OUT, "Profi_NB_OUT", "E_PROFIBUS_NByte_Out", E::Number, kMaxAreaText.data(), 0},
    {Param::Profi_Enable_Error, "Profi_Enable_Error", "CB_PROFIBUS_En_Err_Diagnosis", E::Flag, "0", 0},
    {Param::Profi_Num_Cont_Err, "Profi_Num_Cont_Err", "E_PROFIBUS_Err_Num_Count", E::Number, "3", 0},
    {Param::Profi_Enable_Diagnosis, "Profi_Enable_Diagnosis", "CB_PROFIBUS_Err_En_Diagnosis", E::Flag, "0", 0},
    {Param::Profi_Enable_Cancel_Data, "Profi_Enable_Cancel_Data", "CB_PROFIBUS_Err_En_Cancel_Data", E::Flag,
     "0", 0},
    {Param::Profi_Diagnosis_Zero, "Profi_Diagnosis_Zero", "CB_PROFIBUS_Err_En_Set_To_Zero", E::Flag, "0", 0},
    {Param::Profi_Diagnosis_Copy_Array, "Profi_Diagnosis_Copy_Array", "CB_PROFIBUS_Err_En_Copy_Data", E::Flag,
     "0", 0},
    {Param::Profi_Diagnosis_Copy_Array_Position, "Profi_Diagnosis_Copy_Array_Position",
     "E_PROFIBUS_Err_En_Copy_Pos", E::Number, "100", 0},
    {Param::Profi_Enable_Async_Mod_Req, "Profi_Enable_Async_Mod_Req", "CB_PROFIBUS_En_Async_Req", E::Flag, "0",
     0},
    {Param::Profi_Async_Req_Start_IN, "Profi_Async_Req_Start_IN", "E_PROFIBUS_Async_Add_In", E::Number, "0", 0},
    {Param::Profi_Async_Req_Start_OUT, "Profi_Async_Req_Start_OUT", "E_PROFIBUS_Async_Add_Out", E::Number, "0",
     0},
    {Param::Del_Modbus_on_PROFI_error, "Del_Modbus_on_PROFI_error", "CB_PROFIBUS_Del_Modbus", E::Flag, "0", 0},
    {Param::Profi_Enable_Error_Address, "Profi_Enable_Error_Address", "E_PROFIBUS_Diagnosis_Address", E::Number,
     "0", 0},
    {Param::Ethernet_IP1, "Ethernet_IP1", "E_Ethernet_IP1", E::Number, "192", 0},
    {Param::Ethernet_IP2, "Ethernet_IP2", "E_Ethernet_IP2", E::Number, "168", 0},
    {Param::Ethernet_IP3, "Ethernet_IP3", "E_Ethernet_IP3", E::Number, "0", 0},
    {Param::Ethernet_IP4, "Ethernet_IP4", "E_Ethernet_IP4", E::Number, "10", 0},
    {Param::Ethernet_SM1, "Ethernet_SM1", "E_Ethernet_SM1", E::Number, "255", 0},
    {Param::Ethernet_SM2, "Ethernet_SM2", "E_Ethernet_SM2", E::Number, "255", 0},
    {Param::Ethernet_SM3, "Ethernet_SM3", "E_Ethernet_SM3", E::Number, "255", 0},
    {Param::Ethernet_SM4, "Ethernet_SM4", "E_Ethernet_SM4", E::Number, "0", 0},
    {Param::Ethernet_GAT1, "Ethernet_GAT1", "E_Ethernet_GAT1", E::Number, "192", 0},
    {Param::Ethernet_GAT2, "Ethernet_GAT2", "E_Ethernet_GAT2", E::Number, "168", 0},
    {Param::Ethernet_GAT3, "Ethernet_GAT3", "E_Ethernet_GAT3", E::Number, "0", 0},
    {Param::Ethernet_GAT4, "Ethernet_GAT4", "E_Ethernet_GAT4", E::Number, "1", 0},
    {Param::Ethernet_EN_GAT, "Ethernet_EN_GAT", "CB_Ethernet_En_GAT", E::Flag, "0", 0},
}};

// The table is indexed by Param; keep the two in step.
constexpr bool tableMatchesOrder()
{
    // Fails the build if any entry sits away from the position its id casts to, because
    // parameterInfo and ParameterSet index by that cast without searching.
    for (int i = 0; i < kParameterCount; ++i) {
        if (static_cast<int>(kTable[i].id) != i)
            return false;
    }
    return true;
}
static_assert(tableMatchesOrder());

int defaultChoice(const ParameterInfo &info)
{
    // Reads the new-project text as an index; Qt's toInt gives 0 for text that is not a number.
    return QString::fromLatin1(info.newValue).toInt();
}

} // namespace

const std::array<ParameterInfo, kParameterCount> &parameterTable()
{
    return kTable;
}

const ParameterInfo &parameterInfo(Param id)
{
    // There is no range check, so id must be one of the kParameterCount enumerators.
    return kTable[static_cast<int>(id)];
}

QString parameterElement(Param id)
{
    return QString::fromLatin1(parameterInfo(id).element);
}

QStringList choiceTexts(Param id, const TextCatalogue &texts)
{
    // Each list has the table's choiceCount entries in stored-index order. Hardware type and write
    // mode come from the catalogue in the current language, and the other lists are fixed; number
    // and flag parameters get an empty list.
    switch (id) {
    case Param::Hardware_Type:
        return {texts.text(kTextHardwareWithoutEthernet), texts.text(kTextHardwareWithEthernet)};
    case Param::Ser_Type:
        return {QStringLiteral("RS232"), QStringLiteral("RS485")};
    case Param::Ser_Baud:
        return {QStringLiteral("1200"),  QStringLiteral("2400"),  QStringLiteral("4800"),
                QStringLiteral("9600"),  QStringLiteral("19200"), QStringLiteral("38400"),
                QStringLiteral("57600"), QStringLiteral("115200")};
    case Param::Ser_Par:
        return {QStringLiteral("NONE"), QStringLiteral("EVEN"), QStringLiteral("ODD")};
    case Param::Ser_StopBits:
        return {QStringLiteral("1 Stop Bit"), QStringLiteral("2 Stop Bits")};
    case Param::Ser_DataBits:
        return {QStringLiteral("7 Data Bits"), QStringLiteral("8 Data Bits")};
    case Param::Ser_Prot:
        return {QStringLiteral("Modbus RTU"), QStringLiteral("Modbus ASCII"), QStringLiteral("JBUS"),
                QStringLiteral("Binary"), QStringLiteral("ASCII")};
    case Param::Ser_Write_Mode:
        return {texts.text(kTextWriteOnChange), texts.text(kTextCyclicWrite)};
    case Param::Profi_Baud:
        return {QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("45.45K"),
                QStringLiteral("93.75K"), QStringLiteral("187.5K"), QStringLiteral("500K"),
                QStringLiteral("1.5M"), QStringLiteral("3.0M"), QStringLiteral("6.0M"),
                QStringLiteral("12M"), QStringLiteral("Auto Baudrate")};
    default:
        return {};
    }
}

ParameterSet::ParameterSet()
{
    // Every slot starts with its new-project text, which is what a missing file or a missing
    // element leaves in place.
    for (const ParameterInfo &info : kTable)
        m_values[static_cast<int>(info.id)] = QString::fromLatin1(info.newValue);
}

int ParameterSet::choice(Param id) const
{
    Q_ASSERT(parameterInfo(id).encoding == Encoding::Choice);
    // The stored index stays inside the list because setChoice clamps every write, apart from the
    // Profi_Baud constant.
    return encoded(id).toInt();
}

void ParameterSet::setChoice(Param id, int index)
{
    const ParameterInfo &info = parameterInfo(id);
    Q_ASSERT(info.encoding == Encoding::Choice);
    // Profi_Baud ignores the index it is given and always stores kProfiBaudAutomatic. Any other
    // index outside 0..choiceCount-1 becomes the default, so Ser_Par with 3 choices turns 3 or -1
    // into 0.
    if (id == Param::Profi_Baud)
        index = kProfiBaudAutomatic;
    else if (index < 0 || index >= info.choiceCount)
        index = defaultChoice(info);
    m_values[static_cast<int>(id)] = QString::number(index);
}

QString ParameterSet::number(Param id) const
{
    Q_ASSERT(parameterInfo(id).encoding == Encoding::Number);
    return encoded(id);
}

void ParameterSet::setNumber(Param id, const QString &text)
{
    Q_ASSERT(parameterInfo(id).encoding == Encoding::Number);
    // The text is stored as given, with no range or digit check.
    m_values[static_cast<int>(id)] = text;
}

bool ParameterSet::flag(Param id) const
{
    Q_ASSERT(parameterInfo(id).encoding == Encoding::Flag);
    // Only the exact text "1" reads as on; "true" or "yes" read as off.
    return encoded(id) == QLatin1String("1");
}

void ParameterSet::setFlag(Param id, bool on)
{
    Q_ASSERT(parameterInfo(id).encoding == Encoding::Flag);
    m_values[static_cast<int>(id)] = on ? QStringLiteral("1") : QStringLiteral("0");
}

ParameterSet parametersFromXml(const XmlElement &root)
{
    ParameterSet set;
    for (const ParameterInfo &info : kTable) {
        // An element missing from the file leaves the value set by the ParameterSet constructor.
        const std::optional<QString> text = root.childText(QString::fromLatin1(info.element));
        if (!text)
            continue; // keeps the new-project value
        switch (info.encoding) {
        // Text that wholeNumberOr cannot read as a whole number also yields the default index.
        case Encoding::Choice:
            // setChoice turns an index outside the list into the default.
            set.setChoice(info.id, wholeNumberOr(*text, defaultChoice(info)));
            break;
        case Encoding::Number:
            // Number text is kept exactly as the file holds it.
            set.setNumber(info.id, *text);
            break;
        case Encoding::Flag:
            // Only "1" turns a flag on, so any other text in the file turns it off.
            set.setFlag(info.id, *text == QLatin1String("1"));
            break;
        }
    }
    return set;
}

XmlElement parametersToXml(const ParameterSet &set)
{
    XmlElement root;
    // Every table parameter is written, in table order, even when it still holds its new-project
    // value.
    root.name = QStringLiteral("Par_Gen");
    for (const ParameterInfo &info : kTable)
        root.addChild(QString::fromLatin1(info.element), set.encoded(info.id));
    return root;
}

QByteArray parGenFileBytes(const ParameterSet &set)
{
    // Serialises the same root and version comment that saveParGen passes to saveXmlFile, but
    // returns the bytes instead of writing them.
    return serializeXml(parametersToXml(set), projectFileVersionComment());
}

std::optional<ParameterSet> loadParGen(const QString &path, QString *error)
{
    // A missing file is not an error: it gives a new project's values.
    if (!QFileInfo::exists(path))
        return ParameterSet();
    const std::optional<XmlDocument> doc = loadXmlFile(path, error);
    // An unreadable file gives no set, and error is left as loadXmlFile set it.
    if (!doc)
        return std::nullopt;
    return parametersFromXml(doc->root);
}

bool saveParGen(const QString &path, const ParameterSet &set, QString *error)
{
    // Through the checked XML writer: a value XML cannot carry is refused
    // with the file's name, and the old file stays.
    return saveXmlFile(path, parametersToXml(set), projectFileVersionComment(), error);
}

} // namespace sintaro
