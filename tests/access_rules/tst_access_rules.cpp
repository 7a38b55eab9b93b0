// The access-rule engine: sdo.xml as the rule editor loads and saves it, the
// editor's values from ParGen.xml, the rule check, and sintaro-cli check.
#include "TestSupport.h"

#include "access_rules/AccessRules.h"
#include "access_rules/RuleCheck.h"
#include "text/TextCatalogue.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace sintaro;

namespace {

// Joins the name to the folder given by TEST_FIXTURE_DIR; a missing fixture shows only when a test
// loads it.
QString fixture(const QString &name)
{
    return QStringLiteral(TEST_FIXTURE_DIR "/") + name;
}

// A rule from its fields in the table's column order, separated by "|".
Access_Rule rule(RuleTableKind kind, const QString &cells)
{
    // Split on every "|": an empty cell between bars is an empty field, a trailing "|" gives an
    // empty Mnemonic, and no cell can itself hold a "|".
    const QStringList texts = cells.split(QLatin1Char('|'));
    const QList<RuleField> &fields = tableFields(kind);
    // A wrong count ends the whole run at once, so no row with shifted columns is ever checked.
    // The rows in this file give 11 cells for a read rule and 14 for a write rule, e.g. okRead and
    // okWrite in ruleCheck_data.
    if (texts.size() != fields.size())
        qFatal("rule(): %d fields given, the table has %d", int(texts.size()), int(fields.size()));
    Access_Rule r;
    // Each cell goes to the field at the same index of tableFields, so that list's order decides
    // which member it fills.
    for (int i = 0; i < fields.size(); ++i)
        r.field(fields[i]) = texts[i];
    return r;
}

// Rows separated by ";" fill rows 1, 2, ... of a table; the rest are new rows.
RuleTable table(RuleTableKind kind, const QString &rows)
{
    // Rows not named keep newRule(): Enable "Y" and nothing else, as loading leaves rows past a
    // file's end.
    RuleTable t(kRulesPerTable, Access_Rule::newRule());
    // Needed because splitting "" gives one empty string, which rule() would refuse with a field
    // count of 1.
    if (rows.isEmpty())
        return t;
    const QStringList list = rows.split(QLatin1Char(';'));
    // Row i of the list lands at index i, reported as row i + 1; "a;b" fills indexes 0 and 1, rows
    // 1 and 2.
    for (int i = 0; i < list.size(); ++i)
        t[i] = rule(kind, list[i]);
    return t;
}

// The exact bytes saved for two empty tables: both table elements empty, no XML declaration, no
// line breaks, then the trailing comment.
const QByteArray kEmptyFile =
    "<Serial_to_ProfiBus><ProfiBUS_IN/><ProfiBUS_OUT/></Serial_to_ProfiBus><!--SW_VERSION = 2.110-->";

} // namespace

// Each private slot is one QtTest test; a slot ending in _data supplies the rows for the slot of
// the same name without that suffix.
class TestAccessRules : public QObject {
    Q_OBJECT

private slots:
    // Messages compared below come from the default texts; a test that changes texts works on a
    // copy, so this catalogue stays as loaded.
    void initTestCase() { m_texts.Load_Default_Texts(); }

    void newRuleHasOnlyEnable()
    {
        const Access_Rule r = Access_Rule::newRule();
        QCOMPARE(r.Enable, QStringLiteral("Y"));
        Access_Rule expected;
        expected.Enable = QStringLiteral("Y");
        // Comparing with a default rule that has only Enable set shows that no other field carries
        // a value.
        QCOMPARE(r, expected);
        const AccessRuleTables t = emptyAccessRuleTables();
        // Both tables always hold 244 rows, used or not; tableContentLength, not size, tells how
        // many are in use.
        QCOMPARE(t.read.size(), 244);
        QCOMPARE(t.write.size(), 244);
    }

    void projectWithoutSdoFileSavesEmptyLists()
    {
        // QTemporaryDir removes the folder and its files when the test ends.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sdo.xml"));
        AccessRuleTables t = emptyAccessRuleTables();
        QString error;
        // A missing sdo.xml is no error: the load succeeds and the tables stay empty.
        QVERIFY(loadSdoFile(file, t, &error));
        QCOMPARE(t, emptyAccessRuleTables());
        QVERIFY2(saveSdoFile(file, t, &error), qPrintable(error));
        // Saving empty tables must give exactly kEmptyFile, byte for byte.
        QCOMPARE(testsupport::readAll(file), kEmptyFile);
    }

    void savingStopsAtFirstEmptySlaveId_data()
    {
        // Each row puts another kind of empty text in the third read row; blanks and a tab count
        // as empty too.
        QTest::addColumn<QString>("thirdSlaveId");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        QTest::newRow("tab") << QStringLiteral("\t");
    }

    void savingStopsAtFirstEmptySlaveId()
    {
        QFETCH(QString, thirdSlaveId);
        AccessRuleTables t = emptyAccessRuleTables();
        // Row 2 is disabled and has empty PollTime and MaxError; it must still be saved, with
        // those attributes written empty.
        t.read = table(RuleTableKind::Read,
                       QStringLiteral("Y|1|Holding Register|0|2|1000|0|0||N|a;"
                                      "N|2|Coil Status|5|8|||4|1|Y|b;"
                                      "Y||Input Register|0|1|1000|0|9||N|c;"
                                      "Y|4|Input Register|0|1|1000|0|9||N|d"));
        t.read[2].Slave_ID = thirdSlaveId;
        t.write = table(RuleTableKind::Write, QStringLiteral("Y|7|Coil Status|3|1|0|Y|N|0|2|5|N|Y|w;"
                                                             "Y||Coil Status|3|1|0|Y|N|0|2|5|N|Y|lost"));
        // The table ends before the first rule whose Slave_ID is empty after trimming. Read row 3
        // ends it, so the complete row 4 ("d") is dropped; the second write row ("lost") is
        // dropped the same way, giving lengths 2 and 1.
        QCOMPARE(tableContentLength(t.read), 2);
        QCOMPARE(tableContentLength(t.write), 1);
        // Attributes come in column order, every field of a saved row is written even when empty,
        // and a disabled row is saved like any other.
        const QByteArray expected =
            "<Serial_to_ProfiBus><ProfiBUS_IN>"
            "<row Enable=\"Y\" Slave_ID=\"1\" Type=\"Holding Register\" Address_Mod=\"0\" NPoint=\"2\" "
            "PollTime=\"1000\" MaxError=\"0\" Address_Profi=\"0\" Bit=\"\" Swap=\"N\" Mnemonic=\"a\"/>"
            "<row Enable=\"N\" Slave_ID=\"2\" Type=\"Coil Status\" Address_Mod=\"5\" NPoint=\"8\" "
            "PollTime=\"\" MaxError=\"\" Address_Profi=\"4\" Bit=\"1\" Swap=\"Y\" Mnemonic=\"b\"/>"
            "</ProfiBUS_IN><ProfiBUS_OUT>"
            "<row Enable=\"Y\" Slave_ID=\"7\" Type=\"Coil Status\" Address_Mod=\"3\" NPoint=\"1\" "
            "PollTime=\"0\" OnChange=\"Y\" OnCMD=\"N\" MaxError=\"0\" Address_Profi=\"2\" Bit=\"5\" "
            "Swap=\"N\" ForceF15F16=\"Y\" Mnemonic=\"w\"/>"
            "</ProfiBUS_OUT></Serial_to_ProfiBus><!--SW_VERSION = 2.110-->";
        // sdoFileBytes gives the bytes without writing a file, so the format is checked apart from
        // file handling.
        QCOMPARE(sdoFileBytes(t), expected);
    }

    void fullTableSavesAll244Rows()
    {
        AccessRuleTables t = emptyAccessRuleTables();
        // Slave IDs "1" to "244" leave no empty Slave_ID, so the content runs to the last row.
        for (int i = 0; i < kRulesPerTable; ++i)
            t.write[i].Slave_ID = QString::number(i + 1);
        QCOMPARE(tableContentLength(t.write), 244);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sdo.xml"));
        QString error;
        QVERIFY(saveSdoFile(file, t, &error));
        AccessRuleTables back = emptyAccessRuleTables();
        QVERIFY2(loadSdoFile(file, back, &error), qPrintable(error));
        // Index 243 is the 244th row, the last one a table holds.
        QCOMPARE(back.write[243].Slave_ID, QStringLiteral("244"));
        // Fields without a cell text come back as written: empty, not "N".
        QCOMPARE(back.write[243].Swap, QString());
    }

    void loadAndSaveKeepEveryCellText()
    {
        // The fixture's cell texts must survive as they are: blanks around numbers, odd case,
        // leading zeros, a plus sign, characters XML escapes, and non-Latin letters.
        const QString source = fixture(QStringLiteral("sdo_every_text.xml"));
        AccessRuleTables t = emptyAccessRuleTables();
        QString error;
        QVERIFY2(loadSdoFile(source, t, &error), qPrintable(error));

        // Nothing is trimmed or normalized on load: " 12 " keeps its blanks, "0100" its zero, "+2"
        // its sign.
        QCOMPARE(t.read[0].Slave_ID, QStringLiteral(" 12 "));
        QCOMPARE(t.read[0].Type, QStringLiteral("holding REGISTER"));
        QCOMPARE(t.read[0].Address_Mod, QStringLiteral("0100"));
        QCOMPARE(t.read[0].NPoint, QStringLiteral("+2"));
        QCOMPARE(t.read[0].PollTime, QString());
        QCOMPARE(t.read[0].Mnemonic, QStringLiteral("  Pumpe <\u00dc> & \"Ofen\" 'x' \u20ac  "));
        QCOMPARE(t.read[1].Enable, QStringLiteral("N"));
        QCOMPARE(t.read[1].Swap, QString());
        QCOMPARE(t.read[1].Mnemonic, QStringLiteral("\u0395\u03bb\u03bb\u03ac\u03b4\u03b1"));
        // Row 3 is past the file's rows, so it keeps the new rule the table held before loading.
        QCOMPARE(t.read[2], Access_Rule::newRule());
        // An empty Enable in the file stays empty; it does not become "Y".
        QCOMPARE(t.write[0].Enable, QString());
        QCOMPARE(t.write[0].OnCMD, QStringLiteral("N"));
        QCOMPARE(t.write[0].ForceF15F16, QStringLiteral("Y"));
        QCOMPARE(t.write[0].Mnemonic, QStringLiteral("a&b<c"));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sdo.xml"));
        QVERIFY(saveSdoFile(file, t, &error));
        // Compared with the fixture's own bytes, so saving must reproduce its layout, attribute
        // order and escaping, not just equal values.
        QCOMPARE(testsupport::readAll(file), testsupport::readAll(source));
    }

    void controlCharactersSurviveSaving()
    {
        // A tab or a line break typed into a cell must not turn into a blank
        // on the way through the file.
        AccessRuleTables t = emptyAccessRuleTables();
        // The Mnemonic ends in a tab, a line feed and a carriage return. An XML parser reads
        // literal ones in an attribute back as blanks, so saving has to write them as character
        // references.
        t.read[0] = rule(RuleTableKind::Read, QStringLiteral("Y|1|Coil Status|0|1|||0||N|a\tb\nc\r"));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sdo.xml"));
        QString error;
        QVERIFY(saveSdoFile(file, t, &error));
        AccessRuleTables back = emptyAccessRuleTables();
        QVERIFY2(loadSdoFile(file, back, &error), qPrintable(error));
        // All three control characters come back, in order.
        QCOMPARE(back.read[0].Mnemonic, QStringLiteral("a\tb\nc\r"));
    }

    void charactersXmlCannotHoldAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        // U+0001, an unpaired high surrogate and U+FFFE are characters that XML 1.0 does not allow
        // in a document, escaped or not.
        QTest::newRow("control character") << QStringLiteral("a") + QChar(1);
        QTest::newRow("lone surrogate") << QString(QChar(0xD800));
        QTest::newRow("U+FFFE") << QString(QChar(0xFFFE));
    }

    void charactersXmlCannotHoldAreRefused()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sdo.xml"));
        // The file already holds kEmptyFile, so the comparison after the refused save shows the
        // old file is left untouched.
        testsupport::writeAll(file, kEmptyFile);
        AccessRuleTables t = emptyAccessRuleTables();
        t.write[0].Slave_ID = QStringLiteral("1");
        t.write[1].Slave_ID = QStringLiteral("2");
        t.write[1].Mnemonic = text;
        QString error;
        QVERIFY(!saveSdoFile(file, t, &error));
        // The message counts rows from 1 and names the table element, the field and the path with
        // native separators: index 1 is "row 2 of ProfiBUS_OUT".
        QCOMPARE(error, QStringLiteral("Cannot write %1: row 2 of ProfiBUS_OUT, field Mnemonic, holds a character "
                                       "that an XML file cannot store")
                            .arg(QDir::toNativeSeparators(file)));
        QCOMPARE(testsupport::readAll(file), kEmptyFile);
        // A row after the table's end is not saved, so it does not matter.
        t.write[1].Slave_ID.clear();
        QVERIFY2(saveSdoFile(file, t, &error), qPrintable(error));
        // A character outside the basic plane is stored.
        t.write[0].Mnemonic = QString::fromUcs4(U"\U0001F600");
        QVERIFY2(saveSdoFile(file, t, &error), qPrintable(error));
        AccessRuleTables back = emptyAccessRuleTables();
        QVERIFY(loadSdoFile(file, back, &error));
        QCOMPARE(back.write[0].Mnemonic, t.write[0].Mnemonic);
    }

    void missingAttributesTakeTheirValues()
    {
        AccessRuleTables t = emptyAccessRuleTables();
        QString error;
        QVERIFY2(loadSdoFile(fixture(QStringLiteral("sdo_missing_attributes.xml")), t, &error), qPrintable(error));

        // Each expected rule sets only the fields that must hold text after loading; every other
        // field must be empty.
        Access_Rule first;
        first.Enable = QStringLiteral("Y");
        first.Slave_ID = QStringLiteral("5");
        first.Swap = QStringLiteral("N");
        QCOMPARE(t.read[0], first);

        // Rows are taken by position among the table element's children, whatever their element
        // name.
        Access_Rule second; // a child of another name still fills row 2
        second.Enable = QStringLiteral("N");
        second.Type = QStringLiteral("Input Status");
        second.Swap = QStringLiteral("N");
        QCOMPARE(t.read[1], second);
        // Row 3 is left as a new rule by the load.
        QCOMPARE(t.read[2], Access_Rule::newRule());

        const Access_Rule w = t.write[0];
        QCOMPARE(w.Address_Profi, QString());
        // In the write row, the three Y/N fields are expected as "N", Swap as "Y" and
        // Address_Profi empty.
        QCOMPARE(w.ForceF15F16, QStringLiteral("N"));
        QCOMPARE(w.OnCMD, QStringLiteral("N"));
        QCOMPARE(w.OnChange, QStringLiteral("N"));
        QCOMPARE(w.Swap, QStringLiteral("Y"));
        QCOMPARE(w.Mnemonic, QStringLiteral("m"));
    }

    void filesThatCannotBeShownWholeAreRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<QString>("expectedPart");
        // Three ways a file cannot be shown whole: it does not parse, it lacks the write table, or
        // a table holds more rows than the editor has.
        QTest::newRow("not well-formed") << QByteArray() << QStringLiteral("sdo_not_well_formed.xml")
                                         << QStringLiteral("is not a valid XML file: line 1, column ");
        QTest::newRow("no write table") << QByteArray() << QStringLiteral("sdo_without_write_table.xml")
                                        << QStringLiteral("has no ProfiBUS_OUT element");
        // 245 rows, one more than a table holds; the message gives both counts.
        QByteArray many = "<Serial_to_ProfiBus><ProfiBUS_IN/><ProfiBUS_OUT>";
        for (int i = 0; i < 245; ++i)
            many += "<row Slave_ID=\"1\"/>";
        many += "</ProfiBUS_OUT></Serial_to_ProfiBus>";
        QTest::newRow("245 rules") << many << QString()
                                   << QStringLiteral("ProfiBUS_OUT holds 245 rules, more than the 244 rows");
    }

    void filesThatCannotBeShownWholeAreRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fixtureName);
        QFETCH(QString, expectedPart);
        QTemporaryDir dir;
        QString file = dir.filePath(QStringLiteral("sdo.xml"));
        // A row with its own content writes its own file; the others load a fixture directly.
        if (fixtureName.isEmpty())
            testsupport::writeAll(file, content);
        else
            file = fixture(fixtureName);
        AccessRuleTables t = emptyAccessRuleTables();
        // A marker set before loading; a failed load must leave every field as it was, marker
        // included, and no table half loaded.
        t.read[0].Mnemonic = QStringLiteral("untouched");
        const AccessRuleTables before = t;
        QString error;
        QVERIFY(!loadSdoFile(file, t, &error));
        // Only part of the message is compared, since a parse error's column follows it.
        QVERIFY2(error.contains(expectedPart), qPrintable(error));
        // The message names the file with native separators.
        QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
        QCOMPARE(t, before);
    }

    void exactly244RulesLoad()
    {
        // 244 rows, the most a table takes, one below the refused case above.
        QByteArray content = "<Serial_to_ProfiBus><ProfiBUS_IN>";
        for (int i = 1; i <= 244; ++i)
            content += "<row Slave_ID=\"" + QByteArray::number(i) + "\"/>";
        content += "</ProfiBUS_IN><ProfiBUS_OUT/></Serial_to_ProfiBus>";
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sdo.xml"));
        testsupport::writeAll(file, content);
        AccessRuleTables t = emptyAccessRuleTables();
        QString error;
        QVERIFY2(loadSdoFile(file, t, &error), qPrintable(error));
        QCOMPARE(t.read[243].Slave_ID, QStringLiteral("244"));
    }

    void failedWriteIsReportedAndKeepsTheOldFile()
    {
        QTemporaryDir dir;
        // The project folder is gone (a file stands where it was).
        const QString notAFolder = dir.filePath(QStringLiteral("project"));
        testsupport::writeAll(notAFolder, "x");
        const QString file = notAFolder + QStringLiteral("/sdo.xml");
        QString error;
        QVERIFY(!saveSdoFile(file, emptyAccessRuleTables(), &error));
        // Only the message's start and the file name are fixed; the rest depends on the system's
        // error text.
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write ")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("sdo.xml")), qPrintable(error));
        // The file in the way keeps its content "x".
        QCOMPARE(testsupport::readAll(notAFolder), QByteArray("x"));
    }

    void editorValuesFromParGen_data()
    {
        // An empty content means no ParGen.xml is written.
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<int>("hardwareType");
        QTest::addColumn<int>("nByteIn");
        QTest::addColumn<int>("nByteOut");
        // Without the file, the values are 0, 244 and 244, and the read still succeeds.
        QTest::newRow("no file") << QByteArray() << 0 << 244 << 244;
        QTest::newRow("all three")
            << QByteArray("<Par_Gen><Hardware_Type>1</Hardware_Type><Profi_NB_IN>16</Profi_NB_IN>"
                          "<Profi_NB_OUT>32</Profi_NB_OUT></Par_Gen><!--SW_VERSION = 2.110-->")
            << 1 << 16 << 32;
        // Absent elements keep the same values, and other elements are ignored.
        QTest::newRow("missing elements") << QByteArray("<Par_Gen><Ser_Type>1</Ser_Type></Par_Gen>") << 0 << 244
                                          << 244;
        // Only whole numbers count: "one", "16 " with a trailing blank, and "3.5" all leave their
        // defaults.
        QTest::newRow("not whole numbers")
            << QByteArray("<X><Hardware_Type>one</Hardware_Type><Profi_NB_IN>16 </Profi_NB_IN>"
                          "<Profi_NB_OUT>3.5</Profi_NB_OUT></X>")
            << 0 << 244 << 244;
        // The root's name does not matter, a leading blank is accepted (" 8" gives 8), only the
        // first Profi_NB_IN counts, and 0 is taken as a value.
        QTest::newRow("other root, leading blank, first of two")
            << QByteArray("<Other><Profi_NB_IN> 8</Profi_NB_IN><Profi_NB_IN>9</Profi_NB_IN>"
                          "<Profi_NB_OUT>0</Profi_NB_OUT></Other>")
            << 0 << 8 << 0;
    }

    void editorValuesFromParGen()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, hardwareType);
        QFETCH(int, nByteIn);
        QFETCH(int, nByteOut);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ParGen.xml"));
        if (!content.isEmpty())
            testsupport::writeAll(file, content);
        QString error;
        const auto p = readRuleEditorParameters(file, &error);
        // A missing file still gives a value; only a broken file gives nullopt, with the error
        // set.
        QVERIFY2(p.has_value(), qPrintable(error));
        QCOMPARE(p->Hardware_Type, hardwareType);
        QCOMPARE(p->NByte_IN, nByteIn);
        QCOMPARE(p->NByte_OUT, nByteOut);
    }

    void brokenParGenIsReported()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ParGen.xml"));
        // Profi_NB_IN is never closed, so the file is not well formed.
        testsupport::writeAll(file, "<Par_Gen><Profi_NB_IN>16</Par_Gen>");
        QString error;
        QVERIFY(!readRuleEditorParameters(file, &error).has_value());
        // The error gives the line, like the sdo.xml parse errors.
        QVERIFY2(error.contains(QStringLiteral("is not a valid XML file: line 1")), qPrintable(error));
    }

    // One row per case: hardware type, data sizes, the two tables (rows
    // separated by ";", fields by "|" in column order) and the message, or
    // nothing when both tables pass.
    void ruleCheck_data()
    {
        QTest::addColumn<int>("hw");
        QTest::addColumn<int>("nbIn");
        QTest::addColumn<int>("nbOut");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("message");

        // Read: Enable|Slave|Type|Address|NPoint|PollTime|MaxError|Position|Bit|Swap|Mnemonic
        // Write: Enable|Slave|Type|Address|NPoint|PollTime|OnChange|OnCMD|MaxError|Position|Bit|Swap|Force|Mnemonic
        const QString r = QStringLiteral("Error row %1!! [Modbus Read] ");
        const QString w = QStringLiteral("Error row %1!! [Modbus Write] ");
        // Rules that pass with hardware type 1 and 244-byte areas, used to fill the rows before
        // the one under test.
        const QString okRead = QStringLiteral("Y|1|Holding Register|0|1|1000|0|0||N|");
        const QString okWrite = QStringLiteral("Y|1|Holding Register|0|1|0|N|N|0|0||N|N|");
        // in and out are the input and output area sizes in bytes; they bound Position in the read
        // and write tables, e.g. 16 gives "between 0 and 15".
        auto add = [](const char *name, int hw, int in, int out, const QString &read, const QString &write,
                      const QString &message) {
            QTest::newRow(name) << hw << in << out << read << write << message;
        };

        // Empty tables hold no rules in use, so nothing is checked.
        add("two empty tables", 1, 244, 244, "", "", "");
        // A rule is checked only when enabled; with Enable "N", every faulty field is passed over.
        add("disabled rule with faults", 1, 244, 244, "N|999||x|x|x|x|x|x|x|x", "", "");
        // An empty Enable counts as not ticked.
        add("empty Enable is disabled", 1, 244, 244, "|999||||||||| ", "", "");
        // Enable is read as every other check box: "y" is ticked.
        add("lower-case y is enabled", 1, 244, 244, "y|999|||||||||", "", r.arg(1) + "Slave ID must be between 1 and 247");
        add("same rule enabled", 1, 244, 244, "Y|999||x|x|x|x|x|x|x|x", "",
            r.arg(1) + "Slave ID must be between 1 and 247");
        // The blanks around "Y" do not stop the rule from being enabled, so its slave 0 is the
        // fault.
        add("Enable with blanks is enabled", 1, 244, 244, " Y |0|Coil Status|0|1|1000|0|0|0|N|", "",
            r.arg(1) + "Slave ID must be between 1 and 247");
        // Rows count from 1, so index 2 is reported as row 3.
        add("slave 0 in row 3", 1, 244, 244, okRead + ";" + okRead + ";Y|0|Coil Status|0|1|1000|0|0|0|N|", "",
            r.arg(3) + "Slave ID must be between 1 and 247");
        // 1 to 247 inclusive.
        add("slave 247 passes", 1, 244, 244, "Y|247|Holding Register|0|1|1000|0|0||N|", "", "");
        add("slave 248", 1, 244, 244, "Y|248|Holding Register|0|1|1000|0|0||N|", "",
            r.arg(1) + "Slave ID must be between 1 and 247");
        // "1a" is not read as 1; it fails the slave range.
        add("slave not a number", 1, 244, 244, "Y|1a|Holding Register|0|1|1000|0|0||N|", "",
            r.arg(1) + "Slave ID must be between 1 and 247");
        // With a valid slave, an empty Type is the next fault; the read table allows four types.
        add("type empty", 1, 244, 244, "Y|1||0|1|1000|0|0||N|", "",
            r.arg(1) + "Type must be Coil Status or Input Status or Holding Register or Input Register");
        // A Type that is none of the table's list is refused, blanks too.
        add("type of blanks is refused", 1, 244, 244, "Y|1|   |0|126|1000|0|0||N|", "",
            r.arg(1) + "Type must be Coil Status or Input Status or Holding Register or Input Register");
        // Address 65535 with one point ends at 65535 and passes.
        add("address 65535 passes", 1, 244, 244, "Y|1|Input Register|65535|1|1000|0|0||N|", "", "");
        add("address 65536", 1, 244, 244, "Y|1|Input Register|65536|1|1000|0|0||N|", "",
            r.arg(1) + "Address must be between 0 and 65535");
        add("address -1", 1, 244, 244, "Y|1|Input Register|-1|1|1000|0|0||N|", "",
            r.arg(1) + "Address must be between 0 and 65535");
        // An empty address fails like one out of range.
        add("address empty", 1, 244, 244, "Y|1|Input Register||1|1000|0|0||N|", "",
            r.arg(1) + "Address must be between 0 and 65535");
        // The last point must have an address too: Address + NPoint - 1 <= 65535.
        add("address 65534 with 2 registers passes", 1, 244, 244, "Y|1|Input Register|65534|2|1000|0|0||N|", "", "");
        // 65535 + 2 - 1 = 65536, past the last address; the message is the one for a bad address.
        add("address 65535 with 2 registers", 1, 244, 244, "Y|1|Input Register|65535|2|1000|0|0||N|", "",
            r.arg(1) + "Address must be between 0 and 65535");
        // With hardware type 0, the end address is still checked.
        add("address 65535 with 2 coils", 0, 244, 244, "Y|1|Coil Status|65535|2|||0|||", "",
            r.arg(1) + "Address must be between 0 and 65535");
        // 64000 + 2000 - 1 = 65999, past 65535.
        add("address 64000 with 2000 inputs", 1, 244, 244, "Y|1|Input Status|64000|2000|1000|0|0|0|N|", "",
            r.arg(1) + "Address must be between 0 and 65535");
        add("write address 65535 with 2 coils", 1, 244, 244, "", "Y|1|Coil Status|65535|2|0|N|N|0|0|0|N|N|",
            w.arg(1) + "Address must be between 0 and 65535");
        // 65534 + 2 - 1 = 65535 passes in the write table too, here with hardware type 0 and empty
        // PollTime and MaxError.
        add("write address 65534 with 2 registers passes", 0, 244, 244, "", "Y|1|Holding Register|65534|2||N|N||0||N|N|",
            "");
        // With 126 registers, NPoint fails first, so the end address 65660 is never checked.
        add("NPoint is checked before the last address", 1, 244, 244, "Y|1|Input Register|65535|126|1000|0|0||N|", "",
            r.arg(1) + "NPoint must be between 1 and 125");
        // Poll time 5 would fail too, but the end address 65536 is reported first.
        add("the last address is checked before the poll time", 1, 244, 244, "Y|1|Input Register|65535|2|5|0|0||N|",
            "", r.arg(1) + "Address must be between 0 and 65535");
        // 125 registers pass the NPoint step; their 250 bytes then overflow the area.
        add("read register 125 passes the NPoint step", 1, 244, 244, "Y|1|Holding Register|0|125|1000|0|0||N|", "",
            r.arg(1) + "Too many bytes to save starting from the Position indicate");
        // 122 registers are 244 bytes, filling positions 0 to 243 exactly; the 125 of the row
        // above are 250 bytes, past the area.
        add("read register 122 fits", 1, 244, 244, "Y|1|Holding Register|0|122|1000|0|0||N|", "", "");
        // 126 is over the register limit of 125.
        add("read register 126", 1, 244, 244, "Y|1|Holding Register|0|126|1000|0|0||N|", "",
            r.arg(1) + "NPoint must be between 1 and 125");
        add("read register 0", 1, 244, 244, "Y|1|Input Register|0|0|1000|0|0||N|", "",
            r.arg(1) + "NPoint must be between 1 and 125");
        // 2000 coils pass NPoint but take 2000 / 8 = 250 bytes, past 244.
        add("read coil 2000 passes the NPoint step", 1, 244, 244, "Y|1|Coil Status|0|2000|1000|0|0|0|N|", "",
            r.arg(1) + "Too many bytes to save starting from the Position indicate");
        // Type is compared without case: "COIL STATUS" takes the bit limit of 2000.
        add("read coil 2001", 1, 244, 244, "Y|1|COIL STATUS|0|2001|1000|0|0|0|N|", "",
            r.arg(1) + "NPoint must be between 1 and 2000");
        // Blanks around Type are ignored.
        add("read input status 2001", 1, 244, 244, "Y|1| input status |0|2001|1000|0|0|0|N|", "",
            r.arg(1) + "NPoint must be between 1 and 2000");
        // 123 registers are 246 bytes, past 244; the write limits are 123 registers and 1968
        // coils.
        add("write register 123 passes the NPoint step", 1, 244, 244, "", "Y|1|Holding Register|0|123|0|N|N|0|0||N|N|",
            w.arg(1) + "Too many bytes to read starting from the Position indicate");
        add("write register 124", 1, 244, 244, "", "Y|1|Holding Register|0|124|0|N|N|0|0||N|N|",
            w.arg(1) + "NPoint must be between 1 and 123");
        add("write coil 1969", 1, 244, 244, "", "Y|1|Coil Status|0|1969|0|N|N|0|0|0|N|N|",
            w.arg(1) + "NPoint must be between 1 and 1968");
        // The write table allows only two types.
        add("input status is refused in the write table", 1, 244, 244, "",
            "Y|1|Input Status|0|124|0|N|N|0|0||N|N|", w.arg(1) + "Type must be Coil Status or Holding Register");
        // With hardware type 0, a bit rule holds at most 255 points in either table.
        add("without Ethernet a read bit rule holds 255 points", 0, 244, 244, "Y|1|Coil Status|0|255|||0|||", "",
            "");
        add("without Ethernet a read bit rule of 256 points", 0, 244, 244, "Y|1|Input Status|0|256||||||", "",
            r.arg(1) + "NPoint must be between 1 and 255");
        add("without Ethernet a write bit rule of 256 points", 0, 244, 244, "",
            "Y|1|Coil Status|0|256|||||0||||", w.arg(1) + "NPoint must be between 1 and 255");
        // The register limit of 125 does not change with the hardware type.
        add("without Ethernet the register limit stays", 0, 244, 244, "Y|1|Input Register|0|126|||0|||", "",
            r.arg(1) + "NPoint must be between 1 and 125");
        // Read poll times run from 1000 to 100000000, write poll times from 0.
        add("read poll time 999", 1, 244, 244, "Y|1|Holding Register|0|1|999|0|0||N|", "",
            r.arg(1) + "Poll Time must be between 1000 and 100000000");
        add("read poll time 100000001", 1, 244, 244, "Y|1|Holding Register|0|1|100000001|0|0||N|", "",
            r.arg(1) + "Poll Time must be between 1000 and 100000000");
        add("read poll time 100000000 passes", 1, 244, 244, "Y|1|Holding Register|0|1|100000000|0|0||N|", "", "");
        add("write poll time 0 passes", 1, 244, 244, "", "Y|1|Holding Register|0|1|0|N|N|0|0||N|N|", "");
        add("write poll time -1", 1, 244, 244, "", "Y|1|Holding Register|0|1|-1|N|N|0|0||N|N|",
            w.arg(1) + "Poll Time must be between 0 and 100000000");
        // Max Error runs from 0 to 100000000 in both tables; empty fails as well.
        add("read max error -1", 1, 244, 244, "Y|1|Holding Register|0|1|1000|-1|0||N|", "",
            r.arg(1) + "Max Error must be between 0 and 100000000");
        add("write max error empty", 1, 244, 244, "", "Y|1|Holding Register|0|1|0|N|N||0||N|N|",
            w.arg(1) + "Max Error must be between 0 and 100000000");
        // With hardware type 0, PollTime, MaxError and Bit are not checked: "x", "-5" and "zz"
        // pass in the read row, "x" as write MaxError.
        add("without Ethernet poll time, max error, bit are not looked at", 0, 244, 244,
            "Y|1|Coil Status|0|8|x|-5|0|zz|N|", "Y|1|Coil Status|0|8||Y|N|x|0||N|N|", "");
        // Hardware type 2 gets the bit limit of 255, as type 0 does.
        add("type 2 is treated as without Ethernet", 2, 244, 244, "Y|1|Coil Status|0|256|x|x|0|||", "",
            r.arg(1) + "NPoint must be between 1 and 255");
        // Position runs from 0 to the area size minus 1: 243 of 244.
        add("position 243 passes", 1, 244, 244, "Y|1|Coil Status|0|1|1000|0|243|0|N|", "", "");
        add("position 244", 1, 244, 244, "Y|1|Coil Status|0|1|1000|0|244|0|N|", "",
            r.arg(1) + "Position must be between 0 and 243");
        add("position empty", 1, 16, 244, "Y|1|Coil Status|0|1|1000|0||0|N|", "",
            r.arg(1) + "Position must be between 0 and 15");
        add("write position 32 in row 2", 1, 244, 32, "", okWrite + ";Y|1|Holding Register|0|1|0|N|N|0|32||N|N|",
            w.arg(2) + "Position must be between 0 and 31");
        // With a 0-byte input area no position passes, and the message reads "between 0 and -1".
        add("no input area", 1, 0, 244, "Y|1|Holding Register|0|1|1000|0|0||N|", "",
            r.arg(1) + "Position must be between 0 and -1");
        // A bit rule with hardware type 1 needs a start bit; empty fails.
        add("read start bit empty", 1, 244, 244, "Y|1|Coil Status|0|1|1000|0|0||N|", "",
            r.arg(1) + "Bit must be between 0 and 7");
        add("write start bit empty", 1, 244, 244, "", "Y|1|Coil Status|0|1|0|N|N|0|0||N|N|",
            w.arg(1) + "Bit must be between 0 and 7");
        // A register rule needs no start bit.
        add("register rule needs no start bit", 1, 244, 244, "Y|1|Input Register|0|1|1000|0|0||N|", "", "");
        // Position 240 plus 2 registers (4 bytes) ends at 243; 3 registers (6 bytes) end at 245.
        add("input register 240 + 2 points passes", 1, 244, 244, "Y|1|Input Register|0|2|1000|0|240||N|", "", "");
        add("input register 240 + 3 points", 1, 244, 244, "Y|1|Input Register|0|3|1000|0|240||N|", "",
            r.arg(1) + "Too many bytes to save starting from the Position indicate");
        // Position 30 plus 2 bytes ends at 31 of 0 to 31; from 31 it ends at 32.
        add("write register ends at 31 of 32", 1, 244, 32, "", "Y|1|Holding Register|0|1|0|N|N|0|30||N|N|", "");
        add("write register ends at 32 of 32", 1, 244, 32, "", "Y|1|Holding Register|0|1|0|N|N|0|31||N|N|",
            w.arg(1) + "Too many bytes to read starting from the Position indicate");
        // At position 10, 8 bits from bit 0 fill byte 10 only, in an 11-byte area; from bit 1 the
        // eighth bit falls in byte 11.
        add("coil 10 + 8 bits from bit 0 ends at 10", 1, 11, 244, "Y|1|Coil Status|0|8|1000|0|10|0|N|", "", "");
        add("coil 10 + 8 bits from bit 1 ends at 11", 1, 11, 244, "Y|1|Coil Status|0|8|1000|0|10|1|N|", "",
            r.arg(1) + "Too many bytes to save starting from the Position indicate");
        // A start bit "b" gives no fault here and counts as bit 0, so the 8 bits still fit in byte
        // 10.
        add("start bit not a number counts as 0", 1, 11, 244, "Y|1|Coil Status|0|8|1000|0|10|b|N|", "", "");
        add("start bit 7 passes", 1, 244, 244, "Y|1|Input Status|0|1|1000|0|0|7|N|", "", "");
        // A leading blank in Bit is accepted.
        add("start bit with a leading blank passes", 1, 244, 244, "Y|1|Input Status|0|1|1000|0|0| 3|N|", "", "");
        add("start bit 8", 1, 244, 244, "Y|1|Input Status|0|1|1000|0|0|8|N|", "",
            r.arg(1) + "Bit must be between 0 and 7");
        add("start bit -1", 1, 244, 244, "Y|1|Coil Status|0|1|1000|0|0|-1|N|", "",
            r.arg(1) + "Bit must be between 0 and 7");
        add("write start bit 9", 1, 244, 244, "", "Y|1|Coil Status|0|1|0|N|N|0|0|9|N|N|",
            w.arg(1) + "Bit must be between 0 and 7");
        // Bit 9 would also overflow the 1-byte area, but the bit range fault comes first.
        add("start bit 9 refused before the end byte", 1, 1, 244, "Y|1|Coil Status|0|8|1000|0|0|9|N|", "",
            r.arg(1) + "Bit must be between 0 and 7");
        // For register types Bit is not checked, even 9.
        add("a register rule's start bit is not looked at", 1, 244, 244, "Y|1|Holding Register|0|1|1000|0|0|9|N|", "",
            "");
        add("without Ethernet start bit 9 is not looked at", 0, 244, 244, "Y|1|Coil Status|0|1|||0|9||", "", "");
        // With hardware type 0 the start bit is not counted: counted, bit 7 plus 8 bits would
        // reach byte 11, yet the row passes.
        add("without Ethernet the start bit does not count", 0, 11, 244, "Y|1|Coil Status|0|8|||10|7|N|", "", "");
        // 9 bits take 2 bytes, 10 and 11, past the 11-byte area.
        add("without Ethernet 9 bits end one byte on", 0, 11, 244, "Y|1|Coil Status|0|9|||10||N|", "",
            r.arg(1) + "Too many bytes to save starting from the Position indicate");
        // Bits 2 to 17 from byte 30 reach byte 32; from bit 0, 16 bits fill bytes 30 and 31 of 32.
        add("write coil 16 bits from bit 2 at 30 of 32", 1, 244, 32, "", "Y|1|Coil Status|0|16|0|N|N|0|30|2|N|N|",
            w.arg(1) + "Too many bytes to read starting from the Position indicate");
        add("write coil 16 bits from bit 0 at 30 of 32", 1, 244, 32, "", "Y|1|Coil Status|0|16|0|N|N|0|30|0|N|N|",
            "");
        // Read row 2's empty Slave_ID ends that table, so faulty row 3 is not checked; a Slave_ID
        // of blanks ends the write table at row 1.
        add("rows after the end are not looked at", 1, 244, 244,
            okRead + ";N|||||||||N|;Y|999||x|x|x|x|x|x|x|x", "Y|  ||||||||||||;Y|0||||||||||||", "");
        // The read table is checked whole first: its row 2 fault wins over write row 1.
        add("read fault before write fault", 1, 244, 244, okRead + ";Y|1|Input Register|0|126|1000|0|0||N|",
            "Y|0||||||||||||", r.arg(2) + "NPoint must be between 1 and 125");
        // Once the read table passes, write row 3's empty Type is the first fault.
        add("write table checked after read table passes", 1, 244, 244, okRead, okWrite + ";" + okWrite + ";Y|1||0|1|0|N|N|0|0||N|N|",
            w.arg(3) + "Type must be Coil Status or Holding Register");
        add("write slave out of range", 1, 244, 244, "", "Y|300|Coil Status|0|1|0|N|N|0|0|0|N|N|",
            w.arg(1) + "Slave ID must be between 1 and 247");
        add("write address out of range", 1, 244, 244, "", "Y|1|Coil Status|70000|1|0|N|N|0|0|0|N|N|",
            w.arg(1) + "Address must be between 0 and 65535");
    }

    void ruleCheck()
    {
        QFETCH(int, hw);
        QFETCH(int, nbIn);
        QFETCH(int, nbOut);
        QFETCH(QString, read);
        QFETCH(QString, write);
        QFETCH(QString, message);
        AccessRuleTables t;
        t.read = table(RuleTableKind::Read, read);
        t.write = table(RuleTableKind::Write, write);
        // nullopt means both tables pass; value_or lets one comparison cover both outcomes.
        const auto fault = Controllo_dati(t, RuleEditorParameters{hw, nbIn, nbOut}, m_texts);
        QCOMPARE(fault.value_or(QString()), message);
    }

    void faultInTheLastRowNamesRow244()
    {
        AccessRuleTables t = emptyAccessRuleTables();
        // All 244 rows are in use and valid, so only the last row's address can fail.
        for (int i = 0; i < kRulesPerTable; ++i)
            t.write[i] = rule(RuleTableKind::Write, QStringLiteral("Y|1|Holding Register|0|1|0|N|N|0|0||N|N|"));
        // Index 243 is reported as row 244, the index plus 1.
        t.write[243].Address_Mod = QStringLiteral("65536");
        const auto fault = Controllo_dati(t, RuleEditorParameters{1, 244, 244}, m_texts);
        QCOMPARE(fault.value_or(QString()),
                 QStringLiteral("Error row 244!! [Modbus Write] Address must be between 0 and 65535"));
    }

    void messagesFollowTheLanguage()
    {
        // A copy, so m_texts keeps the default texts for the other tests.
        TextCatalogue texts = m_texts;
        // The expected message holds only these two replaced texts, the row number and the limit,
        // so the check builds its message from the catalogue.
        texts.setText(668, QStringLiteral("Fehler Zeile "));
        texts.setText(672, QStringLiteral(": NPoint 1 bis "));
        AccessRuleTables t = emptyAccessRuleTables();
        t.read = table(RuleTableKind::Read, QStringLiteral("Y|1|Input Register|0|126|1000|0|0||N|"));
        QCOMPARE(Controllo_dati(t, RuleEditorParameters{1, 244, 244}, texts).value_or(QString()),
                 QStringLiteral("Fehler Zeile 1: NPoint 1 bis 125"));
    }

    // sintaro-cli check loads sdo.xml and ParGen.xml as the editor does.
    void cliCheck_data()
    {
        // Empty means the file is not written.
        QTest::addColumn<QByteArray>("parGen"); // empty: no file
        QTest::addColumn<QByteArray>("sdo");    // empty: no file
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        // A piece of text expected on standard error, or empty when not checked.
        QTest::addColumn<QString>("errPart");
        // A write rule at Position 32: it passes with the default output size of 244 and fails
        // with 32.
        const QByteArray writeAt32 =
            "<Serial_to_ProfiBus><ProfiBUS_IN/><ProfiBUS_OUT><row Enable=\"Y\" Slave_ID=\"1\" "
            "Type=\"Holding Register\" Address_Mod=\"0\" NPoint=\"1\" PollTime=\"0\" OnChange=\"N\" "
            "OnCMD=\"N\" MaxError=\"0\" Address_Profi=\"32\" Bit=\"\" Swap=\"N\" ForceF15F16=\"N\" "
            "Mnemonic=\"\"/></ProfiBUS_OUT></Serial_to_ProfiBus>";
        // No project files: nothing fails, and the exit code is 0.
        QTest::newRow("no files") << QByteArray() << QByteArray() << 0 << QString() << QString();
        QTest::newRow("defaults: 244 bytes") << QByteArray() << writeAt32 << 0 << QString() << QString();
        // Exit code 1 for a rule fault, with the message and a line break on standard output.
        QTest::newRow("32 output bytes")
            << QByteArray("<Par_Gen><Hardware_Type>1</Hardware_Type><Profi_NB_OUT>32</Profi_NB_OUT></Par_Gen>")
            << writeAt32 << 1 << QStringLiteral("Error row 1!! [Modbus Write] Position must be between 0 and 31\n")
            << QString();
        // The row lacks Enable, PollTime and MaxError; it still reaches the NPoint check, so
        // absent attributes take their load values here as in the editor.
        QTest::newRow("without Ethernet, no poll time needed")
            << QByteArray("<Par_Gen><Hardware_Type>0</Hardware_Type></Par_Gen>")
            << QByteArray("<Serial_to_ProfiBus><ProfiBUS_IN><row Slave_ID=\"4\" Type=\"Coil Status\" "
                          "Address_Mod=\"0\" NPoint=\"256\" Address_Profi=\"0\"/></ProfiBUS_IN><ProfiBUS_OUT/>"
                          "</Serial_to_ProfiBus>")
            << 1 << QStringLiteral("Error row 1!! [Modbus Read] NPoint must be between 1 and 255\n") << QString();
        // An sdo.xml that does not parse gives exit code 2 and the parse error on standard error.
        QTest::newRow("broken sdo.xml") << QByteArray() << QByteArray("<Serial_to_ProfiBus><ProfiBUS_IN>") << 2
                                        << QString() << QStringLiteral("sdo.xml is not a valid XML file: line 1");
    }

    void cliCheck()
    {
        QFETCH(QByteArray, parGen);
        QFETCH(QByteArray, sdo);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, errPart);
        QTemporaryDir dir;
        if (!parGen.isEmpty())
            testsupport::writeAll(dir.filePath(QStringLiteral("ParGen.xml")), parGen);
        if (!sdo.isEmpty())
            testsupport::writeAll(dir.filePath(QStringLiteral("sdo.xml")), sdo);
        QProcess cli;
        // The project folder is the argument; ParGen.xml and sdo.xml are looked for in it.
        cli.start(testsupport::binPath(QStringLiteral("sintaro-cli")), {QStringLiteral("check"), dir.path()});
        // Up to 30 seconds; a hang fails here instead of blocking the run.
        QVERIFY(cli.waitForFinished(30000));
        const QString stdOut = QString::fromUtf8(cli.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(cli.readAllStandardError());
        // A crash shows as CrashExit, apart from any exit code.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QVERIFY2(cli.exitCode() == exitCode, qPrintable(stdOut + stdErr));
        // Other project files' checks may print their own lines; ours is the one about the rules.
        if (out.isEmpty())
            QVERIFY2(!stdOut.contains(QStringLiteral("[Modbus")), qPrintable(stdOut));
        else
            QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        // Standard error is checked only when a part is given.
        if (!errPart.isEmpty())
            QVERIFY2(stdErr.contains(errPart), qPrintable(stdErr));
    }

    void cliHelpListsTheFile()
    {
        QProcess cli;
        cli.start(testsupport::binPath(QStringLiteral("sintaro-cli")), {QStringLiteral("check"), QStringLiteral("--help")});
        QVERIFY(cli.waitForFinished(30000));
        // Both streams are joined, so the test holds wherever the help text goes.
        const QString all = QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
        QVERIFY2(all.contains(QStringLiteral("sdo.xml")), qPrintable(all));
    }

private:
    // Loaded once in initTestCase and read by the rule checks.
    TextCatalogue m_texts;
};

SINTARO_TEST_GUILESS_MAIN(TestAccessRules)
#include "tst_access_rules.moc"
