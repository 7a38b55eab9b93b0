// The configurator's two roads with an image file: a new project from an
// image in the new-project dialog, and "Compare" in the update dialog,
// each ending in the result window. Real widgets, offscreen.
#include "RecordingMessages.h"
#include "TestSupport.h"

#include "image/ImageImport.h"
#include "image/UImageResult.h"
#include "image/USaveBincc.h"
#include "parameters/ParGen.h"
#include "state/AppState.h"
#include "text/LanguageFile.h"
#include "shell/UNew_Project.h"
#include "update/UBoot.h"
#include "common/platform/SerialPorts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace sintaro;

namespace {

// Path of a bundled sample project in the source tree; SINTARO_SOURCE_DIR fixes that tree at build
// time.
QString sample(const QString &name)
{
    return QStringLiteral(SINTARO_SOURCE_DIR "/resources/sample_projects/") + name;
}

// Returns true only if the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// All tests share one temporary root, one compiled image and two chooser hooks, all set up in
// initTestCase. The hooks read the members below at call time, so a test steers a click by
// assigning m_chosen or m_source first.
class TestImageRoads : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Created in initTestCase and deleted in cleanupTestCase. Its texts and kinds lists are
    // cleared before each test, so a test sees only the messages its own clicks produced.
    testsupport::RecordingMessages *m_messages = nullptr;
    QString m_image;   // Sample Line compiled
    QString m_chosen;  // what the file dialog answers
    ImageSource m_source{ImageSource::File, QString()}; // what the source menu answers
    QStringList m_offered;                               // the ports the menu offered

private slots:
    // Order matters here. The texts are loaded and the program path is set before Projects_Path is
    // created. The sample is then compiled once into bank.bin, which every later import and
    // compare reads. The hooks return whatever m_chosen and m_source hold when clicked, so no real
    // file dialog or menu appears.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        AppState &s = appState();
        s.Text.Load_Default_Texts();
        s.setProgramPath(m_root.filePath(QStringLiteral("Sintaro")));
        QVERIFY(QDir().mkpath(s.Projects_Path));
        m_messages = new testsupport::RecordingMessages;
        QString error;
        const QByteArray image = compileProjectImage(sample(QStringLiteral("Sample Line")), nullptr, &error);
        QVERIFY2(!image.isEmpty(), qPrintable(error));
        m_image = m_root.filePath(QStringLiteral("bank.bin"));
        QVERIFY(writeFile(m_image, image));
        setImageFileChooser([this](QWidget *) { return m_chosen; });
        setImageSourceChooser([this](QWidget *, const QStringList &ports) {
            m_offered = ports;
            return m_source;
        });
    }

    void cleanupTestCase() { delete m_messages; }

    // m_source goes back to the file choice because some tests empty it to make the chooser give
    // up.
    void init()
    {
        m_messages->clear();
        m_source = {ImageSource::File, QString()};
    }

    // On this path the file chooser answers with bank.bin and the dialog ends accepted. A project
    // folder named after the name field then holds the listed files and a bin folder.
    void newProjectFromImageFile()
    {
        TFNew_Project dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The window keeps its size; the added button stays inside it and
        // clear of the name field and the two buttons below.
        QCOMPARE(dialog.size(), QSize(331, 162));
        QVERIFY(dialog.rect().contains(dialog.Btn_From_Image->geometry()));
        for (QWidget *w : {static_cast<QWidget *>(dialog.E_New_Proj), static_cast<QWidget *>(dialog.Btn_OK),
                           static_cast<QWidget *>(dialog.Btn_Cancel), static_cast<QWidget *>(dialog.Label1)})
            QVERIFY(!dialog.Btn_From_Image->geometry().intersects(w->geometry()));
        QCOMPARE(dialog.Btn_From_Image->text(), QStringLiteral("From Image..."));

        dialog.E_New_Proj->setText(QStringLiteral("Found in hall 3"));
        // Screenshots are saved only when SINTARO_SCREENSHOT_DIR is set; no check depends on them.
        const QString shot = qEnvironmentVariable("SINTARO_SCREENSHOT_DIR");
        if (!shot.isEmpty())
            dialog.grab().save(shot + QStringLiteral("/new-project.png"));
        m_chosen = m_image;
        QTest::mouseClick(dialog.Btn_From_Image, Qt::LeftButton);
        // An empty message list means the import went through without showing any message.
        QCOMPARE(m_messages->texts, QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const AppState &s = appState();
        QCOMPARE(QDir(s.Proj_Path).dirName(), QStringLiteral("Found in hall 3"));
        for (const char *file : {"ParGen.xml", "sdo.xml", "diagnosis.xml", "IMPORT.txt", "bin"})
            QVERIFY2(QFileInfo::exists(QDir(s.Proj_Path).filePath(file)), file);
        // The imported project compiles into the image it came from.
        QString error;
        QFile original(m_image);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The bytes are compared as hex so a mismatch prints readably. Equality means the imported
        // project compiles back to exactly the file it came from.
        QCOMPARE(compileProjectImage(s.Proj_Path, nullptr, &error).toHex(), original.readAll().toHex());

        // The result window is reached through the dialog. It opens titled for an import, with its
        // report visible and noting the unstored mnemonic, and Btn_Close only hides it.
        TFImageResult *result = dialog.resultWindow();
        QVERIFY(result);
        QVERIFY(result->isVisible());
        QCOMPARE(result->windowTitle(), QStringLiteral("Imported Configuration"));
        QVERIFY(result->M_Report->isVisible());
        QVERIFY(result->M_Report->toPlainText().contains(QLatin1String("Mnemonic is not stored")));
        if (!shot.isEmpty())
            result->grab().save(shot + QStringLiteral("/import-result.png"));
        result->Btn_Close->click();
        QVERIFY(!result->isVisible());
    }

    // A 16384-byte file of 0xFF bytes must be refused with exactly one error message giving the
    // reason. The dialog stays open and no project folder is made.
    void newProjectRefusesDamagedImage()
    {
        const QString damaged = m_root.filePath(QStringLiteral("erased.bin"));
        QVERIFY(writeFile(damaged, QByteArray(16384, '\xFF')));
        TFNew_Project dialog;
        dialog.show();
        dialog.E_New_Proj->setText(QStringLiteral("Never made"));
        m_chosen = damaged;
        QTest::mouseClick(dialog.Btn_From_Image, Qt::LeftButton);
        QCOMPARE(m_messages->kinds, QStringList{QStringLiteral("error")});
        QVERIFY2(m_messages->texts.value(0).startsWith(QLatin1String("The image cannot be used: ")),
                 qPrintable(m_messages->texts.value(0)));
        QVERIFY(m_messages->texts.value(0).contains(QLatin1String("holds no configuration")));
        QVERIFY(dialog.isVisible());
        QVERIFY(!QFileInfo::exists(QDir(appState().Projects_Path).filePath(QStringLiteral("Never made"))));
        // A cancelled file dialog does nothing.
        m_messages->clear();
        m_chosen.clear();
        QTest::mouseClick(dialog.Btn_From_Image, Qt::LeftButton);
        QCOMPARE(m_messages->texts, QStringList());
        QVERIFY(dialog.isVisible());
        // So does a closed source menu, before any file dialog.
        m_chosen = m_image;
        // m_chosen names the valid image here, so the missing folder afterwards shows that the
        // empty source stopped the import, not a bad file.
        m_source = {};
        QTest::mouseClick(dialog.Btn_From_Image, Qt::LeftButton);
        QCOMPARE(m_messages->texts, QStringList());
        QVERIFY(dialog.isVisible());
        QVERIFY(!QFileInfo::exists(QDir(appState().Projects_Path).filePath(QStringLiteral("Never made"))));
    }

    // The update dialog offers the converter on the chosen serial port, and
    // only a file when no port is listed.
    void compareOffersChosenPort()
    {
        // showPorts sets the list that a Compare click passes to the chooser. With m_source empty
        // nothing follows the menu, so only m_offered changes.
        TFBoot boot;
        boot.Form_Type = 0;
        boot.show();
        boot.showPorts({SerialPortEntry{QStringLiteral("ttyUSB1"), QString(), QString(), QString()}});
        m_source = {};
        QTest::mouseClick(boot.Btn_Compare, Qt::LeftButton);
        QCOMPARE(m_offered, QStringList{QStringLiteral("ttyUSB1")});
        // With no port listed, the chooser still gets called, with an empty list.
        boot.showPorts({});
        QTest::mouseClick(boot.Btn_Compare, Qt::LeftButton);
        QCOMPARE(m_offered, QStringList());
        QCOMPARE(m_messages->texts, QStringList());
    }

    // The menu itself: the file first, then one entry per port, each
    // choice answered for what it is; closed, nothing.
    void sourceMenu_data()
    {
        // pick indexes the menu's actions: 0 is the file entry, and 1 and 2 are the two ports
        // given to the chooser, so 2 is converter-sim. kind and port are the expected answer.
        QTest::addColumn<int>("pick"); // -1: closed with Escape
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("port");
        QTest::newRow("image file") << 0 << int(ImageSource::File) << QString();
        QTest::newRow("second port") << 2 << int(ImageSource::Converter) << QStringLiteral("converter-sim");
        QTest::newRow("closed") << -1 << int(ImageSource::None) << QString();
    }
    void sourceMenu()
    {
        QFETCH(int, pick);
        QFETCH(int, kind);
        QFETCH(QString, port);
        // With the hook cleared, chooseImageSource builds its real QMenu under the button. The
        // timer is queued first because the call returns only once the menu closes, and the
        // timer's lambda is what closes it.
        setImageSourceChooser(nullptr);
        TFNew_Project dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QStringList texts;
        QTimer::singleShot(100, this, [&] {
            auto *menu = dialog.Btn_From_Image->findChild<QMenu *>();
            // Without a menu the lambda leaves texts empty, so the comparison below fails.
            if (!menu)
                return;
            for (QAction *a : menu->actions())
                texts << a->text();
            const QString shot = qEnvironmentVariable("SINTARO_SCREENSHOT_DIR");
            if (!shot.isEmpty())
                menu->grab().save(shot + QStringLiteral("/source-menu.png"));
            // Return triggers the action made active. Escape closes the menu with nothing chosen,
            // which the closed row expects as ImageSource::None.
            if (pick >= 0)
                menu->setActiveAction(menu->actions().at(pick));
            QTest::keyClick(menu, pick >= 0 ? Qt::Key_Return : Qt::Key_Escape);
        });
        const ImageSource source = chooseImageSource(dialog.Btn_From_Image,
                                                     {QStringLiteral("ttyS0"), QStringLiteral("converter-sim")});
        // The recording hook is put back here because init does not restore it, and later tests
        // rely on it.
        setImageSourceChooser([this](QWidget *, const QStringList &ports) {
            m_offered = ports;
            return m_source;
        });
        QCOMPARE(texts, (QStringList{QStringLiteral("Image File..."), QStringLiteral("Converter at ttyS0"),
                                     QStringLiteral("Converter at converter-sim")}));
        QCOMPARE(int(source.kind), kind);
        QCOMPARE(source.port, port);
    }

    void compareInUpdateDialog()
    {
        AppState &s = appState();
        // The active project: a copy of the sample whose first read rule
        // now asks slave 5.
        s.Proj_Path = s.Projects_Path + QStringLiteral("/Line 4");
        // Only files are copied from the sample, so the bin folder is made by hand and starts
        // empty.
        QVERIFY(QDir().mkpath(s.Proj_Path + QStringLiteral("/bin")));
        for (const QString &f : QDir(sample(QStringLiteral("Sample Line"))).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(sample(QStringLiteral("Sample Line"))).filePath(f), QDir(s.Proj_Path).filePath(f)));
        QFile sdo(QDir(s.Proj_Path).filePath(QStringLiteral("sdo.xml")));
        QVERIFY(sdo.open(QIODevice::ReadOnly));
        QByteArray text = sdo.readAll();
        sdo.close();
        // The searched text matches one rule's attributes, so exactly one value differs from
        // bank.bin: slave 5 in the project against 1 in the image.
        text.replace("Slave_ID=\"1\" Type=\"Holding Register\" Address_Mod=\"0\"",
                     "Slave_ID=\"5\" Type=\"Holding Register\" Address_Mod=\"0\"");
        QVERIFY(writeFile(sdo.fileName(), text));

        TFBoot boot;
        boot.Form_Type = 0;
        boot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&boot));
        QVERIFY(boot.Btn_Compare->isVisible());
        QVERIFY(boot.P_Serial->rect().contains(boot.Btn_Compare->geometry()));
        for (QWidget *w : {static_cast<QWidget *>(boot.CB_COM_Port), static_cast<QWidget *>(boot.Btn_COM_List)})
            QVERIFY(!boot.Btn_Compare->geometry().intersects(w->geometry()));

        m_chosen = m_image;
        QTest::mouseClick(boot.Btn_Compare, Qt::LeftButton);
        QCOMPARE(m_messages->texts, QStringList());
        TFImageResult *result = boot.resultWindow();
        QVERIFY(result);
        QVERIFY(result->isVisible());
        // Both sides named: the project and the file it was compared with.
        QCOMPARE(result->windowTitle(), QStringLiteral("Compare: Line 4 against bank.bin"));
        QCOMPARE(result->L_Result->text(), QStringLiteral("\"Line 4\" and \"bank.bin\" differ. Differences found: 1"));
        // The table has one row per difference, with the project in column 1 and the file in
        // column 2; each header names its side.
        QTableWidget *table = result->SG_Differences;
        QVERIFY(table->isVisible());
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Read rule 1 (Tank levels): Slave ID"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("5"));
        QCOMPARE(table->item(0, 2)->text(), QStringLiteral("1"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Line 4"));
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("bank.bin"));
        const QString shot = qEnvironmentVariable("SINTARO_SCREENSHOT_DIR");
        if (!shot.isEmpty()) {
            boot.grab().save(shot + QStringLiteral("/update-dialog.png"));
            result->grab().save(shot + QStringLiteral("/compare-result.png"));
        }
        result->hide();

        // Back to what the device holds: equal, said in words.
        QVERIFY(QFile::remove(sdo.fileName()));
        // QFile::copy does not overwrite an existing file, hence the remove before the sample's
        // sdo.xml is restored.
        QVERIFY(QFile::copy(QDir(sample(QStringLiteral("Sample Line"))).filePath(QStringLiteral("sdo.xml")),
                            sdo.fileName()));
        QTest::mouseClick(boot.Btn_Compare, Qt::LeftButton);
        // The second compare reuses the same result window, so the pointer from the first compare
        // is checked again. An equal result hides the table.
        QVERIFY(result->isVisible());
        QCOMPARE(result->L_Result->text(),
                 QStringLiteral("\"Line 4\" and \"bank.bin\" are equal: the bytes are identical."));
        QVERIFY(!result->SG_Differences->isVisible());
        result->hide();

        // An unreadable file is reported, no window opens.
        m_chosen = m_root.filePath(QStringLiteral("missing.bin"));
        // missing.bin is never created, so reading it fails. The error is the only message because
        // init cleared the list and the earlier compares recorded none.
        QTest::mouseClick(boot.Btn_Compare, Qt::LeftButton);
        QCOMPARE(m_messages->kinds, QStringList{QStringLiteral("error")});
        QVERIFY(!result->isVisible());
    }
    // The import report and the result window in German and Italian: the
    // report's every line and the window's texts from the catalogue, no
    // English line among them; the compare window names both sides.
    void importReportTranslated_data()
    {
        // language names both the .lng file and the project suffix. compareTitle carries %1, which
        // the test fills with the language to give the project name.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("compareTitle");
        QTest::newRow("German") << "Deutsch" << "Schließen" << "Vergleich: Halle %1 mit bank.bin";
        QTest::newRow("Italian") << "Italiano" << "Chiudi" << "Confronto: Halle %1 con bank.bin";
    }

    void importReportTranslated()
    {
        QFETCH(QString, language);
        QFETCH(QString, close);
        QFETCH(QString, compareTitle);
        AppState &s = appState();
        QString error;
        // Loading a language file into s.Text switches every later text. The default texts are
        // reloaded at the end so later rows and tests start from the built-in catalogue.
        QVERIFY2(Read_Language_File(s.Text,
                                    QStringLiteral(SINTARO_SOURCE_DIR "/resources/languages/") + language
                                        + QStringLiteral(".lng"),
                                    &error),
                 qPrintable(error));
        TFNew_Project dialog;
        dialog.show();
        // Each row creates its own project, Halle Deutsch or Halle Italiano, so the rows do not
        // collide in Projects_Path.
        const QString name = QStringLiteral("Halle ") + language;
        dialog.E_New_Proj->setText(name);
        m_chosen = m_image;
        QTest::mouseClick(dialog.Btn_From_Image, Qt::LeftButton);
        QCOMPARE(m_messages->texts, QStringList());
        TFImageResult *result = dialog.resultWindow();
        QVERIFY(result && result->isVisible());
        QCOMPARE(result->Btn_Close->text(), close);
        QCOMPARE(result->windowTitle(), s.text(kTextImportedCaption));
        const QString shot = qEnvironmentVariable("SINTARO_SCREENSHOT_DIR");
        if (!shot.isEmpty())
            result->grab().save(shot + QStringLiteral("/import-result-%1.png").arg(language.toLower()));

        // No line of the report as the English catalogue gives it.
        TextCatalogue english;
        english.Load_Default_Texts();
        QFile file(m_image);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const std::optional<ImportedProject> project = importImage(file.readAll(), &error);
        QVERIFY(project);
        const QStringList englishLines
            = importReportText(*project, QStringLiteral("bank.bin"), english).split(QLatin1Char('\n'));
        const QStringList lines = result->M_Report->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Empty lines are skipped, leaving one line per import note plus two more.
        QCOMPARE(lines.size(), int(project->notes.size()) + 2);
        for (const QString &line : lines) {
            QVERIFY2(!englishLines.contains(line), qPrintable(line));
            // These English fragments must not appear either, which catches English text that is
            // not a whole catalogue line.
            for (const char *word : {" the ", " is ", " and ", "Imported from"})
                QVERIFY2(!line.contains(QLatin1String(word)), qPrintable(line));
        }
        // The project's own report file holds the same lines.
        QCOMPARE(QString::fromUtf8(testsupport::readAll(QDir(s.Proj_Path).filePath(QStringLiteral("IMPORT.txt")))),
                 result->M_Report->toPlainText());
        result->hide();

        // Compared with the same file: both sides named, in the language.
        TFBoot boot;
        boot.Form_Type = 0;
        boot.show();
        // compareWithFile takes the path directly, without the chooser. It compares the project
        // just imported from the same file, which is why the equal message is expected.
        QVERIFY(boot.compareWithFile(m_image));
        TFImageResult *compared = boot.resultWindow();
        QCOMPARE(compared->windowTitle(), compareTitle.arg(language));
        QCOMPARE(compared->Btn_Close->text(), close);
        QCOMPARE(compared->L_Result->text(), s.text(kTextCompareEqual).arg(name, QStringLiteral("bank.bin")));
        compared->hide();
        s.Text.Load_Default_Texts();
    }
};

SINTARO_TEST_MAIN(TestImageRoads)
#include "tst_image_roads.moc"
