#pragma once
// The comma- or semicolon-separated files that go to and come from
// spreadsheets: rule lists and PLC tag tables. What we write opens as
// columns in a spreadsheet of any language (UTF-8 with a byte-order mark,
// CR LF line ends, the separator chosen by the user); what we read may come
// from any spreadsheet (either separator, with or without a byte-order mark,
// quoted fields holding separators and line breaks).
#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sintaro {

inline constexpr QChar kCsvSemicolon = u';';
inline constexpr QChar kCsvComma = u',';

// Whether a file is read back by us (rule lists, tag tables) or only by
// people (sintaro-cli map --csv).
enum class CsvReadBack { Yes, No };

// A field as written: a text that a spreadsheet would run as a formula
// (starting with =, +, @, a tab or carriage return, or a "-" followed by
// more; a lone "-" is no formula) gets an apostrophe in front, which
// spreadsheets show as text. In a file that is read back, a text that
// starts with an apostrophe gets one more, so that csvFieldText can tell it
// from a guarded formula. Then the field is quoted when it holds the
// separator, a quote or a line break, with quotes doubled.
QString csvField(const QString &value, QChar separator, CsvReadBack readBack = CsvReadBack::Yes);

// The inverse of the apostrophe of csvField: one apostrophe in front of a
// text that csvField would have guarded is removed, so that every text
// comes back as it was written.
QString csvFieldText(const QString &field);

// The whole file: byte-order mark, one record a line, CR LF after each.
QByteArray csvFileBytes(const QList<QStringList> &records, QChar separator);

// One record read back, with the line of the file it starts on (from 1).
struct CsvRecord {
    int line = 0;
    QStringList fields;
};

// Splits `text` into records with `separator`: fields may be quoted
// (doubled quotes inside), and a quoted field may hold separators and line
// breaks; CR LF, LF and CR end a record. Fields are kept as they stand,
// without the apostrophe removed. A quote left open is an error.
std::optional<QList<CsvRecord>> parseCsv(const QString &text, QChar separator, QString *error);

// Decodes a file's bytes: a byte-order mark selects UTF-8 or UTF-16;
// without one UTF-8 when the bytes are valid UTF-8, else Windows-1252 (the
// code page of the spreadsheets such lists come from).
QString decodeCsvBytes(const QByteArray &bytes);

// The column name a spreadsheet shows for column `index` (from 0): A, B,
// ..., Z, AA, AB, ...
QString spreadsheetColumnName(int index);

} // namespace sintaro
