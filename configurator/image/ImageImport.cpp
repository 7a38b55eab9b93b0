/*
 * Turns the bytes of a configuration image back into a project and writes that project to a new
 * folder. importImage parses the bytes and refuses any field the field table finds contradicted.
 * It also refuses more rules than the editor's table holds. It then fills an ImportedProject
 * through the layout's importer, recompiles it, and accepts it only if the compile gives the very
 * same bytes. Where the project cannot hold a value exactly as the dialog shows it, the importer
 * records a note; importNoteText and importReportText turn the notes into text through a
 * TextCatalogue at report time. writeImportedProject builds the files in a hidden folder beside
 * the target and renames that folder into place.
 */
#include "ImageImport.h"

#include "ImageCompare.h"
#include "ImageFields.h"
#include "ImageParse.h"

#include "common/SafeFile.h"
#include "common/Xml.h"
#include "diagnosis/DiagnosisList.h"
#include "text/TextCatalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace sintaro {

namespace {

// Catalogue texts of the import report.
enum NoteText : int {
    // Each value is a catalogue text number that an ImportNote stores and importNoteText looks up
    // with TextCatalogue::text, so each one must exist in the catalogue.
    kTextReportHeading = 31,
    kTextReportNotesHeading = 32,
    kTextNoteChoice = 33,
    kTextNoteFlag = 34,
    kTextNoteLongDiagnosis = 35,
    kTextNoteHardwareA = 36,
    kTextNoteForceA = 37,
    kTextNoteMnemonicsA = 38,
    kTextNoteEnabledA = 39,
    kTextNoteRuleFieldsA = 40,
    kTextNoteNoParameters = 41,
    kTextNoteFramingRtu = 42,
    kTextNoteFramingAscii = 43,
    kTextNoteDataBitsRtu = 44,
    kTextNoteReservedPair = 45,
    kTextNoteLowByte = 46,
    kTextNoteNoEthernetA = 47,
    kTextNoteReadFunctionZero = 48,
    kTextNoteWriteFunctionZero = 49,
    kTextNoteMnemonicsB = 50,
    kTextNoteForceB = 51,
    kTextNoteStateInDiagnosis = 52,
    kTextNoteStateNotReported = 53,
    kTextNoteNotStoredB = 54,
    kTextNoteFunctionZeroChoice = 55,
};

// The caption of a parameter in the parameter dialog: its group and its field.
std::pair<int, int> captionText(Param id)
{
    using namespace partext;
    // Gives the group and field text numbers that importNoteText joins into a parameter's caption.
    // It covers every parameter for which the importers record a parameter note; any other
    // parameter gets {0, 0}.
    switch (id) {
    case Param::Ser_Baud: return {kModbusGroup, kModbusBaud};
    case Param::Ser_Par: return {kModbusGroup, kParity};
    case Param::Ser_StopBits: return {kModbusGroup, kStopBits};
    case Param::Ser_DataBits: return {kModbusGroup, kDataBits};
    case Param::Ser_Write_Mode: return {kModbusGroup, kWriteType};
    case Param::Profi_Baud: return {kProfibusGroup, kProfibusBaud};
    case Param::Profi_Enable_Error: return {kProfibusGroup, kEnableError};
    case Param::Profi_Enable_Diagnosis: return {kProfibusGroup, kEnableDiagnosis};
    case Param::Profi_Enable_Cancel_Data: return {kProfibusGroup, kCancelData};
    case Param::Profi_Diagnosis_Zero: return {kProfibusGroup, kDiagnosisToZero};
    case Param::Profi_Enable_Async_Mod_Req: return {kProfibusGroup, kAsyncRequest};
    case Param::Del_Modbus_on_PROFI_error: return {kProfibusGroup, kDeleteOnProfibusError};
    default: return {0, 0};
    }
}

// A note's value that is a caption of the editors, in the catalogue's language.
QString caption(int text)
{
    // The '@' marks an argument that importNoteText replaces with catalogue text when the report
    // is made, so a note stays independent of language until then: caption(627) is "@627".
    return QStringLiteral("@%1").arg(text);
}

QString refuse(QString *error, const QString &message)
{
    // The message goes to error only when the caller asked for it; the return value lets a caller
    // use the text as well.
    if (error)
        *error = message;
    return message;
}

// A 32-bit field as the whole-number conversion reads it back to the same
// bits: 0xFFFFFFFF is "-1".
QString signedText(std::uint32_t v)
{
    // A project holds signed whole numbers, so a stored 0xFFFFFFFF becomes "-1" and compiles back
    // to the same four bytes, while 5 stays "5".
    return QString::number(static_cast<std::int32_t>(v));
}

QString yesNo(bool on)
{
    // Rule fields hold their yes/no values as the letters "Y" and "N".
    return on ? QStringLiteral("Y") : QStringLiteral("N");
}

QString readTypeText(std::uint8_t function)
{
    // Only functions 1, 2 and 4 have their own name; every other value, 3 included, reads as a
    // holding register. Layout B handles a read function of 0 before it gets here.
    switch (function) {
    case 1: return QStringLiteral("Coil Status");
    case 2: return QStringLiteral("Input Status");
    case 4: return QStringLiteral("Input Register");
    default: return QStringLiteral("Holding Register");
    }
}

// ------------------------------------------------------- the inverse of each

class Importer {
public:
    // Holds a reference to the project being filled: each parameter value and each note goes
    // straight into it.
    explicit Importer(ImportedProject &project) : m_project(project) {}

    // A param of -1 marks a note tied to no parameter; importNoteText then fills in its arguments
    // in order.
    void note(int text, const QStringList &args = {}) { m_project.notes.append({text, args, -1}); }

    // A choice stored as its number: the project holds the number as it is,
    // and where the parameter dialog would show another entry, the report says so.
    void choice(Param id, std::uint32_t value)
    {
        // The stored number is kept as it is, even when the dialog has no entry for it, so the
        // compile writes the same byte back.
        const QString text = QString::number(value);
        m_project.parameters.setEncoded(id, text);
        const ParameterInfo &info = parameterInfo(id);
        // For the PROFIBUS baud rate, any value other than kProfiBaudAutomatic is noted. For any
        // other choice, an index at or past choiceCount is noted. The note carries the number and
        // the parameter so the report can name the entry the dialog will show instead.
        if (id == Param::Profi_Baud ? value != std::uint32_t(kProfiBaudAutomatic) : value >= std::uint32_t(info.choiceCount))
            m_project.notes.append({kTextNoteChoice, {text}, int(id)});
    }

    // A flag stored as a whole number (layout A): 0 and 1 as the box, any
    // other number as it is, which the dialog reads as a cleared box.
    void flagNumber(Param id, std::uint32_t value)
    {
        // The number is kept as stored: a value of 2 is stored as "2" and noted as "2", because
        // the dialog would show it as a cleared box.
        m_project.parameters.setEncoded(id, QString::number(value));
        if (value > 1)
            m_project.notes.append({kTextNoteFlag, {QString::number(value)}, int(id)});
    }

    void number(Param id, const QString &text) { m_project.parameters.setEncoded(id, text); }
    void flag(Param id, bool on) { m_project.parameters.setFlag(id, on); }

private:
    ImportedProject &m_project;
};

void importLayoutA(const ParsedImage &image, ImportedProject &project)
{
    const LayoutAImage &a = image.a;
    Importer in(project);
    // Layout A is always hardware type 0, and the report always says so.
    project.parameters.setChoice(Param::Hardware_Type, 0);
    in.note(kTextNoteHardwareA);

    // Rules go into the editor's tables by position. importImage has already checked that each
    // count is within kRulesPerTable.
    for (qsizetype i = 0; i < a.readRules.size(); ++i) {
        const LayoutAReadRule &r = a.readRules[i];
        Access_Rule &rule = project.rules.read[i];
        rule.Slave_ID = QString::number(r.slaveId);
        rule.Type = readTypeText(r.function);
        rule.Address_Mod = QString::number(r.address);
        rule.NPoint = QString::number(r.points);
        rule.Address_Profi = QString::number(r.position);
        // Only a swap byte of exactly 1 reads as "Y"; any other value reads as "N".
        rule.Swap = yesNo(r.swap == 1);
    }
    for (qsizetype i = 0; i < a.writeRules.size(); ++i) {
        const LayoutAWriteRule &r = a.writeRules[i];
        Access_Rule &rule = project.rules.write[i];
        rule.Slave_ID = QString::number(r.slaveId);
        // The type comes from the low seven bits of kind: 1 is a coil and any other value is a
        // holding register. Force F15/F16 is read from kLayoutAForceMultipleBit in the same field.
        rule.Type = (r.kind & 0x7F) == 1 ? QStringLiteral("Coil Status") : QStringLiteral("Holding Register");
        rule.Address_Mod = QString::number(r.address);
        rule.NPoint = QString::number(r.points);
        rule.Address_Profi = QString::number(r.position);
        rule.ForceF15F16 = yesNo((r.kind & kLayoutAForceMultipleBit) != 0);
        rule.Swap = yesNo(r.swap == 1);
    }
    // Every ID is kept, even past kDiagnosisEntryCount; diagnosisDocument later writes them all,
    // so the compile can give back the full list.
    for (std::uint8_t id : a.diagnosisIds)
        project.diagnosis << QString::number(id);
    if (a.diagnosisIds.size() > kDiagnosisEntryCount)
        in.note(kTextNoteLongDiagnosis, {QString::number(a.diagnosisIds.size()), QString::number(kDiagnosisEntryCount)});

    // These notes matter only when there are rules, so an image without rules does not carry them.
    if (!a.writeRules.isEmpty())
        in.note(kTextNoteForceA, {caption(690)});
    if (!a.readRules.isEmpty() || !a.writeRules.isEmpty()) {
        in.note(kTextNoteMnemonicsA, {caption(627)});
        in.note(kTextNoteEnabledA);
        in.note(kTextNoteRuleFieldsA, {caption(622), caption(623), caption(625), caption(635), caption(636)});
    }

    // An image without a parameter block fills in only the hardware type. The other parameters
    // stay as ImportedProject holds them.
    if (!a.parameters) {
        in.note(kTextNoteNoParameters);
        return;
    }
    const LayoutAParameters &s = *a.parameters;
    in.choice(Param::Ser_Baud, s.modbusBaudIndex);
    in.choice(Param::Ser_Par, s.parityIndex);
    in.number(Param::Ser_TO, QString::number(s.requestTimeoutMs));
    in.number(Param::Ser_CD, QString::number(s.requestDelayMs));
    // The sense is inverted: a stored 0 gives Ser_Type "1", and any other value gives "0".
    in.number(Param::Ser_Type, s.serialInterface == 0 ? QStringLiteral("1") : QStringLiteral("0"));
    in.number(Param::Ser_Prot, s.framing == 0 ? QStringLiteral("0") : QStringLiteral("1"));
    // A framing of 0 is RTU and any other value is ASCII. Data bits are taken from the image only
    // for ASCII: 7 gives "0" and any other number gives "1". For RTU the report explains the data
    // bits instead.
    in.note(s.framing == 0 ? kTextNoteFramingRtu : kTextNoteFramingAscii);
    if (s.framing == 0)
        in.note(kTextNoteDataBitsRtu);
    else
        in.number(Param::Ser_DataBits, s.dataBits == 7 ? QStringLiteral("0") : QStringLiteral("1"));
    in.number(Param::Profi_ID, QString::number(s.profibusAddress));
    in.choice(Param::Profi_Baud, s.profibusBaudIndex);
    in.number(Param::Profi_NB_IN, QString::number(s.inputAreaSize));
    in.number(Param::Profi_NB_OUT, QString::number(s.outputAreaSize));
    in.choice(Param::Ser_Write_Mode, s.writeMode);
    in.flagNumber(Param::Profi_Enable_Error, s.reportSlaveState);
    in.number(Param::Profi_Num_Cont_Err, QString::number(s.errorsBeforeSlaveFault));
    in.flagNumber(Param::Profi_Enable_Diagnosis, s.slaveStateInDiagnosis);
    in.flagNumber(Param::Profi_Enable_Cancel_Data, s.clearDataOfFaultySlave);
    in.flagNumber(Param::Profi_Diagnosis_Zero, s.diagnosisToZero);
    in.choice(Param::Ser_StopBits, s.stopBitsIndex);
    in.flagNumber(Param::Profi_Enable_Async_Mod_Req, s.asyncRequestEnabled);
    in.number(Param::Profi_Async_Req_Start_IN, QString::number(s.asyncRequestStartIn));
    in.number(Param::Profi_Async_Req_Start_OUT, QString::number(s.asyncRequestStartOut));
    // Only when both start bytes are 254 does the report name the reserved pair of constants.
    if (s.asyncRequestStartIn == 254 && s.asyncRequestStartOut == 254)
        in.note(kTextNoteReservedPair, {QString::number(kReservedAsyncStartIn), QString::number(kReservedAsyncStartOut)});
    in.flagNumber(Param::Del_Modbus_on_PROFI_error, s.clearModbusOnProfibusError);
    // These two flags are set only for a stored value of exactly 1; any other number clears them,
    // without a note.
    in.flag(Param::Ser_Enable_Modbus_PROFIBUS_Active, s.modbusOnlyWhileProfibusActive == 1);
    in.flag(Param::Profi_Diagnosis_Copy_Array, s.copyDiagnosisToInput == 1);
    in.number(Param::Profi_Diagnosis_Copy_Array_Position, QString::number(s.copyDiagnosisPosition));
    // This note names four captions: layout A keeps only the low byte of those values.
    in.note(kTextNoteLowByte, {caption(431), caption(435), caption(437), caption(441)});
    in.note(kTextNoteNoEthernetA);
}

// The fields that read and write rules share. importLayoutB then sets the type, the on-change flag
// and Force F15/F16 for each table.
void fillRuleB(Access_Rule &rule, const LayoutBRule &r)
{
    rule.Slave_ID = QString::number(r.slaveId);
    rule.Address_Mod = QString::number(r.address);
    rule.NPoint = QString::number(r.points);
    // The compiler refuses a negative poll time or error limit: a larger
    // number than a project holds comes back as the largest one, and the
    // round trip names the byte.
    auto limited = [](std::uint32_t v) {
        // Example: a poll time of 0x80000000 becomes "2147483647". The compile then writes
        // 0x7FFFFFFF, which differs from the image, so importImage refuses the import and names
        // that field.
        return QString::number(std::min<std::uint32_t>(v, std::uint32_t(std::numeric_limits<int>::max())));
    };
    rule.PollTime = limited(r.pollTimeMs);
    rule.MaxError = limited(r.maxErrors);
    rule.Address_Profi = QString::number(r.position);
    rule.Bit = QString::number(r.startBit);
    // Any set kLayoutBFlagSwap bit gives "Y".
    rule.Swap = yesNo(r.flags & kLayoutBFlagSwap);
}

void importLayoutB(const ParsedImage &image, ImportedProject &project)
{
    using namespace layoutb;
    Importer in(project);
    // Layout B is always hardware type 1.
    project.parameters.setChoice(Param::Hardware_Type, 1);
    // Set by the parser; the note names the record it concerns.
    if (image.functionZeroChoice)
        in.note(kTextNoteFunctionZeroChoice, {QString::number(image.functionZeroRecord)});

    for (qsizetype i = 0; i < image.bReads.size(); ++i) {
        const LayoutBRule &r = image.bReads[i];
        Access_Rule &rule = project.rules.read[i];
        fillRuleB(rule, r);
        // Read rules carry no on-change flag in this layout, so they always read "N".
        rule.OnChange = yesNo(false);
        // A function of 0 leaves the type empty, and the note names the rule by its 1-based
        // number.
        rule.Type = r.function == 0 ? QString() : readTypeText(r.function);
        if (r.function == 0)
            in.note(kTextNoteReadFunctionZero, {QString::number(i + 1)});
    }
    for (qsizetype i = 0; i < image.bWrites.size(); ++i) {
        const LayoutBRule &r = image.bWrites[i];
        Access_Rule &rule = project.rules.write[i];
        fillRuleB(rule, r);
        rule.OnChange = yesNo(r.flags & kLayoutBFlagWriteOnChange);
        // Functions 5 and 15 are coils, 6 and 16 are holding registers. Any other function leaves
        // the type empty and is noted with the rule number and the function.
        switch (r.function) {
        case 5:
        case 15: rule.Type = QStringLiteral("Coil Status"); break;
        case 6:
        case 16: rule.Type = QStringLiteral("Holding Register"); break;
        default:
            rule.Type = QString();
            in.note(kTextNoteWriteFunctionZero, {QString::number(i + 1), QString::number(r.function)});
        }
        // A one-point write with the multiple function needs Force F15/F16;
        // with more points the multiple function is the only one, and the
        // tick changes nothing: it comes back cleared.
        rule.ForceF15F16 = yesNo((r.function == 15 || r.function == 16) && r.points == 1);
    }
    if (!image.bReads.isEmpty() || !image.bWrites.isEmpty())
        in.note(kTextNoteMnemonicsB, {caption(627)});
    if (!image.bWrites.isEmpty())
        in.note(kTextNoteForceB, {caption(690), caption(636)});

    const LayoutBParameters &p = image.b;
    // The opposite of layout A's mapping: a stored 1 gives Ser_Type "0", and any other value gives
    // "1".
    in.number(Param::Ser_Type, p.serialInterface == 1 ? QStringLiteral("0") : QStringLiteral("1"));
    static constexpr std::uint32_t kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    // Example: 19200 is found at index 4 and gives "4". A rate of 250000 is not in the list and
    // gives "7" like 115200, so the compile writes 115200.
    const auto baud = std::find(std::begin(kBauds), std::end(kBauds), p.modbusBaud);
    // A rate outside the list is no project's: the round trip names it.
    in.number(Param::Ser_Baud, QString::number(baud == std::end(kBauds) ? 7 : int(baud - std::begin(kBauds))));
    // The layout swaps even and odd.
    in.choice(Param::Ser_Par, p.parity == 1 ? 2 : p.parity == 2 ? 1 : p.parity);
    // A stored 2 gives index "1". A stored 0xFFFFFFFF gives "-1" with a choice note; 0 gives "0"
    // without one.
    if (p.stopBits == 2) {
        in.number(Param::Ser_StopBits, QStringLiteral("1"));
    } else {
        // 0, or a number the compiler stores as it is (1 is what no project gives).
        in.number(Param::Ser_StopBits, signedText(p.stopBits));
        const std::int32_t v = static_cast<std::int32_t>(p.stopBits);
        if (v != 0)
            project.notes.append({kTextNoteChoice, {signedText(p.stopBits)}, int(Param::Ser_StopBits)});
    }
    // signedText lets a stored negative number come back with the same bits.
    in.number(Param::Ser_TO, signedText(p.requestTimeoutMs));
    in.number(Param::Ser_CD, signedText(p.requestDelayMs));
    in.flag(Param::Ser_Enable_Modbus_PROFIBUS_Active, p.options & kOptionModbusOnlyWhileProfibusActive);
    in.number(Param::Profi_ID, QString::number(p.profibusAddress));
    in.number(Param::Profi_NB_IN, signedText(p.inputAreaSize));
    in.number(Param::Profi_NB_OUT, signedText(p.outputAreaSize));
    // The options bit takes precedence: it sets both flags and leaves the request address alone.
    // Only without it does a non-zero requestState become the address. When both are 0, the report
    // says the state is not reported.
    const bool inDiagnosis = (p.options & kOptionSlaveStateInDiagnosis) != 0;
    if (inDiagnosis) {
        in.flag(Param::Profi_Enable_Error, true);
        in.flag(Param::Profi_Enable_Diagnosis, true);
        in.note(kTextNoteStateInDiagnosis);
    } else if (p.requestState != 0) {
        // Any other number is the address, 0xFFFFFFFF too ("-1").
        in.flag(Param::Profi_Enable_Error, true);
        in.number(Param::Profi_Enable_Error_Address, signedText(p.requestState));
    } else {
        in.note(kTextNoteStateNotReported, {caption(439)});
    }
    in.flag(Param::Profi_Enable_Async_Mod_Req, p.options & kOptionAsyncRequest);
    in.number(Param::Profi_Async_Req_Start_IN, signedText(p.asyncRequestStartIn));
    in.number(Param::Profi_Async_Req_Start_OUT, signedText(p.asyncRequestStartOut));
    // Each octet of the address, mask and gateway goes into its own parameter, the first byte into
    // the first parameter.
    const Param ip[] = {Param::Ethernet_IP1, Param::Ethernet_IP2, Param::Ethernet_IP3, Param::Ethernet_IP4};
    const Param sm[] = {Param::Ethernet_SM1, Param::Ethernet_SM2, Param::Ethernet_SM3, Param::Ethernet_SM4};
    const Param gw[] = {Param::Ethernet_GAT1, Param::Ethernet_GAT2, Param::Ethernet_GAT3, Param::Ethernet_GAT4};
    for (int i = 0; i < 4; ++i) {
        in.number(ip[i], QString::number(p.ipAddress[i]));
        in.number(sm[i], QString::number(p.subnetMask[i]));
        in.number(gw[i], QString::number(p.gateway[i]));
    }
    // The gateway box is ticked only when all four gatewayUnused bytes are 0.
    in.flag(Param::Ethernet_EN_GAT, p.gatewayUnused == std::array<std::uint8_t, 4>{0, 0, 0, 0});
    // Names the captions of the values that layout B does not store.
    in.note(kTextNoteNotStoredB, {caption(424), caption(498), caption(426), caption(433), caption(441),
                                   caption(445), caption(447), caption(500), caption(455)});
}

// Rules beyond what the editor's table holds cannot be brought back.
bool checkTableSize(qsizetype count, const char *table, QString *error)
{
    // A count equal to kRulesPerTable is still accepted.
    if (count <= kRulesPerTable)
        return true;
    refuse(error, QStringLiteral("the image holds %1 %2 rules; the editor's table holds at most %3")
                      .arg(count)
                      .arg(QLatin1String(table))
                      .arg(kRulesPerTable));
    return false;
}

// The diagnosis list as the image holds it, every ID: the editor's saver
// keeps only the 64 rows of its table.
XmlElement diagnosisDocument(const QStringList &ids)
{
    // A Modbus_IDs root with one ID child for each entry, in list order; an empty list gives the
    // bare root.
    XmlElement root;
    root.name = QStringLiteral("Modbus_IDs");
    for (const QString &id : ids)
        root.addChild(QStringLiteral("ID"), id);
    return root;
}

} // namespace

std::optional<ImportedProject> importImage(const QByteArray &data, QString *error)
{
    // parseImage fills error itself when it fails.
    const std::optional<ParsedImage> parsed = parseImage(data, error);
    if (!parsed)
        return std::nullopt;
    // Bytes past the parsed length are ignored. The contradiction check and the round-trip
    // comparison both see only this prefix.
    const QByteArray image = data.left(parsed->length);
    // Contradictions are checked before any project is built, so each message names the exact
    // field, its offset and both values.
    const QStringList wrong = fieldContradictions(image, *parsed);
    if (!wrong.isEmpty()) {
        refuse(error, QStringLiteral("no project gives these bytes:\n") + wrong.join(QLatin1Char('\n')));
        return std::nullopt;
    }
    ImportedProject project;
    project.layout = parsed->layout;
    // The size checks come before the filling, because the importers write the rules into the
    // tables by index.
    if (parsed->layout == ImageLayout::A) {
        if (!checkTableSize(parsed->a.readRules.size(), "read", error)
            || !checkTableSize(parsed->a.writeRules.size(), "write", error))
            return std::nullopt;
        importLayoutA(*parsed, project);
    } else {
        if (!checkTableSize(parsed->bReads.size(), "read", error)
            || !checkTableSize(parsed->bWrites.size(), "write", error))
            return std::nullopt;
        importLayoutB(*parsed, project);
    }
    // The project must give back these very bytes; whatever it does not is
    // something no project gives, and is named field by field.
    QString compileError;
    // The same documents that writeImportedProject would save are compiled again. An empty result
    // means the compile failed, and compileError says why.
    const QByteArray again = compileProjectDocuments(importedProjectDocuments(project), nullptr, &compileError);
    if (again.isEmpty()) {
        refuse(error, QStringLiteral("no project gives these bytes: the nearest project does not compile: ")
                          + compileError);
        return std::nullopt;
    }
    if (again != image) {
        QStringList lines;
        // The comparison's wording speaks of "the project", which is changed here to a project or
        // the nearest project. A difference without an offset gets no offset prefix.
        for (const ImageDifference &d : compareImageBytes(again, image))
            lines << (d.offset >= 0 ? QStringLiteral("offset %1: ").arg(d.offset) : QString())
                         + d.line().replace(QLatin1String("in the project's image"), QLatin1String("in a project's image"))
                               .replace(QLatin1String("in the project,"), QLatin1String("in the nearest project,"));
        refuse(error, QStringLiteral("no project gives these bytes:\n") + lines.join(QLatin1Char('\n')));
        return std::nullopt;
    }
    return project;
}

QString importNoteText(const ImportNote &note, const TextCatalogue &texts)
{
    // For a parameter note, %1 is the caption, %2 the stored value and %3 the entry the dialog
    // shows. Example: a parity index of 5 gives "%1" = group and field caption, "%2" = "5", "%3" =
    // the entry at the parameter's newValue, followed by that index in brackets.
    QString text = texts.text(note.text);
    if (note.param >= 0) {
        const auto id = static_cast<Param>(note.param);
        const ParameterInfo &info = parameterInfo(id);
        const QStringList entries = choiceTexts(id, texts);
        // What the dialog selects for an index outside its list, or always
        // for the PROFIBUS baud rate; a flag other than "1" reads as cleared.
        const int shown = id == Param::Profi_Baud ? kProfiBaudAutomatic : QString::fromLatin1(info.newValue).toInt();
        // Only choice parameters have an entry; for a flag, %3 is empty.
        const QString entry = info.encoding == Encoding::Choice
                                  ? QStringLiteral("%1 (%2)").arg(entries.value(shown).trimmed()).arg(shown)
                                  : QString();
        const auto [group, field] = captionText(id);
        const QString caption = texts.text(group).trimmed() + QLatin1Char(' ') + texts.text(field).trimmed();
        return text.arg(caption, note.args.value(0), entry);
    }
    for (const QString &a : note.args) {
        bool isCaption = false;
        // "@627" is replaced by catalogue text 627, trimmed. An argument without '@', or with no
        // number after it, is used as it is. Each argument fills the lowest remaining %n in turn.
        const int index = a.startsWith(QLatin1Char('@')) ? a.mid(1).toInt(&isCaption) : 0;
        text = text.arg(isCaption ? texts.text(index).trimmed() : a);
    }
    return text;
}

QStringList importNoteLines(const ImportedProject &project, const TextCatalogue &texts)
{
    QStringList lines;
    // One line per note, in the order the importer recorded them.
    for (const ImportNote &n : project.notes)
        lines << importNoteText(n, texts);
    return lines;
}

QString importReportText(const ImportedProject &project, const QString &source, const TextCatalogue &texts)
{
    const int hardware = project.layout == ImageLayout::B ? kTextHardwareWithEthernet : kTextHardwareWithoutEthernet;
    // The heading takes the source and the hardware text; layout B counts as the hardware with
    // Ethernet.
    QString text = texts.text(kTextReportHeading).arg(source, texts.text(hardware).trimmed()) + QLatin1Char('\n');
    text += texts.text(kTextReportNotesHeading) + QLatin1Char('\n');
    for (const QString &line : importNoteLines(project, texts))
        text += QStringLiteral("- ") + line + QLatin1Char('\n');
    return text;
}

QString importReportText(const ImportedProject &project, const QString &source)
{
    // Without a catalogue from the caller, the report uses the built-in English texts.
    TextCatalogue english;
    english.Load_Default_Texts();
    return importReportText(project, source, english);
}

bool writeImportedProject(const QString &projectDir, const ImportedProject &project, const QString &report,
                          QString *error, QString *folder)
{
    // The target is resolved once: its folder as the system finds it (a
    // link or ".." included), and every file goes below that one place.
    const QFileInfo given(projectDir);
    // A path ending in a separator has an empty file name and is refused below. Canonicalizing the
    // parent resolves links and ".." once, and gives an empty string if the parent does not exist.
    const QString name = given.fileName();
    const QString parent = QFileInfo(given.path()).canonicalFilePath();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        refuse(error, QStringLiteral("%1 does not name a new folder").arg(QDir::toNativeSeparators(projectDir)));
        return false;
    }
    if (parent.isEmpty() || !QFileInfo(parent).isDir()) {
        refuse(error, QStringLiteral("Cannot create %1: the folder %2 does not exist")
                          .arg(QDir::toNativeSeparators(projectDir), QDir::toNativeSeparators(given.path())));
        return false;
    }
    const QString target = parent + QLatin1Char('/') + name;
    const QFileInfo existing(target);
    // A symbolic link is refused even when it points to a folder, or to nothing, so no file can
    // land outside the resolved parent.
    if (existing.exists() || existing.isSymLink()) {
        if (!existing.isDir() || existing.isSymLink()) {
            refuse(error, QStringLiteral("%1 exists and is not a folder").arg(QDir::toNativeSeparators(target)));
            return false;
        }
        // An existing folder is accepted only if it is empty, hidden and system entries included.
        if (!QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            refuse(error, QStringLiteral("the folder %1 is not empty; give a new or empty folder")
                              .arg(QDir::toNativeSeparators(target)));
            return false;
        }
    }
    // Everything is written into a new folder beside the target and moved
    // into place at the end: a failure leaves nothing behind.
    QTemporaryDir work(parent + QStringLiteral("/.") + name + QStringLiteral(".import-XXXXXX"));
    // Nothing has been written yet, so returning here leaves the parent untouched.
    if (!work.isValid()) {
        refuse(error, QStringLiteral("Cannot create a folder in %1: %2")
                          .arg(QDir::toNativeSeparators(parent), work.errorString()));
        return false;
    }
    // A folder of our own making follows the user's file-mode mask, not the
    // private one of a temporary folder.
#ifndef _WIN32
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(work.path()).constData(), 0777 & ~mask);
#endif
    const QDir dir(work.path());
    // The project folder gets an empty bin folder next to its files.
    if (!dir.mkdir(QStringLiteral("bin"))) {
        refuse(error, QStringLiteral("Cannot create %1").arg(QDir::toNativeSeparators(dir.filePath("bin"))));
        return false;
    }
    // The files are written in this order, and the first failure stops the rest. The QTemporaryDir
    // then removes the work folder when it goes out of scope.
    if (!saveParGen(dir.filePath(parGenFileName()), project.parameters, error)
        || !saveSdoFile(dir.filePath(projectFileName(ProjectFile::Sdo)), project.rules, error)
        || !saveXmlFile(dir.filePath(diagnosisFileName()), diagnosisDocument(project.diagnosis),
                        projectFileVersionComment(), error)
        || !writeFileAtomically(dir.filePath(QStringLiteral("IMPORT.txt")), report.toUtf8(), error)) {
        // The message names the folder beside the target; name the target.
        if (error)
            error->replace(work.path(), target);
        return false;
    }
    // rename() replaces an empty folder and refuses one that has meanwhile
    // filled: nothing of the user's is ever overwritten.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(work.path()).toStdString()),
                            std::filesystem::path(QFile::encodeName(target).toStdString()), ec);
    if (ec) {
        refuse(error, QStringLiteral("Cannot create %1: %2")
                          .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(ec.message().c_str())));
        return false;
    }
    // Once renamed, the folder is the target; auto-removal is turned off so the QTemporaryDir no
    // longer owns it.
    work.setAutoRemove(false);
    // The caller gets the resolved path, which can differ from projectDir when links or ".." were
    // resolved.
    if (folder)
        *folder = target;
    return true;
}

ProjectImageDocuments importedProjectDocuments(const ImportedProject &project)
{
    ProjectImageDocuments docs;
    // The file names are always set, but the diagnosis document is filled only for layout A; for
    // layout B it stays empty.
    docs.parGenFile = parGenFileName();
    docs.parGen = parametersToXml(project.parameters);
    docs.sdoFile = projectFileName(ProjectFile::Sdo);
    docs.sdo = sdoDocument(project.rules);
    docs.diagnosisFile = diagnosisFileName();
    if (project.layout == ImageLayout::A)
        docs.diagnosis = diagnosisDocument(project.diagnosis);
    return docs;
}

} // namespace sintaro
