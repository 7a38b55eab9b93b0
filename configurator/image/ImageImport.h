#pragma once
// From a configuration image back to a project: the two layouts read
// backwards into the texts the project files hold, and a plain account of
// what the image cannot give back and of what the editors will make of
// it. The technician who finds a converter without its project gets one
// that compiles into the very same bytes, or a refusal naming every byte
// that no project can give.
#include "USaveBincc.h"
#include "access_rules/AccessRules.h"
#include "parameters/ParGen.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace sintaro {

class TextCatalogue;

// One line of the import report: a catalogue text with its values. Where
// `param` is set, %1 is the parameter dialog's caption of it and %3 the
// entry the dialog shows for it.
struct ImportNote {
    int text = 0;
    QStringList args;
    int param = -1;
};

// The project an image gives, as the project files hold it.
struct ImportedProject {
    ImageLayout layout = ImageLayout::A;
    ParameterSet parameters;
    AccessRuleTables rules = emptyAccessRuleTables();
    QStringList diagnosis;
    QList<ImportNote> notes; // what the image could not give back, what the editors will change
};

std::optional<ImportedProject> importImage(const QByteArray &data, QString *error);

// A note in the catalogue's language.
QString importNoteText(const ImportNote &note, const TextCatalogue &texts);
// The report: a heading naming the source, then the notes, one per line.
QString importReportText(const ImportedProject &project, const QString &source, const TextCatalogue &texts);
// The same in the built-in English texts (sintaro-cli, IMPORT.txt of the CLI).
QString importReportText(const ImportedProject &project, const QString &source);
QStringList importNoteLines(const ImportedProject &project, const TextCatalogue &texts);

// Writes the project into the folder `projectDir`, which must not exist
// yet: ParGen.xml, sdo.xml, diagnosis.xml as the editors write them, the
// bin folder and IMPORT.txt with `report`. Everything is written into a new
// folder beside it, which is moved into place only once every file is
// complete; on any failure nothing is left and `error` gives the system's
// reason.
// `folder` receives the folder written, as the system resolved it.
bool writeImportedProject(const QString &projectDir, const ImportedProject &project, const QString &report,
                          QString *error, QString *folder = nullptr);

// The project's files as the compiler would read them, without touching
// the disk: what the round trip and the comparison compile from.
ProjectImageDocuments importedProjectDocuments(const ImportedProject &project);

} // namespace sintaro
