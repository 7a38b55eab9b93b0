// Rule lists (CSV): the export of the sample project worked out by hand,
// lists made by hand with what spreadsheets and makers' register lists
// hold, and round trips of the samples and of generated tables through the
// editor's own saver.
#include "TestSupport.h"

#include "common/CsvText.h"
#include "access_rules/RuleCheck.h"
#include "access_rules/RuleList.h"
#include "text/TextCatalogue.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QtTest>

using namespace sintaro;

namespace {

// Sample projects come from the source tree, so the tests read the same files that are shipped as
// samples.
const QString kSamples = QStringLiteral(SINTARO_SOURCE_DIR "/resources/sample_projects");

// The export's header row: fifteen titles, ';'-separated, ended by CR LF; the expected exports
// prefix it with a UTF-8 byte order mark.
const QByteArray kHeader = "Table;Enable;Slave ID;Type;Address;NPoint;Poll Time;Max Error;Position;Start Bit;Swap;"
                           "On Change;On CMD;Force F15/F16;Mnemonic\r\n";

// A sample that fails to load aborts the run with qFatal, because every later comparison would be
// against empty tables.
AccessRuleTables sampleTables(const QString &name)
{
    AccessRuleTables tables = emptyAccessRuleTables();
    QString error;
    if (!loadSdoFile(kSamples + QLatin1Char('/') + name + QStringLiteral("/sdo.xml"), tables, &error))
        qFatal("%s", qPrintable(error));
    return tables;
}

// "read 1 HR 0 2 4" as a rule: table, slave, type, address, points,
// position; every other field new.
Access_Rule shortRule(const QString &slave, const QString &type, const QString &address, const QString &points,
                      const QString &position)
{
    Access_Rule r = Access_Rule::newRule();
    r.Slave_ID = slave;
    r.Type = type;
    r.Address_Mod = address;
    r.NPoint = points;
    r.Address_Profi = position;
    return r;
}

// The rows of a table up to its end, one line each: "1|Holding Register|10|2|0".
QStringList rowsOf(const RuleTable &table)
{
    QStringList rows;
    for (int i = 0; i < tableContentLength(table); ++i) {
        const Access_Rule &r = table[i];
        rows << QStringList{r.Enable, r.Slave_ID, r.Type, r.Address_Mod, r.NPoint, r.Address_Profi, r.Mnemonic}.join(
            QLatin1Char('|'));
    }
    return rows;
}

} // namespace

class TestRuleList : public QObject {
    Q_OBJECT

private slots:
    // Import notes and errors are checked as full English sentences, so the default catalogue must
    // be loaded first.
    void initTestCase() { m_texts.Load_Default_Texts(); }

    // The read rules come before the write rules, each line ends in CR LF, and write rows fill On
    // Change, On CMD and Force while read rows leave them empty.
    void exportSampleLine()
    {
        const QByteArray expected = "\xEF\xBB\xBF" + kHeader
                                    + "read;Y;1;Holding Register;0;8;1000;0;0;0;N;;;;Tank levels\r\n"
                                      "read;Y;2;Input Status;0;16;1000;0;16;0;N;;;;Valve limit switches\r\n"
                                      "write;Y;1;Holding Register;100;4;0;0;0;0;N;Y;N;N;Set points\r\n"
                                      "write;Y;2;Coil Status;0;8;0;0;8;0;N;Y;N;N;Pump commands\r\n";
        QCOMPARE(ruleListBytes(sampleTables(QStringLiteral("Sample Line")), u';'), expected);
    }

    // Cells that a spreadsheet would run, or that hold the separator, a
    // quote or a line break, are written so that they come back whole.
    void exportGuardsAndQuotes()
    {
        AccessRuleTables tables = emptyAccessRuleTables();
        // The slave " 7" keeps its leading blank on export; only cells a spreadsheet would treat
        // as formulas or numbers are changed.
        tables.read[0] = shortRule(QStringLiteral(" 7"), QStringLiteral("Input Register"), QStringLiteral("-1"),
                                   QStringLiteral("1"), QStringLiteral("0"));
        tables.read[0].Mnemonic = QStringLiteral("=SUM(A1;B1) \"x\"\nnext");
        tables.read[0].Swap = QStringLiteral("'Y");
        // "-1" is written as "'-1"; the Swap cell "'Y" gets a second apostrophe, "''Y"; the
        // mnemonic starts with "=", so it gains an apostrophe, and because it holds ';', quotes
        // and a line break it is enclosed in quotes with each inner quote doubled.
        const QByteArray expected = "\xEF\xBB\xBF" + kHeader
                                    + "read;Y; 7;Input Register;'-1;1;;;0;;''Y;;;;\"'=SUM(A1;B1) \"\"x\"\"\nnext\"\r\n";
        const QByteArray list = ruleListBytes(tables, u';');
        QCOMPARE(list, expected);
    }

    void registerNumberTexts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("text");
        // The register number is the type's digit followed by the address plus 1 in at least four
        // digits: holding 10 gives 4 and 0011, i.e. 40011; coil 0 gives 00001.
        QTest::newRow("holding") << "Holding Register" << "10" << "holding register 40011: address 10";
        QTest::newRow("coil") << "coil status" << "0" << "coil 00001: address 0";
        // Type matching ignores case and a leading blank; address 9998 plus 1 still fits four
        // digits, giving 19999.
        QTest::newRow("input, last of five digits") << " Input Status" << "9998" << "discrete input 19999: address 9998";
        // Address 9999 plus 1 needs five digits, so the number grows to six: 310000.
        QTest::newRow("input register, six digits") << "Input Register" << "9999" << "input register 310000: address 9999";
        QTest::newRow("last address") << "Holding Register" << "65535" << "holding register 465536: address 65535";
        // No text at all for an empty type, a non-number, an address past 65535, or a negative
        // one.
        QTest::newRow("no type") << "" << "10" << "";
        QTest::newRow("not a number") << "Holding Register" << "ten" << "";
        QTest::newRow("past the last") << "Holding Register" << "65536" << "";
        QTest::newRow("negative") << "Holding Register" << "-1" << "";
    }
    void registerNumberTexts()
    {
        QFETCH(QString, type);
        QFETCH(QString, address);
        QFETCH(QString, text);
        QCOMPARE(registerNumberText(type, address, m_texts), text);
    }

    // Lists as people make them. `rules` lists the read table, then "|"
    // and the write table, one rule a line as rowsOf() shows it.
    void importHandMadeLists_data()
    {
        // The raw bytes of the list as a file would hold them.
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("hardware");
        // 0 reads addresses as they stand; 1 reads them as counted from 1 and takes register
        // numbers.
        QTest::addColumn<int>("addressBase");
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QStringList>("notes");

        QTest::newRow("any order, comma, no mark")
            << QByteArray("Mnemonic,Position,NPoint,Type,Address,Slave ID,Table\n"
                          "Level,0,2,Holding Register,10,1,read\n"
                          "Pump,4,1,coil status,3,2,WRITE\n")
            << 0 << 0 << QStringList{"Y|1|Holding Register|10|2|0|Level", "|", "Y|2|Coil Status|3|1|4|Pump"}
            << QStringList{"Line 3: cells written as the editor writes them: Type \"coil status\" -> \"Coil Status\""};
        // The byte order mark is skipped, blank lines before and after the header are ignored, a
        // row of only separators holds no rule, and without a Table column rules go to the read
        // table.
        QTest::newRow("semicolon, mark, blank lines, no table column")
            << QByteArray("\xEF\xBB\xBF\r\nSlave ID;Type;Address;NPoint;Position\r\n\r\n5;Input Register;7;1;2\r\n;;;;\r\n")
            << 0 << 0 << QStringList{"Y|5|Input Register|7|1|2|", "|"} << QStringList();
        // With the Type column empty, a five- or six-digit number picks both type and address:
        // 40011 becomes Holding Register 10, 10016 Input Status 15, 465536 Holding Register 65535.
        // Each such reading is reported as a note.
        QTest::newRow("five- and six-digit register numbers")
            << QByteArray("Table;Slave ID;Address;NPoint;Position;Type\r\n"
                          "read;1;40011;2;0;\r\n"
                          "read;1;300001;1;4;\r\n"
                          "read;1;00001;8;6;\r\n"
                          "read;1;10016;1;7;\r\n"
                          "write;1;465536;1;0;\r\n")
            << 0 << 1
            << QStringList{"Y|1|Holding Register|10|2|0|", "Y|1|Input Register|0|1|4|", "Y|1|Coil Status|0|8|6|",
                           "Y|1|Input Status|15|1|7|", "|", "Y|1|Holding Register|65535|1|0|"}
            << QStringList{"Line 2: register number 40011 read as Holding Register, address 10",
                           "Line 3: register number 300001 read as Input Register, address 0",
                           "Line 4: register number 00001 read as Coil Status, address 0",
                           "Line 5: register number 10016 read as Input Status, address 15",
                           "Line 6: register number 465536 read as Holding Register, address 65535"};
        // With a Type given, the address is only shifted down by one: 1 becomes 0, and 40001
        // becomes 40000 rather than being read as a register number.
        QTest::newRow("counting from 1")
            << QByteArray("Slave ID;Type;Address;NPoint;Position\r\n1;Holding Register;1;1;0\r\n"
                          "1;Holding Register;40001;1;2\r\n")
            << 0 << 1 << QStringList{"Y|1|Holding Register|0|1|0|", "Y|1|Holding Register|40000|1|2|", "|"}
            << QStringList();
        // The bytes are not valid UTF-8 and are read as Windows-1252, as the expected mnemonic
        // shows. A quoted cell may hold the separator and doubled quotes, and an unknown column is
        // named by its letter and title.
        QTest::newRow("other columns, quoted fields, Windows-1252")
            << QByteArray("Slave ID,Unit,Type,Address,NPoint,Position,Mnemonic\r\n"
                          "3,\"m\xB3/h\",Holding Register,100,1,0,\"F\xFCll, \"\"A\"\"\"\r\n")
            << 0 << 0 << QStringList{QString::fromUtf8("Y|3|Holding Register|100|1|0|F\xC3\xBCll, \"A\""), "|"}
            << QStringList{"Column not used: B (Unit)"};
        // A disabled rule on hardware 1 keeps its cells as written, even slave 999 and address
        // "x", and passes without errors.
        QTest::newRow("disabled rule as it stands")
            << QByteArray("Table;Enable;Slave ID;Type;Address\r\nread;N;999;;x\r\n") << 1 << 0
            << QStringList{"N|999||x|||", "|"} << QStringList();
    }
    void importHandMadeLists()
    {
        QFETCH(QByteArray, list);
        QFETCH(int, hardware);
        QFETCH(int, addressBase);
        QFETCH(QStringList, rules);
        QFETCH(QStringList, notes);
        RuleListImportOptions options;
        options.addressBase = addressBase;
        // With 32 and 8 here, read positions run 0 to 31 and write positions 0 to 7, as the faulty
        // lists' errors show.
        const RuleListImport r = importRuleList(list, emptyAccessRuleTables(), {hardware, 32, 8}, options, m_texts);
        QCOMPARE(r.errors, QStringList());
        // Both tables in one list, split by "|", so a rule landing in the wrong table fails the
        // comparison.
        QCOMPARE(rowsOf(r.tables.read) + QStringList{"|"} + rowsOf(r.tables.write), rules);
        QCOMPARE(r.notes, notes);
    }

    // A register list saved with ", " between its cells (a blank in front
    // of each), with check boxes and types in any case: the rules come in
    // as the editor writes them, and the report says which cells it
    // respelled. Blank-only cells become empty without a word.
    void commaBlankListImportsAsTheEditorWrites()
    {
        // Each cell after the first carries a leading blank; Start Bit is blank-only on both reads
        // and some cells also end in a blank.
        const QByteArray list = "Table, Enable, Slave ID, Type, Address, NPoint, Poll Time, Max Error, Position, "
                                "Start Bit, Swap, On Change, On CMD, Force F15/F16, Mnemonic\r\n"
                                "read, Y, 3, Input Register, 8, 1, 1000, 0, 0, , n, , , , Flow\r\n"
                                "read, y, 4, holding register , 10, 2, 1000, 0, 2, , Y , , , , \r\n"
                                "write, N, 5, COIL STATUS, 1, 2, 0, 0, 0, 0, , y, n, Y, Valves\r\n"
                                "write,Y,6,Holding Register,7,1,0,0,1,0,N,Y,N,N,Set\r\n";
        AccessRuleTables expected = emptyAccessRuleTables();
        // Fills the fields in the list's column order after Table, starting from a default
        // Access_Rule rather than newRule(), so the expected tables hold exactly the cells given.
        auto rule = [](QStringList cells) {
            Access_Rule r;
            const RuleField fields[] = {RuleField::Enable,   RuleField::Slave_ID,   RuleField::Type,
                                        RuleField::Address_Mod, RuleField::NPoint, RuleField::PollTime,
                                        RuleField::MaxError, RuleField::Address_Profi, RuleField::Bit,
                                        RuleField::Swap,     RuleField::OnChange,   RuleField::OnCMD,
                                        RuleField::ForceF15F16, RuleField::Mnemonic};
            for (int i = 0; i < cells.size(); ++i)
                r.field(fields[i]) = cells[i];
            return r;
        };
        expected.read[0] = rule({"Y", "3", "Input Register", "8", "1", "1000", "0", "0", "", "N", "", "", "", "Flow"});
        expected.read[1] = rule({"Y", "4", "Holding Register", "10", "2", "1000", "0", "2", "", "Y", "", "", "", ""});
        expected.write[0] = rule({"N", "5", "Coil Status", "1", "2", "0", "0", "0", "0", "", "Y", "N", "Y", "Valves"});
        expected.write[1] = rule({"Y", "6", "Holding Register", "7", "1", "0", "0", "1", "0", "N", "Y", "N", "N", "Set"});

        RuleListImportOptions replace;
        replace.mode = ImportMode::Replace;
        // Replace mode, so the result holds only the list's four rules.
        const RuleListImport r = importRuleList(list, emptyAccessRuleTables(), {1, 32, 16}, replace, m_texts);
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(r.tables, expected);
        QCOMPARE(r.notes,
                 (QStringList{
                     "Line 2: cells written as the editor writes them: Enable \" Y\" -> \"Y\"; Slave ID \" 3\" -> \"3\"; "
                     "Type \" Input Register\" -> \"Input Register\"; Address \" 8\" -> \"8\"; NPoint \" 1\" -> \"1\"; "
                     "Poll Time \" 1000\" -> \"1000\"; Max Error \" 0\" -> \"0\"; Position \" 0\" -> \"0\"; "
                     "Swap \" n\" -> \"N\"; Mnemonic \" Flow\" -> \"Flow\"",
                     "Line 3: cells written as the editor writes them: Enable \" y\" -> \"Y\"; Slave ID \" 4\" -> \"4\"; "
                     "Type \" holding register \" -> \"Holding Register\"; Address \" 10\" -> \"10\"; "
                     "NPoint \" 2\" -> \"2\"; Poll Time \" 1000\" -> \"1000\"; Max Error \" 0\" -> \"0\"; "
                     "Position \" 2\" -> \"2\"; Swap \" Y \" -> \"Y\"",
                     "Line 4: cells written as the editor writes them: Enable \" N\" -> \"N\"; Slave ID \" 5\" -> \"5\"; "
                     "Type \" COIL STATUS\" -> \"Coil Status\"; Address \" 1\" -> \"1\"; NPoint \" 2\" -> \"2\"; "
                     "Poll Time \" 0\" -> \"0\"; Max Error \" 0\" -> \"0\"; Position \" 0\" -> \"0\"; "
                     "Start Bit \" 0\" -> \"0\"; On Change \" y\" -> \"Y\"; On CMD \" n\" -> \"N\"; "
                     "Force F15/F16 \" Y\" -> \"Y\"; Mnemonic \" Valves\" -> \"Valves\""}));

        // Written the editor's way, the rules go out and come back byte for
        // byte, with nothing to respell.
        for (QChar separator : {QChar(u';'), QChar(u',')}) {
            const RuleListImport again =
                importRuleList(ruleListBytes(r.tables, separator), emptyAccessRuleTables(), {1, 32, 16}, replace, m_texts);
            QCOMPARE(again.errors, QStringList());
            QCOMPARE(again.notes, QStringList());
            QCOMPARE(sdoFileBytes(again.tables), sdoFileBytes(expected));
        }
    }

    void importUtf16()
    {
        const QString list = QStringLiteral("Slave ID;Type;Address;NPoint;Position;Mnemonic\r\n1;Input Register;0;1;0;")
                             + QString::fromUtf8("\xCE\xA9 \xE2\x82\xAC") + QStringLiteral("\r\n");
        // FF FE is the UTF-16 little-endian byte order mark; the import must detect it and read
        // the rest as UTF-16.
        QByteArray bytes("\xFF\xFE");
        bytes += QByteArray(reinterpret_cast<const char *>(list.utf16()), list.size() * 2);
        const RuleListImport r = importRuleList(bytes, emptyAccessRuleTables(), {0, 8, 8}, {}, m_texts);
        QCOMPARE(r.errors, QStringList());
        // Characters outside Latin-1 must arrive intact in the mnemonic.
        QCOMPARE(r.tables.read[0].Mnemonic, QString::fromUtf8("\xCE\xA9 \xE2\x82\xAC"));
    }

    // A list with faults changes nothing, and every failing row is named
    // by its line, its column and the check's own text.
    void faultyLists_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("hardware");
        QTest::addColumn<int>("addressBase");
        QTest::addColumn<QStringList>("errors");

        // The header has ten columns, so later columns such as Swap are missing and their cells
        // empty.
        const QByteArray header = "Table;Enable;Slave ID;Type;Address;NPoint;Poll Time;Max Error;Position;Start Bit\r\n";
        QTest::newRow("one bad row")
            << header + "read;Y;1;Holding Register;0;1;1000;0;0;\r\nread;Y;0;Holding Register;0;1;1000;0;2;\r\n" << 1 << 0
            << QStringList{"Line 3, column C (Slave ID): Error row 2!! [Modbus Read] Slave ID must be between 1 and 247"};
        // All faults are collected, not just the first. Row numbers count within each table: the
        // write rows are 1 and 2, the read rows 1 to 4, while the line counts the file.
        QTest::newRow("every bad row")
            << header
                   + "write;Y;1;Coil Status;0;2000;0;0;0;0\r\n"      // NPoint past the write limit
                     "read;Y;1;Input Status;0;8;1000;0;31;\r\n"       // no start bit with Ethernet
                     "write;Y;1;Holding Register;0;1;0;0;9;\r\n"      // past the 8 output bytes
                     "read;Y;1;Holding Register;65535;2;1000;0;0;\r\n" // its last point past 65535
                     "read;Y;1;Holding Register;0;1;999;0;0;\r\n"     // poll time
                     "read;Y;1;Input Register;0;16;1000;0;20;\r\n"    // too many bytes
            << 1 << 0
            << QStringList{"Line 2, column F (NPoint): Error row 1!! [Modbus Write] NPoint must be between 1 and 1968",
                           "Line 3, column J (Start Bit): Error row 1!! [Modbus Read] Bit must be between 0 and 7",
                           "Line 4, column I (Position): Error row 2!! [Modbus Write] Position must be between 0 and 7",
                           "Line 5, column E (Address): Error row 2!! [Modbus Read] Address must be between 0 and 65535",
                           "Line 6, column G (Poll Time): Error row 3!! [Modbus Read] Poll Time must be between 1000 "
                           "and 100000000",
                           "Line 7, column I (Position): Error row 4!! [Modbus Read] Too many bytes to save starting "
                           "from the Position indicate"};
        // A column that is absent reads as empty; Poll Time is then out of range, and the error
        // names the column by title with "(not in the list)".
        QTest::newRow("missing column")
            << QByteArray("Slave ID;Type;Address;NPoint;Position\r\n1;Holding Register;0;1;0\r\n") << 1 << 0
            << QStringList{"Line 2, column Poll Time (not in the list): Error row 1!! [Modbus Read] Poll Time must be "
                           "between 1000 and 100000000"};
        QTest::newRow("type the editor does not offer")
            << QByteArray("Table,Slave ID,Type,Address,NPoint,Position\r\nwrite,1,Input Register,0,1,0\r\n"
                          "read,1,Holding Reg,0,1,0\r\n")
            << 0 << 0
            << QStringList{"Line 2, column C (Type): Error row 1!! [Modbus Write] Type must be Coil Status or Holding "
                           "Register",
                           "Line 3, column C (Type): Error row 1!! [Modbus Read] Type must be Coil Status or Input "
                           "Status or Holding Register or Input Register"};
        // 30001 with an empty Type is read as an Input Register, which the write table refuses;
        // the fault is reported against the Type column.
        QTest::newRow("register number of the wrong table")
            << QByteArray("Table,Slave ID,Address,NPoint,Position,Type\r\nwrite,1,30001,1,0,\r\n") << 0 << 0
            << QStringList{"Line 2, column F (Type): Error row 1!! [Modbus Write] Type must be Coil Status or Holding "
                           "Register"};
        // Check box cells accept only Y, N or empty (case and blanks aside, as the comma-blank
        // test shows); "yes" is refused.
        QTest::newRow("check box")
            << QByteArray("Slave ID;Type;Address;NPoint;Position;Swap\r\n1;Holding Register;0;1;0;yes\r\n") << 0 << 0
            << QStringList{"Line 2, column F (Swap): Swap must be Y, N or empty"};
        QTest::newRow("table")
            << QByteArray("Table;Slave ID;Type;Address;NPoint;Position\r\ninput;1;Holding Register;0;1;0\r\n") << 0 << 0
            << QStringList{"Line 2, column A (Table): Table must be read or write"};
        // With counting from 1, address 0 cannot be converted and is refused before any rule
        // check.
        QTest::newRow("address 0 in a list counting from 1")
            << QByteArray("Slave ID;Type;Address;NPoint;Position\r\n1;Holding Register;0;1;0\r\n") << 0 << 1
            << QStringList{"Line 2, column C (Address): The list counts from 1: address 0 is not a register"};
        QTest::newRow("disabled rule without a slave")
            << QByteArray("Enable;Slave ID;Type\r\nN;;Coil Status\r\nY;1;Coil Status\r\n") << 0 << 0
            << QStringList{"Line 2, column B (Slave ID): Error row 1!! [Modbus Read] Slave ID must be between 1 and 247",
                           "Line 3, column Address (not in the list): Error row 2!! [Modbus Read] Address must be "
                           "between 0 and 65535"};
        // Hardware without Ethernet runs disabled rules too: one that would
        // stop the compile is refused, as the editor's OK refuses it.
        QTest::newRow("disabled rule that cannot compile, without Ethernet")
            << QByteArray("Table;Enable;Slave ID;Type;Address;NPoint\r\nread;N;3;Coil Status;;\r\n") << 0 << 0
            << QStringList{"Line 2, column E (Address): Error row 1!! [Modbus Read] Address must be between 0 and 65535"};
        // A first line whose cells match no column title is not taken as data.
        QTest::newRow("no header")
            << QByteArray("1;Holding Register;0;1;0\r\n") << 0 << 0
            << QStringList{"Line 1: No header row: the first line must hold the column titles of the rule tables "
                           "(Table, Enable, Slave ID, Type, Address, NPoint, ...)"};
        // Titles compare without regard to case, so "Type" and "type" collide.
        QTest::newRow("title twice")
            << QByteArray("Type;Slave ID;type\r\n") << 0 << 0 << QStringList{"Line 1: Column title given twice: Type"};
        // A header followed only by empty rows counts as a list with no rules, like an empty file.
        QTest::newRow("header only") << QByteArray("\xEF\xBB\xBFType;Slave ID\r\n;\r\n") << 0 << 0
                                     << QStringList{"The list holds no rules"};
        QTest::newRow("empty file") << QByteArray() << 0 << 0 << QStringList{"The list holds no rules"};
        // A control character would make sdo.xml unreadable, so the cell is refused with its code
        // point.
        QTest::newRow("character sdo.xml cannot hold")
            << QByteArray("Slave ID;Type;Address;NPoint;Position;Mnemonic\r\n1;Coil Status;0;1;0;be\x07ll\r\n") << 0 << 0
            << QStringList{"Line 2, column F (Mnemonic): holds a character that an XML file cannot store (U+0007)"};
        QTest::newRow("quote left open")
            << QByteArray("Slave ID;Mnemonic\r\n1;\"open\r\n2;x\r\n") << 0 << 0
            << QStringList{"Line 2: a quoted field is not closed"};
    }
    void faultyLists()
    {
        QFETCH(QByteArray, list);
        QFETCH(int, hardware);
        QFETCH(int, addressBase);
        QFETCH(QStringList, errors);
        // One existing rule, so the test can show that a failed import leaves it untouched even in
        // Replace mode.
        AccessRuleTables existing = emptyAccessRuleTables();
        existing.read[0] = shortRule("9", "Holding Register", "0", "1", "30");
        existing.read[0].PollTime = QStringLiteral("1000");
        existing.read[0].MaxError = QStringLiteral("0");
        RuleListImportOptions options;
        options.addressBase = addressBase;
        options.mode = ImportMode::Replace;
        const RuleListImport r = importRuleList(list, existing, {hardware, 32, 8}, options, m_texts);
        QCOMPARE(r.errors, errors);
        QVERIFY(!r.ok());
        // A refused list changes nothing and adds nothing.
        QCOMPARE(r.tables, existing);
        QCOMPARE(r.readAdded + r.writeAdded, 0);
    }

    // Appending goes after the last row that holds anything, also when the
    // user left a row without a Slave ID above it; that row ends the table,
    // so the import is refused rather than lost on saving.
    void appendAndReplace()
    {
        const QByteArray list = "Table;Slave ID;Type;Address;NPoint;Position\r\nread;4;Coil Status;0;1;20\r\n"
                                "write;5;Coil Status;1;1;3\r\n";
        AccessRuleTables existing = emptyAccessRuleTables();
        existing.read[0] = shortRule("1", "Holding Register", "0", "1", "0");
        existing.read[1] = shortRule("2", "Holding Register", "5", "1", "2");
        existing.write[0] = shortRule("3", "Coil Status", "0", "8", "0");

        // Default options append: each list rule goes after the last filled row of its table, and
        // the counts report one added per table.
        RuleListImport r = importRuleList(list, existing, {0, 32, 8}, {}, m_texts);
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(rowsOf(r.tables.read), (QStringList{"Y|1|Holding Register|0|1|0|", "Y|2|Holding Register|5|1|2|",
                                                     "Y|4|Coil Status|0|1|20|"}));
        QCOMPARE(rowsOf(r.tables.write), (QStringList{"Y|3|Coil Status|0|8|0|", "Y|5|Coil Status|1|1|3|"}));
        QCOMPARE(r.readAdded, 1);
        QCOMPARE(r.writeAdded, 1);

        RuleListImportOptions replace;
        replace.mode = ImportMode::Replace;
        // Replace drops the existing rules and keeps only the list's.
        r = importRuleList(list, existing, {0, 32, 8}, replace, m_texts);
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(rowsOf(r.tables.read), QStringList{"Y|4|Coil Status|0|1|20|"});
        QCOMPARE(rowsOf(r.tables.write), QStringList{"Y|5|Coil Status|1|1|3|"});

        // A blank-only Slave ID ends the table at row 1 while row 2 still holds a rule, so an
        // appended rule would be lost on saving; the whole import is refused and the tables stay
        // as they were.
        existing.read[0].Slave_ID = QStringLiteral(" ");
        r = importRuleList(list, existing, {0, 32, 8}, {}, m_texts);
        QCOMPARE(r.errors, QStringList{"Line 2: The table ends before this rule: a row above it has no Slave ID"});
        QCOMPARE(r.tables, existing);
    }

    // The command line checks the rules already in the project as well:
    // it writes sdo.xml at once.
    void existingRulesChecked()
    {
        // The list rule is valid, while the existing one has position 40, beyond the 0 to 31 that
        // 32 allows.
        const QByteArray list = "Slave ID;Type;Address;NPoint;Position\r\n4;Coil Status;0;1;20\r\n";
        AccessRuleTables existing = emptyAccessRuleTables();
        existing.read[0] = shortRule("1", "Holding Register", "0", "1", "40");
        RuleListImportOptions options;
        QCOMPARE(importRuleList(list, existing, {0, 32, 8}, options, m_texts).errors, QStringList());
        // With this option the existing rows are checked too; their error has no line prefix
        // because the rule does not come from the list.
        options.checkExistingRules = true;
        QCOMPARE(importRuleList(list, existing, {0, 32, 8}, options, m_texts).errors,
                 QStringList{"Error row 1!! [Modbus Read] Position must be between 0 and 31"});
    }

    void tableFull()
    {
        AccessRuleTables existing = emptyAccessRuleTables();
        for (int i = 0; i < kRulesPerTable - 1; ++i)
            existing.read[i] = shortRule("1", "Holding Register", "0", "1", "0");
        const QByteArray list = "Slave ID;Type;Address;NPoint;Position\r\n1;Coil Status;0;1;0\r\n1;Coil Status;1;1;0\r\n"
                                "1;Coil Status;2;1;0\r\n";
        const RuleListImport r = importRuleList(list, existing, {0, 32, 8}, {}, m_texts);
        QCOMPARE(r.errors, QStringList{"Line 3: The table is full: it holds 244 rules"});
    }

    void sampleRoundTrips_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QChar>("separator");
        QTest::newRow("Sample Line ;") << "Sample Line" << QChar(u';');
        QTest::newRow("Sample Ethernet ,") << "Sample Ethernet" << QChar(u',');
    }
    void sampleRoundTrips()
    {
        QFETCH(QString, sample);
        QFETCH(QChar, separator);
        // The original file bytes are kept to show that export followed by import reproduces
        // sdo.xml exactly.
        const QByteArray original = testsupport::readAll(kSamples + QLatin1Char('/') + sample + QStringLiteral("/sdo.xml"));
        const AccessRuleTables tables = sampleTables(sample);
        RuleListImportOptions options;
        options.mode = ImportMode::Replace;
        const RuleListImport r =
            importRuleList(ruleListBytes(tables, separator), emptyAccessRuleTables(), {1, 32, 16}, options, m_texts);
        QCOMPARE(r.errors, QStringList());
        // Equal bytes require that the export loses nothing and that the saver writes the same
        // format as the sample file.
        QCOMPARE(sdoFileBytes(r.tables), original);
    }

    void generatedRoundTrips_data()
    {
        QTest::addColumn<int>("seed");
        // Thirty fixed seeds make the generated tables the same on every run, so a failing seed
        // can be rerun by name.
        for (int seed = 1; seed <= 30; ++seed)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void generatedRoundTrips();

private:
    TextCatalogue m_texts;
};

void TestRuleList::generatedRoundTrips()
{
    QFETCH(int, seed);
    // Seeding from the row's seed makes each generated table reproducible.
    QRandomGenerator random{quint32(seed)};
    // bounded excludes its upper limit, so high + 1 makes pick inclusive: pick(0, 3) returns 0 to
    // 3.
    auto pick = [&](int low, int high) { return int(random.bounded(low, high + 1)); };
    // Texts a spreadsheet or a user may put into any cell.
    const QStringList awkward{" lead", "trail ", "a;b", "a,b", "say \"hi\"", "two\nlines", "cr\r\nlf", "=1+1",
                              "+49", "-", "-3", "@home", "'quoted'", "''", "\tx",
                              QString::fromUtf8("\xC3\x9C\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80"), "", " "};
    auto any = [&] { return awkward[pick(0, int(awkward.size()) - 1)]; };
    // Odd seeds use hardware 1 and even seeds hardware 0, so both are covered.
    const int hardware = seed % 2;
    // Position limits of 244 keep the generated positions, at most 180, within range.
    const RuleEditorParameters parameters{hardware, 244, 244};
    AccessRuleTables tables = emptyAccessRuleTables();
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        const bool read = kind == RuleTableKind::Read;
        // Types in mixed case and with blanks, so that the import's respelling is exercised.
        const QStringList types = read ? QStringList{"Coil Status", "INPUT STATUS", "Holding Register", " input register "}
                                       : QStringList{"coil status", "Holding Register"};
        // Zero rules is possible for both tables; that case expects "The list holds no rules".
        const int rules = pick(0, 25);
        for (int i = 0; i < rules; ++i) {
            Access_Rule &r = tables.table(kind)[i];
            const QStringList marks{"Y", "N", "", " y", "n "};
            // About one rule in four is disabled.
            if (pick(0, 3) == 0) {
                // A disabled rule keeps whatever its cells hold.
                r.Enable = pick(0, 1) ? QStringLiteral("N") : QString();
                for (RuleField f : tableFields(kind)) {
                    if (f != RuleField::Enable)
                        r.field(f) = any();
                }
                for (RuleField f : {RuleField::Swap, RuleField::OnChange, RuleField::OnCMD, RuleField::ForceF15F16})
                    r.field(f) = marks[pick(0, 4)];
                r.Slave_ID = QString::number(pick(0, 999)) + (pick(0, 1) ? QStringLiteral(" ") : QString());
                // Hardware without Ethernet runs it all the same: the check
                // asks that the numbers the image stores compile.
                if (hardware != 1) {
                    // Kept to at most 255 so that the numbers the image stores still compile.
                    r.Slave_ID = QString::number(pick(0, 255));
                    // Below 10000: a 5-digit register number with an
                    // empty Type would be read as the register convention.
                    r.Address_Mod = QString::number(pick(0, 9999));
                    r.NPoint = QString::number(pick(0, 255));
                    r.Address_Profi = QString::number(pick(0, 255));
                }
                continue;
            }
            r.Enable = pick(0, 1) ? QStringLiteral("Y") : QStringLiteral(" Y ");
            r.Slave_ID = (pick(0, 1) ? QStringLiteral(" ") : QString()) + QString::number(pick(1, 247));
            r.Type = types[pick(0, int(types.size()) - 1)];
            // Bit rules get up to 200 points and register rules up to 20, so the byte counts stay
            // within the position limits.
            const bool bits = isBitRule(kind, r.Type);
            r.Address_Mod = QString::number(pick(0, 60000));
            r.NPoint = QString::number(bits ? pick(1, 200) : pick(1, 20));
            // Read poll times start at 1000, the check's lower limit; write poll times may be 0.
            r.PollTime = read ? QString::number(pick(1000, 5000)) : QString::number(pick(0, 5000));
            r.MaxError = QString::number(pick(0, 9));
            r.Address_Profi = QString::number(pick(0, 180));
            r.Bit = QString::number(pick(0, 7));
            r.Swap = marks[pick(0, 4)];
            r.OnChange = marks[pick(0, 4)];
            r.OnCMD = marks[pick(0, 4)];
            r.ForceF15F16 = marks[pick(0, 4)];
            r.Mnemonic = any() + any();
        }
    }
    // The generator must only produce tables that pass; a failure here is a generator fault, not
    // an import fault.
    QVERIFY2(!Controllo_dati(tables, parameters, m_texts), "a generated table must pass the check");

    // What the import makes of them: every cell trimmed, check boxes in
    // capitals, the types the editor offers in its spelling; nothing else
    // changes.
    AccessRuleTables editorWay = tables;
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        for (Access_Rule &r : editorWay.table(kind)) {
            for (RuleField f : tableFields(kind)) {
                QString cell = r.field(f);
                // Trims every character up to U+0020 at either end, so tabs, CR and LF go too;
                // inner line breaks remain.
                while (!cell.isEmpty() && cell.front().unicode() <= 0x20)
                    cell.remove(0, 1);
                while (!cell.isEmpty() && cell.back().unicode() <= 0x20)
                    cell.chop(1);
                // Only the check box fields are upper-cased; the Mnemonic keeps its case.
                if (f == RuleField::Enable || f == RuleField::Swap || f == RuleField::OnChange
                    || f == RuleField::OnCMD || f == RuleField::ForceF15F16)
                    cell = cell.toUpper();
                if (f == RuleField::Type) {
                    // Respells any case-insensitive match to the editor's spelling; other text is
                    // left as it stands.
                    for (const char *type : {"Coil Status", "Input Status", "Holding Register", "Input Register"}) {
                        if (cell.compare(QLatin1String(type), Qt::CaseInsensitive) == 0)
                            cell = QLatin1String(type);
                    }
                }
                // Every row of the table is normalised, including those past the content, so the
                // expected bytes match what the import produces.
                r.field(f) = cell;
            }
        }
    }
    const QByteArray expected = sdoFileBytes(editorWay);
    RuleListImportOptions options;
    options.mode = ImportMode::Replace;
    // The target tables are empty, so this also rechecks the imported rules as a whole.
    options.checkExistingRules = true;
    for (QChar separator : {QChar(u';'), QChar(u',')}) {
        const QByteArray list = ruleListBytes(tables, separator);
        const RuleListImport r = importRuleList(list, emptyAccessRuleTables(), parameters, options, m_texts);
        // Both tables empty: the import reports no rules, and there is nothing further to compare.
        if (tableContentLength(tables.read) + tableContentLength(tables.write) == 0) {
            QCOMPARE(r.errors, QStringList{"The list holds no rules"});
            continue;
        }
        QCOMPARE(r.errors, QStringList());
        QCOMPARE(sdoFileBytes(r.tables), expected);
        // Once written the editor's way, out and in again changes nothing.
        const RuleListImport again =
            importRuleList(ruleListBytes(r.tables, separator), emptyAccessRuleTables(), parameters, options, m_texts);
        QCOMPARE(again.errors, QStringList());
        QCOMPARE(again.notes, QStringList());
        QCOMPARE(sdoFileBytes(again.tables), expected);
    }
}

SINTARO_TEST_GUILESS_MAIN(TestRuleList)
#include "tst_rule_list.moc"
