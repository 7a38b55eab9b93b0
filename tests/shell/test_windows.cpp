// Every window of the configurator as a user meets it: captions that are
// exactly the windows' own texts, windows opening in the middle of the
// screen, every caption of a button, label or column title fitting its
// control in every shipped language, and Qt's own standard buttons in the
// selected language.
#include "RecordingMessages.h"
#include "TestSupport.h"

#include "access_rules/USetAccess.h"
#include "diagnosis/USetDiagnosis.h"
#include "options/USoftOptions.h"
#include "parameters/UParGen.h"
#include "state/AppState.h"
#include "state/Projects.h"
#include "shell/UAbout.h"
#include "shell/UNew_Project.h"
#include "shell/UOpenConf.h"
#include "shell/USintaroFirmWare.h"
#include "shell/ui/Application.h"
#include "text/LanguageFile.h"
#include "update/UBoot.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace sintaro;

namespace {

// The language files are read from the source tree, so every test checks exactly the files that
// ship; init copies them into each test's temporary workspace.
const QString kShippedLanguages = QStringLiteral(SINTARO_SOURCE_DIR "/resources/languages");

// Returns the base name of each *.lng file in that folder, sorted by name: chopped(4) drops
// ".lng", so "Deutsch.lng" gives "Deutsch". A missing or empty folder gives an empty list.
QStringList shippedLanguages()
{
    QStringList names;
    for (const QString &file : QDir(kShippedLanguages).entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name))
        names.append(file.chopped(4));
    return names;
}

// Formats one fault line from the control's object name, its caption, and the needed and available
// pixels, e.g. a needed width of 74 against a width of 60 gives "... needs 74 pixels, has 60".
QString describe(const QWidget *w, const QString &text, int needed, int has)
{
    return QStringLiteral("%1 \"%2\" needs %3 pixels, has %4").arg(w->objectName(), text).arg(needed).arg(has);
}

// The captions of the visible buttons, labels and column titles that are
// wider (or, for wrapped labels, taller) than their controls.
QStringList captionsThatDoNotFit(QWidget *window)
{
    QStringList faults;
    // Buttons compare the width of their size hint, which covers text plus style padding, with
    // their actual width; hidden buttons and buttons without text are skipped.
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (b->isVisible() && !b->text().isEmpty() && b->sizeHint().width() > b->width())
            faults << describe(b, b->text(), b->sizeHint().width(), b->width());
    }
    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (!l->isVisible() || l->text().isEmpty())
            continue;
        // A wrapped label can only grow downwards, so its need is the height it takes at its
        // present width: heightForWidth 48 against a height of 32 is a fault marked "(height)".
        if (l->wordWrap()) {
            const int needed = l->heightForWidth(l->width());
            if (needed > l->height())
                faults << describe(l, l->text(), needed, l->height()) + QStringLiteral(" (height)");
        } else if (l->sizeHint().width() > l->width()) {
            faults << describe(l, l->text(), l->sizeHint().width(), l->width());
        }
    }
    for (QHeaderView *h : window->findChildren<QHeaderView *>()) {
        // Only horizontal headers carry column titles; vertical row headers are skipped, as are
        // headers not shown.
        if (!h->isVisible() || h->orientation() != Qt::Horizontal)
            continue;
        // The style's header margin is added on both sides of the title's text width: a title 80
        // pixels wide with a margin of 4 needs 88, so a section of 85 is a fault.
        const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        for (int c = 0; c < h->count(); ++c) {
            if (h->isSectionHidden(c))
                continue;
            const QString title = h->model()->headerData(c, Qt::Horizontal).toString();
            const int needed = h->fontMetrics().horizontalAdvance(title) + 2 * margin;
            if (needed > h->sectionSize(c))
                faults << describe(h->parentWidget(), title, needed, h->sectionSize(c)) + QStringLiteral(" (column title)");
        }
    }
    return faults;
}

// The same for every page of the window's tab controls.
QStringList captionsThatDoNotFitOnAnyPage(QWidget *window)
{
    QStringList faults = captionsThatDoNotFit(window);
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        // The page on show is remembered and restored after the loop, so the window is left on the
        // page it had.
        const int shown = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            // Switching to each page makes its controls visible, and captionsThatDoNotFit skips
            // controls that are not visible; without the switch every page but the current one
            // would go unchecked.
            tabs->setCurrentIndex(i);
            for (const QString &fault : captionsThatDoNotFit(tabs->widget(i))) {
                // Controls on the current page were already found from the window itself, so a
                // fault already listed is not added again.
                if (!faults.contains(fault))
                    faults << fault;
            }
        }
        tabs->setCurrentIndex(shown);
    }
    return faults;
}

} // namespace

// Each test function runs on the fresh workspace, main window and message recorder that init
// builds and cleanup removes.
class TestWindows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void captionsAreTheWindowsOwnTexts();
    void windowsOpenInTheMiddleOfTheScreen_data();
    void windowsOpenInTheMiddleOfTheScreen();
    void captionsFitInEveryShippedLanguage_data();
    void captionsFitInEveryShippedLanguage();
    void standardButtonsSpeakTheLanguage_data();
    void standardButtonsSpeakTheLanguage();
    void germanMessagesEndInTheirNumber_data();
    void germanMessagesEndInTheirNumber();
    void languagesAreFoundByTheirOwnNames_data();
    void languagesAreFoundByTheirOwnNames();

private:
    void useLanguage(const QString &name);
    void useHardwareType(int type);
    // The window named in the tables below, and the same shown, loaded as
    // its step would.
    QWidget *windowNamed(const QString &name) const;
    QWidget *showWindow(const QString &name);

    // Temporary workspace holding the LANGUAGE folder with copies of the shipped language files.
    QTemporaryDir *m_dir = nullptr;
    // Records the texts, kinds and given answers of the messages the windows give during a test.
    testsupport::RecordingMessages *m_messages = nullptr;
    // Main window under test; the other windows are reached through its F members.
    TFSintaroFirmWare *m_w = nullptr;
};

// Order matters: the language files go into the workspace before the main window is built on it,
// the dialogs exist before the project is created, and Load_Configuration then loads that project
// into them. createProject must return 0 for the test to go on.
void TestWindows::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(QDir().mkdir(m_dir->filePath(QStringLiteral("LANGUAGE"))));
    for (const QString &name : shippedLanguages())
        QVERIFY(QFile::copy(kShippedLanguages + QLatin1Char('/') + name + QStringLiteral(".lng"),
                            m_dir->filePath(QStringLiteral("LANGUAGE/") + name + QStringLiteral(".lng"))));
    m_messages = new testsupport::RecordingMessages;
    m_w = new TFSintaroFirmWare(m_dir->path());
    m_w->createDialogs();
    QCOMPARE(createProject(appState(), QStringLiteral("Windows")), 0);
    m_w->Load_Configuration();
}

// The main window goes first; Qt's translations are reset to English so the next test's standard
// buttons start in English; the temporary folder is removed last, after everything that used it.
void TestWindows::cleanup()
{
    delete m_w;
    m_w = nullptr;
    applyQtTranslations(QStringLiteral("English"));
    delete m_messages;
    m_messages = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

// Loads the named language file from the workspace and requires the loaded name to equal the
// request, so a language that did not load fails here rather than later; then switches Qt's
// translations and retranslates the main window.
void TestWindows::useLanguage(const QString &name)
{
    AppState &s = appState();
    s.Lang_Name = Load_Language(s.Text, s.Language_Path, name);
    QCOMPARE(s.Lang_Name, name);
    applyQtTranslations(s.Lang_Name);
    m_w->Change_Language();
}

// Overwrites the general parameters file with nothing but the hardware type, then reloads the
// configuration so the windows are set up for that type.
void TestWindows::useHardwareType(int type)
{
    testsupport::writeAll(appState().File_ParGen, QByteArray("<Par_Gen><Hardware_Type>") + QByteArray::number(type)
                                                      + "</Hardware_Type></Par_Gen>");
    m_w->Load_Configuration();
}

// Both update names map to the same FBoot window; showWindow tells them apart. An unknown name
// gives nullptr.
QWidget *TestWindows::windowNamed(const QString &name) const
{
    const QList<QPair<QString, QWidget *>> windows{
        {QStringLiteral("main"), m_w},
        {QStringLiteral("new project"), m_w->FNew_Project},
        {QStringLiteral("open project"), m_w->FOpenConf},
        {QStringLiteral("about"), m_w->FAbout},
        {QStringLiteral("options"), m_w->FSoftOptions},
        {QStringLiteral("parameters"), m_w->FParGen},
        {QStringLiteral("rule editor"), m_w->FSetAccess},
        {QStringLiteral("diagnosis"), m_w->FSetDiagnosis},
        {QStringLiteral("update serial"), m_w->FBoot},
        {QStringLiteral("update Ethernet"), m_w->FBoot},
    };
    for (const auto &[windowName, window] : windows) {
        if (windowName == name)
            return window;
    }
    return nullptr;
}

QWidget *TestWindows::showWindow(const QString &name)
{
    QWidget *window = windowNamed(name);
    if (!window)
        return nullptr;
    // The rule editor is prepared by its own FormShow, and a false result counts as the window not
    // opening.
    if (window == m_w->FSetAccess && !m_w->FSetAccess->FormShow())
        return nullptr;
    // Form_Type is set before showing: 1 for the Ethernet name, 0 otherwise.
    if (window == m_w->FBoot)
        m_w->FBoot->Form_Type = name == QLatin1String("update Ethernet") ? 1 : 0;
    window->show();
    // Waiting until the window is exposed makes its geometry and visibility real before anything
    // is measured; a timeout gives nullptr.
    if (!QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

// The platform appends an application display name to every window's
// caption; none is set, so each caption is exactly the window's own text.
void TestWindows::captionsAreTheWindowsOwnTexts()
{
    // The application name is saved and restored below, so the rename used for the check does not
    // reach later tests.
    const QString name = QGuiApplication::applicationName();
    setUpApplication();
    QCOMPARE(QGuiApplication::applicationName(), QStringLiteral("Sintaro"));
    // An unset display name follows the application name; a set one would not.
    QGuiApplication::setApplicationName(QStringLiteral("Renamed"));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Renamed"));
    QGuiApplication::setApplicationName(name);

    useLanguage(QStringLiteral("English"));
    const QList<QPair<QString, QString>> captions{
        {QStringLiteral("main"), appState().SW_Title},
        {QStringLiteral("rule editor"), QStringLiteral("Set Modbus Access")},
        {QStringLiteral("update serial"), QStringLiteral("Update Device by Serial")},
        {QStringLiteral("update Ethernet"), QStringLiteral("Update Device by Ethernet (UDP)")},
    };
    // Each window is hidden after its check, so the next show starts from a hidden window.
    for (const auto &[window, caption] : captions) {
        QWidget *w = showWindow(window);
        QVERIFY2(w, qPrintable(window));
        QCOMPARE(w->windowTitle(), caption);
        w->hide();
    }
}

void TestWindows::windowsOpenInTheMiddleOfTheScreen_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("size"); // empty: the window's own size
    QTest::newRow("main window") << "main" << QSize();
    QTest::newRow("rule editor") << "rule editor" << QSize(700, 337);
    // A width of 4000 is meant to exceed the screen, reaching the branch that pins the frame's
    // left edge to the available area.
    QTest::newRow("rule editor wider than the screen") << "rule editor" << QSize(4000, 337);
    QTest::newRow("options") << "options" << QSize();
    QTest::newRow("diagnosis") << "diagnosis" << QSize();
    QTest::newRow("update") << "update serial" << QSize();
}

void TestWindows::windowsOpenInTheMiddleOfTheScreen()
{
    QFETCH(QString, window);
    QFETCH(QSize, size);
    // Off the middle at first, as a window left where the user moved it.
    QWidget *w = windowNamed(window);
    QVERIFY(w);
    // An invalid QSize() leaves the window at its own size.
    if (size.isValid())
        w->resize(size);
    // Placed near the top-left corner before showing, so a window that merely kept its position
    // fails the middle check.
    w->move(3, 5);
    w = showWindow(window);
    QVERIFY(w);
    // availableGeometry leaves out task bars. The centres may differ by one pixel, since halving
    // an odd difference cannot be exact.
    const QRect area = w->screen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    if (frame.width() <= area.width())
        QVERIFY2(qAbs(frame.center().x() - area.center().x()) <= 1, qPrintable(QString::number(frame.left())));
    else
        QCOMPARE(frame.left(), area.left()); // the title and close box stay on the screen
    QVERIFY2(qAbs(frame.center().y() - area.center().y()) <= 1, qPrintable(QString::number(frame.top())));
}

void TestWindows::captionsFitInEveryShippedLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("hardwareType");
    // main, parameters and rule editor are checked under hardware types 0 and 1, update Ethernet
    // under 1, the rest under 0: 13 rows per language, so three languages give 39 rows.
    const QList<QPair<QString, int>> windows{
        {QStringLiteral("main"), 0},          {QStringLiteral("main"), 1},
        {QStringLiteral("new project"), 0},   {QStringLiteral("open project"), 0},
        {QStringLiteral("about"), 0},         {QStringLiteral("options"), 0},
        {QStringLiteral("parameters"), 0},    {QStringLiteral("parameters"), 1},
        {QStringLiteral("rule editor"), 0},   {QStringLiteral("rule editor"), 1},
        {QStringLiteral("diagnosis"), 0},     {QStringLiteral("update serial"), 0},
        {QStringLiteral("update Ethernet"), 1},
    };
    const QStringList languages = shippedLanguages();
    // Requiring English catches an empty or wrong folder, which would otherwise give no rows and
    // let the test pass without checking anything.
    QVERIFY(languages.contains(QStringLiteral("English")));
    for (const QString &language : languages) {
        for (const auto &[window, type] : windows) {
            QTest::addRow("%s, %s, hardware type %d", qPrintable(language), qPrintable(window), type)
                << language << window << type;
        }
    }
}

void TestWindows::captionsFitInEveryShippedLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, window);
    QFETCH(int, hardwareType);
    // The hardware type is set first, since it reloads the configuration; the language is then
    // applied to the configuration as loaded.
    useHardwareType(hardwareType);
    useLanguage(language);
    QWidget *w = showWindow(window);
    QVERIFY(w);
    const QStringList faults = captionsThatDoNotFitOnAnyPage(w);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // Any message given while loading, switching language or showing also fails the row.
    QVERIFY2(m_messages->texts.isEmpty(), qPrintable(m_messages->texts.join(QLatin1Char('\n'))));
}

// Message boxes and file dialogs are Qt's own: their standard buttons come
// from Qt's translations for the selected language.
void TestWindows::standardButtonsSpeakTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("no");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("English") << "English" << "&Yes" << "&No" << "Cancel";
    QTest::newRow("Deutsch") << "Deutsch" << "&Ja" << "&Nein" << "Abbrechen";
    QTest::newRow("Italiano") << "Italiano" << "&Sì" << "&No" << "Annulla";
}

void TestWindows::standardButtonsSpeakTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, yes);
    QFETCH(QString, no);
    QFETCH(QString, cancel);
    useLanguage(language);
    QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The button texts are compared with their mnemonic ampersands, as Qt's translations give
    // them.
    QCOMPARE(box.button(QMessageBox::Yes)->text(), yes);
    QCOMPARE(box.button(QMessageBox::No)->text(), no);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), cancel);
    // Back to English: no text of the earlier language stays.
    useLanguage(QStringLiteral("English"));
    QMessageBox english(QMessageBox::Question, QString(), QStringLiteral("?"), QMessageBox::Yes);
    QCOMPARE(english.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
}

// Messages that a number completes are worded so that the number can
// stand last in German too.
void TestWindows::germanMessagesEndInTheirNumber_data()
{
    QTest::addColumn<QStringList>("rule"); // read table, row 1
    QTest::addColumn<QString>("message");
    // Each list fills columns 1 to 11 of the read table's first row; the two rows differ in one
    // value, 30 in the "Position" row and 200 in the "NPoint" row, each outside the range its
    // expected message names.
    QTest::newRow("Position") << QStringList{"Y", "1", "Holding Register", "0", "1", "1000", "0", "30", "", "N", ""}
                              << QString::fromUtf8("Fehler in Zeile 1!! [Modbus lesen] Die Position ist ungültig, "
                                                   "erlaubt sind 0 bis 15");
    QTest::newRow("NPoint") << QStringList{"Y", "1", "Holding Register", "0", "200", "1000", "0", "0", "", "N", ""}
                            << QString::fromUtf8("Fehler in Zeile 1!! [Modbus lesen] NPunkte ist ungültig, "
                                                 "erlaubt sind 1 bis 125");
}

void TestWindows::germanMessagesEndInTheirNumber()
{
    QFETCH(QStringList, rule);
    QFETCH(QString, message);
    // The parameters file is written before the language switch, whose useLanguage does not reload
    // it; the rule editor reads it when shown.
    testsupport::writeAll(appState().File_ParGen,
                          "<Par_Gen><Hardware_Type>1</Hardware_Type><Profi_NB_IN>16</Profi_NB_IN></Par_Gen>");
    useLanguage(QStringLiteral("Deutsch"));
    TFSetAccess *d = m_w->FSetAccess;
    QVERIFY(showWindow(QStringLiteral("rule editor")));
    // Column 0 is left as it is; rule[c - 1] goes into column c, so the 11 strings cover columns 1
    // to 11.
    for (int c = 1; c <= rule.size(); ++c)
        d->ACG_Modbus_Read->item(0, c)->setText(rule[c - 1]);
    // OK checks the rules, and exactly one message, the expected error, must be recorded.
    d->Btn_OK->click();
    QCOMPARE(m_messages->texts, QStringList{message});

    m_messages->clear();
    // The recorder answers the next confirmation with false, so the row is kept and only the
    // question's wording is checked.
    m_messages->answers = {false};
    // Selecting a cell of row 0 makes it the row to delete; the question names it as number 1.
    d->ACG_Modbus_Read->setCurrentCell(0, 2);
    d->Btn_DelRow->click();
    QCOMPARE(m_messages->texts, QStringList{QString::fromUtf8("Soll folgende Zeile wirklich gelöscht werden: Nummer 1")});
}

void TestWindows::languagesAreFoundByTheirOwnNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("language"); // -1: none
    QTest::newRow("Deutsch") << "Deutsch" << int(QLocale::German);
    QTest::newRow("Italiano") << "Italiano" << int(QLocale::Italian);
    QTest::newRow("English") << "English" << int(QLocale::English);
    // Names are matched without regard to case and also in English, so "deutsch" and "German" both
    // find German.
    QTest::newRow("lower case") << "deutsch" << int(QLocale::German);
    QTest::newRow("English name") << "German" << int(QLocale::German);
    QTest::newRow("Español") << QString::fromUtf8("Español") << int(QLocale::Spanish);
    // A made-up or empty name finds no language, shown in the table as -1.
    QTest::newRow("made up") << "Klingonisch" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestWindows::languagesAreFoundByTheirOwnNames()
{
    QFETCH(QString, name);
    QFETCH(int, language);
    const std::optional<QLocale::Language> found = languageOfName(name);
    // An empty optional becomes -1, so found and missing cases compare in one integer column.
    QCOMPARE(found ? int(*found) : -1, language);
}

SINTARO_TEST_MAIN(TestWindows)
#include "test_windows.moc"
