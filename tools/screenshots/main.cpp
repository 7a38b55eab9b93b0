// sintaro-screenshots: saves a PNG of every window of the tool set, made
// with the real window classes over sample projects in a temporary portable
// folder, for the README (scripts/screenshots.sh runs it).
//
//   sintaro-screenshots OUTPUT_DIR
//   sintaro-screenshots --sheet OUTPUT.png PAGE.png...
//
// The second form puts pictures of printed pages side by side on one sheet,
// each framed, so that the README shows a whole printed report at a glance.
//
// It runs beside the built programs: it takes the language files from
// LANGUAGE and starts converter-sim from the same folder, so that the update
// dialog lists the simulator and the updater window shows a real transfer.
// The rule editor is shown trying the rules of the sample project "Sample
// Line" on simulated Modbus slaves (socat and Debian's pymodbus, as
// `make run` starts them).
// Exit status 0 when every picture was saved and no message was raised.
#include "access_rules/AccessRules.h"
#include "access_rules/UFindSlaves.h"
#include "access_rules/USetAccess.h"
#include "common/Messages.h"
#include "common/SafeFile.h"
#include "diagnosis/DiagnosisList.h"
#include "diagnosis/USetDiagnosis.h"
#include "image/UImageResult.h"
#include "image/USaveBincc.h"
#include "shell/ActiveProjectImage.h"
#include "options/USoftOptions.h"
#include "parameters/ParGen.h"
#include "parameters/UParGen.h"
#include "process_image/ProjectReport.h"
#include "state/AppState.h"
#include "state/Projects.h"
#include "shell/UAbout.h"
#include "shell/UNew_Project.h"
#include "shell/UOpenConf.h"
#include "shell/USintaroFirmWare.h"
#include "shell/ui/Application.h"
#include "text/LanguageFile.h"
#include "widgets/SerialPortList.h"
#include "widgets/UComon.h"
#include "update/UBoot.h"

#include "AutoUpdate.h"
#include "CommandLine.h"
#include "Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPainter>
#include <QProcess>
#include <QTabWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

using namespace sintaro;

namespace {

int g_failures = 0;

void report(const char *kind, const QString &text)
{
    std::fprintf(stderr, "sintaro-screenshots: %s: %s\n", kind, qPrintable(text));
}

// A message during the run means the sample set-up is wrong: print it,
// answer questions with No, and end with a failure.
class PrintingSink : public MessageSink {
public:
    void error(const QString &text) override { note("error", text); }
    void warning(const QString &text) override { note("warning", text); }
    void information(const QString &text) override { note("information", text); }
    bool confirm(const QString &text) override
    {
        note("question", text);
        return false;
    }

private:
    void note(const char *kind, const QString &text)
    {
        report(kind, text);
        ++g_failures;
    }
};

QtMessageHandler g_previousHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The offscreen platform's one harmless warning.
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

void settle(int ms = 100)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    } while (timer.elapsed() < ms);
}

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class Shooter {
public:
    explicit Shooter(const QString &dir) : m_dir(dir) {}

    // `settle`: let the window finish its layout and painting first (not
    // inside a running transfer, whose loop owns the events).
    void shoot(QWidget *window, const QString &name, bool settleFirst = true)
    {
        if (settleFirst)
            settle();
        const QString file = m_dir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (window->grab().save(file)) {
            std::printf("%s\n", qPrintable(file));
        } else {
            report("error", QStringLiteral("cannot save ") + file);
            ++g_failures;
        }
    }

private:
    QString m_dir;
};

bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    const QStringList files = source.entryList(QDir::Files);
    for (const QString &f : files)
        QFile::copy(source.filePath(f), to + QLatin1Char('/') + f);
    return !files.isEmpty();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void check(bool ok, const QString &what, const QString &error = QString())
{
    if (!ok) {
        report("error", what + (error.isEmpty() ? QString() : QStringLiteral(": ") + error));
        ++g_failures;
    }
}

Access_Rule rule(const char *slave, const char *type, const char *address, const char *points, const char *poll,
                 const char *profi, const char *mnemonic)
{
    Access_Rule r = Access_Rule::newRule();
    r.Slave_ID = QString::fromLatin1(slave);
    r.Type = QString::fromLatin1(type);
    r.Address_Mod = QString::fromLatin1(address);
    r.NPoint = QString::fromLatin1(points);
    r.PollTime = QString::fromLatin1(poll);
    r.MaxError = QStringLiteral("3");
    r.Address_Profi = QString::fromLatin1(profi);
    r.Swap = QStringLiteral("N");
    r.Mnemonic = QString::fromLatin1(mnemonic);
    return r;
}

// Two sample projects: one for the hardware without Ethernet, one with.
void makeSampleProjects(AppState &s)
{
    for (const char *name : {"Boiler_Room", "Packaging_Line", "Water_Tower"})
        check(createProject(s, QString::fromLatin1(name)) == 0, QStringLiteral("create project ") + name);

    QString error;
    ParameterSet boiler;
    boiler.setNumber(Param::Profi_ID, QStringLiteral("5"));
    boiler.setNumber(Param::Profi_NB_IN, QStringLiteral("32"));
    boiler.setNumber(Param::Profi_NB_OUT, QStringLiteral("16"));
    const QString boilerDir = s.Projects_Path + QStringLiteral("/Boiler_Room");
    check(saveParGen(boilerDir + QLatin1Char('/') + parGenFileName(), boiler, &error), "ParGen.xml", error);

    AccessRuleTables tables = emptyAccessRuleTables();
    tables.read[0] = rule("1", "Holding Register", "100", "4", "500", "0", "Boiler 1 temperatures");
    tables.read[1] = rule("1", "Input Status", "0", "16", "200", "8", "Boiler 1 alarms");
    tables.read[2] = rule("2", "Holding Register", "100", "4", "500", "10", "Boiler 2 temperatures");
    tables.read[3] = rule("7", "Input Register", "30", "2", "1000", "18", "Flow meter");
    tables.write[0] = rule("1", "Holding Register", "200", "2", "", "0", "Boiler 1 set points");
    tables.write[0].OnChange = QStringLiteral("Y");
    tables.write[0].OnCMD = QStringLiteral("N");
    tables.write[0].ForceF15F16 = QStringLiteral("N");
    check(saveSdoFile(boilerDir + QStringLiteral("/sdo.xml"), tables, &error), "sdo.xml", error);
    check(saveDiagnosisFile(boilerDir + QLatin1Char('/') + diagnosisFileName(),
                            {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("7")}, &error),
          "diagnosis.xml", error);

    ParameterSet packaging;
    packaging.setChoice(Param::Hardware_Type, 1);
    const char *ip[] = {"192", "168", "2", "205"};
    const char *mask[] = {"255", "255", "255", "0"};
    const Param ipParams[] = {Param::Ethernet_IP1, Param::Ethernet_IP2, Param::Ethernet_IP3, Param::Ethernet_IP4};
    const Param maskParams[] = {Param::Ethernet_SM1, Param::Ethernet_SM2, Param::Ethernet_SM3, Param::Ethernet_SM4};
    for (int i = 0; i < 4; ++i) {
        packaging.setNumber(ipParams[i], QString::fromLatin1(ip[i]));
        packaging.setNumber(maskParams[i], QString::fromLatin1(mask[i]));
    }
    check(saveParGen(s.Projects_Path + QStringLiteral("/Packaging_Line/") + parGenFileName(), packaging, &error),
          "ParGen.xml", error);
}

void openSample(TFSintaroFirmWare &mainWindow, const char *name)
{
    openProject(appState(), QString::fromLatin1(name));
    mainWindow.Load_Configuration();
    mainWindow.Set_Lang();
}

// Opens `dialog` through its own modal entry point `open`, as the main
// window does; once it shows, `prepare` sets it up as a user would, the
// picture is taken and the dialog is closed without saving.
void shootModal(Shooter *shooter, QDialog *dialog, const QString &name, const std::function<int()> &open,
                const std::function<void()> &prepare = {})
{
    auto shot = std::make_shared<bool>(false);
    QTimer::singleShot(0, dialog, [=] {
        if (!dialog->isVisible())
            return; // it refused to open; `open` has returned already
        if (prepare)
            prepare();
        shooter->shoot(dialog, name);
        *shot = true;
        dialog->done(QDialog::Rejected);
    });
    open();
    check(*shot, name + QStringLiteral(": the window did not open"));
}

// Simulated Modbus slaves for the sample projects: a joined pair of
// pseudo-terminals, the slaves on one end, the other linked as `port`.
class SampleSlaves {
public:
    explicit SampleSlaves(const QString &port)
    {
        const QString slaves = m_dir.filePath(QStringLiteral("slaves"));
        m_socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + slaves,
                                                QStringLiteral("pty,raw,echo=0,link=") + port});
        check(m_socat.waitForStarted(5000), QStringLiteral("socat did not start"));
        check(waitUntil([&] { return QFileInfo::exists(slaves) && QFileInfo::exists(port); }, 5000),
              QStringLiteral("socat made no pseudo-terminals"));
        const QString tool = QStringLiteral(SINTARO_SOURCE_DIR "/tools/modbus_slave_sim/");
        // Debian's Python packages belong to the system interpreter.
        m_slaves.start(QStringLiteral("/usr/bin/python3"),
                       {tool + QStringLiteral("modbus_slave_sim.py"), QStringLiteral("--port"), slaves,
                        QStringLiteral("--data"), tool + QStringLiteral("sample_slaves.json"),
                        QStringLiteral("--framing"), QStringLiteral("rtu"), QStringLiteral("--baud"),
                        QStringLiteral("115200"), QStringLiteral("--ready")});
        QByteArray said;
        check(waitUntil(
                  [&] {
                      said += m_slaves.readAllStandardOutput();
                      return said.contains("ready") || m_slaves.state() == QProcess::NotRunning;
                  },
                  15000)
                  && said.contains("ready"),
              QStringLiteral("the simulated Modbus slaves did not start"));
    }
    ~SampleSlaves()
    {
        for (QProcess *p : {&m_slaves, &m_socat}) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(3000);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QProcess m_slaves;
};

// The pages side by side on a light grey sheet, 12 pixels apart, each with
// a thin frame and all aligned at the top.
int makeSheet(const QString &output, const QStringList &pages)
{
    constexpr int kGap = 12;
    QList<QImage> images;
    int width = kGap, height = 0;
    for (const QString &page : pages) {
        QImage image(page);
        if (image.isNull()) {
            report("error", QStringLiteral("cannot read ") + page);
            return 1;
        }
        width += image.width() + 2 + kGap;
        height = std::max(height, image.height() + 2);
        images.append(image);
    }
    if (images.isEmpty()) {
        report("error", QStringLiteral("no pages for ") + output);
        return 1;
    }
    QImage sheet(width, height + 2 * kGap, QImage::Format_RGB32);
    sheet.fill(QColor(0xdd, 0xdd, 0xdd));
    QPainter p(&sheet);
    int x = kGap;
    for (const QImage &image : images) {
        p.fillRect(QRect(x, kGap, image.width() + 2, image.height() + 2), QColor(0x88, 0x88, 0x88));
        p.drawImage(x + 1, kGap + 1, image);
        x += image.width() + 2 + kGap;
    }
    p.end();
    if (!sheet.save(output)) {
        report("error", QStringLiteral("cannot save ") + output);
        return 1;
    }
    std::printf("%s\n", qPrintable(output));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    g_previousHandler = qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    setUpApplication();
    if (argc >= 3 && QLatin1String(argv[1]) == QLatin1String("--sheet")) {
        QStringList pages;
        for (int i = 3; i < argc; ++i)
            pages << QString::fromLocal8Bit(argv[i]);
        return makeSheet(QString::fromLocal8Bit(argv[2]), pages);
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: sintaro-screenshots OUTPUT_DIR\n"
                             "       sintaro-screenshots --sheet OUTPUT.png PAGE.png...\n");
        return 2;
    }
    const QString outDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(outDir);
    Shooter shooter(outDir);

    QTemporaryDir portable;
    const QString binDir = QCoreApplication::applicationDirPath();
    check(copyFolder(binDir + QStringLiteral("/LANGUAGE"), portable.filePath(QStringLiteral("LANGUAGE"))),
          QStringLiteral("no language files in ") + binDir + QStringLiteral("/LANGUAGE"));
    copyFolder(binDir + QStringLiteral("/MASTER"), portable.filePath(QStringLiteral("MASTER")));

    // The simulated converter, listed by the update dialog through PORTS.
    QDir().mkpath(portable.filePath(QStringLiteral("PORTS")));
    const QString simPort = portable.filePath(QStringLiteral("PORTS/converter-sim"));
    QProcess sim;
    sim.start(binDir + QStringLiteral("/converter-sim"), {QStringLiteral("--link"), simPort,
                                                           QStringLiteral("--baud"), QStringLiteral("115200")});
    check(sim.waitForStarted(5000) && sim.waitForReadyRead(5000), QStringLiteral("converter-sim did not start"));

    PrintingSink sink;
    setMessageSink(&sink);

    TFSintaroFirmWare mainWindow(portable.path());
    AppState &s = appState();
    makeSampleProjects(s);
    mainWindow.createDialogs();
    mainWindow.show();

    // The main window in its two layouts.
    openSample(mainWindow, "Boiler_Room");
    shooter.shoot(&mainWindow, QStringLiteral("main-window"));
    openSample(mainWindow, "Packaging_Line");
    shooter.shoot(&mainWindow, QStringLiteral("main-window-ethernet"));
    openSample(mainWindow, "Boiler_Room");

    TFNew_Project *newProject = mainWindow.FNew_Project;
    shootModal(&shooter, newProject, QStringLiteral("new-project"), [=] { return newProject->exec(); },
               [=] { newProject->E_New_Proj->setText(QStringLiteral("Water_Treatment")); });

    TFOpenConf *openConf = mainWindow.FOpenConf;
    shootModal(&shooter, openConf, QStringLiteral("open-project"), [=] { return openConf->exec(); }, [=] {
        if (openConf->ListBox1->count() > 0)
            openConf->ListBox1->setCurrentRow(0);
    });

    TFAbout *about = mainWindow.FAbout;
    shootModal(&shooter, about, QStringLiteral("about"), [=] { return about->exec(); });

    TFSoftOptions *options = mainWindow.FSoftOptions;
    shootModal(&shooter, options, QStringLiteral("options-language"), [=] { return options->exec(); },
               [=] { options->PC_Options->setCurrentWidget(options->TS_Language); });

    // Both hardware types: the parameter groups and the main window follow it.
    TFParGen *parGen = mainWindow.FParGen;
    shootModal(&shooter, parGen, QStringLiteral("parameters"), [=] { return parGen->execForProject(); });
    openSample(mainWindow, "Packaging_Line");
    shootModal(&shooter, parGen, QStringLiteral("parameters-ethernet"), [=] { return parGen->execForProject(); });
    openSample(mainWindow, "Boiler_Room");

    TFSetAccess *access = mainWindow.FSetAccess;
    shootModal(&shooter, access, QStringLiteral("access-rules"), [=] { return access->execForProject(); });
    // The same in German, the language with the longest captions.
    const auto useLanguage = [&](const QString &name) {
        s.Lang_Name = Load_Language(s.Text, s.Language_Path, name);
        applyQtTranslations(s.Lang_Name);
        mainWindow.Change_Language();
    };
    useLanguage(QStringLiteral("Deutsch"));
    shootModal(&shooter, access, QStringLiteral("access-rules-deutsch"), [=] { return access->execForProject(); });
    useLanguage(QStringLiteral("English"));
    // The process image follows the table before OK: read row 4 moved onto
    // the last bytes of row 3 shows a conflict.
    // The map opens at a size that shows both areas; read row 3 is selected
    // in the table, so its cells are outlined.
    shootModal(&shooter, access, QStringLiteral("process-image"), [=] { return access->execForProject(); }, [=] {
        setGridCell(access->ACG_Modbus_Read, 4, TFSetAccess::fieldColumn(RuleTableKind::Read, RuleField::Address_Profi),
                    QStringLiteral("16"));
        access->ACG_Modbus_Read->setCurrentCell(2, 1);
        access->PageControl1->setCurrentWidget(access->TS_Process_Image);
    });
    access->resize(1070, 337);

    // Try on the sample project "Sample Line", against simulated slaves
    // offered as the port "modbus-slaves": the rows after a pass, read row
    // 1's result under the table, and the map with the bytes the answers fill.
    {
        SampleSlaves slaves(portable.filePath(QStringLiteral("PORTS/modbus-slaves")));
        check(copyFolder(QStringLiteral(SINTARO_SOURCE_DIR "/resources/sample_projects/Sample Line"),
                         s.Projects_Path + QStringLiteral("/Sample Line")),
              QStringLiteral("no sample project Sample Line"));
        openSample(mainWindow, "Sample Line");
        const auto tryRules = [=] {
            const int index = access->CB_Trial_Port->findData(QStringLiteral("modbus-slaves"));
            check(index >= 0, QStringLiteral("the rule editor does not list modbus-slaves"));
            access->CB_Trial_Port->setCurrentIndex(index);
            access->Btn_TryClick();
            check(waitUntil([=] { return access->trialPasses() >= 2; }, 20000),
                  QStringLiteral("no pass of the rules on the simulated slaves"));
            access->ACG_Modbus_Read->setCurrentCell(0, 1);
        };
        shootModal(&shooter, access, QStringLiteral("rule-trial"), [=] { return access->execForProject(); }, tryRules);
        shootModal(&shooter, access, QStringLiteral("rule-trial-process-image"),
                   [=] { return access->execForProject(); }, [=] {
                       tryRules();
                       access->PageControl1->setCurrentWidget(access->TS_Process_Image);
                   });
        // The Line tab while the rules are tried: the frames on the line.
        shootModal(&shooter, access, QStringLiteral("rule-trial-line"), [=] { return access->execForProject(); },
                   [=] {
                       // Taller than the first size, as a user makes it to read the frames.
                       access->resize(1070, 560);
                       tryRules();
                       access->PageControl1->setCurrentWidget(access->TS_Trial_Line);
                       check(waitUntil([=] { return access->shownLineFrames().size() >= 24; }, 20000),
                             QStringLiteral("no frames in the Line tab"));
                   });
        access->resize(1070, 337);
        // Find Slaves on the same line: IDs 1 to 10 at the project's settings.
        TFFindSlaves *find = access->findSlavesDialog();
        shootModal(&shooter, find, QStringLiteral("find-slaves"),
                   [=] { return find->execForPort(QStringLiteral("modbus-slaves")); }, [=] {
                       find->E_Scan_Last->setValue(10);
                       find->E_Scan_Timeout->setValue(50);
                       check(find->startScan(), QStringLiteral("Find Slaves does not start"));
                       check(waitUntil([=] { return !find->isScanning(); }, 20000),
                             QStringLiteral("Find Slaves does not end"));
                       check(find->ACG_Scan_Found->rowCount() > 0, QStringLiteral("Find Slaves found no slave"));
                       find->ACG_Scan_Found->selectRow(0);
                   });
        openSample(mainWindow, "Boiler_Room");
    }

    // The project report, rendered by scripts/screenshots.sh with a browser.
    QString reportError;
    const auto report = projectReportHtml(s.Proj_Path, s.Text, QDate::currentDate(), &reportError);
    check(report.has_value(), QStringLiteral("report"), reportError);
    if (report)
        check(writeFileAtomically(outDir + QStringLiteral("/report.html"), *report, &reportError),
              QStringLiteral("report.html"), reportError);

    TFSetDiagnosis *diagnosis = mainWindow.FSetDiagnosis;
    shootModal(&shooter, diagnosis, QStringLiteral("diagnosis"), [=] { return diagnosis->execForProject(); });

    // The update dialog: serial (with the simulator picked) and Ethernet.
    check(compileAndWriteActiveProjectImage(), QStringLiteral("compile Boiler_Room"));
    TFBoot *boot = mainWindow.FBoot;
    boot->Form_Type = 0;
    shootModal(&shooter, boot, QStringLiteral("update"), [=] { return boot->exec(); }, [=] {
        const int simIndex = boot->CB_COM_Port->findText(QStringLiteral("converter-sim"));
        check(simIndex >= 0, QStringLiteral("the update dialog does not list converter-sim"));
        boot->CB_COM_Port->setCurrentIndex(simIndex);
    });
    boot->Form_Type = 1;
    shootModal(&shooter, boot, QStringLiteral("update-ethernet"), [=] { return boot->exec(); });

    // "Compare..." against an area whose first read rule asks another
    // slave, and "From Image..." with the German texts: the result window
    // names both sides, the import report follows the language.
    {
        QByteArray area = fileBytes(bankFilePath(s.Proj_Path));
        if (area.size() > 16)
            area[16] = char(quint8(area[16]) + 1);
        const QString areaFile = portable.filePath(QStringLiteral("area1.bin"));
        check(writeFileAtomically(areaFile, area), QStringLiteral("area1.bin"));
        boot->Form_Type = 0;
        check(boot->compareWithFile(areaFile), QStringLiteral("compare with area1.bin"));
        if (TFImageResult *result = boot->resultWindow()) {
            shooter.shoot(result, QStringLiteral("compare-result"));
            result->hide();
        }
        useLanguage(QStringLiteral("Deutsch"));
        newProject->E_New_Proj->setText(QStringLiteral("Boiler_Room_2"));
        check(newProject->importFromImageFile(bankFilePath(s.Projects_Path + QStringLiteral("/Boiler_Room"))),
              QStringLiteral("import of Boiler_Room's image"));
        if (TFImageResult *result = newProject->resultWindow()) {
            shooter.shoot(result, QStringLiteral("import-result-deutsch"));
            result->hide();
        }
        useLanguage(QStringLiteral("English"));
        openSample(mainWindow, "Boiler_Room");
    }

    // The updater window, as the update dialog starts it, writing into the
    // simulator: once during the firmware transfer, once at the end.
    const Update_Parameters parameters = Parse_Parameters(
        {simPort, QStringLiteral("FW"), QStringLiteral("FR"), QStringLiteral("PW"), QStringLiteral("PR"),
         s.Master_Path + QStringLiteral("/sim40920.sim"), s.Proj_Path + QStringLiteral("/bin/")});
    {
        TFUpdate updater(parameters);
        bool finished = false;
        QObject::connect(updater.Sequence(), &UpdateSequence::Finished, [&] { finished = true; });
        updater.FormCreate();
        updater.show();
        // The sequence runs in nested event loops of its own: take the
        // picture from its progress signal, not from a loop out here.
        bool midway = false;
        QObject::connect(updater.Sequence(), &UpdateSequence::Progress, &updater, [&](int percent) {
            if (midway || updater.Sequence()->Firmware_Line != Line_Status::Writing || percent < 40)
                return;
            midway = true;
            QCoreApplication::processEvents();
            shooter.shoot(&updater, QStringLiteral("updater-running"), false);
        });
        check(waitUntil([&] { return finished; }, 120000), QStringLiteral("the updater did not finish"));
        check(midway, QStringLiteral("no picture in the middle of the firmware transfer"));
        check(updater.Sequence()->Every_Requested_Line_OK(), QStringLiteral("the update into converter-sim failed"));
        shooter.shoot(&updater, QStringLiteral("updater"));
        updater.close();
    }

    setMessageSink(nullptr);
    sim.terminate();
    sim.waitForFinished(5000);
    return g_failures == 0 ? 0 : 1;
}
