/*
 * Splits a parameter text in one pass: the quote flag decides whether blanks separate, and
 * `pending` keeps a quotes-only stretch as an empty argument.
 */
#include "ParameterText.h"

namespace sintaro {

QStringList splitParameterText(const QString &text)
{
    QStringList out;
    QString current;
    bool inQuotes = false;
    bool pending = false; // something (maybe only quotes) belongs to `current`
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            inQuotes = !inQuotes;
            // Set even for a lone quote, so `a "" b` yields "a", an empty argument and "b".
            pending = true;
        } else if (!inQuotes && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (pending)
                out.append(current);
            current.clear();
            pending = false;
        } else {
            current.append(c);
            pending = true;
        }
    }
    if (pending)
        out.append(current);
    return out;
}

} // namespace sintaro
