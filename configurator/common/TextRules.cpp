/*
 * Number parsing, trimming, ASCII case folding and case-insensitive file lookup, shared by the
 * program's readers and dialogs. The functions stand alone, except that findFileIgnoringCase uses
 * equalsIgnoringAsciiCase for its fallback match.
 */
#include "TextRules.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace sintaro {

std::optional<int> parseWholeNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= n)
        return std::nullopt;
    long long value = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // The bound is INT_MAX + 1 so that "-2147483648" survives the loop; the sign and the range
        // are applied below, so "2147483648" passes here and fails there. Stopping early also
        // keeps long runs of digits from overflowing long long.
        if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

int wholeNumberOr(QStringView text, int fallback)
{
    return parseWholeNumber(text).value_or(fallback);
}

QString trimText(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Spaces above U+0020, such as U+00A0, are kept.
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin).toString();
}

QString upperAscii(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return out;
}

bool equalsIgnoringAsciiCase(QStringView a, QStringView b)
{
    // upperAscii keeps the length, so texts of different lengths are rejected before any folding.
    return a.size() == b.size() && upperAscii(a) == upperAscii(b);
}

bool lessIgnoringCase(const QString &a, const QString &b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    // Ties go to the case-sensitive order, so "ABC" sorts before "abc", and names that differ only
    // in case never compare as equivalent.
    return c != 0 ? c < 0 : a < b;
}

QString findFileIgnoringCase(const QString &folder, const QString &name)
{
    // Whatever stands at the name is the file asked for: a folder or a pipe
    // there is refused by the reader, never taken for a missing file.
    const QDir dir(folder);
    const QString exact = dir.filePath(name);
    // exists() follows links, so a link whose target is missing reports false; isSymLink still
    // returns such a dangling link as the answer.
    if (QFileInfo(exact).exists() || QFileInfo(exact).isSymLink())
        return exact;
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (equalsIgnoringAsciiCase(entry, name))
            return dir.filePath(entry);
    }
    return QString();
}

} // namespace sintaro
