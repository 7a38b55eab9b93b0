#pragma once
// Reading a dotted IPv4 address typed by the user.
#include <QString>
#include <QStringList>

namespace sintaro {

// Splits `text` at its first three points into four parts, each trimmed.
// True when all four read as whole numbers from 0 to 255 (a part that is not
// a number fails). `parts` receives the four texts whenever the text holds
// three points, also when the result is false; otherwise it is emptied.
bool Split_IP_Address(const QString &text, QStringList &parts);

} // namespace sintaro
