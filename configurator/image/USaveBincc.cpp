/*
 * Compiles a project's XML files (the ParGen.xml parameters, the sdo.xml rule lists and the
 * diagnosis.xml IDs) into a binary configuration image. Hardware_Type 1 selects layout B; any
 * other value selects layout A. ParameterReader and RuleReader wrap the XML elements: required
 * values stop the compile, optional ones fall back to defaults, and ImageField checks refuse
 * numbers that a record field cannot hold. A stop is thrown as CompileFailure and caught in
 * compileProjectDocuments. Compile_Image stores the result in the global Image_Buffer and
 * Image_Length, which Write_Image then writes out. A successful Compile_Image must therefore come
 * before Write_Image.
 */
#include "USaveBincc.h"

#include "ImageFields.h"
#include "ImageLayouts.h"

#include "common/ProjectFiles.h"
#include "common/RuleCells.h"
#include "common/SafeFile.h"
#include "common/TextRules.h"
#include "common/Xml.h"
#include "parameters/ParGen.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>
#include <optional>

namespace sintaro {

// Holds the last successfully compiled image. Image_Length 0 means nothing has been compiled yet,
// and Write_Image then refuses. A failed compile leaves both the buffer and the length as they
// were.
std::array<std::uint8_t, kImageBufferSize> Image_Buffer{};
int Image_Length = 0;

namespace {

// A compile stops at its first fault; the message travels up by exception
// so that every conversion can be written as one expression.
struct CompileFailure {
    QString message;
    bool fileError = false; // a file could not be read or is not well-formed
};

// Unwinds to the catch in compileProjectDocuments, which returns an empty QByteArray and hands the
// message to the caller.
[[noreturn]] void fail(const QString &message)
{
    throw CompileFailure{message};
}

// Offending texts are quoted as found, shortened so that a hand-edited
// file cannot fill a message box.
QString quoted(const QString &text)
{
    // Example: a 50-character text shows as its first 40 characters plus "...". Characters below
    // 0x20, such as newlines and tabs, become spaces so the message stays on one line.
    constexpr int kMaxShown = 40;
    QString shown = text.size() > kMaxShown ? text.left(kMaxShown) + QStringLiteral("...") : text;
    for (QChar &c : shown) {
        if (c.unicode() < 0x20)
            c = QChar(u' ');
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// --------------------------------------------------------------- ParGen.xml

using P = Param;

// The elements of ParGen.xml under the compiler's conversion rules.
class ParameterReader {
public:
    // Keeps a reference to `root`, which must outlive the reader. The file name only appears in
    // messages and may be empty when the reader is made just to read Hardware_Type.
    ParameterReader(const XmlElement &root, const QString &fileName) : m_root(root), m_file(fileName) {}

    // nullopt when the element named by parameterElement(id) is missing.
    std::optional<QString> text(Param id) const { return m_root.childText(parameterElement(id)); }

    // integer: a missing element or a text that is not a whole number stops the compile.
    int required(Param id) const
    {
        const std::optional<QString> t = text(id);
        if (!t)
            fail(QStringLiteral("%1: %2 is missing").arg(m_file, parameterElement(id)));
        const std::optional<int> v = parseWholeNumber(*t);
        if (!v)
            fail(QStringLiteral("%1, %2: %3 is not a whole number").arg(m_file, parameterElement(id), quoted(*t)));
        return *v;
    }

    // integer or d: a missing element or a text that is not a whole number gives d.
    int orDefault(Param id, int fallback) const
    {
        const std::optional<QString> t = text(id);
        // A missing element and a non-numeric text both give `fallback`.
        return t ? wholeNumberOr(*t, fallback) : fallback;
    }

    // integer or d, with a separate value for a missing element.
    int orDefaults(Param id, int notNumber, int missing) const
    {
        const std::optional<QString> t = text(id);
        return t ? wholeNumberOr(*t, notNumber) : missing;
    }

    // Flags are on only for the exact text "1".
    bool flag(Param id) const { return text(id) == QStringLiteral("1"); }

    const QString &fileName() const { return m_file; }

private:
    const XmlElement &m_root;
    QString m_file;
};

// Keeps the low 8 bits of the two's-complement pattern. Example: 300 becomes 44 and -1 becomes
// 255. Values that no range check has passed are wrapped this way.
std::uint8_t lowByte(int v)
{
    return static_cast<std::uint8_t>(static_cast<unsigned>(v) & 0xFFu);
}

// Example: 70000 becomes 4464 and -1 becomes 65535.
std::uint16_t low16(int v)
{
    return static_cast<std::uint16_t>(static_cast<unsigned>(v) & 0xFFFFu);
}

// Keeps the bit pattern, so -1 becomes 0xFFFFFFFF.
std::uint32_t low32(int v)
{
    return static_cast<std::uint32_t>(v);
}

// A field of the image that a rule value or a diagnosis ID goes into
// unchanged: a number outside 0 to its largest value would reach the
// converter as another number, so the compile refuses it instead.
struct ImageField {
    int bits;             // 8, 16 or 32
    const char *hardware; // the layout, as the user knows it
    const char *what;     // the field, as the message names it

    // Computed in qint64, so 32 bits gives 4294967295 without overflow. As a result, every
    // non-negative int fits a 32-bit field, and only negative values are refused there.
    qint64 largest() const { return (qint64(1) << bits) - 1; }
    bool holds(qint64 value) const { return value >= 0 && value <= largest(); }
    QString outside(const QString &text) const
    {
        // Example for kSlaveIdA and the text "300": "300" is outside 0 to 255 (hardware without
        // Ethernet holds the slave ID in 8 bits).
        return QStringLiteral("%1 is outside 0 to %2 (%3 holds %4 in %5 bits)")
            .arg(quoted(text))
            .arg(largest())
            .arg(QLatin1String(hardware), QLatin1String(what))
            .arg(bits);
    }
};

constexpr const char *kHardwareA = "hardware without Ethernet";
constexpr const char *kHardwareB = "hardware with Ethernet";

// ------------------------------------------------------------------ sdo.xml

// One rule element of ProfiBUS_IN or ProfiBUS_OUT under the compiler's rules.
class RuleReader {
public:
    // rowNumber is 1-based within its list. `list` must outlive the reader, because only the
    // pointer is kept.
    RuleReader(const XmlElement &row, const QString &fileName, const char *list, int rowNumber)
        : m_row(row), m_file(fileName), m_list(list), m_rowNumber(rowNumber)
    {
    }

    std::optional<QString> text(const char *attribute) const { return m_row.attribute(attribute); }

    QString where() const
    {
        // Example: "sdo.xml, ProfiBUS_IN row 3".
        return QStringLiteral("%1, %2 row %3").arg(m_file, QLatin1String(m_list)).arg(m_rowNumber);
    }

    [[noreturn]] void failField(const char *attribute, const QString &what) const
    {
        fail(QStringLiteral("%1: %2 %3").arg(where(), QLatin1String(attribute), what));
    }

    // A missing attribute stops the compile. An empty text is returned as it is.
    QString requiredText(const char *attribute) const
    {
        const std::optional<QString> t = text(attribute);
        if (!t)
            failField(attribute, QStringLiteral("is missing"));
        return *t;
    }

    int required(const char *attribute) const
    {
        const QString t = requiredText(attribute);
        const std::optional<int> v = parseWholeNumber(t);
        if (!v)
            failField(attribute, quoted(t) + QStringLiteral(" is not a whole number"));
        return *v;
    }

    int orDefault(const char *attribute, int fallback) const
    {
        const std::optional<QString> t = text(attribute);
        return t ? wholeNumberOr(*t, fallback) : fallback;
    }

    // `value`, read from `attribute`, when `field` holds it; otherwise the
    // compile stops naming the attribute and its text.
    int fitting(const char *attribute, int value, const ImageField &field) const
    {
        // The attribute's own text is quoted. A defaulted value of 0 always fits, so a missing
        // attribute never reaches this message.
        if (!field.holds(value))
            failField(attribute, field.outside(text(attribute).value_or(QString())));
        return value;
    }

    int required(const char *attribute, const ImageField &field) const
    {
        return fitting(attribute, required(attribute), field);
    }

    int orDefault(const char *attribute, int fallback, const ImageField &field) const
    {
        return fitting(attribute, orDefault(attribute, fallback), field);
    }

    // Check boxes are read as every other reader of the rules reads them;
    // a missing attribute is off.
    bool ticked(const char *attribute) const
    {
        const std::optional<QString> t = text(attribute);
        return t && ruleCellTicked(*t);
    }

private:
    const XmlElement &m_row;
    QString m_file;
    const char *m_list;
    int m_rowNumber;
};

// Both pointers stay null until findRuleLists fills them. On return from it, both are non-null.
struct RuleLists {
    const XmlElement *in = nullptr;
    const XmlElement *out = nullptr;
};

RuleLists findRuleLists(const XmlElement &root, const QString &fileName)
{
    // The IN list is checked first, so a file lacking both lists is reported as missing
    // ProfiBUS_IN.
    RuleLists lists{root.child(u"ProfiBUS_IN"), root.child(u"ProfiBUS_OUT")};
    if (!lists.in)
        fail(QStringLiteral("%1: ProfiBUS_IN is missing").arg(fileName));
    if (!lists.out)
        fail(QStringLiteral("%1: ProfiBUS_OUT is missing").arg(fileName));
    return lists;
}

// The Modbus read function of a point type; `unknown` for any other text
// (the two layouts differ only there).
std::uint8_t readFunction(const QString &type, std::uint8_t unknown)
{
    const std::optional<RulePointType> t = rulePointType(type);
    if (!t)
        return unknown;
    // The four point types map to Modbus functions 1 to 4. The return after the switch covers a
    // value outside the enum.
    switch (*t) {
    case RulePointType::CoilStatus: return 1;
    case RulePointType::InputStatus: return 2;
    case RulePointType::HoldingRegister: return 3;
    case RulePointType::InputRegister: return 4;
    }
    return unknown;
}

// Layout A reads an unrecognised type with function 3; layout B stores 0 instead.
std::uint8_t readFunctionA(const QString &type)
{
    return readFunction(type, 3);
}

std::uint8_t readFunctionB(const QString &type)
{
    return readFunction(type, 0);
}

// The fields of the layouts' rule records that take a rule's numbers as
// they are, with the width each has in its record.
constexpr ImageField kSlaveIdA{8, kHardwareA, "the slave ID"};
constexpr ImageField kAddressA{16, kHardwareA, "the Modbus address"};
constexpr ImageField kPointsA{8, kHardwareA, "the number of points"};
constexpr ImageField kPositionA{8, kHardwareA, "the position"};
constexpr ImageField kDiagnosisIdA{8, kHardwareA, "a diagnosis ID"};

constexpr ImageField kSlaveIdB{8, kHardwareB, "the slave ID"};
constexpr ImageField kAddressB{16, kHardwareB, "the Modbus address"};
constexpr ImageField kPointsB{16, kHardwareB, "the number of points"};
constexpr ImageField kPollTimeB{32, kHardwareB, "the poll time"};
constexpr ImageField kMaxErrorB{32, kHardwareB, "the number of errors"};
constexpr ImageField kPositionB{16, kHardwareB, "the position"};
constexpr ImageField kStartBitB{16, kHardwareB, "the start bit"};
constexpr ImageField kByteCountB{8, kHardwareB, "a read rule's byte count"};

// Each number is checked against its field's width before being cut down, so lowByte and low16
// never change a value here. A missing Type stops the compile; an unknown Type gives function 3.
LayoutAReadRule compileReadRuleA(const RuleReader &rule)
{
    LayoutAReadRule r;
    r.slaveId = lowByte(rule.required("Slave_ID", kSlaveIdA));
    r.function = readFunctionA(rule.requiredText("Type"));
    r.address = low16(rule.required("Address_Mod", kAddressA));
    r.points = lowByte(rule.required("NPoint", kPointsA));
    r.position = lowByte(rule.required("Address_Profi", kPositionA));
    r.swap = rule.ticked("Swap") ? 1 : 0;
    return r;
}

LayoutAWriteRule compileWriteRuleA(const RuleReader &rule)
{
    LayoutAWriteRule r;
    r.slaveId = lowByte(rule.required("Slave_ID", kSlaveIdA));
    r.address = low16(rule.required("Address_Mod", kAddressA));
    r.points = lowByte(rule.required("NPoint", kPointsA));
    r.position = lowByte(rule.required("Address_Profi", kPositionA));
    // Type is optional for a layout A write rule. Coil status gives kind 1; any other type, or
    // none, gives 3.
    const std::optional<QString> type = rule.text("Type");
    r.kind = (type && rulePointType(*type) == RulePointType::CoilStatus) ? 1 : 3;
    // The force bit is set only for a single-point rule with ForceF15F16 ticked.
    if (r.points == 1 && rule.ticked("ForceF15F16"))
        r.kind |= kLayoutAForceMultipleBit;
    r.swap = rule.ticked("Swap") ? 1 : 0;
    return r;
}

// The number of data bytes follows the point type. Coils and inputs are packed eight per byte,
// while registers, including an unknown type (function 0), take two bytes each. Example: 100 coils
// take (100+7)/8 = 13 bytes, and 127 registers take 254. 128 registers would take 256 and are
// refused.
LayoutBRule compileReadRuleB(const RuleReader &rule)
{
    LayoutBRule r;
    r.slaveId = lowByte(rule.required("Slave_ID", kSlaveIdB));
    r.function = readFunctionB(rule.requiredText("Type"));
    r.points = low16(rule.required("NPoint", kPointsB));
    // The bytes the data take in the input area, one byte in the record:
    // more points than that byte can count are refused, not wrapped around.
    const int bytes = (r.function == 1 || r.function == 2) ? (r.points + 7) / 8 : 2 * r.points;
    if (!kByteCountB.holds(bytes))
        rule.failField("NPoint", quoted(rule.text("NPoint").value_or(QString()))
                                     + QStringLiteral(" makes %1 bytes, outside 0 to %2 (%3 holds %4 in %5 bits)")
                                           .arg(bytes)
                                           .arg(kByteCountB.largest())
                                           .arg(QLatin1String(kByteCountB.hardware), QLatin1String(kByteCountB.what))
                                           .arg(kByteCountB.bits));
    r.byteCount = static_cast<std::uint8_t>(bytes);
    r.address = low16(rule.required("Address_Mod", kAddressB));
    r.pollTimeMs = low32(rule.required("PollTime", kPollTimeB));
    r.maxErrors = low32(rule.required("MaxError", kMaxErrorB));
    // Address_Profi and Bit may be absent; they then default to 0.
    r.position = low16(rule.orDefault("Address_Profi", 0, kPositionB));
    r.startBit = low16(rule.orDefault("Bit", 0, kStartBitB));
    if (rule.ticked("Swap"))
        r.flags |= kLayoutBFlagSwap;
    return r;
}

LayoutBRule compileWriteRuleB(const RuleReader &rule)
{
    LayoutBRule r;
    r.slaveId = lowByte(rule.required("Slave_ID", kSlaveIdB));
    r.points = low16(rule.required("NPoint", kPointsB));
    const std::optional<RulePointType> type = rulePointType(rule.requiredText("Type"));
    // A single point uses the single-write function (5 or 6); more points use the multiple-write
    // one (15 or 16). Any other type gives 0.
    if (type == RulePointType::CoilStatus)
        r.function = r.points == 1 ? 5 : 15;
    else if (type == RulePointType::HoldingRegister)
        r.function = r.points == 1 ? 6 : 16;
    else
        r.function = 0;
    r.address = low16(rule.required("Address_Mod", kAddressB));
    r.pollTimeMs = low32(rule.required("PollTime", kPollTimeB));
    r.maxErrors = low32(rule.required("MaxError", kMaxErrorB));
    // OnChange is required here: a missing attribute stops the compile. Its text is read like a
    // check box.
    if (ruleCellTicked(rule.requiredText("OnChange")))
        r.flags |= kLayoutBFlagWriteOnChange;
    r.position = low16(rule.orDefault("Address_Profi", 0, kPositionB));
    r.startBit = low16(rule.orDefault("Bit", 0, kStartBitB));
    if (rule.ticked("Swap"))
        r.flags |= kLayoutBFlagSwap;
    // Turns single writes into multiple writes (5 to 15, 6 to 16). Functions 5 and 6 arise only
    // for one point, matching layout A's single-point rule.
    if (rule.ticked("ForceF15F16")) {
        if (r.function == 5)
            r.function = 15;
        else if (r.function == 6)
            r.function = 16;
    }
    return r;
}

// --------------------------------------------------------------- layout A

LayoutAParameters compileParametersA(const ParameterReader &p)
{
    // The serial settings, the PROFIBUS address and baud index, and the two area sizes are
    // required. The rest fall back to defaults. Apart from the protocol, no value is
    // range-checked; each is cut to its field's width.
    LayoutAParameters s;
    s.modbusBaudIndex = lowByte(p.required(P::Ser_Baud));
    s.parityIndex = lowByte(p.required(P::Ser_Par));
    s.requestTimeoutMs = low16(p.required(P::Ser_TO));
    s.requestDelayMs = low16(p.required(P::Ser_CD));
    // Ser_Type 1 gives 0; any other number gives 1.
    s.serialInterface = p.required(P::Ser_Type) == 1 ? 0 : 1;
    // Only the five protocols of the list map to a framing; any other number
    // would reach the converter as an arbitrary one.
    const int protocol = p.required(P::Ser_Prot);
    if (protocol < 0 || protocol > 4)
        fail(QStringLiteral("%1, %2: %3 is outside 0 to 4")
                 .arg(p.fileName(), parameterElement(P::Ser_Prot), quoted(p.text(P::Ser_Prot).value_or(QString()))));
    // Protocols 1 and 4 select framing 1; protocols 0, 2 and 3 select framing 0.
    s.framing = (protocol == 1 || protocol == 4) ? 1 : 0;
    s.profibusAddress = lowByte(p.required(P::Profi_ID));
    s.profibusBaudIndex = lowByte(p.required(P::Profi_Baud));
    s.inputAreaSize = lowByte(p.required(P::Profi_NB_IN));
    s.outputAreaSize = lowByte(p.required(P::Profi_NB_OUT));
    s.writeMode = lowByte(p.orDefault(P::Ser_Write_Mode, 0));
    s.reportSlaveState = lowByte(p.orDefault(P::Profi_Enable_Error, 0));
    // Three consecutive errors by default.
    s.errorsBeforeSlaveFault = lowByte(p.orDefault(P::Profi_Num_Cont_Err, 3));
    s.slaveStateInDiagnosis = lowByte(p.orDefault(P::Profi_Enable_Diagnosis, 0));
    s.clearDataOfFaultySlave = lowByte(p.orDefault(P::Profi_Enable_Cancel_Data, 0));
    s.diagnosisToZero = lowByte(p.orDefault(P::Profi_Diagnosis_Zero, 0));
    s.stopBitsIndex = lowByte(p.orDefault(P::Ser_StopBits, 0));
    s.asyncRequestEnabled = lowByte(p.orDefault(P::Profi_Enable_Async_Mod_Req, 0));
    const int asyncIn = p.orDefault(P::Profi_Async_Req_Start_IN, 0);
    const int asyncOut = p.orDefault(P::Profi_Async_Req_Start_OUT, 0);
    // The reserved pair of start values selects a special setting of the converter.
    const bool reservedPair = asyncIn == kReservedAsyncStartIn && asyncOut == kReservedAsyncStartOut;
    s.asyncRequestStartIn = reservedPair ? 254 : lowByte(asyncIn);
    s.asyncRequestStartOut = reservedPair ? 254 : lowByte(asyncOut);
    s.clearModbusOnProfibusError = lowByte(p.orDefault(P::Del_Modbus_on_PROFI_error, 0));
    s.modbusOnlyWhileProfibusActive = p.flag(P::Ser_Enable_Modbus_PROFIBUS_Active) ? 1 : 0;
    // Only framing 1 reads Ser_DataBits. There, 0 gives 7 and any other value, including the
    // default 1, gives 8. Framing 0 always gives 8.
    s.dataBits = s.framing == 1 ? (p.orDefault(P::Ser_DataBits, 1) == 0 ? 7 : 8) : 8;
    s.copyDiagnosisToInput = p.flag(P::Profi_Diagnosis_Copy_Array) ? 1 : 0;
    // Defaults to position 100 when missing or not a number.
    s.copyDiagnosisPosition = low16(p.orDefault(P::Profi_Diagnosis_Copy_Array_Position, 100));
    return s;
}

// Both rule lists must exist before anything else is read. The size check counts every child of
// both lists, since layout A has no Enable test: the header, one record per rule, one byte per
// diagnosis ID, the bitmap, and the parameter section only when ParGen.xml was loaded. Example: 10
// read rules, 5 write rules and 20 IDs need the header plus 15 records plus 20 bytes plus the
// bitmap.
QByteArray compileLayoutA(const ProjectImageDocuments &files, ImageCompileInfo *info)
{
    LayoutAImage image;

    const QString sdoName = QFileInfo(files.sdoFile).fileName();
    RuleLists lists;
    if (files.sdo)
        lists = findRuleLists(*files.sdo, sdoName);
    const std::optional<XmlElement> &diagnosisRoot = files.diagnosis;

    // The serial update loads the image into a fixed area of the converter:
    // one that cannot fit is refused here, with both sizes, before its
    // rules are read, rather than by the updater once the update has begun.
    const qsizetype rules = files.sdo ? lists.in->children.size() + lists.out->children.size() : 0;
    const qsizetype ids = diagnosisRoot ? diagnosisRoot->children.size() : 0;
    const qsizetype length = kLayoutAHeaderSize + kLayoutARuleSize * rules + ids + kLayoutABitmapSize
                             + (files.parGen ? kLayoutAParameterSize : 0);
    if (length > kLayoutAConfigurationAreaBytes)
        fail(QStringLiteral("the image would be %1 bytes, larger than the %2 bytes of the converter's "
                            "configuration area (%3)")
                 .arg(length)
                 .arg(kLayoutAConfigurationAreaBytes)
                 .arg(QLatin1String(kHardwareA)));

    QList<int> readRows;
    QList<int> writeRows;
    if (files.sdo) {
        int row = 0;
        for (const XmlElement &e : lists.in->children) {
            // Every rule is compiled, so readRows and writeRows hold 1, 2, 3 and so on, in order.
            image.readRules.append(compileReadRuleA(RuleReader(e, sdoName, "ProfiBUS_IN", ++row)));
            readRows.append(row);
        }
        row = 0;
        for (const XmlElement &e : lists.out->children) {
            image.writeRules.append(compileWriteRuleA(RuleReader(e, sdoName, "ProfiBUS_OUT", ++row)));
            writeRows.append(row);
        }
    }

    if (diagnosisRoot) {
        const QString name = QFileInfo(files.diagnosisFile).fileName();
        // The parameter section counts the IDs in one byte.
        if (diagnosisRoot->children.size() > 255)
            fail(QStringLiteral("%1: %2 entries; the image holds at most 255")
                     .arg(name)
                     .arg(diagnosisRoot->children.size()));
        int entry = 0;
        for (const XmlElement &e : diagnosisRoot->children) {
            ++entry;
            // Each entry must be a whole number in 0 to 255. Checking happens before the ID is
            // appended, so a bad entry stops the compile with its 1-based entry number.
            const std::optional<int> id = parseWholeNumber(e.text);
            if (!id)
                fail(QStringLiteral("%1, entry %2: %3 is not a whole number").arg(name).arg(entry).arg(quoted(e.text)));
            // The ID list and the bitmap of 256 bits both hold 0 to 255.
            if (!kDiagnosisIdA.holds(*id))
                fail(QStringLiteral("%1, entry %2: %3").arg(name).arg(entry).arg(kDiagnosisIdA.outside(e.text)));
            image.diagnosisIds.append(lowByte(*id));
        }
    }

    if (files.parGen)
        image.parameters = compileParametersA(ParameterReader(*files.parGen, QFileInfo(files.parGenFile).fileName()));

    // Filled only after every step has passed. A CompileFailure skips this entirely.
    if (info) {
        info->layout = ImageLayout::A;
        info->readRules = int(image.readRules.size());
        info->writeRules = int(image.writeRules.size());
        info->diagnosisIds = int(image.diagnosisIds.size());
        info->hasParameters = image.parameters.has_value();
        info->readRows = readRows;
        info->writeRows = writeRows;
    }
    return serializeImage(image);
}

// --------------------------------------------------------------- layout B

std::uint32_t baudFromIndex(int index)
{
    // Index 0 to 7 selects from the table; any other index gives 9600. Example: index 4 gives
    // 19200.
    static constexpr std::uint32_t kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return (index >= 0 && index < 8) ? kBauds[index] : 9600;
}

// Every element is optional here. Without ParGen.xml this is not called, and the parameters keep
// the values LayoutBParameters starts with.
void compileParametersB(const ParameterReader &p, LayoutBParameters &s)
{
    const std::optional<QString> serType = p.text(P::Ser_Type);
    // Only the exact text "0" gives 1. Any other text, or a missing element, gives 0. This is not
    // the same test as layout A's.
    s.serialInterface = serType == QStringLiteral("0") ? 1 : 0;
    s.modbusBaud = baudFromIndex(p.orDefault(P::Ser_Baud, 7)); // missing: index 7, 115200
    // Indices 1 and 2 are swapped; any other value passes through unchanged.
    std::uint16_t parity = low16(p.orDefault(P::Ser_Par, 0));
    if (parity == 1)
        parity = 2;
    else if (parity == 2)
        parity = 1;
    s.parity = parity;
    const int stopBits = p.orDefault(P::Ser_StopBits, 0);
    // Index 1 is stored as 2; every other value is stored as read.
    s.stopBits = low32(stopBits == 1 ? 2 : stopBits);
    s.requestTimeoutMs = low32(p.orDefault(P::Ser_TO, 1000));
    s.requestDelayMs = low32(p.orDefault(P::Ser_CD, 100));
    if (p.flag(P::Ser_Enable_Modbus_PROFIBUS_Active))
        s.options |= layoutb::kOptionModbusOnlyWhileProfibusActive;
    s.profibusAddress = lowByte(p.orDefault(P::Profi_ID, 1));
    s.inputAreaSize = low32(p.orDefault(P::Profi_NB_IN, kMaxProfibusDataBytes));
    s.outputAreaSize = low32(p.orDefault(P::Profi_NB_OUT, kMaxProfibusDataBytes));

    // Stays 0 unless the error flag is set. With the diagnosis flag also set, it becomes all ones
    // and the slave-state option is added. With only the error flag set, it takes
    // Profi_Enable_Error_Address, defaulting to 1.
    s.requestState = 0;
    if (p.flag(P::Profi_Enable_Error)) {
        if (p.flag(P::Profi_Enable_Diagnosis)) {
            s.requestState = 0xFFFFFFFFu;
            s.options |= layoutb::kOptionSlaveStateInDiagnosis;
        } else {
            s.requestState = low32(p.orDefault(P::Profi_Enable_Error_Address, 1));
        }
    }
    if (p.flag(P::Profi_Enable_Async_Mod_Req))
        s.options |= layoutb::kOptionAsyncRequest;
    // Stored as read: the reserved pair means nothing to this hardware.
    s.asyncRequestStartIn = low32(p.orDefault(P::Profi_Async_Req_Start_IN, 0));
    s.asyncRequestStartOut = low32(p.orDefault(P::Profi_Async_Req_Start_OUT, 0));

    struct AddressDefaults {
        std::array<Param, 4> elements;
        std::array<int, 4> notNumber;
        std::array<int, 4> missing;
        std::array<std::uint8_t, 4> *target;
    };
    const AddressDefaults addresses[] = {
        {{P::Ethernet_IP1, P::Ethernet_IP2, P::Ethernet_IP3, P::Ethernet_IP4},
         {192, 168, 2, 205}, {192, 168, 2, 205}, &s.ipAddress},
        {{P::Ethernet_SM1, P::Ethernet_SM2, P::Ethernet_SM3, P::Ethernet_SM4},
         {255, 255, 255, 0}, {255, 255, 255, 0}, &s.subnetMask},
        {{P::Ethernet_GAT1, P::Ethernet_GAT2, P::Ethernet_GAT3, P::Ethernet_GAT4},
         {192, 168, 2, 1}, {192, 168, 0, 1}, &s.gateway},
    };
    for (const AddressDefaults &a : addresses) {
        for (int i = 0; i < 4; ++i)
            (*a.target)[i] = lowByte(p.orDefaults(a.elements[i], a.notNumber[i], a.missing[i]));
    }
    // The field is all zeros when Ethernet_EN_GAT is exactly "1", and all 255 otherwise.
    const bool gatewayUsed = p.flag(P::Ethernet_EN_GAT);
    s.gatewayUnused = gatewayUsed ? std::array<std::uint8_t, 4>{0, 0, 0, 0}
                                  : std::array<std::uint8_t, 4>{255, 255, 255, 255};
}

// Parameters come first. Then only rules with Enable ticked go into one shared table, read rules
// before write rules. The row counter advances before the Enable test, so rows record each
// compiled rule's row in its list. Example: IN row 1 disabled and row 2 enabled give readRows {2}.
// hasParameters is reported true even without ParGen.xml.
QByteArray compileLayoutB(const ProjectImageDocuments &files, ImageCompileInfo *info)
{
    LayoutBImage image;
    if (files.parGen)
        compileParametersB(ParameterReader(*files.parGen, QFileInfo(files.parGenFile).fileName()), image.parameters);

    int reads = 0;
    int writes = 0;
    QList<int> readRows;
    QList<int> writeRows;
    if (files.sdo) {
        const XmlElement &root = *files.sdo;
        const QString name = QFileInfo(files.sdoFile).fileName();
        const RuleLists lists = findRuleLists(root, name);
        auto compileList = [&](const XmlElement &list, const char *listName, bool isRead, int &count,
                               QList<int> &rows) {
            int row = 0;
            for (const XmlElement &e : list.children) {
                ++row;
                const RuleReader rule(e, name, listName, row);
                if (!rule.ticked("Enable"))
                    continue;
                // The rule table has 512 records; more rules would overrun it.
                if (image.rules.size() >= kLayoutBRuleCount)
                    fail(QStringLiteral("%1: more than %2 enabled rules; the image holds at most %2")
                             .arg(rule.where())
                             .arg(kLayoutBRuleCount));
                image.rules.append(isRead ? compileReadRuleB(rule) : compileWriteRuleB(rule));
                ++count;
                rows.append(row);
            }
        };
        compileList(*lists.in, "ProfiBUS_IN", true, reads, readRows);
        compileList(*lists.out, "ProfiBUS_OUT", false, writes, writeRows);
    }

    if (info) {
        info->layout = ImageLayout::B;
        info->readRules = reads;
        info->writeRules = writes;
        info->diagnosisIds = 0;
        info->hasParameters = true;
        info->readRows = readRows;
        info->writeRows = writeRows;
    }
    return serializeImage(image);
}

} // namespace

ProjectImageFiles findProjectImageFiles(const QString &projectDir)
{
    // Returned in the order ParGen, sdo, diagnosis. loadProjectImageDocuments treats an empty path
    // as a file the project lacks.
    return {findProjectFile(projectDir, ProjectFile::ParGen), findProjectFile(projectDir, ProjectFile::Sdo),
            findProjectFile(projectDir, ProjectFile::Diagnosis)};
}

QString bankFilePath(const QString &projectDir)
{
    // Example: "<projectDir>/bin/bank.bin".
    return QDir(projectDir).filePath(QStringLiteral("bin/bank.bin"));
}

std::optional<ProjectImageDocuments> loadProjectImageDocuments(const QString &projectDir, QString *error)
{
    const ProjectImageFiles files = findProjectImageFiles(projectDir);
    ProjectImageDocuments documents{files.parGen, std::nullopt, files.sdo, std::nullopt, files.diagnosis, std::nullopt};
    // An empty path is skipped and leaves `root` empty. A load failure returns false with
    // loadXmlFile's error.
    auto load = [error](const QString &file, std::optional<XmlElement> &root) {
        if (file.isEmpty())
            return true;
        std::optional<XmlDocument> doc = loadXmlFile(file, error);
        if (!doc)
            return false;
        root = std::move(doc->root);
        return true;
    };
    // ParGen.xml is loaded before sdo.xml, and the first failure stops loading.
    if (!load(documents.parGenFile, documents.parGen) || !load(documents.sdoFile, documents.sdo))
        return std::nullopt;
    // Layout B does not use diagnosis.xml, so it is not read for it.
    if (!documents.parGen || ParameterReader(*documents.parGen, QString()).orDefault(P::Hardware_Type, 0) != 1) {
        if (!load(documents.diagnosisFile, documents.diagnosis))
            return std::nullopt;
    }
    return documents;
}

QByteArray compileProjectImage(const QString &projectDir, ImageCompileInfo *info, QString *error)
{
    QString loadError;
    const std::optional<ProjectImageDocuments> documents = loadProjectImageDocuments(projectDir, &loadError);
    // A load failure returns empty bytes with fileError set. Callers take an empty result as
    // failure.
    if (!documents) {
        if (error)
            *error = loadError;
        if (info)
            info->fileError = true;
        return QByteArray();
    }
    return compileProjectDocuments(*documents, info, error);
}

QByteArray compileProjectDocuments(const ProjectImageDocuments &files, ImageCompileInfo *info, QString *error)
{
    try {
        // Hardware_Type 1 selects layout B. Any other number, a non-numeric text, a missing
        // element or a missing ParGen.xml selects layout A.
        int hardwareType = 0;
        if (files.parGen)
            hardwareType = ParameterReader(*files.parGen, QString()).orDefault(P::Hardware_Type, 0);
        // Built in a local object and copied out whole, so a failure part-way never leaves a
        // half-filled `info`. On failure only fileError is written.
        ImageCompileInfo local;
        QByteArray bytes = hardwareType == 1 ? compileLayoutB(files, &local) : compileLayoutA(files, &local);
        local.hardwareType = hardwareType;
        local.length = int(bytes.size());
        if (info)
            *info = local;
        return bytes;
    } catch (const CompileFailure &failure) {
        if (error)
            *error = failure.message;
        if (info)
            info->fileError = failure.fileError;
        return QByteArray();
    }
}

bool Compile_Image(const QString &projectDir, QString *error, ImageCompileInfo *info)
{
    ImageCompileInfo local;
    // Only a successful compile replaces the buffer. On any failure, Image_Buffer and Image_Length
    // keep the previous image.
    const QByteArray bytes = compileProjectImage(projectDir, &local, error);
    if (bytes.isEmpty()) {
        if (info)
            info->fileError = local.fileError;
        return false;
    }
    if (bytes.size() > qsizetype(Image_Buffer.size())) {
        if (error)
            *error = QStringLiteral("The image (%1 bytes) is larger than %2 bytes").arg(bytes.size()).arg(Image_Buffer.size());
        return false;
    }
    std::memcpy(Image_Buffer.data(), bytes.constData(), size_t(bytes.size()));
    Image_Length = int(bytes.size());
    // `info` is copied whole only on success; on failure only fileError is passed on.
    if (info)
        *info = local;
    return true;
}

bool Write_Image(const QString &projectDir, QString *error, const QString &outputFile, QString *writtenFile)
{
    // Writes the image from the last successful Compile_Image. Without an output file, the
    // project's bin/bank.bin is used.
    const QString path = outputFile.isEmpty() ? bankFilePath(projectDir) : outputFile;
    if (Image_Length <= 0) {
        if (error)
            *error = QStringLiteral("Cannot write %1: no image has been compiled").arg(QDir::toNativeSeparators(path));
        return false;
    }
    // A project that lost its bin folder still gets its image. A dangling
    // link stays as it is: making its target would write outside.
    const QString folder = QFileInfo(path).absolutePath();
    // The folder is created only when it does not exist and is not a symlink, so a dangling link
    // is never followed.
    if (!QFileInfo(folder).exists() && !QFileInfo(folder).isSymLink())
        QDir().mkpath(folder);
    // The project's own bin folder must be inside the project: as a link
    // out of it, it would carry the image elsewhere. A file named with
    // --output is the user's own choice and goes where it leads.
    if (outputFile.isEmpty() && !checkFolderInside(path, folder, projectDir, error))
        return false;
    const QByteArray data(reinterpret_cast<const char *>(Image_Buffer.data()), Image_Length);
    // writtenFile is set only after the write succeeds.
    if (!writeFileAtomically(path, data, error))
        return false;
    if (writtenFile)
        *writtenFile = path;
    return true;
}

ImageWriteResult compileAndWriteProjectImage(const QString &projectDir, const QString &outputFile,
                                             ImageCompileInfo *info, QString *error)
{
    ImageCompileInfo local;
    if (!Compile_Image(projectDir, error, &local)) {
        if (info)
            info->fileError = local.fileError;
        return ImageWriteResult::CompileFailed;
    }
    // Tell the caller what was compiled even when the write fails.
    if (info)
        *info = local;
    // `info` is given twice: once after compiling, so a failed write still reports what was
    // compiled, and again with outputFile filled after the write.
    if (!Write_Image(projectDir, error, outputFile, &local.outputFile))
        return ImageWriteResult::WriteFailed;
    if (info)
        *info = local;
    return ImageWriteResult::Written;
}

bool compileAndWriteProjectImage(const QString &projectDir, QString *error)
{
    // Writes to the project's bin/bank.bin and reports no compile details.
    return compileAndWriteProjectImage(projectDir, QString(), nullptr, error) == ImageWriteResult::Written;
}

} // namespace sintaro
