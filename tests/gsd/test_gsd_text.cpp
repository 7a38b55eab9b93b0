// The GSD text and file: whole files against hand-written fixtures, the
// extension rule, and how the data sizes are read from ParGen.xml.
#include "GsdExpected.h"

#include "gsd/UProfibus_GSD.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace sintaro;
using namespace gsdtest;

namespace {

// The vendor the fixtures were written for; wholeFile compares Write_GSD_Text's output with them
// byte for byte, so any change here breaks every fixture comparison.
GsdVendor testVendor()
{
    GsdVendor v;
    v.companyName = QStringLiteral("Test Vendor Ltd");
    v.street = QStringLiteral("Via di Prova 12");
    v.town = QStringLiteral("12345 Testville");
    v.regionCountry = QStringLiteral("Test Region - Testland");
    v.telephone = QStringLiteral("+11 222 3333333");
    v.fax = QStringLiteral("+11 222 3333334");
    v.email = QStringLiteral("gsd@vendor.test");
    v.identNumber = 0x0ab1;
    return v;
}

} // namespace

// Tests the text generator and its helpers directly, with no app state: Write_GSD_Text with an
// explicit vendor, gsdText with the build's vendor, the module count, the file name rule and
// readGsdSizes.
class TestGsdText : public QObject {
    Q_OBJECT

private slots:
    // 64 and 65 lie on each side of the 64-byte module size the moduleCount rows show.
    void wholeFile_data()
    {
        QTest::addColumn<int>("NI");
        QTest::addColumn<int>("NO");
        QTest::addColumn<QString>("expected");
        QTest::newRow("example NI 100 NO 20") << 100 << 20 << "ni100_no20.gsd";
        QTest::newRow("new-project NI 244 NO 244") << 244 << 244 << "ni244_no244.gsd";
        QTest::newRow("no data NI 0 NO 0") << 0 << 0 << "ni0_no0.gsd";
        QTest::newRow("one full module NI 64") << 64 << 0 << "ni64_no0.gsd";
        QTest::newRow("one byte over NI 65, NO 1") << 65 << 1 << "ni65_no1.gsd";
        QTest::newRow("one byte NI 1, NO 65") << 1 << 65 << "ni1_no65.gsd";
        QTest::newRow("outputs only start at port 1") << 0 << 20 << "ni0_no20.gsd";
    }

    // Compared with the fixture as it is, with no withBuildVendor, because testVendor matches the
    // vendor the fixtures were written for.
    void wholeFile()
    {
        QFETCH(int, NI);
        QFETCH(int, NO);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("out.gsd"));
        QString error;
        QVERIFY2(Write_GSD_Text(file, NI, NO, &error, testVendor()), qPrintable(error));
        QCOMPARE(testsupport::readAll(file), fixture(expected));
    }

    // The form PLC tools rely on, with the vendor texts this build carries.
    void builtInVendorKeepsTheFileForm()
    {
        // gsdText takes only the sizes and uses the build's vendor, so this file is compared
        // through withBuildVendor at the end.
        const QByteArray text = gsdText({244, 244});
        // No UTF-8 byte order mark at the start.
        QVERIFY(!text.startsWith("\xEF\xBB\xBF"));
        QVERIFY(text.endsWith("EndSlotDefinition\r\n\r\n\r\n\r\n\r\n"));
        for (char c : text)
            QVERIFY2(c == '\r' || c == '\n' || (c >= ' ' && c <= '~'), "a character outside printable ASCII");
        // Equal counts of '\n' and "\r\n" mean there is no bare line feed.
        QCOMPARE(text.count('\n'), text.count("\r\n"));
        const QList<QByteArray> lines = text.split('\n');
        for (int i = 1; i <= 20; ++i)
            QCOMPARE(lines[i].size(), 85 + 1); // with its '\r'
        QCOMPARE(text, withBuildVendor(fixture(QStringLiteral("ni244_no244.gsd"))));
    }

    // The count is bytes divided by 64, rounded up: 129 / 64 is about 2.02, giving 3, and 244
    // gives 4; 0 gives no module.
    void moduleCount_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("modules");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("63") << 63 << 1;
        QTest::newRow("64") << 64 << 1;
        QTest::newRow("65") << 65 << 2;
        QTest::newRow("128") << 128 << 2;
        QTest::newRow("129") << 129 << 3;
        QTest::newRow("244") << 244 << 4;
    }

    void moduleCount()
    {
        QFETCH(int, bytes);
        QFETCH(int, modules);
        QCOMPARE(gsdModuleCount(bytes), modules);
    }

    // ".gsd" is added unless the last suffix is "gsd" in any letter case; "configgsd" has no dot,
    // so it gains one, and blanks in the path are kept.
    void fileName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension") << "/p/config" << "/p/config.gsd";
        QTest::newRow("upper-case extension kept") << "/p/config.GSD" << "/p/config.GSD";
        QTest::newRow("mixed-case extension kept") << "/p/config.gSd" << "/p/config.gSd";
        QTest::newRow("lower-case extension kept") << "/p/config.gsd" << "/p/config.gsd";
        QTest::newRow("appended after the last extension") << "/p/config.gsd.txt" << "/p/config.gsd.txt.gsd";
        QTest::newRow("other extension") << "/p/config.gsdx" << "/p/config.gsdx.gsd";
        QTest::newRow("ends in gsd without a dot") << "/p/configgsd" << "/p/configgsd.gsd";
        QTest::newRow("blank in the folder") << "/p q/a b" << "/p q/a b.gsd";
    }

    void fileName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, saved);
        QCOMPARE(gsdFileName(chosen), saved);
    }

    // Rows fix how sizes are read. The text must be a whole 32-bit integer; leading blanks and '+'
    // are allowed, but trailing blanks or letters make it 0. Empty or non-numeric text also gives
    // 0 rather than an error. The root's name does not matter, only direct children of the root
    // count, and the first of two wins.
    void readSizes_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("NI");
        QTest::addColumn<int>("NO");
        QTest::newRow("both") << parGen(100, 20) << 100 << 20;
        QTest::newRow("input missing") << parGen("<Profi_NB_OUT>20</Profi_NB_OUT>") << 0 << 20;
        QTest::newRow("output missing") << parGen("<Profi_NB_IN>7</Profi_NB_IN>") << 7 << 0;
        QTest::newRow("both missing") << parGen("") << 0 << 0;
        QTest::newRow("not numbers")
            << parGen("<Profi_NB_IN>abc</Profi_NB_IN><Profi_NB_OUT>1.5</Profi_NB_OUT>") << 0 << 0;
        QTest::newRow("empty elements") << parGen("<Profi_NB_IN></Profi_NB_IN><Profi_NB_OUT/>") << 0 << 0;
        QTest::newRow("text after the digits")
            << parGen("<Profi_NB_IN>12 </Profi_NB_IN><Profi_NB_OUT>12x</Profi_NB_OUT>") << 0 << 0;
        QTest::newRow("leading blanks and sign")
            << parGen("<Profi_NB_IN>  12</Profi_NB_IN><Profi_NB_OUT>+7</Profi_NB_OUT>") << 12 << 7;
        QTest::newRow("beyond 32 bits is not a number")
            << parGen("<Profi_NB_IN>99999999999</Profi_NB_IN><Profi_NB_OUT>5</Profi_NB_OUT>") << 0 << 5;
        QTest::newRow("root of any name")
            << QByteArray("<Other><Profi_NB_IN>10</Profi_NB_IN><Profi_NB_OUT>11</Profi_NB_OUT></Other>") << 10
            << 11;
        QTest::newRow("only direct children count")
            << QByteArray("<ParGen><X><Profi_NB_IN>10</Profi_NB_IN></X><Profi_NB_OUT>11</Profi_NB_OUT></ParGen>")
            << 0 << 11;
        QTest::newRow("first of two") << parGen("<Profi_NB_IN>3</Profi_NB_IN><Profi_NB_IN>4</Profi_NB_IN>") << 3
                                      << 0;
    }

    // readGsdSizes gives no value and fills the error on failure; every row here must succeed.
    void readSizes()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, NI);
        QFETCH(int, NO);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ParGen.xml"));
        testsupport::writeAll(file, xml);
        QString error;
        const std::optional<GsdSizes> sizes = readGsdSizes(file, &error);
        QVERIFY2(sizes, qPrintable(error));
        QCOMPARE(sizes->NI, NI);
        QCOMPARE(sizes->NO, NO);
    }

    // Missing or non-numeric sizes give the file of a project without data.
    void missingSizesWriteTheEmptyFile()
    {
        // A non-numeric input and a missing output read as 0/0, so the output matches the empty
        // project's fixture; a nullptr error is accepted by both calls.
        QTemporaryDir dir;
        const QString parGenFile = dir.filePath(QStringLiteral("ParGen.xml"));
        testsupport::writeAll(parGenFile, parGen("<Profi_NB_IN>none</Profi_NB_IN>"));
        const std::optional<GsdSizes> sizes = readGsdSizes(parGenFile, nullptr);
        QVERIFY(sizes);
        const QString out = dir.filePath(QStringLiteral("empty.gsd"));
        QVERIFY(Write_GSD_Text(out, sizes->NI, sizes->NO, nullptr, testVendor()));
        QCOMPARE(testsupport::readAll(out), fixture(QStringLiteral("ni0_no0.gsd")));
    }

    // Each refusal's message must contain its expected part and also name ParGen.xml, covering
    // parse errors, an empty file and sizes outside 0 to 244.
    void readSizesRefuses_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expectedPart");
        QTest::newRow("not well-formed") << QByteArray("<ParGen><Profi_NB_IN>10</Profi_NB_OUT></ParGen>")
                                         << "line 1, column";
        QTest::newRow("empty file") << QByteArray() << "ParGen.xml";
        QTest::newRow("negative input") << parGen(-1, 20) << "Profi_NB_IN is -1, but a PROFIBUS data area holds 0 to 244 bytes";
        QTest::newRow("input too large") << parGen(245, 20) << "Profi_NB_IN is 245";
        QTest::newRow("output too large") << parGen(10, 2000000000) << "Profi_NB_OUT is 2000000000";
    }

    void readSizesRefuses()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expectedPart);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ParGen.xml"));
        testsupport::writeAll(file, xml);
        QString error;
        QVERIFY(!readGsdSizes(file, &error));
        QVERIFY2(error.contains(expectedPart), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("ParGen.xml")), qPrintable(error));
    }

    // A file that does not exist is refused, with a message that names it.
    void readSizesOfMissingFile()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!readGsdSizes(dir.filePath(QStringLiteral("ParGen.xml")), &error));
        QVERIFY2(error.contains(QStringLiteral("ParGen.xml")), qPrintable(error));
    }

    void writeReplacesAnExistingFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("old.gsd"));
        // Since the old text is longer, equality below proves the file was cut to the new length.
        testsupport::writeAll(file, QByteArray(20000, 'x')); // longer than the new text
        QVERIFY(Write_GSD_Text(file, 100, 20, nullptr, testVendor()));
        QCOMPARE(testsupport::readAll(file), fixture(QStringLiteral("ni100_no20.gsd")));
    }

    // The output path lies under a regular file, so opening it fails; the message starts "Cannot
    // write " and holds the path, and the blocking file keeps its "x".
    void writeFailureIsReported()
    {
        QTemporaryDir dir;
        const QString notAFolder = dir.filePath(QStringLiteral("plain-file"));
        testsupport::writeAll(notAFolder, "x");
        const QString file = notAFolder + QStringLiteral("/out.gsd");
        QString error;
        QVERIFY(!Write_GSD_Text(file, 100, 20, &error, testVendor()));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write ")), qPrintable(error));
        QVERIFY2(error.contains(file), qPrintable(error));
        QCOMPARE(testsupport::readAll(notAFolder), QByteArray("x"));
    }

    // A size the device cannot have would make a file no master accepts (a
    // negative length, or millions of modules): refused, the old file kept.
    void sizesOutOfRangeAreRefused_data()
    {
        QTest::addColumn<int>("NI");
        QTest::addColumn<int>("NO");
        QTest::newRow("input -1") << -1 << 0;
        QTest::newRow("input 245") << 245 << 0;
        QTest::newRow("output 245") << 0 << 245;
        QTest::newRow("largest int") << 2147483647 << 2147483647;
    }

    // Each out-of-range size is refused with the "0 to 244 bytes" message and the existing file
    // keeps "old", which shows the range check comes before the file is opened.
    void sizesOutOfRangeAreRefused()
    {
        QFETCH(int, NI);
        QFETCH(int, NO);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("kept.gsd"));
        testsupport::writeAll(file, "old");
        QString error;
        QVERIFY(!Write_GSD_Text(file, NI, NO, &error, testVendor()));
        QVERIFY2(error.contains(QStringLiteral("0 to 244 bytes")), qPrintable(error));
        QCOMPARE(testsupport::readAll(file), QByteArray("old"));
    }
};

SINTARO_TEST_GUILESS_MAIN(TestGsdText)
#include "test_gsd_text.moc"
