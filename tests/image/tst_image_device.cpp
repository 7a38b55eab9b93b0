// The whole road against a simulated converter: a project written with the
// serial updater, its area read back with the read mode, imported and
// compared; and the configurator's two converter roads, which start the
// updater themselves. converter-sim runs unpaced on a pseudo-terminal.
#include "RecordingMessages.h"
#include "SimHarness.h"
#include "TestSupport.h"

#include "image/UImageResult.h"
#include "image/USaveBincc.h"
#include "state/AppState.h"
#include "shell/UNew_Project.h"
#include "update/UBoot.h"
#include "update/UReadConverter.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>

using namespace sintaro;
using testsupport::readAll;

namespace {

// Exact size of the file the updater's read mode writes; the compiled bank fills only its start,
// so cliRoad compares just its first m_bank.size() bytes.
constexpr int kArea1Size = 16384;

// The path is joined at compile time from SINTARO_SOURCE_DIR, so the sample projects are read from
// the source tree.
QString sample(const QString &name)
{
    return QStringLiteral(SINTARO_SOURCE_DIR "/resources/sample_projects/") + name;
}

// Copies only the top-level files of a project folder, not its subfolders. It gives the copy an
// empty bin folder. QFile::copy does not overwrite, so the target must not already hold files of
// the same names, or this returns false.
bool copyProject(const QString &from, const QString &to)
{
    // mkpath on the bin path creates the project folder too.
    if (!QDir().mkpath(to + QStringLiteral("/bin")))
        return false;
    // Stops at the first failed copy; files already copied are left in place.
    for (const QString &f : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(QDir(from).filePath(f), QDir(to).filePath(f)))
            return false;
    return true;
}

// The updater as a child, its exit status (-1: did not end in time).
int runUpdater(const QStringList &args, QByteArray *err = nullptr)
{
    QProcess p;
    p.start(testsupport::binPath(QStringLiteral("Ser_40920_Update")), args);
    // Waits sixty seconds, scaled by kSlowBuildFactor. After a timeout the child is killed and
    // waited for, so it does not outlive the test.
    if (!p.waitForFinished(60000 * kSlowBuildFactor)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    // Standard error is only collected when the updater ended in time; after a timeout *err is
    // left untouched.
    if (err)
        *err = p.readAllStandardError();
    // A crash is reported as -1 like a timeout, so callers checking for 0 treat both as failure.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// sdo.xml with the attributes a layout A image does not hold blanked, so
// that what is left must come back exactly.
QByteArray withoutUnstoredRuleFields(QByteArray xml)
{
    // Static, so it is compiled once. The leading \b keeps a longer name from matching: in
    // StartBit="3" there is no word boundary before Bit, so it is kept. The value part stops at
    // the first closing quote.
    static const QRegularExpression unstored(
        QStringLiteral("\\b(PollTime|MaxError|Bit|OnChange|OnCMD|Mnemonic)=\"[^\"]*\""));
    // \1 keeps the attribute name and empties its value: PollTime="500" becomes PollTime="". The
    // same attribute with different values then compares equal. An attribute present in one file
    // only still differs.
    return QString::fromUtf8(xml).replace(unstored, QStringLiteral("\\1=\"\"")).toUtf8();
}

} // namespace

// The tests share one simulator and one bank, both set up in initTestCase. Every later test reads
// back what that step wrote, so it must succeed first.
class TestImageDevice : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Started once for all tests. Its port is passed to the updater directly, and it is linked as
    // PORTS/converter-sim for the configurator's own port lists.
    updatertest::Sim m_sim;
    // Created in initTestCase and cleared before each test. Most tests expect no texts at all; the
    // missing-converter test expects exactly one error.
    testsupport::RecordingMessages *m_messages = nullptr;
    QString m_original; // Sample Line, compiled and written into the simulator
    // The compiled Sample Line image. It is written to bin/bank.bin and expected at the start of
    // the read-back area and from recompiling an imported project.
    QByteArray m_bank;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        AppState &s = appState();
        s.Text.Load_Default_Texts();
        s.setProgramPath(m_root.filePath(QStringLiteral("Sintaro")));
        QVERIFY(QDir().mkpath(s.Projects_Path));
        // An installation as the configurator finds it: the updater beside
        // it, the simulator's terminal in its linked ports folder.
        QVERIFY(QDir().mkpath(s.Prog_Path + QStringLiteral("/PORTS")));
        // The configurator's roads start the updater from the program folder, so a link to the
        // built updater is placed there.
        QVERIFY(QFile::link(testsupport::binPath(QStringLiteral("Ser_40920_Update")),
                            s.Prog_Path + QStringLiteral("/Ser_40920_Update")));
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("sim"))));
        // --link publishes the simulator's terminal under the ports folder as converter-sim; on
        // failure m_sim.error says why.
        QVERIFY2(m_sim.start(m_root.filePath(QStringLiteral("sim")),
                             {QStringLiteral("--link"), s.Prog_Path + QStringLiteral("/PORTS/converter-sim")}),
                 qPrintable(m_sim.error));
        m_messages = new testsupport::RecordingMessages;

        m_original = m_root.filePath(QStringLiteral("original"));
        QVERIFY(copyProject(sample(QStringLiteral("Sample Line")), m_original));
        QString error;
        // An empty result means the compile failed, with the reason in error.
        m_bank = compileProjectImage(m_original, nullptr, &error);
        QVERIFY2(!m_bank.isEmpty(), qPrintable(error));
        testsupport::writeAll(m_original + QStringLiteral("/bin/bank.bin"), m_bank);
        const QString firmware = m_root.filePath(QStringLiteral("unused.sim"));
        // A filler firmware file for the updater's argument list; its 300 bytes are not checked
        // anywhere here.
        testsupport::writeAll(firmware, QByteArray(300, '\x5A'));
        QByteArray err;
        // Positional arguments, then --batch so the updater runs without interaction. Exit code 0
        // is taken as the bank being written into the simulator.
        QCOMPARE(runUpdater({m_sim.port, QStringLiteral("NO"), QStringLiteral("NO"), QStringLiteral("PW"),
                             QStringLiteral("PR"), firmware, m_original + QStringLiteral("/bin/"),
                             QStringLiteral("--batch")},
                            &err),
                 0);
    }

    // Deleted only after all tests have run, since every test records into it.
    void cleanupTestCase() { delete m_messages; }

    // Cleared before each test, so a test sees only its own messages.
    void init() { m_messages->clear(); }

    // Read back, imported, compared: equal, and the project files differ
    // only in the rule fields the import report names.
    void cliRoad()
    {
        const QString area = m_root.filePath(QStringLiteral("area1.bin"));
        QByteArray err;
        // Read mode writes the converter's area to the file named after --read-image.
        QCOMPARE(runUpdater({QStringLiteral("--batch"), QStringLiteral("--read-image"), area, m_sim.port}, &err), 0);
        const QByteArray bytes = readAll(area);
        QCOMPARE(bytes.size(), kArea1Size);
        // Compared as hex, so a mismatch prints readable bytes.
        QCOMPARE(bytes.left(m_bank.size()).toHex(), m_bank.toHex());

        const QString imported = m_root.filePath(QStringLiteral("imported"));
        // The import writes a project folder plus IMPORT.txt. The loop requires the report to name
        // each kind of field that layout A does not store.
        const testsupport::CliRun import = testsupport::runCli({QStringLiteral("import"), area,
                                                                QStringLiteral("--output"), imported});
        QVERIFY2(import.exitCode == 0, import.err.constData());
        const QByteArray report = readAll(imported + QStringLiteral("/IMPORT.txt"));
        for (const char *named : {"Mnemonic is not stored", "every rule comes back enabled", "Poll Time, Max Error, Start Bit",
                                  "On Change and On CMD"})
            QVERIFY2(report.contains(named), named);

        // Both directions are checked: the original project against the read area, then the
        // imported project against the original's bank file. Exit code 0 means equal.
        const testsupport::CliRun compare = testsupport::runCli({QStringLiteral("compare"), m_original, area});
        QCOMPARE(compare.exitCode, 0);
        const testsupport::CliRun back = testsupport::runCli(
            {QStringLiteral("compare"), imported, m_original + QStringLiteral("/bin/bank.bin")});
        QCOMPARE(back.exitCode, 0);

        // These two files must come back byte for byte; only sdo.xml needs the unstored fields
        // blanked.
        for (const char *file : {"ParGen.xml", "diagnosis.xml"})
            QCOMPARE(readAll(imported + QLatin1Char('/') + QLatin1String(file)),
                     readAll(m_original + QLatin1Char('/') + QLatin1String(file)));
        QCOMPARE(withoutUnstoredRuleFields(readAll(imported + QStringLiteral("/sdo.xml"))),
                 withoutUnstoredRuleFields(readAll(m_original + QStringLiteral("/sdo.xml"))));
    }

    // "From Image..." in the new-project dialog, the converter chosen.
    void newProjectFromConverter()
    {
        // Replaces the source dialog. It picks the converter only when the configurator offers
        // converter-sim among its ports, otherwise an empty choice.
        setImageSourceChooser([](QWidget *, const QStringList &ports) {
            return ports.contains(QStringLiteral("converter-sim"))
                       ? ImageSource{ImageSource::Converter, QStringLiteral("converter-sim")}
                       : ImageSource{};
        });
        TFNew_Project dialog;
        dialog.show();
        dialog.E_New_Proj->setText(QStringLiteral("Found in hall 5"));
        // The checks that follow run right after the click, so the whole read and import must have
        // finished inside the click handling.
        QTest::mouseClick(dialog.Btn_From_Image, Qt::LeftButton);
        QCOMPARE(m_messages->texts, QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const AppState &s = appState();
        QCOMPARE(QDir(s.Proj_Path).dirName(), QStringLiteral("Found in hall 5"));
        QString error;
        // Recompiling the new project must give the original bank again, which shows nothing
        // stored was lost.
        QCOMPARE(compileProjectImage(s.Proj_Path, nullptr, &error).toHex(), m_bank.toHex());
        TFImageResult *result = dialog.resultWindow();
        QVERIFY(result && result->isVisible());
        QVERIFY2(result->M_Report->toPlainText().contains(QLatin1String("Converter at converter-sim")),
                 qPrintable(result->M_Report->toPlainText()));
        result->hide();
    }

    // A converter that cannot be read: the updater's own cause, and no
    // project folder.
    void newProjectFromMissingConverter()
    {
        TFNew_Project dialog;
        dialog.show();
        dialog.E_New_Proj->setText(QStringLiteral("Never read"));
        // Called directly, bypassing the chooser. The message must carry the updater's own cause
        // after the configurator's prefix.
        QVERIFY(!dialog.importFromConverter(QStringLiteral("no-such-port")));
        QCOMPARE(m_messages->kinds, QStringList{QStringLiteral("error")});
        const QString text = m_messages->texts.value(0);
        QVERIFY2(text.startsWith(QLatin1String("The converter cannot be read: ")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("cannot open /dev/no-such-port")), qPrintable(text));
        QVERIFY(dialog.isVisible());
        // A failed read must leave no project folder behind.
        QVERIFY(!QFileInfo::exists(QDir(appState().Projects_Path).filePath(QStringLiteral("Never read"))));
    }

    // "Compare..." in the update dialog against the converter on the chosen port.
    void compareWithConverter()
    {
        AppState &s = appState();
        // A fresh folder name, since copyProject does not overwrite existing files.
        s.Proj_Path = s.Projects_Path + QStringLiteral("/Line 5");
        QVERIFY(copyProject(m_original, s.Proj_Path));
        setImageSourceChooser([](QWidget *, const QStringList &ports) {
            // Picks a port only when exactly one is offered, so Compare must pass the port chosen
            // in the combo box.
            return ports.size() == 1 ? ImageSource{ImageSource::Converter, ports.first()} : ImageSource{};
        });
        TFBoot boot;
        boot.Form_Type = 0;
        boot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&boot));
        // The port combo box holds the port name as item data.
        const int index = boot.CB_COM_Port->findData(QStringLiteral("converter-sim"));
        QVERIFY(index >= 0);
        boot.CB_COM_Port->setCurrentIndex(index);
        QTest::mouseClick(boot.Btn_Compare, Qt::LeftButton);
        QCOMPARE(m_messages->texts, QStringList());
        TFImageResult *result = boot.resultWindow();
        QVERIFY(result && result->isVisible());
        QCOMPARE(result->windowTitle(), QStringLiteral("Compare: Line 5 against Converter at converter-sim"));
        QCOMPARE(result->L_Result->text(),
                 QStringLiteral("\"Line 5\" and \"Converter at converter-sim\" are equal: the bytes are identical."));
        result->hide();

        // One rule field changed in the project: that field, both values.
        QFile sdo(s.Proj_Path + QStringLiteral("/sdo.xml"));
        QVERIFY(sdo.open(QIODevice::ReadOnly));
        QByteArray text = sdo.readAll();
        sdo.close();
        // Slave_ID 2 becomes 9 in the Input Status rule. The single expected row then shows the
        // project's 9 in column 1 and the converter's 2 in column 2.
        text.replace("Slave_ID=\"2\" Type=\"Input Status\"", "Slave_ID=\"9\" Type=\"Input Status\"");
        testsupport::writeAll(sdo.fileName(), text);
        // The table is read through the earlier result pointer, so a second compare must reuse the
        // same result window.
        QVERIFY(boot.compareWithDevice(QStringLiteral("converter-sim")));
        QTableWidget *table = result->SG_Differences;
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Read rule 2 (Valve limit switches): Slave ID"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("9"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("2"));
        result->hide();
        QCOMPARE(m_messages->texts, QStringList());
    }
    // Reading a slow converter and pressing Cancel mid-read: the read ends
    // at once, the updater is gone (so the port is free), nothing is made
    // and nothing is said.
    void cancelReadingConverter()
    {
        AppState &s = appState();
        // A second simulator at 9600 baud, so reading the area lasts long enough to cancel it.
        updatertest::Sim slow;
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("slow"))));
        QVERIFY2(slow.start(m_root.filePath(QStringLiteral("slow")),
                            {QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--link"),
                             s.Prog_Path + QStringLiteral("/PORTS/slow-sim")}),
                 qPrintable(slow.error));
        TFNew_Project dialog;
        dialog.show();
        dialog.E_New_Proj->setText(QStringLiteral("Cancelled read"));
        qint64 pid = -1;
        QString progress;
        QString status;
        QTimer poll;
        // Polls every 20 ms, because importFromConverter below blocks while running its own event
        // loop. That loop is where these timeouts fire.
        connect(&poll, &QTimer::timeout, &dialog, [&] {
            auto *reader = dialog.findChild<TFReadConverter *>();
            if (!reader || !reader->isVisible())
                return;
            // Pressed once the updater is reading the area.
            if (!reader->L_Status->text().startsWith(QLatin1String("PROJECT: Read")))
                return;
            progress = reader->L_Progress->text();
            status = reader->L_Status->text();
            // Taken before Cancel is pressed, so the updater's end can be checked once the import
            // has returned.
            pid = reader->updaterPid();
            QVERIFY(reader->Btn_Cancel->isEnabled());
            const QString shot = qEnvironmentVariable("SINTARO_SCREENSHOT_DIR");
            if (!shot.isEmpty())
                reader->grab().save(shot + QStringLiteral("/read-converter.png"));
            QTest::mouseClick(reader->Btn_Cancel, Qt::LeftButton);
            // Stopped at once, so Cancel is pressed exactly once.
            poll.stop();
        });
        poll.start(20);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!dialog.importFromConverter(QStringLiteral("slow-sim")));
        // Cancel must end the read well before a slow full read would finish.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(progress, QStringLiteral("Reading the converter at slow-sim..."));
        QCOMPARE(status, QStringLiteral("PROJECT: Read in Progress..."));
        QVERIFY(pid > 0);
        // The updater has ended and been reaped: the port is let go.
        QCOMPARE(::kill(pid_t(pid), 0), -1);
        QCOMPARE(errno, ESRCH);
        QCOMPARE(m_messages->texts, QStringList());
        QVERIFY(!QFileInfo::exists(QDir(s.Projects_Path).filePath(QStringLiteral("Cancelled read"))));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.isEnabled());
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this .cpp file.
SINTARO_TEST_MAIN(TestImageDevice)
#include "tst_image_device.moc"
