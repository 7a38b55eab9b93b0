#include "USetAccess.h"

#include "access_rules/RuleCheck.h"
#include "access_rules/RuleGrid.h"
#include "access_rules/RuleListDialogs.h"
#include "common/Messages.h"
#include "widgets/UComon.h"
#include "widgets/Widgets.h"
#include "shell/AppState.h"
#include "process_image/ProcessImageView.h"
#include "common/platform/SerialPorts.h"
#include "access_rules/UFindSlaves.h"
#include "modbus_trial/FrameLog.h"
#include "modbus_trial/TrialReport.h"
#include "modbus_trial/TrialRunner.h"
#include "widgets/SerialPortList.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QScreen>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace sintaro {
namespace {

constexpr int kRowHeight = 22;

struct ColumnLook {
    RuleField field;
    int width;
    CellEditor editor;
    int titleText;
    int hintText;
};

using F = RuleField;
using E = CellEditor;

// Columns 1, 2, ... of each table, in the order of tableFields().
const QList<ColumnLook> kReadColumns{
    {F::Enable, 50, E::CheckBox, 617, 643},  {F::Slave_ID, 60, E::Text, 618, 644},
    {F::Type, 115, E::List, 619, 645},       {F::Address_Mod, 60, E::Text, 620, 646},
    {F::NPoint, 64, E::Text, 621, 647},      {F::PollTime, 64, E::Text, 622, 648},
    {F::MaxError, 64, E::Text, 623, 649},    {F::Address_Profi, 61, E::List, 624, 650},
    {F::Bit, 64, E::List, 625, 651},         {F::Swap, 40, E::CheckBox, 626, 652},
    {F::Mnemonic, 240, E::Text, 627, 654},
};
const QList<ColumnLook> kWriteColumns{
    {F::Enable, 50, E::CheckBox, 629, 655},  {F::Slave_ID, 60, E::Text, 630, 656},
    {F::Type, 115, E::List, 631, 657},       {F::Address_Mod, 60, E::Text, 632, 658},
    {F::NPoint, 64, E::Text, 633, 659},      {F::PollTime, 64, E::Text, 634, 660},
    {F::OnChange, 68, E::CheckBox, 635, 661}, {F::OnCMD, 56, E::CheckBox, 636, 662},
    {F::MaxError, 64, E::Text, 637, 663},    {F::Address_Profi, 64, E::List, 638, 664},
    {F::Bit, 64, E::List, 639, 665},         {F::Swap, 40, E::CheckBox, 640, 666},
    {F::ForceF15F16, 90, E::CheckBox, 690, 691}, {F::Mnemonic, 113, E::Text, 641, 667},
};

const QList<ColumnLook> &columnLooks(RuleTableKind kind)
{
    return kind == RuleTableKind::Read ? kReadColumns : kWriteColumns;
}

int numberTitleText(RuleTableKind kind)
{
    return kind == RuleTableKind::Read ? 616 : 628;
}

// Fields the hardware without Ethernet neither uses nor shows. On CMD is
// never shown.
bool fieldHidden(RuleField f, bool withEthernet)
{
    if (f == RuleField::OnCMD)
        return true;
    if (withEthernet)
        return false;
    return f == RuleField::PollTime || f == RuleField::MaxError || f == RuleField::Bit
           || f == RuleField::OnChange;
}

QStringList numbersUpTo(int count)
{
    QStringList list;
    // A larger size from a hand-edited ParGen.xml does not blow the list up.
    for (int i = 0; i < std::min(count, kMaxProfibusDataBytes); ++i)
        list.append(QString::number(i));
    return list;
}

// The question on OK while read rules share input bytes: what is in
// conflict (the first few), then whether to save all the same.
QString conflictQuestion(const ProcessImageMap &map, const TextCatalogue &texts)
{
    constexpr int kShown = 8;
    QStringList lines;
    const QList<MapConflict> &conflicts = map.input.conflicts;
    for (int i = 0; i < conflicts.size() && i < kShown; ++i)
        lines << conflictText(map.input, conflicts[i], texts);
    if (conflicts.size() > kShown)
        lines << QStringLiteral("\u2026");
    return texts.text(maptext::kConflictQuestion) + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n'))
           + QStringLiteral("\n\n") + texts.text(maptext::kSaveAnyway);
}

// Texts of trying the rules on the line.
namespace trytext {
constexpr int kTry = 934;
constexpr int kTryHint = 935;
constexpr int kStop = 936;
constexpr int kStopHint = 937;
constexpr int kPortHint = 938;
constexpr int kPortNotOpened = 939;
constexpr int kPass = 992;
constexpr int kValues = 993;
constexpr int kAnswerTime = 994; // "Answer time %1 ms (time-out %2 ms)"
constexpr int kNothingToTry = 995;
constexpr int kAllAnswered = 996;
constexpr int kLineLost = 997;
constexpr int kFindSlaves = 731;
constexpr int kFindSlavesHint = 732;
} // namespace trytext

// Texts of the Line tab and the counters.
namespace linetext {
constexpr int kTab = 720;
constexpr int kPause = 721;
constexpr int kGoOn = 722;
constexpr int kCopy = 723;
constexpr int kViewHint = 724;
constexpr int kPauseHint = 725;
constexpr int kCopyHint = 726;
constexpr int kPaused = 727;       // "Paused: %1 frames came since; the last %2 are kept"
constexpr int kRuleCounts = 728;   // "Requests %1, OK %2, time-outs %3, bad replies %4, exceptions %5, late %6"
constexpr int kAnswerTimes = 729;  // "answer time min %1 / mean %2 / max %3 ms"
constexpr int kTotals = 730;       // "Counters: %1 sent, %2 answered, %3 errors, loss %4 %"
} // namespace linetext

// How often the Line tab takes up the frames that came: often enough to
// look live, seldom enough that a fast line costs the window little.
constexpr int kLineRefreshMs = 50;

// A rule's counts in words, for its row's hint.
QString countText(const trial::TrialCount &c, const TextCatalogue &texts)
{
    QString text = texts.text(linetext::kRuleCounts)
                       .arg(c.requests)
                       .arg(c.ok)
                       .arg(c.timeout)
                       .arg(c.badReply)
                       .arg(c.exception)
                       .arg(c.late);
    if (c.timed > 0)
        text += QStringLiteral("; ")
                + texts.text(linetext::kAnswerTimes)
                      .arg(c.minMs)
                      .arg(QString::number(c.meanMs(), 'f', 1))
                      .arg(c.maxMs);
    return text;
}

// Two requests alike on the line: their counts belong together.
bool sameRequest(const trial::TrialRule &a, const trial::TrialRule &b)
{
    return a.slave == b.slave && a.function == b.function && a.address == b.address && a.points == b.points;
}

// The colours of a row's number after a try: answered, refused or garbled,
// silent, left out by the check.
QColor trialColour(const trial::TrialResult &result)
{
    switch (result.outcome) {
    case trial::Outcome::Ok:
        return QColor(0xb9, 0xe4, 0xb5);
    case trial::Outcome::Timeout:
        return QColor(0xff, 0xd8, 0x9b);
    case trial::Outcome::Exception:
    case trial::Outcome::BadReply:
        break;
    }
    return QColor(0xf6, 0xb3, 0xb3);
}
const QColor kNotTriedColour(0xd0, 0xd0, 0xd0);

QPair<int, int> rowKey(RuleTableKind kind, int row)
{
    return {int(kind), row};
}

} // namespace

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
    ACG_Modbus_Read = makeGrid(RuleTableKind::Read, TS_Modbus_Read, QStringLiteral("ACG_Modbus_Read"));
    ACG_Modbus_Write = makeGrid(RuleTableKind::Write, TS_Modbus_Write, QStringLiteral("ACG_Modbus_Write"));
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

    buildTrialControls();
    layout->insertWidget(layout->indexOf(P_Button), P_Trial);

    attachProcessImageView();
    buildLinePanel();
    // Import..., Export..., Export Tags... and the Address cells' hints.
    addRuleListControls(this);
    layOutColumns();
    resetTables();
    Set_Lang();
}

QTableWidget *TFSetAccess::makeGrid(RuleTableKind kind, QWidget *page, const QString &name)
{
    const QList<ColumnLook> &looks = columnLooks(kind);
    auto *g = new RuleGrid(kRulesPerTable, looks.size() + 1, page);
    g->setObjectName(name);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(g);

    g->verticalHeader()->hide();
    g->verticalHeader()->setMinimumSectionSize(kRowHeight);
    g->verticalHeader()->setDefaultSectionSize(kRowHeight);
    g->horizontalHeader()->setFixedHeight(kRowHeight);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    g->horizontalHeader()->setHighlightSections(false);
    g->setShowGrid(true);
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                       | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    g->setWordWrap(false);
    g->setItemDelegate(new GridCellDelegate(g));

    setColumnEditor(g, 0, CellEditor::None);
    g->setColumnWidth(0, 40);
    for (int c = 1; c <= looks.size(); ++c) {
        const ColumnLook &look = looks[c - 1];
        setColumnEditor(g, c, look.editor);
        g->setColumnWidth(c, look.width);
    }
    const int typeColumn = fieldColumn(kind, RuleField::Type);
    setColumnList(g, typeColumn,
                  kind == RuleTableKind::Read
                      ? QStringList{QStringLiteral("Coil Status"), QStringLiteral("Input Status"),
                                    QStringLiteral("Holding Register"), QStringLiteral("Input Register")}
                      : QStringList{QStringLiteral("Coil Status"), QStringLiteral("Holding Register")});
    setColumnList(g, fieldColumn(kind, RuleField::Bit), numbersUpTo(8));

    // Every cell has its item from the start; the "N" column looks fixed
    // and cannot be edited.
    const QColor fixedColour = palette().color(QPalette::Button);
    for (int r = 0; r < kRulesPerTable; ++r) {
        auto *number = new QTableWidgetItem(QString::number(r + 1));
        number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        number->setBackground(fixedColour);
        number->setTextAlignment(Qt::AlignCenter);
        g->setItem(r, 0, number);
        for (int c = 1; c <= looks.size(); ++c)
            g->setItem(r, c, new QTableWidgetItem);
    }

    connect(g, &QTableWidget::cellClicked, this, [g](int row, int column) {
        if (column == 0)
            g->selectRow(row);
    });
    connect(g->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [g](int column) { Grid_Header_DblClick(g, 0, column); });
    connect(g, &QTableWidget::cellDoubleClicked, this,
            [g](int row, int column) { Grid_Header_DblClick(g, row + 1, column); });
    g->installEventFilter(this);
    return g;
}

int TFSetAccess::execForProject()
{
    if (!FormShow())
        return QDialog::Rejected;
    return exec();
}

void TFSetAccess::Set_Lang()
{
    const AppState &s = appState();
    setWindowTitle(s.text(600));
    L_SW_Desc->setText(s.text(601));
    const QList<QPair<QPushButton *, int>> buttons{{Btn_OK, 602},     {Btn_Cancel, 603},  {Btn_DelRow, 604},
                                                   {Btn_InsRow, 605}, {Btn_CopyRow, 606}, {Btn_PasteRow, 607}};
    for (const auto &[button, text] : buttons) {
        button->setText(s.text(text));
        button->setToolTip(s.text(text + 6));
    }
    PageControl1->setTabText(0, s.text(614));
    PageControl1->setTabText(1, s.text(615));
    PageControl1->setTabText(2, s.text(maptext::kTab));
    setTrialLang();
    setLineLang();
    setRuleListLang(this);
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        QTableWidget *g = grid(kind);
        g->horizontalHeaderItem(0)->setText(s.text(numberTitleText(kind)));
        const QList<ColumnLook> &looks = columnLooks(kind);
        for (int c = 1; c <= looks.size(); ++c)
            g->horizontalHeaderItem(c)->setText(s.text(looks[c - 1].titleText));
    }
    layOutColumns();
}

void TFSetAccess::layOutColumns()
{
    const AppState &s = appState();
    const bool withEthernet = Hardware_Type == 1;
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        QTableWidget *g = grid(kind);
        QStringList &hints = kind == RuleTableKind::Read ? Hint_Modbus_Set_Access_Read : Hint_Modbus_Set_Access_Write;
        hints.clear();
        const QList<ColumnLook> &looks = columnLooks(kind);
        for (int c = 1; c <= looks.size(); ++c) {
            const bool hidden = fieldHidden(looks[c - 1].field, withEthernet);
            g->setColumnHidden(c, hidden);
            if (!hidden)
                hints.append(s.text(looks[c - 1].hintText));
        }
        // The title of visible column v shows hint v - 1.
        int visible = 0;
        for (int c = 1; c <= looks.size(); ++c) {
            if (g->isColumnHidden(c))
                continue;
            ++visible;
            g->horizontalHeaderItem(c)->setToolTip(titleHint(kind, visible));
        }
    }
}

QString TFSetAccess::titleHint(RuleTableKind kind, int visibleColumn) const
{
    const QStringList &hints = kind == RuleTableKind::Read ? Hint_Modbus_Set_Access_Read : Hint_Modbus_Set_Access_Write;
    if (visibleColumn < 1 || visibleColumn > hints.size())
        return QString();
    return hints[visibleColumn - 1];
}

void TFSetAccess::resetTables()
{
    setTables(emptyAccessRuleTables());
}

void TFSetAccess::fillPositionLists()
{
    setColumnList(ACG_Modbus_Read, fieldColumn(RuleTableKind::Read, RuleField::Address_Profi), numbersUpTo(NByte_IN));
    setColumnList(ACG_Modbus_Write, fieldColumn(RuleTableKind::Write, RuleField::Address_Profi),
                  numbersUpTo(NByte_OUT));
}

bool TFSetAccess::FormShow()
{
    stopTrial();
    clearTrialResults();
    P_Trial->hide();
    AppState &s = appState();
    L_SW_Code->setText(s.SW_Code);
    QString error;
    const std::optional<RuleEditorParameters> parameters = readRuleEditorParameters(s.File_ParGen, &error);
    if (!parameters) {
        messages().error(error);
        return false;
    }
    Hardware_Type = parameters->Hardware_Type;
    NByte_IN = parameters->NByte_IN;
    NByte_OUT = parameters->NByte_OUT;
    layOutColumns();
    PageControl1->setCurrentWidget(TS_Modbus_Read);
    fillPositionLists();

    AccessRuleTables loaded = emptyAccessRuleTables();
    if (!loadSdoFile(s.File_Sdo, loaded, &error)) {
        messages().error(error);
        return false;
    }
    setTables(loaded);
    for (QTableWidget *g : {ACG_Modbus_Read, ACG_Modbus_Write}) {
        g->setCurrentCell(0, 1);
        g->scrollToTop();
    }
    Do_Copy_In_Read = false;
    Do_Copy_In_Write = false;
    m_processImageFitted = false;
    CB_Trial_Port->setLinkedFolder(linkedPortsFolder(s.Prog_Path));
    CB_Trial_Port->refresh();
    updateTryButton();
    return true;
}

bool TFSetAccess::Controllo_dati()
{
    const RuleEditorParameters parameters{Hardware_Type, NByte_IN, NByte_OUT};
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
    if (map.conflictCount() > 0 && !messages().confirmDefaultNo(conflictQuestion(map, texts)))
        return;
    QString error;
    if (!saveSdoFile(appState().File_Sdo, tables(), &error)) {
        messages().error(error);
        return;
    }
    accept();
}

bool TFSetAccess::showingReadTable() const
{
    return PageControl1->currentWidget() != TS_Modbus_Write;
}

QTableWidget *TFSetAccess::showingGrid() const
{
    return showingReadTable() ? ACG_Modbus_Read : ACG_Modbus_Write;
}

void TFSetAccess::Btn_DelRowClick()
{
    QTableWidget *g = showingGrid();
    const int row = g->currentRow() + 1;
    if (row < 1)
        return;
    if (messages().confirm(appState().text(688) + QString::number(row)))
        Delete_Grid_Row(row, g);
}

void TFSetAccess::Btn_InsertRowClick()
{
    QTableWidget *g = showingGrid();
    const int row = g->currentRow() + 1;
    if (row >= 1)
        Insert_Grid_Row(row, g, true);
}

void TFSetAccess::Btn_CopyRowClick()
{
    QTableWidget *g = showingGrid();
    const int row = g->currentRow() + 1;
    if (row < 1)
        return;
    Copy_Grid_Row(g, row);
    Do_Copy_In_Read = showingReadTable();
    Do_Copy_In_Write = !showingReadTable();
}

void TFSetAccess::Btn_PasteRowClick()
{
    QTableWidget *g = showingGrid();
    Paste_Grid_Row(g, g->currentRow() + 1, showingReadTable() ? Do_Copy_In_Read : Do_Copy_In_Write);
}

QTableWidget *TFSetAccess::grid(RuleTableKind kind) const
{
    return kind == RuleTableKind::Read ? ACG_Modbus_Read : ACG_Modbus_Write;
}

int TFSetAccess::fieldColumn(RuleTableKind kind, RuleField field)
{
    const int index = tableFields(kind).indexOf(field);
    return index < 0 ? -1 : index + 1;
}

AccessRuleTables TFSetAccess::tables() const
{
    AccessRuleTables t = emptyAccessRuleTables();
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        const QTableWidget *g = grid(kind);
        const QList<RuleField> &fields = tableFields(kind);
        RuleTable &table = t.table(kind);
        for (int r = 0; r < kRulesPerTable; ++r) {
            for (int c = 1; c <= fields.size(); ++c)
                table[r].field(fields[c - 1]) = gridCell(g, r + 1, c);
        }
    }
    return t;
}

void TFSetAccess::setTables(const AccessRuleTables &t)
{
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        QTableWidget *g = grid(kind);
        const QList<RuleField> &fields = tableFields(kind);
        const RuleTable &table = t.table(kind);
        for (int r = 0; r < kRulesPerTable && r < table.size(); ++r) {
            for (int c = 1; c <= fields.size(); ++c)
                setGridCell(g, r + 1, c, table[r].field(fields[c - 1]));
        }
    }
}

void TFSetAccess::endPortWork()
{
    stopTrial();
}

void TFSetAccess::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        centreOnScreen(this);
    PortDialog::showEvent(event);
}

bool TFSetAccess::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (object == ACG_Modbus_Read || object == ACG_Modbus_Write)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QChar character(13);
            Grid_Enter_Jump(static_cast<QTableWidget *>(object), character);
            if (character.isNull())
                return true;
        }
    }
    return PortDialog::eventFilter(object, event);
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
    m_processImageTimer->setSingleShot(true);
    m_processImageTimer->setInterval(0);
    connect(m_processImageTimer, &QTimer::timeout, this, &TFSetAccess::refreshProcessImage);
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        QTableWidget *g = grid(kind);
        connect(g, &QTableWidget::itemChanged, m_processImageTimer, [this](QTableWidgetItem *item) {
            // The row numbers carry only the trial's results.
            if (item->column() == 0)
                return;
            m_processImageTimer->start();
            if (isTrying())
                m_tablesEditedWhileTrying = true;
        });
        connect(g, &QTableWidget::currentCellChanged, this,
                [this, kind](int row) { Process_Image_View->highlightRule(kind, row + 1); });
    }
    connect(Process_Image_View, &ProcessImageView::ruleClicked, this, [this](RuleTableKind kind, int row) {
        PageControl1->setCurrentWidget(kind == RuleTableKind::Read ? TS_Modbus_Read : TS_Modbus_Write);
        QTableWidget *g = grid(kind);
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
    const int missing = Process_Image_View->heightForAll() - Process_Image_View->height();
    if (missing <= 0)
        return;
    QRect frame = frameGeometry();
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
    Process_Image_View->setMap(buildProcessImageMap(tables(), {Hardware_Type, NByte_IN, NByte_OUT}, texts), texts);
}

} // namespace sintaro

namespace sintaro {

void TFSetAccess::buildTrialControls()
{
    // Right of the row buttons, which end at 716; within the first width.
    // The list opens as wide as its longest entry, so the box can be narrow.
    CB_Trial_Port = new SerialPortBox(QStringLiteral("CB_Trial_Port"), P_Button);
    place(CB_Trial_Port, 726, 8, 124, 24);
    Btn_Try = new PictureButton(QStringLiteral("Btn_Try"), Picture::Search, P_Button);
    place(Btn_Try, 856, 6, 84, 28);
    Btn_Find_Slaves = new PictureButton(QStringLiteral("Btn_Find_Slaves"), Picture::Search, P_Button);
    Btn_Find_Slaves->setIconSize(QSize(16, 16));
    place(Btn_Find_Slaves, 946, 6, 116, 28);
    for (QPushButton *b : {Btn_Try, Btn_Find_Slaves}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(Btn_Try, &QPushButton::clicked, this, &TFSetAccess::Btn_TryClick);
    connect(Btn_Find_Slaves, &QPushButton::clicked, this, &TFSetAccess::Btn_Find_SlavesClick);
    connect(CB_Trial_Port, &QComboBox::currentIndexChanged, this, &TFSetAccess::updateTryButton);

    P_Trial = new QWidget(this);
    P_Trial->setObjectName(QStringLiteral("P_Trial"));
    auto *trialLayout = new QVBoxLayout(P_Trial);
    trialLayout->setContentsMargins(8, 2, 8, 2);
    trialLayout->setSpacing(2);
    L_Trial_Result = new QLabel(P_Trial);
    L_Trial_Result->setObjectName(QStringLiteral("L_Trial_Result"));
    L_Trial_Result->setTextFormat(Qt::PlainText);
    L_Trial_Result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    L_Trial_Result->setFixedHeight(18);
    // A long result (many values) is cut at the window's edge, never
    // widens the window; the row's hint has it whole.
    L_Trial_Result->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    L_Trial_Counters = new QLabel(P_Trial);
    L_Trial_Counters->setObjectName(QStringLiteral("L_Trial_Counters"));
    L_Trial_Counters->setTextFormat(Qt::PlainText);
    L_Trial_Counters->setTextInteractionFlags(Qt::TextSelectableByMouse);
    L_Trial_Counters->setFixedHeight(18);
    L_Trial_Counters->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    M_Trial_Summary = new QPlainTextEdit(P_Trial);
    M_Trial_Summary->setObjectName(QStringLiteral("M_Trial_Summary"));
    M_Trial_Summary->setReadOnly(true);
    M_Trial_Summary->setFixedHeight(40);
    M_Trial_Summary->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The current row's result has the whole width; the totals stand
    // beside the pass's summary, whose lines are short.
    auto *summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(12);
    summaryRow->addWidget(M_Trial_Summary, 1);
    summaryRow->addWidget(L_Trial_Counters, 0, Qt::AlignTop);
    trialLayout->addWidget(L_Trial_Result);
    trialLayout->addLayout(summaryRow);
    P_Trial->setFixedHeight(66);
    P_Trial->hide();

    m_runner = new trial::TrialRunner(this);
    connect(m_runner, &trial::TrialRunner::ruleTried, this, &TFSetAccess::onRuleTried);
    connect(m_runner, &trial::TrialRunner::passFinished, this,
            [this](int, const QList<trial::TrialResult> &results) { onPassFinished(results); });
    connect(m_runner, &trial::TrialRunner::finished, this, &TFSetAccess::onTrialFinished);
    connect(m_runner, &trial::TrialRunner::lineLost, this, &TFSetAccess::onLineLost);
    connect(m_runner, &trial::TrialRunner::lineFrame, this, &TFSetAccess::onLineFrame);
    for (QTableWidget *g : {ACG_Modbus_Read, ACG_Modbus_Write})
        connect(g, &QTableWidget::currentCellChanged, this, &TFSetAccess::showCurrentTrialRow);
    connect(PageControl1, &QTabWidget::currentChanged, this, &TFSetAccess::showCurrentTrialRow);
}

void TFSetAccess::setTrialLang()
{
    const AppState &s = appState();
    const bool trying = isTrying();
    Btn_Try->setText(s.text(trying ? trytext::kStop : trytext::kTry));
    Btn_Try->setToolTip(s.text(trying ? trytext::kStopHint : trytext::kTryHint));
    CB_Trial_Port->setToolTip(s.text(trytext::kPortHint));
    Btn_Find_Slaves->setText(s.text(trytext::kFindSlaves));
    Btn_Find_Slaves->setToolTip(s.text(trytext::kFindSlavesHint));
}

void TFSetAccess::updateTryButton()
{
    // Stop is always there while trying; Try needs a port.
    Btn_Try->setEnabled(isTrying() || CB_Trial_Port->count() > 0);
    Btn_Find_Slaves->setEnabled(CB_Trial_Port->count() > 0);
    CB_Trial_Port->setEnabled(!isTrying());
    setTrialLang();
}

bool TFSetAccess::isTrying() const
{
    return m_runner && m_runner->isRunning();
}

void TFSetAccess::Btn_TryClick()
{
    if (isTrying())
        stopTrial();
    else
        startTrial();
}

QList<trial::TrialRule> TFSetAccess::rulesToTry()
{
    const TextCatalogue &texts = appState().Text;
    const ProcessImageMap map = buildProcessImageMap(tables(), {Hardware_Type, NByte_IN, NByte_OUT}, texts);
    m_notTried.clear();
    for (const SetAsideRule &r : trial::untriedRules(map, texts))
        m_notTried.insert(rowKey(r.table, r.row), texts.text(trial::trialtext::kNotTried) + r.fault);
    return trial::trialRules(map);
}

bool TFSetAccess::startTrial()
{
    if (isTrying())
        return true;
    const AppState &s = appState();
    const QString port = CB_Trial_Port->chosenPort();
    if (port.isEmpty())
        return false;
    QString error;
    const std::optional<trial::LineSettings> settings = trial::loadLineSettings(s.Proj_Path, &error);
    if (!settings) {
        messages().error(error);
        return false;
    }
    clearTrialResults();
    const QList<trial::TrialRule> rules = rulesToTry();
    P_Trial->show();
    for (const QPair<int, int> &key : m_notTried.keys())
        markRow(RuleTableKind(key.first), key.second);
    if (rules.isEmpty()) {
        M_Trial_Summary->setPlainText(s.text(trytext::kNothingToTry));
        showCurrentTrialRow();
        return false;
    }
    const QString device = serialPortDevicePath(port, linkedPortsFolder(s.Prog_Path));
    if (!m_runner->open(device, *settings, &error)) {
        M_Trial_Summary->setPlainText(s.text(trytext::kPortNotOpened) + error);
        messages().error(s.text(trytext::kPortNotOpened) + error);
        return false;
    }
    m_trialSettings = *settings;
    M_Trial_Summary->setPlainText(trial::lineSettingsText(m_trialSettings, s.Text));
    m_tablesEditedWhileTrying = false;
    m_lineClock.start();
    m_lineOffsetUs = 0;
    m_runner->start(rules, 0);
    updateTryButton();
    showCurrentTrialRow();
    return true;
}

void TFSetAccess::stopTrial()
{
    if (!m_runner)
        return;
    m_restarting = false;
    m_runner->close();
    m_liveBytes.clear();
    Process_Image_View->clearLiveBytes();
    updateTryButton();
}

void TFSetAccess::restartWithEditedTables()
{
    if (!isTrying() || !m_tablesEditedWhileTrying)
        return;
    m_tablesEditedWhileTrying = false;
    const QList<trial::TrialRule> rules = rulesToTry();
    if (rules.isEmpty()) {
        stopTrial();
        M_Trial_Summary->setPlainText(appState().text(trytext::kNothingToTry));
        return;
    }
    // Results of rules that are no longer tried, or have moved, go.
    QHash<QPair<int, int>, trial::TrialRule> sent;
    for (const trial::TrialRule &r : rules)
        sent.insert(rowKey(r.table, r.row), r);
    for (auto it = m_trialResults.begin(); it != m_trialResults.end();) {
        if (!sent.contains(it.key()))
            it = m_trialResults.erase(it);
        else
            ++it;
    }
    // A rule that now asks for something else counts anew.
    for (auto it = m_counts.begin(); it != m_counts.end();) {
        const auto now = sent.constFind(it.key());
        if (now == sent.constEnd() || !sameRequest(*now, it->rule))
            it = m_counts.erase(it);
        else
            ++it;
    }
    showTotals();
    refreshLiveBytes();
    m_restarting = true;
    m_runner->stop();
    m_lineOffsetUs = m_lineClock.isValid() ? m_lineClock.nsecsElapsed() / 1000 : 0;
    m_runner->start(rules, 0);
    m_restarting = false;
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        for (int row = 1; row <= kRulesPerTable; ++row)
            markRow(kind, row);
    }
    showCurrentTrialRow();
}

void TFSetAccess::onRuleTried(const trial::TrialResult &result)
{
    const QPair<int, int> key = rowKey(result.rule.table, result.rule.row);
    m_trialResults.insert(key, result);
    countResult(result);
    markRow(result.rule.table, result.rule.row);
    if (result.rule.table == RuleTableKind::Read)
        refreshLiveBytes();
    QTableWidget *g = grid(result.rule.table);
    if (g == showingGrid() && g->currentRow() + 1 == result.rule.row)
        showCurrentTrialRow();
}

void TFSetAccess::refreshLiveBytes()
{
    QMap<int, quint8> live;
    QMap<int, QString> notLive;
    for (const trial::TrialResult &r : std::as_const(m_trialResults)) {
        if (r.rule.table == RuleTableKind::Read && r.answered() && r.profibusFirst >= 0)
            mergeLiveBytes(live, r.rule.span, r.profibusFirst, r.profibusBytes);
    }
    // A rule that fails keeps nothing of an earlier answer: its bytes say
    // why they are not live.
    for (const trial::TrialResult &r : std::as_const(m_trialResults)) {
        if (r.rule.table != RuleTableKind::Read || r.answered())
            continue;
        for (int byte = r.rule.span.firstByte(); byte <= r.rule.span.lastByte(); ++byte) {
            if (!live.contains(byte))
                notLive.insert(byte, resultText(r));
        }
    }
    m_liveBytes = live;
    Process_Image_View->setLiveBytes(live);
    Process_Image_View->setNotLiveBytes(notLive);
}

void TFSetAccess::onPassFinished(const QList<trial::TrialResult> &results)
{
    const TextCatalogue &texts = appState().Text;
    ++m_trialPasses;
    const trial::TrialSummary summary = trial::summarizeTrial(results, m_trialSettings, texts);
    QStringList lines;
    QString first = texts.text(trytext::kPass) + QString::number(m_trialPasses) + QStringLiteral(": ");
    if (summary.allAnswered) {
        first += texts.text(trytext::kAllAnswered);
    } else {
        // How many rules failed, and which.
        QStringList failed;
        for (const trial::TrialResult &r : results) {
            if (!r.answered())
                failed << ruleLabel(r.rule.table, r.rule.row, texts);
        }
        first += texts.text(trial::trialtext::kRulesFailed)
                     .replace(QStringLiteral("%3"), failed.join(QStringLiteral(", ")))
                     .replace(QStringLiteral("%2"), QString::number(results.size()))
                     .replace(QStringLiteral("%1"), QString::number(failed.size()));
    }
    lines << first;
    if (!summary.silentSlaves.isEmpty()) {
        QStringList slaves;
        for (int slave : summary.silentSlaves)
            slaves << QString::number(slave);
        lines << texts.text(trial::trialtext::kSilentSlaves) + slaves.join(QStringLiteral(", "));
    }
    lines << summary.hints;
    // Keep the place the user scrolled to in a long list of hints.
    const int scrolled = M_Trial_Summary->verticalScrollBar()->value();
    M_Trial_Summary->setPlainText(lines.join(QLatin1Char('\n')));
    M_Trial_Summary->verticalScrollBar()->setValue(scrolled);
    // Edited tables are taken up between two passes, never in the middle
    // of one; not from inside the runner's own signal.
    if (m_tablesEditedWhileTrying)
        QTimer::singleShot(0, this, &TFSetAccess::restartWithEditedTables);
}

void TFSetAccess::onTrialFinished()
{
    if (m_restarting || isTrying())
        return;
    m_liveBytes.clear();
    Process_Image_View->clearLiveBytes();
    updateTryButton();
}

void TFSetAccess::onLineLost(const QString &reason)
{
    // In words the user acts on; the system's own text stays in the hint.
    const QString text = appState().text(trytext::kLineLost) + appState().text(trial::trialtext::kLineLostWords);
    M_Trial_Summary->setPlainText(text);
    M_Trial_Summary->setToolTip(reason);
    // Shown once the runner has finished its own work on the loss.
    QTimer::singleShot(0, this, [this, text] {
        stopTrial();
        messages().error(text);
    });
}

void TFSetAccess::clearTrialResults()
{
    m_trialResults.clear();
    m_notTried.clear();
    m_trialPasses = 0;
    m_liveBytes.clear();
    Process_Image_View->clearLiveBytes();
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        for (int row = 1; row <= kRulesPerTable; ++row)
            markRow(kind, row);
    }
    L_Trial_Result->clear();
    M_Trial_Summary->clear();
    M_Trial_Summary->setToolTip(QString());
    m_counts.clear();
    showTotals();
    clearLineFrames();
}

QString TFSetAccess::resultText(const trial::TrialResult &result) const
{
    const TextCatalogue &texts = appState().Text;
    QStringList parts{ruleLabel(result.rule.table, result.rule.row, texts) + QStringLiteral(": ")
                      + trial::outcomeText(result, texts)};
    if (!result.values.isEmpty())
        parts << texts.text(trytext::kValues) + trial::valuesText(result.values);
    if (result.profibusFirst >= 0 && !result.profibusBytes.isEmpty())
        parts << texts.text(maptext::kByte) + QString::number(result.profibusFirst) + QStringLiteral(": ")
                     + trial::bytesText(result.profibusBytes);
    const int ms = result.ms >= 0 ? result.ms : result.lateMs;
    if (ms >= 0)
        parts << texts.text(trytext::kAnswerTime).arg(ms).arg(m_trialSettings.timeoutMs);
    return parts.join(QStringLiteral("; "));
}

QString TFSetAccess::trialRowText(RuleTableKind kind, int row) const
{
    const QPair<int, int> key = rowKey(kind, row);
    if (const auto it = m_trialResults.constFind(key); it != m_trialResults.constEnd())
        return resultText(*it);
    if (const auto it = m_notTried.constFind(key); it != m_notTried.constEnd())
        return ruleLabel(kind, row, appState().Text) + QStringLiteral(": ") + *it;
    return QString();
}

void TFSetAccess::markRow(RuleTableKind kind, int row)
{
    QTableWidgetItem *number = grid(kind)->item(row - 1, 0);
    if (!number)
        return;
    const QPair<int, int> key = rowKey(kind, row);
    QColor colour = palette().color(QPalette::Button);
    if (const auto it = m_trialResults.constFind(key); it != m_trialResults.constEnd())
        colour = trialColour(*it);
    else if (m_notTried.contains(key))
        colour = kNotTriedColour;
    QString hint = trialRowText(kind, row);
    if (const trial::TrialCount *count = trialCount(kind, row))
        hint += QLatin1Char('\n') + countText(*count, appState().Text);
    if (number->background().color() == colour && number->toolTip() == hint)
        return;
    // Not an edit of the tables: the map and a running trial ignore it.
    const QSignalBlocker quiet(grid(kind));
    number->setBackground(colour);
    number->setToolTip(hint);
}

void TFSetAccess::showCurrentTrialRow()
{
    if (!P_Trial->isVisible() && m_trialResults.isEmpty() && m_notTried.isEmpty())
        return;
    const bool table = PageControl1->currentWidget() == TS_Modbus_Read
                       || PageControl1->currentWidget() == TS_Modbus_Write;
    QTableWidget *g = table ? showingGrid() : nullptr;
    const QString text = g ? trialRowText(g == ACG_Modbus_Read ? RuleTableKind::Read : RuleTableKind::Write,
                                          g->currentRow() + 1)
                           : QString();
    L_Trial_Result->setText(text);
    L_Trial_Result->setToolTip(text);
}

void TFSetAccess::countResult(const trial::TrialResult &result)
{
    RuleCount &c = m_counts[rowKey(result.rule.table, result.rule.row)];
    c.rule = result.rule;
    c.count.add(result);
    showTotals();
}

const trial::TrialCount *TFSetAccess::trialCount(RuleTableKind kind, int row) const
{
    const auto it = m_counts.constFind(rowKey(kind, row));
    return it == m_counts.constEnd() ? nullptr : &it->count;
}

trial::TrialCount TFSetAccess::trialTotals() const
{
    trial::TrialCount total;
    for (const RuleCount &c : m_counts)
        total.merge(c.count);
    return total;
}

void TFSetAccess::showTotals()
{
    const trial::TrialCount total = trialTotals();
    if (total.requests == 0) {
        L_Trial_Counters->clear();
        return;
    }
    L_Trial_Counters->setText(appState()
                                  .text(linetext::kTotals)
                                  .arg(total.requests)
                                  .arg(total.answered())
                                  .arg(total.errors())
                                  .arg(QString::number(total.lossPercent(), 'f', 1)));
}

void TFSetAccess::buildLinePanel()
{
    TS_Trial_Line = new QWidget;
    TS_Trial_Line->setObjectName(QStringLiteral("TS_Trial_Line"));
    auto *page = new QVBoxLayout(TS_Trial_Line);
    page->setContentsMargins(4, 4, 4, 4);
    page->setSpacing(4);
    auto *bar = new QHBoxLayout;
    bar->setSpacing(6);
    Btn_Line_Pause = new PictureButton(QStringLiteral("Btn_Line_Pause"), Picture::Pause, TS_Trial_Line);
    Btn_Line_Pause->setCheckable(true);
    Btn_Line_Copy = new PictureButton(QStringLiteral("Btn_Line_Copy"), Picture::Copy, TS_Trial_Line);
    for (QPushButton *b : {Btn_Line_Pause, Btn_Line_Copy}) {
        b->setIconSize(QSize(16, 16));
        b->setMinimumSize(100, 24);
        // Enter belongs to the grids, as for the row buttons.
        b->setAutoDefault(false);
        b->setDefault(false);
        bar->addWidget(b);
    }
    L_Line_Paused = new QLabel(TS_Trial_Line);
    L_Line_Paused->setObjectName(QStringLiteral("L_Line_Paused"));
    L_Line_Paused->setTextFormat(Qt::PlainText);
    bar->addWidget(L_Line_Paused, 1);
    page->addLayout(bar);
    M_Trial_Line = new QPlainTextEdit(TS_Trial_Line);
    M_Trial_Line->setObjectName(QStringLiteral("M_Trial_Line"));
    M_Trial_Line->setReadOnly(true);
    M_Trial_Line->setLineWrapMode(QPlainTextEdit::NoWrap);
    M_Trial_Line->setMaximumBlockCount(kLineRows);
    // Bytes in columns, as a line analyser shows them.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(font().pointSize());
    M_Trial_Line->setFont(mono);
    page->addWidget(M_Trial_Line, 1);
    PageControl1->addTab(TS_Trial_Line, QString());

    m_lineTimer = new QTimer(this);
    m_lineTimer->setSingleShot(true);
    m_lineTimer->setInterval(kLineRefreshMs);
    connect(m_lineTimer, &QTimer::timeout, this, &TFSetAccess::showLineFrames);
    connect(Btn_Line_Pause, &QPushButton::toggled, this, &TFSetAccess::setLineFramesPaused);
    connect(Btn_Line_Copy, &QPushButton::clicked, this, &TFSetAccess::copyLineFrames);
}

void TFSetAccess::setLineLang()
{
    const AppState &s = appState();
    PageControl1->setTabText(PageControl1->indexOf(TS_Trial_Line), s.text(linetext::kTab));
    PageControl1->setTabToolTip(PageControl1->indexOf(TS_Trial_Line), s.text(linetext::kViewHint));
    M_Trial_Line->setToolTip(s.text(linetext::kViewHint));
    Btn_Line_Pause->setText(s.text(lineFramesPaused() ? linetext::kGoOn : linetext::kPause));
    Btn_Line_Pause->setToolTip(s.text(linetext::kPauseHint));
    Btn_Line_Copy->setText(s.text(linetext::kCopy));
    Btn_Line_Copy->setToolTip(s.text(linetext::kCopyHint));
    if (lineFramesPaused())
        L_Line_Paused->setText(s.text(linetext::kPaused).arg(m_lineSincePause).arg(kLineRows));
    else
        L_Line_Paused->clear();
}

void TFSetAccess::onLineFrame(const trial::LineFrame &frame)
{
    trial::LineFrame since = frame;
    since.atUs += m_lineOffsetUs;
    m_lineHeld.push_back(trial::frameLogLine(m_trialSettings.framing, since));
    // An endless Try holds no more than the last kLineRows.
    if (m_lineHeld.size() > size_t(kLineRows))
        m_lineHeld.pop_front();
    m_lineUnshown = std::min(m_lineUnshown + 1, kLineRows);
    if (lineFramesPaused())
        ++m_lineSincePause;
    if (!m_lineTimer->isActive())
        m_lineTimer->start();
}

void TFSetAccess::showLineFrames()
{
    if (lineFramesPaused()) {
        setLineLang(); // the count of frames since the pause
        return;
    }
    if (m_lineUnshown == 0)
        return;
    QStringList lines;
    if (m_lineUnshown >= int(m_lineHeld.size()) || M_Trial_Line->document()->isEmpty()) {
        for (const QString &line : m_lineHeld)
            lines << line;
        M_Trial_Line->setPlainText(lines.join(QLatin1Char('\n')));
        M_Trial_Line->verticalScrollBar()->setValue(M_Trial_Line->verticalScrollBar()->maximum());
    } else {
        for (auto it = m_lineHeld.end() - m_lineUnshown; it != m_lineHeld.end(); ++it)
            lines << *it;
        // Follows the end while the view is at the end; a view scrolled up
        // to read stays where it is.
        M_Trial_Line->appendPlainText(lines.join(QLatin1Char('\n')));
    }
    m_lineUnshown = 0;
}

void TFSetAccess::clearLineFrames()
{
    // A new run is shown as it comes, whatever the last one was left at.
    {
        const QSignalBlocker quiet(Btn_Line_Pause);
        Btn_Line_Pause->setChecked(false);
    }
    m_lineHeld.clear();
    m_lineUnshown = 0;
    m_lineSincePause = 0;
    if (m_lineTimer)
        m_lineTimer->stop();
    M_Trial_Line->clear();
    setLineLang();
}

bool TFSetAccess::lineFramesPaused() const
{
    return Btn_Line_Pause->isChecked();
}

void TFSetAccess::setLineFramesPaused(bool paused)
{
    if (Btn_Line_Pause->isChecked() != paused) {
        Btn_Line_Pause->setChecked(paused); // comes back here through toggled
        return;
    }
    m_lineSincePause = 0;
    setLineLang();
    if (!paused) {
        // What came meanwhile, as far as it is held.
        m_lineUnshown = int(m_lineHeld.size());
        showLineFrames();
    }
}

QStringList TFSetAccess::heldLineFrames() const
{
    QStringList lines;
    for (const QString &line : m_lineHeld)
        lines << line;
    return lines;
}

QStringList TFSetAccess::shownLineFrames() const
{
    const QString text = M_Trial_Line->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TFSetAccess::copyLineFrames()
{
    const QStringList lines = shownLineFrames();
    QGuiApplication::clipboard()->setText(lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

TFFindSlaves *TFSetAccess::findSlavesDialog()
{
    if (!m_findSlaves)
        m_findSlaves = new TFFindSlaves(this);
    return m_findSlaves;
}

void TFSetAccess::Btn_Find_SlavesClick()
{
    // One port, one master: the search needs the line to itself.
    stopTrial();
    findSlavesDialog()->execForPort(CB_Trial_Port->chosenPort());
}

} // namespace sintaro
