// The longest road: Update Device in the main window compiles the project,
// the update dialog starts the serial updater, and the updater writes the
// firmware and the image into the simulated converter.
#include "RecordingMessages.h"
#include "TestSupport.h"

#include "parameters/ParGen.h"
#include "state/AppState.h"
#include "state/Projects.h"
#include "shell/USintaroFirmWare.h"
#include "update/UBoot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

using namespace sintaro;

namespace {

// The image area begins here in the device's memory; the firmware area at 0x04000.
constexpr int kFirmwareArea = 0x04000;
// The image area lies 0x20000 bytes (128 KiB) above the firmware area, inside the 256 KiB memory
// dump checked below.
constexpr int kImageArea = 0x24000;

// Rounds the data up to whole 128-byte blocks with zero bytes, and empty data still gives one
// block. For example, 1000 bytes make (1000+127)/128 = 8 blocks, so 24 zeros are appended to reach
// 1024.
QByteArray paddedToBlocks(QByteArray data)
{
    const int blocks = data.isEmpty() ? 1 : int((data.size() + 127) / 128);
    data.append(QByteArray(blocks * 128 - data.size(), '\0'));
    return data;
}

} // namespace

class TestUpdateRoad : public QObject {
    Q_OBJECT
private slots:
    void updateDeviceWritesImageIntoTheConverter();
    void compileErrorStopsTheStep();
};

void TestUpdateRoad::updateDeviceWritesImageIntoTheConverter()
{
    QTemporaryDir tmp;
    // Blanks in the program folder and in the project name must reach the updater intact.
    const QString root = tmp.filePath(QStringLiteral("portable dir"));
    // MASTER holds the simulated firmware file, and PORTS holds the simulator's link that the
    // update dialog must offer as a port.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/MASTER")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/PORTS")));

    // The updater beside the configurator, run for scripts: it ends by itself.
    const QString log = root + QStringLiteral("/updater.log");
    const QString wrapper = root + QStringLiteral("/Ser_40920_Update");
    // The quoted "$@" passes the arguments through unsplit even with blanks in them, and all
    // output goes to the log that is checked after the step.
    testsupport::writeAll(wrapper, QStringLiteral("#!/bin/sh\nexec \"%1\" \"$@\" --batch >\"%2\" 2>&1\n")
                                       .arg(testsupport::binPath(QStringLiteral("Ser_40920_Update")), log)
                                       .toUtf8());
    // The owner's execute bit is needed for the wrapper to run as a program.
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QByteArray firmware;
    // 1000 bytes is not a multiple of 128, so the comparison below also covers the padded tail (to
    // 1024).
    for (int i = 0; i < 1000; ++i)
        firmware.append(char((i * 7 + 3) & 0xFF));
    testsupport::writeAll(root + QStringLiteral("/MASTER/sim40920.sim"), firmware);

    QProcess sim;
    const QString dump = root + QStringLiteral("/memory.bin");
    sim.start(testsupport::binPath(QStringLiteral("converter-sim")),
              {QStringLiteral("--link"), root + QStringLiteral("/PORTS/converter-sim"), QStringLiteral("--dump"), dump});
    QVERIFY(sim.waitForStarted(5000));
    QVERIFY(sim.waitForReadyRead(5000));
    // The simulator's first output line is its device path; reading it means the line is up before
    // the window looks for ports.
    QVERIFY(sim.readLine().startsWith("/dev/"));

    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(root);
    w.createDialogs();
    QCOMPARE(createProject(appState(), QStringLiteral("Road Test")), 0);
    const QString project = appState().Proj_Path;
    // A project as the parameters dialog saves it for new hardware without Ethernet.
    testsupport::writeAll(project + QStringLiteral("/ParGen.xml"), parGenFileBytes(ParameterSet()));
    // One enabled input row reads 4 holding registers from slave 5 at address 100, giving the
    // compile step valid data to build bank.bin from.
    testsupport::writeAll(project + QStringLiteral("/sdo.xml"),
                          "<Serial_to_ProfiBus><ProfiBUS_IN><row Enable=\"Y\" Slave_ID=\"5\" Type=\"Holding Register\""
                          " Address_Mod=\"100\" NPoint=\"4\" PollTime=\"1000\" OnChange=\"N\" OnCMD=\"N\" MaxError=\"0\""
                          " Address_Profi=\"0\" Bit=\"0\" Swap=\"N\" ForceF15F16=\"N\" Mnemonic=\"m\"/></ProfiBUS_IN><ProfiBUS_OUT/></Serial_to_ProfiBus>");
    w.Load_Configuration();

    bool dialogSeen = false;
    QTimer poll;
    poll.setInterval(20);
    // Polls every 20 ms for the update dialog to become visible; dialogSeen makes the callback act
    // on it only once.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!w.FBoot->isVisible() || dialogSeen)
            return;
        dialogSeen = true;
        QCOMPARE(w.FBoot->Form_Type, 0);
        // bank.bin is already written when the dialog opens.
        QVERIFY(QFileInfo::exists(project + QStringLiteral("/bin/bank.bin")));
        const int port = w.FBoot->CB_COM_Port->findText(QStringLiteral("converter-sim"));
        QVERIFY2(port >= 0, "the simulator is offered in the port list");
        w.FBoot->CB_COM_Port->setCurrentIndex(port);
        w.FBoot->CB_Update_Options->setCurrentIndex(0); // firmware + configuration
        w.FBoot->CB_Update_Option_Read_Back->setChecked(true);
        w.FBoot->Btn_Update->click(); // returns when the updater has ended
        // Cancel closes the dialog once the updater has finished, which lets the Update Device
        // click below return.
        w.FBoot->Btn_Cancel->click();
    });
    poll.start();
    QTimer::singleShot(60000, this, [&] { w.FBoot->reject(); }); // never wait for ever
    w.Btn_CreateBin->click();
    // The test expects no message at all and requires that the dialog was seen.
    poll.stop();
    QVERIFY2(msgs.texts.isEmpty(), qPrintable(msgs.texts.join(QLatin1Char('\n'))));
    QVERIFY(dialogSeen);

    const QByteArray out = testsupport::readAll(log);
    QVERIFY2(out.contains("FIRMWARE: OK") && out.contains("PROJECT: OK"), out.constData());

    ::kill(pid_t(sim.processId()), SIGTERM);
    QVERIFY(sim.waitForFinished(10000));
    const QByteArray memory = testsupport::readAll(dump);
    // 256 * 1024 = 262144 bytes, the whole simulated device memory.
    QCOMPARE(memory.size(), 256 * 1024);
    const QByteArray image = testsupport::readAll(project + QStringLiteral("/bin/bank.bin"));
    QVERIFY(!image.isEmpty());
    const QByteArray paddedImage = paddedToBlocks(image);
    // Each area must hold its file padded to 128-byte blocks, so the zero fill is compared as
    // well.
    QCOMPARE(memory.mid(kImageArea, paddedImage.size()), paddedImage);
    const QByteArray paddedFirmware = paddedToBlocks(firmware);
    QCOMPARE(memory.mid(kFirmwareArea, paddedFirmware.size()), paddedFirmware);
    // The updater's read-back files are gone again.
    QCOMPARE(QDir(project + QStringLiteral("/bin")).entryList(QDir::Files), QStringList{QStringLiteral("bank.bin")});
    // The choices made in the dialog, option index 0 and read-back on, are kept in the application
    // state.
    QCOMPARE(appState().Update_Option, 0);
    QVERIFY(appState().Update_Read_Back);
}

// A non-numeric Address_Mod must stop the step with a single error message. The update dialog must
// not appear, and the bank.bin from before must stay untouched.
void TestUpdateRoad::compileErrorStopsTheStep()
{
    QTemporaryDir tmp;
    testsupport::RecordingMessages msgs;
    TFSintaroFirmWare w(tmp.path());
    w.createDialogs();
    QCOMPARE(createProject(appState(), QStringLiteral("Broken")), 0);
    const QString project = appState().Proj_Path;
    testsupport::writeAll(project + QStringLiteral("/bin/bank.bin"), "old image");
    testsupport::writeAll(project + QStringLiteral("/sdo.xml"),
                          "<Serial_to_ProfiBus><ProfiBUS_IN><row Enable=\"Y\" Slave_ID=\"5\" Type=\"Holding Register\""
                          " Address_Mod=\"abc\" NPoint=\"4\" PollTime=\"1000\" MaxError=\"0\" Address_Profi=\"0\""
                          " Bit=\"0\" Swap=\"N\" Mnemonic=\"m\"/></ProfiBUS_IN><ProfiBUS_OUT/></Serial_to_ProfiBus>");
    // If the dialog opens anyway, it is rejected after 5 s so that the click below still returns.
    QTimer::singleShot(5000, this, [&] { w.FBoot->reject(); });
    w.Btn_CreateBin->click();
    QVERIFY(!w.FBoot->isVisible());
    // Exactly one message is expected, and it is of kind "error".
    QCOMPARE(msgs.kinds, QStringList{QStringLiteral("error")});
    // The message must quote the field and its bad value.
    QVERIFY2(msgs.texts.first().contains(QLatin1String("Address_Mod \"abc\"")), qPrintable(msgs.texts.first()));
    QCOMPARE(testsupport::readAll(project + QStringLiteral("/bin/bank.bin")), QByteArray("old image"));
}

SINTARO_TEST_MAIN(TestUpdateRoad)
#include "test_update_road.moc"
