/*
 * Turns language files made of "STRnnnn = text" lines into catalogue texts, and writes a catalogue
 * back in that form. Read_Language_File reads a regular file of at most 8 MiB, decodeLanguageBytes
 * turns the bytes into text, and applyLanguageText splits that text into lines. Each line goes to
 * parseEntryLine, which either yields an index and a text or rejects the line. Load_Language
 * always restarts from the built-in texts, so a file overrides only the indices it names.
 */
#include "LanguageFile.h"

#include "common/SafeFile.h"
#include "common/TextBytes.h"
#include "common/TextRules.h"

#include <QFileInfo>

namespace sintaro {
namespace {

constexpr QChar kPilcrow(0x00B6);
const QString kRemark = QStringLiteral("/#/");
constexpr qint64 kMaxLanguageFileBytes = 8 * 1024 * 1024;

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
    // Example: in "STR0042 = Hello" the "=" is at offset 8, so indexLength is 4 and the index text
    // is "0042", which gives 42. An index outside 0 .. textCount - 1 drops the line.
    const QString indexText = indexLength > 0 ? trimText(QStringView(line).mid(3, indexLength)) : QString();
    const std::optional<int> parsed = parseWholeNumber(indexText);
    if (!parsed || *parsed < 0 || *parsed >= textCount)
        return false;

    QString value = trimText(QStringView(line).mid(eq + 1));
    // An empty value is ignored, so only the pilcrow form can set an empty text: "¶¶" loses its
    // first mark, is cut at the second, and leaves "".
    if (value.isEmpty())
        return false;
    const qsizetype remark = value.indexOf(kRemark);
    if (remark >= 0) {
        value = trimText(QStringView(value).left(remark));
        if (value.isEmpty())
            return false;
    }
    // Pilcrows keep the blanks that trimming would remove. "¶ Hi ¶" loses its opening mark and is
    // cut at the next one, giving " Hi "; anything after that mark is dropped.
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
    return decodeDesktopTextBytes(bytes);
}

void applyLanguageText(TextCatalogue &catalogue, const QString &content)
{
    qsizetype start = 0;
    const qsizetype n = content.size();
    // `start <= n` lets a last line without a line end, and an empty content, still pass once
    // through parseEntryLine. A later line with the same index overwrites an earlier one.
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
    // The catalogue is reset before any file is read, so texts of a previously loaded language
    // never carry over.
    catalogue.Load_Default_Texts();
    const QString english = QStringLiteral("English");
    // A missing file is an ordinary fall-back to English; anything else
    // standing at the name is worth a word.
    auto read = [&](const QString &name) {
        const QString path = languagePath + QLatin1Char('/') + name + QLatin1String(".lng");
        QString why;
        if (Read_Language_File(catalogue, path, &why))
            return true;
        // Only the first reason is kept, and only for a path that exists, so a missing langName
        // file followed by a missing English.lng leaves `error` untouched.
        if (error && error->isEmpty() && QFileInfo(path).exists())
            *error = why;
        return false;
    };
    if (read(langName))
        return langName;
    read(english);
    // English is returned even when English.lng cannot be read either; the built-in texts then
    // stand.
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
        // Empty texts and texts with blanks at an edge are wrapped in pilcrows so that
        // parseEntryLine reads them back unchanged; index 7 holding " x" is written as "STR0007 =
        // ¶ x¶".
        const bool needsMarks = t.isEmpty() || trimText(t) != t;
        out += QStringLiteral("STR%1 = ").arg(i, 4, 10, QLatin1Char('0'));
        out += needsMarks ? kPilcrow + t + kPilcrow : t;
        out += QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace sintaro
