// The image compiler over real project folders. Every expected byte is
// worked out by hand from the layouts' tables; the comments show the sums.
#include "ImageExpect.h"
#include "ProjectBuilder.h"
#include "RecordingMessages.h"
#include "TestSupport.h"

#include "image/USaveBincc.h"
#include "shell/ActiveProjectImage.h"
#include "state/AppState.h"

#include <QFile>
#include <QTest>

#include <cstring>
#include <functional>

using namespace sintaro;
using namespace imagetest;

using ProjectSetup = std::function<void(const TestProject &)>;
// Registers the setup function type so that QTest data rows can carry it and QFETCH can read it
// back.
Q_DECLARE_METATYPE(ProjectSetup)

namespace {

// "Name=value" sets an element, "-Name" removes it.
Fields changesFrom(const QStringList &list)
{
    Fields changes;
    for (const QString &c : list) {
        if (c.startsWith(QLatin1Char('-')))
            changes.append({c.mid(1), QString()});
        else
            changes.append({c.left(c.indexOf(QLatin1Char('='))), c.mid(c.indexOf(QLatin1Char('=')) + 1)});
    }
    return changes;
}

// Compiles the folder of project. error and info may be null; a null error is replaced by a local
// string, so a caller that does not read the message need not pass one.
QByteArray compile(const TestProject &project, QString *error = nullptr, ImageCompileInfo *info = nullptr)
{
    QString local;
    const QByteArray image = compileProjectImage(project.path(), info, error ? error : &local);
    return image;
}

// Checks "OFFSET:HEX;OFFSET:HEX" against `image` from `base` on.
void checkFields(const QByteArray &image, int base, const QString &checks)
{
    for (const QString &check : checks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int offset = base + check.section(QLatin1Char(':'), 0, 0).toInt();
        const QByteArray expected = hexBytes(check.section(QLatin1Char(':'), 1));
        // The bound is checked first so that mid never reads short. A failing QVERIFY or QCOMPARE
        // returns from this helper, so later checks in the same string are skipped.
        QVERIFY2(offset + expected.size() <= image.size(), qPrintable(check));
        QCOMPARE(image.mid(offset, expected.size()).toHex(' '), expected.toHex(' '));
    }
}

// A new project's 33-byte layout A parameter section with R = W = D = 0:
// baud index 7, parity 0, time-out 1000 = E8 03, delay 100 = 64 00, RS232 -> 1,
// RTU -> 0, station 1, PROFIBUS baud 10, 244, 244, R 0, W 0, on change 0,
// report 0, errors 3, diagnosis 0, cancel 0, D 0, zero 0, one stop bit 0,
// async 0, 0, 0, clear 0, only-active 0, data bits 8, copy 0, position 100 = 64 00.
const char *const kNewProjectSectionA =
    "07 00 E8 03 64 00 01 00 01 0A F4 F4 00 00 00 00 00 00 03 00 00 00 00 00 00 00 00 00 00 08 00 64 00";

} // namespace

class TestImageCompiler : public QObject {
    Q_OBJECT

private slots:
    // Each slot with a _data partner runs once for every row of its table.
    void emptyLayoutAIs81Bytes();
    void layoutAWithTwoReadOneWriteThreeIds();
    void diagnosisBitmap_data();
    void diagnosisBitmap();
    void layoutAWithoutParGen();
    void layoutBFromHardwareTypeAlone();
    void layoutBChecksumFollowsOneByte();
    void layoutBNewProjectParameters();
    void parameterMappings_data();
    void parameterMappings();
    void readFunctions_data();
    void readFunctions();
    void forceF15F16_data();
    void forceF15F16();
    void writeRuleFieldsLayoutB();
    void disabledRulesLayoutAVersusB();
    void hardwareTypeChoosesLayout_data();
    void hardwareTypeChoosesLayout();
    void fixtureProjects_data();
    void fixtureProjects();
    void fileNamesIgnoreLetterCase();
    void namesOfRootAndRowsDoNotMatter();
    void toleratedInput_data();
    void toleratedInput();
    void compileFailures_data();
    void compileFailures();
    void fieldRefusals_data();
    void fieldRefusals();
    void imageBufferHoldsTheImage();
    void activeProjectCompileAndWrite();
    void writeReplacesBankFile();
    void writeMakesMissingBinFolder();
    void writeFailureIsReported();
};

// A project with only new-project parameters for hardware type 0 has no rules and no IDs, so the
// image is the 16-byte header, the 32-byte bitmap and the 33-byte section. The header offsets are
// 16, 16, 16 and 48 because rules and IDs take no space. info reports layout A and the same
// 81-byte length.
void TestImageCompiler::emptyLayoutAIs81Bytes()
{
    TestProject p;
    p.parGen(newProjectParameters(0));
    ImageCompileInfo info;
    const QByteArray image = compile(p, nullptr, &info);
    // Header 16, 16, 16, 48; no rules, no IDs; 32 zero bitmap bytes; the section.
    const QByteArray expected = hexBytes(QStringLiteral("10000000 10000000 10000000 30000000")
                                         + QString(64, QLatin1Char('0')) + QLatin1String(kNewProjectSectionA));
    // Guards the expectation itself: 16 + 32 + 33 = 81.
    QCOMPARE(expected.size(), 81);
    COMPARE_BYTES(image, expected);
    QCOMPARE(info.layout, ImageLayout::A);
    QCOMPARE(info.length, 81);
}

void TestImageCompiler::layoutAWithTwoReadOneWriteThreeIds()
{
    TestProject p;
    p.parGen(newProjectParameters(0));
    // The read rules go into the image in file order, then the write rules. ForceF15F16 "Y" on a
    // one-point holding-register write sets 0x80 in its kind byte.
    p.sdo({readRow({{"Slave_ID", "1"}, {"Type", "Holding Register"}, {"Address_Mod", "100"}, {"NPoint", "10"},
                    {"Address_Profi", "0"}, {"Swap", "N"}}),
           readRow({{"Slave_ID", "2"}, {"Type", "Coil Status"}, {"Address_Mod", "300"}, {"NPoint", "16"},
                    {"Address_Profi", "20"}, {"Swap", "Y"}})},
          {writeRow({{"Slave_ID", "3"}, {"Type", "Holding Register"}, {"Address_Mod", "1000"}, {"NPoint", "1"},
                     {"Address_Profi", "5"}, {"ForceF15F16", "Y"}})});
    // IDs are stored in the order given, one byte each, before the bitmap.
    p.diagnosis({"1", "9", "200"});
    const QByteArray expected = hexBytes(
        // header: 16, 16 + 7 x 3 = 37, 37 + 3 = 40, 40 + 32 = 72
        "10000000 25000000 28000000 48000000"
        // read: slave 1, function 3, 100 = 64 00, 10 points, position 0, swap 0
        "01 03 64 00 0A 00 00"
        // read: slave 2, function 1, 300 = 2C 01, 16 points, position 20, swap 1
        "02 01 2C 01 10 14 01"
        // write: slave 3, 1000 = E8 03, 1 point, position 5, kind 3 + 0x80, swap 0
        "03 E8 03 01 05 83 00"
        // IDs
        "01 09 C8"
        // bitmap: ID 1 -> byte 0 bit 1; ID 9 -> byte 1 bit 1; ID 200 -> byte 25 bit 0
        "02 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00"
        // section with R 2, W 1, D 3
        "07 00 E8 03 64 00 01 00 01 0A F4 F4 02 00 01 00 00 00 03 00 00 03 00 00 00 00 00 00 00 08 00 64 00");
    // 16 + 3 x 7 + 3 + 32 + 33 = 105.
    QCOMPARE(expected.size(), 105);
    COMPARE_BYTES(compile(p), expected);
}

// Each ID sets bit ID % 8 of bitmap byte ID / 8, while the ID list keeps every entry as given. 255
// gives byte 31, bit 7, 0x80. 0, 3 and 7 share byte 0 as 0x01 | 0x08 | 0x80 = 0x89. 5 twice is
// listed as 05 05 but sets one bit, 0x20. " 17" is read as 17: byte 2, bit 1, 0x02.
void TestImageCompiler::diagnosisBitmap_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("idList");  // the ID list bytes
    QTest::addColumn<QString>("bitmap");  // "BYTE:VALUE;..." of the 32 bitmap bytes, others zero

    QTest::newRow("1, 9, 200") << QStringList{"1", "9", "200"} << "01 09 C8" << "0:02;1:02;25:01";
    QTest::newRow("ID 0") << QStringList{"0"} << "00" << "0:01";
    QTest::newRow("ID 9") << QStringList{"9"} << "09" << "1:02";
    QTest::newRow("ID 255") << QStringList{"255"} << "FF" << "31:80";
    QTest::newRow("same byte, three bits") << QStringList{"0", "3", "7"} << "00 03 07" << "0:89";
    QTest::newRow("same ID twice") << QStringList{"5", "5"} << "05 05" << "0:20";
    QTest::newRow("leading blank") << QStringList{" 17"} << "11" << "2:02";
    // IDs outside 0 to 255 are refused, not reduced: see fieldRefusals.
}

// With no rules the IDs start at 16, the bitmap follows them and the section follows the bitmap,
// so every offset here moves with d, the number of IDs.
void TestImageCompiler::diagnosisBitmap()
{
    QFETCH(QStringList, ids);
    QFETCH(QString, idList);
    QFETCH(QString, bitmap);
    TestProject p;
    p.parGen(newProjectParameters(0));
    p.diagnosis(ids);
    const QByteArray image = compile(p);
    const int d = int(ids.size());
    QCOMPARE(image.size(), 81 + d);
    QCOMPARE(image.mid(16, d).toHex(' '), hexBytes(idList).toHex(' '));
    QByteArray expectedBitmap(32, '\0');
    for (const QString &b : bitmap.split(QLatin1Char(';')))
        expectedBitmap[b.section(QLatin1Char(':'), 0, 0).toInt()] = char(b.section(QLatin1Char(':'), 1).toInt(nullptr, 16));
    QCOMPARE(image.mid(16 + d, 32).toHex(' '), expectedBitmap.toHex(' '));
    // Byte 21 of the section holds D, the ID count. Duplicates count, so "5, 5" gives 2.
    QCOMPARE(quint8(image[16 + d + 32 + 21]), quint8(d)); // D in the section
}

// Without ParGen.xml the image has no parameter section, only the header, rules, IDs and bitmap.
// The fourth header field still gives where a section would start, which is the image's end, and
// info reports no parameters.
void TestImageCompiler::layoutAWithoutParGen()
{
    TestProject p;
    p.sdo({readRow({{"Slave_ID", "5"}, {"Type", "Input Register"}, {"Address_Mod", "7"}, {"NPoint", "2"},
                    {"Address_Profi", "4"}, {"Swap", "Y"}})},
          {});
    // 17 is byte 2, bit 1 of the bitmap: the 02 in the third bitmap byte below.
    p.diagnosis({"17"});
    ImageCompileInfo info;
    const QByteArray image = compile(p, nullptr, &info);
    // 48 + 7 + 1 = 56 bytes; header 16, 23, 24, 56 (offset 12 equals the length).
    const QByteArray expected = hexBytes("10000000 17000000 18000000 38000000"
                                         "05 04 07 00 02 04 01"
                                         "11"
                                         "00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    QCOMPARE(expected.size(), 56);
    COMPARE_BYTES(image, expected);
    QCOMPARE(info.layout, ImageLayout::A);
    QVERIFY(!info.hasParameters);

    // A folder with no project files at all compiles to the bare 48 bytes: header offsets 16, 16,
    // 16 and 48, and an all-zero bitmap.
    TestProject empty;
    COMPARE_BYTES(compile(empty), hexBytes("10000000 10000000 10000000 30000000" + QString(64, QLatin1Char('0'))));
}

// Hardware_Type 1 alone chooses layout B, 18432 bytes, and the other parameters take values the
// file does not give. Offsets in brackets count from the parameter block at 16384, so [12] is
// 16384 + 12 = 16396.
void TestImageCompiler::layoutBFromHardwareTypeAlone()
{
    TestProject p;
    p.write(QStringLiteral("ParGen.xml"), "<Par_Gen><Hardware_Type>1</Hardware_Type></Par_Gen>");
    QString error;
    const QByteArray expected = fromListing(QStringLiteral(
        "size 18432\n"
        "16384: 48 E8 01 00\n"                       // 125000
        "16396: 00 C2 01 00 08 00\n"                 // [12] 115200, [16] 8
        "16416: E8 03 00 00 64 00 00 00\n"           // [32] 1000, [36] 100
        "16424: C0 A8 02 CD FF FF FF 00 C0 A8 00 01\n" // 192.168.2.205, 255.255.255.0, 192.168.0.1
        "16436: 10 27 11 27 11 27 00 00\n"           // 10000, 10001, 10001, options 0
        "16444: 00 C2 01 00 08 00\n"                 // [60] 115200, [64] 8
        "16500: F4 00 00 00 F4 00 00 00\n"           // [116] 244, [120] 244
        "16513: 01\n"                                // [129] station 1
        "16580: 00 40 06 00\n"                       // [196] 409600
        "16696: FF FF FF FF\n"                       // [312] gateway not used
        "18428: 85 11 00 00\n"),                     // checksum 4485
        &error);
    QVERIFY2(!expected.isEmpty(), qPrintable(error));
    ImageCompileInfo info;
    COMPARE_BYTES(compile(p, nullptr, &info), expected);
    // Both the layout and the length are read from info.
    QCOMPARE(info.layout, ImageLayout::B);
    QCOMPARE(info.length, 18432);
}

void TestImageCompiler::layoutBChecksumFollowsOneByte()
{
    // Station address 2 instead of the default 1: one byte one higher, checksum 4486.
    TestProject p;
    p.write(QStringLiteral("ParGen.xml"), "<Par_Gen><Hardware_Type>1</Hardware_Type><Profi_ID>2</Profi_ID></Par_Gen>");
    const QByteArray image = compile(p);
    QCOMPARE(quint8(image[16384 + 129]), quint8(2));
    // The checksum fills the last four bytes, 18428 to 18431, low byte first: 4486 = 0x1186, so 86
    // 11 00 00.
    QCOMPARE(image.mid(18428, 4).toHex(' '), QByteArray("86 11 00 00"));
}

void TestImageCompiler::layoutBNewProjectParameters()
{
    // From the 4485 of the bare file: RS232 gives [97] = 1 (+1); IP 192.168.0.10
    // instead of 192.168.2.205 (370 - 567 = -197). 4485 + 1 - 197 = 4289 = 0x10C1.
    TestProject p;
    // newProjectParameters(1) gives the parameters of a new project for hardware type 1.
    p.parGen(newProjectParameters(1));
    const QByteArray image = compile(p);
    QCOMPARE(image.size(), 18432);
    // Offsets from the block: 40 is the IP address and 97 the serial interface byte. 2044 = 18428
    // - 16384 is the checksum, C1 10 00 00 for 0x10C1.
    checkFields(image, 16384, "40:C0A8000A;97:01;2044:C1100000");
}

// Each row lists ParGen changes and the bytes they must give. The layout A column counts from the
// section at 48 and may read "fail". The layout B column counts from the block at 16384 and has no
// fail case; parameterMappings checks its size in every row. Where layout A refuses missing or
// unreadable text, layout B writes a fallback value.
void TestImageCompiler::parameterMappings_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("layoutA"); // section offsets; "fail": the compile must fail
    QTest::addColumn<QString>("layoutB"); // parameter block offsets

    // Parity is mapped differently in the two layouts. Layout A stores the choice as given. Layout
    // B swaps 1 and 2 (1 gives 02 00, 2 gives 01 00) and writes the value at both 18 and 66.
    QTest::newRow("Ser_Par 0 NONE") << QStringList{"Ser_Par=0"} << "1:00" << "18:0000;66:0000";
    QTest::newRow("Ser_Par 1 EVEN") << QStringList{"Ser_Par=1"} << "1:01" << "18:0200;66:0200";
    QTest::newRow("Ser_Par 2 ODD") << QStringList{"Ser_Par=2"} << "1:02" << "18:0100;66:0100";
    QTest::newRow("Ser_Par 3") << QStringList{"Ser_Par=3"} << "1:03" << "18:0300";
    QTest::newRow("Ser_Par text") << QStringList{"Ser_Par=x"} << "fail" << "18:0000;66:0000";
    QTest::newRow("Ser_StopBits 1") << QStringList{"Ser_StopBits=1"} << "23:01" << "20:02000000;68:02000000";
    QTest::newRow("Ser_StopBits 0") << QStringList{"Ser_StopBits=0"} << "23:00" << "20:00000000;68:00000000";
    QTest::newRow("Ser_StopBits 2") << QStringList{"Ser_StopBits=2"} << "23:02" << "20:02000000";
    QTest::newRow("Ser_StopBits missing") << QStringList{"-Ser_StopBits"} << "23:00" << "20:00000000";
    // Layout A stores the baud choice as one byte, so -1 becomes FF. Layout B stores four bytes: 9
    // and 3 both give 0x2580 = 9600, 0 gives 0x04B0 = 1200, and 6 gives 0xE100 = 57600. Missing or
    // non-numeric text fails in layout A and gives 0x0001C200 = 115200 in layout B.
    QTest::newRow("Ser_Baud 9") << QStringList{"Ser_Baud=9"} << "0:09" << "12:80250000;60:80250000";
    QTest::newRow("Ser_Baud 3") << QStringList{"Ser_Baud=3"} << "0:03" << "12:80250000;60:80250000";
    QTest::newRow("Ser_Baud 0") << QStringList{"Ser_Baud=0"} << "0:00" << "12:B0040000;60:B0040000";
    QTest::newRow("Ser_Baud 6") << QStringList{"Ser_Baud=6"} << "0:06" << "12:00E10000;60:00E10000";
    QTest::newRow("Ser_Baud -1") << QStringList{"Ser_Baud=-1"} << "0:FF" << "12:80250000";
    QTest::newRow("Ser_Baud fast") << QStringList{"Ser_Baud=fast"} << "fail" << "12:00C20100;60:00C20100";
    QTest::newRow("Ser_Baud missing") << QStringList{"-Ser_Baud"} << "fail" << "12:00C20100;60:00C20100";
    // Ser_DataBits counts only with Ser_Prot 4 or 1. There, 0 gives 7 at section byte 29, while 1,
    // missing or text give 8. Ser_Prot 1 and 4 both set byte 7 to 01; 0, 2 and 3 leave byte 7 at
    // 00 and the data bits at 8.
    QTest::newRow("ASCII, data bits 0") << QStringList{"Ser_Prot=4", "Ser_DataBits=0"} << "7:01;29:07" << "";
    QTest::newRow("ASCII, data bits 1") << QStringList{"Ser_Prot=4", "Ser_DataBits=1"} << "7:01;29:08" << "";
    QTest::newRow("ASCII, data bits missing") << QStringList{"Ser_Prot=4", "-Ser_DataBits"} << "7:01;29:08" << "";
    QTest::newRow("ASCII, data bits text") << QStringList{"Ser_Prot=4", "Ser_DataBits=seven"} << "7:01;29:08" << "";
    QTest::newRow("Modbus ASCII, data bits 0") << QStringList{"Ser_Prot=1", "Ser_DataBits=0"} << "7:01;29:07" << "";
    QTest::newRow("JBUS ignores data bits") << QStringList{"Ser_Prot=2", "Ser_DataBits=0"} << "7:00;29:08" << "";
    QTest::newRow("Binary ignores data bits") << QStringList{"Ser_Prot=3", "Ser_DataBits=0"} << "7:00;29:08" << "";
    QTest::newRow("RTU ignores bad data bits") << QStringList{"Ser_Prot=0", "Ser_DataBits=x"} << "7:00;29:08" << "";
    // In layout A, 0 and 2 give 01 and 1 gives 00. Layout B gives 01 for 0 only. With a leading
    // blank, layout A still gives 01 while layout B gives 00.
    QTest::newRow("Ser_Type 0 RS232") << QStringList{"Ser_Type=0"} << "6:01" << "97:01";
    QTest::newRow("Ser_Type 1 RS485") << QStringList{"Ser_Type=1"} << "6:00" << "97:00";
    QTest::newRow("Ser_Type 2") << QStringList{"Ser_Type=2"} << "6:01" << "97:00";
    QTest::newRow("Ser_Type leading blank") << QStringList{"Ser_Type= 0"} << "6:01" << "97:00";
    QTest::newRow("Ser_Type missing") << QStringList{"-Ser_Type"} << "fail" << "97:00";
    // 70000 = 0x11170. Layout A keeps two bytes, 70 11 (4464); layout B keeps all four, 70 11 01
    // 00.
    QTest::newRow("Ser_TO 70000") << QStringList{"Ser_TO=70000"} << "2:7011" << "32:70110100";
    QTest::newRow("Ser_TO text") << QStringList{"Ser_TO=soon"} << "fail" << "32:E8030000";
    QTest::newRow("Ser_CD 65535") << QStringList{"Ser_CD=65535"} << "4:FFFF" << "36:FFFF0000";
    QTest::newRow("Ser_CD missing") << QStringList{"-Ser_CD"} << "fail" << "36:64000000";
    // Layout B collects option flags at 58 and 59. Only-while-active sets 0x08 in byte 58; the
    // asynchronous request sets 0x02 and errors-in-the-diagnosis sets 0x01 in byte 59, so all
    // three give 08 03. A flag written " 1", with a leading blank, counts as off in both layouts.
    QTest::newRow("Modbus only while active") << QStringList{"Ser_Enable_Modbus_PROFIBUS_Active=1"} << "28:01"
                                              << "58:0800";
    QTest::newRow("Modbus only while active, ' 1'") << QStringList{"Ser_Enable_Modbus_PROFIBUS_Active= 1"}
                                                    << "28:00" << "58:0000";
    // 300 - 256 = 44 = 0x2C, so both layouts keep only the low byte of the station ID. Profi_NB_IN
    // 300 is cut the same way in layout A but kept whole as 2C 01 00 00 in layout B.
    QTest::newRow("Profi_ID 300") << QStringList{"Profi_ID=300"} << "8:2C" << "129:2C";
    QTest::newRow("Profi_ID text") << QStringList{"Profi_ID=one"} << "fail" << "129:01";
    QTest::newRow("Profi_Baud 3") << QStringList{"Profi_Baud=3"} << "9:03" << "";
    QTest::newRow("Profi_NB_IN 32") << QStringList{"Profi_NB_IN=32"} << "10:20" << "120:20000000";
    QTest::newRow("Profi_NB_IN 300") << QStringList{"Profi_NB_IN=300"} << "10:2C" << "120:2C010000";
    QTest::newRow("Profi_NB_OUT missing") << QStringList{"-Profi_NB_OUT"} << "fail" << "116:F4000000";
    QTest::newRow("Profi_NB_OUT 0") << QStringList{"Profi_NB_OUT=0"} << "11:00" << "116:00000000";
    // Layout A falls back to 3 when the error count is missing or not a number. Text gives 00 for
    // the write mode and for clearing, and a missing or unreadable copy position gives 64 00,
    // which is 100.
    QTest::newRow("error count 7") << QStringList{"Profi_Num_Cont_Err=7"} << "18:07" << "";
    QTest::newRow("error count missing") << QStringList{"-Profi_Num_Cont_Err"} << "18:03" << "";
    QTest::newRow("error count text") << QStringList{"Profi_Num_Cont_Err=many"} << "18:03" << "";
    QTest::newRow("cyclic write") << QStringList{"Ser_Write_Mode=1"} << "16:01" << "";
    QTest::newRow("write mode text") << QStringList{"Ser_Write_Mode=cyclic"} << "16:00" << "";
    QTest::newRow("clear Modbus on error") << QStringList{"Del_Modbus_on_PROFI_error=1"} << "27:01" << "";
    QTest::newRow("clear Modbus text") << QStringList{"Del_Modbus_on_PROFI_error=yes"} << "27:00" << "";
    QTest::newRow("cancel data, zero") << QStringList{"Profi_Enable_Cancel_Data=1", "Profi_Diagnosis_Zero=1"}
                                       << "20:01;22:01" << "";
    QTest::newRow("copy diagnosis") << QStringList{"Profi_Diagnosis_Copy_Array=1",
                                                   "Profi_Diagnosis_Copy_Array_Position=24"}
                                    << "30:01;31:1800" << "";
    QTest::newRow("copy diagnosis ' 1'") << QStringList{"Profi_Diagnosis_Copy_Array= 1"} << "30:00" << "";
    QTest::newRow("copy position missing") << QStringList{"-Profi_Diagnosis_Copy_Array_Position"} << "31:6400"
                                           << "";
    QTest::newRow("copy position text") << QStringList{"Profi_Diagnosis_Copy_Array_Position=x"} << "31:6400" << "";
    // A copy position of 70000 is cut to two bytes, 70 11, as the time-out is.
    QTest::newRow("copy position 70000") << QStringList{"Profi_Diagnosis_Copy_Array_Position=70000"} << "31:7011"
                                         << "";
    // Layout B's offset 300 holds the error address. It is FFFFFFFF when errors go into the
    // diagnosis, and the given address (90 = 0x5A) when they do not. It is 1 when the address is
    // missing or text, and 0 when errors are off or missing. In layout A, section bytes 17 and 19
    // hold the error and diagnosis flags.
    QTest::newRow("errors in the diagnosis")
        << QStringList{"Profi_Enable_Error=1", "Profi_Enable_Diagnosis=1", "Profi_Enable_Error_Address=90"}
        << "17:01;19:01" << "300:FFFFFFFF;58:0001";
    QTest::newRow("errors at an address")
        << QStringList{"Profi_Enable_Error=1", "Profi_Enable_Diagnosis=0", "Profi_Enable_Error_Address=90"}
        << "17:01;19:00" << "300:5A000000;58:0000";
    QTest::newRow("errors, address missing")
        << QStringList{"Profi_Enable_Error=1", "-Profi_Enable_Error_Address"} << "17:01" << "300:01000000";
    QTest::newRow("errors, address text")
        << QStringList{"Profi_Enable_Error=1", "Profi_Enable_Error_Address=first"} << "17:01" << "300:01000000";
    QTest::newRow("errors off, diagnosis on")
        << QStringList{"Profi_Enable_Error=0", "Profi_Enable_Diagnosis=1"} << "17:00;19:01" << "300:00000000;58:0000";
    QTest::newRow("errors missing") << QStringList{"-Profi_Enable_Error", "Profi_Enable_Diagnosis=1"} << "17:00"
                                    << "300:00000000;58:0000";
    QTest::newRow("asynchronous request") << QStringList{"Profi_Enable_Async_Mod_Req=1"} << "24:01" << "58:0002";
    QTest::newRow("all three option bits")
        << QStringList{"Profi_Enable_Async_Mod_Req=1", "Ser_Enable_Modbus_PROFIBUS_Active=1", "Profi_Enable_Error=1",
                       "Profi_Enable_Diagnosis=1"}
        << "" << "58:0803";
    // Layout A keeps the low byte of each start byte, except that 40718 for IN together with 58273
    // for OUT is written as FE FE. Swapped, or with only one half, the low bytes are kept: 0x0E
    // from 40718 = 0x9F0E and 0xA1 from 58273 = 0xE3A1. Layout B stores both values in full at 592
    // and 596 in every row.
    QTest::newRow("async start 10 and 20") << QStringList{"Profi_Async_Req_Start_IN=10", "Profi_Async_Req_Start_OUT=20"}
                                           << "25:0A;26:14" << "592:0A000000;596:14000000";
    QTest::newRow("reserved pair") << QStringList{"Profi_Async_Req_Start_IN=40718", "Profi_Async_Req_Start_OUT=58273"}
                                   << "25:FE;26:FE" << "592:0E9F0000;596:A1E30000";
    // Leading blanks are trimmed before the pair is recognised, so the result is FE FE again.
    QTest::newRow("reserved pair, leading blanks")
        << QStringList{"Profi_Async_Req_Start_IN= 40718", "Profi_Async_Req_Start_OUT= 58273"} << "25:FE;26:FE"
        << "592:0E9F0000;596:A1E30000";
    QTest::newRow("half the reserved pair") << QStringList{"Profi_Async_Req_Start_IN=40718", "Profi_Async_Req_Start_OUT=0"}
                                            << "25:0E;26:00" << "592:0E9F0000;596:00000000";
    QTest::newRow("reserved pair swapped")
        << QStringList{"Profi_Async_Req_Start_IN=58273", "Profi_Async_Req_Start_OUT=40718"} << "25:A1;26:0E"
        << "592:A1E30000;596:0E9F0000";
    QTest::newRow("async start text") << QStringList{"Profi_Async_Req_Start_IN=x"} << "25:00" << "592:00000000";
    // Layout B writes the four IP parts as single bytes at 40 to 43. 300 keeps its low byte, 0x2C,
    // and parts that are text or missing keep the corresponding part of 192.168.2.205.
    QTest::newRow("IP 10.1.2.3") << QStringList{"Ethernet_IP1=10", "Ethernet_IP2=1", "Ethernet_IP3=2", "Ethernet_IP4=3"}
                                 << "" << "40:0A010203";
    QTest::newRow("IP low byte of 300") << QStringList{"Ethernet_IP4=300"} << "" << "43:2C";
    QTest::newRow("IP text") << QStringList{"Ethernet_IP3=x"} << "" << "42:02";
    QTest::newRow("IP missing")
        << QStringList{"-Ethernet_IP1", "-Ethernet_IP2", "-Ethernet_IP3", "-Ethernet_IP4"} << "" << "40:C0A802CD";
    QTest::newRow("mask text and missing") << QStringList{"Ethernet_SM3=x", "-Ethernet_SM4"} << "" << "44:FFFFFF00";
    QTest::newRow("mask 255.255.0.0") << QStringList{"Ethernet_SM3=0"} << "" << "44:FFFF0000";
    QTest::newRow("gateway text") << QStringList{"Ethernet_GAT3=x", "Ethernet_GAT4=y"} << "" << "48:C0A80201";
    QTest::newRow("gateway missing") << QStringList{"-Ethernet_GAT1", "-Ethernet_GAT2", "-Ethernet_GAT3", "-Ethernet_GAT4"}
                                     << "" << "48:C0A80001";
    // Only "1" gives zeros at 312; "0", "true" and a missing element all give FF FF FF FF.
    QTest::newRow("gateway used") << QStringList{"Ethernet_EN_GAT=1"} << "" << "312:00000000";
    QTest::newRow("gateway not used") << QStringList{"Ethernet_EN_GAT=0"} << "" << "312:FFFFFFFF";
    QTest::newRow("gateway flag 'true'") << QStringList{"Ethernet_EN_GAT=true"} << "" << "312:FFFFFFFF";
    QTest::newRow("gateway flag missing") << QStringList{"-Ethernet_EN_GAT"} << "" << "312:FFFFFFFF";
}

// Each row is compiled twice from the same changes, once for hardware type 0 and once for type 1.
// A "fail" row must give an empty image and an error that starts with the file name ParGen.xml.
// Layout B must give 18432 bytes in every row.
void TestImageCompiler::parameterMappings()
{
    QFETCH(QStringList, changes);
    QFETCH(QString, layoutA);
    QFETCH(QString, layoutB);

    TestProject a;
    a.parGen(withChanges(newProjectParameters(0), changesFrom(changes)));
    QString error;
    const QByteArray imageA = compile(a, &error);
    if (layoutA == QLatin1String("fail")) {
        QVERIFY(imageA.isEmpty());
        QVERIFY(error.startsWith(QLatin1String("ParGen.xml")));
    } else {
        QVERIFY2(!imageA.isEmpty(), qPrintable(error));
        QCOMPARE(imageA.size(), 81);
        checkFields(imageA, 48, layoutA);
    }

    TestProject b;
    b.parGen(withChanges(newProjectParameters(1), changesFrom(changes)));
    // error still holds layout A's message and is not checked for layout B.
    const QByteArray imageB = compile(b, &error);
    QCOMPARE(imageB.size(), 18432);
    checkFields(imageB, 16384, layoutB);
}

// Type is matched without regard to letter case and after trimming. Layout A holds the point count
// in one byte and refuses more than 255. Layout B holds it in two bytes but refuses a read whose
// byte count exceeds 255. The byte count is (points + 7) / 8 for coils and inputs and 2 x points
// for registers: 2040 coils give 255 and 2041 give 256; 127 registers give 254 and 128 give 256.
void TestImageCompiler::readFunctions_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("points");
    QTest::addColumn<int>("functionA");  // -1: layout A refuses the number of points
    QTest::addColumn<int>("functionB");  // -1: layout B refuses the number of points
    QTest::addColumn<int>("byteCountB");

    QTest::newRow("Coil Status, 10") << "Coil Status" << "10" << 1 << 1 << 2;
    QTest::newRow("COIL STATUS, 8") << "COIL STATUS" << "8" << 1 << 1 << 1;
    QTest::newRow("coil status, 2000") << "coil status" << "2000" << -1 << 1 << 250;
    QTest::newRow("Input Status, 9") << "Input Status" << "9" << 2 << 2 << 2;
    QTest::newRow("Input Status, 0") << "Input Status" << "0" << 2 << 2 << 0;
    QTest::newRow("Holding Register, 5") << "Holding Register" << "5" << 3 << 3 << 10;
    // The byte count has one byte: 2 x 128 would be stored as 0.
    QTest::newRow("Holding Register, 200") << "Holding Register" << "200" << 3 << -1 << 0;
    QTest::newRow("Input Register, 125") << "Input Register" << "125" << 4 << 4 << 250;
    QTest::newRow("input register, 127") << "input register" << "127" << 4 << 4 << 254;
    QTest::newRow("input register, 128") << "input register" << "128" << 4 << -1 << 0;
    QTest::newRow("coils, 2040") << "Coil Status" << "2040" << -1 << 1 << 255;
    QTest::newRow("coils, 2041") << "Coil Status" << "2041" << -1 << -1 << 0;
    // A Type is read trimmed, by both layouts alike.
    QTest::newRow("leading blank") << " Coil Status" << "3" << 1 << 1 << 1;
    QTest::newRow("trailing blank") << "Coil Status " << "3" << 1 << 1 << 1;
    // An unrecognised or empty Type gives function 3 in layout A and 0 in layout B, and layout B
    // counts its bytes as for registers: 1 point gives 2 and 4 points give 8.
    QTest::newRow("unknown type") << "Coils" << "1" << 3 << 0 << 2;
    QTest::newRow("empty type") << "" << "4" << 3 << 0 << 8;
}

// In layout A the first rule starts at 16, with the function at +1 and the low byte of the point
// count at +4. In layout B the first record starts at 0, with the function at 9, the point count
// at 12 and 13, low byte first, and the byte count at 30.
void TestImageCompiler::readFunctions()
{
    QFETCH(QString, type);
    QFETCH(QString, points);
    QFETCH(int, functionA);
    QFETCH(int, functionB);
    QFETCH(int, byteCountB);

    TestProject a;
    a.parGen(newProjectParameters(0));
    a.sdo({readRow({{"Type", type}, {"NPoint", points}})}, {});
    QString error;
    const QByteArray imageA = compile(a, &error);
    if (functionA < 0) {
        QVERIFY(imageA.isEmpty());
        QVERIFY(error.contains(QLatin1String("NPoint")));
    } else {
        QCOMPARE(int(quint8(imageA[16 + 1])), functionA);
        QCOMPARE(int(quint8(imageA[16 + 4])), points.toInt() & 0xFF);
    }

    TestProject b;
    b.parGen(newProjectParameters(1));
    b.sdo({readRow({{"Type", type}, {"NPoint", points}})}, {});
    const QByteArray imageB = compile(b, &error);
    if (functionB < 0) {
        QVERIFY(imageB.isEmpty());
        // Layout B's message quotes the point count as written, for example NPoint "2041".
        QVERIFY2(error.contains(QLatin1String(R"(: NPoint ")") + points + QLatin1Char('"')), qPrintable(error));
        return;
    }
    QCOMPARE(int(quint8(imageB[9])), functionB);
    QCOMPARE(int(quint8(imageB[12]) | (quint8(imageB[13]) << 8)), points.toInt());
    QCOMPARE(int(quint8(imageB[30])), byteCountB);
}

// In layout A a write rule's kind byte is 1 for Coil Status and 3 for the other types shown. It
// gets 0x80 only when ForceF15F16 is Y or y and the rule has exactly one point. Layout B writes
// the function itself: one coil gives 5 and one register 6 unless forced to 15 or 16, more points
// give 15 or 16 whatever the flag, and an Input Register write gives 0.
void TestImageCompiler::forceF15F16_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("points");
    QTest::addColumn<QString>("force"); // null: attribute missing
    QTest::addColumn<int>("kindA");
    QTest::addColumn<int>("functionB");

    QTest::newRow("coils, 1 point, Y") << "Coil Status" << "1" << "Y" << 0x81 << 15;
    QTest::newRow("coils, 1 point, N") << "Coil Status" << "1" << "N" << 0x01 << 5;
    QTest::newRow("coils, 2 points, Y") << "Coil Status" << "2" << "Y" << 0x01 << 15;
    QTest::newRow("coils, 2 points, N") << "Coil Status" << "2" << "N" << 0x01 << 15;
    QTest::newRow("coils, 1 point, y") << "coil status" << "1" << "y" << 0x81 << 15;
    QTest::newRow("coils, 1 point, missing") << "Coil Status" << "1" << QString() << 0x01 << 5;
    QTest::newRow("coils, 1 point, empty") << "Coil Status" << "1" << "" << 0x01 << 5;
    QTest::newRow("registers, 1 point, Y") << "Holding Register" << "1" << "Y" << 0x83 << 16;
    QTest::newRow("registers, 1 point, N") << "Holding Register" << "1" << "N" << 0x03 << 6;
    QTest::newRow("registers, 3 points, Y") << "Holding Register" << "3" << "Y" << 0x03 << 16;
    QTest::newRow("registers, 3 points, N") << "HOLDING REGISTER" << "3" << "N" << 0x03 << 16;
    QTest::newRow("input register, 1 point, Y") << "Input Register" << "1" << "Y" << 0x83 << 0;
    QTest::newRow("leading blank, 1 point, Y") << " Coil Status" << "1" << "Y" << 0x81 << 15;
}

void TestImageCompiler::forceF15F16()
{
    QFETCH(QString, type);
    QFETCH(QString, points);
    QFETCH(QString, force);
    QFETCH(int, kindA);
    QFETCH(int, functionB);
    const Fields row = writeRow({{"Type", type}, {"NPoint", points}, {"ForceF15F16", force}});

    TestProject a;
    a.parGen(newProjectParameters(0));
    a.sdo({}, {row});
    const QByteArray imageA = compile(a);
    // A single write rule with no reads starts at 16, and its kind byte is the sixth, at 16 + 5.
    QCOMPARE(int(quint8(imageA[16 + 5])), kindA);

    TestProject b;
    b.parGen(newProjectParameters(1));
    b.sdo({}, {row});
    const QByteArray imageB = compile(b);
    QCOMPARE(int(quint8(imageB[9])), functionB);
    QCOMPARE(int(quint8(imageB[30])), 0); // write rules carry no byte count
}

void TestImageCompiler::writeRuleFieldsLayoutB()
{
    // A holding-register write rule whose Start Bit is empty, next to one whose
    // Position and Start Bit are missing altogether: both compile to 0.
    TestProject p;
    p.parGen(newProjectParameters(1));
    // PollTime 100000000 and MaxError 65537 need more than 16 bits and are stored in four bytes.
    // OnChange "y" counts like "Y".
    p.sdo({}, {writeRow({{"Slave_ID", "17"}, {"Address_Mod", "513"}, {"NPoint", "2"}, {"PollTime", "100000000"},
                         {"OnChange", "y"}, {"MaxError", "65537"}, {"Address_Profi", "300"}, {"Bit", ""},
                         {"Swap", "Y"}}),
               writeRow({{"Slave_ID", "18"}, {"Type", "Coil Status"}, {"Address_Profi", QString()},
                         {"Bit", QString()}, {"NPoint", "16"}, {"Swap", QString()}})});
    // Each layout B record is 32 bytes, so the second starts at 32. The comparison also pins the
    // bytes the rows leave out.
    const QByteArray image = compile(p);
    // position 300 = 2C 01; bit 0; poll 100000000 = 0x05F5E100; slave 17; function 16;
    // address 513 = 01 02; 2 points; max errors 65537 = 01 00 01 00; flags 0x01 + 0x08.
    COMPARE_BYTES(image.left(32), hexBytes("2C 01 00 00 00 E1 F5 05 11 10 01 02 02 00 00 00"
                                           "00 00 00 00 00 00 00 00 01 00 01 00 00 00 00 09"));
    // slave 18, function 15, 16 points; everything else 0.
    COMPARE_BYTES(image.mid(32, 32), hexBytes("00 00 00 00 00 00 00 00 12 0F 00 00 10 00 00 00"
                                              "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    // Offset 72 of the parameter block holds the number of rules written, 2 here.
    QCOMPARE(image.mid(16384 + 72, 4).toHex(' '), QByteArray("02 00 00 00"));
}

void TestImageCompiler::disabledRulesLayoutAVersusB()
{
    // Five read rows and two write rows, with every form of Enable: Y, N, missing, y and empty.
    // Layout A writes all seven; layout B writes only those whose Enable is Y in either case.
    const QList<Fields> reads = {readRow({{"Enable", "Y"}, {"Slave_ID", "1"}}),
                                 readRow({{"Enable", "N"}, {"Slave_ID", "2"}}),
                                 readRow({{"Enable", QString()}, {"Slave_ID", "3"}}),
                                 readRow({{"Enable", "y"}, {"Slave_ID", "4"}}),
                                 readRow({{"Enable", ""}, {"Slave_ID", "5"}})};
    const QList<Fields> writes = {writeRow({{"Enable", "N"}, {"Slave_ID", "6"}}),
                                  writeRow({{"Enable", "Y"}, {"Slave_ID", "7"}})};

    TestProject a;
    a.parGen(newProjectParameters(0));
    a.sdo(reads, writes);
    const QByteArray imageA = compile(a);
    // Every rule is compiled: 81 + 7 x 7 = 130 bytes; IDs and bitmap at 65, section at 97.
    QCOMPARE(imageA.size(), 130);
    // The rules start at 16 and the IDs at 16 + 7 x 7 = 65 (0x41). The bitmap is also at 65, since
    // there are no IDs, and the section is at 65 + 32 = 97 (0x61).
    QCOMPARE(imageA.left(16).toHex(' '), hexBytes("10000000 41000000 41000000 61000000").toHex(' '));
    for (int k = 0; k < 5; ++k)
        QCOMPARE(int(quint8(imageA[16 + 7 * k])), k + 1);
    // The writes follow the five reads, at 16 + 5 x 7 = 51 and at 58.
    QCOMPARE(int(quint8(imageA[51])), 6);
    QCOMPARE(int(quint8(imageA[58])), 7);
    // Section bytes 12 and 14 hold the read and write counts, 5 and 2, disabled rows included.
    checkFields(imageA, 97, "12:0500;14:0200");

    TestProject b;
    b.parGen(newProjectParameters(1));
    b.sdo(reads, writes);
    const QByteArray imageB = compile(b);
    // An Enable of "Y" in either case counts: read rows 1 and 4, then write
    // row 2, packed without a gap.
    QCOMPARE(int(quint8(imageB[8])), 1);
    QCOMPARE(int(quint8(imageB[32 + 8])), 4);
    QCOMPARE(int(quint8(imageB[64 + 8])), 7);
    // Nothing follows the three records: every byte from 96 up to the parameter block is zero.
    QCOMPARE(imageB.mid(96, 16384 - 96), QByteArray(16384 - 96, '\0'));
    // Three enabled rules: read rows 1 and 4 and write row 2.
    checkFields(imageB, 16384, "72:03000000");
}

void TestImageCompiler::hardwareTypeChoosesLayout_data()
{
    // Only "1", with or without leading blanks, selects layout B. "1 " with a trailing blank,
    // other numbers, text and a missing element give layout A, which is 81 bytes with these
    // parameters.
    QTest::addColumn<QString>("hardwareType"); // null: element missing
    QTest::addColumn<int>("size");

    QTest::newRow("0") << "0" << 81;
    QTest::newRow("1") << "1" << 18432;
    QTest::newRow("2") << "2" << 81;
    QTest::newRow("-1") << "-1" << 81;
    QTest::newRow("leading blank") << " 1" << 18432;
    QTest::newRow("trailing blank") << "1 " << 81;
    QTest::newRow("text") << "one" << 81;
    QTest::newRow("missing") << QString() << 81;
}

void TestImageCompiler::hardwareTypeChoosesLayout()
{
    QFETCH(QString, hardwareType);
    QFETCH(int, size);
    TestProject p;
    p.parGen(withChanges(newProjectParameters(0), {{"Hardware_Type", hardwareType}}));
    ImageCompileInfo info;
    QString error;
    QCOMPARE(compile(p, &error, &info).size(), size);
    // The layout in info must match the size.
    QCOMPARE(info.layout, size == 18432 ? ImageLayout::B : ImageLayout::A);
}

void TestImageCompiler::fixtureProjects_data()
{
    QTest::addColumn<QString>("project");
    QTest::newRow("hardware type 0") << "hw0_project";
    QTest::newRow("hardware type 1") << "hw1_project";
}

void TestImageCompiler::fixtureProjects()
{
    QFETCH(QString, project);
    QString error;
    // Each fixture folder has a listing beside it, named after the folder plus ".expected".
    const QByteArray expected = listingFile(QStringLiteral(TEST_FIXTURE_DIR "/") + project + ".expected", &error);
    QVERIFY2(!expected.isEmpty(), qPrintable(error));
    const QByteArray image = compileProjectImage(QStringLiteral(TEST_FIXTURE_DIR "/") + project, nullptr, &error);
    QVERIFY2(!image.isEmpty(), qPrintable(error));
    // The compiled image must match the listing byte for byte.
    COMPARE_BYTES(image, expected);
}

void TestImageCompiler::fileNamesIgnoreLetterCase()
{
    TestProject p;
    // Project file names are found without regard to letter case: these three differ in case from
    // ParGen.xml, sdo.xml and diagnosis.xml and are still read.
    p.parGen(newProjectParameters(0), QStringLiteral("PARGEN.XML"));
    p.sdo({readRow({{"Slave_ID", "9"}})}, {}, QStringLiteral("Sdo.Xml"));
    p.diagnosis({"4"}, QStringLiteral("DIAGNOSIS.xml"));
    const QByteArray image = compile(p);
    // 81 + 7 + 1 bytes: one rule and one ID. Slave 9 opens the rule at 16, and ID 4 follows it at
    // 23.
    QCOMPARE(image.size(), 81 + 7 + 1);
    QCOMPARE(int(quint8(image[16])), 9);
    QCOMPARE(int(quint8(image[23])), 4);
}

void TestImageCompiler::namesOfRootAndRowsDoNotMatter()
{
    // Roots and rows are taken by position; comments and whitespace are ignored;
    // a repeated element counts by its first occurrence.
    TestProject p;
    // The root is named Other, and Ser_Baud appears twice; the first value, 2, is the one used.
    p.write(QStringLiteral("ParGen.xml"),
            "<Other>\n  <Hardware_Type>0</Hardware_Type><!-- note -->\n"
            "  <Ser_Type>1</Ser_Type><Ser_Baud>2</Ser_Baud><Ser_Baud>5</Ser_Baud><Ser_Par>1</Ser_Par>"
            "<Ser_TO>10</Ser_TO><Ser_CD>20</Ser_CD><Ser_Prot>0</Ser_Prot><Profi_ID>3</Profi_ID>"
            "<Profi_Baud>10</Profi_Baud><Profi_NB_IN>8</Profi_NB_IN><Profi_NB_OUT>4</Profi_NB_OUT>\n</Other>");
    // ProfiBUS_OUT comes before ProfiBUS_IN here, yet the IN rule is written first in the image,
    // so the two lists are found by name, while the root and the rows are not.
    p.write(QStringLiteral("sdo.xml"),
            "<Root>\n <ProfiBUS_OUT><Rule Slave_ID=\"2\" Address_Mod=\"1\" NPoint=\"1\" Address_Profi=\"0\"/></ProfiBUS_OUT>\n"
            " <ProfiBUS_IN><!-- first --><r Slave_ID=\"1\" Type=\"Coil Status\" Address_Mod=\"0\" NPoint=\"8\" "
            "Address_Profi=\"3\"/></ProfiBUS_IN>\n</Root>");
    p.write(QStringLiteral("diagnosis.xml"), "<List>\n<Slave>12</Slave>\n</List>");
    const QByteArray image = compile(p);
    // One read and one write make 14 bytes, so 16 + 14 = 30 (0x1E). One ID gives 31 (0x1F), and 31
    // + 32 = 63 (0x3F). ID 12 sets byte 1, bit 4: the 10 in the bitmap.
    const QByteArray expected = hexBytes("10000000 1E000000 1F000000 3F000000"
                                         "01 01 00 00 08 03 00" // read: coils, 8 points at 3
                                         "02 01 00 01 00 03 00" // write: no Type -> kind 3
                                         "0C"
                                         "00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                         "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                         // baud 2, parity 1, 10, 20, RS485 -> 0, RTU, station 3,
                                         // 10, 8, 4, R 1, W 1, defaults, D 1, data bits 8, position 100
                                         "02 01 0A 00 14 00 00 00 03 0A 08 04 01 00 01 00"
                                         "00 00 03 00 00 01 00 00 00 00 00 00 00 08 00 64 00");
    COMPARE_BYTES(image, expected);
}

void TestImageCompiler::toleratedInput_data()
{
    // Projects that compile even though they hold faults that another layout or another field
    // would refuse, each with its image size. Layout A sizes: 88 = 81 + 7 and 95 = 81 + 2 x 7.
    // 2000 + 329 = 2329 rules give 81 + 7 x 2329 = 16384, the converter's whole area.
    QTest::addColumn<ProjectSetup>("setup");
    QTest::addColumn<int>("size");

    // Layout B does not read diagnosis.xml, so even a file that is not well-formed passes.
    QTest::newRow("layout B ignores a broken diagnosis.xml") << ProjectSetup([](const TestProject &p) {
        p.parGen(newProjectParameters(1));
        p.write(QStringLiteral("diagnosis.xml"), "<Modbus_IDs><ID>abc</ID>");
    }) << 18432;
    // Layout B skips a disabled rule before checking its fields.
    QTest::newRow("layout B skips a disabled rule full of faults") << ProjectSetup([](const TestProject &p) {
        p.parGen(newProjectParameters(1));
        p.sdo({readRow({{"Enable", "N"}, {"Slave_ID", ""}, {"Type", QString()}, {"NPoint", "x"}})},
              {writeRow({{"Enable", "N"}, {"OnChange", QString()}, {"PollTime", QString()}})});
    }) << 18432;
    QTest::newRow("layout B without ParGen elements for rules") << ProjectSetup([](const TestProject &p) {
        p.write(QStringLiteral("ParGen.xml"), "<Par_Gen><Hardware_Type>1</Hardware_Type></Par_Gen>");
        p.sdo({}, {});
    }) << 18432;
    QTest::newRow("layout A write rule without Type and Swap") << ProjectSetup([](const TestProject &p) {
        p.parGen(newProjectParameters(0));
        p.sdo({}, {writeRow({{"Type", QString()}, {"Swap", QString()}, {"ForceF15F16", QString()}})});
    }) << 88;
    // Layout A does not read PollTime, MaxError, Bit, Enable, OnChange or OnCMD, so any value, or
    // none, passes.
    QTest::newRow("layout A ignores the fields it does not use") << ProjectSetup([](const TestProject &p) {
        p.parGen(newProjectParameters(0));
        p.sdo({readRow({{"PollTime", "x"}, {"MaxError", QString()}, {"Bit", "z"}, {"Enable", QString()}})},
              {writeRow({{"OnChange", QString()}, {"OnCMD", "?"}, {"PollTime", QString()}})});
    }) << 95;
    QTest::newRow("layout A with an empty diagnosis list") << ProjectSetup([](const TestProject &p) {
        p.parGen(newProjectParameters(0));
        p.diagnosis({});
    }) << 81;
    QTest::newRow("layout A filling the converter's area to the last byte") << ProjectSetup([](const TestProject &p) {
        p.parGen(newProjectParameters(0));
        p.sdo(QList<Fields>(2000, readRow()), QList<Fields>(329, writeRow()));
    }) << 16384;
    // IDs 256 and -1 fail in layout A (see fieldRefusals), but layout B does not read them.
    QTest::newRow("layout B ignores diagnosis IDs that layout A refuses") << ProjectSetup([](const TestProject &p) {
        p.parGen(newProjectParameters(1));
        p.diagnosis({"256", "-1"});
    }) << 18432;
}

void TestImageCompiler::toleratedInput()
{
    QFETCH(ProjectSetup, setup);
    QFETCH(int, size);
    TestProject p;
    setup(p);
    QString error;
    const QByteArray image = compile(p, &error);
    // Only success and size are checked; the error text is shown if the compile fails.
    QVERIFY2(!image.isEmpty(), qPrintable(error));
    QCOMPARE(image.size(), size);
}

void TestImageCompiler::compileFailures_data()
{
    QTest::addColumn<ProjectSetup>("setup");
    // The message must match exactly, unless it begins with "*", in which case the rest must occur
    // somewhere in the error. a and b build a type 0 or type 1 project with the given rows;
    // parameters changes only a type 0 ParGen.
    QTest::addColumn<QString>("message"); // exact, or the part after "*" at the end of the message

    auto a = [](const QList<Fields> &reads, const QList<Fields> &writes) {
        return ProjectSetup([reads, writes](const TestProject &p) {
            p.parGen(newProjectParameters(0));
            p.sdo(reads, writes);
        });
    };
    auto b = [](const QList<Fields> &reads, const QList<Fields> &writes) {
        return ProjectSetup([reads, writes](const TestProject &p) {
            p.parGen(newProjectParameters(1));
            p.sdo(reads, writes);
        });
    };
    auto parameters = [](const QStringList &changes) {
        return ProjectSetup([changes](const TestProject &p) {
            p.parGen(withChanges(newProjectParameters(0), changesFrom(changes)));
        });
    };

    // Rows are numbered from 1 in the message, and every row of the list is counted.
    QTest::newRow("A: address not a number in row 3")
        << a({readRow(), readRow(), readRow({{"Address_Mod", "abc"}})}, {})
        << R"(sdo.xml, ProfiBUS_IN row 3: Address_Mod "abc" is not a whole number)";
    QTest::newRow("A: slave ID missing") << a({readRow({{"Slave_ID", QString()}})}, {})
                                         << "sdo.xml, ProfiBUS_IN row 1: Slave_ID is missing";
    QTest::newRow("A: read rule without Type") << a({readRow({{"Type", QString()}})}, {})
                                               << "sdo.xml, ProfiBUS_IN row 1: Type is missing";
    // Fields are checked in a fixed order and the first fault is reported: for read rows Slave_ID
    // comes before Address_Mod, for write rows NPoint comes before Address_Profi.
    QTest::newRow("A: first fault of the row wins")
        << a({readRow({{"Slave_ID", "x"}, {"Address_Mod", "y"}})}, {})
        << R"(sdo.xml, ProfiBUS_IN row 1: Slave_ID "x" is not a whole number)";
    QTest::newRow("A: write fields in their own order")
        << a({}, {writeRow({{"Address_Profi", "p"}, {"NPoint", "n"}})})
        << R"(sdo.xml, ProfiBUS_OUT row 1: NPoint "n" is not a whole number)";
    // Layout A writes every rule, so it checks disabled rules too.
    QTest::newRow("A: disabled rule with empty NPoint")
        << a({}, {writeRow(), writeRow({{"Enable", "N"}, {"NPoint", ""}})})
        << R"(sdo.xml, ProfiBUS_OUT row 2: NPoint "" is not a whole number)";
    QTest::newRow("A: disabled rule with empty Position")
        << a({readRow({{"Enable", "N"}, {"Address_Profi", ""}})}, {})
        << R"(sdo.xml, ProfiBUS_IN row 1: Address_Profi "" is not a whole number)";
    // Layout A's message adds why the range is 0 to 255: the point count has 8 bits.
    QTest::newRow("A: 256 points") << a({readRow({{"Type", "Coil Status"}, {"NPoint", "256"}})}, {})
                                   << R"(sdo.xml, ProfiBUS_IN row 1: NPoint "256" is outside 0 to 255 )"
                                      "(hardware without Ethernet holds the number of points in 8 bits)";
    QTest::newRow("A: -1 points") << a({}, {writeRow({{"NPoint", "-1"}})})
                                  << R"(sdo.xml, ProfiBUS_OUT row 1: NPoint "-1" is outside 0 to 255 )"
                                     "(hardware without Ethernet holds the number of points in 8 bits)";
    // Hardware type 2 selects layout A, so the 8-bit point count applies, whereas on type 1 2000
    // coils fit.
    QTest::newRow("A: 2000 points on hardware type 2") << ProjectSetup([](const TestProject &p) {
        p.parGen(withChanges(newProjectParameters(0), {{"Hardware_Type", "2"}}));
        p.sdo({readRow({{"Type", "Coil Status"}, {"NPoint", "2000"}})}, {});
    }) << R"(sdo.xml, ProfiBUS_IN row 1: NPoint "2000" is outside 0 to 255 )"
          "(hardware without Ethernet holds the number of points in 8 bits)";
    // A missing attribute and an empty one give different messages: "is missing", or "is not a
    // whole number" with the empty text quoted.
    QTest::newRow("B: poll time missing") << b({readRow({{"PollTime", QString()}})}, {})
                                          << "sdo.xml, ProfiBUS_IN row 1: PollTime is missing";
    QTest::newRow("B: poll time empty") << b({readRow({{"PollTime", ""}})}, {})
                                        << R"(sdo.xml, ProfiBUS_IN row 1: PollTime "" is not a whole number)";
    QTest::newRow("B: max errors not a number, row 2") << b({}, {writeRow(), writeRow({{"MaxError", "x"}})})
                                                       << R"(sdo.xml, ProfiBUS_OUT row 2: MaxError "x" is not a whole number)";
    QTest::newRow("B: on change missing") << b({}, {writeRow({{"OnChange", QString()}})})
                                          << "sdo.xml, ProfiBUS_OUT row 1: OnChange is missing";
    QTest::newRow("B: write rule without Type") << b({}, {writeRow({{"Type", QString()}})})
                                                << "sdo.xml, ProfiBUS_OUT row 1: Type is missing";
    QTest::newRow("B: empty slave ID") << b({readRow({{"Slave_ID", ""}})}, {})
                                       << R"(sdo.xml, ProfiBUS_IN row 1: Slave_ID "" is not a whole number)";
    // Layout B skips a disabled row's fields, but the row still counts, so the fault is reported
    // in row 2.
    QTest::newRow("B: rows count disabled ones too")
        << b({readRow({{"Enable", "N"}}), readRow({{"Address_Mod", "4x"}})}, {})
        << R"(sdo.xml, ProfiBUS_IN row 2: Address_Mod "4x" is not a whole number)";
    // A missing list is reported before any row is read.
    QTest::newRow("A: no ProfiBUS_OUT") << ProjectSetup([](const TestProject &p) {
        p.parGen(newProjectParameters(0));
        p.write(QStringLiteral("sdo.xml"), "<Serial_to_ProfiBus><ProfiBUS_IN/></Serial_to_ProfiBus>");
    }) << "sdo.xml: ProfiBUS_OUT is missing";
    QTest::newRow("B: no ProfiBUS_IN") << ProjectSetup([](const TestProject &p) {
        p.parGen(newProjectParameters(1));
        p.write(QStringLiteral("sdo.xml"), "<Serial_to_ProfiBus><ProfiBUS_OUT/></Serial_to_ProfiBus>");
    }) << "sdo.xml: ProfiBUS_IN is missing";
    QTest::newRow("sdo.xml not well-formed") << ProjectSetup([](const TestProject &p) {
        p.parGen(newProjectParameters(0));
        p.write(QStringLiteral("sdo.xml"), "<Serial_to_ProfiBus><ProfiBUS_IN>");
    }) << "*sdo.xml is not a valid XML file: line 1, column ";
    QTest::newRow("ParGen.xml not well-formed") << ProjectSetup([](const TestProject &p) {
        p.write(QStringLiteral("ParGen.xml"), "<Par_Gen><Hardware_Type>1</Hardware_Typ></Par_Gen>");
    }) << "*ParGen.xml is not a valid XML file: line 1, column ";
    QTest::newRow("diagnosis.xml not well-formed") << ProjectSetup([](const TestProject &p) {
        p.parGen(newProjectParameters(0));
        p.write(QStringLiteral("diagnosis.xml"), "<Modbus_IDs><ID>1</ID>\n<ID>2</Modbus_IDs>");
    }) << "*diagnosis.xml is not a valid XML file: line 2, column ";
    QTest::newRow("diagnosis entry not a number") << ProjectSetup([](const TestProject &p) {
        p.parGen(newProjectParameters(0));
        p.diagnosis({"1", "abc", "3"});
    }) << R"(diagnosis.xml, entry 2: "abc" is not a whole number)";
    // A diagnosis entry is checked even when there is no ParGen.xml.
    QTest::newRow("diagnosis entry empty") << ProjectSetup([](const TestProject &p) { p.diagnosis({""}); })
                                           << R"(diagnosis.xml, entry 1: "" is not a whole number)";
    // A long entry is quoted cut short, with "..." after it.
    QTest::newRow("diagnosis entry shortened") << ProjectSetup([](const TestProject &p) {
        p.diagnosis({QString(60, QLatin1Char('x'))});
    }) << R"(diagnosis.xml, entry 1: "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..." is not a whole number)";
    // i % 248 keeps every ID in range, so the count of 256 is the only fault.
    QTest::newRow("256 diagnosis entries") << ProjectSetup([](const TestProject &p) {
        QStringList ids;
        for (int i = 0; i < 256; ++i)
            ids << QString::number(i % 248);
        p.diagnosis(ids);
    }) << "diagnosis.xml: 256 entries; the image holds at most 255";
    QTest::newRow("Ser_Baud missing") << parameters({"-Ser_Baud"}) << "ParGen.xml: Ser_Baud is missing";
    QTest::newRow("Ser_TO not a number") << parameters({"Ser_TO=fast"})
                                         << R"(ParGen.xml, Ser_TO: "fast" is not a whole number)";
    QTest::newRow("Profi_NB_OUT empty") << parameters({"Profi_NB_OUT="})
                                        << R"(ParGen.xml, Profi_NB_OUT: "" is not a whole number)";
    QTest::newRow("Ser_Prot 5") << parameters({"Ser_Prot=5"}) << R"(ParGen.xml, Ser_Prot: "5" is outside 0 to 4)";
    QTest::newRow("Ser_Prot -1") << parameters({"Ser_Prot=-1"}) << R"(ParGen.xml, Ser_Prot: "-1" is outside 0 to 4)";
    QTest::newRow("Ser_Prot 260") << parameters({"Ser_Prot=260"})
                                  << R"(ParGen.xml, Ser_Prot: "260" is outside 0 to 4)";
    QTest::newRow("Ser_Prot missing") << parameters({"-Ser_Prot"}) << "ParGen.xml: Ser_Prot is missing";
    // sdo.xml is checked before ParGen.xml: with faults in both, the rule's fault is reported.
    QTest::newRow("rules before parameters") << ProjectSetup([](const TestProject &p) {
        p.parGen(withChanges(newProjectParameters(0), {{"Ser_Baud", "x"}}));
        p.sdo({readRow({{"NPoint", "y"}})}, {});
    }) << R"(sdo.xml, ProfiBUS_IN row 1: NPoint "y" is not a whole number)";
    // The message uses the file name as found on disk.
    QTest::newRow("file name as found") << ProjectSetup([](const TestProject &p) {
        p.parGen(withChanges(newProjectParameters(0), {{"Ser_CD", "-"}}), QStringLiteral("pargen.xml"));
    }) << R"(pargen.xml, Ser_CD: "-" is not a whole number)";
    // 257 reads and 256 enabled writes, since the first write is disabled. The 512th enabled rule
    // is write row 256, so write row 257 is the one over the limit.
    QTest::newRow("B: 513 enabled rules") << ProjectSetup([](const TestProject &p) {
        p.parGen(newProjectParameters(1));
        QList<Fields> reads, writes;
        for (int i = 0; i < 257; ++i)
            reads << readRow();
        for (int i = 0; i < 257; ++i)
            writes << writeRow({{"Enable", i == 0 ? "N" : "Y"}});
        p.sdo(reads, writes);
    }) << "sdo.xml, ProfiBUS_OUT row 257: more than 512 enabled rules; the image holds at most 512";
    QTest::newRow("A: larger than the converter's area, refused before its rules are read")
        << ProjectSetup([](const TestProject &p) {
               // No ParGen.xml: 48 + 7 x 18714 = 131046 bytes; the rows would fail on their own.
               QByteArray xml = "<Serial_to_ProfiBus><ProfiBUS_IN>";
               for (int i = 0; i < 18714; ++i)
                   xml += "<row/>";
               xml += "</ProfiBUS_IN><ProfiBUS_OUT/></Serial_to_ProfiBus>";
               p.write(QStringLiteral("sdo.xml"), xml);
           })
        << "the image would be 131046 bytes, larger than the 16384 bytes of the converter's configuration area "
           "(hardware without Ethernet)";
    QTest::newRow("A: 2400 rules and 2 diagnosis IDs") << ProjectSetup([](const TestProject &p) {
        // 81 + 7 x 2400 + 2 = 16883 bytes.
        p.parGen(newProjectParameters(0));
        p.sdo(QList<Fields>(1200, readRow()), QList<Fields>(1200, writeRow()));
        p.diagnosis({"1", "2"});
    }) << "the image would be 16883 bytes, larger than the 16384 bytes of the converter's configuration area "
          "(hardware without Ethernet)";
    QTest::newRow("A: one byte over the area") << ProjectSetup([](const TestProject &p) {
        // 81 + 7 x 2329 + 1 = 16385 bytes.
        p.parGen(newProjectParameters(0));
        p.sdo(QList<Fields>(2329, readRow()), {});
        p.diagnosis({"1"});
    }) << "the image would be 16385 bytes, larger than the 16384 bytes of the converter's configuration area "
          "(hardware without Ethernet)";
}

void TestImageCompiler::fieldRefusals_data()
{
    // A value is refused where its record field is narrower than the number:
    // stored reduced, it would reach the converter as another number.
    QTest::addColumn<int>("hardware");
    QTest::addColumn<QList<Fields>>("reads");
    QTest::addColumn<QList<Fields>>("writes");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("message");

    // %1 names the field and %2 gives its width in bits; each row fills them.
    const QString a = QStringLiteral(" (hardware without Ethernet holds %1 in %2 bits)");
    const QString b = QStringLiteral(" (hardware with Ethernet holds %1 in %2 bits)");
    auto row = [](const char *name, int hardware, const QList<Fields> &reads, const QList<Fields> &writes,
                  const QStringList &ids, const QString &message) {
        QTest::newRow(name) << hardware << reads << writes << ids << message;
    };
    // The row names give the reduced value: 257 - 256 = 1, 70000 - 65536 = 4464 and 300 - 256 =
    // 44. In 8 bits 256 gives 0 and -1 gives 255; in 32 bits -5 gives 4294967296 - 5 = 4294967291.
    row("A: slave ID 257 (would be 1)", 0, {readRow({{"Slave_ID", "257"}})}, {}, {},
        R"(sdo.xml, ProfiBUS_IN row 1: Slave_ID "257" is outside 0 to 255)" + a.arg("the slave ID").arg(8));
    // Layout A checks a disabled write rule too.
    row("A: slave ID -1 in a disabled write rule", 0, {}, {writeRow(), writeRow({{"Enable", "N"}, {"Slave_ID", "-1"}})},
        {}, R"(sdo.xml, ProfiBUS_OUT row 2: Slave_ID "-1" is outside 0 to 255)" + a.arg("the slave ID").arg(8));
    row("A: address 70000 (would be 4464)", 0, {readRow(), readRow({{"Address_Mod", "70000"}})}, {}, {},
        R"(sdo.xml, ProfiBUS_IN row 2: Address_Mod "70000" is outside 0 to 65535)"
            + a.arg("the Modbus address").arg(16));
    // The text is quoted as found, leading blank included.
    row("A: write address 65536, text as found", 0, {}, {writeRow({{"Address_Mod", " 65536"}})}, {},
        R"(sdo.xml, ProfiBUS_OUT row 1: Address_Mod " 65536" is outside 0 to 65535)"
            + a.arg("the Modbus address").arg(16));
    row("A: position 300 (would be 44)", 0, {}, {writeRow({{"Address_Profi", "300"}})}, {},
        R"(sdo.xml, ProfiBUS_OUT row 1: Address_Profi "300" is outside 0 to 255)" + a.arg("the position").arg(8));
    row("A: read position -1", 0, {readRow({{"Address_Profi", "-1"}})}, {}, {},
        R"(sdo.xml, ProfiBUS_IN row 1: Address_Profi "-1" is outside 0 to 255)" + a.arg("the position").arg(8));
    row("A: diagnosis ID 256 (would be 0)", 0, {}, {}, {"1", "256"},
        R"(diagnosis.xml, entry 2: "256" is outside 0 to 255)" + a.arg("a diagnosis ID").arg(8));
    row("A: diagnosis ID -1 (would be 255)", 0, {}, {}, {"-1"},
        R"(diagnosis.xml, entry 1: "-1" is outside 0 to 255)" + a.arg("a diagnosis ID").arg(8));
    // Rules are checked before diagnosis IDs: both hold 300, and the slave ID is the one reported.
    row("A: rules before diagnosis IDs", 0, {readRow({{"Slave_ID", "300"}})}, {}, {"300"},
        R"(sdo.xml, ProfiBUS_IN row 1: Slave_ID "300" is outside 0 to 255)" + a.arg("the slave ID").arg(8));
    row("B: write slave ID 256", 1, {}, {writeRow({{"Slave_ID", "256"}})}, {},
        R"(sdo.xml, ProfiBUS_OUT row 1: Slave_ID "256" is outside 0 to 255)" + b.arg("the slave ID").arg(8));
    row("B: address 70000", 1, {readRow({{"Address_Mod", "70000"}})}, {}, {},
        R"(sdo.xml, ProfiBUS_IN row 1: Address_Mod "70000" is outside 0 to 65535)"
            + b.arg("the Modbus address").arg(16));
    row("B: write points 65536", 1, {}, {writeRow({{"NPoint", "65536"}})}, {},
        R"(sdo.xml, ProfiBUS_OUT row 1: NPoint "65536" is outside 0 to 65535)"
            + b.arg("the number of points").arg(16));
    row("B: poll time -5 (would be 4294967291)", 1, {}, {writeRow({{"PollTime", "-5"}})}, {},
        R"(sdo.xml, ProfiBUS_OUT row 1: PollTime "-5" is outside 0 to 4294967295)" + b.arg("the poll time").arg(32));
    row("B: max errors -1", 1, {readRow({{"MaxError", "-1"}})}, {}, {},
        R"(sdo.xml, ProfiBUS_IN row 1: MaxError "-1" is outside 0 to 4294967295)"
            + b.arg("the number of errors").arg(32));
    row("B: position -1", 1, {readRow({{"Address_Profi", "-1"}})}, {}, {},
        R"(sdo.xml, ProfiBUS_IN row 1: Address_Profi "-1" is outside 0 to 65535)" + b.arg("the position").arg(16));
    row("B: write position 65536", 1, {}, {writeRow({{"Address_Profi", "65536"}})}, {},
        R"(sdo.xml, ProfiBUS_OUT row 1: Address_Profi "65536" is outside 0 to 65535)"
            + b.arg("the position").arg(16));
    row("B: start bit 65536 of a register rule", 1, {readRow({{"Bit", "65536"}})}, {}, {},
        R"(sdo.xml, ProfiBUS_IN row 1: Bit "65536" is outside 0 to 65535)" + b.arg("the start bit").arg(16));
    // The disabled row is skipped but counted, so the fault is in row 2.
    row("B: write start bit -1, after a disabled row", 1, {},
        {writeRow({{"Enable", "N"}, {"Bit", "-1"}}), writeRow({{"Type", "Coil Status"}, {"Bit", "-1"}})}, {},
        R"(sdo.xml, ProfiBUS_OUT row 2: Bit "-1" is outside 0 to 65535)" + b.arg("the start bit").arg(16));
    // 128 registers give 2 x 128 = 256 bytes, one more than the one-byte count holds.
    row("B: 128 read registers make 256 bytes", 1, {readRow({{"NPoint", "128"}})}, {}, {},
        R"(sdo.xml, ProfiBUS_IN row 1: NPoint "128" makes 256 bytes, outside 0 to 255)"
            + b.arg("a read rule's byte count").arg(8));
}

// A refused field must fail the compile before anything is written. The result must be
// CompileFailed, the message must match exactly and info must report no file error. The earlier
// bank file must be unchanged, and the bin folder must hold bank.bin alone.
void TestImageCompiler::fieldRefusals()
{
    QFETCH(int, hardware);
    QFETCH(QList<Fields>, reads);
    QFETCH(QList<Fields>, writes);
    QFETCH(QStringList, ids);
    QFETCH(QString, message);
    TestProject p;
    p.parGen(newProjectParameters(hardware));
    p.sdo(reads, writes);
    if (!ids.isEmpty())
        p.diagnosis(ids);
    const QByteArray previous = "previous image";
    testsupport::writeAll(p.bankFile(), previous);

    QString error;
    ImageCompileInfo info;
    QCOMPARE(compileAndWriteProjectImage(p.path(), QString(), &info, &error), ImageWriteResult::CompileFailed);
    QCOMPARE(error, message);
    QVERIFY(!info.fileError);
    QCOMPARE(testsupport::readAll(p.bankFile()), previous);
    QCOMPARE(QDir(p.path() + QStringLiteral("/bin")).entryList(QDir::Files), QStringList{"bank.bin"});
}

void TestImageCompiler::compileFailures()
{
    QFETCH(ProjectSetup, setup);
    QFETCH(QString, message);
    TestProject p;
    setup(p);

    // What a previous update left behind must survive the failed compile.
    const QByteArray previous = "previous image";
    testsupport::writeAll(p.bankFile(), previous);
    std::memcpy(Image_Buffer.data(), "OLD", 3);
    Image_Length = 3;

    QString error;
    QVERIFY(!compileAndWriteProjectImage(p.path(), &error));
    // A leading "*" marks a message that is matched in part.
    if (message.startsWith(QLatin1Char('*')))
        QVERIFY2(error.contains(message.mid(1)), qPrintable(error));
    else
        QCOMPARE(error, message);
    QCOMPARE(testsupport::readAll(p.bankFile()), previous);
    QCOMPARE(Image_Length, 3);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(Image_Buffer.data()), 3), QByteArray("OLD"));
}

void TestImageCompiler::imageBufferHoldsTheImage()
{
    TestProject p;
    p.parGen(newProjectParameters(0));
    p.diagnosis({"1", "9", "200"});
    QString error;
    ImageCompileInfo info;
    // Compile_Image fills the global Image_Buffer and Image_Length. Three IDs and no rules give 81
    // + 3 = 84 bytes. The header gives rules at 16, IDs at 16, the bitmap at 19 (0x13) and the
    // section at 51 (0x33).
    QVERIFY2(Compile_Image(p.path(), &error, &info), qPrintable(error));
    QCOMPARE(Image_Length, 84);
    QCOMPARE(info.diagnosisIds, 3);
    const QByteArray buffer(reinterpret_cast<const char *>(Image_Buffer.data()), Image_Length);
    // No rules: IDs at 16, bitmap at 16 + 3 = 19, section at 19 + 32 = 51.
    COMPARE_BYTES(buffer.left(19), hexBytes("10000000 10000000 13000000 33000000 01 09 C8"));
}

void TestImageCompiler::activeProjectCompileAndWrite()
{
    TestProject p;
    p.parGen(newProjectParameters(0));
    // Compile_Image(&error) and Write_Image work on the active project in the global AppState.
    // Proj_Path is pointed at the test project, Set_Files is called after each change of path, and
    // both are restored at the end.
    AppState &state = appState();
    const QString oldPath = state.Proj_Path;
    state.Proj_Path = p.path();
    state.Set_Files();

    QString error;
    QVERIFY2(Compile_Image(&error), qPrintable(error));
    QCOMPARE(Image_Length, 81);
    QVERIFY2(Write_Image(&error), qPrintable(error));
    QCOMPARE(testsupport::readAll(p.bankFile()).size(), 81);

    // The update step's entry: a compile error goes to an error box and stops.
    testsupport::RecordingMessages messages;
    // compileAndWriteActiveProjectImage reports through the message recorder. A success adds no
    // message. A compile fault adds one error with the compile message and leaves the bank file at
    // its earlier 81 bytes.
    QVERIFY(compileAndWriteActiveProjectImage());
    QVERIFY(messages.kinds.isEmpty());
    p.parGen(withChanges(newProjectParameters(0), {{"Ser_TO", "abc"}}));
    QVERIFY(!compileAndWriteActiveProjectImage());
    QCOMPARE(messages.kinds, QStringList{"error"});
    QCOMPARE(messages.texts, QStringList{R"(ParGen.xml, Ser_TO: "abc" is not a whole number)"});
    QCOMPARE(testsupport::readAll(p.bankFile()).size(), 81);

    state.Proj_Path = oldPath;
    state.Set_Files();
}

void TestImageCompiler::writeReplacesBankFile()
{
    TestProject p;
    // A 500-byte bank file is replaced whole by the 48-byte image of an empty project, with none
    // of the old tail left.
    testsupport::writeAll(p.bankFile(), QByteArray(500, 'x'));
    QString error;
    QVERIFY2(compileAndWriteProjectImage(p.path(), &error), qPrintable(error));
    // No files at all: layout A without parameters, 48 bytes, replacing the longer file whole.
    COMPARE_BYTES(testsupport::readAll(p.bankFile()),
                  hexBytes("10000000 10000000 10000000 30000000" + QString(64, QLatin1Char('0'))));
}

void TestImageCompiler::writeMakesMissingBinFolder()
{
    TestProject p;
    // The bin folder is removed; the write must make it again.
    QVERIFY(QDir(p.file(QStringLiteral("bin"))).removeRecursively());
    QString error;
    QVERIFY2(compileAndWriteProjectImage(p.path(), &error), qPrintable(error));
    QCOMPARE(testsupport::readAll(p.bankFile()).size(), 48);
}

void TestImageCompiler::writeFailureIsReported()
{
    // A file where the bin folder should be: the image cannot be written.
    TestProject p;
    QVERIFY(QDir(p.file(QStringLiteral("bin"))).removeRecursively());
    testsupport::writeAll(p.file(QStringLiteral("bin")), "not a folder");
    QString error;
    ImageCompileInfo info;
    // This overload tells a write failure apart from a compile failure. The message names the bank
    // file's path, and info still holds the compiled length.
    QCOMPARE(compileAndWriteProjectImage(p.path(), QString(), &info, &error), ImageWriteResult::WriteFailed);
    QVERIFY2(error.startsWith(QStringLiteral("Cannot write ") + p.bankFile() + QStringLiteral(": ")), qPrintable(error));
    QCOMPARE(info.length, 48); // the compile itself succeeded
    // The file named bin is left as it was.
    QCOMPARE(testsupport::readAll(p.file(QStringLiteral("bin"))), QByteArray("not a folder"));

    // The update step shows it and stops.
    AppState &state = appState();
    const QString oldPath = state.Proj_Path;
    state.Proj_Path = p.path();
    testsupport::RecordingMessages messages;
    // The update step takes the same path and reports one error, whose text starts like the
    // message above.
    QVERIFY(!compileAndWriteActiveProjectImage());
    QCOMPARE(messages.kinds, QStringList{"error"});
    QVERIFY(messages.texts.value(0).startsWith(QLatin1String("Cannot write ")));
    state.Proj_Path = oldPath;
}

SINTARO_TEST_GUILESS_MAIN(TestImageCompiler)
#include "tst_image_compiler.moc"
