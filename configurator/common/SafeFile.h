#pragma once
// Every file the programs read or write goes through here. What stands at a
// path is not always a plain file: a pipe or a device would block a reader
// or feed it without end, a link may lead out of the folder being written,
// and a write must never replace what is not a regular file.
#include <QByteArray>
#include <QString>

#include <optional>

namespace sintaro {

// Writes `data` to `path` atomically. On failure the old file stays intact,
// the result is false and `error` (when given) holds a message naming the
// file and the system's reason. Refused before anything is written: see
// checkWriteTarget.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

// Whether `path` may be replaced by a new file: nothing stands there yet, or
// a regular file that has at least one write permission bit; a link counts
// by what it leads to and must lead to a place inside the folder that holds
// it. Otherwise false, and `error` names the file and the reason.
bool checkWriteTarget(const QString &path, QString *error = nullptr);

// Whether the folder `folder`, into which `file` is to be written, lies
// inside `root` (or is `root`) once links are resolved: a folder of a
// project that is a link leading out of the project would carry the write
// elsewhere. Otherwise false, and `error` names the file, the folder and
// where it leads. A folder that does not exist is refused too.
bool checkFolderInside(const QString &file, const QString &folder, const QString &root, QString *error = nullptr);

// Reads the file at `path`: only a regular file is taken (a pipe, device,
// folder or socket is refused without waiting for it), and never more than
// `maxBytes`, counted on the bytes actually read. On failure nullopt, and
// `error` names the file and the reason. The reading itself is the shared
// reader of every program (shared/safe_read).
std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes, QString *error = nullptr);

} // namespace sintaro
