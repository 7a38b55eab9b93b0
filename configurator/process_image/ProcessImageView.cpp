#include "ProcessImageView.h"

#include "text/TextCatalogue.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace sintaro {

namespace {

constexpr int kMargin = 8;
constexpr int kCellsPerRow = 16;
constexpr int kCellWidth = 44;
constexpr int kCellHeight = 26;
constexpr int kLabelWidth = 34;
constexpr int kTitleHeight = 24;
constexpr int kLineHeight = 17;
constexpr int kAreaGap = 14;

} // namespace

class ProcessImageCanvas : public QWidget {
public:
    explicit ProcessImageCanvas(ProcessImageView *view) : QWidget(view), m_view(view)
    {
        setMouseTracking(true);
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
    }

    void setMap(const ProcessImageMap &map, const TextCatalogue &texts)
    {
        m_map = map;
        m_texts = texts;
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
        const int top = area == ProcessArea::Input ? m_inputTop : m_outputTop;
        return QRect(kMargin + kLabelWidth + (byte % kCellsPerRow) * kCellWidth,
                     top + kTitleHeight + (byte / kCellsPerRow) * kCellHeight, kCellWidth, kCellHeight);
    }

    QString cellHint(ProcessArea area, int byte) const
    {
        const AreaMap &a = m_map.area(area);
        if (byte < 0 || byte >= a.size)
            return QString();
        QStringList lines{m_texts.text(maptext::kByte) + QString::number(byte)};
        const QList<int> owners = a.byteOwners(byte);
        if (owners.isEmpty())
            lines << m_texts.text(maptext::kUnused);
        for (int i : owners) {
            const MappedRule &r = a.rules[i];
            lines << ruleLabel(r.table, r.row, m_texts) + QStringLiteral(": ") + spanText(r.span, m_texts) + QStringLiteral(" \u2013 ")
                         + r.rule.Type.trimmed() + QStringLiteral(", ") + m_texts.text(618) + QLatin1Char(' ')
                         + r.rule.Slave_ID.trimmed()
                         + (r.rule.Mnemonic.trimmed().isEmpty() ? QString() : QStringLiteral(", ") + r.rule.Mnemonic);
        }
        for (const MapConflict &c : a.conflicts) {
            if (c.span.firstByte() <= byte && byte <= c.span.lastByte())
                lines << conflictText(a, c, m_texts);
        }
        return lines.join(QLatin1Char('\n'));
    }

    const ProcessImageMap &map() const { return m_map; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (ProcessArea area : {ProcessArea::Input, ProcessArea::Output})
            paintArea(p, area);
    }

    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            const auto *help = static_cast<QHelpEvent *>(e);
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
        if (owners.isEmpty())
            return;
        const MappedRule &r = a.rules[owners[pick]];
        emit m_view->ruleClicked(r.table, r.row);
    }

private:
    QPair<ProcessArea, int> cellAt(const QPoint &pos) const
    {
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
        int lines = a.area == ProcessArea::Input ? std::max(1, int(a.conflicts.size())) : 0;
        return lines + (a.unused.isEmpty() ? 0 : 1);
    }

    int areaHeight(const AreaMap &a) const
    {
        const int rows = (a.size + kCellsPerRow - 1) / kCellsPerRow;
        return kTitleHeight + rows * kCellHeight + 4 + listLines(a) * kLineHeight;
    }

    void relayout()
    {
        m_inputTop = kMargin;
        m_outputTop = m_inputTop + areaHeight(m_map.input) + kAreaGap;
        int bottom = m_outputTop + areaHeight(m_map.output) + kMargin;
        if (!m_map.setAside.isEmpty())
            bottom += (int(m_map.setAside.size()) + 1) * kLineHeight;
        setMinimumSize(kMargin * 2 + kLabelWidth + kCellsPerRow * kCellWidth + 1, bottom);
        resize(std::max(width(), minimumWidth()), bottom);
    }

    void paintArea(QPainter &p, ProcessArea area)
    {
        const AreaMap &a = m_map.area(area);
        const int top = area == ProcessArea::Input ? m_inputTop : m_outputTop;
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(QRect(kMargin, top, width() - 2 * kMargin, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   m_texts.text(area == ProcessArea::Input ? maptext::kInputArea : maptext::kOutputArea)
                       + QStringLiteral(": ") + QString::number(a.size) + m_texts.text(maptext::kBytes));
        p.setFont(font());
        QFont small = font();
        small.setPointSizeF(font().pointSizeF() * 0.85);

        for (int row = 0; row * kCellsPerRow < a.size; ++row) {
            p.setPen(palette().color(QPalette::PlaceholderText));
            p.drawText(QRect(kMargin, top + kTitleHeight + row * kCellHeight, kLabelWidth - 6, kCellHeight),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(row * kCellsPerRow));
        }
        const QColor conflictColour{QString::fromLatin1(kMapConflictColour)};
        for (int byte = 0; byte < a.size; ++byte) {
            const QRect cell = cellRect(area, byte);
            p.fillRect(cell, Qt::white);
            const double bitWidth = cell.width() / 8.0;
            bool highlighted = false;
            for (int owner : a.byteOwners(byte)) {
                const MappedRule &r = a.rules[owner];
                highlighted |= r.table == m_highlightTable && r.row == m_highlightRow;
                const quint8 bits = a.ruleBitsInByte(owner, byte);
                for (int bit = 0; bit < 8; ++bit) {
                    if (!(bits & (1u << bit)))
                        continue;
                    const QList<int> sharing = a.bitOwners(byte * 8 + bit);
                    const double h = double(cell.height()) / sharing.size();
                    p.fillRect(QRectF(cell.left() + bit * bitWidth, cell.top() + sharing.indexOf(owner) * h, bitWidth, h),
                               QColor(mapRuleColour(owner)));
                }
            }
            const quint8 conflict = a.conflictBitsInByte(byte);
            for (int bit = 0; bit < 8; ++bit) {
                if (conflict & (1u << bit))
                    p.fillRect(QRectF(cell.left() + bit * bitWidth, cell.top(), bitWidth, cell.height()),
                               QBrush(conflictColour, Qt::BDiagPattern));
            }
            p.setPen(QPen(conflict ? conflictColour : QColor(0x88, 0x88, 0x88), conflict ? 2 : 1));
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            if (highlighted) {
                p.setPen(QPen(palette().color(QPalette::Highlight), 3));
                p.drawRect(cell.adjusted(1, 1, -2, -2));
            }
            p.setFont(small);
            p.setPen(QColor(0x22, 0x22, 0x22));
            p.drawText(cell, Qt::AlignCenter, QString::number(byte));
            p.setFont(font());
        }

        int y = top + kTitleHeight + ((a.size + kCellsPerRow - 1) / kCellsPerRow) * kCellHeight + 4;
        auto line = [&](const QString &text, const QColor &colour) {
            p.setPen(colour);
            p.drawText(QRect(kMargin, y, width() - 2 * kMargin, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += kLineHeight;
        };
        if (!a.unused.isEmpty()) {
            QStringList unused;
            for (const BitSpan &u : a.unused)
                unused << spanText(u, m_texts);
            line(m_texts.text(maptext::kUnused) + QStringLiteral(": ") + unused.join(QStringLiteral("; ")),
                 palette().color(QPalette::Text));
        }
        if (area == ProcessArea::Input) {
            if (a.conflicts.isEmpty())
                line(m_texts.text(maptext::kNoConflicts), palette().color(QPalette::Text));
            for (const MapConflict &c : a.conflicts)
                line(conflictText(a, c, m_texts), conflictColour);
            return;
        }
        if (!m_map.setAside.isEmpty()) {
            y += kAreaGap / 2;
            line(m_texts.text(maptext::kSetAside), palette().color(QPalette::Text));
            for (const SetAsideRule &s : m_map.setAside)
                line(s.fault, conflictColour);
        }
    }

    ProcessImageView *m_view;
    ProcessImageMap m_map;
    TextCatalogue m_texts;
    int m_inputTop = kMargin;
    int m_outputTop = kMargin;
    RuleTableKind m_highlightTable = RuleTableKind::Read;
    int m_highlightRow = 0;
};

ProcessImageView::ProcessImageView(QWidget *parent) : QScrollArea(parent), m_canvas(new ProcessImageCanvas(this))
{
    setObjectName(QStringLiteral("Process_Image_View"));
    m_canvas->setObjectName(QStringLiteral("Process_Image_Canvas"));
    setWidget(m_canvas);
    setWidgetResizable(false);
    setBackgroundRole(QPalette::Base);
}

void ProcessImageView::setMap(const ProcessImageMap &map, const TextCatalogue &texts)
{
    m_canvas->setMap(map, texts);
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

QWidget *ProcessImageView::canvas() const
{
    return m_canvas;
}

} // namespace sintaro
