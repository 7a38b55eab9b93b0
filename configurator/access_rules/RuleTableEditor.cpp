/*
 * Builds and drives the rule editor's two grids, read and write, from per-table column lists that
 * give each column's field, width, cell editor, title text and hint text in the order of
 * tableFields(). makeGrid creates a grid on its tab page and stores it in m_read or m_write; grid,
 * setLang, layOutColumns, fillPositionLists, tables and setTables all go through those pointers,
 * so both grids must be made first. Column 0 holds the row numbers and rule field c - 1 sits in
 * column c; the grid helpers get rows counted from 1. layOutColumns hides fields by hardware type
 * and fills the dialog's hint lists that titleHint reads back. The object also filters the grids'
 * key presses so Enter goes through Grid_Enter_Jump.
 */
#include "RuleTableEditor.h"

#include "access_rules/RuleGrid.h"
#include "common/Messages.h"
#include "state/AppState.h"
#include "text/RuleTableTexts.h"
#include "widgets/UComon.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sintaro {
namespace {

// Used for the row height, the smallest row height and the fixed header height, so header and rows
// line up.
constexpr int kRowHeight = 22;

// One column's look: the rule field it shows, its width in pixels, the editor the delegate gives
// its cells, and the catalogue numbers of its title and of its header tooltip.
struct ColumnLook {
    RuleField field;
    int width;
    CellEditor editor;
    int titleText;
    int hintText;
};

using F = RuleField;
using E = CellEditor;
namespace txt = tabletext;

// Columns 1, 2, ... of each table, in the order of tableFields().
const QList<ColumnLook> kReadColumns{
    {F::Enable, 50, E::CheckBox, ruletext::kReadFieldColumns, txt::kReadEnableHint},
    {F::Slave_ID, 60, E::Text, ruletext::kReadSlaveId, txt::kReadSlaveIdHint},
    {F::Type, 115, E::List, ruletext::kReadType, txt::kReadTypeHint},
    {F::Address_Mod, 60, E::Text, ruletext::kReadAddress, txt::kReadAddressHint},
    {F::NPoint, 64, E::Text, ruletext::kReadPoints, txt::kReadNPointHint},
    {F::PollTime, 64, E::Text, ruletext::kReadPollTime, txt::kReadPollTimeHint},
    {F::MaxError, 64, E::Text, ruletext::kReadMaxError, txt::kReadMaxErrorHint},
    {F::Address_Profi, 61, E::List, ruletext::kReadPosition, txt::kReadPositionHint},
    {F::Bit, 64, E::List, ruletext::kReadStartBit, txt::kReadBitHint},
    {F::Swap, 40, E::CheckBox, ruletext::kReadSwap, txt::kReadSwapHint},
    {F::Mnemonic, 240, E::Text, ruletext::kReadMnemonic, txt::kReadMnemonicHint},
};
// Unlike the read list, it adds OnChange, OnCMD and ForceF15F16 and narrows Mnemonic; makeGrid
// sizes the grid from this list while tables() and setTables() map columns through
// tableFields(Write), so both must keep the same order.
const QList<ColumnLook> kWriteColumns{
    {F::Enable, 50, E::CheckBox, ruletext::kWriteFieldColumns, txt::kWriteEnableHint},
    {F::Slave_ID, 60, E::Text, ruletext::kWriteSlaveId, txt::kWriteSlaveIdHint},
    {F::Type, 115, E::List, ruletext::kWriteType, txt::kWriteTypeHint},
    {F::Address_Mod, 60, E::Text, ruletext::kWriteAddress, txt::kWriteAddressHint},
    {F::NPoint, 64, E::Text, ruletext::kWritePoints, txt::kWriteNPointHint},
    {F::PollTime, 64, E::Text, ruletext::kWritePollTime, txt::kWritePollTimeHint},
    {F::OnChange, 68, E::CheckBox, ruletext::kWriteOnChange, txt::kWriteOnChangeHint},
    {F::OnCMD, 56, E::CheckBox, ruletext::kWriteOnCmd, txt::kWriteOnCmdHint},
    {F::MaxError, 64, E::Text, ruletext::kWriteMaxError, txt::kWriteMaxErrorHint},
    {F::Address_Profi, 64, E::List, ruletext::kWritePosition, txt::kWritePositionHint},
    {F::Bit, 64, E::List, ruletext::kWriteStartBit, txt::kWriteBitHint},
    {F::Swap, 40, E::CheckBox, ruletext::kWriteSwap, txt::kWriteSwapHint},
    {F::ForceF15F16, 90, E::CheckBox, ruletext::kWriteForceF15F16, txt::kWriteForceHint},
    {F::Mnemonic, 113, E::Text, ruletext::kWriteMnemonic, txt::kWriteMnemonicHint},
};

// Returns a reference to the static list, so callers neither copy it nor outlive it.
const QList<ColumnLook> &columnLooks(RuleTableKind kind)
{
    return kind == RuleTableKind::Read ? kReadColumns : kWriteColumns;
}

// The catalogue number of column 0's title, the row-number column, which has no ColumnLook.
int numberTitleText(RuleTableKind kind)
{
    return kind == RuleTableKind::Read ? ruletext::kReadNumberColumn : ruletext::kWriteNumberColumn;
}

// Fields the hardware without Ethernet neither uses nor shows. On CMD is
// never shown.
bool fieldHidden(RuleField f, bool withEthernet)
{
    if (f == RuleField::OnCMD)
        return true;
    if (withEthernet)
        return false;
    // Without Ethernet the read table loses PollTime, MaxError and Bit, and the write table also
    // loses OnChange; OnCMD has already returned true above.
    return f == RuleField::PollTime || f == RuleField::MaxError || f == RuleField::Bit
           || f == RuleField::OnChange;
}

// Example: numbersUpTo(8) gives "0" to "7"; a count of zero or less gives an empty list, and the
// count is capped at kMaxProfibusDataBytes.
QStringList numbersUpTo(int count)
{
    QStringList list;
    // A larger size from a hand-edited ParGen.xml does not blow the list up.
    for (int i = 0; i < std::min(count, kMaxProfibusDataBytes); ++i)
        list.append(QString::number(i));
    return list;
}

} // namespace

// Keeps references to the dialog's hint lists, so those lists must live as long as this object;
// the dialog as QObject parent deletes this object with it.
RuleTableEditor::RuleTableEditor(QWidget *dialog, QStringList &readHints, QStringList &writeHints)
    : QObject(dialog), m_dialog(dialog), m_readHints(readHints), m_writeHints(writeHints)
{
}

QTableWidget *RuleTableEditor::makeGrid(RuleTableKind kind, QWidget *page, const QString &name)
{
    const QList<ColumnLook> &looks = columnLooks(kind);
    // kRulesPerTable rows and one column more than the looks, for the row-number column 0.
    auto *g = new RuleGrid(kRulesPerTable, looks.size() + 1, page);
    g->setObjectName(name);
    (kind == RuleTableKind::Read ? m_read : m_write) = g;
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(g);

    // Hidden because column 0 already shows the row numbers.
    g->verticalHeader()->hide();
    g->verticalHeader()->setMinimumSectionSize(kRowHeight);
    g->verticalHeader()->setDefaultSectionSize(kRowHeight);
    g->horizontalHeader()->setFixedHeight(kRowHeight);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    g->horizontalHeader()->setHighlightSections(false);
    g->setShowGrid(true);
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed lets typing in a selected cell start editing it at once.
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                       | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    g->setWordWrap(false);
    g->setItemDelegate(new GridCellDelegate(g));

    // Column 0 gets no editor; the other columns take theirs from the looks, column c from look c
    // - 1.
    setColumnEditor(g, 0, CellEditor::None);
    g->setColumnWidth(0, 40);
    for (int c = 1; c <= looks.size(); ++c) {
        const ColumnLook &look = looks[c - 1];
        setColumnEditor(g, c, look.editor);
        g->setColumnWidth(c, look.width);
    }
    const int typeColumn = fieldColumn(kind, RuleField::Type);
    // The write table offers only Coil Status and Holding Register, the types that can be written.
    setColumnList(g, typeColumn,
                  kind == RuleTableKind::Read
                      ? QStringList{QStringLiteral("Coil Status"), QStringLiteral("Input Status"),
                                    QStringLiteral("Holding Register"), QStringLiteral("Input Register")}
                      : QStringList{QStringLiteral("Coil Status"), QStringLiteral("Holding Register")});
    // The Bit column of both tables lists bits 0 to 7.
    setColumnList(g, fieldColumn(kind, RuleField::Bit), numbersUpTo(8));

    // Every cell has its item from the start; the "N" column looks fixed
    // and cannot be edited.
    const QColor fixedColour = m_dialog->palette().color(QPalette::Button);
    for (int r = 0; r < kRulesPerTable; ++r) {
        auto *number = new QTableWidgetItem(QString::number(r + 1));
        // Without ItemIsEditable no editor opens on a number cell, despite the edit triggers set
        // above.
        number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        number->setBackground(fixedColour);
        number->setTextAlignment(Qt::AlignCenter);
        g->setItem(r, 0, number);
        for (int c = 1; c <= looks.size(); ++c)
            g->setItem(r, c, new QTableWidgetItem);
    }

    // A click on a number cell selects its whole row; other clicks select single cells, as
    // SelectItems sets.
    connect(g, &QTableWidget::cellClicked, this, [g](int row, int column) {
        if (column == 0)
            g->selectRow(row);
    });
    // A header double-click reaches Grid_Header_DblClick as row 0 and a cell double-click as row +
    // 1, so the helper tells header from data rows by row 0.
    connect(g->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [g](int column) { Grid_Header_DblClick(g, 0, column); });
    connect(g, &QTableWidget::cellDoubleClicked, this,
            [g](int row, int column) { Grid_Header_DblClick(g, row + 1, column); });
    // Lets eventFilter see the grid's key presses before the grid handles them.
    g->installEventFilter(this);
    return g;
}

QTableWidget *RuleTableEditor::grid(RuleTableKind kind) const
{
    return kind == RuleTableKind::Read ? m_read : m_write;
}

int RuleTableEditor::fieldColumn(RuleTableKind kind, RuleField field)
{
    // Example: Type is the third field of the read table, index 2, so its grid column is 3;
    // static, so it needs no grid.
    const int index = tableFields(kind).indexOf(field);
    return index < 0 ? -1 : index + 1;
}

// Only the titles change here; the header tooltips come from layOutColumns, which must run again
// to show hints in a new language.
void RuleTableEditor::setLang()
{
    const AppState &s = appState();
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        QTableWidget *g = grid(kind);
        g->horizontalHeaderItem(0)->setText(s.text(numberTitleText(kind)));
        const QList<ColumnLook> &looks = columnLooks(kind);
        for (int c = 1; c <= looks.size(); ++c)
            g->horizontalHeaderItem(c)->setText(s.text(looks[c - 1].titleText));
    }
}

void RuleTableEditor::layOutColumns(int hardwareType)
{
    const AppState &s = appState();
    // Only hardware type 1 counts as with Ethernet; every other value hides the Ethernet-only
    // fields.
    const bool withEthernet = hardwareType == 1;
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        QTableWidget *g = grid(kind);
        QStringList &hints = kind == RuleTableKind::Read ? m_readHints : m_writeHints;
        // Rebuilt from nothing with the visible columns only, so a hint's index is its
        // visible-column count minus one.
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
        // Example: without Ethernet the read table hides PollTime and MaxError, so Position in
        // grid column 8 is visible column 6 and gets hints[5].
        for (int c = 1; c <= looks.size(); ++c) {
            if (g->isColumnHidden(c))
                continue;
            ++visible;
            g->horizontalHeaderItem(c)->setToolTip(titleHint(kind, visible));
        }
    }
}

QString RuleTableEditor::titleHint(RuleTableKind kind, int visibleColumn) const
{
    const QStringList &hints = kind == RuleTableKind::Read ? m_readHints : m_writeHints;
    // A column count outside the gathered hints, including 0, gives an empty hint.
    if (visibleColumn < 1 || visibleColumn > hints.size())
        return QString();
    return hints[visibleColumn - 1];
}

void RuleTableEditor::fillPositionLists(int nByteIn, int nByteOut)
{
    // Example: nByteIn 4 gives the read Position list "0" to "3"; the write table's list follows
    // nByteOut.
    setColumnList(m_read, fieldColumn(RuleTableKind::Read, RuleField::Address_Profi), numbersUpTo(nByteIn));
    setColumnList(m_write, fieldColumn(RuleTableKind::Write, RuleField::Address_Profi), numbersUpTo(nByteOut));
}

AccessRuleTables RuleTableEditor::tables() const
{
    // Starts from empty tables and sets every field of each of the kRulesPerTable rows from its
    // cell, hidden columns included.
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

void RuleTableEditor::setTables(const AccessRuleTables &t)
{
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write}) {
        QTableWidget *g = grid(kind);
        const QList<RuleField> &fields = tableFields(kind);
        const RuleTable &table = t.table(kind);
        // Stops at the shorter of the grid and the given table; grid rows past table.size() keep
        // what they held.
        for (int r = 0; r < kRulesPerTable && r < table.size(); ++r) {
            for (int c = 1; c <= fields.size(); ++c)
                setGridCell(g, r + 1, c, table[r].field(fields[c - 1]));
        }
    }
}

void RuleTableEditor::deleteRow(QTableWidget *g)
{
    // currentRow() is -1 with no current cell, which gives row 0 and returns without asking.
    const int row = g->currentRow() + 1;
    if (row < 1)
        return;
    // The question ends with the row's number as the N column shows it, counted from 1.
    if (messages().confirm(appState().text(tabletext::kDeleteRowQuestion) + QString::number(row)))
        Delete_Grid_Row(row, g);
}

void RuleTableEditor::insertRow(QTableWidget *g)
{
    const int row = g->currentRow() + 1;
    if (row >= 1)
        Insert_Grid_Row(row, g, true);
}

bool RuleTableEditor::copyRow(QTableWidget *g)
{
    // Returns false with no current row, so the caller can tell whether anything was copied.
    const int row = g->currentRow() + 1;
    if (row < 1)
        return false;
    Copy_Grid_Row(g, row);
    return true;
}

void RuleTableEditor::pasteRow(QTableWidget *g, bool copied)
{
    Paste_Grid_Row(g, g->currentRow() + 1, copied);
}

bool RuleTableEditor::eventFilter(QObject *object, QEvent *event)
{
    // Only Return and Enter on either grid are taken; every other event goes on to the default
    // handling.
    if (event->type() == QEvent::KeyPress && (object == m_read || object == m_write)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Carriage return is handed to Grid_Enter_Jump; when it comes back null the key is
            // consumed so neither grid nor dialog acts on it again.
            QChar character(13);
            Grid_Enter_Jump(static_cast<QTableWidget *>(object), character);
            if (character.isNull())
                return true;
        }
    }
    return QObject::eventFilter(object, event);
}

} // namespace sintaro
