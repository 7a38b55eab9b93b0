// The update dialog through its controls, under the offscreen platform:
// both layouts, texts at each showing, remembered choices, the address
// fields' "." key, the serial updater's arguments as a real child program
// receives them, and the echo test before an Ethernet update.
#include "common/platform/IcmpEcho.h"
#include "common/platform/SerialPorts.h"
#include "state/AppState.h"
#include "update/UBoot.h"

#include "RecordingMessages.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace sintaro;

namespace {

// Path of the child program, taken from the UPDATE_TEST_CHILD build definition; installChild links
// it in under the updater names the dialog starts.
const QString kChild = QStringLiteral(UPDATE_TEST_CHILD);

// The screenshots go to a folder next to the binary directory, which is created when missing;
// cleanPath removes the "..", so "X/bin/../screenshots" becomes "X/screenshots".
QString screenshotFolder()
{
    const QString folder = QStringLiteral(SINTARO_BIN_DIR "/../screenshots");
    QDir().mkpath(folder);
    return QDir::cleanPath(folder);
}

// Sends one echo to the loopback address to find out whether this user may use ICMP here; any
// result other than Wait::Error counts as allowed, and the tests that need an echo skip when it
// returns false.
bool icmpAllowed()
{
    IcmpEcho echo;
    QString error;
    echo.setHost(QStringLiteral("127.0.0.1"), &error);
    int bytes = 0;
    return echo.ping(0, "probe", &bytes, &error) != IcmpEcho::Wait::Error;
}

// The Ethernet job the dialog writes for 127.0.0.1, option 0, read-back on,
// with MASTER_PATH and PROJ_PATH standing for the two folders.
const QByteArray kLoopbackJob =
    "<Ethernet_Update><Version>1000</Version><Title>Nexaro - CF40920 Ethernet Update</Title>"
    "<IP_Address_Dev>127.0.0.1</IP_Address_Dev><Application_Port>10000</Application_Port>"
    "<Boot_Port>2008</Boot_Port><Boot_Port_Sec>2007</Boot_Port_Sec>"
    "<Address_Protection>0x78000</Address_Protection>"
    "<Protections><Protection>0x40920E01</Protection></Protections><Operations>"
    "<Operation><Ope_Protection_Enabled/><Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>"
    "<Ope_GoToApp_Before>0</Ope_GoToApp_Before><Ope_IP_Address/><Ope_Port>2008</Ope_Port>"
    "<Ope_Port_Sec>2007</Ope_Port_Sec><Ope_Erase_Memory>0</Ope_Erase_Memory>"
    "<Ope_FileName>MASTER_PATH/Sim40920K.sim</Ope_FileName><Ope_Start_Address>0x8000</Ope_Start_Address>"
    "<Ope_Memory_Type>0</Ope_Memory_Type><Ope_Bank_Type>1</Ope_Bank_Type><Ope_Read_Back>1</Ope_Read_Back>"
    "<Ope_Write_CSS>1</Ope_Write_CSS><Ope_Address_CSS>0x78100</Ope_Address_CSS>"
    "<Ope_Command_CSS>0x0B</Ope_Command_CSS><Ope_GoToApp_After>0</Ope_GoToApp_After></Operation>"
    "<Operation><Ope_Protection_Enabled/><Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>"
    "<Ope_GoToApp_Before>0</Ope_GoToApp_Before><Ope_IP_Address/><Ope_Port>2008</Ope_Port>"
    "<Ope_Port_Sec>2007</Ope_Port_Sec><Ope_Erase_Memory>0</Ope_Erase_Memory>"
    "<Ope_FileName>PROJ_PATH/bin/bank.bin</Ope_FileName><Ope_Start_Address>0x64000</Ope_Start_Address>"
    "<Ope_Memory_Type>0</Ope_Memory_Type><Ope_Bank_Type>2</Ope_Bank_Type><Ope_Read_Back>1</Ope_Read_Back>"
    "<Ope_Write_CSS>0</Ope_Write_CSS><Ope_Address_CSS>0x50100</Ope_Address_CSS>"
    "<Ope_Command_CSS>0x0B</Ope_Command_CSS><Ope_Write_Internal_Data>0</Ope_Write_Internal_Data>"
    "<Ope_WID_Address>0x78200</Ope_WID_Address><Ope_WID_Command>0x0B</Ope_WID_Command>"
    "<Ope_WID_Data>0x00, 0x00, 0x00, 0x01</Ope_WID_Data><Ope_GoToApp_After>1</Ope_GoToApp_After>"
    "</Operation></Operations></Ethernet_Update>";

} // namespace

// A single dialog and a single message recorder are shared by all cases and created in
// initTestCase; init resets the remembered choices before each case, and showAs shows the dialog
// again so that its show-time setup runs.
class TestUpdateDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_prog; // a program folder with a blank in its name
    // Collects the kind and text of each message the dialog raises; init clears it, so each case
    // sees only its own messages.
    testsupport::RecordingMessages *m_messages = nullptr;
    TFBoot *m_dialog = nullptr;
    // Stays -1 until linkedPortIsOffered opens a pseudo-terminal;
    // serialUpdaterReceivesItsParameters skips while it is -1, so it depends on running after that
    // case. It is closed in cleanupTestCase.
    int m_ptyMaster = -1;

    // Installs the child program under `name` in the program folder; it
    // records its arguments in `argsFile`.
    void installChild(const QString &name, const QString &argsFile)
    {
        // Any earlier file or link is removed first, because QFile::link does not overwrite an
        // existing entry.
        const QString target = m_prog + QLatin1Char('/') + name;
        QFile::remove(target);
        QVERIFY(QFile::link(kChild, target));
        // Set in the test's own environment so that a child started by the dialog inherits it and
        // knows where to record its arguments; cleanup unsets it after each case.
        qputenv("UPDATE_CHILD_ARGS_OUT", argsFile.toLocal8Bit());
    }

    // The dialog is hidden before Form_Type changes and then shown again, so it lays itself out
    // and takes its texts for the new type; in these tests 0 is the serial layout and 1 the
    // Ethernet one.
    void showAs(int formType)
    {
        m_dialog->hide();
        m_dialog->Form_Type = formType;
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
        // The dialog is made active so that its focus widget and simulated key presses reach it.
        QApplication::setActiveWindow(m_dialog);
        QVERIFY(QTest::qWaitForWindowActive(m_dialog));
    }

    // The focus widget is looked up again for every character, because a "." moves focus to the
    // next address field.
    void typeIntoFocus(const QString &text)
    {
        for (const QChar c : text) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QTest::keyClick(focus, c.toLatin1());
        }
    }

private slots:
    // The program folder's name contains a blank and the project folder's name contains a blank
    // and an "&", so every path the dialog passes on must keep both.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_prog = m_root.filePath(QStringLiteral("Sintaro Program"));
        AppState &s = appState();
        // The default texts are loaded so the English captions can be compared.
        s.Text.Load_Default_Texts();
        s.SW_Code = fixedCode();
        // The program path is set before Projects_Path and Master_Path are read below to build and
        // create the project and master folders.
        s.setProgramPath(m_prog);
        s.Proj_Path = s.Projects_Path + QStringLiteral("/Line 4 & 5");
        QVERIFY(QDir().mkpath(s.Proj_Path + QStringLiteral("/bin")));
        QVERIFY(QDir().mkpath(s.Master_Path));
        m_messages = new testsupport::RecordingMessages;
        // The dialog is created only after the application state it reads is ready.
        m_dialog = new TFBoot;
    }

    void cleanupTestCase()
    {
        delete m_dialog;
        delete m_messages;
        if (m_ptyMaster >= 0)
            ::close(m_ptyMaster);
    }

    // Every case starts from option 0 with read-back on, because several cases click Update and
    // that stores other choices.
    void init()
    {
        m_messages->clear();
        appState().Update_Option = 0;
        appState().Update_Read_Back = true;
    }

    void cleanup()
    {
        // Hiding the dialog lets the next showAs run its show-time setup again; unsetting the
        // variable stops a later child from writing into an old arguments file.
        m_dialog->hide();
        qunsetenv("UPDATE_CHILD_ARGS_OUT");
    }

    void serialLayout()
    {
        showAs(0);
        // The height is the sum of the stacked panels: 69 for the header, 51 for the serial panel,
        // 72 for the options and 40 for the buttons, giving 232.
        QCOMPARE(m_dialog->size(), QSize(449, 69 + 51 + 72 + 40));
        QVERIFY(m_dialog->P_Serial->isVisible());
        QVERIFY(!m_dialog->P_IP_Address->isVisible());
        QVERIFY(m_dialog->P_Options->isVisible());
        // The panels are stacked with no gaps: options start at 69 + 51 = 120 and the buttons at
        // 120 + 72 = 192.
        QCOMPARE(m_dialog->P_Serial->geometry(), QRect(0, 69, 449, 51));
        QCOMPARE(m_dialog->P_Options->geometry(), QRect(0, 120, 449, 72));
        QCOMPARE(m_dialog->P_Button->geometry(), QRect(0, 192, 449, 40));
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Update Device by Serial"));
        QCOMPARE(m_dialog->L_SW_Desc->text(), QStringLiteral("Update Device Using the Serial Port"));
        QCOMPARE(m_dialog->L_SW_Code->text(), QStringLiteral("CF40920"));
        QCOMPARE(m_dialog->L_COM_Port->text(), QStringLiteral("Select the COM Port for the Update"));
        QCOMPARE(m_dialog->CB_COM_Port->toolTip(), QStringLiteral("Select the COM Port to use for the Update"));
        QCOMPARE(m_dialog->Btn_COM_List->toolTip(), QStringLiteral("Update COM Ports List"));
        QCOMPARE(m_dialog->Btn_Update->text(), QStringLiteral("Execute Update Firmware"));
        QCOMPARE(m_dialog->Btn_Cancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(m_dialog->CB_Update_Option_Read_Back->text(), QStringLiteral("Read Back"));
        QCOMPARE(m_dialog->focusWidget(), m_dialog->CB_COM_Port);
        // Neither list accepts typed text, so a choice can only be one of the offered entries.
        QVERIFY(!m_dialog->CB_COM_Port->isEditable());
        QVERIFY(!m_dialog->CB_Update_Options->isEditable());
        // A screenshot of the serial layout is saved; save returns true only if the file was
        // written.
        QCOMPARE(m_dialog->grab().save(screenshotFolder() + QStringLiteral("/update_serial.png")), true);
    }

    void ethernetLayout()
    {
        // The remembered address has blanks around its parts, and each field receives the trimmed
        // part.
        appState().Last_IP = QStringLiteral(" 10 . 1.2.3 ");
        showAs(1);
        // The Ethernet panel is 49 tall instead of 51, so the total height is 230 and the options
        // and buttons sit 2 pixels higher than in the serial layout.
        QCOMPARE(m_dialog->size(), QSize(449, 69 + 49 + 72 + 40));
        QVERIFY(!m_dialog->P_Serial->isVisible());
        QVERIFY(m_dialog->P_IP_Address->isVisible());
        QCOMPARE(m_dialog->P_IP_Address->geometry(), QRect(0, 69, 449, 49));
        QCOMPARE(m_dialog->P_Options->geometry(), QRect(0, 118, 449, 72));
        QCOMPARE(m_dialog->P_Button->geometry(), QRect(0, 190, 449, 40));
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Update Device by Ethernet (UDP)"));
        QCOMPARE(m_dialog->L_SW_Desc->text(), QStringLiteral("Update Device Using the Ethernet Port"));
        QCOMPARE(m_dialog->L_IP_Address->text(), QStringLiteral("Insert the IP Address of Device"));
        QCOMPARE(m_dialog->E_IP3->toolTip(), QStringLiteral("Insert third byte of IP Address"));
        QCOMPARE(m_dialog->E_IP1->text(), QStringLiteral("10"));
        QCOMPARE(m_dialog->E_IP2->text(), QStringLiteral("1"));
        QCOMPARE(m_dialog->E_IP3->text(), QStringLiteral("2"));
        QCOMPARE(m_dialog->E_IP4->text(), QStringLiteral("3"));
        QCOMPARE(m_dialog->focusWidget(), m_dialog->E_IP1);
        QCOMPARE(m_dialog->grab().save(screenshotFolder() + QStringLiteral("/update_ethernet.png")), true);
    }

    void lastIpThatIsNoAddressLeavesTheFields_data()
    {
        QTest::addColumn<QString>("lastIp");
        // Three remembered values that are not usable addresses: no dots at all, a part above 255,
        // and an empty string.
        QTest::newRow("not dotted") << "device";
        QTest::newRow("256") << "192.168.2.256";
        QTest::newRow("empty") << "";
    }
    // A first showing with a valid address fills the fields; after an unusable address is
    // remembered, a second showing must leave the fields as they were.
    void lastIpThatIsNoAddressLeavesTheFields()
    {
        QFETCH(QString, lastIp);
        appState().Last_IP = QStringLiteral("10.20.30.40");
        showAs(1);
        m_dialog->hide();
        appState().Last_IP = lastIp;
        showAs(1);
        QCOMPARE(m_dialog->ipAddressText(), QStringLiteral("10.20.30.40"));
    }

    void textsAreTakenAtEachShowing()
    {
        showAs(0);
        // Texts changed in the catalogue between two showings appear at the next showing, in the
        // title and in the option list.
        appState().Text.setText(boottext::kSerialCaption, QStringLiteral("Aggiorna via seriale"));
        appState().Text.setText(boottext::kFirmwareAndImage, QStringLiteral("Firmware + Configurazione"));
        showAs(0);
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Aggiorna via seriale"));
        QCOMPARE(m_dialog->CB_Update_Options->itemText(0), QStringLiteral("Firmware + Configurazione"));
        // The defaults are restored so that later cases see the English texts again; the option
        // list still has three entries.
        appState().Text.Load_Default_Texts();
        showAs(0);
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Update Device by Serial"));
        QCOMPARE(m_dialog->CB_Update_Options->count(), 3);
        QCOMPARE(m_dialog->CB_Update_Options->itemText(2), QStringLiteral("Configuration"));
    }

    // The bundled simulator's terminal, linked into PORTS, is offered.
    void linkedPortIsOffered()
    {
        // posix_openpt, grantpt and unlockpt together make the terminal's other end usable at the
        // path ptsname gives; the descriptor is kept open for serialUpdaterReceivesItsParameters.
        m_ptyMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_ptyMaster < 0 || ::grantpt(m_ptyMaster) != 0 || ::unlockpt(m_ptyMaster) != 0)
            QSKIP("no pseudo-terminal can be opened here");
        const QString ports = m_prog + QStringLiteral("/PORTS");
        QVERIFY(QDir().mkpath(ports));
        showAs(0);
        // Before the link exists, the entry must not be offered.
        QCOMPARE(m_dialog->CB_COM_Port->findText(QStringLiteral("converter-sim")), -1);
        QVERIFY(QFile::link(QString::fromLocal8Bit(::ptsname(m_ptyMaster)), ports + QStringLiteral("/converter-sim")));
        // The list button reads the ports again and now finds the link in PORTS.
        QTest::mouseClick(m_dialog->Btn_COM_List, Qt::LeftButton);
        QVERIFY(m_dialog->CB_COM_Port->findText(QStringLiteral("converter-sim")) >= 0);
        // After the list is read again, the first entry is selected.
        QCOMPARE(m_dialog->CB_COM_Port->currentIndex(), 0);
    }

    // Three USB adapters: each entry says which device it is, and the
    // updater is given the plain port all the same.
    void portListTellsAdaptersApart_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("serialNumber");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hint");
        // An entry reads "port - " followed by the known fields joined with ", ", and empty fields
        // are left out; the tooltip holds the same fields without the port name.
        QTest::newRow("all known") << "FT232R USB UART" << "FTDI" << "A10KZ3JQ"
                                   << "ttyUSB1 - FT232R USB UART, FTDI, A10KZ3JQ" << "FT232R USB UART, FTDI, A10KZ3JQ";
        QTest::newRow("maker only") << "" << "Prolific Technology Inc." << ""
                                    << "ttyUSB1 - Prolific Technology Inc." << "Prolific Technology Inc.";
        // When the maker equals the description it appears only once, so "USB Serial, USB Serial,
        // 7" becomes "USB Serial, 7".
        QTest::newRow("same text twice") << "USB Serial" << "USB Serial" << "7"
                                         << "ttyUSB1 - USB Serial, 7" << "USB Serial, 7";
        // With nothing known, the entry is just the port name and the tooltip is empty.
        QTest::newRow("nothing known") << "" << "" << "" << "ttyUSB1" << "";
    }

    void portListTellsAdaptersApart()
    {
        QFETCH(QString, description);
        QFETCH(QString, maker);
        QFETCH(QString, serialNumber);
        QFETCH(QString, text);
        QFETCH(QString, hint);
        const QString args = m_root.filePath(QStringLiteral("port-args"));
        QFile::remove(args);
        installChild(QStringLiteral("Ser_40920_Update"), args);
        showAs(0);
        // The list is filled directly from three entries of name, description, maker and serial
        // number, with no real ports.
        m_dialog->showPorts({{QStringLiteral("ttyUSB0"), QStringLiteral("CP2102 USB to UART Bridge Controller"),
                              QStringLiteral("Silicon Labs"), QStringLiteral("0001")},
                             {QStringLiteral("ttyUSB1"), description, maker, serialNumber},
                             {QStringLiteral("ttyUSB2"), QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
                              QStringLiteral("B22")}});
        QComboBox *list = m_dialog->CB_COM_Port;
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(list->itemText(0), QStringLiteral("ttyUSB0 - CP2102 USB to UART Bridge Controller, Silicon Labs, 0001"));
        QCOMPARE(list->itemText(1), text);
        QCOMPARE(list->itemData(1, Qt::ToolTipRole).toString(), hint);
        // ttyUSB1 and ttyUSB2 never read the same, even in the "all known" row where only their
        // serial numbers differ.
        QVERIFY(list->itemText(1) != list->itemText(2));
        list->setCurrentIndex(1);
        // The chosen port is the plain name, without the description shown in the entry.
        QCOMPARE(m_dialog->chosenPort(), QStringLiteral("ttyUSB1"));
        QTest::mouseClick(m_dialog->Btn_Update, Qt::LeftButton);
        // The second line of the recorded arguments is the device path under /dev, built from the
        // plain name.
        QCOMPARE(QString::fromLocal8Bit(testsupport::readAll(args)).section(QLatin1Char('\n'), 1, 1),
                 QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(m_messages->texts, QStringList());
    }

    // What a real program started as the serial updater receives, with
    // blanks in the program and project folders.
    void serialUpdaterReceivesItsParameters_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("readBack");
        QTest::addColumn<QString>("tokens");
        // Four tokens, one per line: option 0 with read-back gives FW FR PW PR; option 1 keeps
        // only FW; option 2 keeps only PW and PR.
        QTest::newRow("0 read back") << 0 << true << "FW\nFR\nPW\nPR\n";
        QTest::newRow("1 no read back") << 1 << false << "FW\nNO\nNO\nNO\n";
        QTest::newRow("2 read back") << 2 << true << "NO\nNO\nPW\nPR\n";
    }
    void serialUpdaterReceivesItsParameters()
    {
        QFETCH(int, option);
        QFETCH(bool, readBack);
        QFETCH(QString, tokens);
        // The linked pseudo-terminal comes from linkedPortIsOffered; without it there is no
        // converter-sim entry to choose.
        if (m_ptyMaster < 0)
            QSKIP("needs the linked port of linkedPortIsOffered");
        const QString args = m_root.filePath(QStringLiteral("serial-args"));
        QFile::remove(args);
        installChild(QStringLiteral("Ser_40920_Update"), args);
        showAs(0);
        m_dialog->CB_COM_Port->setCurrentIndex(m_dialog->CB_COM_Port->findText(QStringLiteral("converter-sim")));
        m_dialog->CB_Update_Options->setCurrentIndex(option);
        m_dialog->CB_Update_Option_Read_Back->setChecked(readBack);
        QTest::mouseClick(m_dialog->Btn_Update, Qt::LeftButton);
        const AppState &s = appState();
        // Each argument is on its own line, so a program or project folder with a blank must still
        // arrive as one argument: the port through the PORTS link, the four tokens, the master
        // simulator file and the project bin folder with a trailing slash.
        const QString expected = QStringLiteral("7\n") + m_prog + QStringLiteral("/PORTS/converter-sim\n") + tokens
            + s.Master_Path + QStringLiteral("/sim40920.sim\n") + s.Proj_Path + QStringLiteral("/bin/\n");
        QCOMPARE(QString::fromLocal8Bit(testsupport::readAll(args)), expected);
        // Starting the serial updater leaves the dialog open and raises no message.
        QVERIFY(m_dialog->isVisible()); // the dialog stays open
        QCOMPARE(m_messages->texts, QStringList());
    }

    // The choices of a started update are shown again; a cancelled dialog
    // remembers nothing.
    void choicesAreRemembered()
    {
        // A child is installed so that clicking Update starts something instead of failing.
        installChild(QStringLiteral("Ser_40920_Update"), m_root.filePath(QStringLiteral("remember-args")));
        showAs(0);
        QCOMPARE(m_dialog->CB_Update_Options->currentIndex(), 0);
        QVERIFY(m_dialog->CB_Update_Option_Read_Back->isChecked());
        m_dialog->CB_Update_Options->setCurrentIndex(2);
        m_dialog->CB_Update_Option_Read_Back->setChecked(false);
        QTest::mouseClick(m_dialog->Btn_Update, Qt::LeftButton);
        // Clicking Update stores the option and the read-back choice in the application state.
        QCOMPARE(appState().Update_Option, 2);
        QCOMPARE(appState().Update_Read_Back, false);

        m_dialog->CB_Update_Options->setCurrentIndex(1);
        m_dialog->CB_Update_Option_Read_Back->setChecked(true);
        // Cancel hides the dialog and stores nothing, so option 1 and read-back on are lost.
        QTest::mouseClick(m_dialog->Btn_Cancel, Qt::LeftButton);
        QVERIFY(!m_dialog->isVisible());

        // Both layouts show the remembered choices again, from the same stored state.
        for (int formType : {0, 1}) {
            showAs(formType);
            QCOMPARE(m_dialog->CB_Update_Options->currentIndex(), 2);
            QVERIFY(!m_dialog->CB_Update_Option_Read_Back->isChecked());
            // Update_Options appends the four tokens to the given prefix; option 2 without
            // read-back gives NO NO PW NO, because the PR of the read-back row becomes NO.
            QCOMPARE(m_dialog->Update_Options(QStringLiteral("x ")), QStringLiteral("x NO NO PW NO "));
        }
    }

    void dotKeyMovesToTheNextField()
    {
        showAs(1);
        // The fields are emptied so the typed text is all they hold.
        for (QLineEdit *field : {m_dialog->E_IP1, m_dialog->E_IP2, m_dialog->E_IP3, m_dialog->E_IP4})
            field->clear();
        m_dialog->E_IP1->setFocus();
        // Each "." moves focus to the next field without being inserted; in the fourth field there
        // is no next field, so the final "." is dropped and focus stays there.
        typeIntoFocus(QStringLiteral("192.168.2.205."));
        QCOMPARE(m_dialog->E_IP1->text(), QStringLiteral("192"));
        QCOMPARE(m_dialog->E_IP2->text(), QStringLiteral("168"));
        QCOMPARE(m_dialog->E_IP3->text(), QStringLiteral("2"));
        QCOMPARE(m_dialog->E_IP4->text(), QStringLiteral("205")); // the last "." went nowhere
        QCOMPARE(QApplication::focusWidget(), m_dialog->E_IP4);
        // Any other text is accepted.
        typeIntoFocus(QStringLiteral("x"));
        // Only "." has a special meaning; a letter goes into the field like any other character.
        QCOMPARE(m_dialog->E_IP4->text(), QStringLiteral("205x"));
    }

    // An address the echo client cannot use: 837, nothing remembered or written.
    void unusableAddressGives837()
    {
        appState().Last_IP = QStringLiteral("10.20.30.40");
        showAs(1);
        // Clearing the second field makes the address "10..30.40", which the echo client refuses
        // before sending anything.
        m_dialog->E_IP2->clear();
        // A different option is chosen so the test can show it is not stored when the update
        // fails.
        m_dialog->CB_Update_Options->setCurrentIndex(1);
        QTest::mouseClick(m_dialog->Btn_Update, Qt::LeftButton);
        QCOMPARE(m_messages->kinds, QStringList {QStringLiteral("error")});
        // The echo's reason follows the catalogue text.
        QCOMPARE(m_messages->texts,
                 QStringList {QStringLiteral("Error!!! Check the Ip Address\n\"10..30.40\" is not a dotted IPv4 address")});
        // ping_res stays 0 and the remembered address, the option and the job file all stay
        // untouched.
        QCOMPARE(m_dialog->ping_res, 0);
        QCOMPARE(appState().Last_IP, QStringLiteral("10.20.30.40"));
        QCOMPARE(appState().Update_Option, 0);
        QVERIFY(!QFile::exists(m_prog + QStringLiteral("/Ethernet_Update.xml")));
    }

    // The loopback address answers: the address is remembered, the job file
    // written and the Ethernet program started without parameters.
    void answeringDeviceIsUpdated()
    {
        if (!icmpAllowed())
            QSKIP("this machine allows neither an ICMP datagram nor a raw socket to this user");
        const QString args = m_root.filePath(QStringLiteral("ethernet-args"));
        installChild(QStringLiteral("Ethernet_Update"), args);
        appState().Last_IP = QStringLiteral("127.0.0.1");
        showAs(1);
        // Send_Ping is called directly to show the loopback answers before the full update runs.
        QVERIFY(m_dialog->Send_Ping());
        QCOMPARE(m_dialog->ping_res, 1);

        // A different remembered address is set so that the later comparison shows the typed
        // address was stored.
        appState().Last_IP = QStringLiteral("192.168.2.205");
        m_dialog->E_IP1->setText(QStringLiteral("127"));
        m_dialog->E_IP2->setText(QStringLiteral("0"));
        m_dialog->E_IP3->setText(QStringLiteral("0"));
        m_dialog->E_IP4->setText(QStringLiteral("1"));
        QTest::mouseClick(m_dialog->Btn_Update, Qt::LeftButton);
        QCOMPARE(m_messages->texts, QStringList());
        QCOMPARE(appState().Last_IP, QStringLiteral("127.0.0.1"));
        QByteArray expected = kLoopbackJob;
        expected.replace("MASTER_PATH", appState().Master_Path.toUtf8());
        expected.replace("PROJ_PATH", appState().Proj_Path.toHtmlEscaped().toUtf8());
        QCOMPARE(testsupport::readAll(m_prog + QStringLiteral("/Ethernet_Update.xml")), expected);
        // The recorded arguments are just this one line, unlike the serial updater, whose port,
        // tokens and paths follow its first line.
        QCOMPARE(testsupport::readAll(args), QByteArray("0\n"));
        QVERIFY(m_dialog->isVisible());
        QVERIFY(m_dialog->Btn_Update->isEnabled()); // usable again after the test
        // The job file is removed so that later checks for its absence start from a folder without
        // it.
        QFile::remove(m_prog + QStringLiteral("/Ethernet_Update.xml"));
    }

    // A device that does not answer: 836. Run inside a network namespace of
    // its own where the loopback address ignores echo requests.
    void silentDeviceGives836()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable tells the copy of this binary started inside the namespace that
        // silentDeviceInside may run.
        env.insert(QStringLiteral("SINTARO_SILENT_LOOPBACK"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        // unshare -n starts sh in a new network namespace, where it brings the loopback up and
        // makes the kernel ignore every echo request, exiting with 77 if either step fails; exec
        // then replaces the shell with this test binary ($0, the first argument after the script),
        // running only silentDeviceInside.
        p.start(QStringLiteral("unshare"),
                {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("ip link set lo up && sysctl -q -w net.ipv4.icmp_echo_ignore_all=1 "
                                "|| exit 77; exec \"$0\" silentDeviceInside"),
                 QCoreApplication::applicationFilePath()});
        // If unshare cannot be started, the case is skipped.
        if (!p.waitForStarted(5000))
            QSKIP("unshare is not available here");
        QVERIFY(p.waitForFinished(60000));
        const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
        // Exit status 77 from the script, or an error printed by unshare itself, means no
        // namespace could be set up, so the case is skipped.
        if (p.exitCode() == 77 || out.contains("unshare:"))
            QSKIP(qPrintable(QStringLiteral("no network namespace of our own: ") + QString::fromLocal8Bit(out)));
        // A skip inside the namespace shows up in the child's QtTest output and is passed on as a
        // skip here.
        if (out.contains("SKIP   : TestUpdateDialog::silentDeviceInside"))
            QSKIP("no ICMP socket inside the namespace");
        // The case passes only if the child exited with 0 and reported silentDeviceInside as
        // passed.
        QVERIFY2(p.exitCode() == 0 && out.contains("PASS   : TestUpdateDialog::silentDeviceInside()"),
                 out.constData());
    }

    void silentDeviceInside()
    {
        // Without the variable this case is skipped, because only inside the namespace does the
        // loopback ignore echo requests.
        if (qEnvironmentVariableIsEmpty("SINTARO_SILENT_LOOPBACK"))
            QSKIP("runs only inside the namespace of silentDeviceGives836");
        if (!icmpAllowed())
            QSKIP("no ICMP socket");
        appState().Last_IP = QStringLiteral("127.0.0.1");
        showAs(1);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(m_dialog->Btn_Update, Qt::LeftButton);
        QCOMPARE(m_messages->kinds, QStringList {QStringLiteral("warning")});
        QCOMPARE(m_messages->texts, QStringList {QStringLiteral("Device Not Found!")});
        // ping_res 2 goes with the warning and with the absence of a job file.
        QCOMPARE(m_dialog->ping_res, 2);
        // The echo test waits its full time before giving up, so at least 5000 ms must pass before
        // the warning.
        QVERIFY2(clock.elapsed() >= 5000, "the echo test uses its whole budget");
        QVERIFY(!QFile::exists(m_prog + QStringLiteral("/Ethernet_Update.xml")));
    }
};

SINTARO_TEST_MAIN(TestUpdateDialog)
#include "test_update_dialog.moc"
