/*
 * Writes spreadsheet fields with a formula guard and quoting, and reads text back with a
 * character-by-character scan that tracks quotes and line numbers. csvField and csvFieldText undo
 * each other through guarded(). parseCsv leaves any apostrophe in place, so callers pass each
 * field through csvFieldText.
 */
#include "CsvText.h"

#include "TextBytes.h"

namespace sintaro {
namespace {

// The one formula guard of every CSV file we write.
bool looksLikeFormula(const QString &text)
{
    // An empty text has no first character and is written as it is.
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    // Example: "-5" is guarded, but a lone "-" is not.
    return first == u'=' || first == u'+' || first == u'@' || first == u'\t' || first == u'\r'
           || (first == u'-' && text.size() > 1);
}

// What gets an apostrophe in a file that is read back.
bool guarded(const QString &text)
{
    // Example: "'abc" is guarded, so it is written as "''abc", and csvFieldText gives back "'abc".
    return looksLikeFormula(text) || text.startsWith(QLatin1Char('\''));
}

} // namespace

QString csvField(const QString &value, QChar separator, CsvReadBack readBack)
{
    const bool guard = readBack == CsvReadBack::Yes ? guarded(value) : looksLikeFormula(value);
    // The apostrophe is added before the quoting check, so a guarded text that holds the separator
    // is quoted as a whole, apostrophe included.
    QString text = guard ? QLatin1Char('\'') + value : value;
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    // Example: a"b becomes "a""b".
    text.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString csvFieldText(const QString &field)
{
    // Only an apostrophe that csvField would have added is removed: "'=1" gives "=1" and "''x"
    // gives "'x", while "'x" stays "'x" because "x" is not guarded.
    if (field.startsWith(QLatin1Char('\'')) && guarded(field.mid(1)))
        return field.mid(1);
    return field;
}

QByteArray csvFileBytes(const QList<QStringList> &records, QChar separator)
{
    QString text;
    for (const QStringList &record : records) {
        QStringList fields;
        for (const QString &f : record)
            fields << csvField(f, separator);
        text += fields.join(separator) + QLatin1String("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

std::optional<QList<CsvRecord>> parseCsv(const QString &text, QChar separator, QString *error)
{
    QList<CsvRecord> records;
    CsvRecord record;
    QString field;
    int line = 1;
    record.line = 1;
    bool quoted = false;    // inside quotes
    // Lets a text ending in "a;" still yield its empty last field, while a line break at the very
    // end yields no extra record.
    bool fieldStarted = false; // the record has a field or a separator so far
    int quoteLine = 0;
    const qsizetype n = text.size();
    auto endRecord = [&] {
        record.fields << field;
        records << record;
        record = CsvRecord();
        field.clear();
        fieldStarted = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside quotes keeps one quote and skips the second.
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
                continue;
            }
            // Inside quotes, a CR LF pair counts as one line, at its LF, so the next record's line
            // number stays right; the break characters stay in the field.
            if (c == u'\n' || (c == u'\r' && !(i + 1 < n && text[i + 1] == u'\n')))
                ++line;
            field += c;
            continue;
        }
        // A quote opens a quoted field only at the start of a field. Elsewhere it is kept as text,
        // and text after a closing quote is appended: "ab"cd gives abcd.
        if (c == u'"' && field.isEmpty()) {
            quoted = true;
            quoteLine = line;
            fieldStarted = true;
            continue;
        }
        if (c == separator) {
            record.fields << field;
            field.clear();
            fieldStarted = true;
            continue;
        }
        // A blank line still ends a record, so it comes back as a record with one empty field.
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRecord();
            ++line;
            record.line = line;
            continue;
        }
        field += c;
        fieldStarted = true;
    }
    if (quoted) {
        if (error)
            *error = QStringLiteral("Line %1: a quoted field is not closed").arg(quoteLine);
        return std::nullopt;
    }
    if (fieldStarted || !field.isEmpty())
        endRecord();
    return records;
}

QString decodeCsvBytes(const QByteArray &bytes)
{
    // The same rule as for language files, which come from the same
    // Windows desktops.
    return decodeDesktopTextBytes(bytes);
}

QString spreadsheetColumnName(int index)
{
    QString name;
    // Bijective base 26, built from the last letter: index 27 gives i=28, letter B, then i=1,
    // letter A, so the name is "AB". A negative index gives "".
    for (int i = index + 1; i > 0; i = (i - 1) / 26)
        name.prepend(QChar(u'A' + (i - 1) % 26));
    return name;
}

} // namespace sintaro
