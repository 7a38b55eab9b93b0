// The software options dialog, driven through its controls under the
// offscreen platform, with real language files and pictures in a
// temporary installation and a real local HTTP server.
#include "LocalHttpServer.h"
#include "RecordingMessages.h"
#include "TestSupport.h"

#include "widgets/Browser.h"
#include "widgets/Widgets.h"
#include "options/USoftOptions.h"
#include "options/VersionCheck.h"
#include "state/AppState.h"
#include "state/Settings.h"
#include "text/LanguageFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace sintaro;
using testsupport::LocalHttpServer;
using testsupport::RecordingMessages;

namespace {

// Folder of the language files and pictures shipped with the sources, formed by joining the
// SINTARO_SOURCE_DIR string literal at compile time; shipLanguage copies single files from here
// into the temporary installation, and screenshots copies all of them.
const QString kShipped = QStringLiteral(SINTARO_SOURCE_DIR "/resources/languages");

// Writes a solid 48x32 BMP in one colour. The flag tests read back the centre pixel and the 48x32
// size, so both the size and the plain fill matter. A failed save records a failure and returns
// from this helper only, so the calling test carries on to its own checks.
void writeFlag(const QString &path, QColor colour)
{
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "BMP"));
}

// Clicks the box itself: a wide check box reacts only near its mark and caption.
void clickBox(QCheckBox *box)
{
    // x = 8 lands on the mark at the left edge and y is the vertical middle; for a box 30 pixels
    // high the click goes to (8, 15) whatever the box's width.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// Samples the centre pixel of the label's pixmap. An empty pixmap gives an invalid QColor, which
// matches the invalid colour the flag rows use for "no picture".
QColor shownColour(const QLabel *picture)
{
    const QImage image = picture->pixmap().toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

// Each private slot is one test, with init run before it and cleanup after it; a slot ending in
// _data supplies the rows for the test of the same name.
class TestOptionsDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pagesButtonsAndSlots_data();
    void pagesButtonsAndSlots();
    void lowerCaseNamesSortAmongOthers();
    void readOnlyLanguageFilesAreLeftOut_data();
    void readOnlyLanguageFilesAreLeftOut();
    void flagPictures_data();
    void flagPictures();
    void chooseThenCancelKeepsWindowsInChosenLanguage();
    void chooseAndAnswerNo();
    void chooseThenOkSetsLanguage();
    void chooseLanguageWhoseFileWentAway();
    void enableRule_data();
    void enableRule();
    void okSavesFlags();
    void eachShowingStartsFromSavedValues();
    void checkUpdateButton_data();
    void checkUpdateButton();
    void checkDoesNotFreezeTheWindow();
    void screenshots();

private:
    // Language_Path comes from setProgramPath in init, so it always lies inside this test's
    // temporary folder.
    QString languagePath() const { return appState().Language_Path; }
    // The default content gives the file one text entry. The .lng suffix is added here; the
    // dialog's list keeps the suffix, while the slot labels show the bare name.
    void addLanguage(const QString &name, const QByteArray &content = "STR0300 = x\r\n")
    {
        testsupport::writeAll(languagePath() + QLatin1Char('/') + name + QStringLiteral(".lng"), content);
    }
    // QFile::copy does not overwrite an existing file, so each shipped file can be copied only
    // once per test.
    void shipLanguage(const QString &fileName)
    {
        QVERIFY(QFile::copy(kShipped + QLatin1Char('/') + fileName, languagePath() + QLatin1Char('/') + fileName));
    }

    // Owned here and deleted in cleanup, which removes the folder and every language file and
    // picture written into it.
    QTemporaryDir *m_dir = nullptr;
    // Made anew in init, after the state is reset, and deleted in cleanup.
    TFSoftOptions *m_dialog = nullptr;
};

// Resets the shared state so no test sees values left by the one before. It points the program
// path at a new, empty temporary folder and creates the dialog last, because the dialog reads this
// state.
void TestOptionsDialog::init()
{
    m_dir = new QTemporaryDir;
    AppState &s = appState();
    s = AppState{};
    s.setProgramPath(m_dir->path());
    // The language folder must exist before any test writes into it. mkdir fails on an existing
    // folder, which a fresh temporary folder rules out.
    QVERIFY(QDir().mkdir(s.Language_Path));
    s.SW_Code = fixedCode();
    s.Lang_Name = QStringLiteral("English");
    // Loads the built-in English texts, such as "Software Options" for text 300. Tests compare
    // against these texts whenever no language file has been loaded.
    s.Text.Load_Default_Texts();
    m_dialog = new TFSoftOptions;
}

// The dialog is deleted before the folder. The browser hook is cleared because checkUpdateButton
// installs a lambda that captures a list local to that test, and that list no longer exists once
// the test returns.
void TestOptionsDialog::cleanup()
{
    delete m_dialog;
    m_dialog = nullptr;
    delete m_dir;
    m_dir = nullptr;
    setBrowserOpener({});
}

// Each page holds six slots. For example, seven files fill 6 + 1 slots over two pages, thirteen
// fill 6, 6 and 1 over three pages, and zero files still show page 1 with a total of 0.
void TestOptionsDialog::pagesButtonsAndSlots_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QStringList>("pageLines"); // page line of page 1, 2, ... as Next is clicked
    QTest::addColumn<QList<int>>("slotsShown");  // per page
    QTest::newRow("seven") << 7 << QStringList{QStringLiteral("Page 1 / 2"), QStringLiteral("Page 2 / 2")}
                           << QList<int>{6, 1};
    QTest::newRow("six") << 6 << QStringList{QStringLiteral("Page 1 / 1")} << QList<int>{6};
    QTest::newRow("zero") << 0 << QStringList{QStringLiteral("Page 1 / 0")} << QList<int>{0};
    QTest::newRow("thirteen") << 13
                              << QStringList{QStringLiteral("Page 1 / 3"), QStringLiteral("Page 2 / 3"),
                                             QStringLiteral("Page 3 / 3")}
                              << QList<int>{6, 6, 1};
}

void TestOptionsDialog::pagesButtonsAndSlots()
{
    QFETCH(int, files);
    QFETCH(QStringList, pageLines);
    QFETCH(QList<int>, slotsShown);
    RecordingMessages messages;
    QStringList names;
    for (int i = 0; i < files; ++i) {
        // Zero-padding to two digits (Lang00 … Lang12) makes the sorted order equal the creation
        // order, so names[(page - 1) * 6 + j - 1] predicts each slot. Without padding, "Lang10"
        // would sort before "Lang2".
        names.append(QStringLiteral("Lang%1").arg(i, 2, 10, QLatin1Char('0')));
        addLanguage(names.last());
    }
    // With a default picture present, every shown name also shows a picture, so the picture labels
    // follow the same count as the name labels.
    writeFlag(languagePath() + QStringLiteral("/DefaultFlag.bmp"), Qt::blue);
    m_dialog->show();
    QCOMPARE(m_dialog->SL_Languages.size(), files);
    const int pages = int(pageLines.size());
    // Prev shows from page 2 onward; Next shows only before the last page and never when there are
    // no files. For thirteen files, page 3 slot 1 holds names[12], which is Lang12, and slots 2 to
    // 6 are hidden.
    auto checkPage = [&](int page) {
        QCOMPARE(m_dialog->Show_Page, page);
        QCOMPARE(m_dialog->L_Page_Lang->text(), pageLines[page - 1]);
        QCOMPARE(m_dialog->Btn_Prev->isVisible(), page > 1);
        QCOMPARE(m_dialog->Btn_Next->isVisible(), page < pages && files > 0);
        const int k = slotsShown[page - 1];
        for (int j = 1; j <= TFSoftOptions::kSlots; ++j) {
            QCOMPARE(m_dialog->L_L[j]->isVisible(), j <= k);
            QCOMPARE(m_dialog->I_L[j]->isVisible(), j <= k);
            if (j <= k)
                QCOMPARE(m_dialog->L_L[j]->text(), names[(page - 1) * 6 + j - 1]);
        }
    };
    checkPage(1);
    // Walks forward to the last page and then back to page 1, checking every page in both
    // directions.
    for (int page = 2; page <= pages; ++page) {
        QTest::mouseClick(m_dialog->Btn_Next, Qt::LeftButton);
        checkPage(page);
    }
    for (int page = pages - 1; page >= 1; --page) {
        QTest::mouseClick(m_dialog->Btn_Prev, Qt::LeftButton);
        checkPage(page);
    }
    // Nothing happens past either end, even when the handler runs directly.
    QMetaObject::invokeMethod(m_dialog, "Btn_NextClick");
    checkPage(1);
    // Paging changes neither the selected language nor its label.
    QCOMPARE(m_dialog->L_Sel_Lang->text(), QStringLiteral("Selected Language : English"));
    // Paging must not open any message box.
    QVERIFY(messages.kinds.isEmpty());
}

void TestOptionsDialog::lowerCaseNamesSortAmongOthers()
{
    // Seven names, so the last one in case-blind order, Zulu, falls to page 2. A byte-wise sort
    // would put every capitalised name before the lower-case ones.
    for (const char *name : {"italiano", "English", "deutsch", "Zulu", "alpha", "Beta", "castellano"})
        addLanguage(QString::fromLatin1(name));
    m_dialog->show();
    QStringList shown;
    for (int j = 1; j <= 6; ++j)
        shown << m_dialog->L_L[j]->text();
    QCOMPARE(shown, (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("castellano"),
                                 QStringLiteral("deutsch"), QStringLiteral("English"), QStringLiteral("italiano")}));
    QTest::mouseClick(m_dialog->Btn_Next, Qt::LeftButton);
    QCOMPARE(m_dialog->L_L[1]->text(), QStringLiteral("Zulu"));
}

// A language file without any write permission bit is read-only and is not
// offered, also when the administrator (who may write anyway) looks.
void TestOptionsDialog::readOnlyLanguageFilesAreLeftOut_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("offered");
    // A file is offered when any write bit is set for owner, group or others. For example, 0464 is
    // kept because only the group may write, while 0444 and 0400 have no write bit and are left
    // out.
    QTest::newRow("rw-r--r--") << 0644 << true;
    QTest::newRow("rw-------") << 0600 << true;
    QTest::newRow("r--rw-r--") << 0464 << true;
    QTest::newRow("r--r--rw-") << 0446 << true;
    QTest::newRow("r--r--r--") << 0444 << false;
    QTest::newRow("r--------") << 0400 << false;
}

void TestOptionsDialog::readOnlyLanguageFilesAreLeftOut()
{
    QFETCH(int, mode);
    QFETCH(bool, offered);
    addLanguage(QStringLiteral("Deutsch"));
    addLanguage(QStringLiteral("English"));
    const QString path = languagePath() + QStringLiteral("/Deutsch.lng");
    // Only Deutsch changes mode. English stays writable, so the list never becomes empty and the
    // page line stays "Page 1 / 1".
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    m_dialog->show();
    // The list holds the file names with their suffix, in sorted order.
    const QStringList expected = offered ? QStringList{QStringLiteral("Deutsch.lng"), QStringLiteral("English.lng")}
                                         : QStringList{QStringLiteral("English.lng")};
    QCOMPARE(m_dialog->SL_Languages, expected);
    QCOMPARE(m_dialog->L_L[1]->text(), offered ? QStringLiteral("Deutsch") : QStringLiteral("English"));
    QCOMPARE(m_dialog->L_L[2]->isVisible(), offered);
    QCOMPARE(m_dialog->L_Page_Lang->text(), QStringLiteral("Page 1 / 1"));
}

// What the first slot ("Aaa") shows, and that the second slot ("Bbb", with
// its own good picture) is filled whatever happened in the first.
void TestOptionsDialog::flagPictures_data()
{
    // "good" writes a red picture, "broken" writes a file with a BMP-like start but no picture in
    // it, and "folder" puts a directory where the picture would be.
    QTest::addColumn<QString>("own");     // "", "good", "broken", "folder"
    QTest::addColumn<bool>("withDefault");
    QTest::addColumn<QColor>("expected"); // invalid: no picture
    QTest::newRow("own picture") << QStringLiteral("good") << true << QColor(Qt::red);
    QTest::newRow("own picture, no default") << QStringLiteral("good") << false << QColor(Qt::red);
    QTest::newRow("default picture") << QString() << true << QColor(Qt::blue);
    QTest::newRow("neither: name only") << QString() << false << QColor();
    // An unreadable own picture shows nothing, even when the default picture exists, so the
    // default is not a fallback for a broken own file.
    QTest::newRow("unreadable own picture") << QStringLiteral("broken") << false << QColor();
    QTest::newRow("unreadable own picture, default present") << QStringLiteral("broken") << true << QColor();
    QTest::newRow("own picture is a folder") << QStringLiteral("folder") << false << QColor();
}

void TestOptionsDialog::flagPictures()
{
    QFETCH(QString, own);
    QFETCH(bool, withDefault);
    QFETCH(QColor, expected);
    RecordingMessages messages;
    addLanguage(QStringLiteral("Aaa"));
    addLanguage(QStringLiteral("Bbb"));
    // A language's own picture is looked up beside its .lng file under the same base name.
    const QString ownPath = languagePath() + QStringLiteral("/Aaa.bmp");
    if (own == QLatin1String("good"))
        writeFlag(ownPath, Qt::red);
    else if (own == QLatin1String("broken"))
        testsupport::writeAll(ownPath, QByteArray("BM this is not a picture"));
    else if (own == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(ownPath));
    if (withDefault)
        writeFlag(languagePath() + QStringLiteral("/DefaultFlag.bmp"), Qt::blue);
    // Bbb always has a good green picture, so slot 2 shows whether a failure in slot 1 stops the
    // filling of later slots.
    writeFlag(languagePath() + QStringLiteral("/Bbb.bmp"), Qt::green);

    m_dialog->show();
    QCOMPARE(m_dialog->L_L[1]->text(), QStringLiteral("Aaa"));
    QVERIFY(m_dialog->L_L[1]->isVisible());
    // The picture label is visible only in the rows that expect a colour.
    QCOMPARE(m_dialog->I_L[1]->isVisible(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(shownColour(m_dialog->I_L[1]), expected);
    QVERIFY(m_dialog->I_L[2]->isVisible());
    QCOMPARE(shownColour(m_dialog->I_L[2]), QColor(Qt::green));
    // The pixmap keeps the 48x32 size that writeFlag gave it.
    QCOMPARE(m_dialog->I_L[2]->pixmap().size(), QSize(48, 32));
    // On failure, prints the recorded message texts. Broken or missing pictures must not raise any
    // message box.
    QVERIFY2(messages.kinds.isEmpty(), qPrintable(messages.texts.join(QLatin1Char('|'))));
}

void TestOptionsDialog::chooseThenCancelKeepsWindowsInChosenLanguage()
{
    RecordingMessages messages;
    shipLanguage(QStringLiteral("English.lng"));
    shipLanguage(QStringLiteral("Italiano.lng"));
    // Another window of the program, as the main window's Change_Language would refresh it.
    QLabel otherWindow;
    // The label takes text 13 from the shared state now, and again on each languageChanged signal,
    // counting the signals. This lets the test see whether another window follows a change.
    otherWindow.setText(appState().text(13));
    int changes = 0;
    connect(m_dialog, &TFSoftOptions::languageChanged, &otherWindow, [&] {
        ++changes;
        otherWindow.setText(appState().text(13));
    });

    m_dialog->show();
    QCOMPARE(m_dialog->L_L[2]->text(), QStringLiteral("Italiano"));
    // No answers are queued, and the checks below show the confirmation then counts as yes.
    QTest::mouseClick(m_dialog->L_L[2], Qt::LeftButton);

    QCOMPARE(messages.kinds, QStringList{QStringLiteral("confirm")});
    QCOMPARE(messages.texts.first(), QStringLiteral("Do you want to change the Language from English to Italiano?"));
    // One confirmed change emits exactly one languageChanged signal.
    QCOMPARE(changes, 1);
    // The shared texts switch to Italian at once, while Lang_Name keeps the saved language.
    QCOMPARE(appState().text(300), QStringLiteral("Opzioni del software"));
    QCOMPARE(otherWindow.text(), QStringLiteral("Opzioni"));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Opzioni del software"));
    QCOMPARE(m_dialog->Btn_Cancel->text(), QStringLiteral("Annulla"));
    QCOMPARE(m_dialog->PC_Options->tabText(0), QStringLiteral("Lingua"));
    QCOMPARE(m_dialog->L_Sel_Lang->text(), QStringLiteral("Lingua selezionata : Italiano"));
    QCOMPARE(m_dialog->L_Page_Lang->text(), QStringLiteral("Pagina 1 / 1"));
    QCOMPARE(m_dialog->Language_In_Use, QStringLiteral("Italiano"));
    QCOMPARE(appState().Lang_Name, QStringLiteral("English")); // only OK changes it

    // The next question is asked in the chosen language, from the chosen one.
    messages.answers = {false};
    // The answer is now no, so this second choice only shows the question and changes nothing.
    QTest::mouseClick(m_dialog->L_L[1], Qt::LeftButton);
    QCOMPARE(messages.texts.last(), QStringLiteral("Vuoi cambiare la lingua da Italiano a English?"));

    // Cancel rejects the dialog and keeps Lang_Name, but it does not reload the earlier texts.
    QTest::mouseClick(m_dialog->Btn_Cancel, Qt::LeftButton);
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(appState().Lang_Name, QStringLiteral("English"));
    QCOMPARE(appState().text(300), QStringLiteral("Opzioni del software")); // windows stay Italian
    QCOMPARE(otherWindow.text(), QStringLiteral("Opzioni"));

    // The settings keep the old language: a new start is English again.
    QString error;
    // Saves the settings and reads them into a separate AppState with the same program path, which
    // shows what a new start of the program would load.
    QVERIFY2(Save_Setting(appState(), &error), qPrintable(error));
    AppState restarted;
    restarted.setProgramPath(m_dir->path());
    QVERIFY(readSettings(restarted, &error));
    QCOMPARE(restarted.Lang_Name, QStringLiteral("English"));
    // Load_Language returns the name of the language it loaded, here English from the saved
    // setting.
    QCOMPARE(Load_Language(restarted.Text, restarted.Language_Path, restarted.Lang_Name), QStringLiteral("English"));
    QCOMPARE(restarted.text(300), QStringLiteral("Software Options"));

    // The next showing starts from the saved language, in the texts in use.
    m_dialog->show();
    // Language_In_Use is reset to the saved English, while the labels still use the Italian texts
    // in effect, hence "Lingua selezionata".
    QCOMPARE(m_dialog->Language_In_Use, QStringLiteral("English"));
    QCOMPARE(m_dialog->L_Sel_Lang->text(), QStringLiteral("Lingua selezionata : English"));
}

void TestOptionsDialog::chooseAndAnswerNo()
{
    RecordingMessages messages;
    messages.answers = {false};
    shipLanguage(QStringLiteral("Italiano.lng"));
    QSignalSpy changed(m_dialog, &TFSoftOptions::languageChanged);
    // The picture makes I_L[1] visible, so the click reaches it.
    writeFlag(languagePath() + QStringLiteral("/Italiano.bmp"), Qt::green);
    m_dialog->show();
    QTest::mouseClick(m_dialog->I_L[1], Qt::LeftButton); // the picture answers like the name
    QCOMPARE(messages.kinds, QStringList{QStringLiteral("confirm")});
    // Answering no emits no signal and leaves both the texts and the selected language unchanged.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(appState().text(300), QStringLiteral("Software Options"));
    QCOMPARE(m_dialog->Language_In_Use, QStringLiteral("English"));
    QCOMPARE(m_dialog->L_Sel_Lang->text(), QStringLiteral("Selected Language : English"));
}

void TestOptionsDialog::chooseThenOkSetsLanguage()
{
    RecordingMessages messages;
    shipLanguage(QStringLiteral("English.lng"));
    shipLanguage(QStringLiteral("Italiano.lng"));
    for (int i = 0; i < 6; ++i)
        addLanguage(QStringLiteral("Zz%1").arg(i)); // Italiano on page 1, the last of these on page 2
    // The Deutsch file defines only texts 300 and 305. The page line below comes out as "Seite 1 /
    // 2", which shows that text 305 supplies the word in front of the numbers.
    addLanguage(QStringLiteral("Deutsch"), QByteArray("STR0300 = Software-Optionen\r\nSTR0305 = \xC2\xB6Seite \xC2\xB6\r\n"));
    m_dialog->show();
    // Nine files sort as Deutsch, English, Italiano, Zz0, Zz1, Zz2 on page 1 and Zz3, Zz4, Zz5 on
    // page 2.
    QCOMPARE(m_dialog->L_L[2]->text(), QStringLiteral("English"));
    QTest::mouseClick(m_dialog->Btn_Next, Qt::LeftButton);
    QCOMPARE(m_dialog->L_L[1]->text(), QStringLiteral("Zz3"));
    QTest::mouseClick(m_dialog->Btn_Prev, Qt::LeftButton);
    QCOMPARE(m_dialog->L_L[1]->text(), QStringLiteral("Deutsch"));
    QTest::mouseClick(m_dialog->L_L[1], Qt::LeftButton);
    QCOMPARE(appState().text(300), QStringLiteral("Software-Optionen"));
    QCOMPARE(m_dialog->L_Page_Lang->text(), QStringLiteral("Seite 1 / 2"));
    QCOMPARE(messages.texts.last(), QStringLiteral("Do you want to change the Language from English to Deutsch?"));
    // OK accepts the dialog and stores the chosen language as Lang_Name.
    QTest::mouseClick(m_dialog->Btn_OK, Qt::LeftButton);
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QCOMPARE(appState().Lang_Name, QStringLiteral("Deutsch"));
}

// The list was made when the dialog opened; the file is gone by the click.
void TestOptionsDialog::chooseLanguageWhoseFileWentAway()
{
    RecordingMessages messages;
    shipLanguage(QStringLiteral("English.lng"));
    shipLanguage(QStringLiteral("Italiano.lng"));
    m_dialog->show();
    QVERIFY(QFile::remove(languagePath() + QStringLiteral("/Italiano.lng")));
    // The confirmation is still asked, but the load finds no file, and no further message follows.
    QTest::mouseClick(m_dialog->L_L[2], Qt::LeftButton);
    QCOMPARE(messages.kinds, QStringList{QStringLiteral("confirm")});
    QCOMPARE(m_dialog->Language_In_Use, QStringLiteral("English")); // what is really in effect
    QCOMPARE(m_dialog->L_Sel_Lang->text(), QStringLiteral("Selected Language : English"));
    QCOMPARE(appState().text(300), QStringLiteral("Software Options"));
    // OK stores what is really in effect, so Lang_Name stays English.
    QTest::mouseClick(m_dialog->Btn_OK, Qt::LeftButton);
    QCOMPARE(appState().Lang_Name, QStringLiteral("English"));
}

void TestOptionsDialog::enableRule_data()
{
    // Covers the four start combinations of the connection and periodic-check settings.
    QTest::addColumn<bool>("internet");
    QTest::addColumn<bool>("periodic");
    QTest::newRow("both off") << false << false;
    QTest::newRow("internet only") << true << false;
    QTest::newRow("periodic only") << false << true;
    QTest::newRow("both on") << true << true;
}

void TestOptionsDialog::enableRule()
{
    QFETCH(bool, internet);
    QFETCH(bool, periodic);
    appState().En_Internet = internet;
    appState().En_Update_Check = periodic;
    m_dialog->show();
    m_dialog->PC_Options->setCurrentWidget(m_dialog->TS_Con_Options);
    QCheckBox *con = m_dialog->CB_En_Con;
    QCheckBox *upd = m_dialog->CB_Update;
    QPushButton *check = m_dialog->Btn_Check_Update;
    // The periodic box is enabled exactly when the connection box is checked. The check button is
    // enabled only when the periodic box is both enabled and checked.
    auto expectRule = [&] {
        QCOMPARE(upd->isEnabled(), con->isChecked());
        QCOMPARE(check->isEnabled(), upd->isEnabled() && upd->isChecked());
    };
    QCOMPARE(con->isChecked(), internet);
    QCOMPARE(upd->isChecked(), periodic);
    expectRule();

    // Switching the connection off and on again keeps the periodic mark.
    clickBox(con);
    QCOMPARE(con->isChecked(), !internet);
    QCOMPARE(upd->isChecked(), periodic);
    expectRule();
    clickBox(con);
    QCOMPARE(upd->isChecked(), periodic);
    expectRule();

    // With the connection allowed, the periodic box alone decides the button.
    if (!con->isChecked())
        clickBox(con);
    clickBox(upd);
    QCOMPARE(upd->isChecked(), !periodic);
    expectRule();
    // With the connection on, the button follows the periodic mark just toggled. For example, the
    // row "internet only" ends with the button enabled.
    QCOMPARE(check->isEnabled(), !periodic);
}

void TestOptionsDialog::okSavesFlags()
{
    appState().En_Internet = true;
    appState().En_Update_Check = false;
    m_dialog->show();
    m_dialog->PC_Options->setCurrentWidget(m_dialog->TS_Con_Options);
    clickBox(m_dialog->CB_Update);   // periodic on
    // The periodic box is disabled here but still marked, and OK still saves that mark.
    clickBox(m_dialog->CB_En_Con);   // internet off: periodic disabled, still marked
    QVERIFY(!m_dialog->CB_Update->isEnabled());
    m_dialog->PC_Options->setCurrentWidget(m_dialog->TS_Soft_Settings);
    // The reset state starts this box unchecked, so one click makes it true.
    clickBox(m_dialog->CB_Soft_Set_Jump_Table);
    QTest::mouseClick(m_dialog->Btn_OK, Qt::LeftButton);
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    const AppState &s = appState();
    QCOMPARE(s.En_Internet, false);
    QCOMPARE(s.En_Update_Check, true); // saved even while disabled
    QCOMPARE(s.En_Jump_Table, true);
    // An untouched box saves its starting value.
    QCOMPARE(s.En_DblClick_AutoSize, false);
    QCOMPARE(s.Lang_Name, QStringLiteral("English"));
}

void TestOptionsDialog::eachShowingStartsFromSavedValues()
{
    AppState &s = appState();
    s.En_Internet = true;
    s.En_Update_Check = true;
    s.En_DblClick_AutoSize = true;
    m_dialog->show();
    // Each showing opens on the language tab, whichever tab was in front before.
    QCOMPARE(m_dialog->PC_Options->currentWidget(), m_dialog->TS_Language);
    QVERIFY(m_dialog->PC_Options->isTabVisible(1));
    QVERIFY(!m_dialog->CB_En_Con->isVisible()); // only the front tab's controls show
    QVERIFY(!m_dialog->CB_Soft_Set_Jump_Table->isVisible());
    QCOMPARE(m_dialog->L_Sel_Lang->text(), QStringLiteral("Selected Language : English"));
    QVERIFY(m_dialog->CB_DoubleClick_Auto_Size->isChecked());
    m_dialog->PC_Options->setCurrentWidget(m_dialog->TS_Soft_Settings);
    clickBox(m_dialog->CB_DoubleClick_Auto_Size);
    m_dialog->PC_Options->setCurrentWidget(m_dialog->TS_Con_Options);
    clickBox(m_dialog->CB_En_Con);
    // Cancel discards the unsaved changes to both boxes.
    QTest::mouseClick(m_dialog->Btn_Cancel, Qt::LeftButton);
    QCOMPARE(s.En_Internet, true);
    QCOMPARE(s.En_DblClick_AutoSize, true);

    m_dialog->show();
    QCOMPARE(m_dialog->PC_Options->currentWidget(), m_dialog->TS_Language);
    // The second showing reloads the saved values, not the ones left on the boxes before Cancel.
    QVERIFY(m_dialog->CB_En_Con->isChecked());
    QVERIFY(m_dialog->CB_Update->isEnabled());
    QVERIFY(m_dialog->CB_DoubleClick_Auto_Size->isChecked());
    QVERIFY(m_dialog->Btn_Check_Update->isEnabled());
    // The update link from an earlier check is hidden again on each showing.
    QVERIFY(!m_dialog->LL_Check_Update->isVisible());
    // The size does not change between showings.
    QCOMPARE(m_dialog->size(), QSize(509, 373));
}

void TestOptionsDialog::checkUpdateButton_data()
{
    // Each reply is the page body the version checker reads. Only the first row is expected to
    // count as newer, and an empty reply means that no server answers at all.
    QTest::addColumn<QByteArray>("reply"); // empty: the server is down
    QTest::addColumn<bool>("newer");
    QTest::newRow("newer") << QByteArray("VER. 2.111") << true;
    QTest::newRow("same") << QByteArray("VER. 2.110") << false;
    QTest::newRow("no version") << QByteArray("VER. 0.000") << false;
    QTest::newRow("server down") << QByteArray() << false;
}

void TestOptionsDialog::checkUpdateButton()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, newer);
    RecordingMessages messages;
    QList<QUrl> opened;
    setBrowserOpener([&](const QUrl &url) { opened.append(url); });
    LocalHttpServer server;
    QString address = server.baseUrl();
    if (reply.isEmpty()) {
        // The probe only borrows a free port and closes when this block ends, so nothing listens
        // at that address and the connection fails.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        address = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    } else {
        // Answers each request with a 200 reply carrying the version line as its body.
        server.setTextReply(reply);
    }
    // The server address must be set before the click, because the checker reads it when the
    // request starts.
    m_dialog->versionChecker()->setServer(address);
    appState().En_Internet = true;
    appState().En_Update_Check = true;
    m_dialog->show();
    m_dialog->PC_Options->setCurrentWidget(m_dialog->TS_Con_Options);
    QVERIFY(!m_dialog->LL_Check_Update->isVisible());
    QTest::mouseClick(m_dialog->Btn_Check_Update, Qt::LeftButton);
    // The check runs asynchronously, so the test waits up to 15 seconds for the link label to
    // appear.
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->LL_Check_Update->isVisible(), 15000);
    // After the answer, or after a failure, the button can be used again, and no message box is
    // shown in either case.
    QVERIFY(m_dialog->Btn_Check_Update->isEnabled());
    QVERIFY(messages.kinds.isEmpty());
    QLabel *link = m_dialog->LL_Check_Update;
    // The download address is built under the server address, so the expected link text and URL
    // depend on the port of the local server.
    const QString download = address + QStringLiteral("/Home/download/download.asp#GW40920");
    if (newer) {
        QCOMPARE(link->textFormat(), Qt::RichText);
        QCOMPARE(link->text(), QStringLiteral("<a href=\"%1\">New Version Available. Click Here for more Details</a>")
                                   .arg(download));
        // Emitting the signal directly stands for a click on the link. The installed opener
        // records the URL instead of starting a browser.
        emit link->linkActivated(download);
        QCOMPARE(opened, QList<QUrl>{QUrl(download)});
    } else {
        // With no newer version the label drops rich text and shows a plain sentence.
        QCOMPARE(link->textFormat(), Qt::PlainText);
        QCOMPARE(link->text(), QStringLiteral("No Update Available"));
    }
}

// The window answers while the server keeps it waiting; closing the
// dialog drops the request.
void TestOptionsDialog::checkDoesNotFreezeTheWindow()
{
    // No response is set, so the server records the request but never answers.
    LocalHttpServer server; // silent
    m_dialog->versionChecker()->setServer(server.baseUrl());
    appState().En_Internet = true;
    appState().En_Update_Check = true;
    m_dialog->show();
    m_dialog->PC_Options->setCurrentWidget(m_dialog->TS_Con_Options);
    QTest::mouseClick(m_dialog->Btn_Check_Update, Qt::LeftButton);
    // The request is still running right after the click, which shows that it does not block the
    // event loop.
    QVERIFY(m_dialog->versionChecker()->isRunning());
    QVERIFY(!m_dialog->Btn_Check_Update->isEnabled()); // no second request meanwhile
    // Waits until the server has recorded exactly one request.
    QTRY_COMPARE(server.requests.size(), 1);
    m_dialog->PC_Options->setCurrentWidget(m_dialog->TS_Soft_Settings);
    // Controls on another tab keep working while the request is pending.
    clickBox(m_dialog->CB_Soft_Set_Jump_Table);
    QVERIFY(m_dialog->CB_Soft_Set_Jump_Table->isChecked());
    QTest::mouseClick(m_dialog->Btn_Cancel, Qt::LeftButton);
    // Cancel stops the pending request.
    QVERIFY(!m_dialog->versionChecker()->isRunning());
    // Whatever the dropped request had queued is delivered now, and must not show the link.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!m_dialog->LL_Check_Update->isVisible());
    m_dialog->show();
    // A new showing enables the button again after the dropped request.
    QVERIFY(m_dialog->Btn_Check_Update->isEnabled());
}

// Pictures of the dialog for a person to look at (set SINTARO_SCREENSHOT_DIR).
void TestOptionsDialog::screenshots()
{
    // Without this variable the test still runs its list checks and then skips the pictures.
    const QString out = qEnvironmentVariable("SINTARO_SCREENSHOT_DIR");
    RecordingMessages messages;
    // Copies every shipped language file and picture into the temporary installation.
    for (const QString &f : QDir(kShipped).entryList({QStringLiteral("*.lng"), QStringLiteral("*.bmp")}))
        shipLanguage(f);
    // Names with non-ASCII letters, taken from UTF-8, test sorting and display on a crowded list.
    for (const char *name : {"Español", "Français", "Nederlands", "Polski", "suomi"})
        addLanguage(QString::fromUtf8(name));
    appState().En_Internet = true;
    m_dialog->show();
    QCOMPARE(m_dialog->SL_Languages.size(), 8);
    // The first slot shows either no picture or one at the full 48-pixel width.
    QVERIFY(!m_dialog->I_L[1]->isVisible() || m_dialog->I_L[1]->pixmap().width() == 48);
    if (out.isEmpty())
        QSKIP("SINTARO_SCREENSHOT_DIR not set");
    QVERIFY(m_dialog->grab().save(out + QStringLiteral("/options-language.png")));
    QTest::mouseClick(m_dialog->Btn_Next, Qt::LeftButton);
    QVERIFY(m_dialog->grab().save(out + QStringLiteral("/options-language-page2.png")));
    QTest::mouseClick(m_dialog->Btn_Prev, Qt::LeftButton);
    QTest::mouseClick(m_dialog->L_L[5], Qt::LeftButton); // Italiano
    QVERIFY(m_dialog->grab().save(out + QStringLiteral("/options-language-italiano.png")));
    m_dialog->PC_Options->setCurrentWidget(m_dialog->TS_Con_Options);
    // Forces the new-version link into view so the connection tab can be photographed without a
    // server.
    m_dialog->LL_Check_Update->setTextFormat(Qt::RichText);
    m_dialog->LL_Check_Update->setText(
        QStringLiteral("<a href=\"x\">%1</a>").arg(appState().text(optionstext::kNewVersion)));
    m_dialog->LL_Check_Update->show();
    QVERIFY(m_dialog->grab().save(out + QStringLiteral("/options-connection.png")));
    m_dialog->PC_Options->setCurrentWidget(m_dialog->TS_Soft_Settings);
    QVERIFY(m_dialog->grab().save(out + QStringLiteral("/options-settings.png")));
}

SINTARO_TEST_MAIN(TestOptionsDialog)
#include "test_options_dialog.moc"
