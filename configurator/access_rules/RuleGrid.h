#pragma once
// A rule table whose first column (the row number "N") is fixed: it stays in
// view while the table scrolls sideways, and keyboard moves (Tab, Shift+Tab,
// Left, Home) never stop on it. A click on it still reaches the table.
#include <QTableWidget>

class QTableView;

namespace sintaro {

class RuleGrid : public QTableWidget {
    Q_OBJECT
public:
    RuleGrid(int rows, int columns, QWidget *parent = nullptr);

    // The view that draws the fixed column over the table's left edge.
    QTableView *fixedColumnView() const { return m_fixed; }

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    void placeFixedColumn();
    int firstDataColumn() const;
    int lastDataColumn() const;

    QTableView *m_fixed;
};

} // namespace sintaro
