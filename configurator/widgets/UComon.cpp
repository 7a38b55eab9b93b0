/*
 * Keeps each table column's editor kind and list texts in roles of its title item, moves row texts
 * for delete, insert, copy and paste in the user's numbering (row 1 is widget row 0), and draws
 * and edits cells through GridCellDelegate. The delegate reads a column's kind on every paint,
 * edit and event, so a kind set with setColumnEditor takes effect on the next one. Copy and paste
 * share appState().Row_Clipboard. The Enter jump is reached both from a closed cell and, through
 * eventFilter, from an open editor, and in both cases Grid_Enter_Jump moves the current cell.
 */
#include "widgets/UComon.h"

#include "common/Messages.h"
#include "common/RuleCells.h"
#include "common/TextRules.h"
#include "state/AppState.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTableWidget>
#include <QToolTip>

namespace sintaro {
namespace {

// Roles of the title item that hold a column's editor kind and its list texts; they sit above
// Qt::UserRole so they do not collide with the roles Qt itself uses.
constexpr int kEditorRole = Qt::UserRole + 41;
constexpr int kListRole = Qt::UserRole + 42;

// The title item of a column, created empty when the header has none yet, so that editor and list
// roles can be stored on any column.
QTableWidgetItem *titleItem(QTableWidget *grid, int column)
{
    QTableWidgetItem *item = grid->horizontalHeaderItem(column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setHorizontalHeaderItem(column, item);
    }
    return item;
}

// Texts of columns 1 .. columnCount() - 1, so the list has one entry fewer than the columns;
// hidden columns are included and column N is left out.
QStringList rowTexts(const QTableWidget *grid, int row)
{
    QStringList texts;
    for (int c = 1; c < grid->columnCount(); ++c)
        texts.append(gridCell(grid, row, c));
    return texts;
}

// Writes texts[c - 1] into column c; QStringList::value gives an empty string past the end, so an
// empty list clears the row.
void setRowTexts(QTableWidget *grid, int row, const QStringList &texts)
{
    for (int c = 1; c < grid->columnCount(); ++c)
        setGridCell(grid, row, c, texts.value(c - 1));
}

// The main keyboard's Return and the keypad's Enter both count.
bool isEnterKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// The check box indicator's size as the widget's style draws it, centred in the cell's rectangle
// and mirrored for a right-to-left layout.
QRect checkIndicatorRect(const QStyleOptionViewItem &option, const QWidget *widget)
{
    QStyle *style = widget ? widget->style() : QApplication::style();
    QStyleOptionButton button;
    const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &button, widget);
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, indicator.size(), option.rect);
}

// The editor of a drop-down list cell. A pick in the opened list is taken at
// once. Keys typed while the list is closed search it: the keys typed in
// quick succession form one search text, an entry equal to it wins over the
// first one starting with it, and the entry found is stored only when the
// edit ends. So typing "30" stores "30", never one pick per key.
class ListCellEditor : public QComboBox {
public:
    using QComboBox::QComboBox;
    // True while a key is being handled: what the key selects is no pick.
    bool typing() const { return m_typing; }

protected:
    // Printable text without Ctrl, Alt or Meta goes to the search; everything else, such as arrows
    // and Escape, takes the normal combo box path. m_typing stays true on either path, so an
    // activated signal raised by the key is not taken as a pick.
    void keyPressEvent(QKeyEvent *event) override
    {
        m_typing = true;
        const QString typed = event->text();
        if (!typed.isEmpty() && typed.at(0).isPrint()
            && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            search(typed);
            event->accept();
        } else {
            QComboBox::keyPressEvent(event);
        }
        m_typing = false;
    }

private:
    void search(const QString &typed)
    {
        // A gap longer than the platform's keyboard input interval starts a new search text.
        // Example: typing 3 then 0 quickly in a list of 3, 30, 300 searches "3", which selects 3,
        // then "30", which selects 30 by the exact match before 300 could win by prefix.
        if (!m_lastKey.isValid() || m_lastKey.elapsed() > QApplication::keyboardInputInterval())
            m_search.clear();
        m_lastKey.start();
        m_search += typed;
        // The whole-text match, without regard to case, is tried first; only when nothing equals
        // the search text does the first entry starting with it win, and with no match at all the
        // selection stays.
        int found = findText(m_search, Qt::MatchFixedString);
        if (found < 0)
            found = findText(m_search, Qt::MatchStartsWith);
        if (found >= 0)
            setCurrentIndex(found);
    }

    // m_search is the text gathered so far; m_lastKey times the gap since the previous typed key
    // and is invalid before the first one.
    bool m_typing = false;
    QString m_search;
    QElapsedTimer m_lastKey;
};

} // namespace

// Stored as an int in the title item's role; columnEditor casts it back.
void setColumnEditor(QTableWidget *grid, int column, CellEditor editor)
{
    titleItem(grid, column)->setData(kEditorRole, static_cast<int>(editor));
}

CellEditor columnEditor(const QTableWidget *grid, int column)
{
    const QTableWidgetItem *item = grid->horizontalHeaderItem(column);
    // A column never given a kind counts as None for column 0 and as Text for every other column.
    if (!item || !item->data(kEditorRole).isValid())
        return column == 0 ? CellEditor::None : CellEditor::Text;
    return static_cast<CellEditor>(item->data(kEditorRole).toInt());
}

void setColumnList(QTableWidget *grid, int column, const QStringList &texts)
{
    titleItem(grid, column)->setData(kListRole, texts);
}

QStringList columnList(const QTableWidget *grid, int column)
{
    const QTableWidgetItem *item = grid->horizontalHeaderItem(column);
    // Empty when the column has no title item or no list was set.
    return item ? item->data(kListRole).toStringList() : QStringList();
}

int gridRowCount(const QTableWidget *grid)
{
    // The widget's rows plus the title row.
    return grid->rowCount() + 1;
}

QString gridCell(const QTableWidget *grid, int row, int column)
{
    // User row r is widget row r - 1; a cell without an item reads as empty.
    const QTableWidgetItem *item = grid->item(row - 1, column);
    return item ? item->text() : QString();
}

void setGridCell(QTableWidget *grid, int row, int column, const QString &text)
{
    QTableWidgetItem *item = grid->item(row - 1, column);
    // A missing item is created, so writing into a fresh table fills it.
    if (!item) {
        item = new QTableWidgetItem(text);
        grid->setItem(row - 1, column, item);
    } else {
        item->setText(text);
    }
}

void Delete_Grid_Row(int r, QTableWidget *grid)
{
    const int rowCount = gridRowCount(grid);
    // Only data rows 1 .. RowCount - 1 are accepted; any other r does nothing.
    if (r < 1 || r >= rowCount)
        return;
    // Each row from r to the next-to-last takes the texts of the row below, then the last row is
    // cleared. Example: RowCount 10 and r 4: rows 4 .. 8 take rows 5 .. 9, and row 9 is emptied.
    for (int i = r; i <= rowCount - 2; ++i)
        setRowTexts(grid, i, rowTexts(grid, i + 1));
    setRowTexts(grid, rowCount - 1, QStringList());
}

void Insert_Grid_Row(int r, QTableWidget *grid, bool enable)
{
    const int rowCount = gridRowCount(grid);
    if (r < 1 || r >= rowCount)
        return;
    // Runs from the bottom up so that no row is overwritten before it has been copied down.
    // Example: RowCount 10 and r 3: rows 8 down to 3 go to 9 down to 4, the old row 9 is lost and
    // row 3 is cleared.
    for (int i = rowCount - 2; i >= r; --i)
        setRowTexts(grid, i + 1, rowTexts(grid, i));
    setRowTexts(grid, r, QStringList());
    // Column 1 is written only when the table has a column beyond N.
    if (enable && grid->columnCount() > 1)
        setGridCell(grid, r, 1, QStringLiteral("Y"));
}

void Copy_Grid_Row(QTableWidget *grid, int r)
{
    if (r < 1 || r >= gridRowCount(grid))
        return;
    // Holds columnCount() - 1 texts, which is the width Paste_Grid_Row checks against.
    appState().Row_Clipboard = rowTexts(grid, r);
}

void Paste_Grid_Row(QTableWidget *grid, int r, bool copied)
{
    AppState &s = appState();
    // The checks run in this order: no copy at all, then a copy of the wrong width, each reported
    // as an error; only then is the target row checked, and a row out of range is ignored without
    // a message.
    if (!copied) {
        messages().error(s.text(gridtext::kNothingCopied));
        return;
    }
    if (s.Row_Clipboard.size() != grid->columnCount() - 1) {
        messages().error(s.text(gridtext::kCopiedRowWrong));
        return;
    }
    if (r < 1 || r >= gridRowCount(grid))
        return;
    bool used = false;
    // Check box columns are left out of the test, so a row whose only content is ticked or cleared
    // boxes is overwritten without asking.
    for (int c = 1; c < grid->columnCount() && !used; ++c) {
        if (columnEditor(grid, c) != CellEditor::CheckBox && !trimText(gridCell(grid, r, c)).isEmpty())
            used = true;
    }
    if (used && !messages().confirm(s.text(gridtext::kOverwriteRow)))
        return;
    setRowTexts(grid, r, s.Row_Clipboard);
}

void Grid_Header_DblClick(QTableWidget *grid, int row, int column)
{
    // Only the title row, row 0, reacts.
    if (!appState().En_DblClick_AutoSize || row != 0)
        return;
    if (column >= 0 && column < grid->columnCount())
        grid->resizeColumnToContents(column);
}

void Grid_Enter_Jump(QTableWidget *grid, QChar &key)
{
    // Any key other than 13 is left untouched; with the option off, Enter also reaches the caller
    // unchanged.
    if (!appState().En_Jump_Table || key != QChar(13))
        return;
    // currentRow() is -1 when no cell is current, giving row 0; then, as in column N, no jump is
    // made, but the key is still consumed below.
    const int row = grid->currentRow() + 1;
    const int column = grid->currentColumn();
    if (row > 0 && column > 0) {
        // Hidden columns are skipped: the jump counts visible columns only.
        QList<int> visible;
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (!grid->isColumnHidden(c))
                visible.append(c);
        }
        // Example: columns 0 .. 5 with column 3 hidden; from column 2 the jump lands on column 4,
        // and from column 5 there is no next column, so the cursor wraps.
        int next = -1;
        for (int c : visible) {
            if (c > column) {
                next = c;
                break;
            }
        }
        if (next >= 0) {
            grid->setCurrentCell(row - 1, next);
        } else {
            // From the last data row the wrap goes back to row 1, otherwise to the next row,
            // always in column 1.
            const int nextRow = row < gridRowCount(grid) - 1 ? row + 1 : 1;
            grid->setCurrentCell(nextRow - 1, 1);
        }
    }
    key = QChar(0);
}

GridCellDelegate::GridCellDelegate(QTableWidget *grid)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
{
}

QWidget *GridCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    // The kind is read from the column's title item each time an editor is asked for.
    switch (columnEditor(m_grid, index.column())) {
    case CellEditor::None:
    case CellEditor::CheckBox:
        // No editor opens for these kinds; check boxes change in editorEvent instead.
        return nullptr;
    case CellEditor::List: {
        auto *combo = new ListCellEditor(parent);
        combo->setEditable(false);
        combo->addItems(columnList(m_grid, index.column()));
        combo->setMaxVisibleItems(16);
        // A pick is taken at once, as a drop-down list cell does.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            // Keys handled by ListCellEditor also raise activated; those leave the editor open,
            // and their selection is stored through setModelData when the edit ends.
            if (combo->typing())
                return;
            // commitData and closeEditor are signals of the delegate; the const_cast is needed
            // because createEditor is const.
            emit const_cast<GridCellDelegate *>(this)->commitData(combo);
            emit const_cast<GridCellDelegate *>(this)->closeEditor(combo);
        });
        return combo;
    }
    case CellEditor::Text:
        break;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void GridCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // A text that is not in the list (from a hand-edited file) selects
        // nothing and stays unless the user picks an entry.
        combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void GridCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // An index of -1, left by setEditorData for an unlisted text, writes nothing, so that text
        // survives the edit.
        if (combo->currentIndex() >= 0)
            model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void GridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Columns other than check boxes paint as usual.
    if (columnEditor(m_grid, index.column()) != CellEditor::CheckBox) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The cell's own text is cleared so that only the background panel and the indicator are
    // drawn.
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    QStyleOptionButton box;
    box.rect = checkIndicatorRect(opt, widget);
    box.state = QStyle::State_Enabled;
    // The indicator is drawn enabled; ticked or cleared follows ruleCellTicked on the cell's text.
    box.state |= ruleCellTicked(index.data(Qt::DisplayRole).toString()) ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
}

QSize GridCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (columnEditor(m_grid, index.column()) == CellEditor::CheckBox)
        return checkIndicatorRect(option, option.widget).size() + QSize(8, 4);
    return QStyledItemDelegate::sizeHint(option, index);
}

bool GridCellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()
        && columnEditor(m_grid, index.column()) != CellEditor::CheckBox) {
        const QString text = index.data(Qt::DisplayRole).toString();
        // Room the style takes around the text: twice the focus frame margin plus one. Example: a
        // margin metric of 3 gives 8, so a cell 100 pixels wide shows the hint once its text is
        // wider than 92.
        const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        if (!text.isEmpty() && option.fontMetrics.horizontalAdvance(text) + margin > option.rect.width()) {
            QToolTip::showText(event->globalPos(), text, view);
            // The base class is not reached, so a tooltip role of the cell is not shown over the
            // full text.
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool GridCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (columnEditor(m_grid, index.column()) != CellEditor::CheckBox)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    bool toggle = false;
    // A left button release inside the cell toggles it; Space or Select toggles a focused cell.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    // Returning false lets the view handle the event as usual.
    if (!toggle)
        return false;
    // A cell the editor did not write ("y", " Y") shows and toggles as the
    // compiler reads it, and is written back the editor's way.
    const bool ticked = ruleCellTicked(index.data(Qt::DisplayRole).toString());
    // ruleTickText gives the text for the new state, written through the model like any other
    // edit.
    model->setData(index, ruleTickText(!ticked), Qt::EditRole);
    return true;
}

bool GridCellDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    // The view installs the delegate as each editor's event filter, so this sees the key before
    // the editor does.
    if (editor && event->type() == QEvent::KeyPress && isEnterKey(static_cast<QKeyEvent *>(event))
        && appState().En_Jump_Table) {
        emit commitData(editor);
        // NoHint keeps the view from moving the current cell itself, so only Grid_Enter_Jump moves
        // it.
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        // Grid_Enter_Jump takes the key by reference; a local 13 passes its check, and the
        // consumed value is not needed here.
        QChar key(13);
        Grid_Enter_Jump(m_grid, key);
        // Returning true keeps the editor and the base filter from handling the same Enter again.
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace sintaro
