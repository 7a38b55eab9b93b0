// The GSD File step: messages, the save-file dialog, the extension rule and
// the question before a file is replaced.
#include "GsdExpected.h"
#include "RecordingMessages.h"

#include "gsd/UProfibus_GSD_UI.h"
#include "state/AppState.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace sintaro;
using namespace gsdtest;

// Tests Create_GSD_File, the GUI step. Messages go to a RecordingMessages object instead of the
// screen, and the save dialog is swapped for a lambda through setGsdSaveFileChooser, so each test
// sets the answer and then checks the returned GsdCreateResult, what was asked and what was
// written.
class TestGsdStep : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Collects each message's kind ("error", "confirm") and text; its answers list gives the reply
    // to a confirmation.
    std::unique_ptr<testsupport::RecordingMessages> m_messages;
    QString m_project;
    QString m_target;         // where the chooser saves
    QStringList m_chooserArgs; // folder and filter the chooser was given
    // Zero shows that the step stopped before asking for a file name.
    int m_chooserCalls = 0;
    // Left empty, it makes the chooser behave like a cancelled dialog.
    QString m_answer;          // what the chooser returns

    // The lambda captures this, records the call and returns m_answer; cleanup removes it, so no
    // later test calls into a deleted object.
    void useChooser()
    {
        setGsdSaveFileChooser([this](QWidget *, const QString &folder, const QString &filter) {
            ++m_chooserCalls;
            m_chooserArgs = {folder, filter};
            return m_answer;
        });
    }

    // Unlike the CLI test, hidden files are listed too, so a dot file left behind by writing would
    // show up in the comparisons.
    QStringList filesIn(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    // Qt Test calls this before each test function and row. The object lives across tests, so
    // counters and answer are reset here.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_messages = std::make_unique<testsupport::RecordingMessages>();
        m_project = m_dir->filePath(QStringLiteral("PROJECTS/Plant 1"));
        m_target = m_dir->filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(m_project));
        QVERIFY(QDir().mkpath(m_target));
        // appState() is shared by all tests, so each field the step reads is set again: the
        // default texts, which supply the messages compared later, the project name and path, then
        // Set_Files, which gives File_ParGen inside the project.
        AppState &state = appState();
        state.Text.Load_Default_Texts();
        state.Proj_Name = QStringLiteral("Plant 1");
        state.Proj_Path = m_project;
        state.Set_Files();
        m_chooserCalls = 0;
        m_chooserArgs.clear();
        m_answer.clear();
        useChooser();
    }

    // Removes the chooser first, then deletes the recorder and the temporary folder.
    void cleanup()
    {
        setGsdSaveFileChooser({});
        m_messages.reset();
        m_dir.reset();
    }

    // With no ParGen.xml there is exactly one error message with the fixed text, the chooser is
    // never called, and neither folder gains a file.
    void withoutParGenShows904()
    {
        QCOMPARE(Create_GSD_File(), GsdCreateResult::NoParameterFile);
        QCOMPARE(m_messages->kinds, QStringList{QStringLiteral("error")});
        QCOMPARE(m_messages->texts,
                 QStringList{QStringLiteral(
                     "Error! Please set the Set Communication Parameter before to create the GSD file")});
        QCOMPARE(m_chooserCalls, 0);
        QVERIFY(filesIn(m_project).isEmpty());
        QVERIFY(filesIn(m_target).isEmpty());
    }

    // m_answer is empty, so the chooser returns an empty name and the step ends as Cancelled with
    // no message. The chooser must get the project folder and the single filter, and the project
    // must still hold only ParGen.xml.
    void dialogStartsInTheProjectWithOneFilter()
    {
        testsupport::writeAll(appState().File_ParGen, parGen(100, 20));
        QCOMPARE(Create_GSD_File(), GsdCreateResult::Cancelled);
        QCOMPARE(m_chooserCalls, 1);
        QCOMPARE(m_chooserArgs,
                 (QStringList{m_project, QStringLiteral("Generic Station Description (*.gsd)")}));
        QVERIFY(m_messages->kinds.isEmpty());
        QCOMPARE(filesIn(m_project), QStringList{QStringLiteral("ParGen.xml")});
    }

    void extensionRule_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        // In the GUI ".gsd" is appended unless the name already ends in it; "config.gsd.txt" gains
        // a second extension.
        QTest::newRow("config") << "config" << "config.gsd";
        QTest::newRow("config.GSD") << "config.GSD" << "config.GSD";
        QTest::newRow("config.gsd.txt") << "config.gsd.txt" << "config.gsd.txt.gsd";
    }

    // A successful write shows no message, and the target folder holds exactly the written name.
    void extensionRule()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        testsupport::writeAll(appState().File_ParGen, parGen(100, 20));
        m_answer = m_target + QLatin1Char('/') + chosen;
        QCOMPARE(Create_GSD_File(), GsdCreateResult::Written);
        QVERIFY(m_messages->kinds.isEmpty()); // no message follows
        QCOMPARE(filesIn(m_target), QStringList{written});
        QCOMPARE(testsupport::readAll(m_target + QLatin1Char('/') + written),
                 withBuildVendor(fixture(QStringLiteral("ni100_no20.gsd"))));
    }

    // The same sizes as the text tests, read here through ParGen.xml; missing or non-numeric sizes
    // give 0, and a missing input alone gives NI 0.
    void wholeFiles_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expected");
        QTest::newRow("NI 244 NO 244") << parGen(244, 244) << "ni244_no244.gsd";
        QTest::newRow("NI 0 NO 0") << parGen(0, 0) << "ni0_no0.gsd";
        QTest::newRow("NI 64") << parGen(64, 0) << "ni64_no0.gsd";
        QTest::newRow("NI 65 NO 1") << parGen(65, 1) << "ni65_no1.gsd";
        QTest::newRow("NI 1 NO 65") << parGen(1, 65) << "ni1_no65.gsd";
        QTest::newRow("sizes missing") << parGen("") << "ni0_no0.gsd";
        QTest::newRow("sizes not numbers")
            << parGen("<Profi_NB_IN>many</Profi_NB_IN><Profi_NB_OUT>20 bytes</Profi_NB_OUT>") << "ni0_no0.gsd";
        QTest::newRow("input missing") << parGen("<Profi_NB_OUT>20</Profi_NB_OUT>") << "ni0_no20.gsd";
    }

    void wholeFiles()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expected);
        testsupport::writeAll(appState().File_ParGen, xml);
        m_answer = m_target + QStringLiteral("/device.gsd");
        QCOMPARE(Create_GSD_File(), GsdCreateResult::Written);
        QVERIFY(m_messages->kinds.isEmpty());
        QCOMPARE(testsupport::readAll(m_answer), withBuildVendor(fixture(expected)));
    }

    // The answer "config" becomes "config.gsd", which exists, so the confirmation is asked;
    // answers {false} declines, the step returns NotReplaced and the old text stays.
    void existingFileAndNoKeepsIt()
    {
        testsupport::writeAll(appState().File_ParGen, parGen(100, 20));
        const QString existing = m_target + QStringLiteral("/config.gsd");
        testsupport::writeAll(existing, "old text");
        m_answer = m_target + QStringLiteral("/config"); // the question is about the name with ".gsd"
        m_messages->answers = {false};
        QCOMPARE(Create_GSD_File(), GsdCreateResult::NotReplaced);
        QCOMPARE(m_messages->kinds, QStringList{QStringLiteral("confirm")});
        QCOMPARE(m_messages->texts,
                 QStringList{QStringLiteral("File already exists! Do you want to overwrite the file?")});
        QCOMPARE(testsupport::readAll(existing), QByteArray("old text"));
        QCOMPARE(filesIn(m_target), QStringList{QStringLiteral("config.gsd")});
    }

    // The upper-case extension is kept, so config.GSD itself is asked about and replaced; its
    // 10000 bytes are longer than the new text, so equality proves the file was cut to the new
    // length, and no second file appears.
    void existingFileAndYesReplacesIt()
    {
        testsupport::writeAll(appState().File_ParGen, parGen(244, 244));
        const QString existing = m_target + QStringLiteral("/config.GSD");
        testsupport::writeAll(existing, QByteArray(10000, 'o'));
        m_answer = existing;
        m_messages->answers = {true};
        QCOMPARE(Create_GSD_File(), GsdCreateResult::Written);
        QCOMPARE(m_messages->kinds, QStringList{QStringLiteral("confirm")});
        QCOMPARE(testsupport::readAll(existing), withBuildVendor(fixture(QStringLiteral("ni244_no244.gsd"))));
        QCOMPARE(filesIn(m_target), QStringList{QStringLiteral("config.GSD")});
    }

    // Only the name that is written counts: "config" existing is not asked about.
    void fileWithoutExtensionIsNotAskedAbout()
    {
        // "config" and the written "config.gsd" are different names, so no confirmation appears
        // and "config" keeps "other".
        testsupport::writeAll(appState().File_ParGen, parGen(0, 0));
        testsupport::writeAll(m_target + QStringLiteral("/config"), "other");
        m_answer = m_target + QStringLiteral("/config");
        QCOMPARE(Create_GSD_File(), GsdCreateResult::Written);
        QVERIFY(m_messages->kinds.isEmpty());
        QCOMPARE(testsupport::readAll(m_target + QStringLiteral("/config")), QByteArray("other"));
        QCOMPARE(testsupport::readAll(m_target + QStringLiteral("/config.gsd")),
                 withBuildVendor(fixture(QStringLiteral("ni0_no0.gsd"))));
    }

    void badParGenShowsTheParserErrorAndWritesNothing()
    {
        testsupport::writeAll(appState().File_ParGen, "<ParGen><Profi_NB_IN>100</ParGen>");
        m_answer = m_target + QStringLiteral("/config.gsd");
        QCOMPARE(Create_GSD_File(), GsdCreateResult::ParameterFileBad);
        QCOMPARE(m_messages->kinds, QStringList{QStringLiteral("error")});
        QVERIFY2(m_messages->texts[0].contains(QStringLiteral("ParGen.xml")), qPrintable(m_messages->texts[0]));
        QVERIFY2(m_messages->texts[0].contains(QStringLiteral("line 1, column")), qPrintable(m_messages->texts[0]));
        QCOMPARE(m_chooserCalls, 0);
        QVERIFY(filesIn(m_target).isEmpty());
    }

    // 300 is outside 0 to 244; the error quotes the value and appears before any dialog.
    void sizeOutOfRangeIsReportedBeforeAsking()
    {
        testsupport::writeAll(appState().File_ParGen, parGen(300, 20));
        m_answer = m_target + QStringLiteral("/config.gsd");
        QCOMPARE(Create_GSD_File(), GsdCreateResult::ParameterFileBad);
        QCOMPARE(m_messages->kinds, QStringList{QStringLiteral("error")});
        QVERIFY2(m_messages->texts[0].contains(QStringLiteral("Profi_NB_IN is 300")), qPrintable(m_messages->texts[0]));
        QCOMPARE(m_chooserCalls, 0);
        QVERIFY(filesIn(m_target).isEmpty());
    }

    // The chosen name lies under a regular file. The extension rule runs before writing, so the
    // error names ".../config.gsd", and "out" holds only the blocking file.
    void writeFailureIsReported()
    {
        testsupport::writeAll(appState().File_ParGen, parGen(100, 20));
        const QString notAFolder = m_target + QStringLiteral("/plain-file");
        testsupport::writeAll(notAFolder, "x");
        m_answer = notAFolder + QStringLiteral("/config");
        QCOMPARE(Create_GSD_File(), GsdCreateResult::WriteFailed);
        QCOMPARE(m_messages->kinds, QStringList{QStringLiteral("error")});
        QVERIFY2(m_messages->texts[0].startsWith(QStringLiteral("Cannot write ") + notAFolder + QStringLiteral("/config.gsd: ")),
                 qPrintable(m_messages->texts[0]));
        QCOMPARE(filesIn(m_target), QStringList{QStringLiteral("plain-file")});
    }

    // The real dialog: opened in the project folder with the one file type and
    // no overwrite question of its own; the name typed there goes through the
    // extension rule.
    void systemDialog()
    {
        // With no chooser set, the step opens the real QFileDialog, which blocks in its own event
        // loop; the timer below acts from inside that loop.
        setGsdSaveFileChooser({});
        testsupport::writeAll(appState().File_ParGen, parGen(100, 20));
        QString seenFolder;
        QStringList seenFilters;
        bool ownQuestion = true;
        bool seen = false;
        // Polling every 20 ms finds the modal dialog once Create_GSD_File has opened it.
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            // Ticks before the dialog is visible, or while another widget is modal, do nothing.
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // The dialog's settings are taken on first sight only; later ticks just type the name
            // and accept again.
            if (!seen) {
                seen = true;
                seenFolder = dialog->directory().absolutePath();
                seenFilters = dialog->nameFilters();
                // True unless DontConfirmOverwrite is set, so a false value means the step's own
                // confirmation is the only one.
                ownQuestion = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            }
            // Typed into the name field as a user would: selectFile() leaves a
            // focused name field alone.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // The field is found by its object name in Qt's own file dialog widget; the check
            // fails if the dialog has no such child.
            QVERIFY(name);
            name->setText(QStringLiteral("viadialog"));
            // Queued, so accept runs after this slot returns, from the dialog's event loop.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        poll.start();
        // Closes any modal widget after 10 s, so Create_GSD_File returns even if the dialog was
        // never accepted.
        QTimer::singleShot(10000, this, [] { // never leave the test waiting
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        // Blocks until the dialog closes; the polling above runs meanwhile.
        const GsdCreateResult result = Create_GSD_File();
        QVERIFY(seen);
        QCOMPARE(seenFolder, QDir(m_project).absolutePath());
        QCOMPARE(seenFilters, QStringList{QStringLiteral("Generic Station Description (*.gsd)")});
        QVERIFY(!ownQuestion);
        QCOMPARE(result, GsdCreateResult::Written);
        // The typed "viadialog" gained ".gsd" and was written in the project folder the dialog
        // opened in.
        QCOMPARE(testsupport::readAll(m_project + QStringLiteral("/viadialog.gsd")),
                 withBuildVendor(fixture(QStringLiteral("ni100_no20.gsd"))));
    }
};

SINTARO_TEST_MAIN(TestGsdStep)
#include "test_gsd_step.moc"
