/*
 * Shows both areas of a process image map in a scroll area and reports clicks on cells as rule
 * selections. The view forwards every call to its private canvas. The canvas's setMap lays out
 * each area's cells and legend, then relayout stacks the two grids first, then each area's lists
 * and legend, then the set-aside rules, and sizes the canvas to fit. paintEvent draws from that
 * layout, and tooltips and clicks find the cell under the pointer through cellAt. Live input byte
 * values and reasons for bytes that are not live replace or veil the row text. mergeLiveBytes
 * writes one rule's read bytes into such a live map, touching only that rule's bits.
 */
#include "ProcessImageView.h"

#include "text/TextCatalogue.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace sintaro {

namespace {

// Layout measures in pixels. kLineHeight is the height of every list and legend line, and kAreaGap
// is the space between the stacked blocks.
constexpr int kMargin = 8;
constexpr int kTitleHeight = 24;
constexpr int kLineHeight = 18;
constexpr int kAreaGap = 16;
constexpr int kSwatchSize = 10;
constexpr int kColumnGap = 14;

QString liveByteHex(quint8 value)
{
    // Two upper-case hex digits, zero-padded: 10 gives "0A".
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QColor colour(const QString &name)
{
    return QColor(name);
}

void drawCellText(QPainter &p, const CellText &t, const QFont &base, const QPointF &offset)
{
    // An empty text draws nothing, its backing box included.
    if (t.text.isEmpty())
        return;
    if (!t.backing.isEmpty())
        p.fillRect(t.backing.translated(offset), Qt::white);
    QFont font = base;
    font.setPixelSize(int(t.pixelSize));
    font.setBold(t.bold);
    p.setFont(font);
    p.setPen(colour(t.colour));
    // Moves left by half the measured width so the text is centred on the anchor's x; the anchor's
    // y is used as the baseline.
    const double width = QFontMetricsF(font).horizontalAdvance(t.text);
    p.drawText(QPointF(offset.x() + t.anchor.x() - width / 2, offset.y() + t.anchor.y()), t.text);
}

} // namespace

// What the canvas draws of one area, placed.
struct PlacedArea {
    AreaCells cells;
    QList<LegendRow> legend;
    int top = 0;        // the title's top
    QPointF gridOrigin; // where the cells' coordinates start
    int detailsTop = 0; // the area's name again, over its lists and legend
    int listTop = 0;    // unused bytes and conflicts
    int legendTop = 0;
    int bottom = 0;
};

class ProcessImageCanvas : public QWidget {
public:
    explicit ProcessImageCanvas(ProcessImageView *view) : QWidget(view), m_view(view)
    {
        // The Base role fills the canvas background, behind the white cells.
        setMouseTracking(true);
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
    }

    void setMap(const ProcessImageMap &map, const TextCatalogue &texts)
    {
        // The layout below reads m_map and m_texts, so both are stored first. Cells and legend
        // rows come before relayout, which measures them.
        m_map = map;
        m_texts = texts;
        m_headings = legendHeadings(texts);
        for (ProcessArea area : {ProcessArea::Input, ProcessArea::Output}) {
            PlacedArea &placed = placedArea(area);
            placed.cells = layOutAreaCells(m_map.area(area), m_texts);
            placed.legend = legendRows(m_map.area(area), m_texts);
        }
        relayout();
        update();
    }

    void highlight(RuleTableKind table, int row)
    {
        m_highlightTable = table;
        m_highlightRow = row;
        update();
    }

    QRect cellRect(ProcessArea area, int byte) const
    {
        const PlacedArea &placed = placedArea(area);
        // The byte is used as an index into the cell list; out of range gives an empty rect. The
        // cell is moved from area coordinates into canvas coordinates.
        if (byte < 0 || byte >= placed.cells.cells.size())
            return QRect();
        return placed.cells.cells[byte].rect.translated(placed.gridOrigin).toRect();
    }

    QString cellHint(ProcessArea area, int byte) const
    {
        const QString hint = cellHintText(m_map.area(area), byte, m_texts);
        // Only input bytes carry a not-live reason; it is put as its own line ahead of the usual
        // hint.
        if (area != ProcessArea::Input || !m_notLive.contains(byte))
            return hint;
        return m_texts.text(viewtext::kNotLive) + m_notLive.value(byte) + QLatin1Char('\n') + hint;
    }

    const AreaCells &cells(ProcessArea area) const { return placedArea(area).cells; }

    QList<QRectF> outline() const
    {
        QList<QRectF> rects;
        for (ProcessArea area : {ProcessArea::Input, ProcessArea::Output}) {
            const AreaMap &a = m_map.area(area);
            const PlacedArea &placed = placedArea(area);
            for (int i = 0; i < a.rules.size(); ++i) {
                // Every rule in either area whose table and row match the highlight adds its
                // per-cell rectangles, moved into canvas coordinates.
                if (a.rules[i].table == m_highlightTable && a.rules[i].row == m_highlightRow) {
                    for (const QRectF &r : ruleOutline(placed.cells, a, i))
                        rects << r.translated(placed.gridOrigin);
                }
            }
        }
        return rects;
    }

    QRect legendSwatchRect(ProcessArea area, int rule) const
    {
        const PlacedArea &placed = placedArea(area);
        if (rule < 0 || rule >= placed.legend.size())
            return QRect();
        const int rowTop = placed.legendTop + (rule + 1) * kLineHeight;
        return QRect(kMargin + 2, rowTop + (kLineHeight - kSwatchSize) / 2, kSwatchSize, kSwatchSize);
    }

    // Reaches only to the bottom of the output grid plus the margin; the lists and legend below
    // are left out.
    int heightForBothAreas() const { return m_output.gridOrigin.y() + m_output.cells.size.height() + kMargin; }
    int heightForAll() const { return height(); }

    const ProcessImageMap &map() const { return m_map; }

    void setLive(const QMap<int, quint8> &bytes)
    {
        m_live = bytes;
        update();
    }
    const QMap<int, quint8> &live() const { return m_live; }
    void setNotLive(const QMap<int, QString> &reasons)
    {
        m_notLive = reasons;
        update();
    }
    const QMap<int, QString> &notLive() const { return m_notLive; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (ProcessArea area : {ProcessArea::Input, ProcessArea::Output})
            paintArea(p, area);
        paintOutline(p);
        // The list starts at m_output.bottom, the space relayout reserved for a heading plus one
        // line per set-aside rule. Each rule's fault is drawn in the conflict red.
        if (!m_map.setAside.isEmpty()) {
            int y = m_output.bottom;
            line(p, y, m_texts.text(maptext::kSetAside), palette().color(QPalette::Text));
            for (const SetAsideRule &s : m_map.setAside)
                line(p, y, s.fault, colour(QString::fromLatin1(kMapConflictColour)));
        }
    }

    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            const auto *help = static_cast<QHelpEvent *>(e);
            // Over a cell, the tooltip gives the cell's hint and is tied to the cell's rect.
            // Anywhere else it gives the click hint. Returning true stops the default tooltip
            // handling.
            const auto [area, byte] = cellAt(help->pos());
            const QString hint = byte >= 0 ? cellHint(area, byte) : m_texts.text(maptext::kClickHint);
            QToolTip::showText(help->globalPos(), hint, this, byte >= 0 ? cellRect(area, byte) : QRect());
            return true;
        }
        return QWidget::event(e);
    }

    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        const QPoint pos = e->position().toPoint();
        const auto [area, byte] = cellAt(pos);
        if (byte < 0)
            return;
        const AreaMap &a = m_map.area(area);
        const QRect cell = cellRect(area, byte);
        // The bit under the pointer decides, and where rules share it, the
        // stripe under the pointer; a bit no rule fills falls back to the
        // byte's first rule.
        const int bit = std::clamp((pos.x() - cell.left()) * 8 / cell.width(), 0, 7);
        QList<int> owners = a.bitOwners(byte * 8 + bit);
        int pick = 0;
        if (owners.isEmpty())
            owners = a.byteOwners(byte);
        else
            pick = std::clamp((pos.y() - cell.top()) * int(owners.size()) / cell.height(), 0, int(owners.size()) - 1);
        // A byte that no rule touches emits nothing.
        if (owners.isEmpty())
            return;
        const MappedRule &r = a.rules[owners[pick]];
        // The signal belongs to the view, so outside code connects to the view and never to the
        // canvas.
        emit m_view->ruleClicked(r.table, r.row);
    }

private:
    PlacedArea &placedArea(ProcessArea area) { return area == ProcessArea::Input ? m_input : m_output; }
    const PlacedArea &placedArea(ProcessArea area) const { return area == ProcessArea::Input ? m_input : m_output; }

    QPair<ProcessArea, int> cellAt(const QPoint &pos) const
    {
        // Scans every input cell, then every output cell. A byte of -1 means no cell is hit, and
        // the area returned with it carries no meaning.
        for (ProcessArea area : {ProcessArea::Input, ProcessArea::Output}) {
            for (int byte = 0; byte < m_map.area(area).size; ++byte) {
                if (cellRect(area, byte).contains(pos))
                    return {area, byte};
            }
        }
        return {ProcessArea::Input, -1};
    }

    int listLines(const AreaMap &a) const
    {
        // The input area always needs at least one line, either "No conflicts" or one line per
        // conflict; the output area needs none. One more line is added for unused bytes. This
        // count must match what paintArea draws.
        const int lines = a.area == ProcessArea::Input ? std::max(1, int(a.conflicts.size())) : 0;
        return lines + (a.unused.isEmpty() ? 0 : 1);
    }

    // The legend's columns: each as wide as its widest text, the first with
    // room for the swatch.
    void measureLegend()
    {
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics plain(font()), heads(bold);
        // Starts each column at its bold heading's width. Column 0 of a rule row adds the swatch
        // and its 6 px gap, matching the text offset in paintLegend.
        m_columns = QList<int>(m_headings.size(), 0);
        for (int c = 0; c < m_headings.size(); ++c)
            m_columns[c] = heads.horizontalAdvance(m_headings[c]);
        for (const PlacedArea *placed : {&m_input, &m_output}) {
            for (const LegendRow &row : placed->legend) {
                for (int c = 0; c < row.cells.size() && c < m_columns.size(); ++c)
                    m_columns[c] = std::max(m_columns[c], plain.horizontalAdvance(row.cells[c])
                                                              + (c == 0 ? kSwatchSize + 6 : 0));
            }
        }
    }

    int placeGrid(PlacedArea &placed, int top)
    {
        placed.top = top;
        placed.gridOrigin = QPointF(kMargin, top + kTitleHeight);
        // Returns the grid's bottom edge, which is where the next block starts.
        return int(placed.gridOrigin.y() + placed.cells.size.height());
    }

    int placeDetails(PlacedArea &placed, int top)
    {
        const AreaMap &a = m_map.area(placed.cells.area);
        placed.detailsTop = top;
        placed.listTop = top + kTitleHeight;
        // Example: two list lines give legendTop = listTop + 36 + 6. A legend of three rules then
        // gives bottom = legendTop + 4 * 18.
        placed.legendTop = placed.listTop + listLines(a) * kLineHeight + (placed.legend.isEmpty() ? 0 : 6);
        placed.bottom = placed.legendTop + (placed.legend.isEmpty() ? 0 : int(placed.legend.size() + 1) * kLineHeight);
        return placed.bottom;
    }

    // Both areas' cells first, so that a window of modest height shows
    // them together; then each area's unused bytes, conflicts and legend.
    void relayout()
    {
        measureLegend();
        // Both grids come first so they are placed next to each other; placeDetails then uses the
        // output grid's bottom as its start.
        int bottom = placeGrid(m_input, kMargin);
        bottom = placeGrid(m_output, bottom + kAreaGap);
        bottom = placeDetails(m_input, bottom + kAreaGap);
        bottom = placeDetails(m_output, bottom + kAreaGap) + kAreaGap / 2;
        if (!m_map.setAside.isEmpty())
            bottom += (int(m_map.setAside.size()) + 1) * kLineHeight;
        int legendWidth = 0;
        for (int w : m_columns)
            legendWidth += w + kColumnGap;
        // Wide enough for the wider grid and for the legend with its column gaps.
        const int width =
            kMargin * 2 + int(std::max({m_input.cells.size.width(), m_output.cells.size.width(), double(legendWidth)}));
        setMinimumSize(width, bottom + kMargin);
        // Keeps a width the scroll area gave the canvas if it is wider, but the height always
        // follows the content.
        resize(std::max(this->width(), minimumWidth()), bottom + kMargin);
    }

    void line(QPainter &p, int &y, const QString &text, const QColor &c)
    {
        p.setFont(font());
        p.setPen(c);
        p.drawText(QRect(kMargin, y, width() - 2 * kMargin, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        // y is passed by reference so that successive calls stack their lines.
        y += kLineHeight;
    }

    void paintArea(QPainter &p, ProcessArea area)
    {
        const AreaMap &a = m_map.area(area);
        const PlacedArea &placed = placedArea(area);
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(palette().color(QPalette::Text));
        const QString title = m_texts.text(area == ProcessArea::Input ? maptext::kInputArea : maptext::kOutputArea)
                              + QStringLiteral(": ") + QString::number(a.size) + m_texts.text(maptext::kBytes);
        // The same title is drawn over the grid and again over the area's lists and legend.
        for (int top : {placed.top, placed.detailsTop})
            p.drawText(QRect(kMargin, top, width() - 2 * kMargin, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);

        const QPointF o = placed.gridOrigin;
        for (const LineLabel &label : placed.cells.labels)
            drawCellText(p, label.text, font(), o);
        for (const MapCell &cell : placed.cells.cells) {
            const QRectF r = cell.rect.translated(o);
            // Paint order matters, since each step covers the last: white, then the rule stripes,
            // the hatch, the border and the byte number.
            p.fillRect(r, colour(QString::fromLatin1(cellstyle::kEmptyColour)));
            for (const CellStripe &s : cell.stripes)
                p.fillRect(s.rect.translated(o), colour(s.colour));
            if (!cell.hatch.isEmpty()) {
                p.setPen(QPen(colour(QString::fromLatin1(kMapConflictColour)), cellstyle::kHatchWidth));
                for (const QLineF &l : cell.hatch)
                    p.drawLine(l.translated(o));
            }
            p.setPen(QPen(colour(cell.borderColour), cell.borderWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            drawCellText(p, cell.byteText, font(), o);
            // A byte with a not-live reason and no value gets a translucent grey veil, inset 1 px
            // so the border stays visible. Its row text is drawn over the veil.
            if (area == ProcessArea::Input && m_notLive.contains(cell.byte) && !m_live.contains(cell.byte)) {
                // The rule's last try failed: no value, and a veil that
                // tells the cell is not live.
                p.fillRect(r.adjusted(1, 1, -1, -1), QColor(0x9a, 0x9a, 0x9a, 0xb0));
                drawCellText(p, cell.rowText, font(), o);
            } else if (area == ProcessArea::Input && m_live.contains(cell.byte)) {
                // A live value takes the row text's place; it also wins over a not-live reason for
                // the same byte.
                drawCellText(p, liveText(cell), font(), o);
            } else {
                drawCellText(p, cell.rowText, font(), o);
            }
        }

        // Unused bytes come first, then the conflicts, in the same order listLines counts them.
        int y = placed.listTop;
        if (!a.unused.isEmpty()) {
            QStringList unused;
            for (const BitSpan &u : a.unused)
                unused << spanText(u, m_texts);
            line(p, y, m_texts.text(maptext::kUnused) + QStringLiteral(": ") + unused.join(QStringLiteral("; ")),
                 palette().color(QPalette::Text));
        }
        if (area == ProcessArea::Input) {
            if (a.conflicts.isEmpty())
                line(p, y, m_texts.text(maptext::kNoConflicts), palette().color(QPalette::Text));
            for (const MapConflict &c : a.conflicts)
                line(p, y, conflictText(a, c, m_texts), colour(QString::fromLatin1(kMapConflictColour)));
        }
        paintLegend(p, placed);
    }

    void paintLegend(QPainter &p, const PlacedArea &placed)
    {
        if (placed.legend.isEmpty())
            return;
        QFont bold = font();
        bold.setBold(true);
        // Draws one legend line column by column. A swatchRule of -1 means no swatch, as used for
        // the heading line.
        auto row = [&](int top, const QStringList &cells, const QFont &f, int swatchRule) {
            p.setFont(f);
            p.setPen(palette().color(QPalette::Text));
            int x = kMargin + 2;
            for (int c = 0; c < cells.size() && c < m_columns.size(); ++c) {
                int textX = x;
                if (c == 0 && swatchRule >= 0) {
                    const QRect swatch = legendSwatchRect(placed.cells.area, swatchRule);
                    p.fillRect(swatch, colour(placed.legend[swatchRule].colour));
                    p.setPen(QColor(0x55, 0x55, 0x55));
                    p.drawRect(swatch.adjusted(0, 0, -1, -1));
                    p.setPen(palette().color(QPalette::Text));
                    textX += kSwatchSize + 6;
                }
                p.drawText(QRect(textX, top, m_columns[c] + kColumnGap, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                           cells[c]);
                x += m_columns[c] + kColumnGap;
            }
        };
        row(placed.legendTop, m_headings, bold, -1);
        p.setPen(QColor(0xaa, 0xaa, 0xaa));
        int legendWidth = 0;
        for (int w : m_columns)
            legendWidth += w + kColumnGap;
        // A grey rule under the heading line, as wide as all the columns.
        p.drawLine(kMargin, placed.legendTop + kLineHeight - 1, kMargin + legendWidth, placed.legendTop + kLineHeight - 1);
        for (int i = 0; i < placed.legend.size(); ++i)
            row(placed.legendTop + (i + 1) * kLineHeight, placed.legend[i].cells, font(), i);
    }

    // A live value where the rows are drawn, on a white box, so that it
    // stays legible on every rule colour.
    CellText liveText(const MapCell &cell) const
    {
        CellText t;
        t.text = liveByteHex(m_live.value(cell.byte));
        t.anchor = QPointF(cell.rect.center().x(), cell.rect.top() + 26);
        t.pixelSize = cellstyle::kRowTextSize;
        t.bold = true;
        t.colour = QString::fromLatin1(cellstyle::kTextColour);
        // The white box's width is estimated from the character count instead of being measured: 2
        // characters at 11 px give 2 * 11 * 0.72 + 4 = 19.84 px.
        const double width = t.text.size() * t.pixelSize * 0.72 + 4;
        t.backing = QRectF(t.anchor.x() - width / 2, t.anchor.y() - t.pixelSize * 0.8 - 1, width, t.pixelSize + 2);
        return t;
    }

    // Drawn last, over every cell, so that neighbours do not cover it.
    void paintOutline(QPainter &p)
    {
        const QList<QRectF> rects = outline();
        p.setBrush(Qt::NoBrush);
        // All the dark lines are drawn before any light one, so a neighbouring rectangle's dark
        // line cannot cover an inner light line. The light line is inset 2 px.
        for (const QRectF &r : rects) {
            p.setPen(QPen(colour(QString::fromLatin1(cellstyle::kOutlineOuterColour)), cellstyle::kOutlineOuterWidth));
            p.drawRect(r);
        }
        for (const QRectF &r : rects) {
            p.setPen(QPen(colour(QString::fromLatin1(cellstyle::kOutlineInnerColour)), cellstyle::kOutlineInnerWidth));
            p.drawRect(r.adjusted(2, 2, -2, -2));
        }
    }

    ProcessImageView *m_view;
    ProcessImageMap m_map;
    TextCatalogue m_texts;
    QStringList m_headings;
    QList<int> m_columns;
    PlacedArea m_input;
    PlacedArea m_output;
    RuleTableKind m_highlightTable = RuleTableKind::Read;
    int m_highlightRow = 0;
    // Live values by input byte number; m_notLive maps input byte numbers to the reason shown.
    QMap<int, quint8> m_live;
    QMap<int, QString> m_notLive;
};

ProcessImageView::ProcessImageView(QWidget *parent) : QScrollArea(parent), m_canvas(new ProcessImageCanvas(this))
{
    setObjectName(QStringLiteral("Process_Image_View"));
    m_canvas->setObjectName(QStringLiteral("Process_Image_Canvas"));
    setWidget(m_canvas);
    // The canvas keeps the size relayout gives it, and the scroll area shows scroll bars when it
    // does not fit.
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Base);
}

void ProcessImageView::setMap(const ProcessImageMap &map, const TextCatalogue &texts)
{
    m_canvas->setMap(map, texts);
    // The view's own tooltip is the click hint, which shows outside the canvas.
    setToolTip(texts.text(maptext::kClickHint));
}

const ProcessImageMap &ProcessImageView::map() const
{
    return m_canvas->map();
}

void ProcessImageView::highlightRule(RuleTableKind table, int row)
{
    m_canvas->highlight(table, row);
}

QRect ProcessImageView::cellRect(ProcessArea area, int byte) const
{
    return m_canvas->cellRect(area, byte);
}

QString ProcessImageView::cellHint(ProcessArea area, int byte) const
{
    return m_canvas->cellHint(area, byte);
}

const AreaCells &ProcessImageView::cells(ProcessArea area) const
{
    return m_canvas->cells(area);
}

QList<QRectF> ProcessImageView::outline() const
{
    return m_canvas->outline();
}

QRect ProcessImageView::legendSwatchRect(ProcessArea area, int rule) const
{
    return m_canvas->legendSwatchRect(area, rule);
}

int ProcessImageView::heightForBothAreas() const
{
    // Adds the frame on both sides, so the view's height fits both grids without scrolling.
    return m_canvas->heightForBothAreas() + 2 * frameWidth();
}

int ProcessImageView::heightForAll() const
{
    return m_canvas->heightForAll() + 2 * frameWidth();
}

QWidget *ProcessImageView::canvas() const
{
    return m_canvas;
}

void ProcessImageView::setLiveBytes(const QMap<int, quint8> &bytes)
{
    m_canvas->setLive(bytes);
}

void ProcessImageView::setNotLiveBytes(const QMap<int, QString> &reasons)
{
    m_canvas->setNotLive(reasons);
}

QMap<int, QString> ProcessImageView::notLiveBytes() const
{
    return m_canvas->notLive();
}

void ProcessImageView::clearLiveBytes()
{
    // Clears both maps, so no cell keeps a veil or a stale value.
    m_canvas->setNotLive({});
    m_canvas->setLive({});
}

QMap<int, quint8> ProcessImageView::liveBytes() const
{
    return m_canvas->live();
}

QString ProcessImageView::liveByteText(int byte) const
{
    const QMap<int, quint8> &live = m_canvas->live();
    // A byte with no value gives an empty string.
    return live.contains(byte) ? liveByteHex(live.value(byte)) : QString();
}

void mergeLiveBytes(QMap<int, quint8> &live, const BitSpan &span, int first, const QByteArray &bytes)
{
    // bytes[i] is byte first + i. Only the bits inside span are replaced, and a byte the span does
    // not touch is neither changed nor added to the map.
    for (int i = 0; i < bytes.size(); ++i) {
        const int byte = first + i;
        quint8 mask = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const int at = byte * 8 + bit;
            if (at >= span.firstBit && at <= span.lastBit)
                mask |= quint8(1u << bit);
        }
        if (!mask)
            continue;
        // Example: span 10..14, first 1, bytes[0] 0xFF and live[1] 0x01 give mask 0x7C, so the
        // result is (0x01 & ~0x7C) | (0xFF & 0x7C) = 0x7D.
        live[byte] = quint8((live.value(byte) & ~mask) | (quint8(bytes[i]) & mask));
    }
}

} // namespace sintaro
