// The rule table editor and the shared table routines, driven through their
// widgets under the offscreen platform.
#include "EditorWorkspace.h"
#include "TestSupport.h"
#include "WaysOut.h"

#include "access_rules/USetAccess.h"
#include "widgets/UComon.h"
#include "state/AppState.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QScopeGuard>
#include <QScrollBar>
#include <QtTest>

#include <limits>

using namespace sintaro;
using testsupport::RecordingMessages;

namespace {

// Joins the fixture folder given at build time with a file name; the macro is pasted next to the
// "/" literal, so it must expand to a string literal.
QString fixture(const QString &name)
{
    return QStringLiteral(TEST_FIXTURE_DIR "/") + name;
}

// Rows are counted as the grid routines count them: row 0 is the title row, so data row r is
// widget row r - 1, which is why the tests reach the same cell through item(r - 1, column).
QString cell(QTableWidget *g, int row, int column)
{
    return gridCell(g, row, column);
}

// The texts of columns 1 .. C - 1 of a row.
QStringList rowOf(QTableWidget *g, int row)
{
    // Column 0 holds the row number and is skipped, so a table of C columns gives C - 1 texts; the
    // read table's 12 columns give 11, the write table's 15 give 14.
    QStringList texts;
    for (int c = 1; c < g->columnCount(); ++c)
        texts.append(gridCell(g, row, c));
    return texts;
}

// Writes columns 1 .. C - 1 from the list; texts.value(c - 1) gives an empty string past the
// list's end, so a short list blanks the remaining columns instead of failing. For example, three
// texts on the read table fill columns 1 to 3 and clear 4 to 11.
void setRow(QTableWidget *g, int row, const QStringList &texts)
{
    for (int c = 1; c < g->columnCount(); ++c)
        setGridCell(g, row, c, texts.value(c - 1));
}

// Collects the hidden columns in ascending order, so the result compares directly with expected
// lists such as {6, 7, 9}.
QList<int> hiddenColumns(QTableWidget *g)
{
    QList<int> hidden;
    for (int c = 0; c < g->columnCount(); ++c) {
        if (g->isColumnHidden(c))
            hidden.append(c);
    }
    return hidden;
}

// A 10-row table (title row and 9 data rows) with the columns
// N | check box | text | check box | text (hidden) | list.
QTableWidget *makeSmallTable(QWidget *parent)
{
    // Nine widget rows make the 10-row table that gridRowCount reports, because the routines count
    // the title as row 0.
    auto *g = new QTableWidget(9, 6, parent);
    setColumnEditor(g, 0, CellEditor::None);
    setColumnEditor(g, 1, CellEditor::CheckBox);
    setColumnEditor(g, 2, CellEditor::Text);
    setColumnEditor(g, 3, CellEditor::CheckBox);
    setColumnEditor(g, 4, CellEditor::Text);
    setColumnEditor(g, 5, CellEditor::List);
    // The hidden text column lets the copy, paste and "row is used" rules be checked on a column
    // the user cannot see.
    g->setColumnHidden(4, true);
    // Each row gets its own number in column 0 and texts carrying that number, so a shifted row
    // can be recognised; row 4, for example, holds Y, t4, N, h4, l4.
    for (int r = 1; r <= 9; ++r) {
        setGridCell(g, r, 0, QString::number(r));
        setRow(g, r, {QStringLiteral("Y"), QStringLiteral("t%1").arg(r), QStringLiteral("N"),
                      QStringLiteral("h%1").arg(r), QStringLiteral("l%1").arg(r)});
    }
    return g;
}

} // namespace

// Every slot runs on a freshly opened workspace and a new dialog, both made in init and taken down
// in cleanup, so copy marks, cell leftovers and files never carry over from one slot to the next.
class TestAccessRulesDialog : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first slot; the captions and hints compared below come from these
    // texts, as languageChange shows by replacing some of them.
    void initTestCase()
    {
        testsupport::EditorWorkspace::loadTexts();
    }

    void init()
    {
        // If the workspace cannot be opened, the slot stops here, before a dialog is made.
        QVERIFY(m_ws.open());
        // A new dialog per slot, so state such as Do_Copy_In_Read or typed cells starts from
        // scratch.
        m_dialog.reset(new TFSetAccess);
    }

    void cleanup()
    {
        // The dialog goes first, so nothing of it is left when the workspace it reads from and
        // writes to is closed.
        m_dialog.reset();
        m_ws.close();
    }

    void layoutAndTexts()
    {
        TFSetAccess &d = *m_dialog;
        QCOMPARE(d.windowTitle(), QStringLiteral("Set Modbus Access"));
        QCOMPARE(d.size(), QSize(1070, 337));
        QVERIFY(d.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(!(d.windowFlags() & Qt::WindowMinimizeButtonHint));
        QCOMPARE(d.findChild<QLabel *>(QStringLiteral("L_SW_Code"))->text(), QStringLiteral("CF40920"));
        QCOMPARE(d.findChild<QLabel *>(QStringLiteral("L_SW_Desc"))->text(), QStringLiteral("Set Modbus Access"));
        // FormShow reports whether loading worked; wrapping it in QVERIFY stops the slot on a
        // failed load.
        QVERIFY(d.FormShow());
        d.show();
        // The panel heights are checked only after the window is exposed, once the layouts have
        // given the widgets their final sizes.
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.findChild<QWidget *>(QStringLiteral("P_Title"))->height(), 69);
        QCOMPARE(d.findChild<QWidget *>(QStringLiteral("P_Button"))->height(), 40);
        auto *pages = d.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QCOMPARE(pages->tabText(0), QStringLiteral("PROFIBUS In --> Modbus Read"));
        QCOMPARE(pages->tabText(1), QStringLiteral("Modbus Write --> PROFIBUS Out"));
        QCOMPARE(pages->widget(0)->objectName(), QStringLiteral("TS_Modbus_Read"));
        QCOMPARE(pages->widget(1)->objectName(), QStringLiteral("TS_Modbus_Write"));
        QCOMPARE(pages->currentIndex(), 0);

        // Each entry is object name, left edge, caption and hint. The left edges step by 118, a
        // width of 110 plus a gap of 8: 16, 134, 252 and so on.
        const QList<std::tuple<QString, int, QString, QString>> buttons{
            {"Btn_OK", 16, "OK", "Confirm and save the Modbus Master Set Access List"},
            {"Btn_Cancel", 134, "Cancel", "Exit without save the Modbus Master Set Access List"},
            {"Btn_DelRow", 252, "Delete Row", "Delete the Selected Row in the table"},
            {"Btn_InsRow", 370, "Insert Row", "Insert a Row in the Table"},
            {"Btn_CopyRow", 488, "Copy Row", "Copy all Fields of the Selected Row"},
            {"Btn_PasteRow", 606, "Paste Row", "Paste the Copied Fields in the Selected Row"},
        };
        for (const auto &[name, left, caption, hint] : buttons) {
            auto *b = d.findChild<QPushButton *>(name);
            QVERIFY2(b, qPrintable(name));
            QCOMPARE(b->geometry(), QRect(left, 6, 110, 28));
            QCOMPARE(b->text(), caption);
            QCOMPARE(b->toolTip(), hint);
        }
        // The grids follow the dialog's size.
        auto *g = d.findChild<QTableWidget *>(QStringLiteral("ACG_Modbus_Read"));
        // Resizing from 1070 x 337 to 1200 x 500 adds 163 pixels of height; the grid must take all
        // of it, and QTRY waits for the resize events to be handled.
        const int before = g->height();
        d.resize(1200, 500);
        QTRY_COMPARE(g->height(), before + 163);
    }

    void columns_data()
    {
        // Each data row describes one grid column by column: title, width and editor kind.
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QList<int>>("editors"); // CellEditor values
        // One-letter aliases keep each editor list aligned with its title list; they are compared
        // with int(columnEditor(...)) in columns().
        const int n = int(CellEditor::None), t = int(CellEditor::Text), c = int(CellEditor::CheckBox),
                  l = int(CellEditor::List);
        QTest::newRow("read") << QStringLiteral("ACG_Modbus_Read")
                              << QStringList{"N", "Enable", "Slave ID", "Type", "Address", "NPoint", "Poll Time",
                                             "Max Error", "Position", "Start Bit", "Swap", "Mnemonic"}
                              << QList<int>{40, 50, 60, 115, 60, 64, 64, 64, 61, 64, 40, 240}
                              << QList<int>{n, c, t, l, t, t, t, t, l, l, c, t};
        QTest::newRow("write") << QStringLiteral("ACG_Modbus_Write")
                               << QStringList{"N", "Enable", "Slave ID", "Type", "Address", "NPoint", "Poll Time",
                                              "On Change", "On CMD", "Max Error", "Position", "Start Bit", "Swap",
                                              "Force F15/F16", "Mnemonic"}
                               << QList<int>{40, 50, 60, 115, 60, 64, 64, 68, 56, 64, 64, 64, 40, 90, 113}
                               << QList<int>{n, c, t, l, t, t, t, c, c, t, l, l, c, c, t};
    }

    void columns()
    {
        QFETCH(QString, grid);
        QFETCH(QStringList, titles);
        QFETCH(QList<int>, widths);
        QFETCH(QList<int>, editors);
        // With hardware type 1, only On CMD (column 8 of the write table) is hidden, so every
        // other width can be read as set.
        testsupport::writeAll(appState().File_ParGen, "<Par_Gen><Hardware_Type>1</Hardware_Type></Par_Gen>");
        QVERIFY(m_dialog->FormShow());
        auto *g = m_dialog->findChild<QTableWidget *>(grid);
        QVERIFY(g);
        // On the read table, column 8 is Position and is already shown, so unhiding it changes
        // nothing there; on the write table it lets columnWidth report On CMD's width instead of
        // the zero of a hidden section.
        g->setColumnHidden(8, false); // On CMD keeps its width while hidden
        // 244 widget rows are rules 1 to 244; the routines' row 0 is the header, so rule 244 is
        // widget row 243, as the row height and number checks below use.
        QCOMPARE(g->rowCount(), 244);
        QCOMPARE(g->columnCount(), titles.size());
        for (int c = 0; c < titles.size(); ++c) {
            QCOMPARE(g->horizontalHeaderItem(c)->text(), titles[c]);
            QCOMPARE(g->columnWidth(c), widths[c]);
            QCOMPARE(int(columnEditor(g, c)), editors[c]);
        }
        QCOMPARE(g->horizontalHeader()->height(), 22);
        QCOMPARE(g->rowHeight(0), 22);
        QCOMPARE(g->rowHeight(243), 22);
        QCOMPARE(cell(g, 1, 0), QStringLiteral("1"));
        QCOMPARE(cell(g, 244, 0), QStringLiteral("244"));
        // The number column can never be edited; any widget row would do, and row 5 is a sample.
        QVERIFY(!(g->item(5, 0)->flags() & Qt::ItemIsEditable));
        QCOMPARE(g->selectionMode(), QAbstractItemView::ExtendedSelection);
    }

    void hiddenColumnsAndHintsPerHardwareType_data()
    {
        QTest::addColumn<QByteArray>("parGen");
        QTest::addColumn<QList<int>>("readHidden");
        QTest::addColumn<QList<int>>("writeHidden");
        QTest::addColumn<QStringList>("readHints");
        QTest::addColumn<QStringList>("writeHints");
        // One hint per column after N, so hint index = column - 1 on the read table; Enable
        // (column 1) has index 0.
        const QStringList read1{"Enable or Disable the Modbus Rule",
                                "Insert the Slave ID of Modbus Slave",
                                "Select the Type of Modbus Register/Status",
                                "Insert the Address of Modbus Register/Status",
                                "Insert the Number of Point",
                                "Insert the Time between two requests, expressed in milliseconds",
                                "Insert the Max Error to Block the Poll, Zero to disable it",
                                "Insert the Position where save the values",
                                "Insert the start Bit to save data, only for Status",
                                "Enable or Disable the Swap of Data",
                                "Insert the Description of Modbus Rule"};
        // The write list has 13 entries for 14 columns after N: On CMD has none. From Max Error
        // on, the hint index is therefore column - 2; Position, column 10, is index 8.
        const QStringList write1{
            "Enable or Disable the Modbus Rule",
            "Insert the Slave ID of Modbus Slave",
            "Select the Type of Modbus Register/Status",
            "Insert the Address of Modbus Register/Status",
            "Insert the Number of Point",
            "Insert the Time between two requests, expressed in milliseconds",
            "Enable or Disable the Possibility to Send the Write Modbus Reques when Data Change",
            "Insert the Max Error to Block the Poll, Zero to disable it",
            "Insert the Position where Read the values",
            "Insert the start Bit to Read Data, only for Status",
            "Enable or Disable the Swap of Data",
            "Enable or Disable the Possibility to Use the Function 15/16 also if Number of Point is equal to one",
            "Insert the Description of Modbus Rule"};
        QStringList read0 = read1;
        // Removal goes from the highest index down, so each removeAt leaves the indices still to
        // be removed unchanged; read columns 9, 7 and 6 drop hint indices 8, 6 and 5.
        read0.removeAt(8); // Start Bit
        read0.removeAt(6); // Max Error
        read0.removeAt(5); // Poll Time
        QStringList write0 = write1;
        // The write hints drop indices 9, 7, 6 and 5, matching hidden columns 11, 9, 7 and 6 under
        // the column - 2 and column - 1 offsets; On CMD, column 8, is hidden too but has no hint
        // to drop.
        write0.removeAt(9); // Start Bit
        write0.removeAt(7); // Max Error
        write0.removeAt(6); // On Change
        write0.removeAt(5); // Poll Time
        QTest::newRow("with Ethernet") << QByteArray("<Par_Gen><Hardware_Type>1</Hardware_Type></Par_Gen>")
                                       << QList<int>{} << QList<int>{8} << read1 << write1;
        QTest::newRow("without Ethernet") << QByteArray("<Par_Gen><Hardware_Type>0</Hardware_Type></Par_Gen>")
                                          << QList<int>{6, 7, 9} << QList<int>{6, 7, 8, 9, 11} << read0 << write0;
        // Without ParGen.xml the dialog behaves as for hardware type 0: the same hidden columns
        // and shortened hint lists.
        QTest::newRow("no ParGen.xml") << QByteArray() << QList<int>{6, 7, 9} << QList<int>{6, 7, 8, 9, 11} << read0
                                       << write0;
    }

    void hiddenColumnsAndHintsPerHardwareType()
    {
        QFETCH(QByteArray, parGen);
        QFETCH(QList<int>, readHidden);
        QFETCH(QList<int>, writeHidden);
        QFETCH(QStringList, readHints);
        QFETCH(QStringList, writeHints);
        // An empty parGen leaves the file unwritten, which is how the no-file case is set up.
        if (!parGen.isEmpty())
            testsupport::writeAll(appState().File_ParGen, parGen);
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        QCOMPARE(hiddenColumns(d.ACG_Modbus_Read), readHidden);
        QCOMPARE(hiddenColumns(d.ACG_Modbus_Write), writeHidden);
        QCOMPARE(d.Hint_Modbus_Set_Access_Read, readHints);
        QCOMPARE(d.Hint_Modbus_Set_Access_Write, writeHints);
        // The title of Mnemonic shows text 654 whichever columns are hidden.
        QCOMPARE(d.ACG_Modbus_Read->horizontalHeaderItem(11)->toolTip(),
                 QStringLiteral("Insert the Description of Modbus Rule"));
        // Position on the write table is column 10, and its hint is entry 8 of the write list,
        // following the column - 2 offset past On CMD.
        QCOMPARE(d.ACG_Modbus_Write->horizontalHeaderItem(10)->toolTip(),
                 QStringLiteral("Insert the Position where Read the values"));
        // titleHint maps column 1 to hint index 0, the Enable hint.
        QCOMPARE(d.titleHint(RuleTableKind::Read, 1), QStringLiteral("Enable or Disable the Modbus Rule"));
    }

    void hiddenCellsKeepAndSaveTheirValues()
    {
        testsupport::writeAll(appState().File_ParGen, "<Par_Gen><Hardware_Type>0</Hardware_Type></Par_Gen>");
        // Hardware without Ethernet runs the disabled rule too: its numbers
        // must compile.
        QFile::copy(fixture(QStringLiteral("sdo_valid_rules_without_ethernet.xml")), appState().File_Sdo);
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        QVERIFY(d.ACG_Modbus_Read->isColumnHidden(6));
        // Poll Time is hidden on this hardware, yet its loaded value stays in the cell.
        QCOMPARE(cell(d.ACG_Modbus_Read, 1, 6), QStringLiteral("2500"));
        QCOMPARE(cell(d.ACG_Modbus_Write, 1, 8), QStringLiteral("Y")); // On CMD, never shown
        // Calls the OK handler directly on the dialog, without showing it or running exec.
        d.bitbtn1Click();
        // No message means the check passed and the write succeeded; any messages are printed on
        // failure.
        QVERIFY2(m_ws.messages().texts.isEmpty(), qPrintable(m_ws.messages().texts.join('\n')));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Byte-for-byte the same as the fixture: the hidden cells and the file's form survive a
        // load followed by a save.
        QCOMPARE(testsupport::readAll(appState().File_Sdo),
                 testsupport::readAll(fixture(QStringLiteral("sdo_valid_rules_without_ethernet.xml"))));
    }

    // A project copied from a system that ignores letter case: the editor
    // reads the files the compiler reads and replaces the same ones.
    void filesInAnotherCaseAreReadAndSavedBack()
    {
        const QDir project(m_ws.project().path());
        // Upper-case names with no lower-case files next to them; Profi_NB_IN = 32 gives a
        // position list that can only come from this file.
        testsupport::writeAll(project.filePath(QStringLiteral("PARGEN.xml")),
                              "<Par_Gen><Hardware_Type>0</Hardware_Type><Profi_NB_IN>32</Profi_NB_IN></Par_Gen>");
        QVERIFY(QFile::copy(fixture(QStringLiteral("sdo_valid_rules_without_ethernet.xml")),
                            project.filePath(QStringLiteral("SDO.XML"))));
        // Set_Files looks the paths up again after the files were written; it takes the existing
        // files whatever their letter case, and keeps the lower-case name for diagnosis.xml, which
        // does not exist.
        appState().Set_Files();
        QCOMPARE(appState().File_ParGen, project.filePath(QStringLiteral("PARGEN.xml")));
        QCOMPARE(appState().File_Sdo, project.filePath(QStringLiteral("SDO.XML")));
        QCOMPARE(appState().File_Diagnosis, project.filePath(QStringLiteral("diagnosis.xml")));

        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        QCOMPARE(cell(d.ACG_Modbus_Read, 1, 6), QStringLiteral("2500"));
        // 32 Position entries, not the default 244, prove that PARGEN.xml was read.
        QCOMPARE(columnList(d.ACG_Modbus_Read, 8).size(), 32); // Profi_NB_IN of PARGEN.xml
        setGridCell(d.ACG_Modbus_Read, 1, 11, QStringLiteral("renamed"));
        d.bitbtn1Click();
        QVERIFY2(m_ws.messages().texts.isEmpty(), qPrintable(m_ws.messages().texts.join('\n')));
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(testsupport::readAll(project.filePath(QStringLiteral("SDO.XML"))).contains("Mnemonic=\"renamed\""));
        // After the save the folder still holds just these two files, so no lower-case sdo.xml
        // appeared next to SDO.XML and nothing else was written.
        QCOMPARE(project.entryList(QDir::Files, QDir::Name), (QStringList{"PARGEN.xml", "SDO.XML"}));
    }

    void positionListsFollowTheDataSizes_data()
    {
        QTest::addColumn<QByteArray>("parGen");
        QTest::addColumn<int>("readEntries");
        QTest::addColumn<int>("writeEntries");
        // Without ParGen.xml both position lists have 244 entries, one per table row.
        QTest::newRow("no file") << QByteArray() << 244 << 244;
        // Profi_NB_IN and Profi_NB_OUT set the sizes of the read and write position lists; 0 gives
        // an empty list.
        QTest::newRow("16 and 0") << QByteArray("<Par_Gen><Profi_NB_IN>16</Profi_NB_IN><Profi_NB_OUT>0</Profi_NB_OUT></Par_Gen>")
                                  << 16 << 0;
        // A text that is not a number falls back to 244, while -4 gives an empty list.
        QTest::newRow("not a number") << QByteArray("<Par_Gen><Profi_NB_IN>x</Profi_NB_IN><Profi_NB_OUT>-4</Profi_NB_OUT></Par_Gen>")
                                      << 244 << 0;
    }

    void positionListsFollowTheDataSizes()
    {
        QFETCH(QByteArray, parGen);
        QFETCH(int, readEntries);
        QFETCH(int, writeEntries);
        if (!parGen.isEmpty())
            testsupport::writeAll(appState().File_ParGen, parGen);
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        // Builds "0" .. "n-1"; expected(3) is {"0", "1", "2"}, and expected(0) is empty.
        auto expected = [](int n) {
            QStringList l;
            for (int i = 0; i < n; ++i)
                l.append(QString::number(i));
            return l;
        };
        QCOMPARE(columnList(d.ACG_Modbus_Read, 8), expected(readEntries));
        QCOMPARE(columnList(d.ACG_Modbus_Write, 10), expected(writeEntries));
        // The Start Bit lists always hold 0 to 7, whatever ParGen.xml says.
        QCOMPARE(columnList(d.ACG_Modbus_Read, 9), expected(8));
        QCOMPARE(columnList(d.ACG_Modbus_Write, 11), expected(8));
        // The read table offers four register types, the write table only the two writable ones.
        QCOMPARE(columnList(d.ACG_Modbus_Read, 3),
                 (QStringList{"Coil Status", "Input Status", "Holding Register", "Input Register"}));
        QCOMPARE(columnList(d.ACG_Modbus_Write, 3), (QStringList{"Coil Status", "Holding Register"}));
    }

    void projectWithoutSdoShowsEmptyTablesAndSavesEmptyLists()
    {
        TFSetAccess &d = *m_dialog;
        // Leftovers of an earlier showing are reset.
        setGridCell(d.ACG_Modbus_Read, 3, 2, QStringLiteral("9"));
        QVERIFY(d.FormShow());
        // With no sdo.xml in the project, the loaded tables equal the empty ones, so the 9 typed
        // before FormShow was cleared.
        QCOMPARE(d.tables(), emptyAccessRuleTables());
        // Even the last row of an empty table shows Enable as Y.
        QCOMPARE(cell(d.ACG_Modbus_Write, 244, 1), QStringLiteral("Y"));
        d.bitbtn1Click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Saving empty tables writes both elements empty, followed by a version comment.
        QCOMPARE(testsupport::readAll(appState().File_Sdo),
                 QByteArray("<Serial_to_ProfiBus><ProfiBUS_IN/><ProfiBUS_OUT/></Serial_to_ProfiBus>"
                            "<!--SW_VERSION = 2.110-->"));
    }

    void everyCellTextIsShownAsStored()
    {
        QFile::copy(fixture(QStringLiteral("sdo_every_text.xml")), appState().File_Sdo);
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        // Cells show the stored texts unchanged: blanks around " 12 ", the case of "holding
        // REGISTER", "0100", "+2", non-numbers and markup characters all come through with no
        // trimming or checking on load.
        QCOMPARE(rowOf(d.ACG_Modbus_Read, 1),
                 (QStringList{"Y", " 12 ", "holding REGISTER", "0100", "+2", "", "abc", "7", "", "N",
                              QStringLiteral("  Pumpe <\u00dc> & \"Ofen\" 'x' \u20ac  ")}));
        QCOMPARE(rowOf(d.ACG_Modbus_Write, 1), (QStringList{"", "3", "Coil Status", "1", "16", "0", "Y", "N", "5",
                                                            "31", "2", "Y", "Y", "a&b<c"}));
        QCOMPARE(rowOf(d.ACG_Modbus_Write, 2), (QStringList{"Y", "", "", "", "", "", "", "", "", "", "", "", "", ""}));
    }

    void faultStopsSavingAndKeepsTheDialogOpen()
    {
        // A file that differs from any file a save would write, so an unchanged file shows that
        // nothing was saved.
        const QByteArray before = "<Serial_to_ProfiBus><ProfiBUS_IN/><ProfiBUS_OUT/></Serial_to_ProfiBus>";
        testsupport::writeAll(appState().File_Sdo, before);
        testsupport::writeAll(appState().File_ParGen, "<Par_Gen><Hardware_Type>1</Hardware_Type></Par_Gen>");
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        // Poll Time 999 is below the 1000 floor; the other fields are chosen to pass.
        setRow(d.ACG_Modbus_Read, 1, {"Y", "1", "Holding Register", "0", "1", "999", "0", "0", "", "N", ""});
        // Sets the result to 0 so that only an accept by the handler could change it.
        d.setResult(0);
        d.bitbtn1Click();
        QCOMPARE(m_ws.messages().kinds, QStringList{"error"});
        QCOMPARE(m_ws.messages().texts,
                 QStringList{"Error row 1!! [Modbus Read] Poll Time must be between 1000 and 100000000"});
        // Result, file and cell all keep their state: the dialog stays open with the wrong value
        // still in the cell to be corrected.
        QCOMPARE(d.result(), 0);
        QCOMPARE(testsupport::readAll(appState().File_Sdo), before);
        QCOMPARE(cell(d.ACG_Modbus_Read, 1, 6), QStringLiteral("999"));
    }

    void failedWriteKeepsTheDialogOpen()
    {
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        // Removing the project folder makes the save's file write fail.
        m_ws.project().remove();
        d.setResult(0);
        d.bitbtn1Click();
        QCOMPARE(m_ws.messages().kinds, QStringList{"error"});
        // Only the start of the message is fixed; the rest names the path, which depends on the
        // temporary folder.
        QVERIFY2(m_ws.messages().texts.value(0).startsWith(QStringLiteral("Cannot write ")),
                 qPrintable(m_ws.messages().texts.value(0)));
        QCOMPARE(d.result(), 0);
    }

    void cancelWritesNothing()
    {
        QFile::copy(fixture(QStringLiteral("sdo_valid_rules.xml")), appState().File_Sdo);
        const QByteArray before = testsupport::readAll(appState().File_Sdo);
        TFSetAccess &d = *m_dialog;
        // A zero timer fires once execForProject has started its event loop, so the edit and the
        // click happen inside the running modal dialog.
        QTimer::singleShot(0, &d, [&d] {
            setGridCell(d.ACG_Modbus_Read, 1, 11, QStringLiteral("changed"));
            d.Btn_Cancel->click();
        });
        // Cancel after an edit still ends the dialog as Rejected, since the recorded answer is
        // Discard.
        QCOMPARE(d.execForProject(), int(QDialog::Rejected));
        QCOMPARE(testsupport::readAll(appState().File_Sdo), before);
        // Asked first; the sink's answer is Discard.
        QCOMPARE(m_ws.messages().kinds, QStringList{"unsaved"});
    }

    // Cancel, Escape or the close button: without a change the editor
    // closes at once; after one (an import, a typed cell) it asks, and
    // sdo.xml changes only with Save.
    void leavingAfterAChangeAsks_data() { testsupport::addWaysOutRows(); }
    // Each data row gives the way out, whether a cell is edited first, and the answer to queue; a
    // negative answer queues none.
    void leavingAfterAChangeAsks()
    {
        QFETCH(QString, way);
        QFETCH(bool, edit);
        QFETCH(int, answer);
        // Rules that pass the check of the workspace's hardware (without
        // Ethernet), so that Save saves.
        QFile::copy(fixture(QStringLiteral("sdo_valid_rules_without_ethernet.xml")), appState().File_Sdo);
        const QByteArray before = testsupport::readAll(appState().File_Sdo);
        // Only answers of zero or more are queued; otherwise the recorder gives its own default.
        if (answer >= 0)
            m_ws.messages().unsavedAnswers << UnsavedChoice(answer);
        TFSetAccess &d = *m_dialog;
        bool stillOpen = false;
        QStringList asked;
        QString mnemonic;
        // Everything is captured by reference and filled in inside the event loop, before exec
        // returns, so the state is seen right after the attempt to leave.
        QTimer::singleShot(0, &d, [&] {
            if (edit)
                setGridCell(d.ACG_Modbus_Read, 1, 11, QStringLiteral("changed"));
            testsupport::leaveWithout(&d, d.Btn_Cancel, way);
            // Taken at once: whether the dialog stayed open, which questions were asked, and what
            // the first read rule's Mnemonic holds.
            stillOpen = d.isVisible();
            asked = m_ws.messages().kinds;
            mnemonic = d.tables().read[0].Mnemonic;
            // Only GoBack leaves the dialog open; a second Cancel then ends exec so the slot
            // cannot hang.
            if (stillOpen)
                d.Btn_Cancel->click(); // asked again: Discard
        });
        const int result = d.execForProject();
        // Without an edit, leaving asks nothing; with one, it asks exactly once.
        QCOMPARE(asked, edit ? QStringList{"unsaved"} : QStringList());
        if (edit)
            QCOMPARE(m_ws.messages().texts.value(0), QString::fromLatin1(testsupport::kUnsavedQuestion));
        // GoBack is the one answer that keeps the dialog open, and it keeps the typed Mnemonic in
        // the tables.
        QCOMPARE(stillOpen, answer == int(UnsavedChoice::GoBack));
        if (stillOpen)
            QCOMPARE(mnemonic, QStringLiteral("changed"));
        const QByteArray after = testsupport::readAll(appState().File_Sdo);
        // Only Save writes sdo.xml and accepts; Discard, GoBack followed by Cancel, and no edit
        // all leave the file as it was and reject.
        if (answer == int(UnsavedChoice::Save)) {
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY(after.contains("Mnemonic=\"changed\""));
            QVERIFY(after != before);
        } else {
            QCOMPARE(result, int(QDialog::Rejected));
            QCOMPARE(after, before);
        }
    }

    void okThroughTheShownDialog()
    {
        TFSetAccess &d = *m_dialog;
        QTimer::singleShot(0, &d, [&d] {
            // A write rule with Poll Time, the check box fields and Start Bit left blank, typed
            // into the shown dialog before OK is clicked.
            setRow(d.ACG_Modbus_Write, 1, {"Y", "5", "Coil Status", "8", "3", "", "", "", "", "1", "", "", "", "x"});
            d.Btn_OK->click();
        });
        QCOMPARE(d.execForProject(), int(QDialog::Accepted));
        // The expected file shows the attribute order and the names grid columns are saved under
        // (Position as Address_Profi, Start Bit as Bit); blank cells become empty attributes, and
        // only the one filled row is written.
        QCOMPARE(testsupport::readAll(appState().File_Sdo),
                 QByteArray("<Serial_to_ProfiBus><ProfiBUS_IN/><ProfiBUS_OUT>"
                            "<row Enable=\"Y\" Slave_ID=\"5\" Type=\"Coil Status\" Address_Mod=\"8\" NPoint=\"3\" "
                            "PollTime=\"\" OnChange=\"\" OnCMD=\"\" MaxError=\"\" Address_Profi=\"1\" Bit=\"\" "
                            "Swap=\"\" ForceF15F16=\"\" Mnemonic=\"x\"/></ProfiBUS_OUT></Serial_to_ProfiBus>"
                            "<!--SW_VERSION = 2.110-->"));
    }

    void filesThatCannotBeLoadedKeepTheDialogClosed_data()
    {
        // "sdo" picks File_Sdo and "pargen" picks File_ParGen, as the test below does.
        QTest::addColumn<QString>("file"); // "sdo" or "pargen"
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("sdo.xml not well-formed") << "sdo" << testsupport::readAll(fixture("sdo_not_well_formed.xml"))
                                                 << "sdo.xml is not a valid XML file: line 1, column";
        QTest::newRow("sdo.xml without read table")
            << "sdo" << QByteArray("<Serial_to_ProfiBus><ProfiBUS_OUT/></Serial_to_ProfiBus>")
            << "has no ProfiBUS_IN element";
        // 300 rules are more than the 244 rows a table has.
        QByteArray many = "<Serial_to_ProfiBus><ProfiBUS_IN>";
        for (int i = 0; i < 300; ++i)
            many += "<row/>";
        many += "</ProfiBUS_IN><ProfiBUS_OUT/></Serial_to_ProfiBus>";
        QTest::newRow("300 read rules") << "sdo" << many << "ProfiBUS_IN holds 300 rules";
        // Cut off after an opening tag, so the XML is not well-formed.
        QTest::newRow("ParGen.xml not well-formed") << "pargen" << QByteArray("<Par_Gen><Hardware_Type>1")
                                                    << "ParGen.xml is not a valid XML file";
    }

    void filesThatCannotBeLoadedKeepTheDialogClosed()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, messagePart);
        // Any other value than "sdo" writes ParGen.xml.
        const QString path = file == QLatin1String("sdo") ? appState().File_Sdo : appState().File_ParGen;
        testsupport::writeAll(path, content);
        TFSetAccess &d = *m_dialog;
        bool opened = false;
        QTimer guard; // closes the dialog should it open after all
        guard.setSingleShot(true);
        // If the dialog did open, this records it and rejects, so exec returns instead of waiting
        // for a user.
        connect(&guard, &QTimer::timeout, &d, [&] {
            opened = d.isVisible();
            d.reject();
        });
        // The zero timer fires only once an event loop runs; when loading fails before exec,
        // opened stays false.
        guard.start(0);
        QCOMPARE(d.execForProject(), int(QDialog::Rejected));
        QVERIFY(!opened);
        QVERIFY(!d.isVisible());
        QCOMPARE(m_ws.messages().kinds, QStringList{"error"});
        QVERIFY2(m_ws.messages().texts.value(0).contains(messagePart), qPrintable(m_ws.messages().texts.value(0)));
        // A failed load never rewrites the bad file.
        QCOMPARE(testsupport::readAll(path), content);
    }

    void checkBoxCellsStoreYAndN()
    {
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTableWidget *g = d.ACG_Modbus_Read;
        // Rows are taken as the user sees them and clicked at the centre of widget row row - 1.
        auto click = [g](int row, int column) {
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(row - 1, column)).center());
        };
        QCOMPARE(cell(g, 1, 1), QStringLiteral("Y"));
        // A single click on a check box cell toggles Y to N and back.
        click(1, 1);
        QCOMPARE(cell(g, 1, 1), QStringLiteral("N"));
        click(1, 1);
        QCOMPARE(cell(g, 1, 1), QStringLiteral("Y"));
        click(2, 10); // Swap, empty
        QCOMPARE(cell(g, 2, 10), QStringLiteral("Y"));
        // Widget row 1 is row 2; Space toggles its Swap from Y to N.
        g->setCurrentCell(1, 10);
        QTest::keyClick(g, Qt::Key_Space);
        QCOMPARE(cell(g, 2, 10), QStringLiteral("N"));
        // No text editor opens on a check box.
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(2, 1)).center());
        QVERIFY(!g->findChild<QLineEdit *>());
    }

    void dropDownListsTakeOnlyTheirTexts()
    {
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTableWidget *g = d.ACG_Modbus_Write;
        // The write page must be current, so that its grid is shown and can open an editor.
        d.PageControl1->setCurrentIndex(1);
        setGridCell(g, 1, 3, QStringLiteral("coil status")); // not a list text: kept unless a text is picked
        g->setCurrentCell(0, 3);
        // Widget row 0 is row 1, which holds the off-list "coil status".
        g->editItem(g->item(0, 3));
        auto *combo = g->viewport()->findChild<QComboBox *>();
        QVERIFY(combo);
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->count(), 2);
        // No entry is selected, because "coil status" matches no list text exactly.
        QCOMPARE(combo->currentIndex(), -1);
        // Escape closes the editor without storing anything, so the off-list text stays.
        QTest::keyClick(combo, Qt::Key_Escape);
        QTRY_VERIFY(!g->viewport()->findChild<QComboBox *>());
        QCOMPARE(cell(g, 1, 3), QStringLiteral("coil status"));

        g->editItem(g->item(0, 3));
        combo = g->viewport()->findChild<QComboBox *>();
        QVERIFY(combo);
        combo->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the signal is emitted here to stand for the
        // user's pick, which is what stores the text.
        emit combo->activated(1);
        QCOMPARE(cell(g, 1, 3), QStringLiteral("Holding Register"));
        QTRY_VERIFY(!g->viewport()->findChild<QComboBox *>());

        g->editItem(g->item(0, 10)); // Position
        combo = g->viewport()->findChild<QComboBox *>();
        QVERIFY(combo);
        // Without ParGen.xml the Position list has 244 entries, and picking index 17 stores "17".
        QCOMPARE(combo->count(), 244);
        combo->setCurrentIndex(17);
        emit combo->activated(17);
        QCOMPARE(cell(g, 1, 10), QStringLiteral("17"));
    }

    void clickOnTheNumberSelectsTheRow()
    {
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTableWidget *g = d.ACG_Modbus_Read;
        // A click on the number cell of widget row 4 makes that row current and selects every one
        // of its cells.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(4, 0)).center());
        QCOMPARE(g->currentRow(), 4);
        for (int c = 0; c < g->columnCount(); ++c)
            QVERIFY2(g->item(4, c)->isSelected(), qPrintable(QString::number(c)));
        QVERIFY(!g->item(3, 2)->isSelected());
        // A click elsewhere selects just that cell.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(6, 2)).center());
        // A click on a rule cell leaves exactly one cell selected.
        QCOMPARE(g->selectedItems().size(), 1);
    }

    void deleteAndInsertRowButtons()
    {
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        QTableWidget *g = d.ACG_Modbus_Read;
        // Rows 1 to 5 carry their number as Slave ID and m<r> as Mnemonic, so shifts can be
        // traced.
        for (int r = 1; r <= 5; ++r)
            setRow(g, r, {"Y", QString::number(r), "Coil Status", "0", "1", "", "", "0", "0", "N", QString("m%1").arg(r)});
        // A marked last row shows how Delete and Insert treat the table's end.
        setGridCell(g, 244, 2, QStringLiteral("last"));
        // Widget row 2 is row 3; the question names it by that number.
        g->setCurrentCell(2, 4);

        // The first confirmation is answered No; the answers list is taken in order.
        m_ws.messages().answers = {false};
        d.Btn_DelRow->click();
        QCOMPARE(m_ws.messages().kinds, QStringList{"confirm"});
        QCOMPARE(m_ws.messages().texts, QStringList{"Are you sure to delete the Row number 3"});
        QCOMPARE(cell(g, 3, 2), QStringLiteral("3"));

        m_ws.messages().answers = {true};
        d.Btn_DelRow->click();
        // After the delete, row 3 holds the old row 4 and row 4 holds the old row 5.
        QCOMPARE(cell(g, 3, 2), QStringLiteral("4"));
        QCOMPARE(cell(g, 4, 11), QStringLiteral("m5"));
        // Row 5 now holds the old row 6, which was empty apart from its Enable Y.
        QCOMPARE(rowOf(g, 5), (QStringList{"Y", "", "", "", "", "", "", "", "", "", ""}));
        QCOMPARE(cell(g, 243, 2), QStringLiteral("last"));
        // The row freed at the end is blank in every column, Enable too, while its number stays
        // 244.
        QCOMPARE(rowOf(g, 244), QStringList(11, QString()));
        QCOMPARE(cell(g, 244, 0), QStringLiteral("244"));

        // Widget row 1 is row 2: Insert puts a new row there and asks nothing.
        g->setCurrentCell(1, 2);
        m_ws.messages().clear();
        d.Btn_InsRow->click();
        QVERIFY(m_ws.messages().texts.isEmpty());
        QCOMPARE(rowOf(g, 2), (QStringList{"Y", "", "", "", "", "", "", "", "", "", ""}));
        QCOMPARE(cell(g, 3, 2), QStringLiteral("2"));
        // Insert pushes rows down and drops the last one, so "last" moves from 243 back to 244.
        QCOMPARE(cell(g, 244, 2), QStringLiteral("last"));
        // Row 2 now ends the table: only row 1 is saved.
        d.bitbtn1Click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        const QByteArray saved = testsupport::readAll(appState().File_Sdo);
        // One "<row " in the file: the inserted row with only Enable set ends the saved list, so
        // row 1 alone is written.
        QCOMPARE(saved.count("<row "), 1);
        QVERIFY(saved.contains("Mnemonic=\"m1\""));
    }

    void copyAndPasteRowButtons()
    {
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        QTableWidget *read = d.ACG_Modbus_Read;
        QTableWidget *write = d.ACG_Modbus_Write;
        // Eleven texts, one for each read column after N.
        const QStringList rule{"Y", "4", "Input Register", "10", "2", "1000", "0", "6", "", "Y", "level"};
        setRow(read, 1, rule);

        // Paste before any copy.
        read->setCurrentCell(1, 2);
        d.Btn_PasteRow->click();
        QCOMPARE(m_ws.messages().texts, QStringList{"Error!!! Copy a valid row before Paste it"});
        QCOMPARE(m_ws.messages().kinds, QStringList{"error"});

        // Widget row 0 is row 1, which holds the rule.
        read->setCurrentCell(0, 5);
        d.Btn_CopyRow->click();
        // The clipboard is shared through appState and holds the row's texts without the number.
        QCOMPARE(appState().Row_Clipboard, rule);
        // The marks record which table the copy came from; pasting needs the mark of the current
        // table.
        QVERIFY(d.Do_Copy_In_Read);
        QVERIFY(!d.Do_Copy_In_Write);

        // Into the other table: refused.
        m_ws.messages().clear();
        d.PageControl1->setCurrentIndex(1);
        write->setCurrentCell(0, 1);
        d.Btn_PasteRow->click();
        QCOMPARE(m_ws.messages().texts, QStringList{"Error!!! Copy a valid row before Paste it"});
        // The write row is left as it was: Enable Y and 13 blanks.
        QCOMPARE(rowOf(write, 1), QStringList({"Y"}) + QStringList(13, QString()));

        // Into a row holding only check boxes: no question.
        m_ws.messages().clear();
        d.PageControl1->setCurrentIndex(0);
        // A row holding only check box values counts as unused, so pasting asks nothing.
        setRow(read, 3, {"Y", "", "", "", "", "", "", "", "", "N", ""});
        read->setCurrentCell(2, 3);
        d.Btn_PasteRow->click();
        QVERIFY(m_ws.messages().texts.isEmpty());
        QCOMPARE(rowOf(read, 3), rule);

        // Into a used row: asked; No keeps the row.
        setRow(read, 4, {"N", "9", "", "", "", "", "", "", "", "", ""});
        read->setCurrentCell(3, 1);
        // No keeps row 4 unchanged; then Yes overwrites it with the copied rule.
        m_ws.messages().answers = {false};
        d.Btn_PasteRow->click();
        QCOMPARE(m_ws.messages().texts, QStringList{"Row Already used. Do you want to overwrite the values?"});
        QCOMPARE(cell(read, 4, 2), QStringLiteral("9"));
        m_ws.messages().answers = {true};
        d.Btn_PasteRow->click();
        QCOMPARE(rowOf(read, 4), rule);

        // Copy in the write table clears the read table's mark.
        m_ws.messages().clear();
        d.PageControl1->setCurrentIndex(1);
        // Copying on the write page sets its mark and clears the read mark, so the older read copy
        // can no longer be pasted.
        d.Btn_CopyRow->click();
        QVERIFY(d.Do_Copy_In_Write);
        QVERIFY(!d.Do_Copy_In_Read);
        d.PageControl1->setCurrentIndex(0);
        d.Btn_PasteRow->click();
        QCOMPARE(m_ws.messages().texts, QStringList{"Error!!! Copy a valid row before Paste it"});

        // A new showing clears the marks; the clipboard keeps the row.
        m_ws.messages().clear();
        // Copies read row 4 (the current cell is widget row 3) and sets the read mark again, which
        // FormShow then clears.
        d.Btn_CopyRow->click();
        QVERIFY(d.FormShow());
        // The clipboard outlives the new showing: it still holds the 11 texts of the read row.
        QCOMPARE(appState().Row_Clipboard.size(), 11);
        d.Btn_PasteRow->click();
        QCOMPARE(m_ws.messages().texts, QStringList{"Error!!! Copy a valid row before Paste it"});
    }

    void copyWithoutEthernetCarriesHiddenFields()
    {
        testsupport::writeAll(appState().File_ParGen, "<Par_Gen><Hardware_Type>0</Hardware_Type></Par_Gen>");
        QFile::copy(fixture(QStringLiteral("sdo_valid_rules.xml")), appState().File_Sdo);
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        d.PageControl1->setCurrentIndex(1);
        QTableWidget *g = d.ACG_Modbus_Write;
        const QStringList original = rowOf(g, 1);
        // The checks below confirm that the hidden columns hold values before the copy, so the
        // paste has something to carry.
        QCOMPARE(original.value(5), QStringLiteral("0"));  // Poll Time, hidden
        QCOMPARE(original.value(6), QStringLiteral("Y"));  // On Change, hidden
        QCOMPARE(original.value(7), QStringLiteral("Y"));  // On CMD, hidden
        QCOMPARE(original.value(8), QStringLiteral("3"));  // Max Error, hidden
        QCOMPARE(original.value(10), QStringLiteral("5")); // Start Bit, hidden
        g->setCurrentCell(0, 2);
        d.Btn_CopyRow->click();
        // Widget row 5 is row 6, which is empty, so the paste asks nothing.
        g->setCurrentCell(5, 2);
        d.Btn_PasteRow->click();
        QVERIFY(m_ws.messages().texts.isEmpty());
        // All 14 texts, the hidden ones too, arrive in row 6.
        QCOMPARE(rowOf(g, 6), original);
    }

    void wrongClipboardSizeIsRefused()
    {
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        d.ACG_Modbus_Read->setCurrentCell(0, 1);
        // The handlers are called directly; the copy sets the read mark.
        d.Btn_CopyRowClick();
        // The clipboard is replaced by three texts while the read mark stays, so only the size
        // check can refuse the paste.
        appState().Row_Clipboard = QStringList{"Y", "1", "Coil Status"};
        d.Btn_PasteRowClick();
        QCOMPARE(m_ws.messages().texts, QStringList{"Error in the Copy values!!! Copy a valid row before Paste it"});
        QCOMPARE(m_ws.messages().kinds, QStringList{"error"});
        // Row 1 is left untouched by the refused paste.
        QCOMPARE(cell(d.ACG_Modbus_Read, 1, 2), QString());
    }

    // The shared routines on a 10-row table.
    void rowRoutinesOnATenRowTable()
    {
        // The table belongs to the stack widget and is destroyed with it at the end of the slot.
        QWidget parent;
        QTableWidget *g = makeSmallTable(&parent);
        QCOMPARE(gridRowCount(g), 10);
        // The texts each row gets from makeSmallTable, for comparing shifted rows.
        auto row = [](int r) {
            return QStringList{"Y", QString("t%1").arg(r), "N", QString("h%1").arg(r), QString("l%1").arg(r)};
        };
        const QStringList empty(5, QString());

        // Deleting the last row blanks it and keeps its number; the rows above do not move.
        Delete_Grid_Row(9, g);
        QCOMPARE(rowOf(g, 9), empty);
        QCOMPARE(rowOf(g, 8), row(8));
        QCOMPARE(cell(g, 9, 0), QStringLiteral("9"));

        setRow(g, 9, row(9));
        // Deleting row 3 moves rows 4 to 9 up one place and blanks row 9.
        Delete_Grid_Row(3, g);
        for (int r = 3; r <= 8; ++r)
            QCOMPARE(rowOf(g, r), row(r + 1));
        QCOMPARE(rowOf(g, 9), empty);
        QCOMPARE(rowOf(g, 2), row(2));

        for (int r = 1; r <= 9; ++r)
            setRow(g, r, row(r));
        // With true, only the first check box column gets Y; the second check box column stays
        // blank.
        Insert_Grid_Row(3, g, true);
        QCOMPARE(rowOf(g, 3), (QStringList{"Y", "", "", "", ""}));
        // Rows below move down one place, and the old row 9 is dropped.
        for (int r = 4; r <= 9; ++r)
            QCOMPARE(rowOf(g, r), row(r - 1));
        // With false the inserted row is blank in every column.
        Insert_Grid_Row(1, g, false);
        QCOMPARE(rowOf(g, 1), empty);

        // Copy takes hidden columns along; paste restores them.
        Copy_Grid_Row(g, 2);
        // Row 2 holds the old row 1 after the insert at row 1, so the copy gives row(1) with its
        // hidden h1.
        QCOMPARE(appState().Row_Clipboard, row(1));
        setRow(g, 5, {"Y", "", "N", "", ""});
        // A local recorder collects the messages the routines produce from here on, and its
        // answers list feeds their questions.
        RecordingMessages messages;
        Paste_Grid_Row(g, 5, true);
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(rowOf(g, 5), row(1));

        // Blanks only in a text column: not used.
        setRow(g, 6, {"", "   ", "", "", ""});
        Paste_Grid_Row(g, 6, true);
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(rowOf(g, 6), row(1));

        // A hidden text column alone makes the row used.
        setRow(g, 7, {"", "", "", "x", ""});
        // The overwrite question is answered No, so row 7 keeps its hidden x.
        messages.answers = {false};
        Paste_Grid_Row(g, 7, true);
        QCOMPARE(messages.texts, QStringList{"Row Already used. Do you want to overwrite the values?"});
        QCOMPARE(rowOf(g, 7), (QStringList{"", "", "", "x", ""}));

        messages.clear();
        // With false the paste is refused with the same message the dialog gives when the current
        // table holds no copy.
        Paste_Grid_Row(g, 7, false);
        QCOMPARE(messages.texts, QStringList{"Error!!! Copy a valid row before Paste it"});

        messages.clear();
        // Fourteen texts do not fit the five columns after N, so the size check refuses the paste
        // before any question.
        appState().Row_Clipboard = QStringList(14, QStringLiteral("z"));
        Paste_Grid_Row(g, 7, true);
        QCOMPARE(messages.texts, QStringList{"Error in the Copy values!!! Copy a valid row before Paste it"});
        QCOMPARE(rowOf(g, 7), (QStringList{"", "", "", "x", ""}));
    }

    void enterJump_data()
    {
        QTest::addColumn<bool>("option");
        QTest::addColumn<int>("hardwareType");
        // Rows are given as the user sees them; columns are widget columns.
        QTest::addColumn<int>("fromRow"); // rows as the user sees them
        QTest::addColumn<int>("fromColumn");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<int>("toColumn");
        QTest::addColumn<bool>("consumed");
        // Each row is option, hardware type, start cell, end cell, and whether the key was
        // consumed.
        QTest::newRow("next column") << true << 1 << 1 << 2 << 1 << 3 << true;
        QTest::newRow("last column to the next row") << true << 1 << 5 << 11 << 6 << 1 << true;
        QTest::newRow("last cell wraps to row 1") << true << 1 << 244 << 11 << 1 << 1 << true;
        // With hardware type 0, columns 6 and 7 are hidden, so Enter in column 5 lands on 8.
        QTest::newRow("hidden columns are skipped") << true << 0 << 7 << 5 << 7 << 8 << true;
        // Column 11 is still the last visible column without Ethernet, so the last cell wraps to
        // row 1, column 1.
        QTest::newRow("without Ethernet, last visible column") << true << 0 << 244 << 11 << 1 << 1 << true;
        // In the number column the key is consumed but the cell does not move.
        QTest::newRow("number column: consumed, no move") << true << 1 << 4 << 0 << 4 << 0 << true;
        // With the option off the routine neither moves nor consumes.
        QTest::newRow("option off") << false << 1 << 1 << 2 << 1 << 2 << false;
    }

    void enterJump()
    {
        QFETCH(bool, option);
        QFETCH(int, hardwareType);
        QFETCH(int, fromRow);
        QFETCH(int, fromColumn);
        QFETCH(int, toRow);
        QFETCH(int, toColumn);
        QFETCH(bool, consumed);
        testsupport::writeAll(appState().File_ParGen,
                              QByteArray("<Par_Gen><Hardware_Type>") + QByteArray::number(hardwareType)
                                  + "</Hardware_Type></Par_Gen>");
        appState().En_Jump_Table = option;
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        QTableWidget *g = d.ACG_Modbus_Read;

        // The routine itself.
        g->setCurrentCell(fromRow - 1, fromColumn);
        // Character 13 is carriage return, the key the routine looks for; it sets the character to
        // null when it takes the key.
        QChar key(13);
        Grid_Enter_Jump(g, key);
        QCOMPARE(g->currentRow() + 1, toRow);
        QCOMPARE(g->currentColumn(), toColumn);
        QCOMPARE(key.isNull(), consumed);

        // The same through a real key press on the shown grid.
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        g->setFocus();
        g->setCurrentCell(fromRow - 1, fromColumn);
        QTest::keyClick(g, Qt::Key_Return);
        // Only checked when the routine would have consumed Return; otherwise the grid's own
        // Return handling decides where the cell goes.
        if (consumed) {
            QCOMPARE(g->currentRow() + 1, toRow);
            QCOMPARE(g->currentColumn(), toColumn);
        }
        // Any other character passes through unchanged.
        QChar other('a');
        Grid_Enter_Jump(g, other);
        QCOMPARE(other, QChar('a'));
    }

    void enterInAnOpenEditorCommitsAndJumps()
    {
        appState().En_Jump_Table = true;
        testsupport::writeAll(appState().File_ParGen, "<Par_Gen><Hardware_Type>1</Hardware_Type></Par_Gen>");
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTableWidget *g = d.ACG_Modbus_Read;
        g->setFocus();
        g->setCurrentCell(0, 2);
        g->editItem(g->item(0, 2));
        auto *editor = g->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        // Selecting first lets the typed "17" replace the old text instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("17"));
        // Return commits the editor's text and jumps from column 2 to 3 in the same row.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(cell(g, 1, 2), QStringLiteral("17"));
        QCOMPARE(g->currentColumn(), 3);
        QCOMPARE(g->currentRow(), 0);
    }

    // With the jump option off, Enter on a selected cell belongs to the grid:
    // it never presses OK, whether the table would pass its check or not.
    void enterOnASelectedCellNeverSaves_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("passesCheck");
        QTest::newRow("Return, table passes its check") << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter, table passes its check") << int(Qt::Key_Enter) << true;
        QTest::newRow("Return, table fails its check") << int(Qt::Key_Return) << false;
    }

    void enterOnASelectedCellNeverSaves()
    {
        QFETCH(int, key);
        QFETCH(bool, passesCheck);
        testsupport::writeAll(appState().File_ParGen, "<Par_Gen><Hardware_Type>1</Hardware_Type></Par_Gen>");
        QFile::copy(fixture(QStringLiteral("sdo_valid_rules.xml")), appState().File_Sdo);
        const QByteArray before = testsupport::readAll(appState().File_Sdo);
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        QTableWidget *g = d.ACG_Modbus_Read;
        // Either a valid change or a Poll Time below its floor, so saving is ruled out both when
        // the check would pass and when it would fail.
        if (passesCheck)
            setGridCell(g, 1, 11, QStringLiteral("changed"));
        else
            setGridCell(g, 1, 6, QStringLiteral("999")); // Poll Time below its limit
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        g->setFocus();
        g->setCurrentCell(0, 2);
        QTest::keyClick(g, Qt::Key(key));
        QVERIFY(d.isVisible());
        // A new dialog's result is Rejected, and it stays so: Enter did not accept.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY2(m_ws.messages().texts.isEmpty(), qPrintable(m_ws.messages().texts.join('\n')));
        QCOMPARE(testsupport::readAll(appState().File_Sdo), before);
        // No button is the default, so Enter has no default button to press.
        for (QPushButton *b : d.findChildren<QPushButton *>())
            QVERIFY2(!b->isDefault(), qPrintable(b->objectName()));
    }

    // Keys typed into a closed drop-down cell search its list as one text;
    // the entry found is stored when the edit ends.
    void typingIntoADropDownCell_data()
    {
        QTest::addColumn<int>("column"); // read table
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("endKey");
        QTest::addColumn<QString>("stored");
        // Each row is read column, typed keys, the key that ends the edit, and the text the cell
        // must hold afterwards.
        QTest::newRow("Position 30, Enter") << 8 << "30" << int(Qt::Key_Return) << "30";
        QTest::newRow("Position 12") << 8 << "12" << int(Qt::Key_Return) << "12";
        QTest::newRow("Position 243") << 8 << "243" << int(Qt::Key_Return) << "243";
        QTest::newRow("Position 5") << 8 << "5" << int(Qt::Key_Return) << "5";
        QTest::newRow("Start Bit 7, Tab") << 9 << "7" << int(Qt::Key_Tab) << "7"; // Tab moves on to Swap
        QTest::newRow("Type H") << 3 << "H" << int(Qt::Key_Return) << "Holding Register";
        QTest::newRow("Type Inp") << 3 << "Inp" << int(Qt::Key_Return) << "Input Status";
        QTest::newRow("Type with a blank") << 3 << "input r" << int(Qt::Key_Return) << "Input Register";
        // "3" finds an entry and "x" finds none, so the entry found for "3" stays.
        QTest::newRow("nothing found keeps the entry") << 8 << "3x" << int(Qt::Key_Return) << "3";
        // Escape keeps the value set before typing: 6 for Position, Coil Status for Type.
        QTest::newRow("Escape keeps the old value") << 8 << "30" << int(Qt::Key_Escape) << "6";
        QTest::newRow("Escape on Type") << 3 << "Hold" << int(Qt::Key_Escape) << "Coil Status";
    }

    void typingIntoADropDownCell()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(int, endKey);
        QFETCH(QString, stored);
        testsupport::writeAll(appState().File_ParGen, "<Par_Gen><Hardware_Type>1</Hardware_Type></Par_Gen>");
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        QTableWidget *g = d.ACG_Modbus_Read;
        setRow(g, 1, {"Y", "1", "Coil Status", "0", "1", "1000", "0", "6", "0", "N", ""});
        // The search text must not depend on how fast this machine types.
        const int interval = QApplication::keyboardInputInterval();
        // The largest interval makes every key join the same search text, however slowly the keys
        // arrive.
        QApplication::setKeyboardInputInterval(std::numeric_limits<int>::max());
        // The guard restores the old interval when the slot ends, on failure too, so later slots
        // type as usual.
        auto restore = qScopeGuard([interval] { QApplication::setKeyboardInputInterval(interval); });
        d.show();
        // The window must be active so that focusWidget is set and the keys go where a user's keys
        // would go.
        QApplication::setActiveWindow(&d);
        QVERIFY(QTest::qWaitForWindowActive(&d));
        g->setFocus();
        g->setCurrentCell(0, column);
        const QString before = cell(g, 1, column);
        for (const QChar ch : typed) {
            // Keys go to whichever widget has focus: the grid for the first key, then the open
            // drop-down.
            QWidget *target = QApplication::focusWidget();
            QVERIFY(target);
            QTest::keyClick(target, ch.toLatin1());
            // Nothing is stored while typing, and the editor stays open.
            QCOMPARE(cell(g, 1, column), before);
            QVERIFY(g->viewport()->findChild<QComboBox *>());
        }
        auto *combo = g->viewport()->findChild<QComboBox *>();
        QVERIFY(combo);
        if (endKey != int(Qt::Key_Escape))
            QCOMPARE(combo->currentText(), stored); // the cell shows the entry found
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(endKey));
        QTRY_VERIFY(!g->viewport()->findChild<QComboBox *>());
        // QTRY waits for the editor to commit or discard once the end key has been handled.
        QTRY_COMPARE(cell(g, 1, column), stored);
        QVERIFY(m_ws.messages().texts.isEmpty());
    }

    // The "N" column stays where it is while the table scrolls sideways,
    // and follows the table up and down.
    void numberColumnStaysInViewWhenScrolledSideways()
    {
        testsupport::writeAll(appState().File_ParGen, "<Par_Gen><Hardware_Type>1</Hardware_Type></Par_Gen>");
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        // 500 pixels are narrower than the columns, so the table gets a sideways scroll bar.
        d.resize(500, 337); // narrower than the columns
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTableWidget *g = d.ACG_Modbus_Read;
        QScrollBar *sideways = g->horizontalScrollBar();
        // Waits until the layout has given the scroll bar a range wide enough to scroll.
        QTRY_VERIFY(sideways->maximum() > 200);
        // The 40-pixel N column from the top of the table, title included, down to the bottom of
        // the rows.
        const QRect numberColumn(0, 0, 40, g->viewport()->geometry().bottom()); // title and rows
        const QImage before = g->grab(numberColumn).toImage();
        const int mnemonicLeft = g->visualItemRect(g->item(0, 11)).left();

        sideways->setValue(sideways->maximum());
        QTRY_VERIFY(g->visualItemRect(g->item(0, 11)).left() < mnemonicLeft); // it did scroll
        // The same pixels after scrolling fully sideways show that the N column did not move.
        QCOMPARE(g->grab(numberColumn).toImage(), before);
        // Column 1 cannot hide under it: making it current brings it out.
        g->setCurrentCell(0, 11);
        g->setCurrentCell(0, 1);
        QTRY_VERIFY(g->visualItemRect(g->item(0, 1)).left() >= 40);

        // A vertical scroll to row 100 must carry the number column along with the rows.
        g->verticalScrollBar()->setValue(100);
        QTRY_VERIFY(g->rowAt(0) >= 100);
        // The number column is drawn by a child view named FixedColumn, whose top and bottom rows
        // must match the table's.
        auto *fixed = g->findChild<QTableView *>(QStringLiteral("FixedColumn"));
        QVERIFY(fixed);
        QCOMPARE(fixed->rowAt(0), g->rowAt(0));
        QCOMPARE(fixed->rowAt(fixed->viewport()->height() - 1), g->rowAt(g->viewport()->height() - 1));
        // A click on a number there selects its row, as on the table.
        const int row = g->rowAt(0) + 2;
        QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {}, fixed->visualRect(fixed->model()->index(row, 0)).center());
        QCOMPARE(g->currentRow(), row);
        // A click in the fixed column selects the whole table row; column 5 is checked as a
        // sample.
        QVERIFY(g->item(row, 5)->isSelected());
    }

    void keyboardMovesSkipTheNumberColumn_data()
    {
        QTest::addColumn<int>("hardwareType");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("fromRow"); // rows as the user sees them
        QTest::addColumn<int>("fromColumn");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<int>("toColumn");
        // Each row is hardware type, key, modifiers, start cell and end cell; column 0 is never
        // reached.
        const int none = Qt::NoModifier, shift = Qt::ShiftModifier;
        QTest::newRow("Tab to the next column") << 1 << int(Qt::Key_Tab) << none << 1 << 1 << 1 << 2;
        // Tab from the last column wraps to column 1 of the next row.
        QTest::newRow("Tab from the last column") << 1 << int(Qt::Key_Tab) << none << 3 << 11 << 4 << 1;
        // With hardware type 0, Tab from column 5 skips hidden columns 6 and 7.
        QTest::newRow("Tab over hidden columns") << 0 << int(Qt::Key_Tab) << none << 3 << 5 << 3 << 8;
        // Shift+Tab from column 1 goes back to column 11 of the row above.
        QTest::newRow("Shift+Tab from column 1") << 1 << int(Qt::Key_Tab) << shift << 4 << 1 << 3 << 11;
        QTest::newRow("Shift+Tab from column 1, hidden columns") << 0 << int(Qt::Key_Tab) << shift << 4 << 1 << 3 << 11;
        // Left in column 1 stays there instead of entering the number column, and Home goes to
        // column 1.
        QTest::newRow("Left in column 1") << 1 << int(Qt::Key_Left) << none << 5 << 1 << 5 << 1;
        QTest::newRow("Home") << 1 << int(Qt::Key_Home) << none << 5 << 7 << 5 << 1;
    }

    void keyboardMovesSkipTheNumberColumn()
    {
        QFETCH(int, hardwareType);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, fromRow);
        QFETCH(int, fromColumn);
        QFETCH(int, toRow);
        QFETCH(int, toColumn);
        testsupport::writeAll(appState().File_ParGen, QByteArray("<Par_Gen><Hardware_Type>")
                                                          + QByteArray::number(hardwareType) + "</Hardware_Type></Par_Gen>");
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTableWidget *g = d.ACG_Modbus_Read;
        g->setFocus();
        g->setCurrentCell(fromRow - 1, fromColumn);
        QTest::keyClick(g, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(g->currentRow() + 1, toRow);
        QCOMPARE(g->currentColumn(), toColumn);
    }

    void titleDoubleClickFitsTheColumn()
    {
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTableWidget *g = d.ACG_Modbus_Read;
        // 120 W's are far wider than the 240-pixel Mnemonic column.
        setGridCell(g, 1, 11, QString(120, QLatin1Char('W')));
        QHeaderView *header = g->horizontalHeader();
        // 20 pixels into the title of column 11, so the double click hits the title and not a
        // border between sections.
        const QPoint onTitle(header->sectionViewportPosition(11) + 20, header->height() / 2);
        const QPoint onCell = g->visualItemRect(g->item(0, 11)).center();

        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, onTitle);
        // With En_DblClick_AutoSize off, a title double click leaves the width unchanged.
        QCOMPARE(g->columnWidth(11), 240); // option off

        appState().En_DblClick_AutoSize = true;
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, onCell);
        QCOMPARE(g->columnWidth(11), 240); // a rule cell never resizes
        // Closes the editor the cell double click may have opened, so it does not take the next
        // clicks.
        if (QWidget *editor = g->viewport()->findChild<QLineEdit *>())
            QTest::keyClick(editor, Qt::Key_Escape);

        // With the option on, a title double click widens the column at least to the text's width.
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, onTitle);
        QVERIFY2(g->columnWidth(11) > 240, qPrintable(QString::number(g->columnWidth(11))));
        QVERIFY(g->columnWidth(11) >= g->fontMetrics().horizontalAdvance(QString(120, QLatin1Char('W')))); 
    }

    void wideCellTextShowsAsHint()
    {
        TFSetAccess &d = *m_dialog;
        QVERIFY(d.FormShow());
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTableWidget *g = d.ACG_Modbus_Read;
        const QString wide = QStringLiteral("Temperatur Kessel 3 oben links, Fühler B");
        setGridCell(g, 1, 2, wide);     // Slave ID: 60 pixels wide
        setGridCell(g, 2, 11, QStringLiteral("kurz"));
        // Sends a tooltip help event straight to the viewport at the cell's centre and returns the
        // tip's text if one is shown.
        auto hintAt = [g](int row, int column) {
            const QPoint at = g->visualItemRect(g->item(row - 1, column)).center();
            QHelpEvent help(QEvent::ToolTip, at, g->viewport()->mapToGlobal(at));
            QApplication::sendEvent(g->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // The text is wider than the 60-pixel Slave ID column, so the whole text is shown as a
        // hint.
        QCOMPARE(hintAt(1, 2), wide);
        // The tip is hidden and the slot waits for that, so the next query cannot see the old tip.
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        // A text that fits its column shows no hint.
        QCOMPARE(hintAt(2, 11), QString());
    }

    void languageChange()
    {
        TFSetAccess &d = *m_dialog;
        AppState &s = appState();
        // The catalogue is copied and restored right after Set_Lang, so later slots see the
        // original texts; the checks that follow show that Set_Lang put the texts into the widgets
        // at once.
        const TextCatalogue saved = s.Text;
        s.Text.setText(600, QStringLiteral("Modbus-Zugriff"));
        s.Text.setText(614, QStringLiteral("Lesen"));
        s.Text.setText(627, QStringLiteral("Beschreibung"));
        s.Text.setText(690, QStringLiteral("F15/F16 erzwingen"));
        s.Text.setText(654, QStringLiteral("Beschreibung der Regel"));
        d.Set_Lang();
        s.Text = saved;
        QCOMPARE(d.windowTitle(), QStringLiteral("Modbus-Zugriff"));
        QCOMPARE(d.PageControl1->tabText(0), QStringLiteral("Lesen"));
        // The checks show where the texts went: text 627 to the read Mnemonic title, 690 to the
        // write column 13 title, 654 to the Mnemonic title's hint.
        QCOMPARE(d.ACG_Modbus_Read->horizontalHeaderItem(11)->text(), QStringLiteral("Beschreibung"));
        QCOMPARE(d.ACG_Modbus_Write->horizontalHeaderItem(13)->text(), QStringLiteral("F15/F16 erzwingen"));
        QCOMPARE(d.ACG_Modbus_Read->horizontalHeaderItem(11)->toolTip(), QStringLiteral("Beschreibung der Regel"));
    }

    // Not a check: leaves pictures of the dialog for a person to look at
    // when SINTARO_SCREENSHOT_DIR names a folder.
    void screenshot()
    {
        // Without the variable, the slot is skipped and counts as neither passed nor failed.
        const QString folder = qEnvironmentVariable("SINTARO_SCREENSHOT_DIR");
        if (folder.isEmpty())
            QSKIP("SINTARO_SCREENSHOT_DIR is not set");
        // One set of pictures for each hardware type: type 1 shows all columns, type 0 hides some.
        for (int hw : {1, 0}) {
            testsupport::writeAll(appState().File_ParGen,
                                  QByteArray("<Par_Gen><Hardware_Type>") + QByteArray::number(hw) + "</Hardware_Type></Par_Gen>");
            // QFile::copy does not overwrite an existing file, so the old sdo.xml is removed
            // first.
            QFile::remove(appState().File_Sdo);
            QFile::copy(fixture(QStringLiteral("sdo_valid_rules.xml")), appState().File_Sdo);
            TFSetAccess &d = *m_dialog;
            QVERIFY(d.FormShow());
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            d.ACG_Modbus_Read->setCurrentCell(1, 2);
            // A short wait lets the change of cell be painted before the grab.
            QTest::qWait(50);
            QVERIFY(d.grab().save(folder + QStringLiteral("/set_access_read_hw%1.png").arg(hw)));
            d.PageControl1->setCurrentIndex(1);
            QTest::qWait(50);
            QVERIFY(d.grab().save(folder + QStringLiteral("/set_access_write_hw%1.png").arg(hw)));
            d.PageControl1->setCurrentIndex(0);
            d.ACG_Modbus_Read->setCurrentCell(3, 3);
            // Opens the drop-down editor on the Type cell of row 4 for a picture of editing.
            d.ACG_Modbus_Read->editItem(d.ACG_Modbus_Read->item(3, 3));
            QTest::qWait(50);
            QVERIFY(d.grab().save(folder + QStringLiteral("/set_access_editing_hw%1.png").arg(hw)));
            d.hide();
        }
    }

private:
    // Opened in init and closed in cleanup; messages() records the kinds and texts shown and holds
    // the queued answers.
    testsupport::EditorWorkspace m_ws;
    // Owned here, so cleanup can destroy the dialog before the workspace closes.
    std::unique_ptr<TFSetAccess> m_dialog;
};

SINTARO_TEST_MAIN(TestAccessRulesDialog)
#include "tst_access_rules_dialog.moc"
