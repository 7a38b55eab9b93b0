#include "LanguageFile.h"

#include "common/SafeFile.h"
#include "common/TextRules.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace sintaro {
namespace {

constexpr QChar kPilcrow(0x00B6);
const QString kRemark = QStringLiteral("/#/");
constexpr qint64 kMaxLanguageFileBytes = 8 * 1024 * 1024;

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
QString decodeWindows1252(const QByteArray &bytes)
{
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
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes).sliced(skip));
    // The UTF-16 decoder passes a lone surrogate through; like any other
    // broken sequence it becomes U+FFFD, so a text always writes back out.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// One line: the index and text it sets, or nothing for a line to ignore.
bool parseEntryLine(const QString &rawLine, int textCount, int *index, QString *text)
{
    const QString line = trimText(rawLine);
    if (!line.startsWith(QLatin1String("STR")))
        return false;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    // Characters 4 .. p-2 (1-based), i.e. from offset 3 up to but excluding
    // the character in front of "=".
    const qsizetype indexLength = eq - 1 - 3;
    const QString indexText = indexLength > 0 ? trimText(QStringView(line).mid(3, indexLength)) : QString();
    const std::optional<int> parsed = parseWholeNumber(indexText);
    if (!parsed || *parsed < 0 || *parsed >= textCount)
        return false;

    QString value = trimText(QStringView(line).mid(eq + 1));
    if (value.isEmpty())
        return false;
    const qsizetype remark = value.indexOf(kRemark);
    if (remark >= 0) {
        value = trimText(QStringView(value).left(remark));
        if (value.isEmpty())
            return false;
    }
    if (value.startsWith(kPilcrow))
        value.remove(0, 1);
    const qsizetype pilcrow = value.indexOf(kPilcrow);
    if (pilcrow >= 0)
        value.truncate(pilcrow);
    *index = *parsed;
    *text = value;
    return true;
}

} // namespace

QString decodeLanguageBytes(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return decodeWith(QStringConverter::Utf8, bytes, 3);
    if (bytes.startsWith("\xFF\xFE"))
        return decodeWith(QStringConverter::Utf16LE, bytes, 2);
    if (bytes.startsWith("\xFE\xFF"))
        return decodeWith(QStringConverter::Utf16BE, bytes, 2);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(bytes);
}

void applyLanguageText(TextCatalogue &catalogue, const QString &content)
{
    qsizetype start = 0;
    const qsizetype n = content.size();
    while (start <= n) {
        qsizetype end = start;
        while (end < n && content[end] != u'\r' && content[end] != u'\n')
            ++end;
        int index = 0;
        QString text;
        if (parseEntryLine(content.mid(start, end - start), catalogue.Text_Count, &index, &text))
            catalogue.setText(index, text);
        if (end >= n)
            break;
        // CR LF, LF and CR each end one line.
        start = end + ((content[end] == u'\r' && end + 1 < n && content[end + 1] == u'\n') ? 2 : 1);
    }
}

bool Read_Language_File(TextCatalogue &catalogue, const QString &path, QString *error)
{
    const std::optional<QByteArray> bytes = readRegularFile(path, kMaxLanguageFileBytes, error);
    if (!bytes)
        return false;
    applyLanguageText(catalogue, decodeLanguageBytes(*bytes));
    return true;
}

QString Load_Language(TextCatalogue &catalogue, const QString &languagePath, const QString &langName,
                      QString *error)
{
    catalogue.Load_Default_Texts();
    const QString english = QStringLiteral("English");
    // A missing file is an ordinary fall-back to English; anything else
    // standing at the name is worth a word.
    auto read = [&](const QString &name) {
        const QString path = languagePath + QLatin1Char('/') + name + QLatin1String(".lng");
        QString why;
        if (Read_Language_File(catalogue, path, &why))
            return true;
        if (error && error->isEmpty() && QFileInfo(path).exists())
            *error = why;
        return false;
    };
    if (read(langName))
        return langName;
    read(english);
    return english;
}

QByteArray writeLanguageFile(const TextCatalogue &catalogue)
{
    QString out;
    out += QStringLiteral("/#/ Language file of the Sintaro configurator.\r\n");
    out += QStringLiteral("/#/ One line a text: STRnnnn = text. A pilcrow marks where a text with\r\n");
    out += QStringLiteral("/#/ blanks at its edges begins and ends. Lines not starting with STR are ignored.\r\n");
    for (int i = 0; i < catalogue.Text_Count; ++i) {
        const QString t = catalogue.text(i);
        const bool needsMarks = t.isEmpty() || trimText(t) != t;
        out += QStringLiteral("STR%1 = ").arg(i, 4, 10, QLatin1Char('0'));
        out += needsMarks ? kPilcrow + t + kPilcrow : t;
        out += QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace sintaro
