#pragma once
// Routines shared by the dialogs' tables: row operations, the title-row
// double click, the Enter-key jump, and the cell editors of a column.
//
// Rows and columns are numbered as the user sees the table: row 0 is the
// title row (the table's horizontal header), row 1 is the first data row
// (the widget's row 0); column 0 is the row-number column "N". A table's
// RowCount counts the title row, so a widget with 9 rows has RowCount 10.
// The row operations address columns 1 .. columnCount() - 1, hidden ones
// included, so hidden fields move and copy with the others.
#include <QStringList>
#include <QStyledItemDelegate>

class QTableWidget;

namespace sintaro {

// Catalogue texts of the row paste.
namespace gridtext {
inline constexpr int kOverwriteRow = 900;  // "Row Already used. Do you want to overwrite the values?"
inline constexpr int kCopiedRowWrong = 901; // "Error in the Copy values!!! Copy a valid row before Paste it"
inline constexpr int kNothingCopied = 902;  // "Error!!! Copy a valid row before Paste it"
} // namespace gridtext

enum class CellEditor {
    None,     // not editable (the "N" column)
    Text,     // free typing
    CheckBox, // stores "Y" when ticked, "N" when cleared
    List,     // one of the column's list texts, no free typing
};

// The editor of a column and, for CellEditor::List, its texts. They are kept
// with the column's title item; GridCellDelegate reads them.
void setColumnEditor(QTableWidget *grid, int column, CellEditor editor);
CellEditor columnEditor(const QTableWidget *grid, int column);
void setColumnList(QTableWidget *grid, int column, const QStringList &texts);
QStringList columnList(const QTableWidget *grid, int column);

// RowCount of the table, title row included.
int gridRowCount(const QTableWidget *grid);
// Text of a data cell (row >= 1); empty when the cell has no item.
QString gridCell(const QTableWidget *grid, int row, int column);
void setGridCell(QTableWidget *grid, int row, int column, const QString &text);

// Removes row r: the rows below move up one, the last row is emptied.
void Delete_Grid_Row(int r, QTableWidget *grid);
// Rows from r down move one down (the last row's texts are lost); row r is
// emptied, with "Y" in column 1 when `enable`.
void Insert_Grid_Row(int r, QTableWidget *grid, bool enable);
// Row_Clipboard := the texts of row r's columns 1 .. C - 1.
void Copy_Grid_Row(QTableWidget *grid, int r);
// Pastes Row_Clipboard into row r; `copied` tells whether the last copy came
// from this table. Messages 902, 901 and the question 900.
void Paste_Grid_Row(QTableWidget *grid, int r, bool copied);
// With En_DblClick_AutoSize on, a double click in the title row fits the
// column's width to its content.
void Grid_Header_DblClick(QTableWidget *grid, int row, int column);
// With En_Jump_Table on, Enter (character 13) moves to the next visible
// column, wrapping to column 1 of the next row and from the last row to
// row 1; the key is then consumed (set to character 0).
void Grid_Enter_Jump(QTableWidget *grid, QChar &key);

// The cell editors of a table whose columns carry their editor kind (see
// setColumnEditor): check boxes drawn in the cell and toggled by click or
// Space, drop-down lists without free typing, text fields. A cell whose text
// is wider than its column shows the text as a hint. While En_Jump_Table is
// on, Enter in an open editor commits it and jumps as Grid_Enter_Jump.
class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridCellDelegate(QTableWidget *grid);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QTableWidget *m_grid;
};

} // namespace sintaro
