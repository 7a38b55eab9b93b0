#pragma once
// From a configuration image back to a project: the two layouts read
// backwards into the values the editors keep, and a plain account of what
// the image cannot give back. The technician who finds a converter without
// its project gets one that the configurator opens, checks and compiles
// into the very same bytes.
#include "ImageLayouts.h"
#include "USaveBincc.h"
#include "access_rules/AccessRules.h"
#include "parameters/ParGen.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace sintaro {

// An image read back, checked against its own header, counts and checksum.
// Layout B keeps its rule records split into the read and the write table.
struct ParsedImage {
    ImageLayout layout = ImageLayout::A;
    int length = 0;                  // bytes that form the image
    LayoutAImage a;                  // layout A
    LayoutBParameters b;             // layout B
    QList<LayoutBRule> bReads;       // layout B, enabled read rules in order
    QList<LayoutBRule> bWrites;      // layout B, enabled write rules in order
    QStringList choices;             // where the bytes allowed two readings: the one taken
};

// A device's configuration area 1 of the serial update: a layout A image
// followed by whatever earlier writes left there.
inline constexpr int kDeviceAreaBytes = kLayoutAConfigurationAreaBytes;

// Reads `data`: 18432 bytes are layout B; anything else layout A, a
// 16384-byte block being a device's area (its bytes after the image's end
// are ignored). nullopt with `error` naming what disagrees.
std::optional<ParsedImage> parseImage(const QByteArray &data, QString *error);

// The project an image gives, as the editors hold it.
struct ImportedProject {
    ImageLayout layout = ImageLayout::A;
    ParameterSet parameters;
    AccessRuleTables rules = emptyAccessRuleTables();
    QStringList diagnosis;
    QStringList notes; // what the image could not give back, one sentence each
};

std::optional<ImportedProject> importImage(const QByteArray &data, QString *error);

// The report's text: the notes, one per line, under a short heading.
QString importReportText(const ImportedProject &project, const QString &source);

// Writes ParGen.xml, sdo.xml and diagnosis.xml through the editors' own
// savers, the bin folder, and IMPORT.txt with the report.
bool writeImportedProject(const QString &projectDir, const ImportedProject &project, const QString &source,
                          QString *error);

// The project's files as the compiler would read them, without touching
// the disk: what the round trip and the comparison compile from.
ProjectImageDocuments importedProjectDocuments(const ImportedProject &project);

} // namespace sintaro
