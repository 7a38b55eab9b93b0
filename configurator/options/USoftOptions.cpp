/*
 * The options dialog: a fixed-size window with three tabs, for choosing the language, for the
 * internet connection and update check, and for two software settings. The constructor builds
 * every widget at fixed pixel positions, and each showing refills them from appState. Languages
 * come from languageFileNames and are shown a page at a time, each slot holding a flag picture and
 * a name. Picking one asks for confirmation, then loads its texts at once so the dialog redraws in
 * that language. Lang_Name and the check boxes go back to appState only on OK, and the background
 * version check is aborted on every show and hide.
 */
#include "USoftOptions.h"

#include "widgets/Browser.h"
#include "common/Messages.h"
#include "widgets/Widgets.h"
#include "options/LanguageList.h"
#include "options/VersionCheck.h"
#include "state/AppState.h"
#include "text/LanguageFile.h"

#include <QCheckBox>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTabWidget>

namespace sintaro {
namespace {

// Side of the square a flag slot takes: a larger picture is scaled down to fit inside it, and a
// smaller one is shown at its own size.
constexpr int kFlagSize = 48;
// Larger pictures are not flags; refusing them keeps a stray photo from
// costing memory.
constexpr int kMaxFlagSide = 4096;

// Pixel positions on the language tab of one slot's flag picture and its name label. kSlotPlaces
// lists them in slot order, three down the left column and then three down the right, and is
// indexed by slot number less one.
struct SlotPlace {
    int pictureLeft, pictureTop, labelLeft, labelTop;
};
constexpr SlotPlace kSlotPlaces[TFSoftOptions::kSlots] = {
    {24, 40, 80, 56},   {26, 94, 80, 110},   {24, 148, 80, 164},
    {254, 40, 310, 56}, {254, 94, 310, 110}, {254, 148, 310, 164},
};

// Draws a filled triangle on a transparent 32x32 pixmap, pointing right for the Next button and
// left for the Prev button.
QIcon arrowIcon(bool right)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.4));
    p.setBrush(QColor(120, 150, 200));
    QPainterPath path;
    if (right) {
        path.moveTo(8, 6);
        path.lineTo(26, 16);
        path.lineTo(8, 26);
    } else {
        path.moveTo(24, 6);
        path.lineTo(6, 16);
        path.lineTo(24, 26);
    }
    path.closeSubpath();
    p.drawPath(path);
    return QIcon(pm);
}

// Only the object name is set here; the caption comes later from Set_Lang, like every other text
// in the dialog.
QCheckBox *makeCheckBox(const QString &objectName, QWidget *parent)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(objectName);
    return box;
}

// The picture at `path` made to fit a slot; a null pixmap when the file
// cannot be read as a picture.
QPixmap readFlag(const QString &path)
{
    // size() reads only the picture's header, so a picture over kMaxFlagSide on either side is
    // refused before it is decoded. When the format gives no size, the result is invalid and the
    // picture is decoded all the same.
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxFlagSide || size.height() > kMaxFlagSide))
        return QPixmap();
    const QImage image = reader.read();
    if (image.isNull())
        return QPixmap();
    QPixmap pm = QPixmap::fromImage(image);
    // Scaling keeps the aspect ratio: a 96x64 picture becomes 48x32, while a 40x30 one is left as
    // it is.
    if (pm.width() > kFlagSize || pm.height() > kFlagSize)
        pm = pm.scaled(kFlagSize, kFlagSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pm;
}

} // namespace

// All widgets are created and wired here, with no texts; Set_Lang at the end gives them their
// captions in the current language.
TFSoftOptions::TFSoftOptions(QWidget *parent)
    : QDialog(parent)
    , m_checker(new VersionChecker(this))
{
    setObjectName(QStringLiteral("FSoftOptions"));
    applyWindowLook(this);
    setFixedSize(509, 373); // single border: not resizable
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    P_Title = new QWidget(this);
    P_Title->setObjectName(QStringLiteral("P_Title"));
    place(P_Title, 0, 0, 509, 64);
    makeHeaderLabels(P_Title, &L_SW_Code, &L_SW_Desc, 509);
    L_SW_Code->setText(appState().SW_Code);

    PC_Options = new QTabWidget(this);
    PC_Options->setObjectName(QStringLiteral("PC_Options"));
    place(PC_Options, 4, 64, 501, 262);
    // The tab pages are created without a parent; addTab below reparents them into the tab widget.
    TS_Language = new QWidget;
    TS_Language->setObjectName(QStringLiteral("TS_Language"));
    TS_Con_Options = new QWidget;
    TS_Con_Options->setObjectName(QStringLiteral("TS_Con_Options"));
    TS_Soft_Settings = new QWidget;
    TS_Soft_Settings->setObjectName(QStringLiteral("TS_Soft_Settings"));
    PC_Options->addTab(TS_Language, QString());
    PC_Options->addTab(TS_Con_Options, QString());
    PC_Options->addTab(TS_Soft_Settings, QString());

    // Language tab.
    L_Sel_Lang = makeLabel(QStringLiteral("L_Sel_Lang"), TS_Language);
    L_Sel_Lang->setFont(windowFont(8, true));
    place(L_Sel_Lang, 12, 10, 470, 20);
    // Slots are numbered from 1 in I_L and L_L. The picture and the label of a slot both go to
    // LangClick, which finds the slot from sender().
    for (int j = 1; j <= kSlots; ++j) {
        const SlotPlace &at = kSlotPlaces[j - 1];
        I_L[j] = new ClickableLabel(QStringLiteral("I_L%1").arg(j), TS_Language);
        I_L[j]->setAlignment(Qt::AlignCenter);
        place(I_L[j], at.pictureLeft, at.pictureTop, kFlagSize, kFlagSize);
        L_L[j] = new ClickableLabel(QStringLiteral("L_L%1").arg(j), TS_Language);
        place(L_L[j], at.labelLeft, at.labelTop, 170, 18);
        connect(I_L[j], &ClickableLabel::clicked, this, &TFSoftOptions::LangClick);
        connect(L_L[j], &ClickableLabel::clicked, this, &TFSoftOptions::LangClick);
    }
    L_Page_Lang = makeLabel(QStringLiteral("L_Page_Lang"), TS_Language);
    place(L_Page_Lang, 220, 212, 150, 18);
    Btn_Prev = new PictureButton(QStringLiteral("Btn_Prev"), Picture::Ok, TS_Language);
    Btn_Prev->setIcon(arrowIcon(false));
    place(Btn_Prev, 12, 204, 110, 28);
    Btn_Next = new PictureButton(QStringLiteral("Btn_Next"), Picture::Ok, TS_Language);
    Btn_Next->setIcon(arrowIcon(true));
    Btn_Next->setLayoutDirection(Qt::RightToLeft); // picture on the right of the caption
    place(Btn_Next, 379, 205, 110, 28);
    // Both page buttons share one slot, which tells them apart by sender().
    connect(Btn_Prev, &QPushButton::clicked, this, &TFSoftOptions::Btn_NextClick);
    connect(Btn_Next, &QPushButton::clicked, this, &TFSoftOptions::Btn_NextClick);

    // Connection tab.
    CB_En_Con = makeCheckBox(QStringLiteral("CB_En_Con"), TS_Con_Options);
    place(CB_En_Con, 16, 16, 470, 20);
    CB_Update = makeCheckBox(QStringLiteral("CB_Update"), TS_Con_Options);
    place(CB_Update, 40, 44, 446, 20);
    Btn_Check_Update = new PictureButton(QStringLiteral("Btn_Check_Update"), Picture::Refresh, TS_Con_Options);
    place(Btn_Check_Update, 16, 84, 240, 32);
    LL_Check_Update = makeLabel(QStringLiteral("LL_Check_Update"), TS_Con_Options);
    // With setOpenExternalLinks false, clicking the link only emits linkActivated;
    // LL_Check_UpdateLinkClick opens it.
    LL_Check_Update->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    LL_Check_Update->setOpenExternalLinks(false);
    place(LL_Check_Update, 16, 128, 470, 20);
    LL_Check_Update->hide();
    for (QCheckBox *box : {CB_En_Con, CB_Update})
        connect(box, &QCheckBox::toggled, this, &TFSoftOptions::Update_CheckBox);
    connect(Btn_Check_Update, &QPushButton::clicked, this, &TFSoftOptions::Btn_Check_UpdateClick);
    connect(LL_Check_Update, &QLabel::linkActivated, this, &TFSoftOptions::LL_Check_UpdateLinkClick);
    connect(m_checker, &VersionChecker::finished, this, &TFSoftOptions::onVersionChecked);

    // Software settings tab.
    CB_Soft_Set_Jump_Table = makeCheckBox(QStringLiteral("CB_Soft_Set_Jump_Table"), TS_Soft_Settings);
    place(CB_Soft_Set_Jump_Table, 16, 16, 470, 20);
    CB_DoubleClick_Auto_Size = makeCheckBox(QStringLiteral("CB_DoubleClick_Auto_Size"), TS_Soft_Settings);
    place(CB_DoubleClick_Auto_Size, 16, 44, 470, 20);
    for (QCheckBox *box : {CB_Soft_Set_Jump_Table, CB_DoubleClick_Auto_Size})
        connect(box, &QCheckBox::toggled, this, &TFSoftOptions::Update_CheckBox);

    P_Buttons = new QWidget(this);
    P_Buttons->setObjectName(QStringLiteral("P_Buttons"));
    place(P_Buttons, 0, 326, 509, 47);
    Btn_OK = new PictureButton(QStringLiteral("Btn_OK"), Picture::Ok, P_Buttons);
    place(Btn_OK, 16, 7, 150, 34);
    Btn_Cancel = new PictureButton(QStringLiteral("Btn_Cancel"), Picture::Cancel, P_Buttons);
    place(Btn_Cancel, 343, 7, 150, 34);
    connect(Btn_OK, &QPushButton::clicked, this, &TFSoftOptions::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Taken from appState before Set_Lang, so the selected-language line shows the right name from
    // the start.
    Language_In_Use = appState().Lang_Name;
    PC_Options->setTabVisible(PC_Options->indexOf(TS_Con_Options), true);
    Set_Lang();
}

TFSoftOptions::~TFSoftOptions() = default;

void TFSoftOptions::Set_Lang()
{
    const AppState &s = appState();
    setWindowTitle(s.text(optionstext::kCaption));
    L_SW_Desc->setText(s.text(optionstext::kDescription));
    PC_Options->setTabText(PC_Options->indexOf(TS_Language), s.text(optionstext::kLanguageTab));
    PC_Options->setTabText(PC_Options->indexOf(TS_Con_Options), s.text(optionstext::kConnectionTab));
    PC_Options->setTabText(PC_Options->indexOf(TS_Soft_Settings), s.text(optionstext::kSettingsTab));
    Btn_Prev->setText(s.text(optionstext::kPrevButton));
    Btn_Next->setText(s.text(optionstext::kNextButton));
    CB_En_Con->setText(s.text(optionstext::kEnableInternet));
    CB_Update->setText(s.text(optionstext::kCheckAtStart));
    Btn_Check_Update->setText(s.text(optionstext::kCheckButton));
    Btn_OK->setText(s.text(optionstext::kOkButton));
    Btn_Cancel->setText(s.text(optionstext::kCancelButton));
    CB_Soft_Set_Jump_Table->setText(s.text(optionstext::kEnterJumps));
    CB_DoubleClick_Auto_Size->setText(s.text(optionstext::kDoubleClickSizes));
    showVariableLines();
}

// The selected language and the page line, in the current language.
void TFSoftOptions::showVariableLines()
{
    const AppState &s = appState();
    L_Sel_Lang->setText(s.text(optionstext::kSelectedLanguage) + Language_In_Use);
    // Until Update_Lang_Page has set m_pageShown, the page line reads page 1 of 1 rather than
    // using Show_Page.
    const int page = m_pageShown ? Show_Page : 1;
    const int pages = m_pageShown ? languagePageCount(int(SL_Languages.size())) : 1;
    L_Page_Lang->setText(s.text(optionstext::kPage) + QString::number(page) + s.text(optionstext::kPageOf)
                         + QString::number(pages));
}

void TFSoftOptions::FormShow()
{
    const AppState &s = appState();
    // A check left running from an earlier showing is dropped, so its answer cannot land in this
    // one.
    m_checker->abort();
    L_SW_Code->setText(s.SW_Code);
    Language_In_Use = s.Lang_Name;
    Create_Lang_List();
    Update_CheckBox();
    LL_Check_Update->hide();
    PC_Options->setCurrentWidget(TS_Language);
    CB_En_Con->setChecked(s.En_Internet);
    CB_Update->setChecked(s.En_Update_Check);
    CB_Soft_Set_Jump_Table->setChecked(s.En_Jump_Table);
    CB_DoubleClick_Auto_Size->setChecked(s.En_DblClick_AutoSize);
    // This call, made after the boxes are loaded from appState, makes the enabled states follow
    // the loaded values. It is needed even when setChecked changed nothing and so emitted no
    // toggled.
    Update_CheckBox();
}

void TFSoftOptions::Create_Lang_List()
{
    // The folder is read again on each showing, so files added or removed since the last showing
    // appear or vanish. The list always starts from page 1.
    SL_Languages = languageFileNames(appState().Language_Path);
    Show_Page = 1;
    Update_Lang_Page(Show_Page);
}

void TFSoftOptions::Update_Lang_Page(int Num_Page)
{
    // For example, with 14 languages there are (14+5)/6 = 3 pages; page 3 shows clamp(14-12, 0, 6)
    // = 2 of them, and every slot after the second is hidden.
    const int n = int(SL_Languages.size());
    const int pages = languagePageCount(n);
    m_pageShown = true;
    Show_Page = Num_Page;
    showVariableLines();
    // Prev is hidden only on page 1.
    Btn_Prev->setVisible(Num_Page != 1);
    // Hidden whenever there is no next page, also with no languages at all
    // (page 1 of 0), where it could do nothing.
    Btn_Next->setVisible(Num_Page < pages);
    const int k = languagesOnPage(n, Num_Page);
    for (int j = 1; j <= kSlots; ++j) {
        if (j > k) {
            I_L[j]->hide();
            L_L[j]->hide();
            continue;
        }
        // The list entry for slot j of page Num_Page: the slots of the earlier pages come first,
        // and slots count from 1.
        const QString name = languageNameOf(SL_Languages.at((Num_Page - 1) * kSlots + j - 1));
        L_L[j]->setText(name);
        L_L[j]->show();
        showFlag(j, name);
    }
}

// A picture that is missing or cannot be read leaves the slot with its
// name only; the other slots are filled all the same.
void TFSoftOptions::showFlag(int slot, const QString &name)
{
    const QString path = flagPicturePath(appState().Language_Path, name);
    // An empty path means neither "<name>.bmp" nor DefaultFlag.bmp exists, so nothing is read.
    const QPixmap picture = path.isEmpty() ? QPixmap() : readFlag(path);
    if (picture.isNull()) {
        I_L[slot]->clear();
        I_L[slot]->hide();
        return;
    }
    I_L[slot]->setPixmap(picture);
    I_L[slot]->show();
}

// Next moves on only while a further page exists, and Prev goes back only above page 1. The page
// is redrawn either way.
void TFSoftOptions::Btn_NextClick()
{
    const int pages = languagePageCount(int(SL_Languages.size()));
    if (sender() == Btn_Next) {
        if (pages >= Show_Page + 1)
            ++Show_Page;
    } else if (sender() == Btn_Prev) {
        if (Show_Page > 1)
            --Show_Page;
    }
    Update_Lang_Page(Show_Page);
}

void TFSoftOptions::LangClick()
{
    for (int j = 1; j <= kSlots; ++j) {
        if (sender() == I_L[j] || sender() == L_L[j]) {
            chooseLanguage(j);
            return;
        }
    }
}

void TFSoftOptions::chooseLanguage(int slot)
{
    // Hidden slots cannot be clicked, but an entry past the list's end is ignored all the same.
    const int entry = (Show_Page - 1) * kSlots + slot - 1;
    if (entry < 0 || entry >= SL_Languages.size())
        return;
    const QString newName = languageNameOf(SL_Languages.at(entry));
    AppState &s = appState();
    const QString question = s.text(optionstext::kChangeLanguage) + Language_In_Use
                             + s.text(optionstext::kChangeLanguageTo) + newName
                             + s.text(optionstext::kChangeLanguageEnd);
    // If the user declines, nothing changes.
    if (!messages().confirm(question))
        return;
    // Lang_Name itself changes only on OK; the catalogue changes now.
    const QString saved = s.Lang_Name;
    s.Lang_Name = newName;
    const QString inEffect = Load_Language(s.Text, s.Language_Path, s.Lang_Name);
    s.Lang_Name = saved;
    // A file that went away since the list was made falls back to English:
    // show and keep the language that is really in effect.
    Language_In_Use = inEffect;
    // The signal lets other windows take the new texts; Set_Lang re-texts this dialog.
    emit languageChanged();
    Set_Lang();
}

void TFSoftOptions::Update_CheckBox()
{
    // The start-up check can be set only with the internet enabled. The check button also needs it
    // ticked and no check under way.
    CB_Update->setEnabled(CB_En_Con->isChecked());
    Btn_Check_Update->setEnabled(CB_Update->isEnabled() && CB_Update->isChecked() && !m_checker->isRunning());
}

void TFSoftOptions::Btn_Check_UpdateClick()
{
    // A click while a check is running is ignored, so only one request is ever out.
    if (m_checker->isRunning())
        return;
    LL_Check_Update->hide();
    m_checker->start();
    // The window stays usable while the server is asked; a second request
    // waits until this one has ended.
    Update_CheckBox();
}

void TFSoftOptions::onVersionChecked(bool newer, const QString &linkUrl)
{
    const AppState &s = appState();
    // Only a newer version gives rich text, as a link; otherwise plain text is used, so the
    // message is never read as markup.
    if (newer) {
        LL_Check_Update->setTextFormat(Qt::RichText);
        LL_Check_Update->setText(updateLinkHtml(linkUrl, s.text(optionstext::kNewVersion)));
    } else {
        LL_Check_Update->setTextFormat(Qt::PlainText);
        LL_Check_Update->setText(s.text(optionstext::kNoUpdate));
    }
    LL_Check_Update->show();
    Update_CheckBox();
}

void TFSoftOptions::LL_Check_UpdateLinkClick(const QString &link)
{
    // Only the download page is ever shown as a link here.
    if (!link.isEmpty())
        openInBrowser(QUrl(link));
}

void TFSoftOptions::Btn_OKClick()
{
    // Everything is written back here only; Cancel goes to reject and writes nothing.
    AppState &s = appState();
    s.Lang_Name = Language_In_Use;
    s.En_Internet = CB_En_Con->isChecked();
    s.En_Update_Check = CB_Update->isChecked(); // also while it is disabled
    s.En_Jump_Table = CB_Soft_Set_Jump_Table->isChecked();
    s.En_DblClick_AutoSize = CB_DoubleClick_Auto_Size->isChecked();
    accept();
}

void TFSoftOptions::showEvent(QShowEvent *event)
{
    // The dialog is filled before the base class shows it, so it never appears with stale
    // contents.
    FormShow();
    centreOnScreen(this);
    QDialog::showEvent(event);
}

void TFSoftOptions::hideEvent(QHideEvent *event)
{
    // A check still running belongs to this showing only.
    m_checker->abort();
    Update_CheckBox();
    QDialog::hideEvent(event);
}

} // namespace sintaro
