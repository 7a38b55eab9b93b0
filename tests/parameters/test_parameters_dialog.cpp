// The communication-parameters dialog, driven through its real controls.
#include "RecordingMessages.h"
#include "WaysOut.h"
#include "TestSupport.h"

#include "parameters/UParGen.h"
#include "state/AppState.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace sintaro;

namespace {

// Fixture files are read from TEST_FIXTURE_DIR and copied into the project, never changed in
// place.
QString fixture(const QString &name)
{
    return QStringLiteral(TEST_FIXTURE_DIR "/") + name;
}

} // namespace

class TestParametersDialog : public QObject {
    Q_OBJECT

private:
    // Made once in initTestCase and shared by every test, so each test inherits the window state
    // the previous one left; showLoaded reloads the values from the file.
    TFParGen *dlg = nullptr;
    // A new project folder per test, made in init and deleted in cleanup.
    QTemporaryDir *projectDir = nullptr;
    // Made per test; the tests read the kinds and texts of the messages shown from it, and queue
    // answers for the unsaved question in unsavedAnswers.
    testsupport::RecordingMessages *messages = nullptr;

    template<typename T = QWidget>
    T *control(const QString &name) const
    {
        // A missing name stops the run with qFatal, so a renamed control fails at once instead of
        // crashing on a null pointer.
        T *w = dlg->findChild<T *>(name);
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }
    QString text(const char *name) const { return control<QLineEdit>(QString::fromLatin1(name))->text(); }
    void setText(const char *name, const QString &value) { control<QLineEdit>(QString::fromLatin1(name))->setText(value); }
    QComboBox *combo(const char *name) const { return control<QComboBox>(QString::fromLatin1(name)); }
    QCheckBox *check(const char *name) const { return control<QCheckBox>(QString::fromLatin1(name)); }
    // The path File_ParGen must have after Set_Files, which
    // projectWithoutFileShowsNewValuesAndOkWritesThem checks.
    QString parGenPath() const { return projectDir->filePath(QStringLiteral("ParGen.xml")); }

    void useFixture(const QString &name)
    {
        testsupport::writeAll(parGenPath(), testsupport::readAll(fixture(name)));
    }

    // Loads as a showing does and shows the dialog without a modal loop.
    void showLoaded()
    {
        QVERIFY(dlg->FormShow());
        // Clears the result of the previous test's showing, so a result of 0 means that nothing
        // has accepted or rejected in this one.
        dlg->setResult(0);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
    }

    void typeIntoFocus(const QString &keys)
    {
        // Each key goes to whichever widget has the focus at that moment, so focus moves made by
        // the dialog, such as a dot jumping to the next field, are followed.
        for (QChar c : keys) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QTest::keyClick(focus, c.toLatin1());
        }
    }

    void sendWheel(QWidget *target, int delta)
    {
        const QPointF local = QPointF(target->rect().center());
        // The position is the target's centre; 120 is one wheel notch, and a negative delta
        // scrolls down.
        QWheelEvent event(local, QPointF(target->mapToGlobal(local.toPoint())), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent hands the event to this widget directly, without looking at what lies under
        // the mouse.
        QApplication::sendEvent(target, &event);
    }

private slots:
    void initTestCase()
    {
        AppState &s = appState();
        // English defaults and the fixed code, so every caption the tests compare is the built-in
        // text.
        s.Text.Load_Default_Texts();
        s.SW_Code = fixedCode();
        dlg = new TFParGen; // made once, as the program does
    }

    void cleanupTestCase()
    {
        delete dlg;
    }

    void init()
    {
        projectDir = new QTemporaryDir;
        appState().Proj_Path = projectDir->path();
        appState().Set_Files();
        messages = new testsupport::RecordingMessages;
        // Reset for each test because wheelScrollsOnlyOverTheGroups changes it to 1.
        QApplication::setWheelScrollLines(3);
    }

    void cleanup()
    {
        // Hidden so the next test's showLoaded starts from a closed window.
        dlg->hide();
        delete messages;
        delete projectDir;
    }

    void projectWithoutFileShowsNewValuesAndOkWritesThem()
    {
        QCOMPARE(appState().File_ParGen, parGenPath());
        showLoaded();
        // With no ParGen.xml the dialog shows the values of a new project.
        QCOMPARE(combo("CB_HardwareType_HardwareType")->currentText(), QStringLiteral("Hardware Without Ethernet"));
        QCOMPARE(combo("CB_ModbusMaster_Serial")->currentText(), QStringLiteral("RS232"));
        QCOMPARE(combo("CB_ModbusMaster_Baudrate")->currentText(), QStringLiteral("115200"));
        QCOMPARE(combo("CB_ModbusMaster_Parity")->currentText(), QStringLiteral("NONE"));
        QCOMPARE(combo("CB_ModbusMaster_StopBits")->currentText(), QStringLiteral("1 Stop Bit"));
        QCOMPARE(combo("CB_ModbusMaster_DataBits")->currentIndex(), 1);
        QCOMPARE(text("E_ModbusMaster_TimeOut"), QStringLiteral("1000"));
        QCOMPARE(text("E_ModbusMaster_CyclicDelay"), QStringLiteral("100"));
        QCOMPARE(combo("CB_ModbusMaster_Protocol")->currentText(), QStringLiteral("Modbus RTU"));
        QCOMPARE(combo("CB_ModbusMaster_WriteType")->currentText(), QStringLiteral("Write on Change Data"));
        QCOMPARE(text("E_PROFIBUS_ID_Device"), QStringLiteral("1"));
        QCOMPARE(combo("CB_PROFIBUS_Baud")->currentText(), QStringLiteral("Auto Baudrate"));
        QVERIFY(!combo("CB_PROFIBUS_Baud")->isEnabled());
        QCOMPARE(text("E_PROFIBUS_NByte_In"), QStringLiteral("244"));
        QCOMPARE(text("E_PROFIBUS_NByte_Out"), QStringLiteral("244"));
        QCOMPARE(text("E_PROFIBUS_Err_Num_Count"), QStringLiteral("3"));
        QCOMPARE(text("E_PROFIBUS_Err_En_Copy_Pos"), QStringLiteral("100"));
        QCOMPARE(text("E_PROFIBUS_Async_Add_In"), QStringLiteral("0"));
        QCOMPARE(text("E_PROFIBUS_Async_Add_Out"), QStringLiteral("0"));
        QCOMPARE(text("E_PROFIBUS_Diagnosis_Address"), QStringLiteral("0"));
        const QStringList ip = {"192", "168", "0", "10"}, sm = {"255", "255", "255", "0"}, gat = {"192", "168", "0", "1"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(dlg->E_Ethernet_IP[i]->text(), ip[i]);
            QCOMPARE(dlg->E_Ethernet_SM[i]->text(), sm[i]);
            QCOMPARE(dlg->E_Ethernet_GAT[i]->text(), gat[i]);
        }
        // Every box starts unticked.
        for (QCheckBox *box : dlg->findChildren<QCheckBox *>())
            QVERIFY2(!box->isChecked(), qPrintable(box->objectName()));

        QTest::mouseClick(dlg->Btn_OK, Qt::LeftButton);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        QVERIFY(messages->texts.isEmpty());
        // OK writes exactly the bytes of the new-project fixture.
        QCOMPARE(testsupport::readAll(parGenPath()), testsupport::readAll(fixture("new_project_ParGen.xml")));
    }

    void fileEdgeCasesAreReadAndRewrittenInFull()
    {
        useFixture(QStringLiteral("edge_cases_ParGen.xml"));
        showLoaded();
        QCOMPARE(combo("CB_HardwareType_HardwareType")->currentIndex(), 1);
        // The trailing comments give the file's raw values: "fast" becomes 115200, and "3" becomes
        // Auto Baudrate.
        QCOMPARE(combo("CB_ModbusMaster_Baudrate")->currentText(), QStringLiteral("115200")); // "fast"
        QCOMPARE(combo("CB_PROFIBUS_Baud")->currentText(), QStringLiteral("Auto Baudrate")); // "3"
        // None of the spellings "true", "01" or " 1" ticks a box.
        QVERIFY(!check("CB_ModbusMaster_En_Modbus_On_PROFIBUS")->isChecked()); // "true"
        QVERIFY(!check("CB_PROFIBUS_En_Err_Diagnosis")->isChecked());         // "01"
        QVERIFY(!check("CB_PROFIBUS_Err_En_Diagnosis")->isChecked());         // " 1"
        QVERIFY(check("CB_PROFIBUS_Err_En_Cancel_Data")->isChecked());
        QCOMPARE(text("E_PROFIBUS_Err_En_Copy_Pos"), QStringLiteral("100"));
        QCOMPARE(text("E_Ethernet_IP4"), QStringLiteral("10"));
        // Type 1, read from the file, shows the Ethernet group.
        QVERIFY(!dlg->CP_Ethernet->isHidden());

        QTest::mouseClick(dlg->Btn_OK, Qt::LeftButton);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        // Saving writes every field as the dialog holds it, which edge_cases_saved.xml records.
        QCOMPARE(testsupport::readAll(parGenPath()), testsupport::readAll(fixture("edge_cases_saved.xml")));
    }

    void cancelLeavesTheFileUnchanged()
    {
        useFixture(QStringLiteral("edge_cases_ParGen.xml"));
        const QByteArray before = testsupport::readAll(parGenPath());
        showLoaded();
        setText("E_ModbusMaster_TimeOut", QStringLiteral("5"));
        combo("CB_HardwareType_HardwareType")->setCurrentIndex(0);
        check("CB_Ethernet_En_GAT")->setChecked(true);
        QTest::mouseClick(dlg->Btn_Cancel, Qt::LeftButton);
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        QCOMPARE(testsupport::readAll(parGenPath()), before);
        // The next showing reloads what the file holds.
        showLoaded();
        // 2500 is the fixture's time-out, not the 5 typed before Cancel.
        QCOMPARE(text("E_ModbusMaster_TimeOut"), QStringLiteral("2500"));
        QCOMPARE(combo("CB_HardwareType_HardwareType")->currentIndex(), 1);
        QVERIFY(!check("CB_Ethernet_En_GAT")->isChecked());
    }

    // Cancel, Escape or the close button: without a change the window
    // closes at once; after one it asks, and ParGen.xml changes only with
    // Save.
    void leavingAfterAChangeAsks_data() { testsupport::addWaysOutRows(); }
    void leavingAfterAChangeAsks()
    {
        QFETCH(QString, way);
        QFETCH(bool, edit);
        QFETCH(int, answer);
        useFixture(QStringLiteral("new_project_ParGen.xml"));
        const QByteArray before = testsupport::readAll(parGenPath());
        showLoaded();
        // A negative answer means no question is expected; otherwise that answer is queued for the
        // unsaved question.
        if (answer >= 0)
            messages->unsavedAnswers << UnsavedChoice(answer);
        if (edit)
            setText("E_ModbusMaster_TimeOut", QStringLiteral("2000"));
        testsupport::leaveWithout(dlg, dlg->Btn_Cancel, way);
        // The question comes only after an edit; leaving an untouched dialog asks nothing.
        QCOMPARE(messages->kinds, edit ? QStringList{"unsaved"} : QStringList());
        if (edit)
            QCOMPARE(messages->texts.value(0), QString::fromLatin1(testsupport::kUnsavedQuestion));
        // Only GoBack keeps the window open, and with it the edit.
        QCOMPARE(dlg->isVisible(), answer == int(UnsavedChoice::GoBack));
        if (answer == int(UnsavedChoice::GoBack))
            QCOMPARE(text("E_ModbusMaster_TimeOut"), QStringLiteral("2000"));
        QByteArray expected = before;
        if (answer == int(UnsavedChoice::Save)) {
            QCOMPARE(dlg->result(), int(QDialog::Accepted));
            // Save changes only the time-out element; every other byte stays as in the fixture.
            expected.replace("<Ser_TO>1000</Ser_TO>", "<Ser_TO>2000</Ser_TO>");
            QVERIFY(expected != before);
        }
        QCOMPARE(testsupport::readAll(parGenPath()), expected);
    }

    void notWellFormedFileIsReportedAndTheDialogStaysClosed()
    {
        useFixture(QStringLiteral("not_well_formed_ParGen.xml"));
        const QByteArray before = testsupport::readAll(parGenPath());
        bool opened = false;
        bool looked = false;
        // Should the dialog open after all, close it so the test cannot hang.
        QTimer::singleShot(200, dlg, [&] {
            looked = true;
            if (dlg->isVisible()) {
                opened = true;
                dlg->reject();
            }
        });
        // execForProject reports the file error and returns Rejected without opening the window.
        QCOMPARE(dlg->execForProject(), int(QDialog::Rejected));
        QVERIFY(!opened);
        QCOMPARE(messages->kinds, QStringList{QStringLiteral("error")});
        QVERIFY2(messages->texts.first().contains(QStringLiteral("ParGen.xml is not a valid XML file: line 1, column ")),
                 qPrintable(messages->texts.first()));
        QCOMPARE(testsupport::readAll(parGenPath()), before);
        // Waits until the timer has fired, then checks once more that the window was never open
        // while it looked.
        QTRY_VERIFY(looked);
        QVERIFY(!opened);
    }

    void execForProjectOpensModallyAndSaves()
    {
        // A zero timer fires inside execForProject's modal loop, where the click on OK happens.
        QTimer::singleShot(0, dlg, [&] { QTest::mouseClick(dlg->Btn_OK, Qt::LeftButton); });
        QTimer::singleShot(5000, dlg, [&] { dlg->reject(); }); // never wait forever
        QCOMPARE(dlg->execForProject(), int(QDialog::Accepted));
        // The fresh project holds no ParGen.xml, so OK writes the new-project values.
        QCOMPARE(testsupport::readAll(parGenPath()), testsupport::readAll(fixture("new_project_ParGen.xml")));
    }

    // A dialog shown for the first time lays its groups out over the whole
    // width of the scroll area, not the width it had before it was shown.
    void firstShowingGivesTheGroupsTheFullWidth()
    {
        // A dialog of its own, because the shared one has been shown before.
        TFParGen fresh;
        int groupWidth = -1;
        int viewportWidth = -1;
        // Measured from inside the modal loop, after the first showing has laid the groups out.
        QTimer::singleShot(0, &fresh, [&] {
            groupWidth = fresh.CP_Modbus_Master->width();
            viewportWidth = fresh.CPG->viewport()->width();
            fresh.reject();
        });
        QTimer::singleShot(5000, &fresh, [&] { fresh.reject(); }); // never wait forever
        fresh.execForProject();
        // A real width is required, so two equal small widths measured before layout cannot pass.
        QVERIFY(viewportWidth > 400);
        QCOMPARE(groupWidth, viewportWidth);
    }

    void writeFailureIsReportedAndTheDialogStaysOpen()
    {
        // The "gone" folder does not exist, so writing the file fails.
        appState().File_ParGen = projectDir->filePath(QStringLiteral("gone/ParGen.xml"));
        showLoaded();
        setText("E_ModbusMaster_TimeOut", QStringLiteral("2000"));
        QTest::mouseClick(dlg->Btn_OK, Qt::LeftButton);
        QCOMPARE(messages->kinds, QStringList{QStringLiteral("error")});
        QVERIFY2(messages->texts.first().startsWith(QStringLiteral("Cannot write ")), qPrintable(messages->texts.first()));
        QVERIFY(messages->texts.first().contains(QStringLiteral("ParGen.xml")));
        QVERIFY(dlg->isVisible());
        // Still the 0 that showLoaded set: the dialog neither accepted nor rejected.
        QCOMPARE(dlg->result(), 0);
        QCOMPARE(text("E_ModbusMaster_TimeOut"), QStringLiteral("2000"));
    }

    void failedCheckShowsOneMessageAndWritesNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // One field that is shown and one Ethernet field that type 0 hides; a hidden field is
        // checked all the same.
        QTest::newRow("time-out 60001") << "E_ModbusMaster_TimeOut" << "60001"
                                        << "Error Modbus Master!! TimeOut must be between 0 and 60000 milliseconds";
        QTest::newRow("hidden IP byte on type 0") << "E_Ethernet_IP1" << "300"
                                                  << "Error Ethernet!! IP Address 1 must be between 0 and 255";
    }

    void failedCheckShowsOneMessageAndWritesNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        showLoaded();
        control<QLineEdit>(field)->setText(value);
        setText("E_Ethernet_SM4", QStringLiteral("999")); // a later fault is not reported as well
        QTest::mouseClick(dlg->Btn_OK, Qt::LeftButton);
        // Exactly one message: the faulty field is checked before SM4.
        QCOMPARE(messages->texts, QStringList{message});
        QCOMPARE(messages->kinds, QStringList{QStringLiteral("error")});
        // The project had no ParGen.xml, so its absence shows that nothing was written.
        QVERIFY(!QFile::exists(parGenPath()));
        QVERIFY(dlg->isVisible());
        QCOMPARE(control<QLineEdit>(field)->text(), value);
    }

    void unusedValuesAreWrittenAsTyped()
    {
        showLoaded();
        // An unticked gateway and an error count of 0 are not checked, and both values are written
        // as they stand.
        check("CB_Ethernet_En_GAT")->setChecked(false);
        setText("E_Ethernet_GAT1", QStringLiteral("999"));
        setText("E_PROFIBUS_Err_Num_Count", QStringLiteral("0"));
        QTest::mouseClick(dlg->Btn_OK, Qt::LeftButton);
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        const QByteArray file = testsupport::readAll(parGenPath());
        QVERIFY(file.contains("<Ethernet_GAT1>999</Ethernet_GAT1>"));
        QVERIFY(file.contains("<Profi_Num_Cont_Err>0</Profi_Num_Cont_Err>"));
    }

    void layoutPositions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QRect>("geometry"); // in the group's body; width and height 0: not compared

        // Width 0 skips the width comparison; the height is never compared.
        auto row = [](int type, const char *name, int x, int y, int w = 0) {
            QTest::addRow("T%d %s", type, name) << type << QString::fromLatin1(name) << true << QRect(x, y, w, 0);
        };
        auto hidden = [](int type, const char *name) {
            // Hidden rows are only checked for being hidden.
            QTest::addRow("T%d %s hidden", type, name) << type << QString::fromLatin1(name) << false << QRect();
        };
        // Rows that do not move are listed once for each hardware type.
        for (int t : {0, 1}) {
            // Rows that never move.
            row(t, "CB_HardwareType_HardwareType", 191, 9, 238);
            row(t, "L_HardwareType_HardwareType", 14, 12);
            row(t, "CB_ModbusMaster_Serial", 191, 9, 238);
            row(t, "L_ModbusMaster_Serial", 14, 12);
            row(t, "CB_ModbusMaster_Baudrate", 191, 37, 238);
            row(t, "L_ModbusMaster_Baudrate", 14, 40);
            row(t, "CB_ModbusMaster_Parity", 191, 65, 238);
            row(t, "L_ModbusMaster_Parity", 14, 68);
            row(t, "CB_ModbusMaster_StopBits", 191, 93, 238);
            row(t, "L_ModbusMaster_StopBits", 14, 96);
            row(t, "E_PROFIBUS_ID_Device", 191, 9, 238);
            row(t, "L_PROFIBUS_ID_Device", 14, 12);
            row(t, "CB_PROFIBUS_Baud", 191, 37, 238);
            row(t, "E_PROFIBUS_NByte_In", 191, 65, 238);
            row(t, "L_PROFIBUS_NByte_In", 14, 68);
            row(t, "E_PROFIBUS_NByte_Out", 191, 93, 238);
            row(t, "L_PROFIBUS_NByte_Out", 14, 96);
            row(t, "CB_PROFIBUS_En_Err_Diagnosis", 14, 124);
        }
        // Without Ethernet.
        row(0, "CB_ModbusMaster_DataBits", 191, 121, 238);
        row(0, "L_ModbusMaster_DataBits", 14, 124);
        row(0, "E_ModbusMaster_TimeOut", 191, 149, 238);
        row(0, "L_ModbusMaster_TimeOut", 14, 152);
        row(0, "E_ModbusMaster_CyclicDelay", 191, 177, 238);
        row(0, "L_ModbusMaster_CyclicDelay", 14, 180);
        row(0, "CB_ModbusMaster_Protocol", 191, 205, 238);
        row(0, "L_ModbusMaster_Protocol", 14, 208);
        row(0, "CB_ModbusMaster_WriteType", 191, 233, 238);
        row(0, "L_ModbusMaster_WriteType", 14, 236);
        row(0, "CB_ModbusMaster_En_Modbus_On_PROFIBUS", 14, 264);
        // On type 0 the error address is hidden; on type 1 it sits beside Err_En_Diagnosis
        // instead.
        hidden(0, "E_PROFIBUS_Diagnosis_Address");
        row(0, "E_PROFIBUS_Err_Num_Count", 191, 149, 238);
        row(0, "L_PROFIBUS_Err_Num_Count", 30, 152);
        row(0, "CB_PROFIBUS_Err_En_Diagnosis", 30, 180);
        row(0, "CB_PROFIBUS_Err_En_Cancel_Data", 30, 208);
        row(0, "CB_PROFIBUS_Err_En_Set_To_Zero", 30, 236);
        row(0, "CB_PROFIBUS_Err_En_Copy_Data", 30, 264);
        row(0, "E_PROFIBUS_Err_En_Copy_Pos", 313, 262, 116);
        row(0, "CB_PROFIBUS_En_Async_Req", 14, 292);
        row(0, "E_PROFIBUS_Async_Add_In", 191, 317, 238);
        row(0, "L_PROFIBUS_Async_Add_In", 30, 320);
        row(0, "E_PROFIBUS_Async_Add_Out", 191, 345, 238);
        row(0, "L_PROFIBUS_Async_Add_Out", 30, 348);
        row(0, "CB_PROFIBUS_Del_Modbus", 14, 376);
        // With Ethernet.
        hidden(1, "CB_ModbusMaster_DataBits");
        hidden(1, "L_ModbusMaster_DataBits");
        row(1, "E_ModbusMaster_TimeOut", 191, 121, 238);
        row(1, "L_ModbusMaster_TimeOut", 14, 124);
        row(1, "E_ModbusMaster_CyclicDelay", 191, 149, 238);
        row(1, "L_ModbusMaster_CyclicDelay", 14, 152);
        hidden(1, "CB_ModbusMaster_Protocol");
        hidden(1, "L_ModbusMaster_Protocol");
        hidden(1, "CB_ModbusMaster_WriteType");
        hidden(1, "L_ModbusMaster_WriteType");
        row(1, "CB_ModbusMaster_En_Modbus_On_PROFIBUS", 14, 180);
        row(1, "E_PROFIBUS_Diagnosis_Address", 313, 150, 116);
        hidden(1, "E_PROFIBUS_Err_Num_Count");
        hidden(1, "L_PROFIBUS_Err_Num_Count");
        row(1, "CB_PROFIBUS_Err_En_Diagnosis", 30, 152);
        hidden(1, "CB_PROFIBUS_Err_En_Cancel_Data");
        hidden(1, "CB_PROFIBUS_Err_En_Set_To_Zero");
        hidden(1, "CB_PROFIBUS_Err_En_Copy_Data");
        hidden(1, "E_PROFIBUS_Err_En_Copy_Pos");
        row(1, "CB_PROFIBUS_En_Async_Req", 14, 180);
        row(1, "E_PROFIBUS_Async_Add_In", 191, 205, 238);
        row(1, "L_PROFIBUS_Async_Add_In", 30, 208);
        row(1, "E_PROFIBUS_Async_Add_Out", 191, 233, 238);
        row(1, "L_PROFIBUS_Async_Add_Out", 30, 236);
        hidden(1, "CB_PROFIBUS_Del_Modbus");
        // Four fields per row, 61 pixels apart from x 191 and 55 wide; the rows start at y 9, 37
        // and 66.
        const char *rows[3] = {"IP", "SM", "GAT"};
        const int tops[3] = {9, 37, 66};
        const int lefts[4] = {191, 252, 313, 374};
        for (int r = 0; r < 3; ++r) {
            for (int i = 0; i < 4; ++i)
                row(1, qPrintable(QStringLiteral("E_Ethernet_%1%2").arg(QLatin1String(rows[r])).arg(i + 1)), lefts[i],
                    tops[r], 55);
        }
        row(1, "L_Ethernet_IP", 14, 12);
        row(1, "L_Ethernet_SM", 14, 40);
        row(1, "CB_Ethernet_En_GAT", 14, 68);
    }

    void layoutPositions()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(bool, shown);
        QFETCH(QRect, geometry);
        showLoaded();
        // Switch to the other type first, so that switching back is covered as well.
        combo("CB_HardwareType_HardwareType")->setCurrentIndex(1 - type);
        combo("CB_HardwareType_HardwareType")->setCurrentIndex(type);
        QWidget *w = control(name);
        // isHidden looks at the control's own flag, whatever its group does.
        QCOMPARE(!w->isHidden(), shown);
        if (!shown)
            return;
        QVERIFY(w->isVisible()); // its group is shown too
        QCOMPARE(w->pos(), geometry.topLeft());
        // Only rows that name a width compare it.
        if (geometry.width() > 0)
            QCOMPARE(w->width(), geometry.width());
    }

    void groupsStackWithoutGaps()
    {
        showLoaded();
        // The header height goes into every group height below.
        const int header = CollapsibleGroup::kHeaderHeight;
        QComboBox *type = combo("CB_HardwareType_HardwareType");
        type->setCurrentIndex(0);
        QVERIFY(dlg->CP_Ethernet->isHidden());
        // Height: bottom of the lowest visible control + header + 12.
        QCOMPARE(dlg->CP_Hardware_Type->geometry(), QRect(0, 0, dlg->CPG->viewport()->width(), 9 + 21 + header + 12));
        QCOMPARE(dlg->CP_Modbus_Master->y(), dlg->CP_Hardware_Type->height());
        // For type 0 the lowest Modbus control is the box at 264, 17 high.
        QCOMPARE(dlg->CP_Modbus_Master->height(), 264 + 17 + header + 12);
        QCOMPARE(dlg->CP_PROFIBUS->y(), dlg->CP_Modbus_Master->y() + dlg->CP_Modbus_Master->height());
        // For type 0 the lowest PROFIBUS control is CB_PROFIBUS_Del_Modbus at 376, 17 high.
        QCOMPARE(dlg->CP_PROFIBUS->height(), 376 + 17 + header + 12);

        type->setCurrentIndex(1);
        QVERIFY(!dlg->CP_Ethernet->isHidden());
        // With Ethernet the lowest Modbus control is the box at 180.
        QCOMPARE(dlg->CP_Modbus_Master->height(), 180 + 17 + header + 12);
        QCOMPARE(dlg->CP_PROFIBUS->y(), dlg->CP_Modbus_Master->y() + dlg->CP_Modbus_Master->height());
        // The lowest PROFIBUS control is the asynchronous Out address at 233, 21 high.
        QCOMPARE(dlg->CP_PROFIBUS->height(), 233 + 21 + header + 12);
        QCOMPARE(dlg->CP_Ethernet->y(), dlg->CP_PROFIBUS->y() + dlg->CP_PROFIBUS->height());
        // The lowest Ethernet row is the gateway row at 66.
        QCOMPARE(dlg->CP_Ethernet->height(), 66 + 21 + header + 12);
        // The scrolled contents end exactly at the bottom of the last group.
        QCOMPARE(dlg->CPG_Contents->height(), dlg->CP_Ethernet->y() + dlg->CP_Ethernet->height());

        // A collapsed group keeps only its header; the groups below move up.
        QTest::mouseClick(dlg->CP_Modbus_Master->header(), Qt::LeftButton);
        QVERIFY(!dlg->CP_Modbus_Master->isExpanded());
        QCOMPARE(dlg->CP_Modbus_Master->height(), header);
        QCOMPARE(dlg->CP_PROFIBUS->y(), dlg->CP_Modbus_Master->y() + header);
        QTest::mouseClick(dlg->CP_Modbus_Master->header(), Qt::LeftButton);
        // Expanding again restores the earlier height, and the group below follows.
        QCOMPARE(dlg->CP_Modbus_Master->height(), 180 + 17 + header + 12);
        QCOMPARE(dlg->CP_PROFIBUS->y(), dlg->CP_Modbus_Master->y() + dlg->CP_Modbus_Master->height());
    }

    void errorAddressFollowsProfibusDiagnosis()
    {
        showLoaded();
        combo("CB_HardwareType_HardwareType")->setCurrentIndex(1);
        QLineEdit *address = control<QLineEdit>(QStringLiteral("E_PROFIBUS_Diagnosis_Address"));
        QCheckBox *diagnosis = check("CB_PROFIBUS_Err_En_Diagnosis");
        QVERIFY(address->isEnabled());
        // Ticking the diagnosis box by a click disables the error address; unticking it enables
        // the address again.
        QTest::mouseClick(diagnosis, Qt::LeftButton, {}, QPoint(5, diagnosis->height() / 2));
        QVERIFY(diagnosis->isChecked());
        QVERIFY(!address->isEnabled());
        QTest::mouseClick(diagnosis, Qt::LeftButton, {}, QPoint(5, diagnosis->height() / 2));
        QVERIFY(address->isEnabled());
        // Nothing else enables or disables a field.
        QVERIFY(!check("CB_Ethernet_En_GAT")->isChecked());
        // The gateway fields stay enabled although the gateway box is unticked.
        for (QLineEdit *gat : dlg->E_Ethernet_GAT)
            QVERIFY(gat->isEnabled());
        QVERIFY(control("E_PROFIBUS_Async_Add_In")->isEnabled());
    }

    void tabOrder()
    {
        const QStringList expected = {
            "Btn_OK", "Btn_Cancel", "CB_HardwareType_HardwareType",
            "CB_ModbusMaster_Serial", "CB_ModbusMaster_Baudrate", "CB_ModbusMaster_Parity", "CB_ModbusMaster_StopBits",
            "E_ModbusMaster_TimeOut", "E_ModbusMaster_CyclicDelay", "CB_ModbusMaster_Protocol",
            "CB_ModbusMaster_WriteType", "CB_ModbusMaster_En_Modbus_On_PROFIBUS", "CB_ModbusMaster_DataBits",
            "E_PROFIBUS_ID_Device", "CB_PROFIBUS_Baud", "E_PROFIBUS_NByte_In", "E_PROFIBUS_NByte_Out",
            "CB_PROFIBUS_En_Err_Diagnosis", "E_PROFIBUS_Err_Num_Count", "CB_PROFIBUS_Err_En_Diagnosis",
            "CB_PROFIBUS_Err_En_Cancel_Data", "CB_PROFIBUS_Err_En_Set_To_Zero", "CB_PROFIBUS_Err_En_Copy_Data",
            "E_PROFIBUS_Err_En_Copy_Pos", "CB_PROFIBUS_En_Async_Req", "E_PROFIBUS_Async_Add_In",
            "E_PROFIBUS_Async_Add_Out", "CB_PROFIBUS_Del_Modbus", "E_PROFIBUS_Diagnosis_Address",
            "E_Ethernet_IP1", "E_Ethernet_IP2", "E_Ethernet_IP3", "E_Ethernet_IP4",
            "E_Ethernet_SM1", "E_Ethernet_SM2", "E_Ethernet_SM3", "E_Ethernet_SM4", "CB_Ethernet_En_GAT",
            "E_Ethernet_GAT1", "E_Ethernet_GAT2", "E_Ethernet_GAT3", "E_Ethernet_GAT4",
        };
        QStringList chain;
        // Walks the focus chain once around from Btn_OK; only widgets that take Tab focus count,
        // hidden ones included, so labels drop out.
        QWidget *w = dlg->Btn_OK;
        do {
            if (w->focusPolicy() & Qt::TabFocus)
                chain.append(w->objectName());
            w = w->nextInFocusChain();
        } while (w != dlg->Btn_OK);
        QCOMPARE(chain, expected);
    }

    void dotMovesAlongTheAddressFields()
    {
        showLoaded();
        combo("CB_HardwareType_HardwareType")->setCurrentIndex(1);
        // After many showings the offscreen platform may leave no window active.
        QApplication::setActiveWindow(dlg);
        QVERIFY(QTest::qWaitForWindowActive(dlg));
        dlg->E_Ethernet_IP[0]->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), dlg->E_Ethernet_IP[0]);
        // Each dot moves the focus to the next field and is not typed itself.
        typeIntoFocus(QStringLiteral("10.20.30.40"));
        QCOMPARE(dlg->E_Ethernet_IP[0]->text(), QStringLiteral("10"));
        QCOMPARE(dlg->E_Ethernet_IP[1]->text(), QStringLiteral("20"));
        QCOMPARE(dlg->E_Ethernet_IP[2]->text(), QStringLiteral("30"));
        QCOMPARE(dlg->E_Ethernet_IP[3]->text(), QStringLiteral("40"));
        QCOMPARE(QApplication::focusWidget(), dlg->E_Ethernet_IP[3]);
        // On across the rows: IP4 to SM1, SM4 to GAT1.
        typeIntoFocus(QStringLiteral(".255.255.254.0.1"));
        QCOMPARE(dlg->E_Ethernet_SM[0]->text(), QStringLiteral("255"));
        QCOMPARE(dlg->E_Ethernet_SM[2]->text(), QStringLiteral("254"));
        QCOMPARE(dlg->E_Ethernet_SM[3]->text(), QStringLiteral("0"));
        QCOMPARE(dlg->E_Ethernet_GAT[0]->text(), QStringLiteral("1"));
        QCOMPARE(QApplication::focusWidget(), dlg->E_Ethernet_GAT[0]);
        // From the last field the dot is only dropped.
        dlg->E_Ethernet_GAT[3]->setFocus(Qt::TabFocusReason);
        typeIntoFocus(QStringLiteral("7."));
        QCOMPARE(dlg->E_Ethernet_GAT[3]->text(), QStringLiteral("7"));
        QCOMPARE(QApplication::focusWidget(), dlg->E_Ethernet_GAT[3]);
        // A field that cannot take the focus is not entered.
        dlg->E_Ethernet_GAT[2]->setEnabled(false);
        dlg->E_Ethernet_GAT[1]->setFocus(Qt::TabFocusReason);
        typeIntoFocus(QStringLiteral("5."));
        QCOMPARE(dlg->E_Ethernet_GAT[1]->text(), QStringLiteral("5"));
        QCOMPARE(QApplication::focusWidget(), dlg->E_Ethernet_GAT[1]);
        // Enabled again because the dialog is shared with later tests.
        dlg->E_Ethernet_GAT[2]->setEnabled(true);
        // Other fields keep their dots.
        dlg->E_ModbusMaster_TimeOut->setFocus(Qt::TabFocusReason);
        typeIntoFocus(QStringLiteral("1.5"));
        QCOMPARE(dlg->E_ModbusMaster_TimeOut->text(), QStringLiteral("1.5"));
    }

    void wheelScrollsOnlyOverTheGroups()
    {
        showLoaded();
        combo("CB_HardwareType_HardwareType")->setCurrentIndex(0);
        QScrollBar *bar = dlg->CPG->verticalScrollBar();
        bar->setValue(0);
        // The contents must be taller than three lines, so the first notch is not cut short at the
        // end.
        QVERIFY(bar->maximum() > 3 * TFParGen::kScrollLinePixels);

        // The wheel over the title, the code label or the buttons does not scroll.
        sendWheel(dlg->P_Title, -120);
        sendWheel(dlg->L_SW_Code, -120);
        sendWheel(dlg->Btn_OK, -120);
        QCOMPARE(bar->value(), 0);

        // Over a list inside a group the groups scroll and the list keeps its value.
        QComboBox *baud = combo("CB_ModbusMaster_Baudrate");
        sendWheel(baud, -120);
        // One notch with three wheel lines moves 3 × kScrollLinePixels.
        QCOMPARE(bar->value(), 3 * TFParGen::kScrollLinePixels);
        // The list keeps 7, the index it had before the wheel.
        QCOMPARE(baud->currentIndex(), 7);
        sendWheel(dlg->CP_Modbus_Master->body(), -120);
        QCOMPARE(bar->value(), 6 * TFParGen::kScrollLinePixels);
        sendWheel(dlg->CP_Modbus_Master->body(), 120);
        QCOMPARE(bar->value(), 3 * TFParGen::kScrollLinePixels);

        // With one wheel line a notch moves one line: from 3 lines back to 2.
        QApplication::setWheelScrollLines(1);
        sendWheel(dlg->CP_Modbus_Master->body(), 120);
        QCOMPARE(bar->value(), 2 * TFParGen::kScrollLinePixels);
    }

    void widthStays460()
    {
        showLoaded();
        // The width stays 460 whatever is asked; the height follows.
        QCOMPARE(dlg->width(), 460);
        dlg->resize(600, 500);
        QCOMPARE(dlg->width(), 460);
        QCOMPARE(dlg->height(), 500);
        dlg->resize(300, 800);
        QCOMPARE(dlg->size(), QSize(460, 800));
        // The panels follow the height.
        QCOMPARE(dlg->P_Button->geometry(), QRect(0, 760, 460, 40));
        QCOMPARE(dlg->CPG->geometry(), QRect(0, 69, 460, 800 - 69 - 40));
        QCOMPARE(dlg->Btn_Cancel->geometry().right(), 460 - 8 - 1);
        QCOMPARE(dlg->Btn_OK->size(), QSize(110, 28));
        // Back to 700 because the shared dialog goes on to pictures, which expects 460 by 700.
        dlg->resize(460, 700);
    }

    void textsComeFromTheCatalogue()
    {
        showLoaded();
        // The defaults loaded in initTestCase.
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Set Communication"));
        QCOMPARE(dlg->L_SW_Code->text(), QStringLiteral("CF40920"));
        QCOMPARE(dlg->L_SW_Desc->text(), QStringLiteral("Set Communication Setting"));
        QCOMPARE(dlg->CP_Hardware_Type->caption(), QStringLiteral("1. Hardware Type"));
        QCOMPARE(dlg->CP_Ethernet->caption(), QStringLiteral("4. Ethernet"));
        QCOMPARE(check("CB_PROFIBUS_Err_En_Copy_Data")->text(), QStringLiteral("Enable Copy in Data Array"));
        QCOMPARE(control("E_PROFIBUS_Err_En_Copy_Pos")->toolTip(),
                 QStringLiteral("Insert the Starting Position where to copy the Diagnosis in Data Array"));
        QCOMPARE(control("E_Ethernet_GAT4")->toolTip(), QStringLiteral("Insert Fourth byte of Default Gateway"));
        QCOMPARE(control("L_ModbusMaster_DataBits")->property("text").toString(), QStringLiteral("Data Bits"));

        // A language change reaches the captions and rebuilds the two translated lists.
        TextCatalogue &texts = appState().Text;
        texts.setText(partext::kHardwareGroup, QStringLiteral("Tipo Hardware"));
        texts.setText(kTextHardwareWithoutEthernet, QStringLiteral("Senza Ethernet"));
        texts.setText(kTextHardwareWithEthernet, QStringLiteral("Con Ethernet"));
        texts.setText(kTextCyclicWrite, QStringLiteral("Scrittura Ciclica"));
        texts.setText(pargentext::kSerialHint, QStringLiteral("Seriale"));
        // Set_Lang applies the changed texts to captions, hints and the translated lists.
        dlg->Set_Lang();
        QCOMPARE(dlg->CP_Hardware_Type->caption(), QStringLiteral("1. Tipo Hardware"));
        QCOMPARE(combo("CB_HardwareType_HardwareType")->itemText(1), QStringLiteral("Con Ethernet"));
        // Rebuilding the list keeps its current index.
        QCOMPARE(combo("CB_HardwareType_HardwareType")->currentIndex(), 0);
        QCOMPARE(combo("CB_ModbusMaster_WriteType")->itemText(1), QStringLiteral("Scrittura Ciclica"));
        QCOMPARE(combo("CB_ModbusMaster_Serial")->toolTip(), QStringLiteral("Seriale"));
        // RS485 is not taken from the catalogue and stays as it is.
        QCOMPARE(combo("CB_ModbusMaster_Serial")->itemText(1), QStringLiteral("RS485"));
        // The defaults come back so later tests see the English texts.
        texts.Load_Default_Texts();
        dlg->Set_Lang();
    }

    void pictures()
    {
        // Saved for a person to look at when SINTARO_SCREENSHOT_DIR is set.
        const QString folder = qEnvironmentVariable("SINTARO_SCREENSHOT_DIR");
        showLoaded();
        for (int type : {0, 1}) {
            combo("CB_HardwareType_HardwareType")->setCurrentIndex(type);
            dlg->CPG->verticalScrollBar()->setValue(0);
            // Grabs the whole window at the top of the scroll area, then at the bottom.
            const QPixmap top = dlg->grab();
            QCOMPARE(top.size(), QSize(460, 700));
            dlg->CPG->verticalScrollBar()->setValue(dlg->CPG->verticalScrollBar()->maximum());
            const QPixmap bottom = dlg->grab();
            // The two pictures must differ, which shows that the contents really scrolled.
            QVERIFY(top.toImage() != bottom.toImage());
            if (!folder.isEmpty()) {
                top.save(QStringLiteral("%1/pargen_type%2_top.png").arg(folder).arg(type));
                bottom.save(QStringLiteral("%1/pargen_type%2_bottom.png").arg(folder).arg(type));
            }
        }
    }
};

// The widgets need the full application main, where the other two files use the guiless form.
SINTARO_TEST_MAIN(TestParametersDialog)
#include "test_parameters_dialog.moc"
