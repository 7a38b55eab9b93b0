#include "IpAddress.h"

#include "common/TextRules.h"

namespace sintaro {

bool Split_IP_Address(const QString &text, QStringList &parts)
{
    parts.clear();
    QString rest = trimText(text);
    QStringList found;
    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0)
            return false;
        found.append(trimText(QStringView(rest).left(dot)));
        rest = trimText(QStringView(rest).mid(dot + 1));
    }
    found.append(rest); // already trimmed; it may still hold points ("205.7")
    parts = found;

    // A part that is not a number counts as 1000, i.e. out of range.
    for (const QString &part : std::as_const(parts)) {
        const int value = wholeNumberOr(part, 1000);
        if (value < 0 || value > 255)
            return false;
    }
    return true;
}

} // namespace sintaro
