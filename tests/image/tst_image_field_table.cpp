// The table of fields is the one description of both layouts: the writer
// writes through it and the import reads through it. For images of many
// shapes, every byte must belong to exactly one field (or to one word
// shared by flag fields whose masks split it), every field a project sets
// must be held by the structure (else the writer would leave it at 0), the
// fields visited for their place only (as the writer and the import visit
// them) must be the table's, the written image must agree with its own
// table, and reading it back must give the structure that writes the same
// bytes again.
#include "TestSupport.h"

#include "image/ImageFields.h"
#include "image/ImageParse.h"
#include "image/ImageLayouts.h"

#include <QTest>

#include <map>

Q_DECLARE_METATYPE(sintaro::ParsedImage)

using namespace sintaro;

namespace {

LayoutAImage layoutA(int reads, int writes, int ids, bool parameters, bool ascii)
{
    LayoutAImage a;
    for (int i = 0; i < reads; ++i)
        a.readRules.append({std::uint8_t(1 + i % 247), std::uint8_t(1 + i % 4), std::uint16_t(1000 + 7 * i),
                            std::uint8_t(1 + i % 120), std::uint8_t(i), std::uint8_t(i % 2)});
    for (int i = 0; i < writes; ++i)
        a.writeRules.append({std::uint8_t(1 + i % 247), std::uint16_t(40000 + 3 * i), std::uint8_t(1 + i % 100),
                             std::uint8_t(243 - i % 244), std::uint8_t(i % 3 == 0 ? 1 : 0x83), std::uint8_t(i % 2)});
    for (int i = 0; i < ids; ++i)
        a.diagnosisIds.append(std::uint8_t(1 + (i * 37) % 255));
    if (parameters) {
        LayoutAParameters p;
        p.modbusBaudIndex = 5;
        p.parityIndex = 2;
        p.requestTimeoutMs = 1234;
        p.requestDelayMs = 56;
        p.serialInterface = 1;
        p.framing = ascii ? 1 : 0;
        p.dataBits = ascii ? 7 : 8;
        p.profibusAddress = 17;
        p.profibusBaudIndex = 10;
        p.inputAreaSize = 200;
        p.outputAreaSize = 100;
        p.writeMode = 1;
        p.reportSlaveState = 1;
        p.errorsBeforeSlaveFault = 9;
        p.stopBitsIndex = 1;
        p.asyncRequestEnabled = 1;
        p.asyncRequestStartIn = 4;
        p.asyncRequestStartOut = 6;
        p.copyDiagnosisToInput = 1;
        p.copyDiagnosisPosition = 300;
        a.parameters = p;
    }
    return a;
}

LayoutBImage layoutB(int reads, int writes)
{
    LayoutBImage b;
    for (int i = 0; i < reads + writes; ++i) {
        LayoutBRule r;
        const bool write = i >= reads;
        r.position = std::uint16_t(i * 2);
        r.startBit = std::uint16_t(i % 8);
        r.pollTimeMs = std::uint32_t(100000 + i);
        r.slaveId = std::uint8_t(1 + i % 247);
        r.function = write ? (i % 2 ? 16 : 5) : std::uint8_t(1 + i % 4);
        r.address = std::uint16_t(30000 + i);
        r.points = std::uint16_t(1 + i % 60);
        r.maxErrors = std::uint32_t(i % 5);
        r.byteCount = write ? 0 : (r.function <= 2 ? std::uint8_t((r.points + 7) / 8) : std::uint8_t(2 * r.points));
        r.flags = std::uint8_t((i % 3 == 0 ? kLayoutBFlagSwap : 0) | (write && i % 2 ? kLayoutBFlagWriteOnChange : 0));
        b.rules.append(r);
    }
    LayoutBParameters &p = b.parameters;
    p.modbusBaud = 38400;
    p.parity = 2;
    p.stopBits = 2;
    p.requestTimeoutMs = 70000;
    p.requestDelayMs = 20;
    p.ipAddress = {10, 1, 2, 3};
    p.options = layoutb::kOptionAsyncRequest | layoutb::kOptionModbusOnlyWhileProfibusActive;
    p.serialInterface = 1;
    p.outputAreaSize = 244;
    p.inputAreaSize = 243;
    p.profibusAddress = 125;
    p.requestState = 0xFFFFFFFFu;
    p.asyncRequestStartIn = 9;
    p.asyncRequestStartOut = 11;
    return b;
}

QString where(const QList<ImageField> &fields, qsizetype offset)
{
    QStringList names;
    for (const ImageField &f : fields) {
        if (offset >= f.offset && offset < f.offset + f.width)
            names << f.key();
    }
    return QStringLiteral("byte %1 (%2)").arg(offset).arg(names.join(QStringLiteral(", ")));
}

} // namespace

class TestImageFieldTable : public QObject {
    Q_OBJECT

private slots:
    void everyByteInOneField_data();
    void everyByteInOneField();
};

void TestImageFieldTable::everyByteInOneField_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<ParsedImage>("shape");
    auto a = [](const char *name, int reads, int writes, int ids, bool parameters, bool ascii = false) {
        const LayoutAImage s = layoutA(reads, writes, ids, parameters, ascii);
        QTest::newRow(name) << serializeImage(s) << imageShape(s);
    };
    auto b = [](const char *name, int reads, int writes) {
        const LayoutBImage s = layoutB(reads, writes);
        QTest::newRow(name) << serializeImage(s) << imageShape(s);
    };
    a("A nothing", 0, 0, 0, false);
    a("A parameters only", 0, 0, 0, true);
    a("A one read rule", 1, 0, 0, true);
    a("A one write rule, ASCII", 0, 1, 0, true, true);
    a("A IDs without parameters", 0, 0, 70, false);
    a("A many rules, no IDs", 244, 244, 0, true);
    a("A many rules, 70 IDs", 200, 44, 70, true, true);
    b("B no rules", 0, 0);
    b("B one read rule", 1, 0);
    b("B one write rule", 0, 1);
    b("B 512 rules", 300, 212);
}

void TestImageFieldTable::everyByteInOneField()
{
    QFETCH(QByteArray, image);
    QFETCH(ParsedImage, shape);
    const QList<ImageField> fields = imageFields(image, shape);

    // Fields that share a word split it by their masks: each bit once.
    std::map<qsizetype, std::pair<int, std::uint32_t>> words; // offset -> width, bits taken
    QList<int> owners(image.size(), 0);
    for (const ImageField &f : fields) {
        QVERIFY2(f.offset >= 0 && f.offset + f.width <= image.size(), qPrintable(f.key()));
        const std::uint32_t whole = f.width >= 4 ? 0xFFFFFFFFu : (1u << (8 * f.width)) - 1;
        if (f.width <= 4 && (f.mask & whole) != whole) {
            auto [word, fresh] = words.try_emplace(f.offset, f.width, 0u);
            QVERIFY2(word->second.first == f.width, qPrintable(where(fields, f.offset)));
            QVERIFY2((word->second.second & f.mask) == 0, qPrintable(where(fields, f.offset) + " bits taken twice"));
            word->second.second |= f.mask;
            if (!fresh)
                continue;
        }
        for (int k = 0; k < f.width; ++k)
            ++owners[f.offset + k];
        // A field a project sets that the structure does not hold would be written as 0.
        if (f.source == FieldSource::Project)
            QVERIFY2(f.holder && f.holder.set, qPrintable(f.key() + " has no place in the structure"));
    }
    for (const auto &[offset, word] : words) {
        const std::uint32_t whole = word.first >= 4 ? 0xFFFFFFFFu : (1u << (8 * word.first)) - 1;
        QVERIFY2(word.second == whole, qPrintable(where(fields, offset) + " has bits of no field"));
    }
    for (qsizetype k = 0; k < image.size(); ++k)
        QVERIFY2(owners[k] == 1, qPrintable(where(fields, k) + QStringLiteral(": %1 fields").arg(owners[k])));

    // The writer and the import visit the fields for where they lie only:
    // the same places, sources, values and holders as the whole table.
    qsizetype n = 0;
    QString firstOff;
    visitImageFields(image, shape, [&](const ImageField &f) {
        const ImageField *l = n < fields.size() ? &fields[n] : nullptr;
        ++n;
        const bool same = l && f.offset == l->offset && f.width == l->width && f.mask == l->mask
                          && f.source == l->source && f.expected == l->expected && f.stretch == l->stretch
                          && f.table == l->table && f.rule == l->rule && f.from == l->from && f.sumFrom == l->sumFrom
                          && f.holder.get == l->holder.get && f.holder.set == l->holder.set;
        if (!same && firstOff.isEmpty())
            firstOff = l ? l->key() : QStringLiteral("a field beyond the list");
    }, FieldDetail::LayoutOnly);
    QVERIFY2(firstOff.isEmpty(), qPrintable(firstOff + " differs when visited for its place only"));
    QCOMPARE(n, fields.size());

    // What the writer made agrees with the table: copies, counts, bitmap, checksum.
    const QStringList wrong = fieldContradictions(image, shape);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));

    // Read back through the same table, the structure writes the same bytes.
    // (Layout A without its parameter section cannot tell rules apart: only
    // an image without rules reads back.)
    QString error;
    const std::optional<ParsedImage> parsed = parseImage(image, &error);
    if (shape.layout == ImageLayout::A && !shape.a.parameters
        && !(shape.a.readRules.isEmpty() && shape.a.writeRules.isEmpty())) {
        QVERIFY(!parsed);
        return;
    }
    QVERIFY2(parsed, qPrintable(error));
    QCOMPARE(parsed->a.readRules.size(), shape.a.readRules.size());
    QCOMPARE(parsed->a.writeRules.size(), shape.a.writeRules.size());
    QCOMPARE(parsed->bReads.size(), shape.bReads.size());
    QCOMPARE(parsed->bWrites.size(), shape.bWrites.size());
    QCOMPARE(writeImage(*parsed), image);
}

SINTARO_TEST_GUILESS_MAIN(TestImageFieldTable)
#include "tst_image_field_table.moc"
