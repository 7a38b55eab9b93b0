/*
 * Turns the bytes of desktop text files into a QString. A byte-order mark selects UTF-8 or UTF-16
 * and is dropped. Without one, strict UTF-8 is tried and Windows-1252 takes any input that fails
 * it.
 */
#include "TextBytes.h"

#include <QStringDecoder>

namespace sintaro {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
QString decodeWindows1252(const QByteArray &bytes)
{
    // Indexed by the byte minus 0x80, so byte 0x85 takes entry 5. Every byte outside 0x80..0x9F
    // maps to the code point of the same value.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(b));
    }
    return out;
}

QString decodeWith(QStringConverter::Encoding encoding, const QByteArray &bytes, qsizetype skip)
{
    // Stateless: the whole slice is decoded in one call, with no partial sequence carried over.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes).sliced(skip));
    // The UTF-16 decoder passes a lone surrogate through; like any other
    // broken sequence it becomes U+FFFD, so a text always writes back out.
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one is a valid pair, and both are kept. Any other
        // surrogate, high or low, is replaced.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace

QString decodeDesktopTextBytes(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeWith(QStringConverter::Utf8, bytes, 3);
    if (bytes.startsWith("\xFF\xFE"))
        return decodeWith(QStringConverter::Utf16LE, bytes, 2);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeWith(QStringConverter::Utf16BE, bytes, 2);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // One invalid UTF-8 sequence sends the whole file to Windows-1252, not just the bad bytes.
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(bytes);
}

} // namespace sintaro
