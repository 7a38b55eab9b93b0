// Trying the rules from the rule table editor, against simulated Modbus
// slaves on a real pseudo-terminal pair, with the real dialog offscreen.
#include "../modbus_trial/ScriptSlave.h"
#include "../modbus_trial/SlaveSim.h"
#include "EditorWorkspace.h"
#include "TestSupport.h"

#include "access_rules/USetAccess.h"
#include "text/LanguageFile.h"
#include "modbus_trial/TrialRunner.h"
#include "process_image/ProcessImageView.h"
#include "state/AppState.h"
#include "widgets/SerialPortList.h"
#include "widgets/UComon.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace sintaro;
using testsupport::RecordingMessages;

namespace {

// Slave 1: three holding registers at 0 and one at 100; slave 2: ten coils.
// Slave 9 is absent; input register 50 of slave 1 does not exist.
const QByteArray kSlaves = R"({"slaves": {
    "1": {"holding": {"0": [258, 772, 1286], "100": 7}},
    "2": {"coils": {"0": [1, 0, 1, 1, 0, 0, 1, 0, 1, 1]}}}})";

// A project on 19200 baud, RTU, no parity (a pseudo-terminal refuses
// parity), hardware with Ethernet (so that Start Bit counts), 16 bytes in.
QByteArray parGen(int timeoutMs, int cycleDelayMs)
{
    return QStringLiteral("<Par_Gen><Hardware_Type>1</Hardware_Type><Ser_Baud>4</Ser_Baud><Ser_Par>0</Ser_Par>"
                          "<Ser_StopBits>0</Ser_StopBits><Ser_DataBits>1</Ser_DataBits><Ser_TO>%1</Ser_TO>"
                          "<Ser_CD>%2</Ser_CD><Ser_Prot>0</Ser_Prot><Profi_NB_IN>16</Profi_NB_IN>"
                          "<Profi_NB_OUT>8</Profi_NB_OUT></Par_Gen>")
        .arg(timeoutMs)
        .arg(cycleDelayMs)
        .toUtf8();
}

// Read table: Enable, Slave ID, Type, Address, NPoint, Poll Time, Max
// Error, Position, Start Bit, Swap, Mnemonic.
QStringList readRule(const QString &slave, const QString &type, const QString &address, const QString &points,
                     const QString &position, const QString &startBit, const QString &swap)
{
    return {QStringLiteral("Y"), slave, type, address, points, QStringLiteral("1000"), QStringLiteral("0"),
            position, startBit, swap, QString()};
}

// Write table: Enable, Slave ID, Type, Address, NPoint, Poll Time, On
// Change, On CMD, Max Error, Position, Start Bit, Swap, Force F15/F16,
// Mnemonic.
QStringList writeRule(const QString &slave, const QString &type, const QString &address, const QString &points,
                      const QString &position)
{
    return {QStringLiteral("Y"), slave, type, address, points, QStringLiteral("0"), QStringLiteral("Y"),
            QStringLiteral("N"), QStringLiteral("0"), position, QStringLiteral("0"), QStringLiteral("N"),
            QStringLiteral("N"), QString()};
}

void setRow(QTableWidget *g, int row, const QStringList &texts)
{
    for (int c = 1; c < g->columnCount(); ++c)
        setGridCell(g, row, c, texts.value(c - 1));
}

QColor numberColour(QTableWidget *g, int row)
{
    return g->item(row - 1, 0)->background().color();
}

// A second master on the same port: it opens only once the editor has let go.
bool portOpensAgain(const QString &path, QString *error)
{
    trial::TrialRunner other;
    trial::LineSettings settings;
    settings.baudRate = 19200;
    return other.open(path, settings, error);
}

} // namespace

class TestTrialWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        testsupport::EditorWorkspace::loadTexts();
    }

    void init()
    {
        QVERIFY(m_ws.open());
    }

    void cleanup()
    {
        m_dialog.reset();
        m_ws.close();
    }

    // One pass fills every rule's row: answered, refused, silent; the map
    // shows the input bytes the answers fill; an edit reaches the next pass;
    // Stop clears the live bytes and keeps the results.
    void tryFillsRowsAndLiveBytes()
    {
        SlaveSim sim(kSlaves, {QStringLiteral("rtu"), 19200, 0});
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        openEditor(parGen(150, 5), sim.masterPort());
        QTableWidget *read = m_dialog->ACG_Modbus_Read;
        QTableWidget *write = m_dialog->ACG_Modbus_Write;
        setRow(read, 1, readRule("1", "Holding Register", "0", "2", "0", "0", "N"));
        setRow(read, 2, readRule("1", "Holding Register", "0", "1", "4", "0", "Y"));
        setRow(read, 3, readRule("2", "Coil Status", "0", "10", "6", "3", "N"));
        setRow(read, 4, readRule("1", "Input Register", "50", "1", "10", "0", "N"));
        setRow(read, 5, readRule("9", "Holding Register", "0", "1", "12", "0", "N"));
        setRow(write, 1, writeRule("1", "Holding Register", "100", "1", "0"));
        const QSize size = m_dialog->size();

        QTest::mouseClick(m_dialog->Btn_Try, Qt::LeftButton);
        QCOMPARE(m_ws.messages().texts, QStringList());
        QVERIFY(m_dialog->isTrying());
        QCOMPARE(m_dialog->Btn_Try->text(), QStringLiteral("Stop"));
        QVERIFY(!m_dialog->CB_Trial_Port->isEnabled());
        QVERIFY(m_dialog->P_Trial->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->trialPasses() >= 1, 10000);
        // The panel under the tabs takes room from the tables, not from the screen.
        QCOMPARE(m_dialog->size(), size);

        // Registers high byte first; row 2 swaps its register's bytes; row 3
        // puts coil k at bit (3 + k) mod 8 of byte 6 + (3 + k) div 8:
        // coils 1 0 1 1 0 in bits 3 to 7 of byte 6 (0x68), 0 1 0 1 1 in
        // bits 0 to 4 of byte 7 (0x1A).
        const QMap<int, quint8> live{{0, 0x01}, {1, 0x02}, {2, 0x03}, {3, 0x04},
                                     {4, 0x02}, {5, 0x01}, {6, 0x68}, {7, 0x1A}};
        QCOMPARE(m_dialog->Process_Image_View->liveBytes(), live);
        QCOMPARE(m_dialog->Process_Image_View->liveByteText(6), QStringLiteral("68"));
        QCOMPARE(m_dialog->Process_Image_View->liveByteText(10), QString());

        const QString row1 = m_dialog->trialRowText(RuleTableKind::Read, 1);
        QVERIFY2(row1.startsWith(QStringLiteral("Read row 1: OK; Values: 258 772; Byte 0: 01 02 03 04; Answer time ")),
                 qPrintable(row1));
        QVERIFY2(row1.endsWith(QStringLiteral(" ms (time-out 150 ms)")), qPrintable(row1));
        QVERIFY(m_dialog->trialRowText(RuleTableKind::Read, 2).contains(QStringLiteral("Values: 258; Byte 4: 02 01")));
        QVERIFY(m_dialog->trialRowText(RuleTableKind::Read, 3)
                    .contains(QStringLiteral("Values: 1 0 1 1 0 0 1 0 1 1; Byte 6: 68 1A")));
        QVERIFY2(m_dialog->trialRowText(RuleTableKind::Read, 4)
                     .startsWith(QStringLiteral("Read row 4: Exception 2: illegal data address")),
                 qPrintable(m_dialog->trialRowText(RuleTableKind::Read, 4)));
        QCOMPARE(m_dialog->trialRowText(RuleTableKind::Read, 5), QStringLiteral("Read row 5: Time-out"));
        // The write rule is probed by reading what it would write.
        QVERIFY2(m_dialog->trialRowText(RuleTableKind::Write, 1)
                     .startsWith(QStringLiteral("Write row 1: OK; Values: 7; Answer time ")),
                 qPrintable(m_dialog->trialRowText(RuleTableKind::Write, 1)));
        QCOMPARE(m_dialog->trialRowText(RuleTableKind::Read, 6), QString());

        // The row numbers carry the results, as colour and hint.
        const QColor answered = numberColour(read, 1);
        QCOMPARE(numberColour(read, 2), answered);
        QCOMPARE(numberColour(write, 1), answered);
        QVERIFY(numberColour(read, 4) != answered);
        QVERIFY(numberColour(read, 5) != answered);
        QVERIFY(numberColour(read, 5) != numberColour(read, 4));
        QCOMPARE(numberColour(read, 6), m_dialog->palette().color(QPalette::Button));
        // The hint is the row's result, then its counts since Try.
        QVERIFY2(read->item(0, 0)->toolTip().startsWith(row1 + QStringLiteral("\nRequests ")),
                 qPrintable(read->item(0, 0)->toolTip()));
        QCOMPARE(read->item(5, 0)->toolTip(), QString());
        // The grids' columns stay as they are.
        QCOMPARE(read->columnCount(), 12);
        QCOMPARE(write->columnCount(), 15);

        // The line under the grid follows the current row.
        read->setCurrentCell(0, 2);
        QCOMPARE(m_dialog->L_Trial_Result->text(), row1);
        read->setCurrentCell(3, 2);
        QCOMPARE(m_dialog->L_Trial_Result->text(), m_dialog->trialRowText(RuleTableKind::Read, 4));
        read->setCurrentCell(7, 2);
        QCOMPARE(m_dialog->L_Trial_Result->text(), QString());

        const QString summary = m_dialog->M_Trial_Summary->toPlainText();
        QVERIFY2(summary.contains(QStringLiteral("Slaves that never answered: 9")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("Slave 9 never answered")), qPrintable(summary));

        // Reading only: no write function ever reached a slave.
        for (const QString &request : sim.requests()) {
            QVERIFY2(QRegularExpression(QStringLiteral("function=[1-4] ")).match(request).hasMatch(),
                     qPrintable(request));
        }

        // An edit while trying: the next pass reads the new address.
        const int passes = m_dialog->trialPasses();
        setGridCell(read, 1, 4, QStringLiteral("1"));
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->trialPasses() >= passes + 2, 10000);
        QVERIFY2(m_dialog->trialRowText(RuleTableKind::Read, 1).contains(QStringLiteral("Values: 772 1286; Byte 0: 03 04 05 06")),
                 qPrintable(m_dialog->trialRowText(RuleTableKind::Read, 1)));
        QCOMPARE(m_dialog->Process_Image_View->liveByteText(0), QStringLiteral("03"));
        QVERIFY(m_dialog->isTrying());

        QTest::mouseClick(m_dialog->Btn_Try, Qt::LeftButton);
        QVERIFY(!m_dialog->isTrying());
        QCOMPARE(m_dialog->Btn_Try->text(), QStringLiteral("Try"));
        QVERIFY(m_dialog->CB_Trial_Port->isEnabled());
        QCOMPARE(m_dialog->Process_Image_View->liveBytes(), (QMap<int, quint8>()));
        QCOMPARE(numberColour(read, 1), answered);
        QCOMPARE(m_ws.messages().texts, QStringList());
    }

    // While the line waits for a silent slave with a long time-out, the
    // window goes on handling events, and Stop acts at once.
    void windowNotBlockedWhileTheLineWaits()
    {
        SlaveSim sim(kSlaves, {QStringLiteral("rtu"), 19200, 0});
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        openEditor(parGen(5000, 5), sim.masterPort());
        setRow(m_dialog->ACG_Modbus_Read, 1, readRule("9", "Holding Register", "0", "1", "0", "0", "N"));
        QVERIFY(m_dialog->startTrial());

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(20);
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(800);
        // A blocking wait on the 5 s time-out would have swallowed the
        // ticks of these 800 ms (about 40 on an idle machine).
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY(clock.elapsed() < 3000);
        QVERIFY(m_dialog->isTrying());
        QCOMPARE(m_dialog->trialPasses(), 0);
        // The tables still take edits.
        setGridCell(m_dialog->ACG_Modbus_Read, 1, 11, QStringLiteral("Boiler"));
        QCOMPARE(gridCell(m_dialog->ACG_Modbus_Read, 1, 11), QStringLiteral("Boiler"));

        clock.restart();
        QTest::mouseClick(m_dialog->Btn_Try, Qt::LeftButton);
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(!m_dialog->isTrying());
        QString error;
        QVERIFY2(portOpensAgain(m_linkedPort, &error), qPrintable(error));
    }

    // Every way out of the editor releases the port.
    void leavingTheEditorReleasesThePort_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Stop") << QStringLiteral("stop");
        QTest::newRow("OK") << QStringLiteral("ok");
        QTest::newRow("Cancel") << QStringLiteral("cancel");
        QTest::newRow("window close") << QStringLiteral("close");
        QTest::newRow("Escape") << QStringLiteral("escape");
    }

    void leavingTheEditorReleasesThePort()
    {
        QFETCH(QString, way);
        SlaveSim sim(kSlaves, {QStringLiteral("rtu"), 19200, 0});
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        openEditor(parGen(2000, 5), sim.masterPort());
        setRow(m_dialog->ACG_Modbus_Read, 1, readRule("1", "Holding Register", "0", "2", "0", "0", "N"));
        setRow(m_dialog->ACG_Modbus_Read, 2, readRule("9", "Holding Register", "0", "1", "4", "0", "N"));
        QVERIFY(m_dialog->startTrial());
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->trialRowText(RuleTableKind::Read, 1).isEmpty(), 5000);
        // Now waiting on the silent slave 9: the port is taken.
        QString error;
        QVERIFY(!portOpensAgain(m_linkedPort, &error));

        if (way == QLatin1String("stop"))
            QTest::mouseClick(m_dialog->Btn_Try, Qt::LeftButton);
        else if (way == QLatin1String("ok"))
            QTest::mouseClick(m_dialog->Btn_OK, Qt::LeftButton);
        else if (way == QLatin1String("cancel"))
            QTest::mouseClick(m_dialog->Btn_Cancel, Qt::LeftButton);
        else if (way == QLatin1String("close"))
            m_dialog->close();
        else
            QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
        // Leaving without OK after the rows were typed asks first (answered
        // Discard here); the port is let go either way.
        const bool withoutOk = way != QLatin1String("stop") && way != QLatin1String("ok");
        QCOMPARE(m_ws.messages().kinds, withoutOk ? QStringList{"unsaved"} : QStringList());
        QCOMPARE(m_dialog->isVisible(), way == QLatin1String("stop"));
        QVERIFY(!m_dialog->isTrying());
        QVERIFY(!m_dialog->trialRunner()->isOpen());
        QVERIFY2(portOpensAgain(m_linkedPort, &error), qPrintable(error));
        if (way == QLatin1String("ok"))
            QVERIFY(QFileInfo::exists(appState().File_Sdo));
    }

    // A port that cannot be opened: the reason, and nothing runs.
    void portThatCannotBeOpenedSaysWhy()
    {
        // A character device that is no serial port.
        openEditor(parGen(1000, 100), QStringLiteral("/dev/null"));
        setRow(m_dialog->ACG_Modbus_Read, 1, readRule("1", "Holding Register", "0", "2", "0", "0", "N"));
        QTest::mouseClick(m_dialog->Btn_Try, Qt::LeftButton);
        QCOMPARE(m_ws.messages().kinds, QStringList{QStringLiteral("error")});
        const QString prefix = QStringLiteral("The port cannot be opened: ");
        QVERIFY2(m_ws.messages().texts.value(0).startsWith(prefix), qPrintable(m_ws.messages().texts.value(0)));
        QVERIFY(m_ws.messages().texts.value(0).size() > prefix.size() + 3);
        QVERIFY(!m_dialog->isTrying());
        QCOMPARE(m_dialog->Btn_Try->text(), QStringLiteral("Try"));
        QVERIFY(m_dialog->CB_Trial_Port->isEnabled());
    }

    // The new controls sit beside the row buttons, inside the first width,
    // and overlap nothing; the dialog keeps its size and its texts.
    void newControlsOverlapNothing()
    {
        openEditor(parGen(1000, 100), QStringLiteral("/dev/null"));
        QCOMPARE(m_dialog->size(), QSize(1070, 337));
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Set Modbus Access"));
        const QList<QWidget *> mine{m_dialog->CB_Trial_Port, m_dialog->Btn_Try, m_dialog->Btn_Find_Slaves};
        const QList<QPushButton *> theirs{m_dialog->Btn_OK, m_dialog->Btn_Cancel, m_dialog->Btn_DelRow,
                                          m_dialog->Btn_InsRow, m_dialog->Btn_CopyRow, m_dialog->Btn_PasteRow};
        for (QWidget *w : mine) {
            QVERIFY(w->isVisible());
            QCOMPARE(w->parentWidget(), m_dialog->P_Button);
            QVERIFY(QRect(QPoint(0, 0), QSize(1070, 40)).contains(w->geometry()));
            for (QPushButton *b : theirs) {
                QVERIFY2(!w->geometry().intersects(b->geometry()), qPrintable(w->objectName() + b->objectName()));
                QCOMPARE(b->size(), QSize(110, 28));
            }
        }
        QVERIFY(!m_dialog->CB_Trial_Port->geometry().intersects(m_dialog->Btn_Try->geometry()));
        QVERIFY(!m_dialog->Btn_Try->geometry().intersects(m_dialog->Btn_Find_Slaves->geometry()));
        QCOMPARE(m_dialog->Btn_Find_Slaves->text(), QStringLiteral("Find Slaves..."));
        QCOMPARE(m_dialog->Btn_Try->text(), QStringLiteral("Try"));
        QCOMPARE(m_dialog->Btn_OK->text(), QStringLiteral("OK"));
        QCOMPARE(m_dialog->Btn_PasteRow->text(), QStringLiteral("Paste Row"));
        QVERIFY(!m_dialog->P_Trial->isVisible());
        // The list offers the linked port, by its name.
        QCOMPARE(m_dialog->CB_Trial_Port->chosenPort(), QStringLiteral("modbus-slaves"));

        // No rule to try: the panel under the tabs says so; the dialog keeps
        // its size and the panel stays clear of the tabs and the buttons.
        QVERIFY(!m_dialog->startTrial());
        QVERIFY(m_dialog->P_Trial->isVisible());
        QCOMPARE(m_dialog->M_Trial_Summary->toPlainText(),
                 QStringLiteral("No enabled rule passes the check: there is nothing to try"));
        QCoreApplication::processEvents();
        QCOMPARE(m_dialog->size(), QSize(1070, 337));
        QVERIFY(!m_dialog->P_Trial->geometry().intersects(m_dialog->PageControl1->geometry()));
        QVERIFY(!m_dialog->P_Trial->geometry().intersects(m_dialog->P_Button->geometry()));
        QVERIFY(m_dialog->PageControl1->height() > 100);
        QCOMPARE(m_ws.messages().texts, QStringList());

        // Each showing starts without the last one's results.
        QVERIFY(m_dialog->FormShow());
        QVERIFY(!m_dialog->P_Trial->isVisible());
        QCOMPARE(m_dialog->M_Trial_Summary->toPlainText(), QString());
    }

    // A rule the check refuses is not tried, and its row says why.
    void ruleThatFailsTheCheckIsNotTried()
    {
        SlaveSim sim(kSlaves, {QStringLiteral("rtu"), 19200, 0});
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        openEditor(parGen(300, 5), sim.masterPort());
        QTableWidget *read = m_dialog->ACG_Modbus_Read;
        setRow(read, 1, readRule("1", "Holding Register", "0", "1", "0", "0", "N"));
        setRow(read, 2, readRule("1", "Holding Register", "0", "500", "2", "0", "N"));
        QVERIFY(m_dialog->startTrial());
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->trialPasses() >= 1, 10000);
        QVERIFY(m_dialog->trialRowText(RuleTableKind::Read, 1).startsWith(QStringLiteral("Read row 1: OK")));
        const QString refused = m_dialog->trialRowText(RuleTableKind::Read, 2);
        QVERIFY2(refused.startsWith(QStringLiteral("Read row 2: Not tried: ")), qPrintable(refused));
        QCOMPARE(read->item(1, 0)->toolTip(), refused);
        for (const QString &request : sim.requests())
            QVERIFY2(!request.contains(QStringLiteral("count=500")), qPrintable(request));
        m_dialog->stopTrial();
    }

    // The slaves stop in the middle of the run: their rules' bytes are no
    // longer shown as live, and their cells say why.
    void stoppedSlavesLeaveNoLiveBytes()
    {
        SlaveSim sim(kSlaves, {QStringLiteral("rtu"), 19200, 0});
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        openEditor(parGen(100, 5), sim.masterPort());
        setRow(m_dialog->ACG_Modbus_Read, 1, readRule("1", "Holding Register", "0", "2", "0", "0", "N"));
        setRow(m_dialog->ACG_Modbus_Read, 2, readRule("2", "Coil Status", "0", "10", "6", "3", "N"));
        QVERIFY(m_dialog->startTrial());
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->trialPasses() >= 1, 10000);
        QCOMPARE(m_dialog->Process_Image_View->liveByteText(0), QStringLiteral("01"));
        QVERIFY(m_dialog->Process_Image_View->notLiveBytes().isEmpty());

        sim.stopSlaves();
        const int passes = m_dialog->trialPasses();
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->trialPasses() >= passes + 2, 10000);
        QVERIFY(m_dialog->isTrying());
        QCOMPARE(m_dialog->Process_Image_View->liveBytes(), (QMap<int, quint8>()));
        for (int byte : {0, 1, 2, 3, 6, 7})
            QCOMPARE(m_dialog->Process_Image_View->liveByteText(byte), QString());
        const QMap<int, QString> notLive = m_dialog->Process_Image_View->notLiveBytes();
        QCOMPARE(notLive.keys(), (QList<int>{0, 1, 2, 3, 6, 7}));
        QVERIFY2(notLive.value(0).startsWith(QStringLiteral("Read row 1: Time-out")), qPrintable(notLive.value(0)));
        const QString hint = m_dialog->Process_Image_View->cellHint(ProcessArea::Input, 6);
        QVERIFY2(hint.startsWith(QStringLiteral("Not live: Read row 2: Time-out")), qPrintable(hint));
        const QString summary = m_dialog->M_Trial_Summary->toPlainText();
        QVERIFY2(summary.contains(QStringLiteral(": 2 of 2 rules failed: Read row 1, Read row 2")), qPrintable(summary));
        m_dialog->stopTrial();
        QVERIFY(m_dialog->Process_Image_View->notLiveBytes().isEmpty());
    }

    // A hint stays as long as what it says holds: "counts from 1" on every
    // pass, not only the first; and a pass with a failing rule says so.
    void hintsHoldOverPasses()
    {
        SlaveSim sim(kSlaves, {QStringLiteral("rtu"), 19200, 0});
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        openEditor(parGen(150, 5), sim.masterPort());
        setRow(m_dialog->ACG_Modbus_Read, 1, readRule("1", "Holding Register", "0", "1", "0", "0", "N"));
        // Addresses 1 to 3: 3 does not exist, 0 to 2 do.
        setRow(m_dialog->ACG_Modbus_Read, 2, readRule("1", "Holding Register", "1", "3", "2", "0", "N"));
        QVERIFY(m_dialog->startTrial());
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->trialPasses() >= 5, 15000);
        const QString summary = m_dialog->M_Trial_Summary->toPlainText();
        QVERIFY2(summary.startsWith(QStringLiteral("Pass ")), qPrintable(summary));
        QVERIFY2(summary.section(QLatin1Char('\n'), 0, 0).endsWith(QStringLiteral(": 1 of 2 rules failed: Read row 2")),
                 qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral(
                     "Slave 1 refuses address 1 but answers at address 0: its documentation may count addresses from 1")),
                 qPrintable(summary));
        // The slave was asked one address lower once, not on every pass.
        const QStringList probes = sim.requests().filter(QStringLiteral("address=0 count=3"));
        QCOMPARE(probes.size(), 1);
        m_dialog->stopTrial();
    }

    // In German and Italian every word of the trial's panel is the
    // language's own, the line settings in the hints included.
    void hintsInTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("lineWords"); // a part of the line settings in that language
        QTest::newRow("Deutsch") << QStringLiteral("Deutsch") << QStringLiteral("8 Datenbits, keine Parität, 1 Stoppbit");
        QTest::newRow("Italiano") << QStringLiteral("Italiano")
                                  << QStringLiteral("8 bit di dati, nessuna parità, 1 bit di stop");
    }

    void hintsInTheUsersLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, lineWords);
        TextCatalogue &texts = appState().Text;
        QString error;
        QVERIFY2(Read_Language_File(texts, QStringLiteral(SINTARO_SOURCE_DIR "/resources/languages/") + language
                                                + QStringLiteral(".lng"),
                                    &error),
                 qPrintable(error));
        const auto english = qScopeGuard([] { appState().Text.Load_Default_Texts(); });
        SlaveSim sim(kSlaves, {QStringLiteral("rtu"), 19200, 0});
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        openEditor(parGen(100, 5), sim.masterPort());
        // Nobody answers: the hint names the line settings.
        setRow(m_dialog->ACG_Modbus_Read, 1, readRule("9", "Holding Register", "0", "1", "0", "0", "N"));
        QVERIFY(m_dialog->startTrial());
        const QString started = m_dialog->M_Trial_Summary->toPlainText();
        QVERIFY2(started.contains(lineWords), qPrintable(started));
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->trialPasses() >= 1, 10000);
        const QString summary = m_dialog->M_Trial_Summary->toPlainText() + QLatin1Char('\n')
                                + m_dialog->trialRowText(RuleTableKind::Read, 1);
        m_dialog->stopTrial();
        QVERIFY2(summary.contains(lineWords), qPrintable(summary));
        for (const char *englishWords : {"data bits", "parity", "stop bit", "Pass ", "rules failed", "never answered",
                                         "No slave answered", "Time-out", "Read row", "answered after"})
            QVERIFY2(!summary.contains(QLatin1String(englishWords)), qPrintable(summary));
    }

    // In every shipped language the captions beside the row buttons and
    // on the tabs fit whole: nothing is cut off.
    void captionsFitInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        for (const char *name : {"English", "Deutsch", "Italiano"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void captionsFitInEveryLanguage()
    {
        QFETCH(QString, language);
        TextCatalogue &texts = appState().Text;
        QString error;
        QVERIFY2(Read_Language_File(texts, QStringLiteral(SINTARO_SOURCE_DIR "/resources/languages/") + language
                                                + QStringLiteral(".lng"),
                                    &error),
                 qPrintable(error));
        const auto english = qScopeGuard([] { appState().Text.Load_Default_Texts(); });
        openEditor(parGen(1000, 100), QStringLiteral("/dev/null"));
        m_dialog->Set_Lang();
        for (const int caption : {934, 936}) { // Try and Stop
            m_dialog->Btn_Try->setText(texts.text(caption));
            QVERIFY2(m_dialog->Btn_Try->sizeHint().width() <= m_dialog->Btn_Try->width(), qPrintable(texts.text(caption)));
        }
        QVERIFY2(m_dialog->Btn_Find_Slaves->sizeHint().width() <= m_dialog->Btn_Find_Slaves->width(),
                 qPrintable(m_dialog->Btn_Find_Slaves->text()));
        QVERIFY(m_dialog->Btn_Find_Slaves->geometry().right() < m_dialog->width());
        // The four tabs and the list buttons right of them share the bar.
        QTabBar *bar = m_dialog->PageControl1->tabBar();
        QCOMPARE(bar->count(), 4);
        const QWidget *corner = m_dialog->PageControl1->cornerWidget(Qt::TopRightCorner);
        QVERIFY(corner);
        const QRect tabs(bar->mapTo(m_dialog.get(), QPoint(0, 0)), bar->tabRect(3).bottomRight() + QPoint(1, 1));
        const QRect buttons(corner->mapTo(m_dialog.get(), QPoint(0, 0)), corner->size());
        QVERIFY2(!tabs.intersects(buttons), qPrintable(language));
        QVERIFY2(bar->tabRect(3).right() < bar->width(), qPrintable(language));
        for (int i = 0; i < bar->count(); ++i) {
            QVERIFY(!bar->tabText(i).isEmpty());
            QVERIFY2(bar->tabRect(i).width() > bar->fontMetrics().horizontalAdvance(bar->tabText(i)),
                     qPrintable(bar->tabText(i)));
        }
    }

    // The adapter pulled while trying: the reason in words, not the
    // system's text.
    void lineLostInWords()
    {
        SlaveSim sim(kSlaves, {QStringLiteral("rtu"), 19200, 0});
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        openEditor(parGen(2000, 5), sim.masterPort());
        setRow(m_dialog->ACG_Modbus_Read, 1, readRule("9", "Holding Register", "0", "1", "0", "0", "N"));
        QVERIFY(m_dialog->startTrial());
        QTest::qWait(100);
        sim.cutLine();
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isTrying(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_ws.messages().texts,
                                  QStringList{QStringLiteral(
                                      "The Modbus line was lost: the adapter was pulled or the port closed")},
                                  5000);
        QVERIFY(!m_dialog->trialRunner()->isOpen());
    }

    // The Line tab shows the frames the slave really got and sent, in the
    // frame log's own form, live while Try runs; Pause holds the display
    // while the frames go on being kept; Copy gives the frames shown.
    void lineTabShowsTheFramesOnTheLine()
    {
        PtyPair pty;
        QVERIFY2(pty.up(), qPrintable(pty.error()));
        // Slave 1 answers 7 at once; slave 2 refuses with exception 2.
        ScriptSlave slave(pty.farEnd(), [](const QByteArray &frame, int) -> QList<ScriptSlave::Write> {
            if (quint8(frame[0]) == 1)
                return {{1, ScriptSlave::readReply(1, {7})}};
            return {{1, ScriptSlave::withCrc(QByteArray::fromHex("028302"))}};
        });
        QVERIFY(slave.ok());
        openEditor(parGen(100, 5), pty.nearEnd());
        setRow(m_dialog->ACG_Modbus_Read, 1, readRule("1", "Holding Register", "0", "1", "0", "0", "N"));
        setRow(m_dialog->ACG_Modbus_Read, 2, readRule("2", "Holding Register", "0", "1", "2", "0", "N"));
        const QSize size = m_dialog->size();
        m_dialog->PageControl1->setCurrentWidget(m_dialog->TS_Trial_Line);
        QVERIFY(m_dialog->M_Trial_Line->isVisible());
        // The row buttons act on a table, which this tab is not.
        QVERIFY(!m_dialog->Btn_DelRow->isEnabled());
        QVERIFY(m_dialog->startTrial());
        // Shown while the run goes on, not only at its end.
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->shownLineFrames().size() >= 4, 10000);
        QVERIFY(m_dialog->isTrying());
        QCOMPARE(m_dialog->size(), size);

        // Pause: the display stands still, the frames go on being kept.
        QTest::mouseClick(m_dialog->Btn_Line_Pause, Qt::LeftButton);
        QVERIFY(m_dialog->lineFramesPaused());
        QCOMPARE(m_dialog->Btn_Line_Pause->text(), QStringLiteral("Go on"));
        const QStringList held = m_dialog->shownLineFrames();
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->heldLineFrames().size() >= held.size() + 4, 10000);
        QTest::qWait(120); // longer than the display's refresh
        QCOMPARE(m_dialog->shownLineFrames(), held);
        QTRY_VERIFY_WITH_TIMEOUT(QRegularExpression(QStringLiteral("^Paused: [1-9][0-9]* frames came since; the "
                                                                   "last 500 are kept$"))
                                     .match(m_dialog->L_Line_Paused->text())
                                     .hasMatch(),
                                 2000);

        // Copy gives the frames shown, one line each.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(m_dialog->Btn_Line_Copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), held.join(QLatin1Char('\n')) + QLatin1Char('\n'));

        // Go on: what came meanwhile is shown.
        QTest::mouseClick(m_dialog->Btn_Line_Pause, Qt::LeftButton);
        QVERIFY(!m_dialog->lineFramesPaused());
        QCOMPARE(m_dialog->Btn_Line_Pause->text(), QStringLiteral("Pause"));
        QCOMPARE(m_dialog->L_Line_Paused->text(), QString());
        QVERIFY(m_dialog->shownLineFrames().size() > held.size());
        m_dialog->stopTrial();
        QTRY_COMPARE_WITH_TIMEOUT(m_dialog->shownLineFrames(), m_dialog->heldLineFrames(), 2000);

        // The TX lines are byte for byte what the slave got, the RX lines
        // what it sent (but for a reply that came after Stop).
        QByteArray tx, rx;
        double lastMs = -1;
        const QStringList lines = m_dialog->shownLineFrames();
        for (const QString &line : lines) {
            const QRegularExpressionMatch m
                = QRegularExpression(QStringLiteral("^(\\d+\\.\\d{3}) (TX|RX) ((?:[0-9A-F]{2} )*[0-9A-F]{2})  (.+)$"))
                      .match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const double ms = m.captured(1).toDouble();
            QVERIFY2(ms >= lastMs, qPrintable(line)); // in the order on the line
            lastMs = ms;
            (m.captured(2) == QLatin1String("TX") ? tx : rx) += QByteArray::fromHex(m.captured(3).toLatin1());
        }
        QCOMPARE(tx, slave.received());
        QVERIFY(slave.sent().startsWith(rx));
        QVERIFY(slave.sent().size() - rx.size() <= 7);
        QCOMPARE(lines.value(0), lines.value(0).section(QLatin1String("  "), 0, 0)
                                     + QStringLiteral("  slave 1, read holding registers, address 0, count 1, CRC ok"));
        QVERIFY2(lines.value(0).section(QLatin1Char(' '), 0, 0).toDouble() < 1000, qPrintable(lines.value(0)));
        QVERIFY2(lines.contains(QRegularExpression(QStringLiteral(
                     "^\\S+ RX 02 83 02 30 F1  slave 2, read holding registers, exception 2 illegal data address, CRC ok$"))),
                 qPrintable(lines.join(QLatin1Char('\n'))));

        // A new showing starts with an empty line, shown as it comes.
        m_dialog->setLineFramesPaused(true);
        QVERIFY(m_dialog->FormShow());
        QVERIFY(!m_dialog->lineFramesPaused());
        QCOMPARE(m_dialog->Btn_Line_Pause->text(), QStringLiteral("Pause"));
        QCOMPARE(m_dialog->shownLineFrames(), QStringList());
        QCOMPARE(m_dialog->heldLineFrames(), QStringList());
    }

    // An endless Try holds no more than the last 500 frames, shown or held,
    // paused or not.
    void lineTabHoldsTheLast500Frames()
    {
        openEditor(parGen(1000, 100), QStringLiteral("/dev/null"));
        trial::LineFrame frame;
        frame.direction = trial::LineFrame::Direction::Sent;
        frame.kind = trial::LineFrame::Kind::Request;
        frame.bytes = QByteArray::fromHex("010300000001840A");
        const auto feed = [&](int from, int count) {
            for (int i = from; i < from + count; ++i) {
                frame.atUs = qint64(i) * 1000;
                frame.request = i;
                emit m_dialog->trialRunner()->lineFrame(frame);
            }
        };
        feed(1, 1200);
        QTRY_COMPARE_WITH_TIMEOUT(m_dialog->shownLineFrames().size(), 500, 2000);
        QCOMPARE(m_dialog->heldLineFrames().size(), 500);
        QCOMPARE(m_dialog->shownLineFrames(), m_dialog->heldLineFrames());
        QCOMPARE(m_dialog->heldLineFrames().first(),
                 QStringLiteral("701.000 TX 01 03 00 00 00 01 84 0A  slave 1, read holding registers, address 0, "
                                "count 1, CRC ok"));
        QVERIFY(m_dialog->heldLineFrames().last().startsWith(QStringLiteral("1200.000 TX ")));

        m_dialog->setLineFramesPaused(true);
        feed(1201, 700);
        QCOMPARE(m_dialog->heldLineFrames().size(), 500);
        QVERIFY(m_dialog->heldLineFrames().last().startsWith(QStringLiteral("1900.000 TX ")));
        QTRY_COMPARE_WITH_TIMEOUT(m_dialog->L_Line_Paused->text(),
                                  QStringLiteral("Paused: 700 frames came since; the last 500 are kept"), 2000);
        QVERIFY(m_dialog->shownLineFrames().last().startsWith(QStringLiteral("1200.000 TX ")));
        m_dialog->setLineFramesPaused(false);
        QCOMPARE(m_dialog->shownLineFrames(), m_dialog->heldLineFrames());
        QCOMPARE(m_dialog->shownLineFrames().size(), 500);
    }

    // Each rule's row hint holds its counts after Try, and the line beside
    // the current row's result the totals (sent, answered, errors, loss).
    void rowHintsHoldTheCounters()
    {
        PtyPair pty;
        QVERIFY2(pty.up(), qPrintable(pty.error()));
        // Slave 1 answers, slave 2 refuses with exception 2, slave 9 is silent.
        ScriptSlave slave(pty.farEnd(), [](const QByteArray &frame, int) -> QList<ScriptSlave::Write> {
            if (quint8(frame[0]) == 1)
                return {{1, ScriptSlave::readReply(1, {7})}};
            if (quint8(frame[0]) == 2)
                return {{1, ScriptSlave::withCrc(QByteArray::fromHex("028302"))}};
            return {};
        });
        QVERIFY(slave.ok());
        // A time-out far beyond the slaves' own 1 ms: a slave thread put
        // aside by a busy machine still answers in time.
        const int timeoutMs = 300;
        openEditor(parGen(timeoutMs, 5), pty.nearEnd());
        QTableWidget *read = m_dialog->ACG_Modbus_Read;
        setRow(read, 1, readRule("1", "Holding Register", "0", "1", "0", "0", "N"));
        setRow(read, 2, readRule("2", "Holding Register", "0", "1", "2", "0", "N"));
        setRow(read, 3, readRule("9", "Holding Register", "0", "1", "4", "0", "N"));
        QVERIFY(m_dialog->startTrial());
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->trialPasses() >= 3, 10000);
        m_dialog->stopTrial();
        const trial::TrialCount *one = m_dialog->trialCount(RuleTableKind::Read, 1);
        const trial::TrialCount *two = m_dialog->trialCount(RuleTableKind::Read, 2);
        const trial::TrialCount *nine = m_dialog->trialCount(RuleTableKind::Read, 3);
        QVERIFY(one && two && nine);
        QCOMPARE(m_dialog->trialCount(RuleTableKind::Read, 4), nullptr);
        // Every pass asked each rule once; Stop may have cut the last one short.
        for (const trial::TrialCount *c : {one, two, nine})
            QVERIFY(c->requests >= 3 && c->requests <= m_dialog->trialPasses() + 1);
        QCOMPARE(one->ok, one->requests);
        QCOMPARE(two->exception, two->requests);
        QCOMPARE(nine->timeout, nine->requests);

        const QString hint1 = read->item(0, 0)->toolTip();
        QCOMPARE(hint1.section(QLatin1Char('\n'), 0, 0), m_dialog->trialRowText(RuleTableKind::Read, 1));
        QCOMPARE(hint1.section(QLatin1Char('\n'), 1),
                 QStringLiteral("Requests %1, OK %1, time-outs 0, bad replies 0, exceptions 0, late 0; answer time "
                                "min %2 / mean %3 / max %4 ms")
                     .arg(one->requests)
                     .arg(one->minMs)
                     .arg(QString::number(one->meanMs(), 'f', 1))
                     .arg(one->maxMs));
        QVERIFY(one->minMs >= 0 && one->minMs <= one->maxMs && one->maxMs < timeoutMs);
        QVERIFY2(read->item(1, 0)->toolTip().endsWith(
                     QStringLiteral("\nRequests %1, OK 0, time-outs 0, bad replies 0, exceptions %1, late 0; answer "
                                    "time min ")
                         .arg(two->requests)
                     + QString::number(two->minMs) + QStringLiteral(" / mean ")
                     + QString::number(two->meanMs(), 'f', 1) + QStringLiteral(" / max ")
                     + QString::number(two->maxMs) + QStringLiteral(" ms")),
                 qPrintable(read->item(1, 0)->toolTip()));
        // A silent slave has no answer time.
        QCOMPARE(read->item(2, 0)->toolTip(),
                 m_dialog->trialRowText(RuleTableKind::Read, 3)
                     + QStringLiteral("\nRequests %1, OK 0, time-outs %1, bad replies 0, exceptions 0, late 0")
                           .arg(nine->requests));

        // The totals, worked out from the three rules.
        const int sent = one->requests + two->requests + nine->requests;
        QCOMPARE(m_dialog->L_Trial_Counters->text(),
                 QStringLiteral("Counters: %1 sent, %2 answered, %3 errors, loss %4 %")
                     .arg(sent)
                     .arg(one->requests + two->requests)
                     .arg(two->requests + nine->requests)
                     .arg(QString::number(100.0 * nine->requests / sent, 'f', 1)));
        QVERIFY(m_dialog->L_Trial_Counters->isVisible());
        QVERIFY(!m_dialog->L_Trial_Counters->geometry().intersects(m_dialog->L_Trial_Result->geometry()));
        QVERIFY(!m_dialog->L_Trial_Counters->geometry().intersects(m_dialog->M_Trial_Summary->geometry()));
        QVERIFY(m_dialog->L_Trial_Counters->geometry().right() < m_dialog->P_Trial->width());

        // The next Try counts anew.
        QVERIFY(m_dialog->startTrial());
        QCOMPARE(m_dialog->trialCount(RuleTableKind::Read, 1), nullptr);
        QCOMPARE(m_dialog->L_Trial_Counters->text(), QString());
        m_dialog->stopTrial();
    }

    // A slave that answers after its time-out: its rule is never OK, its
    // late answer is counted on its own row, and the next rule shows its
    // own value, never the late one, in its row and in the live bytes.
    void lateSlaveLendsTheNextRuleNothing()
    {
        PtyPair pty;
        QVERIFY2(pty.up(), qPrintable(pty.error()));
        // Slave 3 answers half a time-out after its time-out, in the middle
        // of the line's further wait of one time-out; slave 1 at once. Room
        // either side for a busy machine.
        const int timeoutMs = 300;
        const int lateMs = timeoutMs + timeoutMs / 2;
        ScriptSlave slave(pty.farEnd(), [lateMs](const QByteArray &frame, int) -> QList<ScriptSlave::Write> {
            if (quint8(frame[0]) == 3)
                return {{lateMs, ScriptSlave::readReply(3, {0x0303})}};
            if (quint8(frame[0]) == 1)
                return {{1, ScriptSlave::readReply(1, {7})}};
            return {};
        });
        QVERIFY(slave.ok());
        openEditor(parGen(timeoutMs, 5), pty.nearEnd());
        QTableWidget *read = m_dialog->ACG_Modbus_Read;
        setRow(read, 1, readRule("3", "Holding Register", "0", "1", "0", "0", "N"));
        setRow(read, 2, readRule("1", "Holding Register", "0", "1", "2", "0", "N"));
        QVERIFY(m_dialog->startTrial());
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->trialPasses() >= 3, 15000);
        // Live bytes are shown while trying: the next rule's own, none of the late one's.
        const QMap<int, quint8> live{{2, 0x00}, {3, 0x07}};
        QCOMPARE(m_dialog->Process_Image_View->liveBytes(), live);
        m_dialog->stopTrial();

        const trial::TrialCount *late = m_dialog->trialCount(RuleTableKind::Read, 1);
        const trial::TrialCount *next = m_dialog->trialCount(RuleTableKind::Read, 2);
        QVERIFY(late && next);
        QCOMPARE(late->ok, 0);
        QCOMPARE(late->timeout, late->requests);
        QVERIFY(late->late >= 1);
        QCOMPARE(next->ok, next->requests);
        QVERIFY(!m_dialog->trialRowText(RuleTableKind::Read, 1).contains(QStringLiteral(": OK")));
        QVERIFY2(m_dialog->trialRowText(RuleTableKind::Read, 2).contains(QStringLiteral("Values: 7;")),
                 qPrintable(m_dialog->trialRowText(RuleTableKind::Read, 2)));
    }

    // A result with many values is cut at the window's edge: the window
    // never grows for it.
    void longResultKeepsTheWindowsSize()
    {
        SlaveSim sim(R"({"slaves": {"1": {"holding": {"0": [)" + QByteArray("1000, ").repeated(99) + "1000]}}}}",
                     {QStringLiteral("rtu"), 19200, 0});
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // 200 input bytes for the 100 registers.
        openEditor(parGen(300, 5).replace("<Profi_NB_IN>16</Profi_NB_IN>", "<Profi_NB_IN>244</Profi_NB_IN>"),
                   sim.masterPort());
        const QSize size = m_dialog->size();
        setRow(m_dialog->ACG_Modbus_Read, 1, readRule("1", "Holding Register", "0", "100", "0", "0", "N"));
        m_dialog->ACG_Modbus_Read->setCurrentCell(0, 1);
        QVERIFY(m_dialog->startTrial());
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->trialPasses() >= 1, 10000);
        QCoreApplication::processEvents();
        QVERIFY(m_dialog->L_Trial_Result->text().size() > 400);
        QCOMPARE(m_dialog->size(), size);
        QVERIFY(m_dialog->minimumSizeHint().width() <= size.width());
        m_dialog->stopTrial();
    }

    // Parameters the parameter check refuses are not tried: the check's
    // message stands where the results would, and the line stays untouched
    // (a time-out of -1 on hardware with Ethernet would never end).
    void parametersThatFailTheCheckAreNotTried_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("-1") << -1;
        QTest::newRow("70000") << 70000;
    }

    void parametersThatFailTheCheckAreNotTried()
    {
        QFETCH(int, timeoutMs);
        SlaveSim sim(kSlaves, {QStringLiteral("rtu"), 19200, 0});
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        openEditor(parGen(timeoutMs, 5), sim.masterPort());
        setRow(m_dialog->ACG_Modbus_Read, 1, readRule("1", "Holding Register", "0", "2", "0", "0", "N"));
        QTest::mouseClick(m_dialog->Btn_Try, Qt::LeftButton);
        const QString message = QStringLiteral(
            "Not tried: Error Modbus Master!! TimeOut must be between 0 and 60000 milliseconds");
        QCOMPARE(m_ws.messages().texts, QStringList{message});
        QCOMPARE(m_ws.messages().kinds, QStringList{QStringLiteral("error")});
        QVERIFY(!m_dialog->isTrying());
        QVERIFY(!m_dialog->trialRunner()->isOpen());
        QCOMPARE(m_dialog->Btn_Try->text(), QStringLiteral("Try"));
        QVERIFY(m_dialog->P_Trial->isVisible());
        QCOMPARE(m_dialog->M_Trial_Summary->toPlainText(), message);
        QTest::qWait(100);
        QCOMPARE(sim.requests(), QStringList());
        QString error;
        QVERIFY2(portOpensAgain(m_linkedPort, &error), qPrintable(error));
    }

    // An edit of a row's request while trying clears its result, hint and
    // live bytes at once, not when the next pass reaches it; an answer to
    // the old request that comes afterwards is not the row's. An edit that
    // leaves the request as it was keeps the result; one that moves the
    // rule in the input area moves its live bytes.
    void editedRowIsClearedAtOnce_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("slave") << 2 << "2" << true;
        QTest::newRow("type") << 3 << "Input Register" << true;
        QTest::newRow("address") << 4 << "1" << true;
        QTest::newRow("count") << 5 << "1" << true;
        QTest::newRow("disabled") << 1 << "N" << true;
        QTest::newRow("position") << 8 << "8" << false;
        QTest::newRow("mnemonic") << 11 << "Boiler" << false;
    }

    void editedRowIsClearedAtOnce()
    {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(bool, cleared);
        SlaveSim sim(kSlaves, {QStringLiteral("rtu"), 19200, 0});
        QVERIFY2(sim.ok(), qPrintable(sim.error()));
        // Slave 9 is silent: each pass waits on row 2 for its time-out and
        // the quiet after it.
        openEditor(parGen(400, 5), sim.masterPort());
        QTableWidget *read = m_dialog->ACG_Modbus_Read;
        setRow(read, 1, readRule("1", "Holding Register", "0", "2", "0", "0", "N"));
        setRow(read, 2, readRule("9", "Holding Register", "0", "1", "4", "0", "N"));
        read->setCurrentCell(0, 1);
        QVERIFY(m_dialog->startTrial());
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->trialRowText(RuleTableKind::Read, 1).isEmpty(), 5000);
        const QString before = m_dialog->trialRowText(RuleTableKind::Read, 1);
        QVERIFY2(before.contains(QStringLiteral("OK; Values: 258 772; Byte 0: 01 02 03 04")), qPrintable(before));
        const QColor answered = numberColour(read, 1);
        QCOMPARE(m_dialog->Process_Image_View->liveByteText(0), QStringLiteral("01"));

        setGridCell(read, 1, column, text);
        QCoreApplication::processEvents(); // the edits of this event land
        if (cleared) {
            QVERIFY(!m_dialog->trialRowText(RuleTableKind::Read, 1).contains(QStringLiteral("OK")));
            QVERIFY(numberColour(read, 1) != answered);
            QVERIFY(!read->item(0, 0)->toolTip().contains(QStringLiteral("OK")));
            QVERIFY(!m_dialog->L_Trial_Result->text().contains(QStringLiteral("OK")));
            for (int byte = 0; byte < 4; ++byte)
                QCOMPARE(m_dialog->Process_Image_View->liveByteText(byte), QString());
        } else {
            QCOMPARE(numberColour(read, 1), answered);
            QVERIFY(m_dialog->trialRowText(RuleTableKind::Read, 1).contains(QStringLiteral("OK; Values: 258 772")));
            const int first = column == 8 ? 8 : 0;
            QCOMPARE(m_dialog->Process_Image_View->liveByteText(first), QStringLiteral("01"));
            QCOMPARE(m_dialog->Process_Image_View->liveByteText(first + 3), QStringLiteral("04"));
            if (first != 0)
                QCOMPARE(m_dialog->Process_Image_View->liveByteText(0), QString());
        }
        // The next pass tries the row as it is now.
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->trialPasses() >= 2, 10000);
        const QString after = m_dialog->trialRowText(RuleTableKind::Read, 1);
        if (column == 2)
            QVERIFY2(after.contains(QStringLiteral("Exception 2")), qPrintable(after)); // slave 2: coils only
        if (column == 4)
            QVERIFY2(after.contains(QStringLiteral("Values: 772 1286")), qPrintable(after));
        if (column == 1)
            QCOMPARE(after, QString());
        m_dialog->stopTrial();
    }

private:
    // The project's files, the slaves' end of the line linked into PORTS
    // as "modbus-slaves", and the editor shown with them.
    void openEditor(const QByteArray &parGenXml, const QString &port)
    {
        testsupport::writeAll(QDir(m_ws.project().path()).filePath(QStringLiteral("ParGen.xml")), parGenXml);
        m_linkedPort = QDir(m_ws.program().path()).filePath(QStringLiteral("PORTS/modbus-slaves"));
        QVERIFY(QFile::link(port, m_linkedPort));
        m_dialog.reset(new TFSetAccess);
        QVERIFY(m_dialog->FormShow());
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }

    testsupport::EditorWorkspace m_ws;
    std::unique_ptr<TFSetAccess> m_dialog;
    QString m_linkedPort;
};

SINTARO_TEST_MAIN(TestTrialWindow)
#include "tst_trial_window.moc"
