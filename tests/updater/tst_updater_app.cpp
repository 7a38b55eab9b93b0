// The updater program in-process: command line, file comparison, time
// stamps, the window's start-up cases and status lines, and the window
// running the sequence against converter-sim.
#include "AutoUpdate.h"
#include "CommandLine.h"
#include "ParameterSplitCases.h"
#include "SimHarness.h"
#include "TestSupport.h"
#include "PortList.h"
#include "SerialOpen.h"
#include "Unit1.h"
#include "arm_usb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace updatertest;

// Registers both status enums with Qt's meta-type system, so their values can be held in a
// QVariant.
Q_DECLARE_METATYPE(Init_Status)
Q_DECLARE_METATYPE(Line_Status)

class TestUpdaterApp : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs each slot once for every row that its name_data slot adds, and the slot takes
    // the row's columns with QFETCH.
    void portNamesByOneRule_data();
    void portNamesByOneRule();
    void commandLine_data();
    void commandLine();
    void splitParameters_data();
    void splitParameters();
    void compareData_data();
    void compareData();
    void startupCases_data();
    void startupCases();
    void noUpdateMessage();
    void statusLines_data();
    void statusLines();
    void windowRunsTheSequence();
    void windowTellsWhy_data();
    void windowTellsWhy();
    void closingTheWindowStopsTheWorker();
    void readModeCommandLine_data();
    void readModeCommandLine();
    void severalPortsCommandLine_data();
    void severalPortsCommandLine();
    void portDetails_data();
    void portDetails();
    void naturalOrder_data();
    void naturalOrder();
    void servicePanelReads_data();
    void servicePanelReads();
};

void TestUpdaterApp::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("flags"); // FW FR PW PR as 1/0
    QTest::addColumn<bool>("any");
    QTest::addColumn<bool>("batch");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("imageFile");

    // The image file is the folder parameter with "bank.bin" appended.
    QTest::newRow("all steps") << QStringList{"/dev/ttyUSB0", "FW", "FR", "PW", "PR", "/m/sim40920.sim", "/p/bin/"}
                               << "1111" << true << false << "/dev/ttyUSB0" << "/m/sim40920.sim" << "/p/bin/bank.bin";
    QTest::newRow("lower case tokens") << QStringList{"/dev/ttyS0", "fw", "fr", "pw", "pr", "f", "d/"}
                                       << "1111" << true << false << "/dev/ttyS0" << "f" << "d/bank.bin";
    QTest::newRow("mixed case tokens") << QStringList{"p", "Fw", "fR", "pW", "Pr", "f", "d/"}
                                       << "1111" << true << false << "p" << "f" << "d/bank.bin";
    // A read-back counts only together with its own write, so FR without FW stays 0 while PW still
    // counts.
    QTest::newRow("FR without FW ignored") << QStringList{"p", "NO", "FR", "PW", "NO", "f", "d/"}
                                           << "0010" << true << false << "p" << "f" << "d/bank.bin";
    QTest::newRow("PR without PW ignored") << QStringList{"p", "FW", "NO", "NO", "PR", "f", "d/"}
                                           << "1000" << true << false << "p" << "f" << "d/bank.bin";
    // The folder is joined to "bank.bin" without adding a separator, so "/p/bin" becomes
    // "/p/binbank.bin".
    QTest::newRow("folder without separator") << QStringList{"p", "NO", "NO", "PW", "PR", "f", "/p/bin"}
                                              << "0011" << true << false << "p" << "f" << "/p/binbank.bin";
    // Parameters that are not given are empty, and the image file is then just "bank.bin".
    QTest::newRow("missing ones empty") << QStringList{"p", "FW"} << "1000" << true << false << "p" << "" << "bank.bin";
    QTest::newRow("no parameters") << QStringList{} << "0000" << false << false << "" << "" << "bank.bin";
    // --batch alone sets Batch but does not count as a parameter for Any_Parameter.
    QTest::newRow("only --batch") << QStringList{"--batch"} << "0000" << false << true << "" << "" << "bank.bin";
    // These three rows show that --batch is taken out wherever it stands, and the other parameters
    // keep their places.
    QTest::newRow("--batch first") << QStringList{"--batch", "p", "FW", "FR", "PW", "PR", "f", "d/"}
                                   << "1111" << true << true << "p" << "f" << "d/bank.bin";
    QTest::newRow("--batch in the middle") << QStringList{"p", "FW", "--batch", "FR", "PW", "PR", "f", "d/"}
                                           << "1111" << true << true << "p" << "f" << "d/bank.bin";
    QTest::newRow("--batch last") << QStringList{"p", "NO", "NO", "PW", "NO", "f", "d/", "--batch"}
                                  << "0010" << true << true << "p" << "f" << "d/bank.bin";
    // Read-back tokens with no write give no steps at all, yet the port and files are still read.
    QTest::newRow("no write token") << QStringList{"p", "NO", "FR", "NO", "PR", "f", "d/"}
                                    << "0000" << true << false << "p" << "f" << "d/bank.bin";
    // A token that holds a non-ASCII letter does not match FW, so this row has no steps.
    QTest::newRow("only ASCII letters fold") << QStringList{"p", QString::fromUtf8("fw\u0131"), "NO", "NO", "NO", "f", "d/"}
                                             << "0000" << true << false << "p" << "f" << "d/bank.bin";
}

void TestUpdaterApp::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, flags);
    QFETCH(bool, any);
    QFETCH(bool, batch);
    QFETCH(QString, port);
    QFETCH(QString, firmware);
    QFETCH(QString, imageFile);
    const Update_Parameters p = Parse_Parameters(args);
    // QString::number on a bool gives "1" or "0", so the four flags build a string such as "1010"
    // to compare with the column.
    const QString got = QString::number(p.Write_Firmware) + QString::number(p.Read_Firmware_Back)
        + QString::number(p.Write_Image) + QString::number(p.Read_Image_Back);
    QCOMPARE(got, flags);
    QCOMPARE(p.Any_Parameter, any);
    QCOMPARE(p.Batch, batch);
    QCOMPARE(p.Port, port);
    QCOMPARE(p.Firmware_File, firmware);
    QCOMPARE(p.Image_File(), imageFile);
}

void TestUpdaterApp::splitParameters_data()
{
    // The rows, with their text and expected columns, come from the shared table in testsupport.
    testsupport::addParameterSplitCases();
}

void TestUpdaterApp::splitParameters()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(Split_Parameters(text), expected);
}

// The read-back agrees when it starts with every written byte; bytes after the written length are
// not compared.
void TestUpdaterApp::compareData_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("readBack");
    QTest::addColumn<int>("difference"); // -1: they agree
    const QByteArray data = pattern(450, 1);
    QByteArray at449 = data;
    // Flipping a single bit is enough to make the byte differ.
    at449[449] = char(data.at(449) ^ 0x01);
    QByteArray at200 = data;
    at200[200] = char(data.at(200) ^ 0x40);
    QTest::newRow("same") << data << data << -1;
    QTest::newRow("read-back padded to blocks") << data << padToBlocks(data) << -1;
    QTest::newRow("read-back longer with other bytes") << data << data + "xyz" << -1;
    QTest::newRow("last byte differs") << data << at449 << 449;
    QTest::newRow("byte 200 differs") << data << at200 << 200;
    QTest::newRow("first byte differs") << QByteArray("\x01\x02") << QByteArray("\x00\x02") << 0;
    // A read-back that is too short differs at its own length: 449 bytes give 449, and an empty
    // one gives 0.
    QTest::newRow("read-back short by one") << data << data.left(449) << 449;
    QTest::newRow("read-back empty") << data << QByteArray() << 0;
    // Nothing written agrees with any read-back, so the result is -1.
    QTest::newRow("nothing written") << QByteArray() << QByteArray(128, '\0') << -1;
    // 200 bytes plus 56 zeros make the 256 bytes of two blocks.
    QTest::newRow("exactly 200 bytes") << data.left(200) << data.left(200) + QByteArray(56, '\0') << -1;
}

void TestUpdaterApp::compareData()
{
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, readBack);
    QFETCH(int, difference);
    QCOMPARE(First_Difference(written, readBack), qsizetype(difference));
    // Compare_Data is expected to be true exactly when First_Difference reports -1.
    QCOMPARE(Compare_Data(written, readBack), difference < 0);
}

void TestUpdaterApp::startupCases_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("startup");
    QTest::addColumn<QSize>("client");
    // The sizes are the client sizes of the two panels; No_Update has an invalid QSize because
    // that row never shows the window.
    QTest::newRow("no parameter: service panel") << QStringList{} << int(TFUpdate::Startup::Service) << QSize(442, 237);
    // The port need not exist, because the test stops the start timer before it fires.
    QTest::newRow("write firmware: automatic") << QStringList{"/dev/null-port", "FW", "NO", "NO", "NO", "f", "d/"}
                                               << int(TFUpdate::Startup::Automatic) << QSize(402, 162);
    QTest::newRow("write image: automatic") << QStringList{"/dev/null-port", "no", "no", "pw", "no", "f", "d/"}
                                            << int(TFUpdate::Startup::Automatic) << QSize(402, 162);
    QTest::newRow("no write token: error box") << QStringList{"p", "NO", "FR", "NO", "PR", "f", "d/"}
                                               << int(TFUpdate::Startup::No_Update) << QSize();
}

void TestUpdaterApp::startupCases()
{
    QFETCH(QStringList, args);
    QFETCH(int, startup);
    QFETCH(QSize, client);
    TFUpdate window(Parse_Parameters(args));
    // FormCreate decides the start-up kind from the parsed parameters, and the test compares it as
    // an int.
    QCOMPARE(int(window.FormCreate()), startup);
    QCOMPARE(window.windowTitle(), QStringLiteral("CF40877 Serial Update"));
    QCOMPARE(window.font().pixelSize(), 11);
    auto *service = window.findChild<QWidget *>(QStringLiteral("P_Service"));
    auto *automatic = window.findChild<QWidget *>(QStringLiteral("P_Auto"));
    QVERIFY(service && automatic);
    UpdateSequence *sequence = window.Sequence();
    // With no update there is no start timer running, and the window is never shown.
    if (startup == int(TFUpdate::Startup::No_Update)) {
        QVERIFY(!sequence->T_Avvio_Auto.isActive());
        return;
    }
    window.show();
    QCOMPARE(window.size(), client);
    // Minimum and maximum both equal the size, so the window cannot be resized.
    QCOMPARE(window.minimumSize(), client); // fixed border
    QCOMPARE(window.maximumSize(), client);
    const bool isAuto = startup == int(TFUpdate::Startup::Automatic);
    QCOMPARE(automatic->isVisible(), isAuto);
    QCOMPARE(service->isVisible(), !isAuto);
    QCOMPARE(sequence->T_Avvio_Auto.isActive(), isAuto);
    // Every service control is visible only on the service panel, and each lies inside the 442 x
    // 237 service client area.
    for (const char *name : {"CB_COM_Port", "Btn_Refresh", "Btn_Read_Image", "Btn_Read_Firmware", "L_Status",
                             "GPB_Service", "L_Service_Cause"}) {
        auto *control = window.findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(control, name);
        QCOMPARE(control->isVisible(), !isAuto);
        QVERIFY2(QRect(0, 0, 442, 237).contains(control->geometry()), name);
    }
    // Both timer intervals are checked in either mode, whether or not the timer is running.
    QCOMPARE(sequence->T_Avvio_Auto.interval(), 300);
    QCOMPARE(sequence->T_Auto.interval(), 100);
    if (isAuto) {
        auto *bar = window.findChild<QProgressBar *>(QStringLiteral("GPB"));
        QVERIFY(bar);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), 100);
        QCOMPARE(bar->value(), 0);
        auto *version = window.findChild<QLabel *>(QStringLiteral("L_Version"));
        QVERIFY(version);
        QCOMPARE(version->text(), QStringLiteral("Ver. 1.101"));
        // The version label sits in the upper right of the 402 px wide automatic window: its right
        // edge inside, its left edge past the middle, its top above 20 px.
        QVERIFY(version->geometry().right() <= 402 && version->x() > 402 / 2 && version->y() < 20);
        QStringList captions;
        for (QLabel *l : automatic->findChildren<QLabel *>())
            captions << l->text();
        QVERIFY(captions.contains(QStringLiteral("INIT :")));
        QVERIFY(captions.contains(QStringLiteral("FIRMWARE :")));
        QVERIFY(captions.contains(QStringLiteral("PROJECT :")));
        sequence->T_Avvio_Auto.stop(); // do not run against a port that is not there
    }
}

void TestUpdaterApp::noUpdateMessage()
{
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // The message box is modal, so the call below blocks. This timer is queued first, runs inside
    // the box's event loop, reads the box and accepts it, which lets the call return.
    QTimer::singleShot(50, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        box->accept();
    });
    TFUpdate::Show_No_Update_Message(nullptr);
    QCOMPARE(text, QStringLiteral("Error!!! No update must do into device."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestUpdaterApp::statusLines_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("firmText");
    QTest::addColumn<QString>("projText");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("not used") << int(Line_Status::Not_Used) << "Not Used" << "Not Used" << QColor("#808080");
    QTest::newRow("waiting") << int(Line_Status::Waiting) << "Waiting..." << "Waiting..." << QColor("#000000");
    QTest::newRow("writing") << int(Line_Status::Writing) << "Write in Progress..." << "Write in Progress..." << QColor("#008000");
    QTest::newRow("reading") << int(Line_Status::Reading) << "Read in Progress..." << "Read in Progress..." << QColor("#0000FF");
    QTest::newRow("done") << int(Line_Status::Done) << "OK" << "OK" << QColor("#00FF00");
    QTest::newRow("error") << int(Line_Status::Error) << "Error" << "Error" << QColor("#FF0000");
    QTest::newRow("after read") << int(Line_Status::Error_After_Read) << "Error After Read" << "Error After Read" << QColor("#FF0000");
    QTest::newRow("file missing") << int(Line_Status::File_Missing) << "File Firmware not found" << "File Project not found" << QColor("#FF0000");
    QTest::newRow("protection") << int(Line_Status::Protection) << "PROTECTION" << "PROTECTION" << QColor("#FF0000");
}

void TestUpdaterApp::statusLines()
{
    QFETCH(int, status);
    QFETCH(QString, firmText);
    QFETCH(QString, projText);
    QFETCH(QColor, colour);
    // Any parameters that write give a window whose status labels exist; FormCreate is not needed
    // for Show_Status.
    TFUpdate window(Parse_Parameters({"p", "FW", "NO", "PW", "NO", "f", "d/"}));
    auto *lInit = window.findChild<QLabel *>(QStringLiteral("LInit"));
    auto *lFirm = window.findChild<QLabel *>(QStringLiteral("LFirm"));
    auto *lProj = window.findChild<QLabel *>(QStringLiteral("LProj"));
    QVERIFY(lInit && lFirm && lProj);
    QVERIFY(lFirm->font().bold() && lProj->font().bold() && lInit->font().bold());

    // The three arrays are indexed alike: entry i of the texts and of the colours belongs to
    // inits[i].
    const Init_Status inits[] = {Init_Status::Waiting, Init_Status::Ready, Init_Status::Not_Found, Init_Status::Protection};
    const char *initTexts[] = {"Waiting...", "OK", "Device Not Found", "PROTECTION"};
    const QColor initColours[] = {QColor("#000000"), QColor("#00FF00"), QColor("#FF0000"), QColor("#FF0000")};
    // Pairs each row with one of the four init states by the numeric value of the status, so a
    // single Show_Status call sets all three lines.
    const int i = status % 4;
    window.Show_Status(inits[i], Line_Status(status), Line_Status(status));
    QCOMPARE(lInit->text(), QString::fromLatin1(initTexts[i]));
    // The colour of a line is the WindowText colour of its palette.
    QCOMPARE(lInit->palette().color(QPalette::WindowText), initColours[i]);
    QCOMPARE(lFirm->text(), firmText);
    QCOMPARE(lProj->text(), projText);
    QCOMPARE(lFirm->palette().color(QPalette::WindowText), colour);
    QCOMPARE(lProj->palette().color(QPalette::WindowText), colour);
}

void TestUpdaterApp::windowRunsTheSequence()
{
    QTemporaryDir dir;
    Sim sim;
    QVERIFY2(sim.start(dir.path()), qPrintable(sim.error));
    const QString fwDir = dir.filePath(QStringLiteral("master"));
    // The trailing '/' is needed because the image path is the folder followed directly by
    // "bank.bin".
    const QString binDir = dir.filePath(QStringLiteral("project/bin")) + QLatin1Char('/');
    // 1000 and 300 bytes are not whole blocks, so the padding shows in the dump below.
    const QByteArray firmware = pattern(1000, 11);
    const QByteArray image = pattern(300, 12);
    testsupport::writeAll(fwDir + QStringLiteral("/sim40920.sim"), firmware);
    testsupport::writeAll(binDir + QStringLiteral("bank.bin"), image);

    TFUpdate window(Parse_Parameters({sim.port, "FW", "FR", "PW", "PR", fwDir + "/sim40920.sim", binDir}));
    QCOMPARE(window.FormCreate(), TFUpdate::Startup::Automatic);
    window.show();
    UpdateSequence *sequence = window.Sequence();

    // The read-backs are compared in memory: no file is made for them.
    QStringList filesWhileReading;
    QStringList firmTexts;
    // Each status change records the firmware text. While either line is reading, it also lists
    // the files of both folders, so any file made for a read-back would show up in that list.
    connect(sequence, &UpdateSequence::Status_Shown, this, [&](Init_Status, Line_Status f, Line_Status p) {
        firmTexts << Line_Status_Text(f, true);
        if (f == Line_Status::Reading || p == Line_Status::Reading)
            filesWhileReading << QDir(fwDir).entryList(QDir::Files) << QDir(binDir).entryList(QDir::Files);
    });
    QSignalSpy finished(sequence, &UpdateSequence::Finished);
    // The whole sequence, all four steps, must end within 60 s.
    QVERIFY(finished.wait(60000));

    auto *lInit = window.findChild<QLabel *>(QStringLiteral("LInit"));
    auto *lFirm = window.findChild<QLabel *>(QStringLiteral("LFirm"));
    auto *lProj = window.findChild<QLabel *>(QStringLiteral("LProj"));
    QCOMPARE(lInit->text(), QStringLiteral("OK"));
    QCOMPARE(lFirm->text(), QStringLiteral("OK"));
    QCOMPARE(lProj->text(), QStringLiteral("OK"));
    QCOMPARE(lProj->palette().color(QPalette::WindowText), QColor(0x00, 0xFF, 0x00));
    QVERIFY(firmTexts.contains(QStringLiteral("Write in Progress...")));
    QVERIFY(firmTexts.contains(QStringLiteral("Read in Progress...")));
    QCOMPARE(window.findChild<QProgressBar *>(QStringLiteral("GPB"))->value(), 100);
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("L_Cause"))->text(), QStringLiteral("finished"));
    QVERIFY(sequence->Protection_OK);
    // The sizes are those of the files, not of the padded blocks.
    QCOMPARE(sequence->Firmware_Size, qint64(1000));
    QCOMPARE(sequence->Image_Size, qint64(300));

    // Exactly two status changes happen while reading, and each of them sees only the two source
    // files.
    QCOMPARE(filesWhileReading, (QStringList{"sim40920.sim", "bank.bin", "sim40920.sim", "bank.bin"}));
    // The window stays open with the results.
    QVERIFY(window.isVisible());

    window.close();
    // The simulator is stopped after the window closes, so the dump holds the memory as the
    // sequence left it.
    const QByteArray memory = sim.stopAndDump();
    // 1000 bytes fill 8 blocks, or 1024 bytes, at area 0; 300 bytes fill 3 blocks, or 384 bytes,
    // at area 1.
    QCOMPARE(memory.mid(kArea0, 1024), padToBlocks(firmware));
    QCOMPARE(memory.mid(kArea1, 384), padToBlocks(image));
}

// A failure's cause shows on the line under the progress bar, the three
// status lines keep their fixed texts, and the end says "finished".
void TestUpdaterApp::windowTellsWhy_data()
{
    QTest::addColumn<QStringList>("steps");
    // -1 leaves that file out; any other value writes a pattern of that size.
    QTest::addColumn<int>("fwSize"); // -1: no such file
    QTest::addColumn<int>("imgSize");
    QTest::addColumn<QStringList>("texts"); // INIT, FIRMWARE, PROJECT
    QTest::addColumn<QString>("cause");
    // 70083 bytes are more than the 16384 the project area holds, so PROJECT ends in Error while
    // FIRMWARE stays Not Used.
    QTest::newRow("image too large")
        << QStringList{"NO", "NO", "PW", "PR"} << 300 << 70083 << QStringList{"OK", "Not Used", "Error"}
        << "finished: PROJECT: file too large: 70083 bytes, the area holds 16384";
    // One byte over the 131072 firmware area fails the firmware step, so the image step is skipped
    // and its line stays Waiting....
    QTest::newRow("firmware too large: image not written")
        << QStringList{"FW", "FR", "PW", "PR"} << 131073 << 300 << QStringList{"OK", "Error", "Waiting..."}
        << "finished: FIRMWARE: file too large: 131073 bytes, the area holds 131072; "
           "PROJECT: not written, because the firmware step did not end OK";
    QTest::newRow("image missing")
        << QStringList{"NO", "NO", "PW", "NO"} << 300 << -1 << QStringList{"OK", "Not Used", "File Project not found"}
        << "finished: PROJECT: not found: {bin}/bank.bin";
}

void TestUpdaterApp::windowTellsWhy()
{
    QFETCH(QStringList, steps);
    QFETCH(int, fwSize);
    QFETCH(int, imgSize);
    QFETCH(QStringList, texts);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    Sim sim;
    QVERIFY2(sim.start(dir.path()), qPrintable(sim.error));
    const QString fw = dir.filePath(QStringLiteral("fw.sim"));
    // The folder has no trailing '/', so one is added when the parameters are built.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    if (fwSize >= 0)
        testsupport::writeAll(fw, pattern(fwSize, 1));
    if (imgSize >= 0)
        testsupport::writeAll(bin + QStringLiteral("/bank.bin"), pattern(imgSize, 2));
    TFUpdate window(Parse_Parameters(QStringList{sim.port} + steps + QStringList{fw, bin + "/"}));
    QCOMPARE(window.FormCreate(), TFUpdate::Startup::Automatic);
    window.show();
    QSignalSpy finished(window.Sequence(), &UpdateSequence::Finished);
    QVERIFY(finished.wait(30000));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("LInit"))->text(), texts.at(0));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("LFirm"))->text(), texts.at(1));
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("LProj"))->text(), texts.at(2));
    // The same text is expected in Cause_Text and in the tooltip; the label itself may show only
    // part of it.
    const QString expected = QString(cause).replace(QStringLiteral("{bin}"), bin);
    QCOMPARE(window.Cause_Text(), expected);
    auto *line = window.findChild<QLabel *>(QStringLiteral("L_Cause"));
    QVERIFY(line);
    QCOMPARE(line->toolTip(), expected);
    // Shown in the window, cut to its width where it is longer.
    QVERIFY(line->geometry().top() >= window.findChild<QProgressBar *>(QStringLiteral("GPB"))->geometry().bottom());
    QVERIFY(line->geometry().bottom() < 162);
    // The label shows either a start of the full text or text elided with a trailing ellipsis.
    QVERIFY2(expected.startsWith(line->text()) || line->text().endsWith(QChar(0x2026)), qPrintable(line->text()));
}

void TestUpdaterApp::closingTheWindowStopsTheWorker()
{
    QTemporaryDir dir;
    Sim sim;
    // 9600 baud: the firmware would take minutes.
    QVERIFY2(sim.start(dir.path(), {QStringLiteral("--baud"), QStringLiteral("9600")}), qPrintable(sim.error));
    const QString fw = dir.filePath(QStringLiteral("fw.sim"));
    // 64 KiB of firmware, only written and read back, with no image steps.
    testsupport::writeAll(fw, pattern(64 * 1024, 5));
    TFUpdate window(Parse_Parameters({sim.port, "FW", "FR", "NO", "NO", fw, dir.path() + "/"}));
    window.FormCreate();
    window.show();
    UpdateSequence *sequence = window.Sequence();
    QElapsedTimer sinceClose;
    // At the first Writing status, the window is closed 300 ms later. The timer belongs to the
    // window, and the elapsed timer starts at the close.
    connect(sequence, &UpdateSequence::Status_Shown, this, [&](Init_Status, Line_Status f, Line_Status) {
        if (f == Line_Status::Writing && !sinceClose.isValid())
            QTimer::singleShot(300, &window, [&] {
                sinceClose.start();
                window.close();
            });
    });
    QSignalSpy finished(sequence, &UpdateSequence::Finished);
    // Finished must still arrive, because closing stops the sequence rather than leaving it
    // running.
    QVERIFY(finished.wait(30000));
    QVERIFY(sinceClose.isValid());
    // The worker must stop within 3 s of the close, long before the write at 9600 baud would end.
    QVERIFY2(sinceClose.elapsed() < 3000, qPrintable(QString::number(sinceClose.elapsed())));
    QVERIFY(!window.isVisible());
    QVERIFY(sequence->Worker());
    // After Finished, the worker thread has ended and has closed its port.
    QVERIFY(sequence->Worker()->isFinished());
    QCOMPARE(sequence->Worker()->Port_Open.load(), 0);
    // No file matching *.b79 is left in the folder.
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.b79")}).isEmpty());
}

void TestUpdaterApp::readModeCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("error");
    // A read option takes the next argument as its file, or the text after '='. The port may stand
    // before or after it.
    QTest::newRow("image") << QStringList{"--batch", "--read-image", "a.bin", "/dev/ttyUSB0"} << "a.bin" << ""
                           << "/dev/ttyUSB0" << "";
    QTest::newRow("firmware, port first") << QStringList{"/dev/ttyUSB0", "--read-firmware", "f.bin"} << "" << "f.bin"
                                          << "/dev/ttyUSB0" << "";
    // After '=' the value is kept whole, spaces included.
    QTest::newRow("both, with =") << QStringList{"--read-image=a b.bin", "--read-firmware=f.bin", "p"} << "a b.bin"
                                  << "f.bin" << "p" << "";
    // A read option at the end, with no file name, is a usage error; the port is still taken.
    QTest::newRow("no value") << QStringList{"p", "--read-image"} << "" << "" << "p" << "--read-image needs a file name";
    // The file name is kept even though the port is missing.
    QTest::newRow("no port") << QStringList{"--read-image", "a.bin"} << "a.bin" << "" << ""
                             << "the read mode needs the port";
    // The error names the first argument after the port.
    QTest::newRow("with steps") << QStringList{"--read-image", "a.bin", "p", "FW", "FR"} << "a.bin" << "" << "p"
                                << "the read mode takes the port and nothing else (got \"FW\")";
}

void TestUpdaterApp::readModeCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, image);
    QFETCH(QString, firmware);
    QFETCH(QString, port);
    QFETCH(QString, error);
    const Update_Parameters p = Parse_Parameters(args);
    QCOMPARE(p.Read_Image_File, image);
    QCOMPARE(p.Read_Firmware_File, firmware);
    QCOMPARE(p.Port, port);
    QCOMPARE(p.Usage_Error, error);
    // These checks apply only to rows that end in read mode.
    if (p.Read_Mode()) {
        QVERIFY(p.Windowless()); // never a window
        QCOMPARE(p.Batch, args.contains(QStringLiteral("--batch"))); // the option itself
        QVERIFY(!p.Write_Firmware && !p.Write_Image);
    }
}

void TestUpdaterApp::severalPortsCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("flags"); // FW FR PW PR as 1/0
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QString>("imageFile");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("error");
    // --ports takes a comma-separated list. With it, the six parameters start at the steps, since
    // no single port is given.
    QTest::newRow("update") << QStringList{"--ports", "/dev/ttyUSB0,/dev/ttyUSB1", "FW", "FR", "pw", "PR", "f", "d/"}
                            << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"} << "1111" << "f" << "d/bank.bin" << "" << "";
    QTest::newRow("with a report, --ports last")
        << QStringList{"NO", "NO", "PW", "NO", "f", "d/", "--report=r.json", "--ports=a,b,c"}
        << QStringList{"a", "b", "c"} << "0010" << "f" << "d/bank.bin" << "r.json" << "";
    // "p" is taken as the first of the six parameters, so "d/" is the seventh and makes the error.
    QTest::newRow("a port given as well") << QStringList{"--ports", "a,b", "p", "FW", "FR", "PW", "PR", "f", "d/"}
                                          << QStringList{"a", "b"} << "0000" << "FR" << "PWbank.bin" << ""
                                          << "with --ports, the parameters after the port are six (got \"d/\" as a seventh)";
    // Empty and repeated entries are kept in Ports as given, and the usage error reports them.
    QTest::newRow("empty entry") << QStringList{"--ports", "a,,b", "FW", "NO", "NO", "NO", "f", "d/"}
                                 << QStringList{"a", "", "b"} << "1000" << "f" << "d/bank.bin" << ""
                                 << "--ports has an empty entry";
    QTest::newRow("a port twice") << QStringList{"--ports", "a,b,a", "FW", "NO", "NO", "NO", "f", "d/"}
                                  << QStringList{"a", "b", "a"} << "1000" << "f" << "d/bank.bin" << ""
                                  << "--ports names a twice";
    // The file for each port is named after the last part of its path, so /dev/a/x and /dev/b/x
    // would both be x.bin.
    QTest::newRow("read mode, one file name twice")
        << QStringList{"--read-image", "out", "--ports", "/dev/a/x,/dev/b/x"} << QStringList{"/dev/a/x", "/dev/b/x"}
        << "0000" << "" << "bank.bin" << "" << "two ports would be read into the same file x.bin";
    QTest::newRow("read mode") << QStringList{"--read-image", "out", "--ports", "a,b"} << QStringList{"a", "b"} << "0000"
                               << "" << "bank.bin" << "" << "";
    QTest::newRow("read mode with a port as well") << QStringList{"--read-image", "out", "--ports", "a,b", "p"}
                                                   << QStringList{"a", "b"} << "0000" << "" << "bank.bin" << ""
                                                   << "the read mode takes the port and nothing else (got \"p\")";
}

void TestUpdaterApp::severalPortsCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, ports);
    QFETCH(QString, flags);
    QFETCH(QString, firmware);
    QFETCH(QString, imageFile);
    QFETCH(QString, report);
    QFETCH(QString, error);
    const Update_Parameters p = Parse_Parameters(args);
    QCOMPARE(p.Ports, ports);
    QCOMPARE(p.Usage_Error, error);
    QVERIFY(p.Windowless()); // never a window
    QVERIFY(p.Any_Parameter);
    // The step columns are checked only when there is no error or some step was still set.
    if (error.isEmpty() || flags != QLatin1String("0000")) {
        const QString got = QString::number(p.Write_Firmware) + QString::number(p.Read_Firmware_Back)
            + QString::number(p.Write_Image) + QString::number(p.Read_Image_Back);
        QCOMPARE(got, flags);
        QCOMPARE(p.Firmware_File, firmware);
        QCOMPARE(p.Image_File(), imageFile);
    }
    QCOMPARE(p.Report_File, report);
    // The read file is the folder, then the last part of the port path, then ".bin": "out" and
    // "/dev/ttyUSB3" give "out/ttyUSB3.bin".
    QCOMPARE(Read_File_For_Port(QStringLiteral("out"), QStringLiteral("/dev/ttyUSB3")), QStringLiteral("out/ttyUSB3.bin"));
}

// Adapters of one kind differ only in their serial number: the list shows it.
void TestUpdaterApp::portDetails_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("maker");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("details");
    // The known parts are joined by ", " and empty ones are left out.
    QTest::newRow("all known") << "FT232R USB UART" << "FTDI" << "A50285BI" << "FT232R USB UART, FTDI, A50285BI";
    QTest::newRow("no serial number") << "USB-Serial Controller" << "Prolific" << "" << "USB-Serial Controller, Prolific";
    // A maker that is the same text as the description is shown only once.
    QTest::newRow("same text twice") << "CP2102" << "CP2102" << "0001" << "CP2102, 0001";
    QTest::newRow("nothing known") << "" << "" << "" << "";
}

void TestUpdaterApp::portDetails()
{
    QFETCH(QString, description);
    QFETCH(QString, maker);
    QFETCH(QString, serial);
    QFETCH(QString, details);
    // Only description, maker and serial vary; the name and the device path are fixed.
    QCOMPARE(Port_Details({QStringLiteral("ttyUSB0"), QStringLiteral("/dev/ttyUSB0"), description, maker, serial}), details);
}

void TestUpdaterApp::naturalOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("sorted");
    // Runs of digits compare by their value, so 10 comes after 2.
    QTest::newRow("numbers by value") << QStringList{"ttyS10", "ttyS2", "ttyS1"} << QStringList{"ttyS1", "ttyS2", "ttyS10"};
    // The text before the number decides first, so ACM, S and USB stay apart and are sorted as
    // text.
    QTest::newRow("kinds apart") << QStringList{"ttyUSB1", "ttyACM0", "ttyUSB0", "ttyS0"}
                                 << QStringList{"ttyACM0", "ttyS0", "ttyUSB0", "ttyUSB1"};
    // Leading zeros do not count: 07 is 7, 9 is 9, 010 is 10.
    QTest::newRow("leading zeros") << QStringList{"p010", "p9", "p07"} << QStringList{"p07", "p9", "p010"};
    // A name that is a prefix of another comes before it.
    QTest::newRow("prefix first") << QStringList{"sim-2", "sim", "sim-10"} << QStringList{"sim", "sim-2", "sim-10"};
}

void TestUpdaterApp::naturalOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, sorted);
    // Natural_Less serves as the less-than of std::sort.
    std::sort(names.begin(), names.end(), Natural_Less);
    QCOMPARE(names, sorted);
}

// The service panel (a start without parameters) reads the device through
// a port of its list into a file chosen in the save dialog.
void TestUpdaterApp::servicePanelReads_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("target"); // file, link
    QTest::addColumn<QString>("status");
    QTest::newRow("image") << true << "file" << "OK";
    QTest::newRow("firmware") << false << "file" << "OK";
    // Saving through a symbolic link is refused, and the file it points at is kept as it was.
    QTest::newRow("image over a link") << true << "link" << "Error";
}

void TestUpdaterApp::servicePanelReads()
{
    QFETCH(bool, image);
    QFETCH(QString, target);
    QFETCH(QString, status);
    QTemporaryDir dir;
    // Each pattern fills a whole area: 131072 bytes of firmware and 16384 bytes of image.
    const QByteArray firmware = pattern(128 * 1024, 41);
    const QByteArray config = pattern(16 * 1024, 42);
    testsupport::writeAll(dir.filePath(QStringLiteral("fw")), firmware);
    testsupport::writeAll(dir.filePath(QStringLiteral("img")), config);
    Sim sim;
    // Loads the two patterns into the simulator's memory at the hex addresses of area 0 and area 1
    // before the read.
    QVERIFY2(sim.start(dir.path(), {"--load", "04000", dir.filePath(QStringLiteral("fw")), "--load", "24000",
                                    dir.filePath(QStringLiteral("img"))}),
             qPrintable(sim.error));
    const QString ports = dir.filePath(QStringLiteral("PORTS"));
    QVERIFY(QDir().mkpath(ports));
    // The linked ports folder holds a link to the simulator's terminal; the plain file beside it
    // must not be listed.
    QVERIFY(QFile::link(sim.port, ports + QStringLiteral("/converter-sim")));
    testsupport::writeAll(ports + QStringLiteral("/not-a-port"), "x"); // a plain file is no port

    // No parameters, so FormCreate gives the service panel.
    TFUpdate window(Parse_Parameters({}));
    window.Set_Linked_Ports_Folder(ports);
    QString asked;
    const QString file = dir.filePath(QStringLiteral("read.bin"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.bin"));
    if (target == QLatin1String("link")) {
        testsupport::writeAll(elsewhere, "keep me");
        // read.bin becomes a link to elsewhere.bin, whose content must not change.
        QVERIFY(QFile::link(elsewhere, file));
    }
    // Takes the place of the save dialog: it records the caption it was given and answers with the
    // chosen file.
    window.Set_Save_Question([&](QWidget *, const QString &caption, const QString &) {
        asked = caption;
        return file;
    });
    QCOMPARE(window.FormCreate(), TFUpdate::Startup::Service);
    window.show();
    auto *combo = window.findChild<QComboBox *>(QStringLiteral("CB_COM_Port"));
    QVERIFY(combo);
    const int at = combo->findText(QStringLiteral("converter-sim"));
    // On failure the message gives how many ports the list holds.
    QVERIFY2(at >= 0, qPrintable(QStringLiteral("%1 ports").arg(combo->count())));
    QCOMPARE(combo->findText(QStringLiteral("not-a-port")), -1);
    combo->setCurrentIndex(at);
    auto *button = window.findChild<QPushButton *>(image ? QStringLiteral("Btn_Read_Image")
                                                         : QStringLiteral("Btn_Read_Firmware"));
    QVERIFY(button);
    QCOMPARE(button->text(), image ? QStringLiteral("Read Image...") : QStringLiteral("Read Firmware..."));
    QTest::mouseClick(button, Qt::LeftButton);
    // The save question is asked during the click itself, before any reading.
    QVERIFY(!asked.isEmpty());
    auto *statusLine = window.findChild<QLabel *>(QStringLiteral("L_Status"));
    auto *cause = window.findChild<QLabel *>(QStringLiteral("L_Service_Cause"));
    QVERIFY(statusLine && cause);
    if (status == QLatin1String("OK")) {
        QVERIFY(window.Service_Sequence());
        QVERIFY(!button->isEnabled()); // one read at a time
        QStringList shown;
        // Records the status line at each change, so the Reading text can be found after the end.
        connect(window.Service_Sequence(), &UpdateSequence::Status_Shown, this, [&] { shown << statusLine->text(); });
        QSignalSpy finished(window.Service_Sequence(), &UpdateSequence::Finished);
        QVERIFY(finished.wait(60000));
        QVERIFY(shown.contains(QStringLiteral("Read in Progress...")));
        QCOMPARE(statusLine->text(), QStringLiteral("OK"));
        QCOMPARE(statusLine->palette().color(QPalette::WindowText), QColor(0x00, 0xFF, 0x00));
        QCOMPARE(cause->text(), QStringLiteral("Saved to ") + file);
        QCOMPARE(window.findChild<QProgressBar *>(QStringLiteral("GPB_Service"))->value(), 100);
        // The saved file holds exactly the area that was preloaded for the chosen kind.
        QCOMPARE(testsupport::readAll(file), image ? config : firmware);
        QVERIFY(button->isEnabled());
        // The port is given back once the read has ended.
        QCOMPARE(window.Service_Sequence()->Worker()->Port_Open.load(), 0);
    } else {
        // The link is refused at once: Error, the cause line, and the link target unchanged.
        QCOMPARE(statusLine->text(), status);
        QCOMPARE(cause->text(), QStringLiteral("cannot save %1: it is a link; name the file itself").arg(file));
        QCOMPARE(testsupport::readAll(elsewhere), QByteArray("keep me"));
    }
    window.close();
    // No case writes or erases. The refused save sends no request at all, so the device is never
    // touched.
    QVERIFY(!sim.anyWriteOrErase());
    if (status != QLatin1String("OK"))
        QCOMPARE(sim.requestLog(), QStringList());
}

// One rule turns a name into a device for every program: a name with a '/'
// is a path (from the working folder), else an entry of the linked ports
// folder, else /dev/NAME. The updater's sequence and its port description
// take the same device.
void TestUpdaterApp::portNamesByOneRule_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device"); // {cwd} and {ports} stand for the folders
    // A name with a '/' is a path: an absolute one is kept as it is, and a relative one is
    // resolved from the working folder.
    QTest::newRow("absolute path") << "/dev/ttyUSB0" << "/dev/ttyUSB0";
    QTest::newRow("relative path") << "pts/3" << "{cwd}/pts/3";
    QTest::newRow("dot path") << "./conv" << "{cwd}/conv";
    QTest::newRow("linked port") << "sim" << "{ports}/sim";
    // A link in the ports folder is used even when its target no longer exists.
    QTest::newRow("linked port whose device is gone") << "gone" << "{ports}/gone";
    QTest::newRow("a system device") << "ttyS0" << "/dev/ttyS0";
    // An empty name gives an empty device.
    QTest::newRow("no name") << "" << "";
}

void TestUpdaterApp::portNamesByOneRule()
{
    QFETCH(QString, name);
    QFETCH(QString, device);
    QTemporaryDir work;
    QTemporaryDir prog;
    // The linked ports folder is PORTS inside the given program folder.
    const QString ports = sintaro::linkedPortsFolderIn(prog.path());
    QCOMPARE(ports, prog.path() + QStringLiteral("/PORTS"));
    QVERIFY(QDir().mkpath(ports));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), ports + QStringLiteral("/sim")));
    QVERIFY(QFile::link(QStringLiteral("/nonexistent/tty"), ports + QStringLiteral("/gone")));
    const QString before = QDir::currentPath();
    // Relative names resolve against a temporary working folder. The scope guard restores the old
    // folder even when a QCOMPARE returns early.
    QVERIFY(QDir::setCurrent(work.path()));
    const auto back = qScopeGuard([before] { QDir::setCurrent(before); });
    // Puts the real folders in place of the placeholders in the expected device.
    device.replace(QStringLiteral("{cwd}"), QDir::currentPath()).replace(QStringLiteral("{ports}"), ports);
    QCOMPARE(sintaro::serialDevicePath(name, ports), device);
    // The updater's own folder has no such links: there a bare name is /dev/NAME.
    const QString own = Port_Device(name);
    if (!name.contains(QLatin1Char('/')))
        QCOMPARE(own, name.isEmpty() ? QString() : QStringLiteral("/dev/") + name);
    else
        QCOMPARE(own, device);
    if (!own.isEmpty())
        QCOMPARE(Describe_Port(own).Device_Path, own);
}

SINTARO_TEST_MAIN(TestUpdaterApp)
#include "tst_updater_app.moc"
