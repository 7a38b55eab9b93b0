#pragma once
// The image compiler: turns a project's ParGen.xml, sdo.xml and
// diagnosis.xml into bank.bin, layout A (hardware without Ethernet) or
// layout B (hardware with Ethernet). It reads the three files itself and
// runs none of the editors' checks.
#include "ImageLayouts.h"
#include "common/Xml.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace sintaro {

inline constexpr int kImageBufferSize = 131072;

// The program-wide image: a successful compile replaces its first
// Image_Length bytes; a failed one leaves both as they were.
extern std::array<std::uint8_t, kImageBufferSize> Image_Buffer;
extern int Image_Length;

struct ImageCompileInfo {
    ImageLayout layout = ImageLayout::A;
    int hardwareType = 0;
    int length = 0;
    int readRules = 0;      // rules taken into the image
    int writeRules = 0;
    int diagnosisIds = 0;   // layout A only
    // The row (from 1) of ProfiBUS_IN / ProfiBUS_OUT each rule record was
    // compiled from, in record order: layout A takes every row, layout B
    // only the enabled ones.
    QList<int> readRows;
    QList<int> writeRows;
    bool hasParameters = false;
    QString outputFile;     // set by Write_Image
    bool fileError = false; // a failed compile: a file could not be read or is not well-formed
};

// The project files as found in `projectDir`, names matched without regard
// to letter case; an empty path means the file does not exist.
struct ProjectImageFiles {
    QString parGen;
    QString sdo;
    QString diagnosis;
};
ProjectImageFiles findProjectImageFiles(const QString &projectDir);

// The project files once read, each with the path it was read from; a
// file that does not exist has no root, nor has diagnosis.xml for layout B,
// which does not use it. A reader that needs the files for
// more than the image (the report) reads them once and compiles from here.
struct ProjectImageDocuments {
    QString parGenFile;
    std::optional<XmlElement> parGen;
    QString sdoFile;
    std::optional<XmlElement> sdo;
    QString diagnosisFile;
    std::optional<XmlElement> diagnosis;
};
// Finds the files as the compiler does and reads each; nullopt with `error`
// (naming the file) when one cannot be read or is not well-formed.
std::optional<ProjectImageDocuments> loadProjectImageDocuments(const QString &projectDir, QString *error);

// Compiles into a byte array without touching Image_Buffer. On failure the
// result is empty and `error` names the file, the list and row or the
// element, the field and the offending text.
QByteArray compileProjectImage(const QString &projectDir, ImageCompileInfo *info, QString *error);
// The same from files already read.
QByteArray compileProjectDocuments(const ProjectImageDocuments &documents, ImageCompileInfo *info, QString *error);

// Compiles the project in `projectDir` into Image_Buffer / Image_Length.
bool Compile_Image(const QString &projectDir, QString *error, ImageCompileInfo *info = nullptr);
// The active project's entries are the shell's (shell/ActiveProjectImage.h).

// Writes the first Image_Length bytes of Image_Buffer to `projectDir`/bin/bank.bin,
// or to `outputFile` when one is given. The file is replaced only when the
// new one has been written completely; the bin folder is made when missing.
bool Write_Image(const QString &projectDir, QString *error, const QString &outputFile = QString(),
                 QString *writtenFile = nullptr);

// The device update's first step: compile, then write; `error` is set when
// either fails, and a failed compile writes nothing. `info` is filled once
// the compile has succeeded.
enum class ImageWriteResult { Written, CompileFailed, WriteFailed };
ImageWriteResult compileAndWriteProjectImage(const QString &projectDir, const QString &outputFile,
                                             ImageCompileInfo *info, QString *error);
// The same, true when the image was written.
bool compileAndWriteProjectImage(const QString &projectDir, QString *error);

// "bin/bank.bin" inside the project folder.
QString bankFilePath(const QString &projectDir);

} // namespace sintaro
