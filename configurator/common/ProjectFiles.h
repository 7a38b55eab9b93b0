#pragma once
// The three files of a configuration project and how every reader and
// writer finds them in the project folder. A project copied from a system
// that ignores letter case may hold "SDO.XML" or "pargen.XML": the compiler,
// the checks, the map, the report and the editors must all see the same
// file, or they give different verdicts on one project.
#include <QString>

namespace sintaro {

enum class ProjectFile { ParGen, Sdo, Diagnosis };

// The name this program gives the file when it creates it.
QString projectFileName(ProjectFile file);

// The file in `projectDir`, found without regard to the case of a-z (the
// exact spelling wins); whatever stands at the name counts, a folder or a
// link too, for the reader to refuse. Empty when nothing stands there.
QString findProjectFile(const QString &projectDir, ProjectFile file);

// The path to read and to write: the file found by findProjectFile, or,
// when there is none, the path under projectFileName() where a new file
// goes. Readers treat a path that does not exist as a missing file.
QString projectFilePath(const QString &projectDir, ProjectFile file);

} // namespace sintaro
