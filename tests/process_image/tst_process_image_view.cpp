// The rule editor's process-image tab, driven through its widgets under the
// offscreen platform: it follows the tables as they are edited, names the
// rules of a cell in its hint, shows their rows in the cells and a colour
// legend, outlines the selected rule, and a click selects the rule's row.
// OK with conflicting read rules asks first.
#include "EditorWorkspace.h"
#include "TestSupport.h"

#include "access_rules/USetAccess.h"
#include "process_image/ProcessImageView.h"
#include "state/AppState.h"
#include "widgets/UComon.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace sintaro;

namespace {

// Input area 16 bytes, output area 8. Read rule 1 takes bytes 0 to 3, read
// rule 2 bytes 8 and 9; write rule 1 bytes 0 and 1, write rule 2 bit 0 of
// byte 4 (hardware without Ethernet: no start bit).
const QByteArray kParGen = "<Par_Gen><Hardware_Type>0</Hardware_Type><Profi_NB_IN>16</Profi_NB_IN>"
                           "<Profi_NB_OUT>8</Profi_NB_OUT></Par_Gen>";
const QByteArray kSdo =
    "<Serial_to_ProfiBus><ProfiBUS_IN>"
    "<row Enable=\"Y\" Slave_ID=\"1\" Type=\"Holding Register\" Address_Mod=\"0\" NPoint=\"2\" Address_Profi=\"0\" "
    "Mnemonic=\"Levels\"/>"
    "<row Enable=\"Y\" Slave_ID=\"2\" Type=\"Input Register\" Address_Mod=\"0\" NPoint=\"1\" Address_Profi=\"8\" "
    "Mnemonic=\"Flow\"/>"
    "</ProfiBUS_IN><ProfiBUS_OUT>"
    "<row Enable=\"Y\" Slave_ID=\"1\" Type=\"Holding Register\" Address_Mod=\"10\" NPoint=\"1\" Address_Profi=\"0\"/>"
    "<row Enable=\"Y\" Slave_ID=\"3\" Type=\"Coil Status\" Address_Mod=\"0\" NPoint=\"1\" Address_Profi=\"4\" "
    "Mnemonic=\"Pump\"/>"
    "</ProfiBUS_OUT></Serial_to_ProfiBus>";

// A point well inside a cell, away from the byte number drawn in its middle.
QPoint cornerOf(const QRect &cell)
{
    return cell.topLeft() + QPoint(3, 3);
}

QColor pixel(QWidget *canvas, const QPoint &at)
{
    return canvas->grab().toImage().pixelColor(at);
}

// True when the box around `anchor` (a text's baseline centre) holds a dark
// pixel: the text was drawn there.
bool darkTextAt(const QImage &image, const QPointF &anchor)
{
    for (int y = int(anchor.y()) - 8; y <= int(anchor.y()); ++y) {
        for (int x = int(anchor.x()) - 8; x <= int(anchor.x()) + 8; ++x) {
            if (image.pixelColor(x, y).lightness() < 90)
                return true;
        }
    }
    return false;
}

// Types a new value into a cell of a grid, as a user does.
void typeInto(QTableWidget *g, int row, int column, const QString &text)
{
    g->setFocus();
    g->setCurrentCell(row, column);
    g->editItem(g->item(row, column));
    auto *editor = g->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

} // namespace

class TestProcessImageView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::EditorWorkspace::loadTexts();
    }

    void init()
    {
        QVERIFY(m_ws.open());
        AppState &s = appState();
        testsupport::writeAll(s.File_ParGen, kParGen);
        testsupport::writeAll(s.File_Sdo, kSdo);
        m_dialog.reset(new TFSetAccess);
        QVERIFY(m_dialog->FormShow());
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }

    void cleanup()
    {
        m_dialog.reset();
        m_ws.close();
    }

    void tabAndTexts()
    {
        TFSetAccess &d = *m_dialog;
        // The map is the third tab, before the line's frames.
        QCOMPARE(d.PageControl1->count(), 4);
        QCOMPARE(d.PageControl1->widget(2)->objectName(), QStringLiteral("TS_Process_Image"));
        QCOMPARE(d.PageControl1->widget(3)->objectName(), QStringLiteral("TS_Trial_Line"));
        QCOMPARE(d.PageControl1->tabText(2), QStringLiteral("Process Image"));
        d.PageControl1->setCurrentWidget(d.TS_Process_Image);
        // No row operation while the map shows; OK and Cancel stay.
        QVERIFY(!d.Btn_DelRow->isEnabled());
        QVERIFY(!d.Btn_PasteRow->isEnabled());
        QVERIFY(d.Btn_OK->isEnabled());
        ProcessImageView *view = d.Process_Image_View;
        QTRY_COMPARE(view->map().input.rules.size(), 2);
        QCOMPARE(view->cellHint(ProcessArea::Input, 2),
                 QStringLiteral("Byte 2\nRead row 1: Byte 0 to 3 \u2013 Holding Register, Slave ID 1, Levels"));
        QCOMPARE(view->cellHint(ProcessArea::Input, 5), QStringLiteral("Byte 5\nUnused"));
        QCOMPARE(view->cellHint(ProcessArea::Output, 4),
                 QStringLiteral("Byte 4\nWrite row 2: Byte 4, Bit 0 \u2013 Coil Status, Slave ID 3, Pump"));
        d.PageControl1->setCurrentWidget(d.TS_Modbus_Write);
        QVERIFY(d.Btn_DelRow->isEnabled());
    }

    // The user types a larger NPoint into read rule 1: before OK, the map
    // fills bytes 4 to 9 and shows the conflict with read rule 2.
    void editingARuleChangesTheView()
    {
        TFSetAccess &d = *m_dialog;
        ProcessImageView *view = d.Process_Image_View;
        QWidget *canvas = view->canvas();
        QTRY_COMPARE(view->map().input.rules.size(), 2);
        const QPoint byte5 = cornerOf(view->cellRect(ProcessArea::Input, 5));
        QCOMPARE(pixel(canvas, byte5), QColor(Qt::white));
        QCOMPARE(pixel(canvas, cornerOf(view->cellRect(ProcessArea::Input, 1))), QColor(mapRuleColour(0)));
        QVERIFY(view->map().input.conflicts.isEmpty());

        typeInto(d.ACG_Modbus_Read, 0, TFSetAccess::fieldColumn(RuleTableKind::Read, RuleField::NPoint),
                 QStringLiteral("5"));

        QTRY_COMPARE(view->map().input.conflicts.size(), 1);
        QCOMPARE(view->map().input.conflicts[0].span, (BitSpan{64, 79}));
        QCOMPARE(pixel(canvas, byte5), QColor(mapRuleColour(0)));
        // The conflict's cells are hatched red over the rules' colours.
        const QImage image = canvas->grab().toImage();
        const QRect byte8 = view->cellRect(ProcessArea::Input, 8);
        bool red = false;
        for (int x = byte8.left() + 3; x < byte8.right() - 3 && !red; ++x)
            red = image.pixelColor(x, byte8.top() + 6) == QColor(QLatin1String(kMapConflictColour));
        QVERIFY(red);
        QVERIFY(view->cellHint(ProcessArea::Input, 8).endsWith(
            QStringLiteral("Conflict: Byte 8 to 9 (Read row 1, Read row 2)")));
        // Each cell names the rows that fill it.
        QCOMPARE(view->cells(ProcessArea::Input).cells[5].rowText.text, QStringLiteral("1"));
        QCOMPARE(view->cells(ProcessArea::Input).cells[8].rowText.text, QStringLiteral("1/2"));
        // Nothing reaches sdo.xml before OK.
        QCOMPARE(testsupport::readAll(appState().File_Sdo), kSdo);
    }

    void clickingACellSelectsItsRow_data()
    {
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("row");
        QTest::newRow("read rule 2") << int(ProcessArea::Input) << 9 << "TS_Modbus_Read" << "ACG_Modbus_Read" << 1;
        QTest::newRow("write rule 2, its one bit") << int(ProcessArea::Output) << 4 << "TS_Modbus_Write"
                                                   << "ACG_Modbus_Write" << 1;
        QTest::newRow("write rule 1") << int(ProcessArea::Output) << 1 << "TS_Modbus_Write" << "ACG_Modbus_Write" << 0;
    }

    void clickingACellSelectsItsRow()
    {
        QFETCH(int, area);
        QFETCH(int, byte);
        QFETCH(QString, page);
        QFETCH(QString, grid);
        QFETCH(int, row);
        TFSetAccess &d = *m_dialog;
        d.PageControl1->setCurrentWidget(d.TS_Process_Image);
        ProcessImageView *view = d.Process_Image_View;
        QTRY_COMPARE(view->map().output.rules.size(), 2);
        const QRect cell = view->cellRect(ProcessArea(area), byte);
        view->ensureVisible(cell.center().x(), cell.center().y());
        QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, cornerOf(cell));
        QCOMPARE(d.PageControl1->currentWidget()->objectName(), page);
        auto *g = d.findChild<QTableWidget *>(grid);
        QCOMPARE(g->currentRow(), row);
        for (int c = 0; c < g->columnCount(); ++c)
            QVERIFY(g->item(row, c)->isSelected());
        for (const QTableWidgetItem *item : g->selectedItems())
            QCOMPARE(item->row(), row);
    }

    // Every filled cell shows its byte and the row of its rule; an unused
    // one only its byte.
    void cellsShowTheirRows_data()
    {
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("rows");
        QTest::newRow("read rule 1") << int(ProcessArea::Input) << 3 << "1";
        QTest::newRow("read rule 2") << int(ProcessArea::Input) << 9 << "2";
        QTest::newRow("unused input byte") << int(ProcessArea::Input) << 12 << "";
        QTest::newRow("write rule 2, one bit") << int(ProcessArea::Output) << 4 << "2";
        QTest::newRow("write rule 1") << int(ProcessArea::Output) << 0 << "1";
    }
    void cellsShowTheirRows()
    {
        QFETCH(int, area);
        QFETCH(int, byte);
        QFETCH(QString, rows);
        TFSetAccess &d = *m_dialog;
        d.PageControl1->setCurrentWidget(d.TS_Process_Image);
        ProcessImageView *view = d.Process_Image_View;
        QTRY_COMPARE(view->map().output.rules.size(), 2);
        const MapCell &cell = view->cells(ProcessArea(area)).cells[byte];
        QCOMPARE(cell.rowText.text, rows);
        QCOMPARE(cell.byteText.text, QString::number(byte));
        const QImage image = view->canvas()->grab().toImage();
        const QPoint origin = view->cellRect(ProcessArea(area), byte).topLeft() - cell.rect.topLeft().toPoint();
        QVERIFY(darkTextAt(image, cell.byteText.anchor + origin));
        if (!rows.isEmpty())
            QVERIFY(darkTextAt(image, cell.rowText.anchor + origin));
    }

    // The legend under each area: one row per rule, led by a swatch in the
    // rule's colour, below the area's cells.
    void legendShowsEachRulesColour()
    {
        TFSetAccess &d = *m_dialog;
        d.PageControl1->setCurrentWidget(d.TS_Process_Image);
        ProcessImageView *view = d.Process_Image_View;
        QTRY_COMPARE(view->map().output.rules.size(), 2);
        const QImage image = view->canvas()->grab().toImage();
        for (ProcessArea area : {ProcessArea::Input, ProcessArea::Output}) {
            const QRect lastCell = view->cellRect(area, view->map().area(area).size - 1);
            for (int rule = 0; rule < 2; ++rule) {
                const QRect swatch = view->legendSwatchRect(area, rule);
                QVERIFY(!swatch.isEmpty());
                QVERIFY(swatch.top() > lastCell.bottom());
                QCOMPARE(image.pixelColor(swatch.center()), QColor(mapRuleColour(rule)));
            }
            QVERIFY(view->legendSwatchRect(area, 2).isEmpty());
        }
    }

    // The rule in the table's current row is outlined dark outside and
    // light inside, so that the outline shows on every colour, on white
    // bits and on the conflict's hatch.
    void outlineOfTheSelectedRule_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("cells");
        QTest::newRow("read rule 1, four bytes, blue") << int(RuleTableKind::Read) << 0 << 4;
        QTest::newRow("read rule 2, two bytes, yellow") << int(RuleTableKind::Read) << 1 << 2;
        QTest::newRow("write rule 1, two bytes, blue") << int(RuleTableKind::Write) << 0 << 2;
        QTest::newRow("write rule 2, one bit") << int(RuleTableKind::Write) << 1 << 1;
    }
    void outlineOfTheSelectedRule()
    {
        QFETCH(int, table);
        QFETCH(int, row);
        QFETCH(int, cells);
        TFSetAccess &d = *m_dialog;
        ProcessImageView *view = d.Process_Image_View;
        QTableWidget *g = d.grid(RuleTableKind(table));
        d.PageControl1->setCurrentWidget(RuleTableKind(table) == RuleTableKind::Read ? d.TS_Modbus_Read
                                                                                     : d.TS_Modbus_Write);
        g->setCurrentCell(row + 1, 1);
        g->setCurrentCell(row, 1);
        d.PageControl1->setCurrentWidget(d.TS_Process_Image);
        QTRY_COMPARE(view->outline().size(), cells);
        const QImage image = view->canvas()->grab().toImage();
        for (const QRectF &r : view->outline()) {
            const int y = int(r.center().y());
            QCOMPARE(image.pixelColor(int(r.left()), y), QColor(QLatin1String(cellstyle::kOutlineOuterColour)));
            QCOMPARE(image.pixelColor(int(r.left()) + 2, y), QColor(QLatin1String(cellstyle::kOutlineInnerColour)));
            QCOMPARE(image.pixelColor(int(std::ceil(r.right())), y),
                     QColor(QLatin1String(cellstyle::kOutlineOuterColour)));
        }
        // Another row: the outline follows.
        d.PageControl1->setCurrentWidget(d.TS_Modbus_Read);
        d.ACG_Modbus_Read->setCurrentCell(5, 1);
        QVERIFY(view->outline().isEmpty());
    }

    // The first time the map shows, the dialog grows until both areas'
    // cells are in sight; later sizes are the user's.
    void firstSizeShowsBothAreas()
    {
        TFSetAccess &d = *m_dialog;
        ProcessImageView *view = d.Process_Image_View;
        const int tablesHeight = d.height();
        d.PageControl1->setCurrentWidget(d.TS_Process_Image);
        QTRY_COMPARE(view->map().output.rules.size(), 2);
        QTRY_VERIFY(d.height() > tablesHeight);
        QApplication::processEvents();
        const QRect viewport = view->viewport()->rect();
        for (ProcessArea area : {ProcessArea::Input, ProcessArea::Output}) {
            const QRect last = view->cellRect(area, view->map().area(area).size - 1);
            const QRect first = view->cellRect(area, 0);
            QVERIFY(viewport.contains(view->canvas()->mapTo(view->viewport(), first.topLeft())));
            QVERIFY(viewport.contains(view->canvas()->mapTo(view->viewport(), last.bottomRight())));
        }
        // Made smaller by the user, it stays so while the dialog is open.
        d.resize(d.width(), tablesHeight);
        d.PageControl1->setCurrentWidget(d.TS_Modbus_Read);
        d.PageControl1->setCurrentWidget(d.TS_Process_Image);
        QApplication::processEvents();
        QCOMPARE(d.height(), tablesHeight);
    }

    // OK while read rules share input bytes asks, with No as the default:
    // No goes back to the tables and writes nothing, Yes saves. Without a
    // conflict nothing is asked.
    void okWithConflictsAsks_data()
    {
        QTest::addColumn<QString>("nPoint");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("saved");
        QTest::newRow("conflict, No") << "5" << QList<bool>{false} << true << false;
        QTest::newRow("conflict, Yes") << "5" << QList<bool>{true} << true << true;
        QTest::newRow("no conflict") << "3" << QList<bool>{} << false << true;
    }
    void okWithConflictsAsks()
    {
        QFETCH(QString, nPoint);
        QFETCH(QList<bool>, answers);
        QFETCH(bool, asked);
        QFETCH(bool, saved);
        TFSetAccess &d = *m_dialog;
        typeInto(d.ACG_Modbus_Read, 0, TFSetAccess::fieldColumn(RuleTableKind::Read, RuleField::NPoint), nPoint);
        m_ws.messages().answers = answers;
        QTest::mouseClick(d.Btn_OK, Qt::LeftButton);
        if (asked) {
            QCOMPARE(m_ws.messages().kinds, QStringList{QStringLiteral("confirm-default-no")});
            QCOMPARE(m_ws.messages().texts.first(),
                     QStringLiteral("Read rules fill the same PROFIBUS input bytes:\n\n"
                                    "Conflict: Byte 8 to 9 (Read row 1, Read row 2)\n\n"
                                    "Save the rules all the same?"));
        } else {
            QCOMPARE(m_ws.messages().kinds, QStringList());
        }
        const QByteArray file = testsupport::readAll(appState().File_Sdo);
        if (saved) {
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QVERIFY(!d.isVisible());
            QVERIFY(file.contains("NPoint=\"" + nPoint.toLatin1() + "\""));
        } else {
            QVERIFY(d.isVisible());
            QCOMPARE(file, kSdo);
            QCOMPARE(gridCell(d.ACG_Modbus_Read, 1, TFSetAccess::fieldColumn(RuleTableKind::Read, RuleField::NPoint)),
                     nPoint);
        }
    }

    // An unused cell asks for nothing.
    // Answers' bytes merged into the live bytes: a rule changes only the
    // bits it owns, so two bit rules can share a byte.
    void liveBytesMerge_data()
    {
        QTest::addColumn<int>("firstBit");
        QTest::addColumn<int>("lastBit");
        QTest::addColumn<int>("first");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected"); // byte:value pairs after merging into {2: 0xFF, 3: 0x0F}
        // Two registers at byte 2: both bytes replaced, byte 3 whole.
        QTest::newRow("registers") << 16 << 47 << 2 << QByteArray::fromHex("01020304") << "2:01 3:02 4:03 5:04";
        // Three coils at byte 2, bits 5 to 7, values 0 1 0: bits 0 to 4 keep their ones.
        QTest::newRow("bits in a shared byte") << 21 << 23 << 2 << QByteArray::fromHex("40") << "2:5f 3:0f";
        // Bits 6 of byte 3 to 1 of byte 4, all set.
        QTest::newRow("bits across two bytes") << 30 << 33 << 3 << QByteArray::fromHex("c003") << "2:ff 3:cf 4:03";
        // Bytes outside the rule's span change nothing.
        QTest::newRow("outside the span") << 24 << 31 << 2 << QByteArray::fromHex("0011") << "2:ff 3:11";
    }

    void liveBytesMerge()
    {
        QFETCH(int, firstBit);
        QFETCH(int, lastBit);
        QFETCH(int, first);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QMap<int, quint8> live{{2, 0xFF}, {3, 0x0F}};
        mergeLiveBytes(live, BitSpan{firstBit, lastBit}, first, bytes);
        QStringList got;
        for (auto it = live.cbegin(); it != live.cend(); ++it)
            got << QStringLiteral("%1:%2").arg(it.key()).arg(it.value(), 2, 16, QLatin1Char('0'));
        QCOMPARE(got.join(QLatin1Char(' ')), expected);
    }

    // Live values show in their input cells in place of the rows, stay
    // while the tables change, and go when cleared; the report's cells never
    // carry them.
    void liveBytesInTheCells()
    {
        TFSetAccess &d = *m_dialog;
        ProcessImageView *view = d.Process_Image_View;
        d.PageControl1->setCurrentWidget(d.TS_Process_Image);
        QTRY_COMPARE(view->map().input.rules.size(), 2);
        QWidget *canvas = view->canvas();
        const QRect byte1 = view->cellRect(ProcessArea::Input, 1);
        // The row text's place: a white box appears behind the value.
        const QPoint backing(byte1.center().x() - 8, byte1.top() + 26 - 10);
        QCOMPARE(pixel(canvas, backing), QColor(mapRuleColour(0)));
        view->setLiveBytes({{1, 0xA5}});
        QCOMPARE(view->liveByteText(1), QStringLiteral("A5"));
        QCOMPARE(pixel(canvas, backing), QColor(Qt::white));
        typeInto(d.ACG_Modbus_Read, 0, TFSetAccess::fieldColumn(RuleTableKind::Read, RuleField::NPoint),
                 QStringLiteral("3"));
        QTRY_COMPARE(view->map().input.rules[0].span, (BitSpan{0, 47}));
        QCOMPARE(view->liveByteText(1), QStringLiteral("A5"));
        QCOMPARE(view->cells(ProcessArea::Input).cells[1].rowText.text, QStringLiteral("1"));
        view->clearLiveBytes();
        QCOMPARE(view->liveByteText(1), QString());
        QCOMPARE(pixel(canvas, backing), QColor(mapRuleColour(0)));
    }

    void clickingAnUnusedCellChangesNothing()
    {
        TFSetAccess &d = *m_dialog;
        d.PageControl1->setCurrentWidget(d.TS_Process_Image);
        ProcessImageView *view = d.Process_Image_View;
        QTRY_COMPARE(view->map().input.rules.size(), 2);
        QSignalSpy clicked(view, &ProcessImageView::ruleClicked);
        QTest::mouseClick(view->canvas(), Qt::LeftButton, {}, cornerOf(view->cellRect(ProcessArea::Input, 12)));
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(d.PageControl1->currentWidget(), d.TS_Process_Image);
    }

private:
    testsupport::EditorWorkspace m_ws;
    std::unique_ptr<TFSetAccess> m_dialog;
};

SINTARO_TEST_MAIN(TestProcessImageView)
#include "tst_process_image_view.moc"
