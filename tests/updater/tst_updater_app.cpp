// The updater program in-process: command line, file comparison, time
// stamps, the window's start-up cases and status lines, and the window
// running the sequence against converter-sim.
#include "AutoUpdate.h"
#include "CommandLine.h"
#include "ParameterSplitCases.h"
#include "SimHarness.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "arm_usb.h"

#include <QApplication>
#include <QDir>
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

Q_DECLARE_METATYPE(Init_Status)
Q_DECLARE_METATYPE(Line_Status)

class TestUpdaterApp : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void splitParameters_data();
    void splitParameters();
    void timeStamp_data();
    void timeStamp();
    void compareFiles_data();
    void compareFiles();
    void startupCases_data();
    void startupCases();
    void noUpdateMessage();
    void statusLines_data();
    void statusLines();
    void windowRunsTheSequence();
    void closingTheWindowStopsTheWorker();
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

    QTest::newRow("all steps") << QStringList{"/dev/ttyUSB0", "FW", "FR", "PW", "PR", "/m/sim40920.sim", "/p/bin/"}
                               << "1111" << true << false << "/dev/ttyUSB0" << "/m/sim40920.sim" << "/p/bin/bank.bin";
    QTest::newRow("lower case tokens") << QStringList{"/dev/ttyS0", "fw", "fr", "pw", "pr", "f", "d/"}
                                       << "1111" << true << false << "/dev/ttyS0" << "f" << "d/bank.bin";
    QTest::newRow("mixed case tokens") << QStringList{"p", "Fw", "fR", "pW", "Pr", "f", "d/"}
                                       << "1111" << true << false << "p" << "f" << "d/bank.bin";
    QTest::newRow("FR without FW ignored") << QStringList{"p", "NO", "FR", "PW", "NO", "f", "d/"}
                                           << "0010" << true << false << "p" << "f" << "d/bank.bin";
    QTest::newRow("PR without PW ignored") << QStringList{"p", "FW", "NO", "NO", "PR", "f", "d/"}
                                           << "1000" << true << false << "p" << "f" << "d/bank.bin";
    QTest::newRow("folder without separator") << QStringList{"p", "NO", "NO", "PW", "PR", "f", "/p/bin"}
                                              << "0011" << true << false << "p" << "f" << "/p/binbank.bin";
    QTest::newRow("missing ones empty") << QStringList{"p", "FW"} << "1000" << true << false << "p" << "" << "bank.bin";
    QTest::newRow("no parameters") << QStringList{} << "0000" << false << false << "" << "" << "bank.bin";
    QTest::newRow("only --batch") << QStringList{"--batch"} << "0000" << false << true << "" << "" << "bank.bin";
    QTest::newRow("--batch first") << QStringList{"--batch", "p", "FW", "FR", "PW", "PR", "f", "d/"}
                                   << "1111" << true << true << "p" << "f" << "d/bank.bin";
    QTest::newRow("--batch in the middle") << QStringList{"p", "FW", "--batch", "FR", "PW", "PR", "f", "d/"}
                                           << "1111" << true << true << "p" << "f" << "d/bank.bin";
    QTest::newRow("--batch last") << QStringList{"p", "NO", "NO", "PW", "NO", "f", "d/", "--batch"}
                                  << "0010" << true << true << "p" << "f" << "d/bank.bin";
    QTest::newRow("no write token") << QStringList{"p", "NO", "FR", "NO", "PR", "f", "d/"}
                                    << "0000" << true << false << "p" << "f" << "d/bank.bin";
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
    testsupport::addParameterSplitCases();
}

void TestUpdaterApp::splitParameters()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(Split_Parameters(text), expected);
}

void TestUpdaterApp::timeStamp_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("single digits") << QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 45)) << "20243578945";
    QTest::newRow("two digits") << QDateTime(QDate(2026, 12, 16), QTime(23, 59, 58, 999)) << "20261216235958999";
    QTest::newRow("zeros") << QDateTime(QDate(2025, 10, 1), QTime(0, 0, 0, 0)) << "20251010000";
    QTest::newRow("ms one to three digits") << QDateTime(QDate(2025, 1, 31), QTime(10, 5, 30, 100)) << "202513110530100";
}

void TestUpdaterApp::timeStamp()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, stamp);
    QCOMPARE(Time_Stamp(when), stamp);
}

void TestUpdaterApp::compareFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("readBack"); // "<none>": no read-back file
    QTest::addColumn<bool>("equal");
    const QByteArray data = pattern(450, 1);
    QTest::newRow("same") << data << data << true;
    QTest::newRow("read-back padded to blocks") << data << padToBlocks(data) << true;
    QTest::newRow("read-back longer with other bytes") << data << data + "xyz" << true;
    QTest::newRow("last byte differs") << data << QByteArray(data).replace(449, 1, "\x01") << (data.at(449) == 1);
    QTest::newRow("byte 200 differs") << data << QByteArray(data).replace(200, 1, QByteArray(1, char(data.at(200) ^ 0x40))) << false;
    QTest::newRow("read-back short by one") << data << data.left(449) << false;
    QTest::newRow("read-back empty") << data << QByteArray() << false;
    QTest::newRow("empty file") << QByteArray() << QByteArray(128, '\0') << true;
    QTest::newRow("no read-back file") << data << QByteArray("<none>") << false;
    QTest::newRow("exactly 200 bytes") << data.left(200) << data.left(200) + QByteArray(56, '\0') << true;
}

void TestUpdaterApp::compareFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, readBack);
    QFETCH(bool, equal);
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("fw.sim"));
    const QString b = dir.filePath(QStringLiteral("USB1.b79"));
    testsupport::writeAll(a, file);
    if (readBack != "<none>")
        testsupport::writeAll(b, readBack);
    QCOMPARE(Compare_Files(a, b), equal);
    QVERIFY(!QFile::exists(b)); // deleted whatever the result
    QCOMPARE(testsupport::readAll(a), file);
}

void TestUpdaterApp::startupCases_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("startup");
    QTest::addColumn<QSize>("client");
    QTest::newRow("no parameter: service panel") << QStringList{} << int(TFUpdate::Startup::Service) << QSize(442, 237);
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
    QCOMPARE(int(window.FormCreate()), startup);
    QCOMPARE(window.windowTitle(), QStringLiteral("CF40877 Serial Update"));
    QCOMPARE(window.font().pixelSize(), 11);
    auto *service = window.findChild<QWidget *>(QStringLiteral("P_Service"));
    auto *automatic = window.findChild<QWidget *>(QStringLiteral("P_Auto"));
    QVERIFY(service && automatic);
    UpdateSequence *sequence = window.Sequence();
    if (startup == int(TFUpdate::Startup::No_Update)) {
        QVERIFY(!sequence->T_Avvio_Auto.isActive());
        return;
    }
    window.show();
    QCOMPARE(window.size(), client);
    QCOMPARE(window.minimumSize(), client); // fixed border
    QCOMPARE(window.maximumSize(), client);
    const bool isAuto = startup == int(TFUpdate::Startup::Automatic);
    QCOMPARE(automatic->isVisible(), isAuto);
    QCOMPARE(service->isVisible(), !isAuto);
    QCOMPARE(sequence->T_Avvio_Auto.isActive(), isAuto);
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
    TFUpdate window(Parse_Parameters({"p", "FW", "NO", "PW", "NO", "f", "d/"}));
    auto *lInit = window.findChild<QLabel *>(QStringLiteral("LInit"));
    auto *lFirm = window.findChild<QLabel *>(QStringLiteral("LFirm"));
    auto *lProj = window.findChild<QLabel *>(QStringLiteral("LProj"));
    QVERIFY(lInit && lFirm && lProj);
    QVERIFY(lFirm->font().bold() && lProj->font().bold() && lInit->font().bold());

    const Init_Status inits[] = {Init_Status::Waiting, Init_Status::Ready, Init_Status::Not_Found, Init_Status::Protection};
    const char *initTexts[] = {"Waiting...", "OK", "Device Not Found", "PROTECTION"};
    const QColor initColours[] = {QColor("#000000"), QColor("#00FF00"), QColor("#FF0000"), QColor("#FF0000")};
    const int i = status % 4;
    window.Show_Status(inits[i], Line_Status(status), Line_Status(status));
    QCOMPARE(lInit->text(), QString::fromLatin1(initTexts[i]));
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
    const QString binDir = dir.filePath(QStringLiteral("project/bin")) + QLatin1Char('/');
    const QByteArray firmware = pattern(1000, 11);
    const QByteArray image = pattern(300, 12);
    testsupport::writeAll(fwDir + QStringLiteral("/sim40920.sim"), firmware);
    testsupport::writeAll(binDir + QStringLiteral("bank.bin"), image);

    TFUpdate window(Parse_Parameters({sim.port, "FW", "FR", "PW", "PR", fwDir + "/sim40920.sim", binDir}));
    QCOMPARE(window.FormCreate(), TFUpdate::Startup::Automatic);
    window.show();
    UpdateSequence *sequence = window.Sequence();

    // The read-back files exist while they are read, with their names.
    QStringList readBackNames;
    QStringList firmTexts;
    connect(sequence, &UpdateSequence::Status_Shown, this, [&](Init_Status, Line_Status f, Line_Status p) {
        firmTexts << Line_Status_Text(f, true);
        if (f == Line_Status::Reading && p == Line_Status::Waiting)
            readBackNames << QDir(fwDir).entryList({QStringLiteral("*.b79")});
        if (p == Line_Status::Reading)
            readBackNames << QDir(binDir).entryList({QStringLiteral("*.b79")});
    });
    QSignalSpy finished(sequence, &UpdateSequence::Finished);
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
    QVERIFY(sequence->Protection_OK);
    QCOMPARE(sequence->Firmware_Size, qint64(1000));
    QCOMPARE(sequence->Image_Size, qint64(300));

    QCOMPARE(readBackNames.size(), 2);
    const QString year = QString::number(QDate::currentDate().year());
    QVERIFY2(QRegularExpression(QStringLiteral("^USB") + year + QStringLiteral("\\d{7,13}\\.b79$"))
                 .match(readBackNames.at(0)).hasMatch(), qPrintable(readBackNames.at(0)));
    QVERIFY2(QRegularExpression(QStringLiteral("^ParGen_") + year + QStringLiteral("\\d{7,13}\\.b79$"))
                 .match(readBackNames.at(1)).hasMatch(), qPrintable(readBackNames.at(1)));
    QVERIFY(QDir(fwDir).entryList({QStringLiteral("*.b79")}).isEmpty());
    QVERIFY(QDir(binDir).entryList({QStringLiteral("*.b79")}).isEmpty());
    // The window stays open with the results.
    QVERIFY(window.isVisible());

    window.close();
    const QByteArray memory = sim.stopAndDump();
    QCOMPARE(memory.mid(kArea0, 1024), padToBlocks(firmware));
    QCOMPARE(memory.mid(kArea1, 384), padToBlocks(image));
}

void TestUpdaterApp::closingTheWindowStopsTheWorker()
{
    QTemporaryDir dir;
    Sim sim;
    // 9600 baud: the firmware would take minutes.
    QVERIFY2(sim.start(dir.path(), {QStringLiteral("--baud"), QStringLiteral("9600")}), qPrintable(sim.error));
    const QString fw = dir.filePath(QStringLiteral("fw.sim"));
    testsupport::writeAll(fw, pattern(64 * 1024, 5));
    TFUpdate window(Parse_Parameters({sim.port, "FW", "FR", "NO", "NO", fw, dir.path() + "/"}));
    window.FormCreate();
    window.show();
    UpdateSequence *sequence = window.Sequence();
    QElapsedTimer sinceClose;
    connect(sequence, &UpdateSequence::Status_Shown, this, [&](Init_Status, Line_Status f, Line_Status) {
        if (f == Line_Status::Writing && !sinceClose.isValid())
            QTimer::singleShot(300, &window, [&] {
                sinceClose.start();
                window.close();
            });
    });
    QSignalSpy finished(sequence, &UpdateSequence::Finished);
    QVERIFY(finished.wait(30000));
    QVERIFY(sinceClose.isValid());
    QVERIFY2(sinceClose.elapsed() < 3000, qPrintable(QString::number(sinceClose.elapsed())));
    QVERIFY(!window.isVisible());
    QVERIFY(sequence->Worker());
    QVERIFY(sequence->Worker()->isFinished());
    QCOMPARE(sequence->Worker()->Port_Open.load(), 0);
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral("*.b79")}).isEmpty());
}

SINTARO_TEST_MAIN(TestUpdaterApp)
#include "tst_updater_app.moc"
