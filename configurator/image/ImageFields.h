#pragma once
// Every byte of a configuration image as a table of fields: offset, width,
// name and where the value comes from (a project field, a fixed value, a
// copy of another field, a value the rest of the image gives, or zero).
// The compiler writes the image through this one table, and the import,
// the comparison and show-image read it through it, so that none of them
// can miss a byte that another writes.
#include "ImageLayouts.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace sintaro {

enum class FieldSource {
    Project, // from the project's files
    Fixed,   // the same in every image
    Copy,    // the value of another field
    Derived, // follows from other fields (offsets, counts, bitmap, byte count, checksum)
    Zero,    // a stretch of bytes that every image holds at 0
};

// Where the structured image (ParsedImage) holds a field: the compiler
// writes the field from there, the import reads it into there. `index` is
// the 0-based rule or diagnosis entry; a parameter ignores it. A field that
// shares its byte or word with others (a flag bit) gets and sets the whole
// word; the field's mask picks its bits.
struct FieldHolder {
    std::uint32_t (*get)(const ParsedImage &, int index) = nullptr;
    void (*set)(ParsedImage &, int index, std::uint32_t) = nullptr;
    explicit operator bool() const { return get != nullptr; }
};

struct ImageField {
    QString scope;      // "parameter", "read rule 3", "diagnosis ID 2", "header", "rule record 40", ...
    QString name;       // "Modbus baud rate"; empty when the scope is the field (a diagnosis ID)
    QLatin1String element; // the ParGen.xml element or sdo.xml attribute it comes from, if any
    int table = 0;      // 1 a read rule's field, 2 a write rule's, 0 neither
    int rule = 0;       // 1-based rule or diagnosis entry; 0 for anything else
    qsizetype offset = 0; // in the file
    int width = 1;      // bytes; a zero stretch may be longer than 4
    int relative = 0;   // offset inside its record or block, for naming the bytes of a zero stretch
    std::uint32_t mask = 0xFFFFFFFFu;
    FieldSource source = FieldSource::Project;
    std::uint32_t expected = 0; // every source but Project: the value the rest of the image gives
    qsizetype from = -1;        // a copy: the offset of the field it repeats
    qsizetype sumFrom = -1;     // a checksum: the sum of the bytes from here up to the field
    FieldHolder holder;         // empty: the structure does not hold it, the table gives it
    std::function<QString(std::uint32_t)> format;
    bool stretch = false; // a run of zero bytes, checked byte by byte
    // Visited for where it lies only (the writer, the import): its scope,
    // name, element, captions and formats are not set.
    bool layoutOnly = false;

    // How show-image prints it: "+0 Ser_Baud, Modbus baud rate index: 4 (19200)"
    // in a parameter line, "slave ID 1" in a rule line.
    QString label;   // what stands before the caption in a parameter line, if anything
    QString caption; // empty: the name
    std::function<QString(std::uint32_t)> text; // empty: the number
    QString word;    // fields that share one byte or word: its caption ("flags")

    ImageField &shows(const QString &showLabel, const QString &showCaption,
                      std::function<QString(std::uint32_t)> showText = {})
    {
        if (layoutOnly)
            return *this;
        label = showLabel;
        caption = showCaption;
        text = std::move(showText);
        return *this;
    }
    ImageField &heldBy(FieldHolder h)
    {
        holder = h;
        return *this;
    }
    QString shownCaption() const { return caption.isEmpty() ? name : caption; }
    // show-image's value text; a fixed value or copy that is off names the value expected.
    QString described(std::uint32_t v) const;

    // The field by scope and name, as the comparison pairs them: "read rule 3: slave ID".
    QString key() const { return name.isEmpty() ? scope : scope + QStringLiteral(": ") + name; }
    // The little-endian value (width 1, 2 or 4), masked.
    std::uint32_t value(const QByteArray &image) const;
    QString shown(std::uint32_t v) const;
};

// The fields of `image` as `parsed` lays it out, in the order of their offsets.
QList<ImageField> imageFields(const QByteArray &image, const ParsedImage &parsed);
// The same fields one by one, without making the list: the field handed to
// `visit` lives only for the call.
using FieldVisitor = std::function<void(const ImageField &)>;
enum class FieldDetail { Full, LayoutOnly };
void visitImageFields(const QByteArray &image, const ParsedImage &parsed, const FieldVisitor &visit,
                      FieldDetail detail = FieldDetail::Full);

// The shape of a structured image: its rules, IDs and parameters as the
// table lays them out. Layout B's records in use are split into read and
// write rules as the import splits them; at most 512 are kept.
ParsedImage imageShape(const LayoutAImage &image);
ParsedImage imageShape(const LayoutBImage &image);

// The bytes of a structured image, written field by field through the
// table: what the structure holds from the structure, fixed values from the
// table, copies from their originals, offsets, counts and the bitmap as the
// shape gives them, zero stretches as zeros, a checksum last.
QByteArray writeImage(const ParsedImage &shape);

// The bytes of each layout's structure, written through the table: the
// table is the one description of both layouts.
QByteArray serializeImage(const LayoutAImage &image);
QByteArray serializeImage(const LayoutBImage &image); // always 18432 bytes
// Layout B's 2048-byte parameter block, checksum included.
QByteArray serializeParameterBlock(const LayoutBImage &image);

// Sets the fields the structure holds from the bytes of `image`.
void readHeldFields(const QByteArray &image, ParsedImage &shape);

// Every field whose value the rest of the image contradicts (a fixed value
// changed, a copy that disagrees, a byte that must be 0, a count, bitmap or
// checksum that does not add up), one line each, with its offset and both
// values. Empty for every image a compile can give.
QStringList fieldContradictions(const QByteArray &image, const ParsedImage &parsed);

// "0x5A"
QString hexByte(std::uint32_t v);

} // namespace sintaro
