// The rule editor's process-image tab, driven through its widgets under the
// offscreen platform: it follows the tables as they are edited, names the
// rules of a cell in its hint, and a click selects the rule's row.
#include "RecordingMessages.h"
#include "TestSupport.h"

#include "access_rules/USetAccess.h"
#include "process_image/ProcessImageView.h"
#include "shell/AppState.h"
#include "widgets/UComon.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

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

} // namespace

class TestProcessImageView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppState &s = appState();
        s.Text.Load_Default_Texts();
        s.SW_Code = QStringLiteral("CF40920");
    }

    void init()
    {
        m_project.reset(new QTemporaryDir);
        AppState &s = appState();
        s.Proj_Path = m_project->path();
        s.Set_Files();
        s.En_Jump_Table = false;
        testsupport::writeAll(s.File_ParGen, kParGen);
        testsupport::writeAll(s.File_Sdo, kSdo);
        m_messages.reset(new testsupport::RecordingMessages);
        m_dialog.reset(new TFSetAccess);
        QVERIFY(m_dialog->FormShow());
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }

    void cleanup()
    {
        m_dialog.reset();
        m_messages.reset();
        m_project.reset();
    }

    void tabAndTexts()
    {
        TFSetAccess &d = *m_dialog;
        QCOMPARE(d.PageControl1->count(), 3);
        QCOMPARE(d.PageControl1->widget(2)->objectName(), QStringLiteral("TS_Process_Image"));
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

        QTableWidget *g = d.ACG_Modbus_Read;
        const int nPoint = TFSetAccess::fieldColumn(RuleTableKind::Read, RuleField::NPoint);
        g->setFocus();
        g->setCurrentCell(0, nPoint);
        g->editItem(g->item(0, nPoint));
        auto *editor = g->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("5"));
        QTest::keyClick(editor, Qt::Key_Return);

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

    // An unused cell asks for nothing.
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
    std::unique_ptr<QTemporaryDir> m_project;
    std::unique_ptr<testsupport::RecordingMessages> m_messages;
    std::unique_ptr<TFSetAccess> m_dialog;
};

SINTARO_TEST_MAIN(TestProcessImageView)
#include "tst_process_image_view.moc"
