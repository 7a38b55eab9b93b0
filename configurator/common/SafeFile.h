#pragma once
// Every file the programs write goes through here: the new content replaces
// the old one only when it has been written completely.
#include <QByteArray>
#include <QString>

namespace sintaro {

// Writes `data` to `path` atomically. On failure the old file stays intact,
// the result is false and `error` (when given) holds a message naming the
// file and the system's reason.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

} // namespace sintaro
