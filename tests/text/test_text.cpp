// The text catalogue and the language-file reader.
#include "TestSupport.h"
#include "text/LanguageFile.h"
#include "text/TextCatalogue.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace sintaro;

// Each slot ending in _data fills the rows for the slot of the same name, which QtTest runs once
// per row and which reads its values with QFETCH.
class TestText : public QObject {
    Q_OBJECT
private slots:
    void builtInTexts_data();
    void builtInTexts();
    void unusedIndexesAreOneBlank();
    void entryLines_data();
    void entryLines();
    void lineEnds_data();
    void lineEnds();
    void encodings_data();
    void encodings();
    void brokenUtf16_data();
    void brokenUtf16();
    void onlySomeEntriesChange();
    void loadLanguageFallsBackToEnglish();
    void loadLanguageWithoutAnyFile();
    void unreadableLanguageFileCountsAsMissing();
    void cliTextsReadsBackToTheCatalogue();
    void cliTextsAppliesALanguageFile();
    void cliTextsRefusesAMissingFile();
};

// Several rows pin leading or trailing blanks, because these texts are joined to other text when
// shown and the blanks must survive.
void TestText::builtInTexts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "Begin";
    QTest::newRow("9 ends with a blank") << 9 << "None Configuration Opened ";
    QTest::newRow("11") << 11 << "Opened Configuration of the Converter : ";
    QTest::newRow("17") << 17 << "Update Device UDP";
    QTest::newRow("304") << 304 << "Selected Language : ";
    QTest::newRow("305") << 305 << "Page ";
    QTest::newRow("306 blanks both sides") << 306 << " / ";
    QTest::newRow("316") << 316 << "Do you want to change the Language from ";
    QTest::newRow("317") << 317 << " to ";
    QTest::newRow("410 as written") << 410 << "Select the Hardware Typr to Use with this Configuration";
    QTest::newRow("480") << 480
                         << "Error PROFIBUS!! Modbus Asynchronous Request, Start Address Byte In must be between 0 and ";
    QTest::newRow("503") << 503
                         << "Error PROFIBUS!! The Starting Position for copy Diagnosis in Data Array must be between 0 and ";
    QTest::newRow("668") << 668 << "Error row ";
    QTest::newRow("691") << 691
                         << "Enable or Disable the Possibility to Use the Function 15/16 also if Number of Point is equal to one";
    QTest::newRow("709") << 709 << "!! Modbus ID must be between 1 and 247";
    QTest::newRow("837") << 837 << "Error!!! Check the Ip Address";
    QTest::newRow("904") << 904 << "Error! Please set the Set Communication Parameter before to create the GSD file";
    QTest::newRow("945 blanks both sides") << 945 << " to ";
    QTest::newRow("899 a disabled rule that runs") << 899 << "disabled in the table, but hardware without Ethernet runs every rule";
}

void TestText::builtInTexts()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    TextCatalogue c;
    c.Load_Default_Texts();
    // The catalogue always holds exactly 1000 entries, at indexes 0 to 999, so an index in that
    // range is always valid.
    QCOMPARE(c.Text_List.size(), 1000);
    QCOMPARE(c.Text_Count, 1000);
    QCOMPARE(c.text(index), text);
}

void TestText::unusedIndexesAreOneBlank()
{
    TextCatalogue c;
    c.Load_Default_Texts();
    // An unused index holds a single blank, not an empty string.
    for (int i : {63, 99, 111, 208, 322, 504, 642, 653, 692, 698, 850, 898})
        QCOMPARE(c.text(i), QStringLiteral(" "));
    int used = 0;
    for (int i = 0; i < 1000; ++i)
        used += c.text(i) != QLatin1String(" ");
    // 567 of the 1000 indexes hold real texts, which leaves 433 single blanks.
    QCOMPARE(used, 567);
}

void TestText::entryLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected"); // the text at `index` afterwards
    const QString builtIn15 = QStringLiteral("New Configuration");
    QTest::newRow("plain") << "STR0015 = New Project" << 15 << "New Project";
    // Without a blank before "=", this line changes index 1 and leaves 15 alone, as the next row
    // checks.
    QTest::newRow("no blank before = sets 1") << "STR15= New Project" << 1 << "New Project";
    QTest::newRow("no blank before = leaves 15") << "STR15= New Project" << 15 << builtIn15;
    QTest::newRow("blank after STR") << "STR 15 = New Project" << 15 << "New Project";
    // Only the upper-case prefix STR is read; this line changes nothing.
    QTest::newRow("lower-case str") << "str0015 = New Project" << 15 << builtIn15;
    // 1000 and -1 lie outside 0 to 999, so these lines are ignored and the built-in text stays.
    QTest::newRow("1000") << "STR1000 = X" << 15 << builtIn15;
    QTest::newRow("999") << "STR0999 = Last" << 999 << "Last";
    QTest::newRow("-1") << "STR-1 = X" << 0 << "Begin";
    QTest::newRow("= inside the text") << "STR0015 = A=B" << 15 << "A=B";
    // "/#/" starts a remark, and the text before it is trimmed. If nothing is left, as in the next
    // row, the entry is not changed.
    QTest::newRow("remark") << "STR0015 = Open /#/ remark" << 15 << "Open";
    QTest::newRow("only a remark") << "STR0015 = /#/ remark" << 15 << builtIn15;
    // A pilcrow marks where the text ends, so a blank before it is kept. Without the pilcrow the
    // trim would drop it.
    QTest::newRow("pilcrow keeps end blank") << QString::fromUtf8("STR0009 = None Configuration Opened \xC2\xB6") << 9
                                             << "None Configuration Opened ";
    QTest::newRow("pilcrow both sides") << QString::fromUtf8("STR0306 = \xC2\xB6 / \xC2\xB6") << 306 << " / ";
    QTest::newRow("Page pilcrow") << QString::fromUtf8("STR0305 = Page \xC2\xB6") << 305 << "Page ";
    // Two different empty cases. A lone pilcrow sets the entry to an empty text, but a text that
    // is empty after trimming leaves the entry unchanged.
    QTest::newRow("single pilcrow gives empty") << QString::fromUtf8("STR0015 = \xC2\xB6") << 15 << "";
    // Only the part between the first two pilcrows is kept, blanks included.
    QTest::newRow("text after second pilcrow dropped")
        << QString::fromUtf8("STR0015 = \xC2\xB6 a \xC2\xB6 b") << 15 << " a ";
    QTest::newRow("empty text ignored") << "STR0015 =   " << 15 << builtIn15;
    QTest::newRow("no =") << "STR0015 New" << 15 << builtIn15;
    QTest::newRow("index not a number") << "STR00x5 = New" << 15 << builtIn15;
    QTest::newRow("leading blanks and tab trimmed") << "  \tSTR0015 = Tabbed\t " << 15 << "Tabbed";
    QTest::newRow("heading line") << "[English]" << 15 << builtIn15;
    QTest::newRow("sign allowed") << "STR+15 = Plus" << 15 << "Plus";
}

void TestText::entryLines()
{
    QFETCH(QString, line);
    QFETCH(int, index);
    QFETCH(QString, expected);
    TextCatalogue c;
    c.Load_Default_Texts();
    // applyLanguageText takes the whole content and splits it into lines itself; here that content
    // is a single line.
    applyLanguageText(c, line);
    QCOMPARE(c.text(index), expected);
}

void TestText::lineEnds_data()
{
    QTest::addColumn<QString>("content");
    // Each of the four kinds of line end must split the lines. In "mixed", the empty line that
    // "\r\n\r" produces is skipped, and a last line with no line end is still read.
    QTest::newRow("CR LF") << "STR0001 = A\r\nSTR0002 = B\r\n";
    QTest::newRow("LF") << "STR0001 = A\nSTR0002 = B";
    QTest::newRow("CR") << "STR0001 = A\rSTR0002 = B\r";
    QTest::newRow("mixed") << "STR0001 = A\r\n\rSTR0002 = B\n";
}

void TestText::lineEnds()
{
    QFETCH(QString, content);
    TextCatalogue c;
    c.Load_Default_Texts();
    applyLanguageText(c, content);
    QCOMPARE(c.text(1), QStringLiteral("A"));
    QCOMPARE(c.text(2), QStringLiteral("B"));
}

void TestText::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The accented letters only come through if decodeLanguageBytes picks the right encoding. The
    // two rows without a BOM depend on that choice being made from the content alone.
    const QString text = QStringLiteral("STR0015 = Configurazione nuova \u00e8 pi\u00f9\r\nSTR0016 = Z\u00fcrich");
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("UTF-8 without BOM") << text.toUtf8();
    // toLatin1 can stand for Windows-1252 here, because è, ù and ü have the same byte values in
    // both.
    QTest::newRow("Windows-1252") << text.toLatin1();
    QByteArray le("\xFF\xFE");
    QByteArray be("\xFE\xFF");
    for (QChar ch : text) {
        // Each UTF-16 unit becomes two bytes: low byte first for little endian, high byte first
        // for big endian.
        le.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
        be.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xFF));
    }
    QTest::newRow("UTF-16 LE") << le;
    QTest::newRow("UTF-16 BE") << be;
}

void TestText::encodings()
{
    QFETCH(QByteArray, bytes);
    TextCatalogue c;
    c.Load_Default_Texts();
    applyLanguageText(c, decodeLanguageBytes(bytes));
    QCOMPARE(c.text(15), QStringLiteral("Configurazione nuova \u00e8 pi\u00f9"));
    QCOMPARE(c.text(16), QStringLiteral("Z\u00fcrich"));
}

// A UTF-16 file with a half surrogate pair: the broken unit reads as
// U+FFFD (as a broken UTF-8 sequence does), so the catalogue holds only
// texts that write out and read back unchanged; a whole pair stays.
void TestText::brokenUtf16_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // "STR0015 = a", the given code units, "b", CR LF, as UTF-16 with a BOM.
    const auto file = [](bool bigEndian, std::initializer_list<char16_t> units) {
        QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
        const auto put = [&](char16_t u) {
            if (bigEndian)
                out.append(char(u >> 8)).append(char(u & 0xFF));
            else
                out.append(char(u & 0xFF)).append(char(u >> 8));
        };
        for (QChar c : QStringLiteral("STR0015 = a"))
            put(c.unicode());
        for (char16_t u : units)
            put(u);
        for (QChar c : QStringLiteral("b\r\n"))
            put(c.unicode());
        return out;
    };
    QTest::newRow("lone high surrogate") << file(false, {0xD800}) << QStringLiteral("a\uFFFDb");
    QTest::newRow("lone low surrogate") << file(false, {0xDC00}) << QStringLiteral("a\uFFFDb");
    QTest::newRow("two high surrogates") << file(false, {0xD83D, 0xD83D}) << QStringLiteral("a\uFFFD\uFFFDb");
    // A whole surrogate pair decodes to one character outside the BMP; only unpaired units turn
    // into U+FFFD.
    QTest::newRow("whole pair") << file(false, {0xD83D, 0xDE00}) << QStringLiteral("a\U0001F600b");
    QTest::newRow("big endian, lone low surrogate") << file(true, {0xDC01}) << QStringLiteral("a\uFFFDb");
}

void TestText::brokenUtf16()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Broken.lng"));
    // The file goes to disk because Read_Language_File reads from a path, not from bytes.
    testsupport::writeAll(path, bytes);
    TextCatalogue c;
    c.Load_Default_Texts();
    QVERIFY(Read_Language_File(c, path));
    QCOMPARE(c.text(15), expected);

    // Written out and read back, every text is the same.
    const QString again = dir.filePath(QStringLiteral("Again.lng"));
    testsupport::writeAll(again, writeLanguageFile(c));
    TextCatalogue reread;
    reread.Load_Default_Texts();
    QVERIFY(Read_Language_File(reread, again));
    // Comparing the whole Text_List proves that writeLanguageFile and Read_Language_File are
    // inverses for every entry, including the U+FFFD and pair cases above.
    QCOMPARE(reread.Text_List, c.Text_List);
}

void TestText::onlySomeEntriesChange()
{
    TextCatalogue builtIn;
    builtIn.Load_Default_Texts();
    TextCatalogue c;
    c.Load_Default_Texts();
    // When an index appears twice, the later line wins, and every other index keeps its built-in
    // text.
    applyLanguageText(c, QStringLiteral("STR0015 = First\nSTR0015 = Later wins\n"));
    QCOMPARE(c.text(15), QStringLiteral("Later wins"));
    for (int i = 0; i < 1000; ++i) {
        if (i != 15)
            QCOMPARE(c.text(i), builtIn.text(i));
    }
}

void TestText::loadLanguageFallsBackToEnglish()
{
    QTemporaryDir dir;
    testsupport::writeAll(dir.filePath("English.lng"), "STR0015 = English file\r\n");
    testsupport::writeAll(dir.filePath("Italiano.lng"), "STR0016 = Apri\r\n");
    TextCatalogue c;
    // No file exists for "Klingon", so English.lng is loaded and "English" is returned as the
    // language actually used.
    QCOMPARE(Load_Language(c, dir.path(), QStringLiteral("Klingon")), QStringLiteral("English"));
    QCOMPARE(c.text(15), QStringLiteral("English file"));
    // Every load starts from the built-in texts again.
    QCOMPARE(Load_Language(c, dir.path(), QStringLiteral("Italiano")), QStringLiteral("Italiano"));
    // Index 15 is back to the built-in text, although the English load changed it; the Italiano
    // file sets only 16.
    QCOMPARE(c.text(15), QStringLiteral("New Configuration"));
    QCOMPARE(c.text(16), QStringLiteral("Apri"));
}

void TestText::loadLanguageWithoutAnyFile()
{
    QTemporaryDir dir;
    TextCatalogue c;
    // With an empty name and no files at all, the built-in texts are used and the result is still
    // "English".
    QCOMPARE(Load_Language(c, dir.path(), QString()), QStringLiteral("English"));
    QCOMPARE(c.Text_List.size(), 1000);
    QCOMPARE(c.text(17), QStringLiteral("Update Device UDP"));
}

void TestText::unreadableLanguageFileCountsAsMissing()
{
    QTemporaryDir dir;
    // A folder with the language's file name cannot be read as a file.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Broken.lng")));
    TextCatalogue c;
    QCOMPARE(Load_Language(c, dir.path(), QStringLiteral("Broken")), QStringLiteral("English"));
    QCOMPARE(c.text(15), QStringLiteral("New Configuration"));
}

// Only standard output is returned; status gets -1 when the CLI failed to start, crashed or ran
// past the limit.
static QByteArray runCli(const QStringList &args, int *status)
{
    const testsupport::CliRun r = testsupport::runCli(args);
    *status = r.exitCode;
    return r.out;
}

void TestText::cliTextsReadsBackToTheCatalogue()
{
    int status = -1;
    const QByteArray out = runCli({QStringLiteral("texts")}, &status);
    QCOMPARE(status, 0);
    // One line per index, in order, with pilcrows where edge blanks matter.
    QVERIFY(out.contains("\r\nSTR0000 = Begin\r\n"));
    QVERIFY(out.contains(QString::fromUtf8("\r\nSTR0009 = \xC2\xB6None Configuration Opened \xC2\xB6\r\n").toUtf8()));
    QVERIFY(out.contains(QString::fromUtf8("\r\nSTR0642 = \xC2\xB6 \xC2\xB6\r\n").toUtf8()));
    QCOMPARE(out.count("\r\nSTR"), 1000);

    TextCatalogue fromFile;
    fromFile.Load_Default_Texts();
    for (int i = 0; i < 1000; ++i)
        fromFile.setText(i, QStringLiteral("unset"));
    applyLanguageText(fromFile, decodeLanguageBytes(out));
    TextCatalogue builtIn;
    builtIn.Load_Default_Texts();
    QCOMPARE(fromFile.Text_List, builtIn.Text_List);
}

void TestText::cliTextsAppliesALanguageFile()
{
    QTemporaryDir dir;
    testsupport::writeAll(dir.filePath("x.lng"), QString::fromUtf8("STR0015 = \xC2\xB6 Nuova \xC2\xB6\r\nSTR0016 = Apri\r\n").toUtf8());
    int status = -1;
    const QByteArray out = runCli({QStringLiteral("texts"), QStringLiteral("--language"), dir.filePath("x.lng")}, &status);
    QCOMPARE(status, 0);
    TextCatalogue c;
    c.Load_Default_Texts();
    applyLanguageText(c, decodeLanguageBytes(out));
    // The pilcrows in the file keep the blanks around "Nuova" through the CLI's write and the read
    // back here.
    QCOMPARE(c.text(15), QStringLiteral(" Nuova "));
    QCOMPARE(c.text(16), QStringLiteral("Apri"));
    // Indexes the file does not name keep their built-in texts in the output.
    QCOMPARE(c.text(17), QStringLiteral("Update Device UDP"));
}

void TestText::cliTextsRefusesAMissingFile()
{
    int status = -1;
    runCli({QStringLiteral("texts"), QStringLiteral("--language"), QStringLiteral("/nonexistent/x.lng")}, &status);
    // A missing language file and an unknown option both end with exit code 2.
    QCOMPARE(status, 2);
    runCli({QStringLiteral("texts"), QStringLiteral("--bogus")}, &status);
    QCOMPARE(status, 2);
}

// Makes a GUI QApplication at 96 DPI with the quiet handler installed, then runs TestText.
SINTARO_TEST_MAIN(TestText)
#include "test_text.moc"
