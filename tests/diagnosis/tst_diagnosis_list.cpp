// The diagnosis slave list without a window: labels, the check, reading and
// writing diagnosis.xml, and `sintaro-cli check` on real project folders.
#include "TestSupport.h"

#include "diagnosis/DiagnosisList.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace sintaro;

namespace {

// Trailer that listOf appends and that every expected save below ends with, so each comparison
// also checks that the writer adds it after the root element.
const QByteArray kComment = "<!--SW_VERSION = 2.110-->";

// Joins the build-time TEST_FIXTURE_DIR folder and the name with a slash; whether the file exists
// is not checked, which is what lets the load rows name a missing file.
QString fixture(const QString &name)
{
    return QStringLiteral(TEST_FIXTURE_DIR "/") + name;
}

// A well-formed diagnosis.xml with `count` entries 1, 2, 3, ...
QByteArray listOf(int count)
{
    // Count 0 gives only the open and close tags; listOf(64) is the largest list that loads, and
    // listOf(65) is used to show a list one entry too long being refused.
    QByteArray xml = "<Modbus_IDs>";
    for (int i = 1; i <= count; ++i)
        xml += "<ID>" + QByteArray::number(i) + "</ID>";
    return xml + "</Modbus_IDs>" + kComment;
}

// Returns count copies of text; callers append one more row with << to test what happens to row
// 65.
QStringList repeated(const QString &text, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(text);
    return list;
}

using testsupport::CliRun;
using testsupport::runCli;

} // namespace

// Each _data slot fills a table, and Qt Test runs the slot of the same name without the suffix
// once per row, reading the columns with QFETCH.
class TestDiagnosisList : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test; the default texts give the English messages that the check rows
    // and the CLI rows expect.
    void initTestCase() { m_texts.Load_Default_Texts(); }

    // Entries count from 1 while bytes and bits count from 0: entry 46 becomes 45, and 45 / 8 =
    // byte 5 with 45 % 8 = bit 5; entry 9 becomes 8, which is byte 1, bit 0.
    void labels_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("byteBit");
        QTest::addColumn<QString>("label");
        QTest::newRow("first") << 1 << "Byte:0, Bit:0" << "1/Byte:0, Bit:0";
        QTest::newRow("last of byte 0") << 8 << "Byte:0, Bit:7" << "8/Byte:0, Bit:7";
        QTest::newRow("first of byte 1") << 9 << "Byte:1, Bit:0" << "9/Byte:1, Bit:0";
        QTest::newRow("17") << 17 << "Byte:2, Bit:0" << "17/Byte:2, Bit:0";
        QTest::newRow("46") << 46 << "Byte:5, Bit:5" << "46/Byte:5, Bit:5";
        QTest::newRow("last") << 64 << "Byte:7, Bit:7" << "64/Byte:7, Bit:7";
    }
    void labels()
    {
        QFETCH(int, entry);
        QFETCH(QString, byteBit);
        QFETCH(QString, label);
        // ByteBit gives the position alone, and diagnosisEntryLabel puts the entry number and a
        // slash in front of it.
        QCOMPARE(ByteBit(entry), byteBit);
        QCOMPARE(diagnosisEntryLabel(entry), label);
    }

    // The rows fix what is valid: a decimal number from 1 to 247, with an optional plus sign and a
    // leading space allowed but a trailing space refused. The list ends at the first empty or
    // blank row, so nothing after that row is checked. Only 64 rows count, and the message names
    // the first faulty row, counting from 1.
    void check_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("message"); // empty: the check passes
        const QString row1 = QStringLiteral("Error row 1!! Modbus ID must be between 1 and 247");
        const QString row5 = QStringLiteral("Error row 5!! Modbus ID must be between 1 and 247");
        QTest::newRow("empty list") << QStringList() << QString();
        // An empty first row ends the list at once, so a list that is all empty rows passes.
        QTest::newRow("64 empty rows") << repeated(QString(), 64) << QString();
        QTest::newRow("lowest and highest") << QStringList{"1", "247"} << QString();
        // The list ends at row 3, so the 'abc' in row 4 is never checked; a row of spaces or a tab
        // ends it the same way.
        QTest::newRow("ends at empty row 3, abc after it")
            << QStringList{"1", "2", "", "abc"} << QString();
        QTest::newRow("ends at blank row 3, abc after it")
            << QStringList{"1", "2", "   ", "abc"} << QString();
        QTest::newRow("a tab is blank too") << QStringList{"1", "\t", "abc"} << QString();
        // The check does not look for repeated IDs.
        QTest::newRow("duplicates allowed") << QStringList{"5", "5", "5"} << QString();
        QTest::newRow("leading blank passes") << QStringList{" 5"} << QString();
        QTest::newRow("plus sign") << QStringList{"+5"} << QString();
        // Both bounds fail just outside the range: 248 and 0 each report row 5.
        QTest::newRow("row 5 holds 248") << QStringList{"1", "2", "3", "4", "248"} << row5;
        QTest::newRow("row 5 holds 0") << QStringList{"1", "2", "3", "4", "0"} << row5;
        QTest::newRow("abc") << QStringList{"abc"} << row1;
        QTest::newRow("trailing blank fails") << QStringList{"5 "} << row1;
        QTest::newRow("negative") << QStringList{"-1"} << row1;
        QTest::newRow("decimal point") << QStringList{"1.5"} << row1;
        QTest::newRow("hexadecimal") << QStringList{"0x10"} << row1;
        // 4294967297 is 2^32 + 1, which would become 1 if it were cut to 32 bits, so the row shows
        // the value is refused rather than wrapped into range.
        QTest::newRow("beyond 32 bits") << QStringList{"4294967297"} << row1;
        // Row 2 holds 0 and row 3 holds 999, but only row 2 is named, so the check stops at the
        // first fault.
        QTest::newRow("first fault named") << QStringList{"1", "0", "999"}
                                           << QStringLiteral("Error row 2!! Modbus ID must be between 1 and 247");
        // 63 valid rows and then 300 in row 64: the last counted row is still checked.
        QTest::newRow("row 64 checked")
            << (repeated("7", 63) << "300")
            << QStringLiteral("Error row 64!! Modbus ID must be between 1 and 247");
        // The 65th row holds 'abc' but lies outside the 64 counted rows, so the check still
        // passes.
        QTest::newRow("nothing after row 64 counts") << (repeated("7", 64) << "abc") << QString();
    }
    void check()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, message);
        const auto fault = checkDiagnosisList(entries, m_texts);
        QCOMPARE(fault.value_or(QString()), message);
        // firstInvalidDiagnosisRow must return 0 exactly when checkDiagnosisList finds no fault,
        // so the two functions cannot disagree on any row.
        QCOMPARE(firstInvalidDiagnosisRow(entries) == 0, message.isEmpty());
    }

    // The message is the kErrorRow text, then the row number, then the kIdOutside text, with
    // nothing added between them: 'Fehler Zeile ' + '2' + ': Modbus-ID 1 bis 247', where row 2
    // holds the bad 'x'.
    void checkUsesTheCatalogue()
    {
        TextCatalogue texts;
        texts.Load_Default_Texts();
        texts.setText(diagnosistext::kErrorRow, QStringLiteral("Fehler Zeile "));
        texts.setText(diagnosistext::kIdOutside, QStringLiteral(": Modbus-ID 1 bis 247"));
        QCOMPARE(checkDiagnosisList({"1", "x"}, texts).value_or(QString()),
                 QStringLiteral("Fehler Zeile 2: Modbus-ID 1 bis 247"));
    }

    // The writer ends the list where the check does: entries up to the first empty or blank row,
    // at most 64, each text unchanged. An empty result is written as the self-closing root
    // followed by the trailer.
    void save_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty list") << QStringList() << "<Modbus_IDs/>" + kComment;
        QTest::newRow("64 empty rows") << repeated(QString(), 64) << "<Modbus_IDs/>" + kComment;
        // A blank first row gives an empty file even though row 2 holds 5.
        QTest::newRow("blank first row") << QStringList{" ", "5"} << "<Modbus_IDs/>" + kComment;
        QTest::newRow("ends at empty row 3")
            << QStringList{"1", "2", "", "abc"}
            << "<Modbus_IDs><ID>1</ID><ID>2</ID></Modbus_IDs>" + kComment;
        QTest::newRow("ends at blank row 3")
            << QStringList{"1", "2", "  ", "abc"}
            << "<Modbus_IDs><ID>1</ID><ID>2</ID></Modbus_IDs>" + kComment;
        // The leading space is written as it is, not trimmed, just as the check accepts it.
        QTest::newRow("leading blank kept")
            << QStringList{" 5", "17"}
            << "<Modbus_IDs><ID> 5</ID><ID>17</ID></Modbus_IDs>" + kComment;
        // A carriage return is written as a reference: raw, it would read back as a line feed.
        QTest::newRow("carriage returns kept")
            << QStringList{"1\r", "a\r\nb"}
            << "<Modbus_IDs><ID>1&#13;</ID><ID>a&#13;\nb</ID></Modbus_IDs>" + kComment;
        QTest::newRow("duplicates written twice")
            << QStringList{"12", "12"}
            << "<Modbus_IDs><ID>12</ID><ID>12</ID></Modbus_IDs>" + kComment;
        // The expected bytes for 64 entries of 247 are built by hand; the 65th entry, '1', must
        // not appear in them.
        QByteArray full = "<Modbus_IDs>";
        for (int i = 0; i < 64; ++i)
            full += "<ID>247</ID>";
        QTest::newRow("64 entries, more ignored")
            << (repeated("247", 64) << "1") << full + "</Modbus_IDs>" + kComment;
    }
    // Both the bytes in memory and the file on disk are compared. The file first holds '<old/>',
    // so a save that appended to the file or left the old content in place would fail the last
    // comparison.
    void save()
    {
        QFETCH(QStringList, entries);
        QFETCH(QByteArray, bytes);
        QCOMPARE(diagnosisXml(entries), bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diagnosis.xml"));
        testsupport::writeAll(path, "<old/>");
        QString error;
        QVERIFY2(saveDiagnosisFile(path, entries, &error), qPrintable(error));
        QCOMPARE(testsupport::readAll(path), bytes);
    }

    // Loading is looser than the check. It takes child elements by position whatever the root and
    // child names are. Text keeps its spaces, so ' 7' keeps its space. Entries after an empty one
    // are returned too. A missing file loads as an empty list, not as an error.
    void load_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("other root and child names, by position")
            << fixture("other_names.xml") << QStringList{"5", "12", " 7"};
        QTest::newRow("declaration, comment before the root, indentation")
            << fixture("indented.xml") << QStringList{"1", "2"};
        QTest::newRow("empty entry and what follows are loaded as they are")
            << fixture("ends_at_empty.xml") << QStringList{"1", "2", "", "abc"};
        // A path that does not exist still yields a value, the empty list, and not a refusal.
        QTest::newRow("no file") << QString(QStringLiteral(TEST_FIXTURE_DIR) + "/missing.xml")
                                 << QStringList();
    }
    void load()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, entries);
        QString error;
        const auto loaded = loadDiagnosisFile(file, &error);
        QVERIFY2(loaded.has_value(), qPrintable(error));
        QCOMPARE(*loaded, entries);
    }

    // Exactly 64 entries load in full; the refusal rows show that 65 are refused.
    void loadSixtyFourEntries()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diagnosis.xml"));
        testsupport::writeAll(path, listOf(64));
        QString error;
        const auto loaded = loadDiagnosisFile(path, &error);
        QVERIFY2(loaded.has_value(), qPrintable(error));
        QCOMPARE(loaded->size(), 64);
        QCOMPARE(loaded->last(), QStringLiteral("64"));
    }

    // In each row the expected text must appear in the error along with the file's native path.
    // The parse row fixes only the line and the word 'column', not the column number. The folder
    // row expects no particular wording beyond the path.
    void loadRefusals_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("asFolder");
        QTest::addColumn<QString>("expected"); // follows the file's path
        QTest::newRow("not well-formed")
            << testsupport::readAll(fixture("not_well_formed.xml")) << false
            << " is not a valid XML file: line 2, column ";
        QTest::newRow("65 entries") << listOf(65) << false
                                    << " holds 65 entries; the diagnosis list has room for 64.";
        QTest::newRow("a folder") << QByteArray() << true << QString();
    }
    void loadRefusals()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, asFolder);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diagnosis.xml"));
        // A folder at the file's path makes reading fail, unlike a missing path, which loads as
        // empty.
        if (asFolder)
            QVERIFY(QDir().mkdir(path));
        else
            testsupport::writeAll(path, content);
        QString error;
        QVERIFY(!loadDiagnosisFile(path, &error).has_value());
        // The message shows the path with the platform's separators, hence toNativeSeparators.
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QVERIFY2(error.contains(expected), qPrintable(error));
    }

    // The fixture holds an empty entry followed by more text. Load keeps all four entries, and the
    // check passes because the list ends at the empty one. Save writes only the two entries before
    // it, so a second load returns just 1 and 2. value_or gives {"?"}, so a failed reload cannot
    // compare equal.
    void roundTripKeepsOnlyTheCountedEntries()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diagnosis.xml"));
        QVERIFY(QFile::copy(fixture("ends_at_empty.xml"), path));
        QString error;
        const auto loaded = loadDiagnosisFile(path, &error);
        QVERIFY(loaded.has_value());
        QVERIFY(!checkDiagnosisList(*loaded, m_texts));
        QVERIFY(saveDiagnosisFile(path, *loaded, &error));
        QCOMPARE(testsupport::readAll(path),
                 "<Modbus_IDs><ID>1</ID><ID>2</ID></Modbus_IDs>" + kComment);
        QCOMPARE(loadDiagnosisFile(path, &error).value_or(QStringList{"?"}), (QStringList{"1", "2"}));
    }

    // &#13; loads as a real carriage return. The save must write it back as a reference: a raw CR
    // LF would be turned into LF by the XML parser's line-end handling, and the reload would then
    // differ from the first load.
    void carriageReturnSurvivesASave()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diagnosis.xml"));
        testsupport::writeAll(path, "<Modbus_IDs><ID>1&#13;</ID><ID>2&#13;&#10;3</ID></Modbus_IDs>");
        QString error;
        const auto loaded = loadDiagnosisFile(path, &error);
        QVERIFY2(loaded.has_value(), qPrintable(error));
        QCOMPARE(*loaded, (QStringList{"1\r", "2\r\n3"}));
        QVERIFY2(saveDiagnosisFile(path, *loaded, &error), qPrintable(error));
        QCOMPARE(loadDiagnosisFile(path, &error).value_or(QStringList{"?"}), *loaded);
    }

    // A plain file named 'plain' sits where the folder would be, so plain/diagnosis.xml cannot be
    // created whatever the permissions are.
    void saveIntoMissingFolderReportsTheFile()
    {
        QTemporaryDir dir;
        testsupport::writeAll(dir.filePath(QStringLiteral("plain")), "x");
        const QString path = dir.filePath(QStringLiteral("plain/diagnosis.xml"));
        QString error;
        QVERIFY(!saveDiagnosisFile(path, {"1"}, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(path)),
                 qPrintable(error));
    }

    void failedWriteKeepsTheOldFile()
    {
        // A disk that fills up half way: the file size limit makes the write
        // fail after a few bytes, whoever runs the test.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diagnosis.xml"));
        const QByteArray old = "<Modbus_IDs><ID>9</ID></Modbus_IDs>" + kComment;
        testsupport::writeAll(path, old);
        // The old limits are saved first and restored right after the save and before any check,
        // so a failing QVERIFY cannot leave the test process limited to 16 bytes.
        rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; when it
        // is ignored, write fails with an error instead.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 16;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        // 64 entries of '100' are far more than 16 bytes, so the write fails partway through.
        const bool written = saveDiagnosisFile(path, repeated("100", 64), &error);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY(!written);
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(path)),
                 qPrintable(error));
        // The old bytes are unchanged, and the folder, hidden files included, holds only
        // diagnosis.xml, so no partial or temporary file was left behind.
        QCOMPARE(testsupport::readAll(path), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"diagnosis.xml"});
    }

    // Exit 0 means the list passes or there is no file. Exit 1 means a faulty row, with the
    // message on standard output. Exit 2 means the file cannot be loaded, with the reason on
    // standard error naming diagnosis.xml.
    void cliCheck_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no diagnosis.xml
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("no file") << QByteArray() << 0 << QByteArray() << QString();
        QTest::newRow("ends at empty entry")
            << testsupport::readAll(fixture("ends_at_empty.xml")) << 0 << QByteArray() << QString();
        QTest::newRow("other names")
            << testsupport::readAll(fixture("other_names.xml")) << 0 << QByteArray() << QString();
        QTest::newRow("row 5 holds 248")
            << testsupport::readAll(fixture("row5_248.xml")) << 1
            << QByteArray("Error row 5!! Modbus ID must be between 1 and 247\n") << QString();
        // ' 1' passes with its leading space, while '2 ' fails on its trailing space, so row 2 is
        // named.
        QTest::newRow("trailing blank")
            << QByteArray("<Modbus_IDs><ID> 1</ID><ID>2 </ID></Modbus_IDs>") << 1
            << QByteArray("Error row 2!! Modbus ID must be between 1 and 247\n") << QString();
        QTest::newRow("not well-formed")
            << testsupport::readAll(fixture("not_well_formed.xml")) << 2 << QByteArray()
            << "diagnosis.xml is not a valid XML file: line 2, column ";
        QTest::newRow("65 entries") << listOf(65) << 2 << QByteArray()
                                    << "diagnosis.xml holds 65 entries";
    }
    void cliCheck()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QString, err);
        QTemporaryDir dir;
        // Null content means no file is written at all, which is a different case from an empty
        // file.
        if (!content.isNull())
            testsupport::writeAll(dir.filePath(QStringLiteral("diagnosis.xml")), content);
        const CliRun r = runCli({QStringLiteral("check"), dir.path()});
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.out, out);
        // Where an error is expected, only part of it is compared, since the full text holds the
        // temporary path and a column number.
        if (err.isEmpty())
            QCOMPARE(r.err, QByteArray());
        else
            QVERIFY2(QString::fromUtf8(r.err).contains(err), r.err.constData());
    }

    // The language file gives the two parts of the message under STR0708 and STR0709. The expected
    // output shows that the ¶ marks are dropped but the space inside them is kept, giving 'Fehler
    // Zeile 5'.
    void cliCheckUsesTheLanguageFile()
    {
        QTemporaryDir dir;
        testsupport::writeAll(dir.filePath(QStringLiteral("diagnosis.xml")),
                              testsupport::readAll(fixture("row5_248.xml")));
        const QString language = dir.filePath(QStringLiteral("Deutsch.lng"));
        testsupport::writeAll(language, QStringLiteral("STR0708 = \u00b6Fehler Zeile \u00b6\n"
                                                      "STR0709 = : Modbus-ID 1 bis 247\n")
                                           .toUtf8());
        const CliRun r = runCli({QStringLiteral("check"), dir.path(), QStringLiteral("--language"), language});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QByteArray("Fehler Zeile 5: Modbus-ID 1 bis 247\n"));
    }

    void cliHelpNamesTheFile()
    {
        const CliRun r = runCli({QStringLiteral("check"), QStringLiteral("--help")});
        // The help may go to either stream; the test only needs an indented line naming
        // diagnosis.xml.
        QVERIFY2(r.out.contains("  diagnosis.xml\n") || r.err.contains("  diagnosis.xml\n"),
                 (r.out + r.err).constData());
    }

private:
    // Filled once in initTestCase and only read afterwards, so the rows of every test see the same
    // default texts.
    TextCatalogue m_texts;
};

SINTARO_TEST_GUILESS_MAIN(TestDiagnosisList)
#include "tst_diagnosis_list.moc"
