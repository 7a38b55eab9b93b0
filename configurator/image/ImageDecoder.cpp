/*
 * Turns an image into readable lines, one field or one rule per line, plus a list of structural
 * problems. describeImage settles the layout and hands the image to describeA or describeB. Each
 * of those first checks the sizes and offsets the image claims, then builds the layout's field
 * table with imageFields over a parsed or rebuilt shape. It prints the rules, the diagnosis data
 * and the parameters through shownFields, which folds fields sharing a byte or word into one line.
 * Any structural problem that makes later offsets meaningless ends the description early.
 * Afterwards describeImage adds the table's own contradictions when the image parses as the same
 * layout, and lists every problem at the end of the text.
 */
#include "ImageDecoder.h"

#include "ImageFields.h"
#include "ImageLayouts.h"
#include "ImageParse.h"

#include <QTextStream>

namespace sintaro {
namespace {

// Bounds-checked reads: an image may be any file a user points at.
std::uint32_t byteAt(const QByteArray &image, qsizetype offset)
{
    // Any offset outside the image reads as 0, so the byte dumps below print "00" past the end
    // instead of reading beyond the array.
    return offset >= 0 && offset < image.size() ? static_cast<std::uint8_t>(image[offset]) : 0u;
}

QString hex(std::uint32_t v, int digits)
{
    // QString::arg writes lowercase hex digits, and toUpper also capitalises the prefix, so "0X"
    // is turned back: 0xab with 2 digits becomes "0xab", then "0XAB", then "0xAB".
    return QStringLiteral("0x%1").arg(v, digits, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("0X"),
                                                                                         QStringLiteral("0x"));
}

// Two uppercase digits per byte, separated by spaces, e.g. "0A 00 FF"; bytes past the end print as
// "00".
QString bytesHex(const QByteArray &image, qsizetype offset, qsizetype count)
{
    QStringList parts;
    for (qsizetype i = 0; i < count; ++i)
        parts << QStringLiteral("%1").arg(byteAt(image, offset + i), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

// Keeps copies of the matching fields, in table order.
QList<ImageField> inScope(const QList<ImageField> &fields, const QString &scope)
{
    QList<ImageField> out;
    for (const ImageField &f : fields) {
        if (f.scope == scope)
            out << f;
    }
    return out;
}

// The fields in runs of one scope each (a rule, the parameter section...),
// in the order of the table.
QList<QList<ImageField>> byScope(const QList<ImageField> &fields)
{
    // A run ends where the scope changes, so a scope that appears again after another one starts a
    // second run. Every appended run gets its field at once, so runs.last().first() never meets an
    // empty run.
    QList<QList<ImageField>> runs;
    for (const ImageField &f : fields) {
        if (runs.isEmpty() || runs.last().first().scope != f.scope)
            runs.append(QList<ImageField>());
        runs.last().append(f);
    }
    return runs;
}

// Returns a pointer into `fields`, valid only while that list lives unchanged; null when no field
// has the name.
const ImageField *named(const QList<ImageField> &fields, const QString &name)
{
    for (const ImageField &f : fields) {
        if (f.name == name)
            return &f;
    }
    return nullptr;
}

// The fields of one record or block as show-image prints them: each with
// its caption and value, the fields that share a byte or word as that
// byte or word with the names of its set bits. Zero stretches are left to
// the checks.
struct ShownField {
    const ImageField *first = nullptr;
    QString head;  // caption, or the shared word's caption
    QString value;
};

// Zero stretches are skipped. A field without a shared word becomes one entry, with its label
// (when set) before its caption. A field with a word starts a group of the consecutive fields at
// the same offset with the same word. The group becomes one entry whose value is the whole word in
// hex followed by the non-empty texts of its bits, or "none" when every bit text is empty. The
// `first` pointers point into `fields`.
QList<ShownField> shownFields(const QList<ImageField> &fields, const QByteArray &image)
{
    QList<ShownField> out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const ImageField &f = fields[i];
        if (f.stretch)
            continue;
        ShownField s;
        s.first = &f;
        if (f.word.isEmpty()) {
            s.head = f.label.isEmpty() ? f.shownCaption() : f.label + QStringLiteral(", ") + f.shownCaption();
            s.value = f.described(f.value(image));
        } else {
            // A copy with every mask bit set reads the whole byte or word, since value() masks
            // with the field's own mask.
            ImageField whole = f;
            whole.mask = 0xFFFFFFFFu;
            QStringList parts;
            qsizetype j = i;
            for (; j < fields.size() && fields[j].offset == f.offset && fields[j].word == f.word; ++j) {
                const QString part = fields[j].described(fields[j].value(image));
                if (!part.isEmpty())
                    parts << part;
            }
            // Skips the rest of the group: the loop's ++i then lands on the first field after it.
            i = j - 1;
            s.head = f.word;
            // Two hex digits per byte of width: a 2-byte option word with no bit set prints
            // "0x0000 (none)".
            s.value = QStringLiteral("%1 (%2)").arg(hex(whole.value(image), 2 * f.width),
                                                   parts.isEmpty() ? QStringLiteral("none")
                                                                   : parts.join(QStringLiteral(", ")));
        }
        out << s;
    }
    return out;
}

// "slave ID 1, function 3 (holding register), ..."
QString ruleText(const QList<ImageField> &fields, const QByteArray &image)
{
    QStringList parts;
    for (const ShownField &s : shownFields(fields, image))
        parts << s.head + QLatin1Char(' ') + s.value;
    return parts.join(QStringLiteral(", "));
}

// "  +0 Ser_Baud, Modbus baud rate index: 4 (19200)", one line a field.
void parameterLines(const QList<ImageField> &fields, const QByteArray &image, QTextStream &out)
{
    for (const ShownField &s : shownFields(fields, image))
        out << "  +" << s.first->relative << " " << s.head << ": " << s.value << "\n";
}

// ---------------------------------------------------------------- layout A

void describeA(const QByteArray &image, QTextStream &out, QStringList &problems)
{
    // The header is checked first; if its offsets do not describe this file, only the header is
    // printed. When the strict parse fails, the fields are laid out from the header alone. The
    // parameter section's R and W counts, if they add up to the records, still split those records
    // into read and write rules.
    out << "layout: A (hardware without Ethernet)\n";
    out << "size: " << image.size() << " bytes\n";
    if (image.size() < kLayoutAHeaderSize) {
        problems << QStringLiteral("the image is shorter than its 16-byte header");
        return;
    }
    // The header's fields do not depend on what it says.
    ParsedImage shape;
    shape.layout = ImageLayout::A;
    const QList<ImageField> header = inScope(imageFields(image, shape), QStringLiteral("header"));
    out << "header:\n";
    for (const ImageField &f : header)
        out << "  " << f.shownCaption() << ": " << f.described(f.value(image)) << "\n";
    // The four header fields are the four 4-byte offsets, in the order fieldsA adds them.
    const std::uint32_t readOffset = header[0].value(image);
    const std::uint32_t idOffset = header[1].value(image);
    const std::uint32_t bitmapOffset = header[2].value(image);
    const std::uint32_t parameterOffset = header[3].value(image);

    // The header must describe exactly this file, or nothing after it can be trusted.
    if (readOffset != kLayoutAHeaderSize)
        problems << QStringLiteral("the read rule list offset is %1, not 16").arg(readOffset);
    // A consistent header, for example: 2 rule records and 3 IDs give an ID list at 16 + 2 x 7 =
    // 30, the bitmap at 33 and parameters at 65. The size is then 65 without the parameter section
    // or 98 with it.
    if (idOffset < kLayoutAHeaderSize || (idOffset - kLayoutAHeaderSize) % kLayoutARuleSize != 0)
        problems << QStringLiteral("the diagnosis ID list offset %1 is not 16 + 7 x rules").arg(idOffset);
    if (bitmapOffset < idOffset)
        problems << QStringLiteral("the diagnosis bitmap offset %1 lies before the ID list").arg(bitmapOffset);
    // The sum is taken in 64 bits, so a bitmap offset near 2^32 cannot wrap around and match a
    // small parameter offset.
    if (std::uint64_t(parameterOffset) != std::uint64_t(bitmapOffset) + kLayoutABitmapSize)
        problems << QStringLiteral("the parameter section offset %1 is not the bitmap offset + 32").arg(parameterOffset);
    // The parameter section is present only when the image ends exactly one section past its
    // offset; otherwise the image must end at the offset itself.
    const bool hasParameters = std::uint64_t(image.size()) == std::uint64_t(parameterOffset) + kLayoutAParameterSize;
    if (!hasParameters && std::uint64_t(image.size()) != parameterOffset)
        problems << QStringLiteral("the size %1 is neither the parameter section offset %2 nor that offset + 33")
                        .arg(image.size())
                        .arg(parameterOffset);
    // Any header problem stops here: the offsets below would point at the wrong bytes.
    if (!problems.isEmpty())
        return;

    // Both counts come from the header alone. readCount stays -1 while the split between read and
    // write rules is unknown.
    const int ruleCount = int((idOffset - kLayoutAHeaderSize) / kLayoutARuleSize);
    const int idCount = int(bitmapOffset - idOffset);
    int readCount = -1;
    QString error;
    // A successful parse gives the real split and the parsed values.
    if (std::optional<ParsedImage> parsed = parseImageAs(image, ImageLayout::A, &error)) {
        shape = *parsed;
        readCount = int(shape.a.readRules.size());
    } else {
        // The counts disagree or there is no parameter section to split the
        // records by: lay the fields out by the header alone.
        shape.a.readRules.resize(ruleCount);
        // The IDs are copied from the image bytes, so the ID fields show what the image holds.
        // Meanwhile every record is laid out as a read rule: the offsets are right, the split is
        // not.
        for (int i = 0; i < idCount; ++i)
            shape.a.diagnosisIds.append(std::uint8_t(byteAt(image, idOffset + i)));
        if (hasParameters)
            shape.a.parameters = LayoutAParameters{};
    }
    QList<ImageField> fields = imageFields(image, shape);
    QList<ImageField> parameters = inScope(fields, QStringLiteral("parameter"));

    if (hasParameters) {
        // The three counts stored in the parameter section at +12, +14 and +21.
        const std::uint32_t r12 = named(parameters, QStringLiteral("number of read rules"))->value(image);
        const std::uint32_t w14 = named(parameters, QStringLiteral("number of write rules"))->value(image);
        const std::uint32_t d21 = named(parameters, QStringLiteral("number of diagnosis IDs"))->value(image);
        if (r12 + w14 != std::uint32_t(ruleCount)) {
            problems << QStringLiteral("R %1 + W %2 in the parameter section do not match the %3 rule records")
                            .arg(r12)
                            .arg(w14)
                            .arg(ruleCount);
        } else if (readCount < 0) {
            // Only the ID count is off: the rules still split into read and write rules.
            shape.a.readRules.resize(r12);
            shape.a.writeRules.resize(w14);
            // The table is rebuilt with the new split, so the write records carry table 2 and are
            // read in a write rule's order of fields.
            fields = imageFields(image, shape);
            parameters = inScope(fields, QStringLiteral("parameter"));
            readCount = int(r12);
        }
        if (d21 != std::uint32_t(idCount))
            problems << QStringLiteral("D %1 in the parameter section does not match the %2 diagnosis IDs")
                            .arg(d21)
                            .arg(idCount);
    }

    if (readCount >= 0) {
        // Rule runs carry table 1 or 2. The header, ID, bitmap and parameter runs carry 0 and
        // match neither pass. Each rule prints as "  read 3: slave ID 5, ...".
        const QList<QList<ImageField>> runs = byScope(fields);
        for (int table : {1, 2}) {
            out << (table == 1 ? "read rules: " : "write rules: ")
                << (table == 1 ? readCount : ruleCount - readCount) << "\n";
            for (const QList<ImageField> &rule : runs) {
                if (rule.first().table == table)
                    out << (table == 1 ? "  read " : "  write ") << rule.first().rule << ": " << ruleText(rule, image)
                        << "\n";
            }
        }
    } else {
        // Without the split nothing tells where the read list ends.
        out << "rule records (read and write; the split is in the parameter section): " << ruleCount << "\n";
        // Each record is dumped raw, one record size at a time after the 16-byte header.
        for (int i = 0; i < ruleCount; ++i)
            out << "  record " << (i + 1) << ": "
                << bytesHex(image, kLayoutAHeaderSize + qsizetype(i) * kLayoutARuleSize, kLayoutARuleSize) << "\n";
    }

    out << "diagnosis IDs: " << idCount << "\n";
    QStringList ids;
    // The ID fields are found by the scope names numbered() gives them ("diagnosis ID 1", ...).
    for (const ImageField &f : fields) {
        if (f.scope.startsWith(QLatin1String("diagnosis ID ")))
            ids << QString::number(f.value(image));
    }
    if (!ids.isEmpty())
        out << "  " << ids.join(QStringLiteral(", ")) << "\n";
    const QList<ImageField> bitmap = inScope(fields, QStringLiteral("diagnosis bitmap"));
    QStringList bitmapBytes;
    QStringList bits;
    bool bitmapMatches = true;
    // Bit b of byte i stands for ID 8 x i + b, so a byte 1 of 0x04 lists ID 10. Each byte is also
    // compared with the bitmap that fieldsA computes from the ID list.
    for (int i = 0; i < bitmap.size(); ++i) {
        const std::uint32_t v = bitmap[i].value(image);
        bitmapBytes << QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
        for (int bit = 0; bit < 8; ++bit) {
            if ((v >> bit) & 1u)
                bits << QString::number(8 * i + bit);
        }
        bitmapMatches = bitmapMatches && v == bitmap[i].expected;
    }
    out << "diagnosis bitmap: " << bitmapBytes.join(QLatin1Char(' ')) << "\n";
    out << "  IDs set: " << (bits.isEmpty() ? QStringLiteral("none") : bits.join(QStringLiteral(", "))) << "\n";
    if (!bitmapMatches)
        problems << QStringLiteral("the diagnosis bitmap does not match the diagnosis ID list");

    if (!hasParameters) {
        out << "parameter section: none (the project had no ParGen.xml)\n";
        return;
    }
    out << "parameter section:\n";
    parameterLines(parameters, image, out);
}

// ---------------------------------------------------------------- layout B

void describeB(const QByteArray &image, QTextStream &out, QStringList &problems)
{
    // A file of the wrong size, or one the strict parse rejects, gets no more than the count of
    // records in use. Otherwise the records in use are printed, the rest of the table is checked
    // for zeros, and the parameter block is printed and checked.
    out << "layout: B (hardware with Ethernet)\n";
    out << "size: " << image.size() << " bytes\n";
    if (image.size() != kLayoutBImageSize) {
        problems << QStringLiteral("the image is %1 bytes; layout B is always %2").arg(image.size()).arg(kLayoutBImageSize);
        return;
    }
    QString error;
    const std::optional<ParsedImage> parsed = parseImageAs(image, ImageLayout::B, &error);
    ParsedImage shape;
    shape.layout = ImageLayout::B;
    // Without a parse, the blank shape has no records in use. Every record is then a zero stretch,
    // but the parameter block still lies at its fixed offset, so the stored count can be read and
    // reported.
    const QList<ImageField> fields = imageFields(image, parsed ? *parsed : shape);
    const QList<ImageField> parameters = inScope(fields, QStringLiteral("parameter"));
    const std::uint32_t inUse = named(parameters, QStringLiteral("rule records in use"))->value(image);
    out << "rule records in use: " << inUse << "\n";
    if (!parsed) {
        problems << QStringLiteral("%1 rule records in use; the table has %2").arg(inUse).arg(kLayoutBRuleCount);
        return;
    }

    // The records in use, in the order of the table; then the rest.
    int firstNonZero = -1;
    // The record number k is 0-based, taken from the run's first offset, in both the printed lines
    // and the problems.
    for (const QList<ImageField> &record : byScope(fields)) {
        const ImageField &f = record.first();
        if (f.scope == QLatin1String("parameter"))
            break;
        const int k = int(f.offset / kLayoutBRuleSize);
        // For unused records, only the first one holding a nonzero byte is noted; the search stops
        // once one is found.
        if (f.table == 0) {
            // A record after those in use: all zero.
            for (int b = 0; b < f.width && firstNonZero < 0; ++b) {
                if (byteAt(image, f.offset + b) != 0)
                    firstNonZero = k;
            }
            continue;
        }
        // The kind follows the function byte, not the part of the table the record lies in, so a
        // write function among the read records still prints as "write".
        const std::uint32_t function = named(record, QStringLiteral("Modbus function"))->value(image);
        const QString kind = (function >= 1 && function <= 4)                                       ? QStringLiteral("read")
                             : (function == 5 || function == 6 || function == 15 || function == 16) ? QStringLiteral("write")
                                                                                                   : QStringLiteral("unknown");
        out << "  record " << k << ": " << kind << ", " << ruleText(record, image) << "\n";
        // Only the first nonzero byte in a record's zero stretches is reported, with its offset
        // inside the record.
        bool reported = false;
        for (const ImageField &z : record) {
            for (int b = 0; z.stretch && b < z.width && !reported; ++b) {
                if (const std::uint32_t v = byteAt(image, z.offset + b); v != 0) {
                    problems << QStringLiteral("record %1: byte %2 is %3, not 0").arg(k).arg(z.relative + b).arg(v);
                    reported = true;
                }
            }
        }
    }
    // When every record is in use there are no trailing records to report.
    if (int(inUse) < kLayoutBRuleCount) {
        out << "records " << inUse << " to " << (kLayoutBRuleCount - 1) << ": "
            << (firstNonZero < 0 ? "all zero" : "not all zero") << "\n";
        if (firstNonZero >= 0)
            problems << QStringLiteral("record %1 lies after the records in use but is not all zero").arg(firstNonZero);
    }

    out << "parameter block (file offset " << kLayoutBRuleTableSize << "):\n";
    parameterLines(parameters, image, out);
    QStringList stray;
    // Fixed values and copies must match what the table expects. The checksum is compared with the
    // sum fieldsB computed over this image's block. Offsets of nonzero bytes in the zero stretches
    // are collected, relative to the block.
    for (const ImageField &f : parameters) {
        const std::uint32_t v = f.value(image);
        if ((f.source == FieldSource::Fixed || f.source == FieldSource::Copy) && v != f.expected)
            problems << QStringLiteral("parameter block offset %1 holds %2, not the fixed %3")
                            .arg(f.relative)
                            .arg(v)
                            .arg(f.expected);
        if (f.source == FieldSource::Derived && f.name == QLatin1String("checksum") && v != f.expected)
            problems << QStringLiteral("the checksum is %1 but the parameter block adds up to %2").arg(v).arg(f.expected);
        for (int b = 0; f.stretch && b < f.width; ++b) {
            if (byteAt(image, f.offset + b) != 0)
                stray << QString::number(f.relative + b);
        }
    }
    // Every byte the layout does not name must be zero.
    out << "  other bytes: "
        << (stray.isEmpty() ? QStringLiteral("all zero") : QStringLiteral("not zero at ") + stray.join(QStringLiteral(", ")))
        << "\n";
    if (!stray.isEmpty())
        problems << QStringLiteral("parameter block bytes outside the layout are not zero");
}

} // namespace

// Only the exact layout B size picks B; any other size, the empty file included, is read as layout
// A.
ImageLayout guessImageLayout(qsizetype size)
{
    return size == kLayoutBImageSize ? ImageLayout::B : ImageLayout::A;
}

ImageDescription describeImage(const QByteArray &image, std::optional<ImageLayout> layout)
{
    ImageDescription d;
    d.layout = layout.value_or(guessImageLayout(image.size()));
    QTextStream out(&d.text);
    if (d.layout == ImageLayout::A)
        describeA(image, out, d.problems);
    else
        describeB(image, out, d.problems);
    // Whatever the table of the layout's fields finds that no compile gives.
    QString error;
    // The layout-independent parse decides whether the table's checks apply. They run only when
    // that parse lands on the same layout, and only on the image cut to the parsed length. A line
    // already in the list is not added twice.
    const std::optional<ParsedImage> parsed = parseImage(image, &error);
    if (parsed && parsed->layout == d.layout) {
        for (const QString &line : fieldContradictions(image.left(parsed->length), *parsed)) {
            if (!d.problems.contains(line))
                d.problems << line;
        }
    }
    if (!d.problems.isEmpty()) {
        out << "problems:\n";
        for (const QString &p : d.problems)
            out << "  " << p << "\n";
    }
    // QTextStream buffers its output; flushing puts the last lines into d.text before the
    // description is returned.
    out.flush();
    return d;
}

} // namespace sintaro
