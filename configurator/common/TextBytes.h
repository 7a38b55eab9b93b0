#pragma once
// Text files that come from Windows desktops (language files, spreadsheet
// lists) as bytes: which encoding they are in.
#include <QByteArray>
#include <QString>

namespace sintaro {

// A byte-order mark selects UTF-8 or UTF-16 LE/BE; without one the bytes
// are UTF-8 when valid, else Windows-1252 (the ANSI code page of the
// Windows systems such files come from). A broken sequence behind a
// byte-order mark becomes U+FFFD.
QString decodeDesktopTextBytes(const QByteArray &bytes);

} // namespace sintaro
