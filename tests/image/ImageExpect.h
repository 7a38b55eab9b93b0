#pragma once
// Expected images are written by hand: as hex text, or as a listing of
// "OFFSET: hex bytes" lines over a zero-filled image of a given size.
#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTest>

namespace imagetest {

// "48 E8 01 00" -> the four bytes. Blanks and line breaks are ignored.
inline QByteArray hexBytes(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
    return QByteArray::fromHex(digits.toLatin1());
}

// A listing: "size N", then "OFFSET: hex bytes" lines; '#' starts a comment.
// Returns an empty array and sets `error` when the listing contradicts itself
// (a byte given twice, a byte beyond the size).
inline QByteArray fromListing(const QString &listing, QString *error)
{
    QByteArray image;
    QSet<int> given;
    for (QString line : listing.split(QLatin1Char('\n'))) {
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("size "))) {
            image = QByteArray(line.mid(5).toInt(), '\0');
            continue;
        }
        const int colon = line.indexOf(QLatin1Char(':'));
        const int offset = line.left(colon).toInt();
        const QByteArray bytes = hexBytes(line.mid(colon + 1));
        for (int i = 0; i < bytes.size(); ++i) {
            if (offset + i >= image.size() || given.contains(offset + i)) {
                *error = QStringLiteral("listing line '%1' is out of range or repeats a byte").arg(line);
                return QByteArray();
            }
            given.insert(offset + i);
            image[offset + i] = bytes[i];
        }
    }
    return image;
}

inline QByteArray listingFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return QByteArray();
    }
    return fromListing(QString::fromUtf8(f.readAll()), error);
}

// Where two images first differ, for a readable failure.
inline QString firstDifference(const QByteArray &actual, const QByteArray &expected)
{
    if (actual == expected)
        return QString();
    const qsizetype n = std::min(actual.size(), expected.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (actual[i] != expected[i])
            return QStringLiteral("first difference at offset %1: actual 0x%2, expected 0x%3 (sizes %4 and %5)")
                .arg(i)
                .arg(quint8(actual[i]), 2, 16, QLatin1Char('0'))
                .arg(quint8(expected[i]), 2, 16, QLatin1Char('0'))
                .arg(actual.size())
                .arg(expected.size());
    }
    return QStringLiteral("sizes differ: actual %1, expected %2").arg(actual.size()).arg(expected.size());
}

} // namespace imagetest

#define COMPARE_BYTES(actual, expected)                                                           \
    do {                                                                                          \
        const QString difference_ = imagetest::firstDifference((actual), (expected));             \
        if (!difference_.isEmpty())                                                               \
            QFAIL(qPrintable(difference_));                                                       \
    } while (false)
