#pragma once
// Files the updater writes (a read-out of the device, a report): whole or
// not at all, and only where a plain file may stand.
#include <QByteArray>
#include <QString>

// Whether `path` may be replaced by a new file: nothing stands there yet, or
// a regular file with a write permission bit; never a link (it would send
// the data elsewhere), a device, a pipe or a folder; its folder must exist.
// Otherwise false with the reason in `why`.
bool Check_Save_Target(const QString &path, QString *why);

// Writes `data` to `path` through a temporary file beside it, which takes
// the name only once it is complete: an existing file is replaced only by
// a whole new one. Checked by Check_Save_Target first.
bool Save_Atomically(const QString &path, const QByteArray &data, QString *why);
