/*
 * Builds a project's GSD text as a list of lines and joins them at the end. The list holds a
 * framed header from the vendor's texts, three fixed blocks copied verbatim, lines that depend on
 * the sizes between them, then the module list and the slot definitions. The sizes come from
 * ParGen.xml and are checked by gsdSizesProblem before any text is built; gsdText only asserts
 * that check. createGsdFile fixes the order of the step: read the sizes, choose a name, add the
 * extension, confirm a replacement, then write through writeFileAtomically. A failed read
 * therefore asks nothing, and a failed size check writes nothing.
 */
#include "UProfibus_GSD.h"

#include "common/SafeFile.h"
#include "common/TextRules.h"
#include "common/Xml.h"
#include "gsd/GsdBuildSettings.h"
#include "parameters/ParGen.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace sintaro {
namespace {

// The fixed parts of the file, line by line, exactly as the tools expect them.
// From the first empty line after the header to the revision.
constexpr const char *const kKeywordsBlock[] = {
    "",
    "",
    "#Profibus_DP",
    "",
    "",
    ";====================================================================================",
    ";==== Prm-Text-Def-List =============================================================",
    ";====================================================================================",
    "",
    "PrmText=1",
    "Text(0)=\"disable\"",
    "Text(1)=\"enable\"",
    "EndPrmText",
    "",
    "PrmText  = 2",
    "Text(0)  = \"clock up\"",
    "Text(1)  = \"clock down\"",
    "EndPrmText",
    "",
    "PrmText  = 3",
    "Text(1)  = \"10\"",
    "Text(2)  = \"20\"",
    "Text(3)  = \"30\"",
    "Text(4)  = \"40\"",
    "Text(5)  = \"50\"",
    "EndPrmText",
    "",
    "",
    ";=====================================================================================",
    ";==== Ext-User-Prm-Data-Def-List =====================================================",
    ";=====================================================================================",
    "",
    "ExtUserPrmData=1 \"[SlotNumber]\"",
    "Unsigned8 0 0-32",
    "EndExtUserPrmData",
    "",
    "ExtUserPrmData=2 \"Diagnostic Alarm\"",
    "Bit(0) 0 0-1",
    "Prm_Text_Ref=1",
    "EndExtUserPrmData",
    "",
    "ExtUserPrmData=3 \"Process Alarm\"",
    "Bit(1) 0 0-1",
    "Prm_Text_Ref=1",
    "EndExtUserPrmData",
    "",
    "ExtUserPrmData=4 \"Counter mode\"",
    "Unsigned8 0 0-1",
    "Prm_Text_Ref=2",
    "EndExtUserPrmData",
    "",
    "ExtUserPrmData=5 \"Counter timebase (ms)\"",
    "Unsigned8 1 1-5",
    "Prm_Text_Ref=3",
    "EndExtUserPrmData",
    "",
    "ExtUserPrmData=6 \"Counter high-limit\"",
    "Unsigned16 65535 0-65535",
    "EndExtUserPrmData",
    "",
    "ExtUserPrmData=7 \"Counter low-limit\"",
    "Unsigned16 0 0-65535",
    "EndExtUserPrmData",
    "",
    "",
    ";=====================================================================================",
    ";==== General DP Keywords ============================================================",
    ";=====================================================================================",
    "",
    "GSD_Revision = 5",
    "Vendor_Name = \"Nexaro\"",
    "Model_Name = \"GW40920\"",
    "Revision = \"1.00\"",
};

// From the protocol to the modular station.
constexpr const char *const kSlaveBlock[] = {
    "Protocol_Ident = 0",
    "Station_Type = 0",
    "FMS_supp = 0",
    "Hardware_Release = \"V1.00\"",
    "Software_Release = \"V1.00\"",
    "Redundancy = 0",
    "Repeater_Ctrl_Sig = 2",
    "24V_Pins = 0",
    "",
    "",
    ";==============================================================================",
    ";==== Supported baudrates =====================================================",
    ";==============================================================================",
    "",
    "9.6_supp = 1",
    "19.2_supp = 1",
    "45.45_supp = 1",
    "93.75_supp = 1",
    "187.5_supp = 1",
    "500_supp = 1",
    "1.5M_supp = 1",
    "3M_supp = 1",
    "6M_supp = 1",
    "12M_supp = 1",
    "",
    "MaxTsdr_9.6=15",
    "MaxTsdr_19.2=15",
    "MaxTsdr_45.45=15",
    "MaxTsdr_93.75=15",
    "MaxTsdr_187.5=15",
    "MaxTsdr_500=15",
    "MaxTsdr_1.5M=20",
    "MaxTsdr_3M=35",
    "MaxTsdr_6M=50",
    "MaxTsdr_12M=95",
    "",
    "",
    ";==============================================================================",
    ";==== Slave specific values ===================================================",
    ";==============================================================================",
    "",
    "OrderNumber=\"GW40920\"",
    "Slave_Family = 9@Nexaro@GW40920",
    "Implementation_Type = \"VPC3+\"",
    "Info_Text=\"Nexaro: PROFIBUS Slave / Modbus Master - Converter\"",
    "Bitmap_Device = \"DPV0_1N\"",
    "Bitmap_SF=\"DPV0_1S\"",
    "",
    "Freeze_Mode_supp=1",
    "Sync_Mode_supp=1",
    "Fail_Safe=1",
    "Auto_Baud_supp=1",
    "Set_Slave_Add_supp=0",
    "",
    "Min_Slave_Intervall=6",
    "",
    "Modular_Station=1",
};

// From the watchdog to the module list's banner and the empty line after it.
constexpr const char *const kDiagnosisBlock[] = {
    "",
    "WD_Base_1ms_supp = 1",
    "Publisher_supp = 1",
    "",
    ";==============================================================================",
    ";==== User-Prm-Data ===========================================================",
    ";==============================================================================",
    "",
    "Max_User_Prm_Data_Len = 12",
    "Ext_User_Prm_Data_Const(0)= 0x00,0x00,0x00",
    "",
    ";==============================================================================",
    ";==== Modulstatus =============================================================",
    ";==============================================================================",
    "",
    "Unit_Diag_Area = 24 - 25",
    "Value(1)= \"Slot 1: Module error\"",
    "Value(2)= \"Slot 1: Wrong module\"",
    "Value(3)= \"Slot 1: No module\"",
    "Unit_Diag_Area_End",
    "Unit_Diag_Area = 26 - 27",
    "Value(1)= \"Slot 2: Module error\"",
    "Value(2)= \"Slot 2: Wrong module\"",
    "Value(3)= \"Slot 2: No module\"",
    "Unit_Diag_Area_End",
    "",
    "",
    ";==============================================================================",
    ";==== Module-Definition-List ==================================================",
    ";==============================================================================",
    "",
};

// Every header line is 85 characters wide. The top line is ';', 19 stars, a space, the
// 42-character description, a space and 21 stars: 1+19+1+42+1+21 = 85.
constexpr int kHeaderWidth = 85;
constexpr int kFramedContentWidth = kHeaderWidth - 3; // between ";*" and "*"
// Contact lines start under the vendor's name: " Vendor:   " is 1+7+3 = 11 characters.
constexpr int kContactIndent = 11;
const QString kDeviceDescription = QStringLiteral("PROFIBUS Slave / Modbus Master - Converter");

// Pads the content with spaces to 82 characters, so the line is ";*", 82 characters and "*".
// Longer content is only caught by the assertion; leftJustified does not cut it, so without
// assertions the line grows past 85.
QString framed(const QString &content)
{
    Q_ASSERT(content.size() <= kFramedContentWidth);
    return QStringLiteral(";*") + content.leftJustified(kFramedContentWidth, QLatin1Char(' '))
           + QLatin1Char('*');
}

// For example, "Tel. : " plus the telephone text, behind 11 spaces, inside the frame.
QString contact(const QString &item)
{
    return framed(QString(kContactIndent, QLatin1Char(' ')) + item);
}

// The rule line is a space, 80 '=' and a space, which fills the 82 content characters exactly. The
// closing line is ';' plus 84 stars, which gives the same 85 width.
void appendHeader(QStringList &lines, const GsdVendor &vendor)
{
    const QString rule = framed(QLatin1Char(' ') + QString(80, QLatin1Char('=')) + QLatin1Char(' '));
    lines << QStringLiteral(";")
          << QLatin1Char(';') + QString(19, QLatin1Char('*')) + QLatin1Char(' ') + kDeviceDescription
                 + QLatin1Char(' ') + QString(21, QLatin1Char('*'))
          << rule << framed(QString()) << framed(QStringLiteral(" Vendor:   ") + vendor.companyName)
          << contact(vendor.street) << contact(vendor.town) << contact(vendor.regionCountry)
          << contact(QStringLiteral("Tel. : ") + vendor.telephone)
          << contact(QStringLiteral("FAX. : ") + vendor.fax)
          << contact(QStringLiteral("eMail: ") + vendor.email) << framed(QString()) << rule
          << framed(QString()) << framed(QStringLiteral(" Function :     ") + kDeviceDescription)
          << framed(QString()) << framed(QString()) << framed(QStringLiteral(" Order Number : GW40920"))
          << framed(QString()) << framed(QString())
          << QLatin1Char(';') + QString(kHeaderWidth - 1, QLatin1Char('*'));
}

// Copies a fixed block in order, one list entry per string; an empty string becomes an empty line
// of the file.
template <std::size_t N>
void appendBlock(QStringList &lines, const char *const (&block)[N])
{
    for (const char *line : block)
        lines << QString::fromLatin1(line);
}

// Two uppercase hex digits with a leading zero: 5 gives "05" and 63 gives "3F".
QString hex2(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

// One module per started 64 bytes; the last one of a direction covers the rest.
void appendModules(QStringList &lines, bool input, int bytes, int firstPort)
{
    // For example, 150 bytes give 3 modules covering 64, 64 and 22 bytes; 0 bytes give no module
    // lines at all.
    const int count = gsdModuleCount(bytes);
    for (int k = 1; k <= count; ++k) {
        const int port = firstPort + k - 1;
        // Only the last module takes the remainder: 150 - 64*2 = 22.
        const int covered = k < count ? kGsdModuleBytes : bytes - kGsdModuleBytes * (count - 1);
        // Each module is three lines: the definition, the port number alone, and EndModule. For
        // 150 input bytes starting at port 1, the last entry is Module="DI  (PORT3)    "
        // 0x42,0x15,0x00,0x03, because covered-1 = 21 = 0x15.
        lines << QStringLiteral("Module=\"%1  (PORT%2)    \" 0x%3,0x%4,0x00,0x%5")
                     .arg(input ? QStringLiteral("DI") : QStringLiteral("DO"))
                     .arg(port)
                     .arg(input ? QStringLiteral("42") : QStringLiteral("82"), hex2(covered - 1), hex2(port))
              << QString::number(port) << QStringLiteral("EndModule");
    }
}

// Empty for a size inside the range. Negative sizes also produce the message, which names the
// parameter element and the value.
QString sizeProblem(const QString &element, int value)
{
    if (value >= 0 && value <= kMaxProfibusDataBytes)
        return QString();
    return QStringLiteral("%1 is %2, but a PROFIBUS data area holds 0 to %3 bytes. No GSD file was written.")
        .arg(element)
        .arg(value)
        .arg(kMaxProfibusDataBytes);
}

} // namespace

// Every text comes from the build-time settings in GsdBuildSettings.h, so all programs built with
// the same settings write the same header.
GsdVendor builtInGsdVendor()
{
    GsdVendor v;
    v.companyName = QStringLiteral(SINTARO_GSD_VENDOR_NAME);
    v.street = QStringLiteral(SINTARO_GSD_VENDOR_STREET);
    v.town = QStringLiteral(SINTARO_GSD_VENDOR_TOWN);
    v.regionCountry = QStringLiteral(SINTARO_GSD_VENDOR_REGION);
    v.telephone = QStringLiteral(SINTARO_GSD_VENDOR_TEL);
    v.fax = QStringLiteral(SINTARO_GSD_VENDOR_FAX);
    v.email = QStringLiteral(SINTARO_GSD_VENDOR_EMAIL);
    v.identNumber = SINTARO_GSD_IDENT_NUMBER;
    return v;
}

// Rounds up: 64 bytes give 1 module, 65 give 2, and 0 or a negative size gives 0.
int gsdModuleCount(int bytes)
{
    return bytes > 0 ? (bytes + kGsdModuleBytes - 1) / kGsdModuleBytes : 0;
}

// The input size is checked first, and only the first problem found is reported.
QString gsdSizesProblem(const GsdSizes &sizes)
{
    const QString in = sizeProblem(parameterElement(Param::Profi_NB_IN), sizes.NI);
    return in.isEmpty() ? sizeProblem(parameterElement(Param::Profi_NB_OUT), sizes.NO) : in;
}

QByteArray gsdText(const GsdSizes &sizes, const GsdVendor &vendor)
{
    // Only an assertion: callers must run gsdSizesProblem first, as Write_GSD_Text does.
    Q_ASSERT(gsdSizesProblem(sizes).isEmpty());
    const int nI = gsdModuleCount(sizes.NI);
    const int nO = gsdModuleCount(sizes.NO);

    QStringList lines;
    appendHeader(lines, vendor);
    appendBlock(lines, kKeywordsBlock);
    // The ident number is always written as four uppercase hex digits, e.g. 0x0abc becomes "0ABC".
    lines << QStringLiteral("Ident_Number = 0x")
                 + QStringLiteral("%1").arg(vendor.identNumber, 4, 16, QLatin1Char('0')).toUpper();
    appendBlock(lines, kSlaveBlock);
    // These lines sit between the modular-station line and the watchdog block. With NI 150 and NO
    // 10, Max_Module is 3+1 = 4 and Max_Data_Len is 160.
    lines << QStringLiteral("Max_Module=%1").arg(nI + nO) << QStringLiteral("Modul_Offset=1")
          << QStringLiteral("Max_Input_Len=%1").arg(sizes.NI)
          << QStringLiteral("Max_Output_Len=%1").arg(sizes.NO)
          << QStringLiteral("Max_Data_Len=%1").arg(sizes.NI + sizes.NO) << QStringLiteral("Max_Diag_Data_Len=15");
    appendBlock(lines, kDiagnosisBlock);
    // Input modules take ports 1..nI. Output modules continue at nI+1, so no port number is used
    // twice.
    appendModules(lines, true, sizes.NI, 1);
    appendModules(lines, false, sizes.NO, nI + 1);
    lines << QString() << QString() << QString() << QStringLiteral("SlotDefinition");
    // One slot per module, numbered like the ports; slot 2 becomes Slot(2) = "Slot 2" 2 2.
    for (int s = 1; s <= nI + nO; ++s)
        lines << QStringLiteral("Slot(%1) = \"Slot %1\" %1 %1").arg(s);
    lines << QStringLiteral("EndSlotDefinition") << QString() << QString() << QString() << QString();

    // toLatin1 turns characters it cannot encode into '?'. The CR LF goes after every line,
    // including the last empty one, and no byte-order mark is written.
    QByteArray text;
    for (const QString &line : lines) {
        text += line.toLatin1();
        text += "\r\n";
    }
    return text;
}

// "Plant.GSD" stays as it is, "plant" becomes "plant.gsd", and "plant.gsd.txt" becomes
// "plant.gsd.txt.gsd".
QString gsdFileName(const QString &chosenName)
{
    const QString extension = QStringLiteral(".gsd");
    if (chosenName.size() >= extension.size()
        && equalsIgnoringAsciiCase(QStringView(chosenName).right(extension.size()), extension))
        return chosenName;
    return chosenName + extension;
}

// A load failure passes loadXmlFile's message on unchanged; `error` may be null.
std::optional<GsdSizes> readGsdSizes(const QString &parGenFile, QString *error)
{
    QString loadError;
    const std::optional<XmlDocument> document = loadXmlFile(parGenFile, &loadError);
    if (!document) {
        if (error)
            *error = loadError;
        return std::nullopt;
    }
    return gsdSizesFromXml(document->root, parGenFile, error);
}

std::optional<GsdSizes> gsdSizesFromXml(const XmlElement &root, const QString &parGenFile, QString *error)
{
    // A missing element or a text that is not a whole number becomes 0. The range check below then
    // decides whether the sizes are accepted.
    auto size = [&](Param id) { return wholeNumberOr(root.childText(parameterElement(id)).value_or(QString()), 0); };
    const GsdSizes sizes{size(Param::Profi_NB_IN), size(Param::Profi_NB_OUT)};
    const QString problem = gsdSizesProblem(sizes);
    if (!problem.isEmpty()) {
        if (error)
            *error = QDir::toNativeSeparators(parGenFile) + QStringLiteral(": ") + problem;
        return std::nullopt;
    }
    return sizes;
}

// The sizes are checked here because gsdText only asserts them. An out-of-range size returns
// before the file is touched.
bool Write_GSD_Text(const QString &fileName, int NI, int NO, QString *error, const GsdVendor &vendor)
{
    const GsdSizes sizes{NI, NO};
    const QString problem = gsdSizesProblem(sizes);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    return writeFileAtomically(fileName, gsdText(sizes, vendor), error);
}

// The existence check comes first, so a missing file gets NoParameterFile rather than a load
// error. Written here only marks that `sizes` was set.
GsdCreateResult readProjectGsdSizes(const QString &parGenFile, GsdSizes *sizes, QString *error)
{
    if (!QFileInfo::exists(parGenFile))
        return GsdCreateResult::NoParameterFile;
    const std::optional<GsdSizes> read = readGsdSizes(parGenFile, error);
    if (!read)
        return GsdCreateResult::ParameterFileBad;
    *sizes = *read;
    return GsdCreateResult::Written;
}

// Each early return leaves the later callbacks uncalled. A bad parameter file never opens the file
// dialog.
GsdCreateResult createGsdFile(const QString &parGenFile, const std::function<QString()> &chooseFile,
                              const std::function<bool()> &confirmReplace, QString *fileName,
                              QString *error)
{
    GsdSizes sizes;
    const GsdCreateResult read = readProjectGsdSizes(parGenFile, &sizes, error);
    // NoParameterFile and ParameterFileBad are returned as they came.
    if (read != GsdCreateResult::Written)
        return read;
    const QString chosen = chooseFile();
    if (chosen.isEmpty())
        return GsdCreateResult::Cancelled;
    // The extension is added before the overwrite question, so the question concerns the file that
    // is actually written.
    const QString name = gsdFileName(chosen);
    if (fileName)
        *fileName = name;
    // With no confirmReplace function, an existing file is replaced without asking.
    if (confirmReplace && QFileInfo::exists(name) && !confirmReplace())
        return GsdCreateResult::NotReplaced;
    // Write_GSD_Text fills `error` on failure; the vendor is the built-in one.
    return Write_GSD_Text(name, sizes.NI, sizes.NO, error) ? GsdCreateResult::Written
                                                            : GsdCreateResult::WriteFailed;
}

} // namespace sintaro
