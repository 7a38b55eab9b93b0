#include "USetAccess.h"

#include "access_rules/RuleCheck.h"
#include "access_rules/RuleGrid.h"
#include "common/Messages.h"
#include "widgets/UComon.h"
#include "widgets/Widgets.h"
#include "shell/AppState.h"
#include "process_image/ProcessImageView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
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

} // namespace

TFSetAccess::TFSetAccess(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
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

    attachProcessImageView();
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

void TFSetAccess::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        centreOnScreen(this);
    QDialog::showEvent(event);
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
    return QDialog::eventFilter(object, event);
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
        connect(g, &QTableWidget::itemChanged, m_processImageTimer, [this] { m_processImageTimer->start(); });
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
        for (QPushButton *b : {Btn_DelRow, Btn_InsRow, Btn_CopyRow, Btn_PasteRow})
            b->setEnabled(!map);
        if (map)
            refreshProcessImage();
    });
}

void TFSetAccess::refreshProcessImage()
{
    const TextCatalogue &texts = appState().Text;
    Process_Image_View->setMap(buildProcessImageMap(tables(), {Hardware_Type, NByte_IN, NByte_OUT}, texts), texts);
}

} // namespace sintaro
