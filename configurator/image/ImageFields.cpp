/*
 * Describes both image layouts as one table of fields. Each field has an offset, a width and a
 * mask, the place its value comes from (project, fixed, copy, derived or must-be-zero), its
 * display forms, and a holder that gets and sets the matching member of a ParsedImage. fieldsA and
 * fieldsB describe the layouts through a Builder, which either appends full fields to a list
 * (imageFields) or hands each one to a visitor (visitImageFields), optionally with layout members
 * only. That one table drives writing, reading back and checking. writeImage fills zeroed bytes
 * from holders and expected values, then copies and checksums. readHeldFields loads the members
 * from bytes, and fieldContradictions compares every non-project field with what it should hold.
 */
#include "ImageFields.h"

#include "ImageLayouts.h"

#include <QHash>

#include <array>

namespace sintaro {

// Reads the field's bytes and keeps the masked bits. A field whose bytes (at most the first four)
// do not fit in the image reads as 0. Any width other than 1 or 2 reads four bytes, so a stretch
// wider than four yields only its first four.
std::uint32_t ImageField::value(const QByteArray &image) const
{
    const ImageByteReader r(image);
    if (!r.has(offset, std::min(width, 4)))
        return 0;
    std::uint32_t v = width == 1 ? r.u8(offset) : width == 2 ? r.u16(offset) : r.u32(offset);
    return v & mask;
}

// The compact form, used in the contradiction lines: the field's format when set, else decimal.
QString ImageField::shown(std::uint32_t v) const
{
    return format ? format(v) : QString::number(v);
}

// The show-image form: the text when set, else decimal. For fixed values and copies that differ,
// the expected value is added, e.g. "7 (expected 8)".
QString ImageField::described(std::uint32_t v) const
{
    QString t = text ? text(v) : QString::number(v);
    if ((source == FieldSource::Fixed || source == FieldSource::Copy) && v != expected)
        t += QStringLiteral(" (expected %1)").arg(expected);
    return t;
}

// At least two digits, so a value above 0xFF prints more. The prefix is repaired after toUpper:
// "0xab" becomes "0xAB".
QString hexByte(std::uint32_t v)
{
    return QStringLiteral("0x%1").arg(v, 2, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("0X"),
                                                                                    QStringLiteral("0x"));
}

namespace {

using Format = std::function<QString(std::uint32_t)>;

// Indexes the captured list: listed(kBaudNames) gives "19200" for 4 and "index 9" for 9.
Format listed(const QStringList &names)
{
    return [names](std::uint32_t v) {
        return v < std::uint32_t(names.size()) ? names[int(v)] : QStringLiteral("index %1").arg(v);
    };
}

QString onOff(std::uint32_t v)
{
    // Only 0 and 1 get words; any other value stays a number, so a stray value stands out.
    return v == 0 ? QStringLiteral("off") : v == 1 ? QStringLiteral("on") : QString::number(v);
}

// A bit of a flag byte or word: set or clear, whatever its place.
QString bitOnOff(std::uint32_t v)
{
    // A masked bit keeps its weight (0x40, say), so any nonzero value means the bit is set.
    return v != 0 ? QStringLiteral("on") : QStringLiteral("off");
}

QString serialInterface(std::uint32_t v)
{
    return v == 1 ? QStringLiteral("RS232") : v == 0 ? QStringLiteral("RS485") : QString::number(v);
}

QString dotted(std::uint32_t v)
{
    return QStringLiteral("%1.%2.%3.%4").arg(v & 0xFF).arg((v >> 8) & 0xFF).arg((v >> 16) & 0xFF).arg(v >> 24);
}

QString hexWord(std::uint32_t v)
{
    // Four digits at least: 0 prints "0x0000".
    return QStringLiteral("0x%1").arg(v, 4, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("0X"),
                                                                                    QStringLiteral("0x"));
}

QString readTypeName(std::uint32_t f)
{
    // Only functions 1 to 4 get a register kind; anything else prints "function N".
    switch (f) {
    case 1: return QStringLiteral("coil status");
    case 2: return QStringLiteral("input status");
    case 3: return QStringLiteral("holding register");
    case 4: return QStringLiteral("input register");
    default: return QStringLiteral("function %1").arg(f);
    }
}

// The layout A baud rate is an index into these, 0 to 7.
const QStringList kBaudNames{"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};

// ------------------------------------------------ how show-image prints them

// "4 (19200)": the number as stored, then what it means.
Format choice(const QStringList &names)
{
    return [names](std::uint32_t v) {
        // An index past the list prints, e.g., "9 (not in the list)".
        return QStringLiteral("%1 (%2)").arg(v).arg(v < std::uint32_t(names.size()) ? names[int(v)]
                                                                                   : QStringLiteral("not in the list"));
    };
}

QString flagText(std::uint32_t v)
{
    // Values other than 0 and 1 are shown as such, so a flag byte holding 2 reads "2 (neither 0
    // nor 1)".
    if (v == 0)
        return QStringLiteral("0 (off)");
    if (v == 1)
        return QStringLiteral("1 (on)");
    return QStringLiteral("%1 (neither 0 nor 1)").arg(v);
}

Format withUnit(const char *unit)
{
    // The unit pointer is captured, not copied, so it must outlive the format; each call passes a
    // string literal.
    return [unit](std::uint32_t v) { return QStringLiteral("%1 %2").arg(v).arg(QLatin1String(unit)); };
}

// A bit of a shared byte or word: its words when set, nothing when clear.
// (The words stay a plain pointer: the function then needs no allocation.)
Format whenSet(const char *words)
{
    // The empty result for a clear bit lets shownFields leave it out of the word's list.
    return [words](std::uint32_t v) { return v != 0 ? QString::fromLatin1(words) : QString(); };
}

QString interfaceText(std::uint32_t v)
{
    return v == 1 ? QStringLiteral("1 (RS232)") : v == 0 ? QStringLiteral("0 (RS485)") : QString::number(v);
}

QString hexDigits(std::uint32_t v, int digits)
{
    return QStringLiteral("0x%1").arg(v, digits, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("0X"),
                                                                                         QStringLiteral("0x"));
}

QString readFunctionText(std::uint32_t f)
{
    // A layout A read rule only holds functions 1 to 4, so 5 prints "5 (not a read function)".
    return f >= 1 && f <= 4 ? QStringLiteral("%1 (%2)").arg(f).arg(readTypeName(f))
                            : QStringLiteral("%1 (not a read function)").arg(f);
}

QString functionTextB(std::uint32_t f)
{
    // A layout B record carries read and write functions in the same byte, so one list covers
    // both.
    switch (f) {
    case 0: return QStringLiteral("0 (unknown type)");
    case 1: return QStringLiteral("1 (read coils)");
    case 2: return QStringLiteral("2 (read inputs)");
    case 3: return QStringLiteral("3 (read holding registers)");
    case 4: return QStringLiteral("4 (read input registers)");
    case 5: return QStringLiteral("5 (write one coil)");
    case 6: return QStringLiteral("6 (write one register)");
    case 15: return QStringLiteral("15 (write coils)");
    case 16: return QStringLiteral("16 (write registers)");
    default: return QStringLiteral("%1 (not a known function)").arg(f);
    }
}

// The four bytes as they lie in the file: "FF FF FF FF".
QString fileBytes(std::uint32_t v)
{
    // Low byte first: 0x000000FF prints "FF 00 00 00", and 0xFFFFFFFF prints "FF FF FF FF".
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << QStringLiteral("%1").arg((v >> (8 * i)) & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(' '));
}

// ------------------------------------------- where the structure holds them

template <typename T>
T narrowed(std::uint32_t v)
{
    // static_cast keeps the low bits of the target width: 0x1FF stored into a uint8_t member
    // becomes 0xFF.
    return static_cast<T>(v);
}

// The structure's rule tables: layout A's read and write rules, layout B's
// read and write records.
enum class RuleTable { ReadA, WriteA, ReadB, WriteB };

template <RuleTable Table>
auto &rulesOf(auto &p)
{
    // The list is picked at compile time. `auto &p` takes a const ParsedImage for getters and a
    // mutable one for setters.
    if constexpr (Table == RuleTable::ReadA)
        return p.a.readRules;
    else if constexpr (Table == RuleTable::WriteA)
        return p.a.writeRules;
    else if constexpr (Table == RuleTable::ReadB)
        return p.bReads;
    else
        return p.bWrites;
}

// A member of the records of one rule table.
template <RuleTable Table, auto Member>
FieldHolder ruleField()
{
    // The getter widens member `Member` of entry i to 32 bits; the setter narrows the value back
    // to the member's type. i must lie inside the list the table picks.
    return {[](const ParsedImage &p, int i) { return std::uint32_t(rulesOf<Table>(p)[i].*Member); },
            [](ParsedImage &p, int i, std::uint32_t v) {
                auto &m = rulesOf<Table>(p)[i].*Member;
                m = narrowed<std::remove_reference_t<decltype(m)>>(v);
            }};
}

// A member of a layout A parameter section or layout B parameter block,
// and a diagnosis ID.
template <auto Member>
FieldHolder parameterA()
{
    // Dereferences the optional section, so these holders exist only for a shape that has one;
    // fieldsA returns before adding them when there is none. The entry index is ignored.
    return {[](const ParsedImage &p, int) { return std::uint32_t((*p.a.parameters).*Member); },
            [](ParsedImage &p, int, std::uint32_t v) {
                auto &m = (*p.a.parameters).*Member;
                m = narrowed<std::remove_reference_t<decltype(m)>>(v);
            }};
}

FieldHolder diagnosisIdA()
{
    // Entry i is ID i: the table gives each ID field rule i + 1, and entryIndex maps it back to i.
    return {[](const ParsedImage &p, int i) { return std::uint32_t(p.a.diagnosisIds[i]); },
            [](ParsedImage &p, int i, std::uint32_t v) { p.a.diagnosisIds[i] = narrowed<std::uint8_t>(v); }};
}

template <auto Member>
FieldHolder parameterB()
{
    return {[](const ParsedImage &p, int) { return std::uint32_t(p.b.*Member); },
            [](ParsedImage &p, int, std::uint32_t v) {
                auto &m = p.b.*Member;
                m = narrowed<std::remove_reference_t<decltype(m)>>(v);
            }};
}

// Four bytes kept in their file order (an address), read as one 32-bit field.
template <auto Member>
FieldHolder fourBytesB()
{
    // a[0] is the lowest byte: bytes 192, 168, 0, 1 read as 0x0100A8C0, and the setter splits a
    // word back in the same order.
    return {[](const ParsedImage &p, int) {
                const std::array<std::uint8_t, 4> &a = p.b.*Member;
                return std::uint32_t(a[0]) | (std::uint32_t(a[1]) << 8) | (std::uint32_t(a[2]) << 16)
                       | (std::uint32_t(a[3]) << 24);
            },
            [](ParsedImage &p, int, std::uint32_t v) {
                std::array<std::uint8_t, 4> &a = p.b.*Member;
                for (int i = 0; i < 4; ++i)
                    a[i] = narrowed<std::uint8_t>(v >> (8 * i));
            }};
}

// "read rule 7", "rule record 300", "byte 12": every table names hundreds
// of records and bytes, and tables are built thousands of times, so the
// names that a table of either layout can need are made once.
enum class Numbered { ReadRule, WriteRule, RuleRecord, DiagnosisId, Byte, Count };

// Each kind gets ready strings for 0 through kLayoutBRuleCount, built on the first call; a
// function-local static is initialised once. Bytes are numbered from 0, and rules, records and IDs
// from 1.
QString numbered(Numbered kind, qsizetype n)
{
    static constexpr const char *kPrefix[] = {"read rule ", "write rule ", "rule record ", "diagnosis ID ", "byte "};
    static constexpr int kMade = kLayoutBRuleCount;
    static const std::array<QStringList, std::size_t(Numbered::Count)> made = [] {
        std::array<QStringList, std::size_t(Numbered::Count)> all;
        for (std::size_t k = 0; k < all.size(); ++k) {
            all[k].reserve(kMade + 1);
            for (int i = 0; i <= kMade; ++i)
                all[k].append(QLatin1String(kPrefix[k]) + QString::number(i));
        }
        return all;
    }();
    // A layout A file may lay out more rules than any project makes.
    return n >= 0 && n <= kMade ? made[std::size_t(kind)][n] : QLatin1String(kPrefix[int(kind)]) + QString::number(n);
}

// Collects the fields that fieldsA and fieldsB describe. add returns the field so the caller can
// finish it with chained calls (shows, heldBy, word, stretch). In list mode that is the list's new
// element. In visitor mode it is one reused member, handed to the visitor only when the next add
// begins or the builder is destroyed, so the visitor always sees it complete.
class Builder {
public:
    // Into a list, or handed one by one to `visit` (no list is made: the
    // writer, the import and the checks need each field only once).
    explicit Builder(QList<ImageField> &out) : m_out(&out) {}
    explicit Builder(const FieldVisitor &visit, FieldDetail detail)
        : m_visit(&visit), m_layoutOnly(detail == FieldDetail::LayoutOnly)
    {
        m_field.layoutOnly = m_layoutOnly;
    }
    // The destructor hands over the last pending field. Copying is deleted because the pending
    // field and the visitor pointer belong to one pass.
    ~Builder() { flush(); }
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;

    // Names the fields that follow.
    void scope(const QString &scope, int table = 0, int rule = 0, qsizetype base = 0)
    {
        // Every following add takes this scope, table and rule, and lies at `base` plus its
        // relative offset.
        m_scope = scope;
        m_table = table;
        m_rule = rule;
        m_base = base;
    }
    void scope(Numbered kind, qsizetype n, int table, int rule, qsizetype base)
    {
        // In layout-only mode no name string is built at all.
        scope(m_layoutOnly ? QString() : numbered(kind, n), table, rule, base);
    }

    ImageField &add(int relative, int width, const QString &name, const char *element, FieldSource source,
                    std::uint32_t expected = 0, Format format = {}, std::uint32_t mask = 0xFFFFFFFFu)
    {
        // A new field begins, so the previous one is complete and is visited now.
        flush();
        if (m_layoutOnly)
            return layoutField(relative, width, source, expected, mask);
        // A visited field starts again from a blank one: assigned, not built
        // anew, which costs more than the field's own values.
        static const ImageField kBlank;
        // In list mode the new element is default-constructed, so from, sumFrom, holder and
        // stretch start unset. In visitor mode, assigning the blank field resets them.
        ImageField &f = m_out ? m_out->emplace_back() : (m_field = kBlank, m_field);
        m_pending = !m_out;
        f.scope = m_scope;
        f.name = name;
        f.element = QLatin1String(element);
        f.table = m_table;
        f.rule = m_rule;
        f.offset = m_base + relative;
        f.width = width;
        f.relative = relative;
        // The mask is cut to the width: the default 0xFFFFFFFF becomes 0xFF for a byte, while a
        // 0x7F mask stays 0x7F.
        f.mask = width == 1 ? (mask & 0xFFu) : width == 2 ? (mask & 0xFFFFu) : mask;
        f.source = source;
        f.expected = expected;
        f.format = std::move(format);
        return f;
    }

    ImageField &project(int relative, int width, const QString &name, const char *element, Format format = {},
                        std::uint32_t mask = 0xFFFFFFFFu)
    {
        // A project field has no expected value: any value is valid, so fieldContradictions skips
        // it.
        return add(relative, width, name, element, FieldSource::Project, 0, std::move(format), mask);
    }

    void zero(int from, int to) // from and to included
    {
        // zero(14, 23) is one 10-byte field named "bytes 14 to 23", and zero(5, 5) one named "byte
        // 5"; a layout-only stretch gets no name.
        if (m_layoutOnly) {
            add(from, to - from + 1, QString(), "", FieldSource::Zero).stretch = true;
            return;
        }
        // Hundreds of unused records share one stretch name: made once.
        const quint64 key = (quint64(quint32(from)) << 32) | quint32(to);
        auto name = m_zeroNames.constFind(key);
        if (name == m_zeroNames.cend())
            name = m_zeroNames.insert(key, from == to ? numbered(Numbered::Byte, from)
                                                      : QStringLiteral("bytes %1 to %2").arg(from).arg(to));
        // Named stretches get hexByte as their compact format.
        add(from, to - from + 1, *name, "", FieldSource::Zero, 0, hexByte).stretch = true;
    }

private:
    // The writer and the import visit thousands of fields per image and need
    // only where each lies and where the structure holds it: every one of
    // those members is set here, the strings are never touched.
    ImageField &layoutField(int relative, int width, FieldSource source, std::uint32_t expected, std::uint32_t mask)
    {
        // The reused field may still carry the last field's copy source, checksum start, holder or
        // stretch mark, so those go back to unset here.
        ImageField &f = m_field;
        m_pending = true;
        f.table = m_table;
        f.rule = m_rule;
        f.offset = m_base + relative;
        f.width = width;
        f.relative = relative;
        f.mask = width == 1 ? (mask & 0xFFu) : width == 2 ? (mask & 0xFFFFu) : mask;
        f.source = source;
        f.expected = expected;
        f.from = -1;
        f.sumFrom = -1;
        f.holder = {};
        f.stretch = false;
        return f;
    }

    // A visited field is handed over once the calls that complete it are done.
    void flush()
    {
        // Only visitor mode sets m_pending, so in list mode nothing is handed over.
        if (m_pending)
            (*m_visit)(m_field);
        m_pending = false;
    }

    QList<ImageField> *m_out = nullptr;
    const FieldVisitor *m_visit = nullptr;
    ImageField m_field;
    bool m_pending = false;
    bool m_layoutOnly = false;
    QString m_scope;
    int m_table = 0;
    int m_rule = 0;
    qsizetype m_base = 0;
    // One name per (from, to) range, kept for the builder's life.
    QHash<quint64, QString> m_zeroNames;
};

// ----------------------------------------------------------------- layout A

void fieldsA(const QByteArray &image, const ParsedImage &parsed, Builder &b)
{
    // Every offset follows from the shape's counts, not from the header bytes. With 2 read rules,
    // 1 write rule and 3 IDs, the ID list starts at 16 + 7 x 3 = 37, the bitmap at 40 and the
    // parameter section at 72. The header's four fields expect exactly these values.
    const LayoutAImage &a = parsed.a;
    const auto reads = std::uint32_t(a.readRules.size());
    const auto writes = std::uint32_t(a.writeRules.size());
    const auto ids = std::uint32_t(a.diagnosisIds.size());
    using enum RuleTable;
    const std::uint32_t idsAt = kLayoutAHeaderSize + kLayoutARuleSize * (reads + writes);
    const std::uint32_t bitmapAt = idsAt + ids;
    const std::uint32_t parametersAt = bitmapAt + kLayoutABitmapSize;
    b.scope(QStringLiteral("header"));
    b.add(0, 4, QStringLiteral("read rule list offset"), "", FieldSource::Derived, kLayoutAHeaderSize);
    b.add(4, 4, QStringLiteral("diagnosis ID list offset"), "", FieldSource::Derived, idsAt);
    b.add(8, 4, QStringLiteral("diagnosis bitmap offset"), "", FieldSource::Derived, bitmapAt);
    b.add(12, 4, QStringLiteral("parameter section offset"), "", FieldSource::Derived, parametersAt);

    // Read rule i lies at 16 + 7 x i with table 1 and rule i + 1. Its bytes are the slave ID, the
    // function, a 2-byte address, the points, the position and swap.
    for (std::uint32_t i = 0; i < reads; ++i) {
        b.scope(Numbered::ReadRule, i + 1, 1, int(i + 1), kLayoutAHeaderSize + kLayoutARuleSize * i);
        b.project(0, 1, QStringLiteral("slave ID"), "Slave_ID").heldBy(ruleField<ReadA, &LayoutAReadRule::slaveId>());
        b.project(1, 1, QStringLiteral("type"), "Type", readTypeName)
            .shows({}, QStringLiteral("function"), readFunctionText)
            .heldBy(ruleField<ReadA, &LayoutAReadRule::function>());
        b.project(2, 2, QStringLiteral("Modbus address"), "Address_Mod")
            .shows({}, QStringLiteral("address"))
            .heldBy(ruleField<ReadA, &LayoutAReadRule::address>());
        b.project(4, 1, QStringLiteral("points"), "NPoint").heldBy(ruleField<ReadA, &LayoutAReadRule::points>());
        b.project(5, 1, QStringLiteral("position"), "Address_Profi")
            .heldBy(ruleField<ReadA, &LayoutAReadRule::position>());
        b.project(6, 1, QStringLiteral("swap"), "Swap", onOff).heldBy(ruleField<ReadA, &LayoutAReadRule::swap>());
    }
    // Write rules follow all read rules and are numbered from 1 again. Their order differs from
    // the read rules: the address comes at +1 and the kind at +5.
    for (std::uint32_t i = 0; i < writes; ++i) {
        b.scope(Numbered::WriteRule, i + 1, 2, int(i + 1),
                kLayoutAHeaderSize + kLayoutARuleSize * (reads + i));
        b.project(0, 1, QStringLiteral("slave ID"), "Slave_ID").heldBy(ruleField<WriteA, &LayoutAWriteRule::slaveId>());
        b.project(1, 2, QStringLiteral("Modbus address"), "Address_Mod")
            .shows({}, QStringLiteral("address"))
            .heldBy(ruleField<WriteA, &LayoutAWriteRule::address>());
        b.project(3, 1, QStringLiteral("points"), "NPoint").heldBy(ruleField<WriteA, &LayoutAWriteRule::points>());
        b.project(4, 1, QStringLiteral("position"), "Address_Profi")
            .heldBy(ruleField<WriteA, &LayoutAWriteRule::position>());
        // Byte +5 holds two fields under the word "kind byte": the kind in the low 7 bits and the
        // force bit. Both are held by the one `kind` member, so readHeldFields merges each field's
        // bits into it, and put keeps the other field's bits when writing.
        b.project(5, 1, QStringLiteral("type"), "Type",
                  [](std::uint32_t k) {
                      return k == 1   ? QStringLiteral("coil status")
                             : k == 3 ? QStringLiteral("holding register")
                                      : QStringLiteral("kind %1").arg(k);
                  },
                  0x7F)
            .shows({}, {}, [](std::uint32_t k) {
                return QStringLiteral("%1 %2").arg(k).arg(k == 1   ? QStringLiteral("coil status")
                                                          : k == 3 ? QStringLiteral("holding register")
                                                                   : QStringLiteral("not a write kind"));
            })
            .heldBy(ruleField<WriteA, &LayoutAWriteRule::kind>())
            .word = QStringLiteral("kind byte");
        b.project(5, 1, QStringLiteral("force F15/F16"), "ForceF15F16", bitOnOff, kLayoutAForceMultipleBit)
            .shows({}, {}, [](std::uint32_t v) { return QStringLiteral("force F15/F16 %1").arg(v ? "yes" : "no"); })
            .heldBy(ruleField<WriteA, &LayoutAWriteRule::kind>())
            .word = QStringLiteral("kind byte");
        b.project(6, 1, QStringLiteral("swap"), "Swap", onOff).heldBy(ruleField<WriteA, &LayoutAWriteRule::swap>());
    }
    // Each ID is one byte with table 0 but rule i + 1, which entryIndex turns into the holder's
    // index i.
    for (std::uint32_t i = 0; i < ids; ++i) {
        b.scope(Numbered::DiagnosisId, i + 1, 0, int(i + 1), idsAt + i);
        b.project(0, 1, QString(), "ID").heldBy(diagnosisIdA());
    }
    // The bitmap is derived: each byte expects what diagnosisBitmap computes from the ID list, and
    // the bytes are named "byte 0" onward.
    const auto bitmap = a.diagnosisBitmap();
    b.scope(QStringLiteral("diagnosis bitmap"), 0, 0, bitmapAt);
    for (int i = 0; i < kLayoutABitmapSize; ++i)
        b.add(i, 1, numbered(Numbered::Byte, i), "", FieldSource::Derived, bitmap[i], hexByte);

    // Without a parameter section the table ends at the bitmap; the parameter holders would
    // otherwise dereference an empty optional.
    if (!a.parameters)
        return;
    b.scope(QStringLiteral("parameter"), 0, 0, parametersAt);
    const QStringList kProfibusBaudNames{"9600", "19200", "45.45K", "93.75K",  "187.5K",       "500K",
                                         "1.5M", "3.0M",  "6.0M",   "12M",     "Auto Baudrate"};
    // 254 in both places is what the reserved pair of start values compiles to.
    const ImageByteReader pr(image);
    // Both bytes must exist and both must be 254 before either start field shows the note.
    const bool pair = pr.has(parametersAt + 25, 2) && pr.u8(parametersAt + 25) == 254 && pr.u8(parametersAt + 26) == 254;
    const Format reservedPair = [pair](std::uint32_t v) {
        return QString::number(v) + (pair ? QStringLiteral(" (reserved pair)") : QString());
    };
    b.project(0, 1, QStringLiteral("Modbus baud rate"), "Ser_Baud", listed(kBaudNames))
        .shows(QStringLiteral("Ser_Baud"), QStringLiteral("Modbus baud rate index"), choice(kBaudNames))
        .heldBy(parameterA<&LayoutAParameters::modbusBaudIndex>());
    b.project(1, 1, QStringLiteral("parity"), "Ser_Par", listed({"none", "even", "odd"}))
        .shows(QStringLiteral("Ser_Par"), QStringLiteral("parity index"), choice({"none", "even", "odd"}))
        .heldBy(parameterA<&LayoutAParameters::parityIndex>());
    b.project(2, 2, QStringLiteral("Modbus time-out (ms)"), "Ser_TO")
        .shows(QStringLiteral("Ser_TO"), QStringLiteral("request time-out"), withUnit("ms"))
        .heldBy(parameterA<&LayoutAParameters::requestTimeoutMs>());
    b.project(4, 2, QStringLiteral("delay between requests (ms)"), "Ser_CD")
        .shows(QStringLiteral("Ser_CD"), QStringLiteral("delay between requests"), withUnit("ms"))
        .heldBy(parameterA<&LayoutAParameters::requestDelayMs>());
    b.project(6, 1, QStringLiteral("serial interface"), "Ser_Type", serialInterface)
        .shows(QStringLiteral("Ser_Type"), QStringLiteral("serial interface"), interfaceText)
        .heldBy(parameterA<&LayoutAParameters::serialInterface>());
    b.project(7, 1, QStringLiteral("framing"), "Ser_Prot", [](std::uint32_t v) {
         return v == 0 ? QStringLiteral("RTU") : v == 1 ? QStringLiteral("ASCII") : QString::number(v);
     }).shows(QStringLiteral("Ser_Prot"), QStringLiteral("framing"), [](std::uint32_t v) {
        return v == 0 ? QStringLiteral("0 (binary, RTU)") : v == 1 ? QStringLiteral("1 (ASCII)") : QString::number(v);
    }).heldBy(parameterA<&LayoutAParameters::framing>());
    b.project(8, 1, QStringLiteral("PROFIBUS ID device"), "Profi_ID")
        .shows(QStringLiteral("Profi_ID"), QStringLiteral("PROFIBUS station address"))
        .heldBy(parameterA<&LayoutAParameters::profibusAddress>());
    b.project(9, 1, QStringLiteral("PROFIBUS baud rate index"), "Profi_Baud")
        .shows(QStringLiteral("Profi_Baud"), QStringLiteral("PROFIBUS baud rate index"), choice(kProfibusBaudNames))
        .heldBy(parameterA<&LayoutAParameters::profibusBaudIndex>());
    b.project(10, 1, QStringLiteral("PROFIBUS bytes in"), "Profi_NB_IN")
        .shows(QStringLiteral("Profi_NB_IN"), QStringLiteral("input area size"), withUnit("bytes"))
        .heldBy(parameterA<&LayoutAParameters::inputAreaSize>());
    b.project(11, 1, QStringLiteral("PROFIBUS bytes out"), "Profi_NB_OUT")
        .shows(QStringLiteral("Profi_NB_OUT"), QStringLiteral("output area size"), withUnit("bytes"))
        .heldBy(parameterA<&LayoutAParameters::outputAreaSize>());
    // R, W and D have no holder, so writeImage writes them from the shape's counts, and the checks
    // compare them with those counts.
    b.add(12, 2, QStringLiteral("number of read rules"), "", FieldSource::Derived, reads)
        .shows(QStringLiteral("R"), QStringLiteral("read rules"));
    b.add(14, 2, QStringLiteral("number of write rules"), "", FieldSource::Derived, writes)
        .shows(QStringLiteral("W"), QStringLiteral("write rules"));
    b.project(16, 1, QStringLiteral("write type"), "Ser_Write_Mode", listed({"on change", "cyclic"}))
        .shows(QStringLiteral("Ser_Write_Mode"), QStringLiteral("write mode"), choice({"write on change", "cyclic write"}))
        .heldBy(parameterA<&LayoutAParameters::writeMode>());
    b.project(17, 1, QStringLiteral("error/diagnosis for Modbus slaves"), "Profi_Enable_Error", onOff)
        .shows(QStringLiteral("Profi_Enable_Error"), QStringLiteral("report the slaves' state"), flagText)
        .heldBy(parameterA<&LayoutAParameters::reportSlaveState>());
    b.project(18, 1, QStringLiteral("continuous errors"), "Profi_Num_Cont_Err")
        .shows(QStringLiteral("Profi_Num_Cont_Err"), QStringLiteral("errors before a slave is in error"))
        .heldBy(parameterA<&LayoutAParameters::errorsBeforeSlaveFault>());
    b.project(19, 1, QStringLiteral("PROFIBUS diagnosis"), "Profi_Enable_Diagnosis", onOff)
        .shows(QStringLiteral("Profi_Enable_Diagnosis"), QStringLiteral("slaves' state in the diagnosis"), flagText)
        .heldBy(parameterA<&LayoutAParameters::slaveStateInDiagnosis>());
    b.project(20, 1, QStringLiteral("cancel data"), "Profi_Enable_Cancel_Data", onOff)
        .shows(QStringLiteral("Profi_Enable_Cancel_Data"), QStringLiteral("clear the data of a slave in error"), flagText)
        .heldBy(parameterA<&LayoutAParameters::clearDataOfFaultySlave>());
    b.add(21, 1, QStringLiteral("number of diagnosis IDs"), "", FieldSource::Derived, ids)
        .shows(QStringLiteral("D"), QStringLiteral("diagnosis IDs"));
    b.project(22, 1, QStringLiteral("diagnosis to zero"), "Profi_Diagnosis_Zero", onOff)
        .shows(QStringLiteral("Profi_Diagnosis_Zero"), QStringLiteral("diagnosis data to zero"), flagText)
        .heldBy(parameterA<&LayoutAParameters::diagnosisToZero>());
    b.project(23, 1, QStringLiteral("stop bits"), "Ser_StopBits", listed({"1", "2"}))
        .shows(QStringLiteral("Ser_StopBits"), QStringLiteral("stop bits index"), choice({"one", "two"}))
        .heldBy(parameterA<&LayoutAParameters::stopBitsIndex>());
    b.project(24, 1, QStringLiteral("asynchronous request"), "Profi_Enable_Async_Mod_Req", onOff)
        .shows(QStringLiteral("Profi_Enable_Async_Mod_Req"), QStringLiteral("asynchronous request"), flagText)
        .heldBy(parameterA<&LayoutAParameters::asyncRequestEnabled>());
    b.project(25, 1, QStringLiteral("asynchronous start byte in"), "Profi_Async_Req_Start_IN")
        .shows(QStringLiteral("Profi_Async_Req_Start_IN"), QStringLiteral("asynchronous request in the input area"), reservedPair)
        .heldBy(parameterA<&LayoutAParameters::asyncRequestStartIn>());
    b.project(26, 1, QStringLiteral("asynchronous start byte out"), "Profi_Async_Req_Start_OUT")
        .shows(QStringLiteral("Profi_Async_Req_Start_OUT"), QStringLiteral("asynchronous request in the output area"), reservedPair)
        .heldBy(parameterA<&LayoutAParameters::asyncRequestStartOut>());
    b.project(27, 1, QStringLiteral("delete Modbus data on PROFIBUS error"), "Del_Modbus_on_PROFI_error", onOff)
        .shows(QStringLiteral("Del_Modbus_on_PROFI_error"), QStringLiteral("clear the Modbus data while PROFIBUS is in error"), flagText)
        .heldBy(parameterA<&LayoutAParameters::clearModbusOnProfibusError>());
    b.project(28, 1, QStringLiteral("Modbus only while PROFIBUS is active"), "Ser_Enable_Modbus_PROFIBUS_Active", onOff)
        .shows(QStringLiteral("Ser_Enable_Modbus_PROFIBUS_Active"), QStringLiteral("Modbus only while PROFIBUS is active"),
               flagText)
        .heldBy(parameterA<&LayoutAParameters::modbusOnlyWhileProfibusActive>());
    // With RTU framing the data bits are not read from the project: always 8.
    const ImageByteReader r(image);
    // The table depends on the image here. When the framing byte at +7 is 0, data bits are a fixed
    // 8 that the checks compare against; otherwise they are a project value.
    if (r.has(parametersAt + 7, 1) && r.u8(parametersAt + 7) == 0)
        b.add(29, 1, QStringLiteral("data bits"), "", FieldSource::Fixed, 8)
            .shows(QStringLiteral("Ser_DataBits"), QStringLiteral("data bits"))
                .heldBy(parameterA<&LayoutAParameters::dataBits>());
    else
        b.project(29, 1, QStringLiteral("data bits"), "Ser_DataBits")
            .shows(QStringLiteral("Ser_DataBits"), QStringLiteral("data bits"))
                .heldBy(parameterA<&LayoutAParameters::dataBits>());
    b.project(30, 1, QStringLiteral("copy diagnosis into data"), "Profi_Diagnosis_Copy_Array", onOff)
        .shows(QStringLiteral("Profi_Diagnosis_Copy_Array"), QStringLiteral("copy the diagnosis into the input area"), flagText)
        .heldBy(parameterA<&LayoutAParameters::copyDiagnosisToInput>());
    b.project(31, 2, QStringLiteral("copy diagnosis position"), "Profi_Diagnosis_Copy_Array_Position")
        .shows(QStringLiteral("Profi_Diagnosis_Copy_Array_Position"), QStringLiteral("position of that copy"))
        .heldBy(parameterA<&LayoutAParameters::copyDiagnosisPosition>());
}

// ----------------------------------------------------------------- layout B

std::uint32_t byteCountOf(std::uint32_t function, std::uint32_t points)
{
    // Coils and inputs (functions 1 and 2) take one byte per 8 points, rounded up, so 10 points
    // give 2. Every other function takes two bytes per point, kept to one byte, so 130 points give
    // 260, which becomes 4.
    return (function == 1 || function == 2) ? (points + 7) / 8 : (2 * (points % 256)) % 256;
}

// The fields of a read or a write record: both tables lay their records out alike.
template <RuleTable Table>
void ruleFieldsB(Builder &b, const QByteArray &image, qsizetype at)
{
    // Write records take on-change from the project and expect a byte count of 0. Read records
    // must hold 0 in the on-change bit.
    constexpr bool write = Table == RuleTable::WriteB;
    const ImageByteReader r(image);
    b.project(0, 2, QStringLiteral("position"), "Address_Profi").heldBy(ruleField<Table, &LayoutBRule::position>());
    b.project(2, 2, QStringLiteral("start bit"), "Bit").heldBy(ruleField<Table, &LayoutBRule::startBit>());
    b.project(4, 4, QStringLiteral("poll time (ms)"), "PollTime")
        .shows({}, QStringLiteral("poll time"), withUnit("ms"))
        .heldBy(ruleField<Table, &LayoutBRule::pollTimeMs>());
    b.project(8, 1, QStringLiteral("slave ID"), "Slave_ID").heldBy(ruleField<Table, &LayoutBRule::slaveId>());
    b.project(9, 1, QStringLiteral("Modbus function"), "Type")
        .shows({}, QStringLiteral("function"), functionTextB)
        .heldBy(ruleField<Table, &LayoutBRule::function>());
    b.project(10, 2, QStringLiteral("Modbus address"), "Address_Mod")
        .shows({}, QStringLiteral("address"))
        .heldBy(ruleField<Table, &LayoutBRule::address>());
    b.project(12, 2, QStringLiteral("points"), "NPoint").heldBy(ruleField<Table, &LayoutBRule::points>());
    b.zero(14, 23);
    b.project(24, 4, QStringLiteral("max error"), "MaxError")
        .shows({}, QStringLiteral("max errors"))
        .heldBy(ruleField<Table, &LayoutBRule::maxErrors>());
    // A read record's byte count is expected to match byteCountOf of this record's own function
    // byte (+9) and points (+12), so the count is checked against the record it sits in.
    b.zero(28, 29);
    // The record keeps the byte count and the whole flags byte as the
    // compiler made them; the table says what a project's image holds there.
    b.add(30, 1, QStringLiteral("byte count"), "", FieldSource::Derived,
          write ? 0 : byteCountOf(r.u8(at + 9), r.u16(at + 12)))
        .heldBy(ruleField<Table, &LayoutBRule::byteCount>());
    // The flags byte: show-image names its set bits, the on-change bit first.
    const QString flags = QStringLiteral("flags");
    // The four flag fields share byte +31 under the word "flags" and all hold the one `flags`
    // member. Their masks split the byte; the last field covers every bit except on-change and
    // swap, and must be zero.
    const FieldHolder flagByte = ruleField<Table, &LayoutBRule::flags>();
    if (write)
        b.project(31, 1, QStringLiteral("on change"), "OnChange", bitOnOff, kLayoutBFlagWriteOnChange)
            .shows({}, {}, whenSet("write on change"))
            .heldBy(flagByte)
            .word = flags;
    else
        b.add(31, 1, QStringLiteral("on change"), "", FieldSource::Zero, 0, bitOnOff, kLayoutBFlagWriteOnChange)
            .shows({}, {}, whenSet("write on change"))
            .heldBy(flagByte)
            .word = flags;
    b.project(31, 1, QStringLiteral("swap"), "Swap", bitOnOff, kLayoutBFlagSwap)
        .shows({}, {}, whenSet("swap"))
        .heldBy(flagByte)
        .word = flags;
    b.add(31, 1, QStringLiteral("other flag bits"), "", FieldSource::Zero, 0, hexByte,
          0xFFu & ~std::uint32_t(kLayoutBFlagSwap | kLayoutBFlagWriteOnChange))
        .shows({}, {}, whenSet("undefined bits"))
        .heldBy(flagByte)
        .word = flags;
}

void fieldsB(const QByteArray &image, const ParsedImage &parsed, Builder &b)
{
    using namespace layoutb;
    // Every record of the table is walked. The first `reads` are read rules (table 1). The next
    // ones are write rules (table 2, numbered from 1 again, so record k = reads is write rule 1).
    // The rest are unused records with table 0 and rule 0, one zero stretch each.
    const qsizetype reads = parsed.bReads.size();
    const qsizetype used = reads + parsed.bWrites.size();
    for (qsizetype k = 0; k < kLayoutBRuleCount; ++k) {
        const qsizetype at = k * kLayoutBRuleSize;
        if (k < reads) {
            b.scope(Numbered::ReadRule, k + 1, 1, int(k + 1), at);
            ruleFieldsB<RuleTable::ReadB>(b, image, at);
        } else if (k < used) {
            b.scope(Numbered::WriteRule, k - reads + 1, 2, int(k - reads + 1), at);
            ruleFieldsB<RuleTable::WriteB>(b, image, at);
        } else {
            b.scope(Numbered::RuleRecord, k + 1, 0, 0, at);
            b.zero(0, kLayoutBRuleSize - 1);
        }
    }

    // The parameter block starts right after the rule table, and every relative offset below is
    // counted from there.
    const qsizetype base = kLayoutBRuleTableSize;
    const ImageByteReader r(image);
    const QStringList parityNames{"none", "odd", "even"};
    b.scope(QStringLiteral("parameter"), 0, 0, base);
    // The fixed values and the copies come from the block's lists.
    // show-image prints a fixed value as "+0 fixed: 125000", a copy by its name.
    auto fixed = [&](int offset, const QString &name, const QString &shown = QStringLiteral("fixed")) {
        // Adds the kFixedValues entry at this offset, with its width and value from that list; an
        // offset the list lacks adds nothing.
        for (const FixedValue &f : kFixedValues) {
            if (f.offset == offset)
                b.add(f.offset, f.width, name, "", FieldSource::Fixed, f.value).shows({}, shown);
        }
    };
    auto copy = [&](int offset, const QString &name, Format format = {}) {
        // A copy's expected value is what this image holds at the original's place, read as 2 or 4
        // bytes by the copy's width. `from` keeps that place as a file offset, so writeImage can
        // copy the original once it is written.
        for (const CopiedField &c : kCopiedFields) {
            if (c.offset == offset)
                b.add(c.offset, c.width, name, "", FieldSource::Copy,
                      c.width == 2 ? r.u16(base + c.original) : r.u32(base + c.original), std::move(format))
                    .shows({}, name)
                    .from = base + c.original;
        }
    };
    fixed(kFixed125000, QStringLiteral("fixed value at +0"));
    // The bytes between named fields are zero stretches, named by their offsets inside the block.
    b.zero(4, 11);
    b.project(kBaud, 4, QStringLiteral("Modbus baud rate"), "Ser_Baud")
        .shows(QStringLiteral("Ser_Baud"), QStringLiteral("Modbus baud rate"))
        .heldBy(parameterB<&LayoutBParameters::modbusBaud>());
    fixed(kDataBits, QStringLiteral("data bits"), QStringLiteral("data bits"));
    b.project(kParity, 2, QStringLiteral("parity"), "Ser_Par", listed(parityNames))
        .shows(QStringLiteral("Ser_Par"), QStringLiteral("parity"), [](std::uint32_t v) {
            return v == 0   ? QStringLiteral("0 (none)")
                   : v == 1 ? QStringLiteral("1 (odd)")
                   : v == 2 ? QStringLiteral("2 (even)")
                            : QStringLiteral("%1 (not a parity)").arg(v);
        })
        .heldBy(parameterB<&LayoutBParameters::parity>());
    b.project(kStopBits, 4, QStringLiteral("stop bits"), "Ser_StopBits", [](std::uint32_t v) {
         return v == 0 ? QStringLiteral("1") : v == 2 ? QStringLiteral("2") : QStringLiteral("index %1").arg(v);
     }).shows(QStringLiteral("Ser_StopBits"), QStringLiteral("stop bits"), [](std::uint32_t v) {
        return v == 0   ? QStringLiteral("0 (one)")
               : v == 2 ? QStringLiteral("2 (two)")
                        : QStringLiteral("%1 (not a stop-bit setting)").arg(v);
    })
        .heldBy(parameterB<&LayoutBParameters::stopBits>());
    b.zero(24, 31);
    b.project(kTimeout, 4, QStringLiteral("Modbus time-out (ms)"), "Ser_TO")
        .shows(QStringLiteral("Ser_TO"), QStringLiteral("request time-out"), withUnit("ms"))
        .heldBy(parameterB<&LayoutBParameters::requestTimeoutMs>());
    b.project(kDelay, 4, QStringLiteral("delay between requests (ms)"), "Ser_CD")
        .shows(QStringLiteral("Ser_CD"), QStringLiteral("delay between requests"), withUnit("ms"))
        .heldBy(parameterB<&LayoutBParameters::requestDelayMs>());
    // IP address, mask and gateway keep their bytes in file order, and dotted prints them in that
    // same order.
    b.project(kIp, 4, QStringLiteral("IP address"), "Ethernet_IP", dotted)
        .shows(QStringLiteral("Ethernet_IP"), QStringLiteral("IP address"), dotted)
        .heldBy(fourBytesB<&LayoutBParameters::ipAddress>());
    b.project(kMask, 4, QStringLiteral("subnet mask"), "Ethernet_SM", dotted)
        .shows(QStringLiteral("Ethernet_SM"), QStringLiteral("subnet mask"), dotted)
        .heldBy(fourBytesB<&LayoutBParameters::subnetMask>());
    b.project(kGateway, 4, QStringLiteral("gateway"), "Ethernet_GAT", dotted)
        .shows(QStringLiteral("Ethernet_GAT"), QStringLiteral("default gateway"), dotted)
        .heldBy(fourBytesB<&LayoutBParameters::gateway>());
    fixed(kFixed10000, QStringLiteral("fixed value at +52"));
    fixed(kFixed10001a, QStringLiteral("fixed value at +54"));
    fixed(kFixed10001b, QStringLiteral("fixed value at +56"));
    // The options word holds three project bits plus a remainder that must be zero. All four share
    // the word "option bits" and the one `options` member.
    const QString options = QStringLiteral("option bits");
    b.project(kOptions, 2, QStringLiteral("Modbus only while PROFIBUS is active"), "Ser_Enable_Modbus_PROFIBUS_Active",
              bitOnOff, kOptionModbusOnlyWhileProfibusActive)
        .shows({}, {}, whenSet("Modbus only while PROFIBUS is active"))
        .heldBy(parameterB<&LayoutBParameters::options>())
        .word = options;
    b.project(kOptions, 2, QStringLiteral("slaves' state in the PROFIBUS diagnosis"), "Profi_Enable_Diagnosis",
              bitOnOff, kOptionSlaveStateInDiagnosis)
        .shows({}, {}, whenSet("slaves' state in the diagnosis"))
        .heldBy(parameterB<&LayoutBParameters::options>())
        .word = options;
    b.project(kOptions, 2, QStringLiteral("asynchronous request"), "Profi_Enable_Async_Mod_Req", bitOnOff,
              kOptionAsyncRequest)
        .shows({}, {}, whenSet("asynchronous request"))
        .heldBy(parameterB<&LayoutBParameters::options>())
        .word = options;
    b.add(kOptions, 2, QStringLiteral("other option bits"), "", FieldSource::Zero, 0, hexWord,
          0xFFFFu & ~std::uint32_t(kOptionModbusOnlyWhileProfibusActive | kOptionSlaveStateInDiagnosis
                                   | kOptionAsyncRequest))
        .shows({}, {}, whenSet("undefined bits"))
        .heldBy(parameterB<&LayoutBParameters::options>())
        .word = options;
    copy(kBaudCopy, QStringLiteral("Modbus baud rate (copy)"));
    fixed(kDataBitsCopy, QStringLiteral("data bits (copy)"), QStringLiteral("data bits (copy)"));
    copy(kParityCopy, QStringLiteral("parity (copy)"), listed(parityNames));
    copy(kStopBitsCopy, QStringLiteral("stop bits (copy)"));
    // Derived from the shape: read records plus write records.
    b.add(kRulesInUse, 4, QStringLiteral("rule records in use"), "", FieldSource::Derived, std::uint32_t(used));
    b.zero(76, 96);
    b.project(kSerialInterface, 1, QStringLiteral("serial interface"), "Ser_Type", serialInterface)
        .shows(QStringLiteral("Ser_Type"), QStringLiteral("serial interface"), interfaceText)
        .heldBy(parameterB<&LayoutBParameters::serialInterface>());
    b.zero(98, 115);
    b.project(kOutputSize, 4, QStringLiteral("PROFIBUS bytes out"), "Profi_NB_OUT")
        .shows(QStringLiteral("Profi_NB_OUT"), QStringLiteral("output area size"), withUnit("bytes"))
        .heldBy(parameterB<&LayoutBParameters::outputAreaSize>());
    b.project(kInputSize, 4, QStringLiteral("PROFIBUS bytes in"), "Profi_NB_IN")
        .shows(QStringLiteral("Profi_NB_IN"), QStringLiteral("input area size"), withUnit("bytes"))
        .heldBy(parameterB<&LayoutBParameters::inputAreaSize>());
    b.zero(124, 128);
    b.project(kProfibusAddress, 1, QStringLiteral("PROFIBUS ID device"), "Profi_ID")
        .shows(QStringLiteral("Profi_ID"), QStringLiteral("PROFIBUS station address"))
        .heldBy(parameterB<&LayoutBParameters::profibusAddress>());
    b.zero(130, 195);
    fixed(kFixed409600, QStringLiteral("fixed value at +196"));
    b.zero(200, 299);
    b.project(kRequestState, 4, QStringLiteral("state of the Modbus requests"), "Profi_Enable_Error_Address",
              [](std::uint32_t v) {
                  // 0 means not reported and all ones means in the PROFIBUS diagnosis; any other
                  // value is a byte of the input area.
                  return v == 0             ? QStringLiteral("not reported")
                         : v == 0xFFFFFFFFu ? QStringLiteral("in the PROFIBUS diagnosis")
                                            : QStringLiteral("at byte %1").arg(v);
              })
        .shows({}, QStringLiteral("state of the Modbus requests"), [](std::uint32_t v) {
            return v == 0             ? QStringLiteral("0 (not reported)")
                   : v == 0xFFFFFFFFu ? QStringLiteral("0xFFFFFFFF (in the PROFIBUS diagnosis)")
                                      : QStringLiteral("%1 (byte of the input area)").arg(v);
        })
        .heldBy(parameterB<&LayoutBParameters::requestState>());
    b.zero(304, 311);
    b.project(kGatewayUnused, 4, QStringLiteral("default gateway used"), "Ethernet_EN_GAT", [](std::uint32_t v) {
         // 0 means the gateway is used and all ones that it is not; any other value prints dotted.
         return v == 0 ? QStringLiteral("on") : v == 0xFFFFFFFFu ? QStringLiteral("off") : dotted(v);
     }).shows({}, QStringLiteral("Ethernet_EN_GAT"), [](std::uint32_t v) {
        return fileBytes(v) + (v == 0             ? QStringLiteral(" (gateway used)")
                               : v == 0xFFFFFFFFu ? QStringLiteral(" (gateway not used)")
                                                  : QStringLiteral(" (neither)"));
    })
        .heldBy(fourBytesB<&LayoutBParameters::gatewayUnused>());
    b.zero(316, 591);
    b.project(kAsyncIn, 4, QStringLiteral("asynchronous start byte in"), "Profi_Async_Req_Start_IN")
        .shows(QStringLiteral("Profi_Async_Req_Start_IN"), QStringLiteral("asynchronous request in the input area"))
        .heldBy(parameterB<&LayoutBParameters::asyncRequestStartIn>());
    b.project(kAsyncOut, 4, QStringLiteral("asynchronous start byte out"), "Profi_Async_Req_Start_OUT")
        .shows(QStringLiteral("Profi_Async_Req_Start_OUT"), QStringLiteral("asynchronous request in the output area"))
        .heldBy(parameterB<&LayoutBParameters::asyncRequestStartOut>());
    b.zero(600, kChecksum - 1);
    // The expected checksum comes from this image's block when the image holds all of it, else 0.
    // sumFrom marks the field as the checksum for writeImage, which sums the bytes from `base` up
    // to the checksum itself.
    const std::uint32_t sum = r.has(base, kLayoutBParameterSize) ? layoutBChecksum(image.constData() + base) : 0;
    b.add(kChecksum, 4, QStringLiteral("checksum"), "", FieldSource::Derived, sum)
        .shows({}, QStringLiteral("checksum"), [sum](std::uint32_t v) {
            return QStringLiteral("%1 (%2), ").arg(v).arg(hexDigits(v, 8))
                   + (v == sum ? QStringLiteral("correct") : QStringLiteral("WRONG, the bytes add up to %1").arg(sum));
        })
        .sumFrom = base;
}

QString fieldNameOf(const ImageField &f)
{
    // Diagnosis IDs have no name, so their scope alone names them, e.g. "diagnosis ID 3".
    return f.name.isEmpty() ? f.scope : f.scope + QLatin1Char(' ') + f.name;
}

} // namespace

// Full detail, into a list: each field keeps its own strings, formats and holder.
QList<ImageField> imageFields(const QByteArray &image, const ParsedImage &parsed)
{
    QList<ImageField> out;
    // Fields are large; growing the list step by step copies them again and
    // again, and the comparison builds tables for thousands of images.
    out.reserve(parsed.layout == ImageLayout::A
                    ? 16 + 8 * (parsed.a.readRules.size() + parsed.a.writeRules.size()) + parsed.a.diagnosisIds.size() + 64
                    : 16 * (parsed.bReads.size() + parsed.bWrites.size()) + kLayoutBRuleCount + 128);
    Builder b(out);
    if (parsed.layout == ImageLayout::A)
        fieldsA(image, parsed, b);
    else
        fieldsB(image, parsed, b);
    return out;
}

// Fields reach `visit` one at a time, each complete; the builder's destructor delivers the last
// before this returns. The visitor gets a reference to a reused field that changes after the call,
// so it must copy whatever it keeps.
void visitImageFields(const QByteArray &image, const ParsedImage &parsed, const FieldVisitor &visit,
                      FieldDetail detail)
{
    Builder b(visit, detail);
    if (parsed.layout == ImageLayout::A)
        fieldsA(image, parsed, b);
    else
        fieldsB(image, parsed, b);
}

namespace {

int entryIndex(const ImageField &f)
{
    // Rule numbers are 1-based. Fields with rule 0 (header, bitmap, parameters) get index 0, which
    // the parameter holders ignore.
    return f.rule > 0 ? f.rule - 1 : 0;
}

// The little-endian word of 1, 2 or 4 bytes at `offset`, all its bits.
std::uint32_t wordAt(const QByteArray &image, qsizetype offset, int width)
{
    // Little-endian, with no bounds check: offset + width must lie inside the image.
    std::uint32_t word = 0;
    for (int i = 0; i < width; ++i)
        word |= std::uint32_t(static_cast<std::uint8_t>(image[offset + i])) << (8 * i);
    return word;
}

// Writes the field's bits of `v`; the other bits of its word stay as they are.
void put(QByteArray &image, const ImageField &f, std::uint32_t v)
{
    // For a kind byte 0x85, mask 0x7F and v 3: (0x85 & 0x80) | 3 = 0x83, so the force bit outside
    // the mask survives.
    const std::uint32_t word = (wordAt(image, f.offset, f.width) & ~f.mask) | (v & f.mask);
    char *at = image.data() + f.offset;
    for (int i = 0; i < f.width; ++i)
        at[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
}

std::uint32_t byteSum(const QByteArray &image, qsizetype from, qsizetype to)
{
    // Sums the unsigned bytes in [from, to), wrapping modulo 2^32.
    std::uint32_t sum = 0;
    for (qsizetype i = from; i < to; ++i)
        sum += static_cast<std::uint8_t>(image[i]);
    return sum;
}

} // namespace

ParsedImage imageShape(const LayoutAImage &image)
{
    ParsedImage shape;
    shape.layout = ImageLayout::A;
    // The length is the serialized size the LayoutAImage reports.
    shape.length = int(image.size());
    shape.a = image;
    return shape;
}

ParsedImage imageShape(const LayoutBImage &image)
{
    ParsedImage shape;
    shape.layout = ImageLayout::B;
    // Always the full layout B size. The parameter block is taken whole, and the records go
    // through splitLayoutBRecords into the shape's record lists.
    shape.length = kLayoutBImageSize;
    shape.b = image.parameters;
    // The table has 512 records; the compiler never hands over more.
    splitLayoutBRecords(image.rules.first(std::min<qsizetype>(image.rules.size(), kLayoutBRuleCount)), shape);
    return shape;
}

QByteArray writeImage(const ParsedImage &shape)
{
    // The image starts as zeros at its final size. The table is then visited with layout members
    // only.
    QByteArray out(shape.layout == ImageLayout::A ? shape.a.size() : qsizetype(kLayoutBImageSize), '\0');
    // The table of a blank image of this shape: what it computes from the
    // shape (offsets, counts, the bitmap) holds; what it reads from the bytes
    // (copies, the checksum) is taken once the bytes it reads are written.
    QList<ImageField> copies;
    QList<ImageField> checksums;
    visitImageFields(out, shape, [&](const ImageField &f) {
        // Zero fields of four bytes or fewer without a holder match no branch below, so they too
        // stay 0.
        if (f.width > 4)
            return; // a zero stretch: the image starts as zeros
        // A holder wins over an expected value. The read records' byte count and the data bits of
        // an RTU section are held, so they take the shape's values.
        if (f.holder)
            put(out, f, f.holder.get(shape, entryIndex(f)));
        else if (f.source == FieldSource::Fixed || (f.source == FieldSource::Derived && f.sumFrom < 0))
            put(out, f, f.expected);
        else if (f.source == FieldSource::Copy)
            copies.append(f);
        else if (f.sumFrom >= 0)
            checksums.append(f);
    }, FieldDetail::LayoutOnly);
    // Copies go in before checksums, so a checksum over their bytes sees them.
    for (const ImageField &f : copies)
        put(out, f, wordAt(out, f.from, f.width));
    for (const ImageField &f : checksums)
        put(out, f, byteSum(out, f.sumFrom, f.offset));
    return out;
}

QByteArray serializeImage(const LayoutAImage &image)
{
    return writeImage(imageShape(image));
}

QByteArray serializeImage(const LayoutBImage &image)
{
    return writeImage(imageShape(image));
}

QByteArray serializeParameterBlock(const LayoutBImage &image)
{
    // The parameter block alone: the serialized image from the end of the rule table on.
    return serializeImage(image).mid(kLayoutBRuleTableSize);
}

void readHeldFields(const QByteArray &image, ParsedImage &shape)
{
    // The shape must already have the image's counts and, on layout A, its parameter section,
    // since the holders index into it. A field past the image's end contributes no bits.
    visitImageFields(image, shape, [&](const ImageField &f) {
        if (!f.holder)
            return;
        const int i = entryIndex(f);
        // Only the field's bits change in the member. After the kind field sets the low 7 bits,
        // the force field adds its bit without clearing them.
        f.holder.set(shape, i, (f.holder.get(shape, i) & ~f.mask) | f.value(image));
    }, FieldDetail::LayoutOnly);
}

// Every field whose value the rest of the image contradicts: a fixed value
// changed, a copy that disagrees, a byte that must be 0, a count or
// checksum that does not add up.
QStringList fieldContradictions(const QByteArray &image, const ParsedImage &parsed)
{
    // Uses full detail, so scopes and names are set for the messages. The image must hold every
    // byte of the parsed shape, since stretch bytes are indexed directly. Copies and the checksum
    // expect values computed from this same image; counts, offsets and the bitmap expect values
    // computed from the shape.
    QStringList lines;
    visitImageFields(image, parsed, [&](const ImageField &f) {
        if (f.source == FieldSource::Project)
            return;
        // Only stretches wider than four bytes are checked byte by byte; a narrow one, such as
        // bytes 28 to 29, is compared as one value with 0.
        if (f.source == FieldSource::Zero && f.width > 4) {
            for (int k = 0; k < f.width; ++k) {
                const auto b = static_cast<std::uint8_t>(image[f.offset + k]);
                if (b != 0)
                    lines << QStringLiteral("offset %1 (%2, byte %3): %4 in the image, 0x00 in every project's image")
                                 .arg(f.offset + k)
                                 .arg(f.scope)
                                 .arg(f.relative + k)
                                 .arg(hexByte(b));
            }
            return;
        }
        const std::uint32_t v = f.value(image);
        // For example: "offset 12 (header parameter section offset): 80 in the image, 72 in a
        // project's image with these other bytes".
        if (v != f.expected)
            lines << QStringLiteral("offset %1 (%2): %3 in the image, %4 in a project's image with these other bytes")
                         .arg(f.offset)
                         .arg(fieldNameOf(f), f.shown(v), f.shown(f.expected));
    });
    return lines;
}

} // namespace sintaro
