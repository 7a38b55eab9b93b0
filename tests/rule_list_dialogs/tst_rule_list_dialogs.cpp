// Import..., Export... and Export Tags... in the rule editor, and the
// Address cells' hint, driven through the real widgets offscreen: the
// controls fit the dialog's first size in every shipped language, and the
// dialogs hand the grids to the same engines as sintaro-cli.
#include "EditorWorkspace.h"
#include "TestSupport.h"

#include "access_rules/RuleListDialogs.h"
#include "access_rules/USetAccess.h"
#include "state/AppState.h"
#include "text/LanguageFile.h"
#include "widgets/UComon.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

using namespace sintaro;
using testsupport::RecordingMessages;

namespace {

// Root of the shipped .lng files that the language tests read.
const QString kLanguages = QStringLiteral(SINTARO_SOURCE_DIR "/resources/languages");

// Runs `act` on the next modal dialog of type T once it is open; a dialog
// that is not answered is closed after a while, so a test never hangs.
template <typename T>
void whenModal(std::function<void(T *)> act)
{
    // The timer has no parent and deletes itself on either path. It polls every 10 ms because
    // click() blocks inside the modal dialog's event loop, and only timers keep running there.
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        // The active modal widget may be of another type or may not be shown yet, so polling
        // simply goes on.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopping before act makes act run only once, even if act itself opens or closes dialogs.
        poll->stop();
        poll->deleteLater();
        act(dialog);
    });
    poll->start();
    // poll is the context object, so once poll has been deleted after an answer, Qt drops this
    // fallback. It fires only when no dialog of type T appeared within 20 seconds.
    QTimer::singleShot(20000, poll, [poll] {
        if (auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            w->reject();
        poll->deleteLater();
    });
}

// Maps a widget to screen coordinates, so widgets with different parents can be compared with
// intersects and contains.
QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

// init and cleanup give each test a new workspace and a new TFSetAccess, with the file chooser
// replaced by a recorder.
class TestRuleListDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The texts are loaded once for the whole run. init reloads the defaults so tests that
        // change language do not leak it.
        testsupport::EditorWorkspace::loadTexts();
    }

    void init()
    {
        QVERIFY(m_ws.open());
        AppState &s = appState();
        s.Text.Load_Default_Texts();
        s.Proj_Name = QStringLiteral("Plant");
        // 16 input bytes limit read Positions to 0..15, which the faulty-row message in
        // importIntoTheGrids relies on.
        testsupport::writeAll(s.File_ParGen, "<Par_Gen><Hardware_Type>1</Hardware_Type><Profi_NB_IN>16</Profi_NB_IN>"
                                             "<Profi_NB_OUT>8</Profi_NB_OUT></Par_Gen>");
        m_dialog.reset(new TFSetAccess);
        // FormShow must succeed before the grids and setTables are used.
        QVERIFY(m_dialog->FormShow());
        m_chosen.clear();
        m_chosenFilter = 0;
        m_offered.clear();
        // Stands in for the file dialog. It logs "save" or "open", the suggested path and the
        // filters into m_offered, sets *filterIndex to m_chosenFilter when asked, and returns
        // m_chosen as the picked path.
        setRuleListFileChooser([this](QWidget *, bool save, const QString &suggested, const QStringList &filters,
                                      int *filterIndex) {
            m_offered << (save ? QStringLiteral("save ") : QStringLiteral("open ")) + suggested + QStringLiteral(" | ")
                             + filters.join(QStringLiteral(" | "));
            if (filterIndex)
                *filterIndex = m_chosenFilter;
            return m_chosen;
        });
    }

    void cleanup()
    {
        // The chooser is reset before the dialog is destroyed. Default texts are restored because
        // some tests read a language file into the shared AppState.
        setRuleListFileChooser(nullptr);
        m_dialog.reset();
        m_ws.close();
        appState().Text.Load_Default_Texts();
    }

    // In the first size (1070 x 337) and in every shipped language, the
    // three buttons stand right of the tabs: whole, inside the dialog, their
    // captions not cut, touching no tab, no other control and no table.
    void buttonsFitAndOverlapNothing_data()
    {
        QTest::addColumn<QString>("language");
        // An empty language keeps the default English texts loaded in init.
        QTest::newRow("English") << QString();
        QTest::newRow("Deutsch") << QStringLiteral("Deutsch");
        QTest::newRow("Italiano") << QStringLiteral("Italiano");
    }
    void buttonsFitAndOverlapNothing()
    {
        QFETCH(QString, language);
        TFSetAccess &d = *m_dialog;
        if (!language.isEmpty()) {
            // Set_Lang pushes the newly read texts into the existing widgets, which can widen the
            // captions.
            QVERIFY(Read_Language_File(appState().Text, kLanguages + QLatin1Char('/') + language + QStringLiteral(".lng")));
            d.Set_Lang();
        }
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Pins the size, so the checks below hold for the dialog's first size.
        QCOMPARE(d.size(), QSize(1070, 337));
        const QRect window = globalRect(&d);
        QWidget *panel = d.findChild<QWidget *>(QStringLiteral("P_Rule_List"));
        QVERIFY(panel && panel->isVisible());
        QList<QPushButton *> ours;
        for (const char *name : {"Btn_Import", "Btn_Export", "Btn_Export_Tags"}) {
            auto *b = d.findChild<QPushButton *>(QLatin1String(name));
            QVERIFY2(b && b->isVisible(), name);
            QVERIFY2(window.contains(globalRect(b)), name);
            // A width below sizeHint would mean the caption is elided.
            QVERIFY2(b->width() >= b->sizeHint().width(), name); // the caption is not cut
            QVERIFY2(!b->text().trimmed().isEmpty(), name);
            ours << b;
        }
        // Each pair of the three buttons is checked once.
        for (int i = 0; i < ours.size(); ++i) {
            for (int j = i + 1; j < ours.size(); ++j)
                QVERIFY(!globalRect(ours[i]).intersects(globalRect(ours[j])));
        }
        QTabBar *tabs = d.PageControl1->tabBar();
        for (int i = 0; i < tabs->count(); ++i) {
            // tabRect is in tab bar coordinates, so it is mapped to the screen before comparing.
            const QRect tab(tabs->mapToGlobal(tabs->tabRect(i).topLeft()), tabs->tabRect(i).size());
            QVERIFY2(!globalRect(panel).intersects(tab), qPrintable(tabs->tabText(i)));
        }
        // Every other visible control of the dialog, and the table.
        const QList<QWidget *> all = d.findChildren<QWidget *>();
        for (QWidget *w : all) {
            // Skips hidden widgets, the panel, the panel's children (the buttons themselves) and
            // its ancestors, which always contain it.
            if (!w->isVisible() || w == panel || panel->isAncestorOf(w) || w->isAncestorOf(panel))
                continue;
            // Only buttons, combo boxes, tables and labels with text count. Empty labels and plain
            // containers may lie under the buttons.
            const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QComboBox *>(w)
                                 || qobject_cast<QTableWidget *>(w)
                                 || (qobject_cast<QLabel *>(w) && !qobject_cast<QLabel *>(w)->text().isEmpty());
            if (!control)
                continue;
            for (QPushButton *b : ours)
                QVERIFY2(!globalRect(b).intersects(globalRect(w)),
                         qPrintable(b->objectName() + QStringLiteral(" on ") + w->objectName()));
        }
    }

    void captionsFollowTheLanguage()
    {
        TFSetAccess &d = *m_dialog;
        QVERIFY(Read_Language_File(appState().Text, kLanguages + QStringLiteral("/Italiano.lng")));
        d.Set_Lang();
        QCOMPARE(d.findChild<QPushButton *>(QStringLiteral("Btn_Import"))->text(), QStringLiteral("Importa..."));
        // The tooltip is text 755 of the loaded language.
        QCOMPARE(d.findChild<QPushButton *>(QStringLiteral("Btn_Export_Tags"))->toolTip(),
                 appState().text(755));
    }

    void exportWritesTheGrids()
    {
        TFSetAccess &d = *m_dialog;
        AccessRuleTables t = emptyAccessRuleTables();
        t.read[0] = rule("1", "Holding Register", "10", "2", "0", "Level; A");
        t.write[0] = rule("2", "Coil Status", "3", "1", "1", "Pump");
        d.setTables(t);
        m_chosen = m_ws.project().filePath(QStringLiteral("out.csv"));
        // The stub reports filter index 1, which is "CSV ," in the offered list, so the file uses
        // commas.
        m_chosenFilter = 1; // comma
        d.findChild<QPushButton *>(QStringLiteral("Btn_Export"))->click();
        // The suggested name is Proj_Name plus " rules.csv" in the project folder, and the save
        // dialog offers two filters.
        QCOMPARE(m_offered, QStringList{QStringLiteral("save ") + m_ws.project().filePath(QStringLiteral("Plant rules.csv"))
                                        + QStringLiteral(" | CSV ; (*.csv) | CSV , (*.csv)")});
        // The dialog writes exactly what ruleListBytes produces for the grids with ','.
        QCOMPARE(testsupport::readAll(m_chosen), ruleListBytes(d.tables(), u','));
        // "Level; A" needs no quotes with ','. 1000 and 0 come from rule(), and the empty cells
        // from Start Bit to Force F15/F16 show as five commas.
        QVERIFY(testsupport::readAll(m_chosen).contains("\r\nread,Y,1,Holding Register,10,2,1000,0,0,,,,,,Level; A\r\n"));
        // A successful export shows no message box.
        QCOMPARE(m_ws.messages().texts, QStringList());
    }

    // The list's rules land in the grids (nothing is saved before OK), with
    // a summary; a faulty list changes nothing and names the rows.
    void importIntoTheGrids()
    {
        TFSetAccess &d = *m_dialog;
        AccessRuleTables t = emptyAccessRuleTables();
        t.read[0] = rule("1", "Holding Register", "10", "2", "0", "Level");
        d.setTables(t);
        m_chosen = m_ws.project().filePath(QStringLiteral("list.csv"));
        testsupport::writeAll(m_chosen, "Slave ID;Type;Address;NPoint;Position;Poll Time;Max Error;Mnemonic\r\n"
                                        "3;;40011;1;4;1000;0;Flow\r\n"
                                        "3;Input Register;1;1;6;1000;0;Pressure\r\n");
        // Append is the default. Index 1 of the address base picks base 1, so Address 1 in the
        // second list row becomes 0.
        whenModal<RuleImportDialog>([](RuleImportDialog *dialog) {
            QCOMPARE(dialog->RB_Import_Append->isChecked(), true);
            dialog->CB_Import_Address_Base->setCurrentIndex(1);
            dialog->Btn_OK->click();
        });
        d.findChild<QPushButton *>(QStringLiteral("Btn_Import"))->click();
        // One information box: the counts, a blank line, then the register number notes.
        QCOMPARE(m_ws.messages().kinds, QStringList{"information"});
        QCOMPARE(m_ws.messages().texts.value(0), QStringLiteral("Read rules added: 2\nWrite rules added: 0\n\n"
                                                            "Line 2: register number 40011 read as Holding Register, "
                                                            "address 10"));
        // The appended rules follow the existing read rule.
        QTableWidget *g = d.ACG_Modbus_Read;
        QCOMPARE(gridCell(g, 2, 3), QStringLiteral("Holding Register"));
        QCOMPARE(gridCell(g, 2, 4), QStringLiteral("10"));
        QCOMPARE(gridCell(g, 3, 4), QStringLiteral("0"));
        QCOMPARE(gridCell(g, 3, 11), QStringLiteral("Pressure"));
        // Import only fills the grids; sdo.xml is not written until OK.
        QVERIFY(!QFile::exists(appState().File_Sdo));

        // Replace, with a faulty row: nothing changes.
        m_ws.messages().clear();
        const AccessRuleTables before = d.tables();
        // Position 16 lies outside 0..15 for the 16 input bytes.
        testsupport::writeAll(m_chosen, "Slave ID;Type;Address;NPoint;Position;Poll Time;Max Error\r\n"
                                        "3;Input Register;1;1;16;1000;0\r\n");
        whenModal<RuleImportDialog>([](RuleImportDialog *dialog) {
            dialog->RB_Import_Replace->setChecked(true);
            dialog->CB_Import_Address_Base->setCurrentIndex(0);
            dialog->Btn_OK->click();
        });
        d.findChild<QPushButton *>(QStringLiteral("Btn_Import"))->click();
        QCOMPARE(m_ws.messages().kinds, QStringList{"error"});
        QCOMPARE(m_ws.messages().texts.value(0),
                 QStringLiteral("The list was not imported; nothing has changed:\n\nLine 2, column E (Position): "
                                "Error row 1!! [Modbus Read] Position must be between 0 and 15"));
        // A refused list leaves the grids equal to their state before the import.
        QCOMPARE(d.tables(), before);

        // Cancel in the options: nothing.
        m_ws.messages().clear();
        // Cancel in the options dialog reads nothing and shows nothing.
        whenModal<RuleImportDialog>([](RuleImportDialog *dialog) { dialog->Btn_Cancel->click(); });
        d.findChild<QPushButton *>(QStringLiteral("Btn_Import"))->click();
        QCOMPARE(m_ws.messages().texts, QStringList());
        QCOMPARE(d.tables(), before);
    }

    void exportTags()
    {
        TFSetAccess &d = *m_dialog;
        AccessRuleTables t = emptyAccessRuleTables();
        t.read[0] = rule("1", "Holding Register", "10", "2", "3", "Level");
        // Slave ID 0 fails the check, so this rule is left out of the tags and named in a warning.
        t.read[1] = rule("0", "Holding Register", "10", "1", "8", "Broken");
        d.setTables(t);
        m_chosen = m_ws.project().filePath(QStringLiteral("tags.csv"));
        whenModal<TagExportDialog>([](TagExportDialog *dialog) {
            // The separator is disabled until format index 2 is chosen.
            QVERIFY(!dialog->CB_Tag_Separator->isEnabled());
            dialog->CB_Tag_Format->setCurrentIndex(2);
            QVERIFY(dialog->CB_Tag_Separator->isEnabled());
            // Input base 100 plus Position 3 gives byte 103, the %IB103 below. Two holding
            // registers make four bytes, ARRAY[1..4] OF BYTE.
            dialog->E_Tag_Input_Base->setValue(100);
            dialog->CB_Tag_Addressing->setCurrentIndex(1);
            dialog->CB_Tag_Separator->setCurrentIndex(1);
            dialog->Btn_OK->click();
        });
        d.findChild<QPushButton *>(QStringLiteral("Btn_Export_Tags"))->click();
        // A single CSV filter is offered, and the suggested name is Proj_Name plus " tags.csv".
        QCOMPARE(m_offered, QStringList{QStringLiteral("save ") + m_ws.project().filePath(QStringLiteral("Plant tags.csv"))
                                        + QStringLiteral(" | CSV (*.csv)")});
        // Byte 103 is odd: no word address.
        QCOMPARE(testsupport::readAll(m_chosen),
                 QByteArray("\xEF\xBB\xBFName,Address,Data type,Comment\r\n"
                            "Level,%IB103,ARRAY[1..4] OF BYTE,\"read row 1: slave 1, Holding Register 10-11, high byte "
                            "first, as bytes: byte 103 is odd and has no word address\"\r\n"));
        // One warning box, because a rule was left out even though the file was written.
        QCOMPARE(m_ws.messages().kinds, QStringList{"warning"});
        QCOMPARE(m_ws.messages().texts.value(0),
                 QStringLiteral("Tags written: ") + m_chosen
                     + QStringLiteral("\n\nRules left out of the tags because they fail the check:\n"
                                      "Error row 2!! [Modbus Read] Slave ID must be between 1 and 247"));

        // The choices stay for the next export in this run.
        m_ws.messages().clear();
        whenModal<TagExportDialog>([](TagExportDialog *dialog) {
            // The format and input base from the previous export are offered again.
            QCOMPARE(dialog->CB_Tag_Format->currentIndex(), 2);
            QCOMPARE(dialog->E_Tag_Input_Base->value(), 100);
            dialog->Btn_Cancel->click();
        });
        d.findChild<QPushButton *>(QStringLiteral("Btn_Export_Tags"))->click();
        QCOMPARE(m_ws.messages().texts, QStringList());
    }

    void addressHint_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("hint");
        // The hint names the register number and the address it gives, in the loaded language.
        QTest::newRow("English") << QString() << QStringLiteral("holding register 40011: address 10");
        QTest::newRow("Deutsch") << QStringLiteral("Deutsch") << QStringLiteral("Halteregister 40011: Adresse 10");
    }
    void addressHint()
    {
        QFETCH(QString, language);
        QFETCH(QString, hint);
        if (!language.isEmpty())
            QVERIFY(Read_Language_File(appState().Text, kLanguages + QLatin1Char('/') + language + QStringLiteral(".lng")));
        TFSetAccess &d = *m_dialog;
        AccessRuleTables t = emptyAccessRuleTables();
        t.write[0] = rule("1", "Holding Register", "10", "2", "0", "Level");
        // A rule with an empty Type gets no hint.
        t.write[1] = rule("1", "", "10", "2", "2", "No type");
        d.setTables(t);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The write tab must be shown so the grid's cells have visible rectangles.
        d.PageControl1->setCurrentWidget(d.TS_Modbus_Write);
        QTableWidget *g = d.ACG_Modbus_Write;
        // The column is looked up rather than hard-coded, so the test follows any reordering of
        // columns.
        const int column = TFSetAccess::fieldColumn(RuleTableKind::Write, RuleField::Address_Mod);
        // Sends a synthetic tooltip help event to the centre of a cell. row counts from 1 and maps
        // to item row - 1. Returns the shown text, or empty if no tooltip appeared.
        auto hintAt = [g](int row, int column) {
            QToolTip::hideText();
            (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }); // a hint left open is replaced all the same
            // The help event position is in viewport coordinates and its global position is mapped
            // from them.
            const QPoint at = g->visualItemRect(g->item(row - 1, column)).center();
            QHelpEvent help(QEvent::ToolTip, at, g->viewport()->mapToGlobal(at));
            QApplication::sendEvent(g->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(hintAt(1, column), hint);
        // addressCellHint gives the same text without the event, and nothing for the row with no
        // Type.
        QCOMPARE(addressCellHint(&d, RuleTableKind::Write, 1), hint);
        QCOMPARE(addressCellHint(&d, RuleTableKind::Write, 2), QString());
        // Another column keeps the grid's own hint.
        QCOMPARE(hintAt(1, column - 1), QString());
    }

private:
    // Builds a rule from newRule's defaults. PollTime is always 1000 and MaxError always 0, which
    // is where the exported "1000,0" comes from.
    static Access_Rule rule(const QString &slave, const QString &type, const QString &address, const QString &points,
                            const QString &position, const QString &mnemonic)
    {
        Access_Rule r = Access_Rule::newRule();
        r.Slave_ID = slave;
        r.Type = type;
        r.Address_Mod = address;
        r.NPoint = points;
        r.Address_Profi = position;
        r.PollTime = QStringLiteral("1000");
        r.MaxError = QStringLiteral("0");
        r.Mnemonic = mnemonic;
        return r;
    }

    // Provides the project folder, AppState's file paths and the recorded message boxes.
    testsupport::EditorWorkspace m_ws;
    QScopedPointer<TFSetAccess> m_dialog;
    // The path the stubbed chooser returns as the user's pick.
    QString m_chosen;
    // The filter index the stub reports back to the dialog.
    int m_chosenFilter = 0;
    // One entry per chooser call, recording the mode, the suggested path and the filters.
    QStringList m_offered;
};

SINTARO_TEST_MAIN(TestRuleListDialogs)
#include "tst_rule_list_dialogs.moc"
