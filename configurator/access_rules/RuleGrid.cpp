#include "RuleGrid.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace sintaro {

RuleGrid::RuleGrid(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent)
    , m_fixed(new QTableView(this))
{
    // A second view of the same cells, showing column 0 only, lies over the
    // table's left edge; the table scrolls beneath it.
    m_fixed->setObjectName(QStringLiteral("FixedColumn"));
    m_fixed->setModel(model());
    m_fixed->setSelectionModel(selectionModel());
    m_fixed->setFocusPolicy(Qt::NoFocus);
    m_fixed->setEditTriggers(NoEditTriggers);
    m_fixed->setFrameShape(QFrame::NoFrame);
    m_fixed->verticalHeader()->hide();
    m_fixed->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_fixed->horizontalHeader()->setHighlightSections(false);
    m_fixed->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fixed->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int c = 1; c < columns; ++c)
        m_fixed->setColumnHidden(c, true);
    viewport()->stackUnder(m_fixed);
    // Pixel steps sideways, so that a column can always be brought fully
    // out from under the fixed one.
    setHorizontalScrollMode(ScrollPerPixel);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, m_fixed->verticalScrollBar(), &QScrollBar::setValue);
    connect(m_fixed->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column == 0)
            placeFixedColumn();
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int size) { m_fixed->setRowHeight(row, size); });
    // A click on the fixed column is a click on the table's cell.
    connect(m_fixed, &QTableView::clicked, this,
            [this](const QModelIndex &index) { emit cellClicked(index.row(), index.column()); });
    connect(m_fixed, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { emit cellDoubleClicked(index.row(), index.column()); });
}

void RuleGrid::placeFixedColumn()
{
    m_fixed->setSelectionMode(selectionMode());
    m_fixed->setSelectionBehavior(selectionBehavior());
    m_fixed->setShowGrid(showGrid());
    m_fixed->setColumnWidth(0, columnWidth(0));
    m_fixed->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    m_fixed->verticalHeader()->setMinimumSectionSize(verticalHeader()->minimumSectionSize());
    m_fixed->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    const int left = frameWidth() + (verticalHeader()->isHidden() ? 0 : verticalHeader()->width());
    m_fixed->setGeometry(left, frameWidth(), columnWidth(0), horizontalHeader()->height() + viewport()->height());
    m_fixed->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void RuleGrid::updateGeometries()
{
    QTableWidget::updateGeometries();
    placeFixedColumn();
}

void RuleGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QScrollBar *sideways = horizontalScrollBar();
    const int before = sideways->value();
    QTableWidget::scrollTo(index, hint);
    if (index.column() == 0) {
        sideways->setValue(before); // the fixed column is always in view
        return;
    }
    const int covered = m_fixed->width() - visualRect(index).left();
    if (covered > 0)
        sideways->setValue(sideways->value() - covered);
}

int RuleGrid::firstDataColumn() const
{
    for (int c = 1; c < columnCount(); ++c) {
        if (!isColumnHidden(c))
            return c;
    }
    return 0;
}

int RuleGrid::lastDataColumn() const
{
    for (int c = columnCount() - 1; c > 0; --c) {
        if (!isColumnHidden(c))
            return c;
    }
    return 0;
}

QModelIndex RuleGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTableWidget::moveCursor(action, modifiers);
    if (!next.isValid() || next.column() != 0)
        return next;
    switch (action) {
    case MovePrevious:
        // From the first data column back to the end of the row above;
        // from the very first cell the focus leaves the table.
        if (next.row() == 0)
            return QModelIndex();
        return model()->index(next.row() - 1, lastDataColumn());
    case MoveLeft:
    case MoveHome:
        if (currentIndex().column() == 0)
            return next; // a row picked by its number stays where it is
        return model()->index(next.row(), firstDataColumn());
    case MoveNext:
        return model()->index(next.row(), firstDataColumn());
    default:
        return next;
    }
}

} // namespace sintaro
