// The two image layouts as data: field order, widths, byte order, fixed
// values and checksum, each against bytes written out by hand.
#include "ImageExpect.h"
#include "TestSupport.h"

#include "image/ImageFields.h"
#include "image/ImageLayouts.h"

#include <QTest>

using namespace sintaro;
using namespace imagetest;

// Each private slot is a separate QTest case, run in declaration order. The expected bytes are
// written out by hand, so any change in serialization shows up as a byte mismatch.
class TestImageLayouts : public QObject {
    Q_OBJECT

private slots:
    void layoutAWithoutAnything();
    void layoutARecordFieldOrder();
    void layoutAParameterSectionFieldOrder();
    void layoutASizeFormula();
    void layoutBRecordFieldOrder();
    void layoutBStartValues();
    void layoutBChecksumAddsBytes();
    void layoutBTableHoldsAtMost512Records();
};

// An empty layout A image is the 16-byte header plus a zeroed 32-byte block. The header holds four
// little-endian words: 16, 16, 16 and 48, so size() and the serialized length both give 48. With
// no records or IDs the first three words coincide.
void TestImageLayouts::layoutAWithoutAnything()
{
    const LayoutAImage image;
    QCOMPARE(image.size(), 48);
    COMPARE_BYTES(serializeImage(image), hexBytes("10000000 10000000 10000000 30000000" + QString(64, QLatin1Char('0'))));
}

// One read record and one write record of 7 bytes each follow the header, at offsets 16 and 23.
// The 16-bit address 0x2233 comes out low byte first, and the two record kinds order their fields
// differently.
void TestImageLayouts::layoutARecordFieldOrder()
{
    LayoutAImage image;
    image.readRules.append({0x11, 0x03, 0x2233, 0x44, 0x55, 0x01});
    image.writeRules.append({0x11, 0x2233, 0x44, 0x55, 0x83, 0x01});
    const QByteArray bytes = serializeImage(image);
    // read: slave, function, address low/high, points, position, swap
    QCOMPARE(bytes.mid(16, 7).toHex(' '), QByteArray("11 03 33 22 44 55 01"));
    // write: slave, address low/high, points, position, kind, swap
    QCOMPARE(bytes.mid(23, 7).toHex(' '), QByteArray("11 33 22 44 55 83 01"));
    // header: 16, 16 + 14 = 30, 30, 62
    QCOMPARE(bytes.left(16).toHex(' '), hexBytes("10000000 1E000000 1E000000 3E000000").toHex(' '));
    // With no parameter section the file ends at the 32-byte block: 30 + 32 = 62, the same value
    // as the header's last word.
    QCOMPARE(bytes.size(), 62);
}

// Three empty records and one diagnosis ID shift every later offset. The records end at 16 + 3 x 7
// = 37 (0x25), the ID ends at 38 (0x26), and the block ends at 70 (0x46), where the 33-byte
// parameter section starts. Each field gets its own marker value, so a misplaced field cannot
// match by chance.
void TestImageLayouts::layoutAParameterSectionFieldOrder()
{
    LayoutAImage image;
    image.readRules.append(LayoutAReadRule{});
    image.writeRules.append(LayoutAWriteRule{});
    image.writeRules.append(LayoutAWriteRule{});
    image.diagnosisIds.append(8);
    LayoutAParameters p;
    p.modbusBaudIndex = 0xA0;
    p.parityIndex = 0xA1;
    p.requestTimeoutMs = 0xB2B3;
    p.requestDelayMs = 0xB4B5;
    p.serialInterface = 0xA6;
    p.framing = 0xA7;
    p.profibusAddress = 0xA8;
    p.profibusBaudIndex = 0xA9;
    p.inputAreaSize = 0xAA;
    p.outputAreaSize = 0xAB;
    p.writeMode = 0xC0;
    p.reportSlaveState = 0xC1;
    p.errorsBeforeSlaveFault = 0xC2;
    p.slaveStateInDiagnosis = 0xC3;
    p.clearDataOfFaultySlave = 0xC4;
    p.diagnosisToZero = 0xC6;
    p.stopBitsIndex = 0xC7;
    p.asyncRequestEnabled = 0xC8;
    p.asyncRequestStartIn = 0xC9;
    p.asyncRequestStartOut = 0xCA;
    p.clearModbusOnProfibusError = 0xCB;
    p.modbusOnlyWhileProfibusActive = 0xCC;
    p.dataBits = 0xCD;
    p.copyDiagnosisToInput = 0xCE;
    p.copyDiagnosisPosition = 0xD0D1;
    image.parameters = p;
    const QByteArray bytes = serializeImage(image);
    // 81 + 7 x 3 + 1 = 103; section at 16 + 21 + 1 + 32 = 70
    QCOMPARE(bytes.size(), 103);
    QCOMPARE(bytes.left(16).toHex(' '), hexBytes("10000000 25000000 26000000 46000000").toHex(' '));
    // The block at 38 is zero except for 0x01 in its second byte, the only trace there of
    // diagnosis ID 8.
    QCOMPARE(bytes.mid(38, 32).toHex(' '), hexBytes("00 01" + QString(60, QLatin1Char('0'))).toHex(' '));
    // R = 1 and W = 2 at +12 and +14, D = 1 at +21, from the lists themselves.
    QCOMPARE(bytes.mid(70).toHex(' '),
             hexBytes("A0 A1 B3 B2 B5 B4 A6 A7 A8 A9 AA AB 01 00 02 00 C0 C1 C2 C3 C4 01 C6 C7 C8 C9 CA CB CC CD CE D1 D0")
                 .toHex(' '));
}

// 81 is the fixed part: 16 header + 32 block + 33 parameter section. Each of the 488 records adds
// 7 and each of the 64 IDs adds 1, and serializeImage and size() must both give 3561.
void TestImageLayouts::layoutASizeFormula()
{
    LayoutAImage image;
    image.parameters = LayoutAParameters{};
    for (int i = 0; i < 244; ++i) {
        image.readRules.append(LayoutAReadRule{});
        image.writeRules.append(LayoutAWriteRule{});
    }
    for (int i = 0; i < 64; ++i)
        image.diagnosisIds.append(std::uint8_t(i + 1));
    // 81 + 7 x 488 + 64 = 3561
    QCOMPARE(serializeImage(image).size(), 3561);
    QCOMPARE(image.size(), 3561);
}

// Here a layout B image is 18432 bytes: a 16384-byte table of 32-byte rule records, then the
// 2048-byte parameter block. Multi-byte fields are little-endian, record bytes 14 to 23 and 28 to
// 29 stay zero, and the rest of the table stays zero.
void TestImageLayouts::layoutBRecordFieldOrder()
{
    LayoutBImage image;
    LayoutBRule r;
    r.position = 0x0102;
    r.startBit = 0x0304;
    r.pollTimeMs = 0x05060708;
    r.slaveId = 0x09;
    r.function = 0x0A;
    r.address = 0x0B0C;
    r.points = 0x0D0E;
    r.maxErrors = 0x11121314;
    r.byteCount = 0x1E;
    r.flags = 0x1F;
    image.rules.append(r);
    const QByteArray bytes = serializeImage(image);
    QCOMPARE(bytes.size(), 18432);
    QCOMPARE(bytes.left(32).toHex(' '), hexBytes("02 01 04 03 08 07 06 05 09 0A 0C 0B 0E 0D 00 00"
                                                 "00 00 00 00 00 00 00 00 14 13 12 11 00 00 1E 1F")
                                            .toHex(' '));
    QCOMPARE(bytes.mid(32, 16384 - 32), QByteArray(16384 - 32, '\0'));
    // Offset 72 of the parameter block holds the count of rule records in use as a 32-bit value, 1
    // here.
    QCOMPARE(bytes.mid(16384 + 72, 4).toHex(' '), QByteArray("01 00 00 00"));
}

void TestImageLayouts::layoutBStartValues()
{
    // The start values of a compile: 125000, 9600 twice, data bits 8 twice,
    // 192.168.2.205, 255.255.255.0, 255.255.255.255, 10000, 10001, 10001, 409600.
    // Checksum: 305 + 165 + 8 + 567 + 765 + 1020 + 55 + 56 + 56 + 165 + 8 + 70 = 3240 = 0x0CA8.
    QString error;
    // Each listing line is "offset: bytes" within a 2048-byte block. For example, 48 E8 01 00 is
    // 0x01E848 = 125000, and 00 40 06 00 is 409600. An empty result means the listing did not
    // parse, with the reason left in error.
    const QByteArray expected = fromListing(QStringLiteral("size 2048\n"
                                                           "0: 48 E8 01 00\n"
                                                           "12: 80 25 00 00 08 00\n"
                                                           "40: C0 A8 02 CD FF FF FF 00 FF FF FF FF\n"
                                                           "52: 10 27 11 27 11 27\n"
                                                           "60: 80 25 00 00 08 00\n"
                                                           "196: 00 40 06 00\n"
                                                           "2044: A8 0C 00 00\n"),
                                            &error);
    QVERIFY2(!expected.isEmpty(), qPrintable(error));
    COMPARE_BYTES(serializeParameterBlock(LayoutBImage()), expected);
}

// layoutBChecksum sums bytes 0 to 2043 of a 2048-byte block as unsigned values into a 32-bit
// result. The four stored checksum bytes at 2044 are left out.
void TestImageLayouts::layoutBChecksumAddsBytes()
{
    // 125000 alone contributes 0x48 + 0xE8 + 0x01 = 305.
    QByteArray block(2048, '\0');
    block[0] = char(0x48);
    block[1] = char(0xE8);
    block[2] = char(0x01);
    QCOMPARE(layoutBChecksum(block.constData()), 305u);
    // The checksum field itself is not summed.
    block[2044] = char(0xFF);
    block[2047] = char(0xFF);
    QCOMPARE(layoutBChecksum(block.constData()), 305u);
    // Every byte counts as 0 to 255: 2044 bytes of 0xFF give 2044 x 255.
    QCOMPARE(layoutBChecksum(QByteArray(2048, char(0xFF)).constData()), 521220u);

    // One byte one higher, checksum one higher; the rule table is not covered.
    LayoutBImage image;
    // The new rule's slave ID 200 lands in the rule table, outside the summed block, so only the
    // in-use count and the station address move the sum. In the full image the checksum sits at
    // 16384 + 2044 = 18428.
    const QByteArray before = serializeImage(image);
    image.parameters.profibusAddress = 1;
    image.rules.append(LayoutBRule{});
    image.rules.last().slaveId = 200;
    const QByteArray after = serializeImage(image);
    // rules in use 0 -> 1 (+1), station 0 -> 1 (+1): 3240 + 2 = 3242 = 0x0CAA
    QCOMPARE(before.mid(18428, 4).toHex(' '), QByteArray("a8 0c 00 00"));
    QCOMPARE(after.mid(18428, 4).toHex(' '), QByteArray("aa 0c 00 00"));
}

// 600 rules go in, but only 512 records fit. Record 511 holds slave ID 511 & 0xFF = 255 at 511 x
// 32 + 8, the size stays 18432, and the in-use count reads 0x200 = 512.
void TestImageLayouts::layoutBTableHoldsAtMost512Records()
{
    LayoutBImage image;
    for (int i = 0; i < 600; ++i) {
        LayoutBRule r;
        r.slaveId = std::uint8_t(i);
        image.rules.append(r);
    }
    const QByteArray bytes = serializeImage(image);
    QCOMPARE(bytes.size(), 18432);
    QCOMPARE(quint8(bytes[511 * 32 + 8]), quint8(511 & 0xFF));
    QCOMPARE(bytes.mid(16384 + 72, 4).toHex(' '), QByteArray("00 02 00 00"));
}

SINTARO_TEST_GUILESS_MAIN(TestImageLayouts)
#include "tst_image_layouts.moc"
