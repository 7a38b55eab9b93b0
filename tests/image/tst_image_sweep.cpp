// Every single-byte change of a compiled image, of both layouts: the
// comparison names a field or an offset and calls the images different,
// and the import either refuses the changed image naming the byte, or
// gives a project that compiles to exactly the changed bytes. A layout B
// image keeps a correct checksum, so that only the byte itself can tell.
#include "TestSupport.h"

#include "image/ImageCompare.h"
#include "image/ImageImport.h"
#include "image/ImageLayouts.h"
#include "image/USaveBincc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace sintaro;

namespace {

QString sample(const QString &name)
{
    return QStringLiteral(SINTARO_SOURCE_DIR "/resources/sample_projects/") + name;
}

// The change made at `offset`: a different bit for neighbouring bytes, so
// that every bit of a flag byte is changed somewhere.
QByteArray changed(const QByteArray &image, qsizetype offset)
{
    QByteArray d = image;
    d[offset] = char(quint8(d[offset]) ^ quint8(1u << (offset % 8)));
    if (d.size() == kLayoutBImageSize && offset < kLayoutBImageSize - 4) {
        char *block = d.data() + kLayoutBRuleTableSize;
        const std::uint32_t sum = layoutBChecksum(block);
        for (int i = 0; i < 4; ++i)
            block[layoutb::kChecksum + i] = char((sum >> (8 * i)) & 0xFF);
    }
    return d;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

class TestImageSweep : public QObject {
    Q_OBJECT

private slots:
    void everyByte_data();
    void everyByte();
    void throughTheCommandLine_data();
    void throughTheCommandLine();
};

void TestImageSweep::everyByte_data()
{
    QTest::addColumn<QString>("sample");
    QTest::newRow("layout A") << "Sample Line";
    QTest::newRow("layout B") << "Sample Ethernet";
}

void TestImageSweep::everyByte()
{
    QFETCH(QString, sample);
    QString error;
    ImageCompileInfo info;
    const QByteArray image = compileProjectImage(::sample(sample), &info, &error);
    QVERIFY2(!image.isEmpty(), qPrintable(error));
    const qsizetype last = image.size() == kLayoutBImageSize ? kLayoutBImageSize - 4 : image.size();
    for (qsizetype offset = 0; offset < last; ++offset) {
        const QByteArray other = changed(image, offset);
        const QList<ImageDifference> differences = compareImageBytes(image, other);
        QVERIFY2(!differences.isEmpty(), qPrintable(QStringLiteral("byte %1: called equal").arg(offset)));
        for (const ImageDifference &d : differences)
            QVERIFY2(!d.line().isEmpty(), qPrintable(QStringLiteral("byte %1: a nameless difference").arg(offset)));
        const std::optional<ImportedProject> imported = importImage(other, &error);
        if (!imported) {
            QVERIFY2(error.contains(QLatin1String("offset ")) || error.contains(QLatin1String("header"))
                         || error.contains(QLatin1String("parameter section")) || error.contains(QLatin1String("cut short"))
                         || error.contains(QLatin1String("holds")),
                     qPrintable(QStringLiteral("byte %1: %2").arg(offset).arg(error)));
            continue;
        }
        // Accepted: the project it gives carries the change.
        const QByteArray again = compileProjectDocuments(importedProjectDocuments(*imported), nullptr, &error);
        QVERIFY2(again == other, qPrintable(QStringLiteral("byte %1: the import does not give it back").arg(offset)));
    }
}

void TestImageSweep::throughTheCommandLine_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("named");
    const QString b = QStringLiteral("Sample Ethernet");
    const int block = kLayoutBRuleTableSize;
    // The bytes that were once called equal: fixed values, copies, zero
    // bytes of the block, and the unnamed bytes of a rule record in use.
    QTest::newRow("fixed 125000") << b << block + 0 << "parameter fixed value at +0";
    QTest::newRow("data bits") << b << block + 16 << "parameter data bits";
    QTest::newRow("stop bits") << b << block + 20 << "parameter stop bits";
    QTest::newRow("fixed 10000") << b << block + 52 << "parameter fixed value at +52";
    QTest::newRow("fixed 10001") << b << block + 57 << "parameter fixed value at +56";
    QTest::newRow("baud copy") << b << block + 60 << "parameter Modbus baud rate (copy)";
    QTest::newRow("parity copy") << b << block + 66 << "parameter parity (copy)";
    QTest::newRow("stop bits copy") << b << block + 71 << "parameter stop bits (copy)";
    QTest::newRow("fixed 409600") << b << block + 196 << "parameter fixed value at +196";
    QTest::newRow("gateway mark") << b << block + 312 << "parameter default gateway used";
    QTest::newRow("zero byte") << b << block + 1000 << "parameter block byte 1000: 0x00 in the project's image";
    QTest::newRow("record byte 14") << b << 14 << "read rule 1 (Tank levels) byte 14";
    QTest::newRow("record byte 29") << b << 29 << "read rule 1 (Tank levels) byte 29";
    QTest::newRow("byte count") << b << 30 << "read rule 1 (Tank levels): byte count";
    QTest::newRow("flag bit") << b << 31 + 32 << "read rule 2 (Valve limit switches): other flag bits";
    QTest::newRow("unused record") << b << 40 * 32 + 8 << "rule record 41 byte 8";
    QTest::newRow("A parameter") << QStringLiteral("Sample Line") << -1 << "parameter PROFIBUS baud rate index";
}

void TestImageSweep::throughTheCommandLine()
{
    QFETCH(QString, sample);
    QFETCH(int, offset);
    QFETCH(QString, named);
    QString error;
    const QByteArray image = compileProjectImage(::sample(sample), nullptr, &error);
    QVERIFY2(!image.isEmpty(), qPrintable(error));
    // Layout A: the PROFIBUS baud rate, 9 bytes into the parameter section.
    if (offset < 0)
        offset = int(quint8(image[12])) + 9;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("device.bin"));
    QVERIFY(writeFile(file, changed(image, offset)));
    const testsupport::CliRun r = testsupport::runCli({"compare", ::sample(sample), file});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(QString::fromUtf8(r.out).contains(named), r.out.constData());
}

QTEST_GUILESS_MAIN(TestImageSweep)
#include "tst_image_sweep.moc"
