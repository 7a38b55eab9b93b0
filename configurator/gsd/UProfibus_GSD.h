#pragma once
// The PROFIBUS GSD file of a project: a fixed description of the converter
// followed by one module per 64 bytes of the input and output data areas.
// PLC engineering tools read it, so the text is exact to the byte: ASCII,
// CR LF after every line, no byte-order mark.
#include "parameters/ParGen.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace sintaro {

struct XmlElement;

// Catalogue texts of the GSD file step, shared by the window, sintaro-cli and
// the report.
namespace gsdtext {
// "Error! Please set the Set Communication Parameter before to create the GSD file"
inline constexpr int kNoParameters = 904;
} // namespace gsdtext

// Bytes covered by one module of the module list.
inline constexpr int kGsdModuleBytes = 64;

// The vendor's texts of the header and the device's ident number.
struct GsdVendor {
    QString companyName;
    QString street;        // street and number
    QString town;          // postcode and town
    QString regionCountry; // region and country
    QString telephone;
    QString fax;
    QString email;
    quint16 identNumber = 0;
};

// The values chosen when the program was built.
GsdVendor builtInGsdVendor();

// The data sizes the file describes: NI input bytes, NO output bytes.
struct GsdSizes {
    int NI = 0;
    int NO = 0;
};

// Number of modules for a data area of `bytes` bytes.
int gsdModuleCount(int bytes);

// Empty when both sizes lie in 0..kMaxProfibusDataBytes; otherwise a message
// that names the size that does not.
QString gsdSizesProblem(const GsdSizes &sizes);

// The whole text of the file. The sizes must be valid (gsdSizesProblem empty).
QByteArray gsdText(const GsdSizes &sizes, const GsdVendor &vendor = builtInGsdVendor());

// The name a chosen file name is saved under: unchanged when it ends with
// ".gsd" in any letter case, otherwise with ".gsd" appended.
QString gsdFileName(const QString &chosenName);

// Reads Profi_NB_IN and Profi_NB_OUT of a ParGen.xml; a missing element or a
// text that is not a whole number counts as 0. nullopt with `error` set when
// the file cannot be read, is not well-formed, or gives a size outside the
// data area's range.
std::optional<GsdSizes> readGsdSizes(const QString &parGenFile, QString *error);
// The same from a ParGen.xml already read (`parGenFile` names it in messages).
std::optional<GsdSizes> gsdSizesFromXml(const XmlElement &root, const QString &parGenFile, QString *error);

// Builds the text for NI and NO and saves it to `fileName`, replacing the
// file. false with `error` set (naming the file and the reason) when the
// sizes are out of range or the file cannot be written; an existing file
// then stays as it was.
bool Write_GSD_Text(const QString &fileName, int NI, int NO, QString *error = nullptr,
                    const GsdVendor &vendor = builtInGsdVendor());

// How a run of the GSD File step ended.
enum class GsdCreateResult {
    Written,
    NoParameterFile,  // the project has no ParGen.xml (gsdtext::kNoParameters)
    ParameterFileBad, // the error names the file and its problem
    Cancelled,        // no file name was chosen
    NotReplaced,      // the user kept the existing file
    WriteFailed,      // the error names the file and the reason
};

// The data sizes of a project's ParGen.xml as the step reads them:
// NoParameterFile when there is no such file, ParameterFileBad with `error`
// set when readGsdSizes refuses it, otherwise Written with `sizes` set.
GsdCreateResult readProjectGsdSizes(const QString &parGenFile, GsdSizes *sizes, QString *error);

// The GSD File step without its dialogs, shared by the main window and
// sintaro-cli: reads the sizes (nothing is asked when that fails), asks
// `chooseFile` for the file name (empty: cancelled), gives it its extension,
// asks `confirmReplace` before replacing an existing file (absent: replace),
// and writes. `fileName` gets the name written.
GsdCreateResult createGsdFile(const QString &parGenFile, const std::function<QString()> &chooseFile,
                              const std::function<bool()> &confirmReplace, QString *fileName,
                              QString *error);

} // namespace sintaro
