// sintaro-cli compile and show-image, run as child processes on copies of
// the fixture projects.
#include "ImageExpect.h"
#include "ProjectBuilder.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace imagetest;

namespace {

// Exit code plus stdout and stderr of one CLI run. The -1 default is replaced by the value that
// testsupport::runCli returns.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run runCli(const QStringList &args)
{
    // Output arrives as bytes and is decoded as UTF-8, so the message texts compared below are
    // matched as decoded strings.
    const testsupport::CliRun r = testsupport::runCli(args);
    return {r.exitCode, QString::fromUtf8(r.out), QString::fromUtf8(r.err)};
}

// A copy of a fixture project, so that compiling never writes into the sources.
QString copyFixture(const QTemporaryDir &dir, const QString &name)
{
    // TEST_FIXTURE_DIR is joined to "/" as a string literal at compile time.
    const QString source = QStringLiteral(TEST_FIXTURE_DIR "/") + name;
    const QString target = QDir(dir.path()).filePath(name);
    QDir().mkpath(target + QStringLiteral("/bin"));
    // Only the top-level files are copied (QDir::Files, no recursion), and copy results are not
    // checked. The bin folder made just above gives compile its default target.
    for (const QString &file : QDir(source).entryList(QDir::Files))
        QFile::copy(source + QLatin1Char('/') + file, target + QLatin1Char('/') + file);
    return target;
}

// Reads the hand-written "<name>.expected" listing. On a listing error the empty result makes
// COMPARE_BYTES report a size difference, and the warning gives the cause.
QByteArray expectedImage(const QString &name)
{
    QString error;
    const QByteArray image = listingFile(QStringLiteral(TEST_FIXTURE_DIR "/") + name + ".expected", &error);
    if (image.isEmpty())
        qWarning("%s", qPrintable(error));
    return image;
}

QStringList lines(const QString &text)
{
    // SkipEmptyParts drops the trailing newline and any blank lines, so blank output lines are
    // invisible to every comparison in this file.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Each slot starts sintaro-cli as a child process and checks its exit code, its output lines and
// the files it writes.
class TestImageCli : public QObject {
    Q_OBJECT

private slots:
    void compileFixture_data();
    void compileFixture();
    void compileToOutputFile();
    void compileFailureKeepsBankFile();
    void showImageLayoutA();
    void showImageLayoutB();
    void showImageDiffShowsTheChange();
    void showImageNamesTheReservedPair();
    void showImageNamesTheValueAFixedFieldMustHold();
    void showImageFindsDamage_data();
    void showImageFindsDamage();
    void usageErrors_data();
    void usageErrors();
};

void TestImageCli::compileFixture_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("layoutLine");
    QTest::addColumn<QString>("sizeLine");
    QTest::addColumn<QString>("countLine");

    // Each project is expected to print exactly these three lines plus the "written:" line. The
    // hardware type 1 count line has no diagnosis ID count.
    QTest::newRow("hardware type 0") << "hw0_project" << "layout: A (hardware type 0)" << "size: 119 bytes"
                                     << "read rules: 3, write rules: 2, diagnosis IDs: 3";
    QTest::newRow("hardware type 1") << "hw1_project" << "layout: B (hardware type 1)" << "size: 18432 bytes"
                                     << "read rules: 3, write rules: 2";
}

void TestImageCli::compileFixture()
{
    QFETCH(QString, project);
    QFETCH(QString, layoutLine);
    QFETCH(QString, sizeLine);
    QFETCH(QString, countLine);
    QTemporaryDir dir;
    const QString path = copyFixture(dir, project);

    const Run r = runCli({QStringLiteral("compile"), path});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The written path is built from the copied folder, so it differs on every run.
    QCOMPARE(lines(r.out), (QStringList{layoutLine, sizeLine, countLine,
                                        QStringLiteral("written: ") + path + QStringLiteral("/bin/bank.bin")}));
    QVERIFY(r.err.isEmpty());
    // Compares byte by byte with the fixture's listing; on a mismatch the failure names the first
    // differing offset.
    COMPARE_BYTES(testsupport::readAll(path + QStringLiteral("/bin/bank.bin")), expectedImage(project));
}

void TestImageCli::compileToOutputFile()
{
    QTemporaryDir dir;
    const QString path = copyFixture(dir, QStringLiteral("hw1_project"));
    const QString output = QDir(dir.path()).filePath(QStringLiteral("elsewhere.bin"));
    const Run r = runCli({QStringLiteral("compile"), path, QStringLiteral("--output"), output});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("written: ") + output + QLatin1Char('\n')));
    COMPARE_BYTES(testsupport::readAll(output), expectedImage(QStringLiteral("hw1_project")));
    // The bin folder exists from copyFixture, but with --output no bank.bin may appear there.
    QVERIFY(!QFile::exists(path + QStringLiteral("/bin/bank.bin")));
}

// A first, successful compile leaves a 119-byte bank.bin. A second compile that fails on a bad
// sdo.xml must exit with 1, print one line to stderr and nothing to stdout, and leave that file
// unchanged byte for byte.
void TestImageCli::compileFailureKeepsBankFile()
{
    QTemporaryDir dir;
    const QString path = copyFixture(dir, QStringLiteral("hw0_project"));
    QVERIFY(runCli({QStringLiteral("compile"), path}).exitCode == 0);
    const QByteArray before = testsupport::readAll(path + QStringLiteral("/bin/bank.bin"));
    QCOMPARE(before.size(), 119);

    QByteArray sdo = testsupport::readAll(path + QStringLiteral("/sdo.xml"));
    // The fixture's third read row holds address 65535 (shown in showImageLayoutA), so the
    // expected message names row 3.
    sdo.replace("Address_Mod=\"65535\"", "Address_Mod=\"abc\"");
    testsupport::writeAll(path + QStringLiteral("/sdo.xml"), sdo);
    const Run r = runCli({QStringLiteral("compile"), path});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err, QStringLiteral("sdo.xml, ProfiBUS_IN row 3: Address_Mod \"abc\" is not a whole number\n"));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(testsupport::readAll(path + QStringLiteral("/bin/bank.bin")), before);
}

void TestImageCli::showImageLayoutA()
{
    QTemporaryDir dir;
    const QString path = copyFixture(dir, QStringLiteral("hw0_project"));
    QVERIFY(runCli({QStringLiteral("compile"), path}).exitCode == 0);
    const Run r = runCli({QStringLiteral("show-image"), path + QStringLiteral("/bin/bank.bin")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    const QStringList out = lines(r.out);
    // The offsets and values here describe the hw0_project fixture and only hold for its unchanged
    // files.
    const QStringList expected = {
        "layout: A (hardware without Ethernet)",
        "size: 119 bytes",
        "  read rule list offset: 16",
        "  diagnosis ID list offset: 51",
        "  diagnosis bitmap offset: 54",
        "  parameter section offset: 86",
        "read rules: 3",
        "  read 1: slave ID 1, function 3 (holding register), address 0, points 4, position 0, swap 0",
        "  read 2: slave ID 2, function 2 (input status), address 10001, points 12, position 8, swap 1",
        "  read 3: slave ID 247, function 4 (input register), address 65535, points 2, position 10, swap 1",
        "write rules: 2",
        "  write 1: slave ID 1, address 16, points 1, position 0, kind byte 0x81 (1 coil status, force F15/F16 yes), swap 0",
        "  write 2: slave ID 3, address 40, points 3, position 2, kind byte 0x03 (3 holding register, force F15/F16 no), swap 1",
        "diagnosis IDs: 3",
        "  1, 3, 247",
        "  IDs set: 1, 3, 247",
        "  +0 Ser_Baud, Modbus baud rate index: 4 (19200)",
        "  +1 Ser_Par, parity index: 2 (odd)",
        "  +2 Ser_TO, request time-out: 500 ms",
        "  +6 Ser_Type, serial interface: 0 (RS485)",
        "  +7 Ser_Prot, framing: 1 (ASCII)",
        "  +12 R, read rules: 3",
        "  +14 W, write rules: 2",
        "  +21 D, diagnosis IDs: 3",
        "  +23 Ser_StopBits, stop bits index: 1 (two)",
        "  +29 Ser_DataBits, data bits: 7",
        "  +31 Profi_Diagnosis_Copy_Array_Position, position of that copy: 24",
    };
    // Only presence is checked: each expected line must match a whole output line, including its
    // two leading spaces, but order and extra lines are not checked.
    for (const QString &line : expected)
        QVERIFY2(out.contains(line), qPrintable(QStringLiteral("missing line: ") + line));
    // A "problems:" line would mean show-image found the freshly compiled image inconsistent.
    QVERIFY(!r.out.contains(QLatin1String("problems:")));
}

void TestImageCli::showImageLayoutB()
{
    QTemporaryDir dir;
    const QString path = copyFixture(dir, QStringLiteral("hw1_project"));
    QVERIFY(runCli({QStringLiteral("compile"), path}).exitCode == 0);
    const Run r = runCli({QStringLiteral("show-image"), path + QStringLiteral("/bin/bank.bin")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    const QStringList out = lines(r.out);
    // Unlike layout A, the absence of "problems:" is not checked here; the "correct" checksum line
    // covers that.
    const QStringList expected = {
        "layout: B (hardware with Ethernet)",
        "size: 18432 bytes",
        "rule records in use: 5",
        "  record 0: read, position 0, start bit 3, poll time 1000 ms, slave ID 1, function 1 (read coils), "
        "address 0, points 10, max errors 0, byte count 2, flags 0x00 (none)",
        "  record 1: read, position 2, start bit 0, poll time 250000 ms, slave ID 2, function 3 (read holding "
        "registers), address 40001, points 5, max errors 10, byte count 10, flags 0x08 (swap)",
        "  record 2: read, position 12, start bit 0, poll time 1000 ms, slave ID 3, function 1 (read coils), "
        "address 7, points 3, max errors 0, byte count 1, flags 0x00 (none)",
        "  record 3: write, position 0, start bit 0, poll time 0 ms, slave ID 4, function 16 (write registers), "
        "address 100, points 1, max errors 3, byte count 0, flags 0x01 (write on change)",
        "  record 4: write, position 4, start bit 5, poll time 500 ms, slave ID 4, function 5 (write one coil), "
        "address 20, points 1, max errors 0, byte count 0, flags 0x08 (swap)",
        "records 5 to 511: all zero",
        "  +12 Ser_Baud, Modbus baud rate: 38400",
        "  +18 Ser_Par, parity: 2 (even)",
        "  +20 Ser_StopBits, stop bits: 2 (two)",
        "  +40 Ethernet_IP, IP address: 10.0.0.50",
        "  +44 Ethernet_SM, subnet mask: 255.255.0.0",
        "  +48 Ethernet_GAT, default gateway: 10.0.0.1",
        "  +58 option bits: 0x0208 (Modbus only while PROFIBUS is active, asynchronous request)",
        "  +72 rule records in use: 5",
        "  +97 Ser_Type, serial interface: 1 (RS232)",
        "  +116 Profi_NB_OUT, output area size: 60 bytes",
        "  +120 Profi_NB_IN, input area size: 100 bytes",
        "  +129 Profi_ID, PROFIBUS station address: 5",
        "  +300 state of the Modbus requests: 90 (byte of the input area)",
        "  +312 Ethernet_EN_GAT: 00 00 00 00 (gateway used)",
        "  +592 Profi_Async_Req_Start_IN, asynchronous request in the input area: 40718",
        "  +596 Profi_Async_Req_Start_OUT, asynchronous request in the output area: 58273",
        "  +2044 checksum: 2544 (0x000009F0), correct",
        "  other bytes: all zero",
    };
    for (const QString &line : expected)
        QVERIFY2(out.contains(line), qPrintable(QStringLiteral("missing line: ") + line));
}

void TestImageCli::showImageDiffShowsTheChange()
{
    // Two images that differ in the station address differ in exactly two
    // lines of their descriptions: the address and the checksum.
    QTemporaryDir dir;
    const QString path = copyFixture(dir, QStringLiteral("hw1_project"));
    const QString first = QDir(dir.path()).filePath(QStringLiteral("first.bin"));
    const QString second = QDir(dir.path()).filePath(QStringLiteral("second.bin"));
    QVERIFY(runCli({QStringLiteral("compile"), path, QStringLiteral("--output"), first}).exitCode == 0);
    QByteArray parGen = testsupport::readAll(path + QStringLiteral("/ParGen.xml"));
    // If the fixture did not contain exactly this text, both images would be equal and changed
    // would be empty, failing the comparison.
    parGen.replace("<Profi_ID>5</Profi_ID>", "<Profi_ID>6</Profi_ID>");
    testsupport::writeAll(path + QStringLiteral("/ParGen.xml"), parGen);
    QVERIFY(runCli({QStringLiteral("compile"), path, QStringLiteral("--output"), second}).exitCode == 0);

    const QStringList a = lines(runCli({QStringLiteral("show-image"), first}).out);
    const QStringList b = lines(runCli({QStringLiteral("show-image"), second}).out);
    // Equal line counts let lines be paired by index. A changed value that added or removed lines
    // would fail here instead.
    QCOMPARE(a.size(), b.size());
    QStringList changed;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            changed << b[i];
    }
    // Raising the station address byte from 5 to 6 raises the checksum by one: 2544 (0x9F0)
    // becomes 2545 (0x9F1).
    QCOMPARE(changed, (QStringList{"  +129 Profi_ID, PROFIBUS station address: 6",
                                   "  +2044 checksum: 2545 (0x000009F1), correct"}));
}

void TestImageCli::showImageNamesTheReservedPair()
{
    TestProject p;
    // A layout A project from the new-project defaults with these two values in the asynchronous
    // request fields; compiled, each field shows as the byte 254 marked as the reserved pair.
    p.parGen(withChanges(newProjectParameters(0),
                         {{"Profi_Async_Req_Start_IN", "40718"}, {"Profi_Async_Req_Start_OUT", "58273"}}));
    QVERIFY(runCli({QStringLiteral("compile"), p.path()}).exitCode == 0);
    const Run r = runCli({QStringLiteral("show-image"), p.bankFile()});
    QCOMPARE(r.exitCode, 0);
    const QStringList out = lines(r.out);
    QVERIFY(out.contains("  +25 Profi_Async_Req_Start_IN, asynchronous request in the input area: 254 (reserved pair)"));
    QVERIFY(out.contains("  +26 Profi_Async_Req_Start_OUT, asynchronous request in the output area: 254 (reserved pair)"));
}

void TestImageCli::showImageNamesTheValueAFixedFieldMustHold()
{
    // With RTU framing the data bits are always 8: a 9 there is shown with
    // the 8 that every project's image holds.
    TestProject p;
    p.parGen(withChanges(newProjectParameters(0), {{"Ser_Prot", "0"}}));
    QVERIFY(runCli({QStringLiteral("compile"), p.path()}).exitCode == 0);
    QByteArray image = testsupport::readAll(p.bankFile());
    // The parameter section is the last 33 bytes of the image, and Ser_DataBits sits at +29 in it.
    // In a 119-byte image, for example, 119 - 33 + 29 = 115.
    const qsizetype dataBits = image.size() - 33 + 29;
    QCOMPARE(int(image[dataBits]), 8);
    // Only the image is changed, not the project, so show-image must judge the byte against the
    // value fixed by RTU framing and exit with 1.
    image[dataBits] = 9;
    testsupport::writeAll(p.bankFile(), image);
    const Run r = runCli({QStringLiteral("show-image"), p.bankFile()});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(lines(r.out).contains("  +29 Ser_DataBits, data bits: 9 (expected 8)"), qPrintable(r.out));
}

void TestImageCli::showImageFindsDamage_data()
{
    QTest::addColumn<QString>("project");
    // -2 matches neither branch in showImageFindsDamage, so that image is left unchanged.
    QTest::addColumn<int>("offset"); // byte to change; -1 cuts the file instead
    QTest::addColumn<QString>("layoutOption");
    QTest::addColumn<QString>("problem");

    // The byte the test addresses as 16384 + 129 is the station address. Adding one makes the
    // parameter block add up to 2545 while the stored checksum stays 2544.
    QTest::newRow("B: parameter byte changed") << "hw1_project" << 16384 + 129 << ""
                                               << "  the checksum is 2544 but the parameter block adds up to 2545";
    // 5 * 32 + 8 lies inside record 5, the first slot after the five records in use, which must
    // stay all zero.
    QTest::newRow("B: record after those in use") << "hw1_project" << 5 * 32 + 8 << ""
                                                  << "  record 5 lies after the records in use but is not all zero";
    // With 3 read and 2 write rules, 16 + 7 x 5 = 51 is the only valid diagnosis ID list offset.
    // Raising the header byte at 4 makes it 52.
    QTest::newRow("A: header offset wrong") << "hw0_project" << 4 << ""
                                            << "  the diagnosis ID list offset 52 is not 16 + 7 x rules";
    // Byte 84 lies in the diagnosis bitmap, which runs from offset 54 up to the parameter section
    // at 86. Changing it breaks the match with IDs 1, 3 and 247.
    QTest::newRow("A: bitmap bit missing") << "hw0_project" << 84 << ""
                                           << "  the diagnosis bitmap does not match the diagnosis ID list";
    // Cutting one byte leaves 118, which is neither 86 nor 86 + 33 = 119.
    QTest::newRow("A: cut short") << "hw0_project" << -1 << ""
                                  << "  the size 118 is neither the parameter section offset 86 nor that offset + 33";
    // The unchanged 119-byte layout A image is read with --layout B, whose size is fixed at 18432.
    QTest::newRow("A read as B") << "hw0_project" << -2 << "B" << "  the image is 119 bytes; layout B is always 18432";
}

void TestImageCli::showImageFindsDamage()
{
    QFETCH(QString, project);
    QFETCH(int, offset);
    QFETCH(QString, layoutOption);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = copyFixture(dir, project);
    QVERIFY(runCli({QStringLiteral("compile"), path}).exitCode == 0);
    const QString bank = path + QStringLiteral("/bin/bank.bin");
    QByteArray image = testsupport::readAll(bank);
    if (offset >= 0)
        image[offset] = char(quint8(image[offset]) + 1);
    else if (offset == -1)
        image.chop(1);
    testsupport::writeAll(bank, image);

    QStringList args{QStringLiteral("show-image"), bank};
    // --layout is passed only for rows that name one; the other rows leave the layout to
    // show-image.
    if (!layoutOption.isEmpty())
        args << QStringLiteral("--layout") << layoutOption;
    const Run r = runCli(args);
    // Exit code 1 means problems were found in the image; usageErrors expects 2 for bad arguments.
    QCOMPARE(r.exitCode, 1);
    const QStringList out = lines(r.out);
    QVERIFY(out.contains(QStringLiteral("problems:")));
    QVERIFY2(out.contains(problem), qPrintable(r.out));
}

void TestImageCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("compile without folder") << QStringList{"compile"} << "sintaro-cli compile: missing PROJECT_DIR";
    QTest::newRow("compile, no such folder") << QStringList{"compile", "/nonexistent/project"}
                                             << "sintaro-cli compile: /nonexistent/project is not a folder";
    // /tmp serves as an existing folder, so the error can only come from --output lacking its
    // FILE.
    QTest::newRow("compile, --output without file") << QStringList{"compile", "/tmp", "--output"}
                                                    << "sintaro-cli compile: --output needs a FILE";
    QTest::newRow("show-image without file") << QStringList{"show-image"} << "sintaro-cli show-image: missing FILE";
    QTest::newRow("show-image, no such file") << QStringList{"show-image", "/nonexistent/bank.bin"}
                                              << "sintaro-cli show-image: Cannot read /nonexistent/bank.bin: No such file";
    // x.bin is never created; the layout error is expected before any attempt to read the file.
    QTest::newRow("show-image, layout C") << QStringList{"show-image", "x.bin", "--layout", "C"}
                                          << "sintaro-cli show-image: --layout needs A or B, not 'C'";
}

void TestImageCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = runCli(args);
    QCOMPARE(r.exitCode, 2);
    // Only the start is compared, so text that follows the message on stderr is allowed.
    QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
}

SINTARO_TEST_GUILESS_MAIN(TestImageCli)
#include "tst_image_cli.moc"
