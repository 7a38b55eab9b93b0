// The error/diagnosis dialog through its controls, on real files.
#include "RecordingMessages.h"
#include "TestSupport.h"
#include "WaysOut.h"

#include "diagnosis/USetDiagnosis.h"
#include "state/AppState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace sintaro;

namespace {

// Each file the dialog saves is expected to end with this comment line; kPrevious holds a single
// entry, 100, so a test can tell whether a save replaced the file or left it as it was.
const QByteArray kComment = "<!--SW_VERSION = 2.110-->";
const QByteArray kPrevious = "<Modbus_IDs><ID>100</ID></Modbus_IDs>" + kComment;

// TEST_FIXTURE_DIR is a string-literal macro, so it is joined with "/" at compile time; the result
// is an absolute path into the fixture folder.
QString fixture(const QString &name)
{
    return QStringLiteral(TEST_FIXTURE_DIR "/") + name;
}

// Returns an empty QByteArray when the file cannot be opened, for example when it does not exist.
// A comparison against expected content then fails instead of the test crashing.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One dialog, made in initTestCase, is shared by every test. Each test therefore depends on the
// dialog reloading its table every time it is shown. init gives each test a fresh temporary
// project folder, and cleanup removes it.
class TestDiagnosisDialog : public QObject {
    Q_OBJECT

private:
    // Shows the dialog as the main window does; `inside` runs while it is
    // open. A dialog still open afterwards is closed with Cancel.
    int run(const std::function<void()> &inside, bool *opened = nullptr)
    {
        QObject guard; // drops the pending call when the dialog never opens
        bool wasOpen = false;
        // A zero-delay timer fires only once execForProject's modal event loop runs, so `inside`
        // sees the dialog already on screen. If execForProject returns without showing the dialog,
        // `guard` is destroyed on return and the queued call never runs.
        QTimer::singleShot(0, &guard, [&] {
            wasOpen = m_dialog->isVisible();
            inside();
            // Without this Cancel the modal loop would never end and the test would hang. After an
            // edit, this Cancel also raises the unsaved-changes question, which is why some tests
            // expect "unsaved" as the last recorded message.
            if (m_dialog->isVisible())
                m_dialog->Btn_Cancel->click();
        });
        // `wasOpen` is written inside the timer call, so it is only meaningful after
        // execForProject has returned.
        const int result = m_dialog->execForProject();
        if (opened)
            *opened = wasOpen;
        return result;
    }

    // Column 0 holds the read-only index label and column 1 holds the editable Modbus ID.
    QTableWidgetItem *cell(int row, int column) { return m_dialog->ASG->item(row, column); }

    // All 64 rows are written so that nothing is left over from an earlier test or from a loaded
    // file. For example, {"1"} puts "1" in row 0 and empties rows 1 to 63.
    void typeEntries(const QStringList &entries)
    {
        for (int row = 0; row < 64; ++row)
            cell(row, 1)->setText(row < entries.size() ? entries.at(row) : QString());
    }

    // Per these tests, the list always has 64 strings, one per row, with an empty string for an
    // empty row.
    QStringList shownEntries() { return m_dialog->entries(); }

    // The diagnosis file path that Set_Files derives from the current test's project folder.
    QString m_file;
    QTemporaryDir *m_dir = nullptr;
    TFSetDiagnosis *m_dialog = nullptr;

private slots:
    void initTestCase()
    {
        // The default texts make the English strings checked in layoutAndTexts apply. The software
        // code set here is what the L_SW_Code label shows.
        appState().Text.Load_Default_Texts();
        appState().SW_Code = fixedCode();
        m_dialog = new TFSetDiagnosis;
    }
    void cleanupTestCase() { delete m_dialog; }

    void init()
    {
        m_dir = new QTemporaryDir;
        // Set_Files derives File_Diagnosis from Proj_Path, so the project folder must be set and
        // created before Set_Files is called.
        appState().Proj_Path = m_dir->filePath(QStringLiteral("Plant"));
        QVERIFY(QDir().mkpath(appState().Proj_Path));
        appState().Set_Files();
        m_file = appState().File_Diagnosis;
        QCOMPARE(QFileInfo(m_file).fileName(), QStringLiteral("diagnosis.xml"));
    }
    void cleanup()
    {
        // Deleting the QTemporaryDir removes the folder together with any diagnosis file a test
        // wrote.
        delete m_dir;
        m_dir = nullptr;
    }

    void layoutAndTexts()
    {
        QSize client;
        QRect title, table, buttons, ok, cancel;
        // No change is made, so run's closing Cancel shuts the dialog at once and the result is
        // Rejected.
        QVERIFY(run([&] {
                    client = m_dialog->size();
                    title = m_dialog->P_Title->geometry();
                    table = m_dialog->ASG->geometry();
                    buttons = m_dialog->P_Buttons->geometry();
                    ok = m_dialog->Btn_OK->geometry();
                    cancel = m_dialog->Btn_Cancel->geometry();
                })
                == QDialog::Rejected);
        // The client area is 310 by 337. The title panel takes the top 69 pixels and the button
        // panel the bottom 40, which leaves the table 337 - 69 - 40 = 228 pixels in between.
        QCOMPARE(client, QSize(310, 337));
        QCOMPARE(title, QRect(0, 0, 310, 69));
        QCOMPARE(table, QRect(0, 69, 310, 337 - 69 - 40));
        QCOMPARE(buttons, QRect(0, 337 - 40, 310, 40));
        QCOMPARE(ok.size(), QSize(110, 28));
        QCOMPARE(cancel.size(), QSize(110, 28));
        QVERIFY(ok.right() < cancel.left());

        auto *d = m_dialog;
        QCOMPARE(d->findChild<QLabel *>("L_SW_Code")->text(), QStringLiteral("CF40920"));
        QCOMPARE(d->findChild<QLabel *>("L_SW_Desc")->text(), QStringLiteral("Set Error / Diagnosis"));
        QCOMPARE(d->windowTitle(), QStringLiteral("Error / Diagnosis"));
        QCOMPARE(d->findChild<QPushButton *>("Btn_OK")->text(), QStringLiteral("OK"));
        QCOMPARE(d->findChild<QPushButton *>("Btn_Cancel")->text(), QStringLiteral("Cancel"));
        QCOMPARE(d->Btn_OK->toolTip(), QStringLiteral("Confirm and save the Set Error / Diagnosis"));
        QCOMPARE(d->Btn_Cancel->toolTip(), QStringLiteral("Exit without save the Set Error / Diagnosis"));

        QTableWidget *asg = d->findChild<QTableWidget *>("ASG");
        QVERIFY(asg);
        QCOMPARE(asg->rowCount(), 64);
        QCOMPARE(asg->columnCount(), 2);
        QCOMPARE(asg->horizontalHeaderItem(0)->text(), QStringLiteral("Index / Bit-Mapping"));
        QCOMPARE(asg->horizontalHeaderItem(1)->text(), QStringLiteral("Modbus Slave ID"));
        QCOMPARE(asg->columnWidth(0), 136);
        QCOMPARE(asg->columnWidth(1), 136);
        QCOMPARE(asg->rowHeight(0), 22);
        QCOMPARE(asg->rowHeight(63), 22);
        QCOMPARE(asg->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        QCOMPARE(asg->horizontalHeader()->sectionResizeMode(1), QHeaderView::Interactive);
        // Rows 0, 31 and 63 sample the first, middle and last rows of the table.
        for (int row : {0, 31, 63}) {
            QVERIFY(!(asg->item(row, 0)->flags() & Qt::ItemIsEditable));
            QVERIFY(asg->item(row, 1)->flags() & Qt::ItemIsEditable);
        }
    }

    void setLangTakesTheCatalogue()
    {
        TextCatalogue &t = appState().Text;
        const QStringList german{"Fehler / Diagnose", "Fehler / Diagnose einstellen", "Übernehmen",
                                 "Abbrechen", "Speichern", "Ohne Speichern schließen",
                                 "Index / Bit", "Modbus-Slave"};
        // Text numbers 700 to 707 are filled in the same order in which `shown` is collected
        // below, so each German string lines up with the control expected to take it.
        for (int i = 0; i < german.size(); ++i)
            t.setText(700 + i, german.at(i));
        m_dialog->Set_Lang();
        const QStringList shown{m_dialog->windowTitle(),
                                m_dialog->L_SW_Desc->text(),
                                m_dialog->Btn_OK->text(),
                                m_dialog->Btn_Cancel->text(),
                                m_dialog->Btn_OK->toolTip(),
                                m_dialog->Btn_Cancel->toolTip(),
                                m_dialog->ASG->horizontalHeaderItem(0)->text(),
                                m_dialog->ASG->horizontalHeaderItem(1)->text()};
        // Defaults are restored and applied before comparing. A failing QCOMPARE returns from the
        // test, and without this the shared dialog would keep its German texts for later tests.
        t.Load_Default_Texts();
        m_dialog->Set_Lang();
        QCOMPARE(shown, german);
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Error / Diagnosis"));
    }

    void labelsRebuiltOnEveryShowing()
    {
        // Row 16 is changed before showing to prove that showing overwrites the label rather than
        // keeping it.
        cell(16, 0)->setText(QStringLiteral("changed"));
        QStringList labels;
        run([&] {
            for (int row : {0, 7, 8, 16, 63})
                labels << cell(row, 0)->text();
        });
        // Row n shows "n+1/Byte:n/8, Bit:n%8". For example, row 16 gives "17/Byte:2, Bit:0" and
        // row 63 gives "64/Byte:7, Bit:7".
        QCOMPARE(labels, (QStringList{"1/Byte:0, Bit:0", "8/Byte:0, Bit:7", "9/Byte:1, Bit:0",
                                      "17/Byte:2, Bit:0", "64/Byte:7, Bit:7"}));
    }

    // Cancel, Escape or the close button: without a change the window
    // closes at once; after one it asks, and the file changes only with
    // Save.
    void leavingAfterAChangeAsks_data() { testsupport::addWaysOutRows(); }
    void leavingAfterAChangeAsks()
    {
        QFETCH(QString, way);
        QFETCH(bool, edit);
        QFETCH(int, answer);
        testsupport::writeAll(m_file, kPrevious);
        testsupport::RecordingMessages messages;
        // A negative answer in the data row means no reply is queued, which fits the rows where no
        // question is expected.
        if (answer >= 0)
            messages.unsavedAnswers << UnsavedChoice(answer);
        bool stillOpen = false;
        QStringList asked;
        const int result = run([&] {
            if (edit)
                cell(1, 1)->setText(QStringLiteral("7"));
            testsupport::leaveWithout(m_dialog, m_dialog->Btn_Cancel, way);
            stillOpen = m_dialog->isVisible();
            asked = messages.kinds;
            if (stillOpen) // went back: the change is still there
                QCOMPARE(shownEntries().value(1), QStringLiteral("7"));
        });
        QCOMPARE(asked, edit ? QStringList{"unsaved"} : QStringList());
        if (edit)
            QCOMPARE(messages.texts.value(0), QString::fromLatin1(testsupport::kUnsavedQuestion));
        // Only GoBack leaves the window open. Save and discard both close it.
        QCOMPARE(stillOpen, answer == int(UnsavedChoice::GoBack));
        if (answer == int(UnsavedChoice::Save)) {
            QCOMPARE(result, int(QDialog::Accepted));
            QCOMPARE(fileBytes(m_file), "<Modbus_IDs><ID>100</ID><ID>7</ID></Modbus_IDs>" + kComment);
        } else {
            QCOMPARE(result, int(QDialog::Rejected));
            QCOMPARE(fileBytes(m_file), kPrevious);
        }
    }

    void loadsByPositionAndCancelWritesNothing()
    {
        // The fixture is loaded by position into rows 0 upward, in file order, whatever its
        // elements are named.
        QVERIFY(QFile::copy(fixture("other_names.xml"), m_file));
        const QByteArray before = fileBytes(m_file);
        QStringList shown;
        const int result = run([&] {
            shown = shownEntries();
            cell(3, 1)->setText(QStringLiteral("44"));
            // An edit still open when Cancel is pressed.
            m_dialog->ASG->setCurrentCell(0, 1);
            m_dialog->ASG->editItem(cell(0, 1));
            // If no editor is found, the typing step is skipped and only the committed edit to row
            // 3 is cancelled.
            if (auto *editor = m_dialog->ASG->viewport()->findChild<QLineEdit *>())
                QTest::keyClicks(editor, QStringLiteral("99"));
            m_dialog->Btn_Cancel->click();
        });
        QCOMPARE(result, int(QDialog::Rejected));
        // The leading blank in " 7" is kept exactly as it appears in the file.
        QCOMPARE(shown.mid(0, 4), (QStringList{"5", "12", " 7", ""}));
        QCOMPARE(shown.size(), 64);
        // 61 of the 64 rows are empty, so exactly three entries were loaded.
        QCOMPARE(shown.count(QString()), 61);
        QCOMPARE(fileBytes(m_file), before);
        // The cancelled edits are gone on the next showing, the open editor too.
        int openEditors = -1;
        // The second showing reloads from the unchanged file, so neither the cancelled 44 nor the
        // 99 typed into the editor comes back.
        run([&] {
            shown = shownEntries();
            openEditors = 0;
            for (QLineEdit *e : m_dialog->ASG->viewport()->findChildren<QLineEdit *>())
                openEditors += e->isVisible() ? 1 : 0;
        });
        QCOMPARE(shown.mid(0, 4), (QStringList{"5", "12", " 7", ""}));
        QCOMPARE(openEditors, 0);
        QCOMPARE(fileBytes(m_file), before);
    }

    void noFileShowsAnEmptyList()
    {
        testsupport::RecordingMessages messages;
        QStringList shown;
        bool opened = false;
        // `opened` checks that a missing file does not stop the dialog from showing.
        run([&] { shown = shownEntries(); }, &opened);
        QVERIFY(opened);
        QCOMPARE(shown, QStringList(64, QString()));
        QVERIFY(messages.texts.isEmpty());
        // Cancelling without a change does not create the file.
        QVERIFY(!QFile::exists(m_file));
    }

    void ok_data()
    {
        QTest::addColumn<QStringList>("typed");
        // The first empty or blank row ends the list, and later rows are dropped unchecked, even
        // "abc". Duplicates and leading blanks pass; a trailing blank fails. Error messages give
        // the row counted from 1, and the valid range is 1 to 247.
        QTest::addColumn<QByteArray>("saved");   // null: the dialog stays open, nothing written
        QTest::addColumn<QString>("message");
        // With no entries, the saved list is the empty element "<Modbus_IDs/>" followed by the
        // comment.
        QTest::newRow("empty table") << QStringList() << "<Modbus_IDs/>" + kComment << QString();
        QTest::newRow("ends at empty row 3, abc in row 4")
            << QStringList{"1", "2", "", "abc"}
            << "<Modbus_IDs><ID>1</ID><ID>2</ID></Modbus_IDs>" + kComment << QString();
        QTest::newRow("ends at blank row 3, abc in row 4")
            << QStringList{"1", "2", "   ", "abc"}
            << "<Modbus_IDs><ID>1</ID><ID>2</ID></Modbus_IDs>" + kComment << QString();
        QTest::newRow("same address twice")
            << QStringList{"7", "7"}
            << "<Modbus_IDs><ID>7</ID><ID>7</ID></Modbus_IDs>" + kComment << QString();
        QTest::newRow("leading blank kept")
            << QStringList{" 5", "247"}
            << "<Modbus_IDs><ID> 5</ID><ID>247</ID></Modbus_IDs>" + kComment << QString();
        QTest::newRow("trailing blank") << QStringList{"5 "} << QByteArray()
                                        << "Error row 1!! Modbus ID must be between 1 and 247";
        QTest::newRow("row 5 holds 248") << QStringList{"1", "2", "3", "4", "248"} << QByteArray()
                                         << "Error row 5!! Modbus ID must be between 1 and 247";
        QTest::newRow("row 5 holds 0") << QStringList{"1", "2", "3", "4", "0"} << QByteArray()
                                       << "Error row 5!! Modbus ID must be between 1 and 247";
        QTest::newRow("abc") << QStringList{"1", "abc"} << QByteArray()
                             << "Error row 2!! Modbus ID must be between 1 and 247";
    }
    void ok()
    {
        QFETCH(QStringList, typed);
        QFETCH(QByteArray, saved);
        QFETCH(QString, message);
        testsupport::writeAll(m_file, kPrevious);
        testsupport::RecordingMessages messages;
        bool openAfterOk = false;
        QStringList shownAfterOk;
        const int result = run([&] {
            typeEntries(typed);
            m_dialog->Btn_OK->click();
            openAfterOk = m_dialog->isVisible();
            shownAfterOk = shownEntries();
        });
        if (saved.isNull()) {
            // The result is Rejected here because run's closing Cancel, not the refused OK, ends
            // the dialog.
            QCOMPARE(result, int(QDialog::Rejected));
            QVERIFY(openAfterOk);
            // The Cancel that closes the window afterwards asks about the
            // entries typed.
            QCOMPARE(messages.kinds, (QStringList{"error", "unsaved"}));
            QCOMPARE(messages.texts.value(0), message);
            QCOMPARE(shownAfterOk.mid(0, typed.size()), typed); // entries stay as typed
            QCOMPARE(fileBytes(m_file), kPrevious);
        } else {
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY(!openAfterOk);
            QVERIFY(messages.texts.isEmpty());
            QCOMPARE(fileBytes(m_file), saved);
        }
    }

    void nextShowingShowsWhatWasSaved()
    {
        run([&] {
            // Row 2 is empty, so only 1 and 2 are saved and "abc" is dropped.
            typeEntries({"1", "2", "", "abc"});
            m_dialog->Btn_OK->click();
        });
        QStringList shown;
        run([&] { shown = shownEntries(); });
        QCOMPARE(shown.mid(0, 4), (QStringList{"1", "2", "", ""}));
        // 62 empty rows means only the two saved entries were loaded.
        QCOMPARE(shown.count(QString()), 62);
    }

    void refusedFileKeepsTheDialogClosed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not well-formed") << testsupport::readAll(fixture("not_well_formed.xml"))
                                         << " is not a valid XML file: line 2, column ";
        // 65 entries is one more than the table's 64 rows.
        QByteArray many = "<Modbus_IDs>";
        for (int i = 1; i <= 65; ++i)
            many += "<ID>" + QByteArray::number(i) + "</ID>";
        many += "</Modbus_IDs>" + kComment;
        QTest::newRow("65 entries") << many << " holds 65 entries; the diagnosis list has room for 64.";
    }
    void refusedFileKeepsTheDialogClosed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        testsupport::writeAll(m_file, content);
        testsupport::RecordingMessages messages;
        // `opened` starts as true so the check below proves that run actually set it to false.
        bool opened = true;
        const int result = run([] {}, &opened);
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(!opened);
        QCOMPARE(messages.kinds, QStringList{"error"});
        // The message begins with the file path in native separators, followed by the reason. Only
        // that prefix is compared, because the rest, such as the column, depends on the fixture.
        QVERIFY2(messages.texts.first().startsWith(QDir::toNativeSeparators(m_file) + reason),
                 qPrintable(messages.texts.first()));
        // A refused file is left exactly as it was.
        QCOMPARE(fileBytes(m_file), content);
    }

    void shownOtherwiseARefusedFileClosesAgain()
    {
        testsupport::writeAll(m_file, testsupport::readAll(fixture("not_well_formed.xml")));
        testsupport::RecordingMessages messages;
        // Calling show() directly instead of execForProject must still refuse the file. OK is
        // disabled at once, and the window closes itself shortly afterwards, which is why
        // QTRY_VERIFY waits for it.
        m_dialog->show();
        QVERIFY(!m_dialog->Btn_OK->isEnabled());
        QTRY_VERIFY(!m_dialog->isVisible());
        QCOMPARE(messages.kinds, QStringList{"error"});
        QCOMPARE(fileBytes(m_file), testsupport::readAll(fixture("not_well_formed.xml")));
        QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    }

    void typingInTheTable()
    {
        bool openAfterEnter = false;
        QString afterEnter;
        const int result = run([&] {
            m_dialog->activateWindow();
            QTableWidget *asg = m_dialog->ASG;
            asg->setCurrentCell(0, 1);
            asg->editItem(cell(0, 1));
            auto *editor = asg->viewport()->findChild<QLineEdit *>();
            if (!editor)
                return;
            QTest::keyClicks(editor, QStringLiteral("42"));
            QTest::keyClick(editor, Qt::Key_Return); // finishes the cell, never the dialog
            QCoreApplication::processEvents();
            // A second Return, sent to the table, must not accept the dialog either.
            // openAfterEnter checks that the dialog is still visible.
            QTest::keyClick(asg, Qt::Key_Return);
            QCoreApplication::processEvents();
            openAfterEnter = m_dialog->isVisible();
            afterEnter = cell(0, 1)->text();
            // Second cell: OK pressed while its editor is still open.
            asg->setCurrentCell(1, 1);
            asg->editItem(cell(1, 1));
            QCoreApplication::processEvents();
            QLineEdit *second = nullptr;
            // Only a visible editor counts, so an editor left hidden from the first cell is never
            // picked as the second one.
            for (QLineEdit *e : asg->viewport()->findChildren<QLineEdit *>()) {
                if (e->isVisible())
                    second = e;
            }
            if (!second)
                return;
            QTest::keyClicks(second, QStringLiteral("43"));
            m_dialog->Btn_OK->click();
        });
        QVERIFY(openAfterEnter);
        QCOMPARE(afterEnter, QStringLiteral("42"));
        QCOMPARE(result, int(QDialog::Accepted));
        // "43" is saved even though its editor was still open when OK was clicked, so OK takes the
        // pending edit.
        QCOMPARE(fileBytes(m_file), "<Modbus_IDs><ID>42</ID><ID>43</ID></Modbus_IDs>" + kComment);
    }

    void failedSaveIsReportedAndTheDialogStaysOpen()
    {
        // "plain" is an ordinary file, so creating plain/diagnosis.xml underneath it has to fail.
        testsupport::writeAll(m_dir->filePath(QStringLiteral("plain")), "x");
        appState().File_Diagnosis = m_dir->filePath(QStringLiteral("plain/diagnosis.xml"));
        testsupport::RecordingMessages messages;
        bool openAfterOk = false;
        const int result = run([&] {
            typeEntries({"1"});
            m_dialog->Btn_OK->click();
            openAfterOk = m_dialog->isVisible();
        });
        // Set_Files restores File_Diagnosis before any check runs, so a failing check cannot leave
        // the broken path for later tests.
        appState().Set_Files();
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(openAfterOk);
        // The error comes from the failed save. The unsaved question comes from run's closing
        // Cancel, because the typed entry is still unsaved.
        QCOMPARE(messages.kinds, (QStringList{"error", "unsaved"}));
        QVERIFY2(messages.texts.first().startsWith(
                     "Cannot write " + QDir::toNativeSeparators(m_dir->filePath("plain/diagnosis.xml"))),
                 qPrintable(messages.texts.first()));
    }

    // Not a check: writes a picture of the dialog for a person to look at
    // when SINTARO_GRAB_DIR names a folder.
    void picture()
    {
        const QString dir = qEnvironmentVariable("SINTARO_GRAB_DIR");
        if (dir.isEmpty())
            QSKIP("SINTARO_GRAB_DIR is not set");
        // Four entries are written; the comment line is not needed for loading.
        testsupport::writeAll(m_file, "<Modbus_IDs><ID>1</ID><ID>2</ID><ID> 17</ID><ID>247</ID></Modbus_IDs>");
        bool grabbed = false;
        run([&] {
            // Row 4, the first empty row, is selected so the picture shows a current cell.
            m_dialog->ASG->setCurrentCell(4, 1);
            QCoreApplication::processEvents();
            // grab() renders the dialog into a pixmap. save() returns false if the picture cannot
            // be written, and that result is checked below.
            grabbed = m_dialog->grab().save(dir + "/diagnosis_dialog.png");
        });
        QVERIFY(grabbed);
    }
};

SINTARO_TEST_MAIN(TestDiagnosisDialog)
#include "tst_diagnosis_dialog.moc"
