/*
 * The Modbus access-rule editor: read and write rule grids made by RuleTableEditor, a
 * process-image map tab, the Line tab and the trial panel with Try and Find Slaves, all in one
 * dialog. FormShow must run before each showing: it reads the project's parameters and the SDO
 * file, fills the grids and keeps a copy of the loaded tables, which hasUnsavedChanges compares
 * against. OK checks the tables, asks when read rules share input bytes, saves the SDO file and
 * only then accepts; Cancel goes through the unsaved-changes question. Cell edits rebuild the map
 * through a zero-interval timer and tell the trial panel the tables changed, and endPortWork stops
 * the trial.
 */
#include "USetAccess.h"

#include "access_rules/RuleCheck.h"
#include "access_rules/RuleListDialogs.h"
#include "access_rules/RuleTableEditor.h"
#include "access_rules/TrialPanel.h"
#include "access_rules/UFindSlaves.h"
#include "common/Messages.h"
#include "process_image/ProcessImageView.h"
#include "state/AppState.h"
#include "text/RuleTableTexts.h"
#include "widgets/SerialPortList.h"
#include "widgets/UnsavedChanges.h"
#include "widgets/Widgets.h"

#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace sintaro {
namespace {

// The question on OK while read rules share input bytes: what is in
// conflict (the first few), then whether to save all the same.
QString conflictQuestion(const ProcessImageMap &map, const TextCatalogue &texts)
{
    // At most eight conflicts are listed; with 11 conflicts the text has eight conflict lines and
    // then one line holding only an ellipsis.
    constexpr int kShown = 8;
    QStringList lines;
    const QList<MapConflict> &conflicts = map.input.conflicts;
    for (int i = 0; i < conflicts.size() && i < kShown; ++i)
        lines << conflictText(map.input, conflicts[i], texts);
    if (conflicts.size() > kShown)
        lines << QStringLiteral("\u2026");
    // The message is the question, a blank line, the conflict lines, a blank line and the
    // save-anyway text.
    return texts.text(maptext::kConflictQuestion) + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'))
           + QStringLiteral("\n\n") + texts.text(maptext::kSaveAnyway);
}

} // namespace

// Widgets are built top to bottom. The order matters for the tabs: Read and Write are tabs 0 and
// 1, attachProcessImageView adds the map as tab 2 before the Line tab is added, and Set_Lang names
// tabs 0 to 2 by those fixed indices.
TFSetAccess::TFSetAccess(QWidget *parent)
    : PortDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                             | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FSetAccess"));
    applyWindowLook(this);
    resize(1070, 337);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    P_Title = new QWidget(this);
    P_Title->setObjectName(QStringLiteral("P_Title"));
    P_Title->setFixedHeight(69);
    makeHeaderLabels(P_Title, &L_SW_Code, &L_SW_Desc, 1070);
    L_SW_Code->setText(appState().SW_Code);
    layout->addWidget(P_Title);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TS_Modbus_Read = new QWidget;
    TS_Modbus_Read->setObjectName(QStringLiteral("TS_Modbus_Read"));
    TS_Modbus_Write = new QWidget;
    TS_Modbus_Write->setObjectName(QStringLiteral("TS_Modbus_Write"));
    PageControl1->addTab(TS_Modbus_Read, QString());
    PageControl1->addTab(TS_Modbus_Write, QString());
    m_tableEditor = new RuleTableEditor(this, Hint_Modbus_Set_Access_Read, Hint_Modbus_Set_Access_Write);
    ACG_Modbus_Read = m_tableEditor->makeGrid(RuleTableKind::Read, TS_Modbus_Read, QStringLiteral("ACG_Modbus_Read"));
    ACG_Modbus_Write =
        m_tableEditor->makeGrid(RuleTableKind::Write, TS_Modbus_Write, QStringLiteral("ACG_Modbus_Write"));
    layout->addWidget(PageControl1, 1);

    P_Button = new QWidget(this);
    P_Button->setObjectName(QStringLiteral("P_Button"));
    P_Button->setFixedHeight(40);
    Btn_OK = new PictureButton(QStringLiteral("Btn_OK"), Picture::Ok, P_Button);
    Btn_Cancel = new PictureButton(QStringLiteral("Btn_Cancel"), Picture::Cancel, P_Button);
    Btn_DelRow = new PictureButton(QStringLiteral("Btn_DelRow"), Picture::Delete, P_Button);
    Btn_InsRow = new PictureButton(QStringLiteral("Btn_InsRow"), Picture::Insert, P_Button);
    Btn_CopyRow = new PictureButton(QStringLiteral("Btn_CopyRow"), Picture::Copy, P_Button);
    Btn_PasteRow = new PictureButton(QStringLiteral("Btn_PasteRow"), Picture::Paste, P_Button);
    // Buttons are 110 px wide with 8 px between them: their left edges are at 16, 134, 252, 370,
    // 488 and 606.
    int left = 16;
    for (QPushButton *b : {Btn_OK, Btn_Cancel, Btn_DelRow, Btn_InsRow, Btn_CopyRow, Btn_PasteRow}) {
        place(b, left, 6, 110, 28);
        left += 118;
        // Enter belongs to the grids: it must never press OK and save by surprise.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    layout->addWidget(P_Button);

    connect(Btn_OK, &QPushButton::clicked, this, &TFSetAccess::bitbtn1Click);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Btn_DelRow, &QPushButton::clicked, this, &TFSetAccess::Btn_DelRowClick);
    connect(Btn_InsRow, &QPushButton::clicked, this, &TFSetAccess::Btn_InsertRowClick);
    connect(Btn_CopyRow, &QPushButton::clicked, this, &TFSetAccess::Btn_CopyRowClick);
    connect(Btn_PasteRow, &QPushButton::clicked, this, &TFSetAccess::Btn_PasteRowClick);

    // The Line tab takes the frames from the start; it becomes a tab
    // after the map.
    m_lineTab = new TrialLineTab(font().pointSize());
    // The line tab's widgets are copied into the dialog's own members so they can be reached by
    // the dialog's names.
    TS_Trial_Line = m_lineTab;
    M_Trial_Line = m_lineTab->M_Trial_Line;
    Btn_Line_Pause = m_lineTab->Btn_Line_Pause;
    Btn_Line_Copy = m_lineTab->Btn_Line_Copy;
    L_Line_Paused = m_lineTab->L_Line_Paused;
    m_trial = new TrialPanel(this, m_lineTab);
    CB_Trial_Port = m_trial->CB_Trial_Port;
    Btn_Try = m_trial->Btn_Try;
    Btn_Find_Slaves = m_trial->Btn_Find_Slaves;
    P_Trial = m_trial->P_Trial;
    L_Trial_Result = m_trial->L_Trial_Result;
    L_Trial_Counters = m_trial->L_Trial_Counters;
    M_Trial_Summary = m_trial->M_Trial_Summary;
    // The trial panel goes between the tabs and the button row, at the button row's current index.
    layout->insertWidget(layout->indexOf(P_Button), P_Trial);

    attachProcessImageView();
    // Added after the map so that the map keeps index 2.
    m_lineTab->addTo(PageControl1);
    // Import..., Export..., Export Tags... and the Address cells' hints.
    addRuleListControls(this);
    layOutColumns();
    // The grids start empty until FormShow loads the project.
    resetTables();
    Set_Lang();
}

int TFSetAccess::execForProject()
{
    // When the parameters or the SDO file cannot be read, the dialog is never shown and the call
    // reports Rejected.
    if (!FormShow())
        return QDialog::Rejected;
    return exec();
}

// Retexts everything from the current catalogue, then lays out the columns again once the table
// editor has its new texts.
void TFSetAccess::Set_Lang()
{
    const AppState &s = appState();
    setWindowTitle(s.text(editortext::kTitle));
    L_SW_Desc->setText(s.text(editortext::kDescription));
    struct ButtonText {
        QPushButton *button;
        int text, hint;
    };
    const ButtonText buttons[]{{Btn_OK, editortext::kOk, editortext::kOkHint},
                               {Btn_Cancel, editortext::kCancel, editortext::kCancelHint},
                               {Btn_DelRow, editortext::kDeleteRow, editortext::kDeleteRowHint},
                               {Btn_InsRow, editortext::kInsertRow, editortext::kInsertRowHint},
                               {Btn_CopyRow, editortext::kCopyRow, editortext::kCopyRowHint},
                               {Btn_PasteRow, editortext::kPasteRow, editortext::kPasteRowHint}};
    for (const ButtonText &b : buttons) {
        b.button->setText(s.text(b.text));
        b.button->setToolTip(s.text(b.hint));
    }
    PageControl1->setTabText(0, s.text(ruletext::kReadTable));
    PageControl1->setTabText(1, s.text(ruletext::kWriteTable));
    PageControl1->setTabText(2, s.text(maptext::kTab));
    m_trial->setLang();
    m_lineTab->setLang();
    setRuleListLang(this);
    m_tableEditor->setLang();
    layOutColumns();
}

void TFSetAccess::layOutColumns()
{
    m_tableEditor->layOutColumns(Hardware_Type);
}

QString TFSetAccess::titleHint(RuleTableKind kind, int visibleColumn) const
{
    return m_tableEditor->titleHint(kind, visibleColumn);
}

void TFSetAccess::resetTables()
{
    setTables(emptyAccessRuleTables());
}

bool TFSetAccess::FormShow()
{
    // The trial is reset before anything is read, so results from an earlier showing do not remain
    // if loading fails.
    m_trial->reset();
    AppState &s = appState();
    L_SW_Code->setText(s.SW_Code);
    QString error;
    const std::optional<RuleEditorParameters> parameters = readRuleEditorParameters(s.File_ParGen, &error);
    if (!parameters) {
        messages().error(error);
        return false;
    }
    // These must be set before layOutColumns and fillPositionLists, which use the hardware type
    // and the input and output byte counts.
    Hardware_Type = parameters->Hardware_Type;
    NByte_IN = parameters->NByte_IN;
    NByte_OUT = parameters->NByte_OUT;
    layOutColumns();
    PageControl1->setCurrentWidget(TS_Modbus_Read);
    m_tableEditor->fillPositionLists(NByte_IN, NByte_OUT);

    AccessRuleTables loaded = emptyAccessRuleTables();
    if (!loadSdoFile(s.File_Sdo, loaded, &error)) {
        messages().error(error);
        return false;
    }
    setTables(loaded);
    // The snapshot is taken after setTables, so the tables as just loaded count as unchanged.
    m_shownTables = tables();
    for (QTableWidget *g : {ACG_Modbus_Read, ACG_Modbus_Write}) {
        // Column 0 holds only the trial's row results, so the cursor starts on the first rule's
        // column 1.
        g->setCurrentCell(0, 1);
        g->scrollToTop();
    }
    // A row copied during an earlier showing is not offered for pasting.
    Do_Copy_In_Read = false;
    Do_Copy_In_Write = false;
    // Lets the map grow the window once again in this showing.
    m_processImageFitted = false;
    m_trial->refreshPorts(s.Prog_Path);
    return true;
}

bool TFSetAccess::Controllo_dati()
{
    const RuleEditorParameters parameters{Hardware_Type, NByte_IN, NByte_OUT};
    // The free function of the same name checks the tables against the parameters; when it returns
    // a fault, that fault is shown and OK goes no further.
    if (const auto fault = sintaro::Controllo_dati(tables(), parameters, appState().Text)) {
        messages().error(*fault);
        return false;
    }
    return true;
}

void TFSetAccess::bitbtn1Click()
{
    if (!Controllo_dati())
        return;
    // The check lets two read rules fill the same input byte; the PLC would
    // see the value jump between two slaves, so the user is asked, and a
    // hasty Enter goes back to the table.
    const TextCatalogue &texts = appState().Text;
    const ProcessImageMap map = buildProcessImageMap(tables(), {Hardware_Type, NByte_IN, NByte_OUT}, texts);
    // The confirmation defaults to No; without conflicts no question is asked.
    if (map.conflictCount() > 0 && !messages().confirmDefaultNo(conflictQuestion(map, texts)))
        return;
    QString error;
    // A failed save shows the error and leaves the dialog open with the edits intact.
    if (!saveSdoFile(appState().File_Sdo, tables(), &error)) {
        messages().error(error);
        return;
    }
    accept();
}

bool TFSetAccess::hasUnsavedChanges() const
{
    // Compares the whole tables, so an edit that is later undone by hand counts as no change.
    return tables() != m_shownTables;
}

void TFSetAccess::reject()
{
    // The callback runs the normal OK path; the dialog is rejected only when mayCloseWithoutSaving
    // returns true.
    if (mayCloseWithoutSaving(hasUnsavedChanges(), appState().Text, [this] { bitbtn1Click(); }))
        PortDialog::reject();
}

bool TFSetAccess::showingReadTable() const
{
    // Any tab other than Write counts as the read table, including the map and Line tabs, where
    // the row buttons are disabled.
    return PageControl1->currentWidget() != TS_Modbus_Write;
}

QTableWidget *TFSetAccess::showingGrid() const
{
    return showingReadTable() ? ACG_Modbus_Read : ACG_Modbus_Write;
}

void TFSetAccess::Btn_DelRowClick()
{
    m_tableEditor->deleteRow(showingGrid());
}

void TFSetAccess::Btn_InsertRowClick()
{
    m_tableEditor->insertRow(showingGrid());
}

void TFSetAccess::Btn_CopyRowClick()
{
    // The source flags change only when a row was actually copied.
    if (!m_tableEditor->copyRow(showingGrid()))
        return;
    // The flags record which table the held row came from: after a copy on Read, Read is true and
    // Write is false.
    Do_Copy_In_Read = showingReadTable();
    Do_Copy_In_Write = !showingReadTable();
}

void TFSetAccess::Btn_PasteRowClick()
{
    // Passes whether the held row came from the table now showing, so pasting on Write after a
    // copy on Read passes false.
    m_tableEditor->pasteRow(showingGrid(), showingReadTable() ? Do_Copy_In_Read : Do_Copy_In_Write);
}

QTableWidget *TFSetAccess::grid(RuleTableKind kind) const
{
    return kind == RuleTableKind::Read ? ACG_Modbus_Read : ACG_Modbus_Write;
}

int TFSetAccess::fieldColumn(RuleTableKind kind, RuleField field)
{
    return RuleTableEditor::fieldColumn(kind, field);
}

AccessRuleTables TFSetAccess::tables() const
{
    return m_tableEditor->tables();
}

void TFSetAccess::setTables(const AccessRuleTables &t)
{
    m_tableEditor->setTables(t);
}

void TFSetAccess::endPortWork()
{
    stopTrial();
}

void TFSetAccess::showEvent(QShowEvent *event)
{
    // Centred only when the program shows the dialog, not on show events sent by the window
    // system, for example on restoring it from minimised.
    if (!event->spontaneous())
        centreOnScreen(this);
    PortDialog::showEvent(event);
}

void TFSetAccess::attachProcessImageView()
{
    TS_Process_Image = new QWidget;
    TS_Process_Image->setObjectName(QStringLiteral("TS_Process_Image"));
    Process_Image_View = new ProcessImageView(TS_Process_Image);
    auto *pageLayout = new QVBoxLayout(TS_Process_Image);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(Process_Image_View);
    PageControl1->addTab(TS_Process_Image, QString());

    // Rebuilt once the edits of one event have landed, not once per cell.
    m_processImageTimer = new QTimer(this);
    // Every itemChanged restarts this single-shot zero-interval timer, so many cell changes within
    // one event-loop pass lead to one rebuild of the map.
    m_processImageTimer->setSingleShot(true);
    m_processImageTimer->setInterval(0);
    connect(m_processImageTimer, &QTimer::timeout, this, &TFSetAccess::refreshProcessImage);
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        QTableWidget *g = grid(kind);
        // The timer is the connection's context, so the handler lives exactly as long as the
        // timer.
        connect(g, &QTableWidget::itemChanged, m_processImageTimer, [this](QTableWidgetItem *item) {
            // The row numbers carry only the trial's results.
            if (item->column() == 0)
                return;
            m_processImageTimer->start();
            m_trial->noteTablesEdited();
        });
        connect(g, &QTableWidget::currentCellChanged, this,
                [this, kind](int row) { Process_Image_View->highlightRule(kind, row + 1); });
    }
    connect(Process_Image_View, &ProcessImageView::ruleClicked, this, [this](RuleTableKind kind, int row) {
        PageControl1->setCurrentWidget(kind == RuleTableKind::Read ? TS_Modbus_Read : TS_Modbus_Write);
        QTableWidget *g = grid(kind);
        // Back from the map's 1-based rule number to the grid row, with the cursor on the first
        // rule column.
        g->setCurrentCell(row - 1, 1);
        g->selectRow(row - 1);
    });
    // The row buttons act on a table, so not while the map shows; the map
    // is fresh whenever it is shown (the sizes and the language may have
    // changed with the tables as they were).
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        const bool map = PageControl1->currentWidget() == TS_Process_Image;
        const bool table = PageControl1->currentWidget() == TS_Modbus_Read
                           || PageControl1->currentWidget() == TS_Modbus_Write;
        for (QPushButton *b : {Btn_DelRow, Btn_InsRow, Btn_CopyRow, Btn_PasteRow})
            b->setEnabled(table);
        if (map) {
            refreshProcessImage();
            fitProcessImage();
        }
    });
}

void TFSetAccess::fitProcessImage()
{
    // Once a showing: the dialog's first size is made for the tables, and
    // the map should show both areas without scrolling, and its lists and
    // legends too where the screen has room. Grown only, within the screen;
    // what the user sets afterwards stays.
    if (m_processImageFitted)
        return;
    m_processImageFitted = true;
    // Example: if the view needs 600 px and has 400, then missing is 200 and a 337 px dialog asks
    // for 537.
    const int missing = Process_Image_View->heightForAll() - Process_Image_View->height();
    if (missing <= 0)
        return;
    QRect frame = frameGeometry();
    // Without a screen the rectangle is invalid, so the height is neither capped nor the window
    // moved.
    const QRect available = screen() ? screen()->availableGeometry() : QRect();
    int height = this->height() + missing;
    if (available.isValid())
        height = std::min(height, available.height() - (frame.height() - this->height()));
    if (height <= this->height())
        return;
    resize(width(), height);
    if (available.isValid()) {
        frame = frameGeometry();
        if (frame.bottom() > available.bottom())
            move(x(), std::max(available.top(), y() - (frame.bottom() - available.bottom())));
    }
}

void TFSetAccess::refreshProcessImage()
{
    const TextCatalogue &texts = appState().Text;
    // The map is built from the tables as they are now, with the parameters loaded by FormShow.
    Process_Image_View->setMap(buildProcessImageMap(tables(), {Hardware_Type, NByte_IN, NByte_OUT}, texts), texts);
}

// Try, its results and counts, and the Line tab: kept by their own parts.

void TFSetAccess::Btn_TryClick()
{
    // Starts or stops the trial, depending on whether one is running.
    m_trial->toggle();
}

bool TFSetAccess::startTrial()
{
    return m_trial->start();
}

void TFSetAccess::stopTrial()
{
    m_trial->stop();
}

bool TFSetAccess::isTrying() const
{
    return m_trial->isTrying();
}

trial::TrialRunner *TFSetAccess::trialRunner() const
{
    return m_trial->runner();
}

QString TFSetAccess::trialRowText(RuleTableKind kind, int row) const
{
    return m_trial->rowText(kind, row);
}

int TFSetAccess::trialPasses() const
{
    return m_trial->passes();
}

const trial::TrialCount *TFSetAccess::trialCount(RuleTableKind kind, int row) const
{
    return m_trial->count(kind, row);
}

trial::TrialCount TFSetAccess::trialTotals() const
{
    return m_trial->totals();
}

QStringList TFSetAccess::heldLineFrames() const
{
    return m_lineTab->heldFrames();
}

QStringList TFSetAccess::shownLineFrames() const
{
    return m_lineTab->shownFrames();
}

bool TFSetAccess::lineFramesPaused() const
{
    return m_lineTab->isPaused();
}

void TFSetAccess::setLineFramesPaused(bool paused)
{
    m_lineTab->setPaused(paused);
}

void TFSetAccess::copyLineFrames()
{
    m_lineTab->copyFrames();
}

TFFindSlaves *TFSetAccess::findSlavesDialog()
{
    // The dialog is made once, owned by this dialog through its parent, and the same one is used
    // for each later search.
    if (!m_findSlaves)
        m_findSlaves = new TFFindSlaves(this);
    return m_findSlaves;
}

void TFSetAccess::Btn_Find_SlavesClick()
{
    // One port, one master: the search needs the line to itself.
    stopTrial();
    // Find Slaves opens modally on the port chosen for Try.
    findSlavesDialog()->execForPort(CB_Trial_Port->chosenPort());
}

} // namespace sintaro
