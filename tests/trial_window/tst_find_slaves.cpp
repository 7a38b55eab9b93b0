// Find Slaves, from the rule editor: the real window offscreen, the scan
// engine of sintaro-cli scan, slaves of the test's own on a real
// pseudo-terminal pair, and the project's ParGen.xml on disk.
#include "../modbus_trial/ScriptSlave.h"
#include "../modbus_trial/SlaveSim.h"
#include "EditorWorkspace.h"
#include "TestSupport.h"
#include "WhenOpen.h"

#include "SerialOpen.h"
#include "access_rules/UFindSlaves.h"
#include "access_rules/USetAccess.h"
#include "modbus_trial/TrialRunner.h"
#include "state/AppState.h"
#include "widgets/SerialPortList.h"
#include "widgets/UComon.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sintaro;
using testsupport::RecordingMessages;

namespace {

// The project's parameters as the parameter dialog writes them: hardware
// without Ethernet, 9600 baud (index 3), no parity (a pseudo-terminal
// refuses parity), 1 stop bit, 8 data bits, Modbus RTU.
const QByteArray kParGen
    = "<Par_Gen><Hardware_Type>0</Hardware_Type><Ser_Type>1</Ser_Type><Ser_Baud>3</Ser_Baud><Ser_Par>0</Ser_Par>"
      "<Ser_StopBits>0</Ser_StopBits><Ser_DataBits>1</Ser_DataBits><Ser_TO>500</Ser_TO><Ser_CD>20</Ser_CD>"
      "<Ser_Prot>0</Ser_Prot><Ser_Write_Mode>0</Ser_Write_Mode><Ser_Enable_Modbus_PROFIBUS_Active>0"
      "</Ser_Enable_Modbus_PROFIBUS_Active><Profi_ID>5</Profi_ID><Profi_Baud>10</Profi_Baud><Profi_NB_IN>32"
      "</Profi_NB_IN><Profi_NB_OUT>16</Profi_NB_OUT><Profi_Enable_Error>1</Profi_Enable_Error><Profi_Num_Cont_Err>3"
      "</Profi_Num_Cont_Err><Profi_Enable_Diagnosis>0</Profi_Enable_Diagnosis><Profi_Enable_Cancel_Data>0"
      "</Profi_Enable_Cancel_Data><Profi_Diagnosis_Zero>0</Profi_Diagnosis_Zero><Profi_Diagnosis_Copy_Array>0"
      "</Profi_Diagnosis_Copy_Array><Profi_Diagnosis_Copy_Array_Position>24</Profi_Diagnosis_Copy_Array_Position>"
      "<Profi_Enable_Async_Mod_Req>0</Profi_Enable_Async_Mod_Req><Profi_Async_Req_Start_IN>0"
      "</Profi_Async_Req_Start_IN><Profi_Async_Req_Start_OUT>0</Profi_Async_Req_Start_OUT>"
      "<Del_Modbus_on_PROFI_error>0</Del_Modbus_on_PROFI_error><Profi_Enable_Error_Address>0"
      "</Profi_Enable_Error_Address><Ethernet_IP1>192</Ethernet_IP1><Ethernet_IP2>168</Ethernet_IP2>"
      "<Ethernet_IP3>0</Ethernet_IP3><Ethernet_IP4>10</Ethernet_IP4><Ethernet_SM1>255</Ethernet_SM1>"
      "<Ethernet_SM2>255</Ethernet_SM2><Ethernet_SM3>255</Ethernet_SM3><Ethernet_SM4>0</Ethernet_SM4>"
      "<Ethernet_GAT1>192</Ethernet_GAT1><Ethernet_GAT2>168</Ethernet_GAT2><Ethernet_GAT3>0</Ethernet_GAT3>"
      "<Ethernet_GAT4>1</Ethernet_GAT4><Ethernet_EN_GAT>0</Ethernet_EN_GAT></Par_Gen><!--SW_VERSION = 2.110-->";

// Slave 3 answers 42, slave 17 with exception 2; every other ID is silent.
QList<ScriptSlave::Write> threeAndSeventeen(const QByteArray &frame, int)
{
    const int id = quint8(frame[0]);
    if (id == 3)
        return {{1, ScriptSlave::readReply(3, {42})}};
    if (id == 17)
        return {{1, ScriptSlave::withCrc(QByteArray::fromHex("118302"))}};
    return {};
}

QStringList rowTexts(const QTableWidget *table, int row)
{
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c)
        texts << (table->item(row, c) ? table->item(row, c)->text() : QString());
    return texts;
}

QStringList checkedBoxes(const QList<QCheckBox *> &boxes)
{
    QStringList names;
    for (const QCheckBox *box : boxes) {
        if (box->isChecked())
            names << box->objectName();
    }
    return names;
}

// The settings to try: the baud rates and parities named, no others.
void check(const QList<QCheckBox *> &boxes, const QStringList &names)
{
    for (QCheckBox *box : boxes)
        box->setChecked(names.contains(box->objectName()));
}

} // namespace

class TestFindSlaves : public QObject {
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
    }

    void cleanup()
    {
        m_dialog.reset();
        m_slave.reset();
        m_line.reset();
        m_ws.close();
    }

    // The project's settings are what the window starts with.
    void startsWithTheProjectsSettings()
    {
        openFindSlaves();
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Find Slaves"));
        QCOMPARE(m_dialog->CB_Scan_Port->chosenPort(), QStringLiteral("modbus-slaves"));
        QCOMPARE(m_dialog->CB_Scan_Baud.size(), 8); // the converter's baud rates
        QCOMPARE(m_dialog->CB_Scan_Baud.first()->text(), QStringLiteral("1200"));
        QCOMPARE(m_dialog->CB_Scan_Baud.last()->text(), QStringLiteral("115200"));
        QCOMPARE(checkedBoxes(m_dialog->CB_Scan_Baud), QStringList{"CB_Scan_Baud_9600"});
        QCOMPARE(checkedBoxes(m_dialog->CB_Scan_Parity), QStringList{"CB_Scan_Parity_N"});
        QCOMPARE(m_dialog->CB_Scan_Parity[1]->text(), QStringLiteral("even parity"));
        QCOMPARE(m_dialog->L_Scan_Stop_Bits_Value->text(), QStringLiteral("1 stop bit"));
        QCOMPARE(m_dialog->E_Scan_First->value(), 1);
        QCOMPARE(m_dialog->E_Scan_Last->value(), 247);
        // The project's own reply time-out (Ser_TO 500); the echo learnt from the line.
        QCOMPARE(m_dialog->E_Scan_Timeout->value(), 500);
        QCOMPARE(m_dialog->CB_Scan_Echo->currentText(), QStringLiteral("learn from the line"));
        QCOMPARE(m_dialog->ACG_Scan_Found->horizontalHeaderItem(6)->text(), QStringLiteral("Identity"));
        QCOMPARE(m_dialog->Btn_Scan_Start->text(), QStringLiteral("Start"));
        QVERIFY(m_dialog->Btn_Scan_Start->isEnabled());
        QVERIFY(!m_dialog->Btn_Scan_Use->isEnabled());
        QCOMPARE(m_dialog->Btn_Close->text(), QStringLiteral("Close"));
        // Nothing to try without a baud rate or a parity.
        check(m_dialog->CB_Scan_Parity, {});
        QVERIFY(!m_dialog->Btn_Scan_Start->isEnabled());
        QCOMPARE(m_ws.messages().texts, QStringList());
    }

    // Slaves at IDs 3 and 17 (one answering with an exception) among IDs 1
    // to 20: exactly those two rows, each request the harmless read.
    void findsExactlyTheSlavesThatAnswer()
    {
        openFindSlaves(threeAndSeventeen);
        m_dialog->E_Scan_Last->setValue(20);
        m_dialog->E_Scan_Timeout->setValue(40);
        QTest::mouseClick(m_dialog->Btn_Scan_Start, Qt::LeftButton);
        QVERIFY(m_dialog->isScanning());
        QCOMPARE(m_dialog->Btn_Scan_Start->text(), QStringLiteral("Stop"));
        QVERIFY(!m_dialog->E_Scan_First->isEnabled());
        QVERIFY(!m_dialog->CB_Scan_Baud.first()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isScanning(), 10000);
        QCOMPARE(m_dialog->ACG_Scan_Found->rowCount(), 2);
        const QStringList three = rowTexts(m_dialog->ACG_Scan_Found, 0);
        QCOMPARE(three.mid(0, 5), (QStringList{"3", "9600", "no parity", "1 stop bit", "OK"}));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+$")).match(three[5]).hasMatch(), qPrintable(three[5]));
        QCOMPARE(rowTexts(m_dialog->ACG_Scan_Found, 1).mid(0, 5),
                 (QStringList{"17", "9600", "no parity", "1 stop bit", "present, exception 2: illegal data address"}));
        QCOMPARE(m_dialog->PB_Scan->maximum(), 20);
        QCOMPARE(m_dialog->PB_Scan->value(), 20);
        // Found at the project's own settings: no hint, nothing garbled.
        QCOMPARE(m_dialog->M_Scan_Hints->toPlainText(), QString());
        QVERIFY(!m_dialog->M_Scan_Hints->isVisible());
        QVERIFY(!m_dialog->L_Scan_Garbled->isVisible());
        QCOMPARE(m_dialog->L_Scan_Status->text(), QString());
        QByteArray expected;
        for (int id = 1; id <= 20; ++id)
            expected += ScriptSlave::withCrc(QByteArray(1, char(id)) + QByteArray::fromHex("0300000001"));
        // Then each slave found is asked who it is; these say nothing of it.
        for (const char *id : {"03", "11"}) {
            expected += ScriptSlave::withCrc(QByteArray::fromHex(id) + QByteArray::fromHex("11"));
            expected += ScriptSlave::withCrc(QByteArray::fromHex(id) + QByteArray::fromHex("2B0E0100"));
        }
        QCOMPARE(m_slave->received(), expected);
        QCOMPARE(three[6], QString());
        QCOMPARE(m_dialog->Btn_Scan_Start->text(), QStringLiteral("Start"));
        QCOMPARE(m_ws.messages().texts, QStringList());
        // The port is free again.
        QVERIFY2(portOpens(), qPrintable(m_portError));

        // Nobody at IDs 4 to 6: the window says so, with the CLI's hint.
        m_dialog->E_Scan_First->setValue(4);
        m_dialog->E_Scan_Last->setValue(6);
        QVERIFY(m_dialog->startScan());
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isScanning(), 10000);
        QCOMPARE(m_dialog->ACG_Scan_Found->rowCount(), 0);
        QCOMPARE(m_dialog->L_Scan_Status->text(), QStringLiteral("No slave answered (IDs 4 to 6)."));
        QCOMPARE(m_dialog->M_Scan_Hints->toPlainText(),
                 QStringLiteral("\u2022 no answer at all: check the wiring (A and B may be swapped), the termination, "
                                "the slaves' power and IDs, or try other settings"));
        QVERIFY(m_dialog->M_Scan_Hints->isVisible());
    }

    // A setting the port refuses (a pseudo-terminal refuses even parity)
    // is named with the port's reason and skipped; the others are tried and
    // the bar reaches its end.
    void refusedSettingIsSkipped()
    {
        openFindSlaves(threeAndSeventeen);
        m_dialog->E_Scan_First->setValue(2);
        m_dialog->E_Scan_Last->setValue(4);
        m_dialog->E_Scan_Timeout->setValue(40);
        check(m_dialog->CB_Scan_Parity, {"CB_Scan_Parity_E", "CB_Scan_Parity_N"});
        QVERIFY(m_dialog->startScan());
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isScanning(), 10000);
        QCOMPARE(m_dialog->PB_Scan->value(), m_dialog->PB_Scan->maximum());
        QCOMPARE(m_dialog->PB_Scan->maximum(), 6);
        QCOMPARE(m_dialog->ACG_Scan_Found->rowCount(), 1);
        QCOMPARE(rowTexts(m_dialog->ACG_Scan_Found, 0).mid(0, 3), (QStringList{"3", "9600", "no parity"}));
        QVERIFY(m_dialog->L_Scan_Garbled->isVisible());
        QVERIFY2(m_dialog->L_Scan_Garbled->text().startsWith(
                     QStringLiteral("Not tried: 9600 E 1: the port refuses parity EVEN (")),
                 qPrintable(m_dialog->L_Scan_Garbled->text()));
        QCOMPARE(m_ws.messages().texts, QStringList());
    }

    // A garbled answer (here a wrong checksum) is no slave found: the line
    // under the table names the setting and the IDs, the hint what to try.
    void garbledAnswerIsNamed()
    {
        openFindSlaves([](const QByteArray &frame, int) -> QList<ScriptSlave::Write> {
            if (quint8(frame[0]) != 5)
                return {};
            QByteArray reply = ScriptSlave::readReply(5, {1});
            reply[reply.size() - 1] = char(reply.back() ^ 0x5A);
            return {{1, reply}};
        });
        m_dialog->E_Scan_Last->setValue(6);
        m_dialog->E_Scan_Timeout->setValue(40);
        QVERIFY(m_dialog->startScan());
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isScanning(), 10000);
        QCOMPARE(m_dialog->ACG_Scan_Found->rowCount(), 0);
        QVERIFY(m_dialog->L_Scan_Garbled->isVisible());
        QCOMPARE(m_dialog->L_Scan_Garbled->text(),
                 QStringLiteral("Something answers, but not at these settings: 9600 N 1 (IDs 5)"));
        QCOMPARE(m_dialog->M_Scan_Hints->toPlainText(),
                 QStringLiteral("\u2022 something answers, but at none of the settings tried: try other baud rates, "
                                "parities or stop bits"));
        QCOMPARE(m_dialog->L_Scan_Status->text(), QStringLiteral("No slave answered (IDs 1 to 6)."));
        QCOMPARE(m_ws.messages().texts, QStringList());
    }

    // Stop ends the scan at once, and so does every way out of the window;
    // the port is free afterwards. The window handles events meanwhile.
    void stopEndsTheScan_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Stop") << QStringLiteral("stop");
        QTest::newRow("Close") << QStringLiteral("close");
        QTest::newRow("window close") << QStringLiteral("window");
        QTest::newRow("Escape") << QStringLiteral("escape");
    }

    void stopEndsTheScan()
    {
        QFETCH(QString, way);
        openFindSlaves(threeAndSeventeen);
        // 247 IDs at 300 ms: more than a minute.
        m_dialog->E_Scan_Timeout->setValue(300);
        QVERIFY(m_dialog->startScan());
        QTRY_VERIFY_WITH_TIMEOUT(m_dialog->ACG_Scan_Found->rowCount() >= 1, 10000);
        QVERIFY(m_dialog->isScanning());
        QVERIFY(!portOpens());
        const int received = int(m_slave->received().size());
        QElapsedTimer clock;
        clock.start();
        if (way == QLatin1String("stop"))
            QTest::mouseClick(m_dialog->Btn_Scan_Start, Qt::LeftButton);
        else if (way == QLatin1String("close"))
            QTest::mouseClick(m_dialog->Btn_Close, Qt::LeftButton);
        else if (way == QLatin1String("window"))
            m_dialog->close();
        else
            QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
        // Within the request on the line, not at its time-out.
        QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!m_dialog->isScanning());
        QCOMPARE(m_dialog->isVisible(), way == QLatin1String("stop"));
        QVERIFY2(portOpens(), qPrintable(m_portError));
        // Nothing more is sent.
        QTest::qWait(400);
        QVERIFY(m_slave->received().size() <= received + 8);
        QCOMPARE(m_ws.messages().texts, QStringList());
        if (way == QLatin1String("stop")) {
            QCOMPARE(m_dialog->Btn_Scan_Start->text(), QStringLiteral("Start"));
            QVERIFY(m_dialog->CB_Scan_Port->isEnabled());
            QVERIFY(m_dialog->ACG_Scan_Found->rowCount() >= 1);
        }
    }

    // Use these settings: the question names the old and the new settings;
    // after Yes the parameter file's own saver writes ParGen.xml with only
    // the line settings changed, and the rule editor's trial takes them up;
    // after No nothing changes.
    void useTheseSettings_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }

    void useTheseSettings()
    {
        QFETCH(bool, yes);
        openFindSlaves(threeAndSeventeen);
        // The slave answers at 19200 (a pseudo-terminal carries no baud rate).
        check(m_dialog->CB_Scan_Baud, {"CB_Scan_Baud_19200"});
        m_dialog->E_Scan_Last->setValue(5);
        m_dialog->E_Scan_Timeout->setValue(40);
        QVERIFY(m_dialog->startScan());
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->isScanning(), 10000);
        QCOMPARE(m_dialog->ACG_Scan_Found->rowCount(), 1);
        QCOMPARE(m_dialog->M_Scan_Hints->toPlainText(),
                 QStringLiteral("\u2022 slave 3 answers at 19200 N 1: the project says 9600 N 1"));
        QVERIFY(!m_dialog->Btn_Scan_Use->isEnabled());
        m_dialog->ACG_Scan_Found->selectRow(0);
        QVERIFY(m_dialog->Btn_Scan_Use->isEnabled());

        m_ws.messages().answers = {yes};
        QTest::mouseClick(m_dialog->Btn_Scan_Use, Qt::LeftButton);
        QCOMPARE(m_ws.messages().kinds, QStringList{QStringLiteral("confirm")});
        QCOMPARE(m_ws.messages().texts.value(0),
                 QStringLiteral("Change the project's line settings from 9600 baud, 8 data bits, no parity, 1 stop "
                                "bit, RTU to 19200 baud, 8 data bits, no parity, 1 stop bit, RTU?"));
        const QByteArray saved = testsupport::readAll(appState().File_ParGen);
        if (!yes) {
            QCOMPARE(saved, kParGen);
            QCOMPARE(m_dialog->projectLine().baudRate, 9600);
            QCOMPARE(m_dialog->L_Scan_Status->text(), QString());
            return;
        }
        // Only Ser_Baud differs: index 4 of the list is 19200.
        QByteArray expected = kParGen;
        expected.replace("<Ser_Baud>3</Ser_Baud>", "<Ser_Baud>4</Ser_Baud>");
        QCOMPARE(saved, expected);
        QCOMPARE(m_dialog->projectLine().baudRate, 19200);
        QCOMPARE(m_dialog->L_Scan_Status->text(),
                 QStringLiteral("The project's line settings are now 19200 baud, 8 data bits, no parity, 1 stop bit, "
                                "RTU"));
        // The hint now compares with the saved settings.
        QCOMPARE(m_dialog->M_Scan_Hints->toPlainText(), QString());

        // The rule editor's next Try uses them.
        m_dialog.reset();
        TFSetAccess editor;
        QVERIFY(editor.FormShow());
        editor.show();
        setGridCell(editor.ACG_Modbus_Read, 1, 1, QStringLiteral("Y"));
        setGridCell(editor.ACG_Modbus_Read, 1, 2, QStringLiteral("3"));
        setGridCell(editor.ACG_Modbus_Read, 1, 3, QStringLiteral("Holding Register"));
        setGridCell(editor.ACG_Modbus_Read, 1, 4, QStringLiteral("0"));
        setGridCell(editor.ACG_Modbus_Read, 1, 5, QStringLiteral("1"));
        setGridCell(editor.ACG_Modbus_Read, 1, 8, QStringLiteral("0"));
        QVERIFY(editor.startTrial());
        QVERIFY2(editor.M_Trial_Summary->toPlainText().startsWith(QStringLiteral("19200 baud, 8 data bits")),
                 qPrintable(editor.M_Trial_Summary->toPlainText()));
        QCOMPARE(editor.trialRunner()->settings().baudRate, 19200);
        editor.stopTrial();
    }

    // Find Slaves... beside Try stops the trial (one port, one master) and
    // opens the window on Try's port.
    void openedFromTheRuleEditor()
    {
        m_line.reset(new PtyPair);
        QVERIFY2(m_line->up(), qPrintable(m_line->error()));
        QVERIFY(QFile::link(m_line->nearEnd(), QDir(m_ws.program().path()).filePath(QStringLiteral("PORTS/modbus-slaves"))));
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), QDir(m_ws.program().path()).filePath(QStringLiteral("PORTS/another"))));
        TFSetAccess editor;
        QVERIFY(editor.FormShow());
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.CB_Trial_Port->setCurrentIndex(editor.CB_Trial_Port->findData(QStringLiteral("modbus-slaves")));
        setGridCell(editor.ACG_Modbus_Read, 1, 2, QStringLiteral("9"));
        setGridCell(editor.ACG_Modbus_Read, 1, 3, QStringLiteral("Holding Register"));
        setGridCell(editor.ACG_Modbus_Read, 1, 4, QStringLiteral("0"));
        setGridCell(editor.ACG_Modbus_Read, 1, 5, QStringLiteral("1"));
        setGridCell(editor.ACG_Modbus_Read, 1, 8, QStringLiteral("0"));
        QVERIFY(editor.startTrial());
        QVERIFY(editor.Btn_Find_Slaves->isEnabled());
        bool seen = false;
        testsupport::whenOpen(editor.findSlavesDialog(), [&] {
            TFFindSlaves *find = editor.findSlavesDialog();
            seen = true;
            QVERIFY(!editor.isTrying());
            QCOMPARE(find->CB_Scan_Port->chosenPort(), QStringLiteral("modbus-slaves"));
            QVERIFY(find->isModal());
            find->Btn_Close->click();
        });
        QTest::mouseClick(editor.Btn_Find_Slaves, Qt::LeftButton);
        QVERIFY(seen);
        QVERIFY(!editor.findSlavesDialog()->isVisible());
        QCOMPARE(m_ws.messages().texts, QStringList());
    }

    // A port the user may not open: the window says which group owns the
    // device and what to do, as every program of the tool set does.
    void portTheUserMayNotOpen()
    {
        m_line.reset(new PtyPair);
        QVERIFY2(m_line->up(), qPrintable(m_line->error()));
        const QString device = QFileInfo(m_line->nearEnd()).canonicalFilePath();
        QVERIFY(QFile::link(device, QDir(m_ws.program().path()).filePath(QStringLiteral("PORTS/modbus-slaves"))));
        m_dialog.reset(new TFFindSlaves);
        QVERIFY(m_dialog->FormShow(QStringLiteral("modbus-slaves")));
        m_dialog->show();
        const bool root = ::geteuid() == 0;
        if (root) {
            // root opens any device: the scan runs as an ordinary user
            // (who may pass the folders), the terminal being root's.
            for (const QString &folder : {m_ws.program().path(), m_ws.program().path() + QStringLiteral("/PORTS")})
                QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
            // The group a USB adapter has on most systems.
            const struct group *dialout = ::getgrnam("dialout");
            if (!dialout)
                QSKIP("no group dialout on this system");
            QCOMPARE(::chown(QFile::encodeName(device).constData(), uid_t(-1), dialout->gr_gid), 0);
            QCOMPARE(::chmod(QFile::encodeName(device).constData(), 0660), 0);
            // Real and effective: the reason is asked with access(), which
            // goes by the real user; root stays the saved one, to come back.
            QCOMPARE(::setresuid(65534, 65534, 0), 0);
        } else {
            QVERIFY(QFile::setPermissions(device, QFileDevice::Permissions()));
        }
        const QString expected = QStringLiteral("The port cannot be opened: ") + serialPermissionFailure(device);
        const bool started = m_dialog->startScan();
        if (root)
            QCOMPARE(::setresuid(0, 0, 0), 0);
        QVERIFY(!started);
        QVERIFY2(expected.startsWith(QStringLiteral("The port cannot be opened: permission denied: ")),
                 qPrintable(expected));
        if (root)
            QVERIFY2(expected.contains(QStringLiteral("the port belongs to the group dialout: `sudo usermod -aG "
                                                      "dialout nobody`")),
                     qPrintable(expected));
        QCOMPARE(m_ws.messages().kinds, QStringList{QStringLiteral("error")});
        QCOMPARE(m_ws.messages().texts, QStringList{expected});
        QCOMPARE(m_dialog->L_Scan_Status->text(), expected);
        QVERIFY(!m_dialog->isScanning());
        QCOMPARE(m_dialog->Btn_Scan_Start->text(), QStringLiteral("Start"));
    }

private:
    // The slaves (`script`) on the far end of a line whose near end is the
    // port "modbus-slaves", and the window shown for it.
    void openFindSlaves(ScriptSlave::Script script = {})
    {
        m_line.reset(new PtyPair);
        QVERIFY2(m_line->up(), qPrintable(m_line->error()));
        m_slave.reset(new ScriptSlave(m_line->farEnd(), script ? script : [](const QByteArray &, int) {
            return QList<ScriptSlave::Write>();
        }));
        QVERIFY(m_slave->ok());
        m_linkedPort = QDir(m_ws.program().path()).filePath(QStringLiteral("PORTS/modbus-slaves"));
        QVERIFY(QFile::link(m_line->nearEnd(), m_linkedPort));
        m_dialog.reset(new TFFindSlaves);
        QVERIFY(m_dialog->FormShow(QStringLiteral("modbus-slaves")));
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }

    // Whether another master could have the port now.
    bool portOpens()
    {
        trial::TrialRunner other;
        trial::LineSettings settings;
        settings.baudRate = 19200;
        m_portError.clear();
        return other.open(m_linkedPort, settings, &m_portError);
    }

    testsupport::EditorWorkspace m_ws;
    std::unique_ptr<PtyPair> m_line;
    std::unique_ptr<ScriptSlave> m_slave;
    std::unique_ptr<TFFindSlaves> m_dialog;
    QString m_linkedPort;
    QString m_portError;
};

SINTARO_TEST_MAIN(TestFindSlaves)
#include "tst_find_slaves.moc"
