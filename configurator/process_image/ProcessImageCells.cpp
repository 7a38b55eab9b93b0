/*
 * Lays out the drawing of one process-image area as a grid of byte cells, plus the rule outlines,
 * legend and hover texts of the map view. layOutAreaCells splits the area into lines of
 * kCellsPerLine bytes, each labelled with its first byte. For every byte it asks the AreaMap which
 * rules own it and which of their bits it holds, drawing one coloured stripe per rule, with shared
 * bits split in height. Conflict bits get hatching, a wider border in the conflict colour and
 * texts with a backing box. Every function indexes rules by their position in area.rules, and
 * mapRuleColour(index) gives cells and legend the same colour.
 */
#include "ProcessImageCells.h"

#include "common/TextRules.h"
#include "text/RuleTableTexts.h"
#include "text/TextCatalogue.h"

#include <algorithm>
#include <cmath>

namespace sintaro {

using namespace cellstyle;

namespace {

// The table rows of a cell's rules: "3", or "3/4" where rules share it. A
// cell holds about seven characters; more owners than that shows the first
// and an ellipsis (the hint and the legend name them all).
QString rowsText(const AreaMap &area, const QList<int> &owners)
{
    // Rows 3 and 14 give "3/14"; rows 3, 14, 15 and 16 give a 10-character text, which is cut to
    // "3/…".
    QStringList rows;
    for (int i : owners)
        rows << QString::number(area.rules[i].row);
    QString text = rows.join(QLatin1Char('/'));
    if (text.size() > 7)
        text = rows.first() + QStringLiteral("/\u2026");
    return text;
}

// Runs of set bits in `mask`, as first and last bit.
QList<QPair<int, int>> bitRuns(quint8 mask)
{
    // Bits are read from 0 up, and a bit next to the last run extends it: mask 0x6C, bits 2, 3, 5
    // and 6, gives runs (2,3) and (5,6).
    QList<QPair<int, int>> runs;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        if (!runs.isEmpty() && runs.last().second == bit - 1)
            runs.last().second = bit;
        else
            runs.append({bit, bit});
    }
    return runs;
}

// Room for a short text of digits and slashes: about 0.62 of the type's
// size a character (DejaVu Sans, bold a little wider), with a margin.
QRectF textBox(const CellText &t)
{
    // "3/14" bold at 12 px is 4 × 12 × 0.68 + 4 = 36.64 wide and 14 high, reaching 0.8 of the size
    // plus one above the anchor and the rest below it.
    const double width = t.text.size() * t.pixelSize * (t.bold ? 0.68 : 0.62) + 4;
    const double height = t.pixelSize + 2;
    return QRectF(t.anchor.x() - width / 2, t.anchor.y() - t.pixelSize * 0.8 - 1, width, height);
}

QRectF bitsRect(const QRectF &cell, int firstBit, int lastBit)
{
    // Bit 0 is the leftmost eighth of the cell.
    const double bitWidth = cell.width() / 8.0;
    return QRectF(cell.left() + firstBit * bitWidth, cell.top(), (lastBit - firstBit + 1) * bitWidth, cell.height());
}

} // namespace

QList<QLineF> hatchLines(const QRectF &rect)
{
    // Lines x + y = k for every k on the shared grid that crosses the
    // rectangle, each cut to the rectangle.
    QList<QLineF> lines;
    const double l = rect.left(), r = rect.right(), t = rect.top(), b = rect.bottom();
    // k starts at a multiple of kHatchSpacing, so the hatching of neighbouring rectangles lines
    // up. For a 10 by 10 box at the origin with spacing 5, k runs 0, 5, 10, 15 and 20.
    for (double k = std::ceil((l + t) / kHatchSpacing) * kHatchSpacing; k <= r + b; k += kHatchSpacing) {
        // Lower end: on the bottom edge or, when k - b < l, on the left edge.
        const QPointF from = k - b >= l ? QPointF(k - b, b) : QPointF(l, k - l);
        // Upper end: on the top edge or, when k - t > r, on the right edge.
        const QPointF to = k - t <= r ? QPointF(k - t, t) : QPointF(r, k - r);
        // At the corners k = l + t and k = r + b both ends fall on one point; that empty line is
        // dropped.
        if (from != to)
            lines.append(QLineF(from, to));
    }
    return lines;
}

AreaCells layOutAreaCells(const AreaMap &area, const TextCatalogue &texts)
{
    AreaCells out;
    out.area = area.area;
    // Ceiling division: 20 bytes at 16 cells a line give 2 lines. An empty area still gets one
    // line's height.
    const int lines = (area.size + kCellsPerLine - 1) / kCellsPerLine;
    out.size = QSizeF(kLabelWidth + kCellsPerLine * kCellWidth + kConflictBorderWidth,
                      std::max(lines, 1) * kCellHeight + kConflictBorderWidth);
    // Half a border in from the edges, so that the outer lines are whole.
    const double inset = kConflictBorderWidth / 2;
    for (int line = 0; line < lines; ++line) {
        LineLabel label;
        label.rect = QRectF(0, inset + line * kCellHeight, kLabelWidth - 5, kCellHeight);
        // The label shows the line's first byte; its text sits 0.35 of its size below the centre
        // so that it looks centred.
        label.text = {QString::number(line * kCellsPerLine),
                      QPointF(label.rect.center().x(), label.rect.center().y() + kLabelTextSize * 0.35),
                      kLabelTextSize, false, QString::fromLatin1(kLabelColour), QRectF()};
        out.labels.append(label);
    }
    for (int byte = 0; byte < area.size; ++byte) {
        MapCell cell;
        cell.byte = byte;
        // Laid out left to right, kCellsPerLine bytes a line, shifted past the labels and by the
        // inset.
        cell.rect = QRectF(kLabelWidth + (byte % kCellsPerLine) * kCellWidth + inset,
                           (byte / kCellsPerLine) * kCellHeight + inset, kCellWidth, kCellHeight);
        cell.rules = area.byteOwners(byte);
        const double bitWidth = kCellWidth / 8.0;
        for (int owner : cell.rules) {
            // The rule's bits in this byte; each set bit is drawn at its eighth of the cell width.
            const quint8 bits = area.ruleBitsInByte(owner, byte);
            // Several rules on one bit share its height, one stripe each.
            for (int bit = 0; bit < 8; ++bit) {
                if (!(bits & (1u << bit)))
                    continue;
                const QList<int> sharing = area.bitOwners(byte * 8 + bit);
                // Three rules on one bit each get a third of the cell's height, stacked in the
                // order bitOwners returns them.
                const double h = kCellHeight / sharing.size();
                const QRectF stripe(cell.rect.left() + bit * bitWidth, cell.rect.top() + sharing.indexOf(owner) * h,
                                    bitWidth, h);
                // Neighbouring bits of one rule at the same height make one stripe.
                if (!cell.stripes.isEmpty() && cell.stripes.last().rule == owner
                    && cell.stripes.last().rect.top() == stripe.top() && cell.stripes.last().rect.height() == h
                    && std::abs(cell.stripes.last().rect.right() - stripe.left()) < 1e-9)
                    cell.stripes.last().rect.setRight(stripe.right());
                else
                    cell.stripes.append({stripe, owner, mapRuleColour(owner)});
            }
        }
        const quint8 conflict = area.conflictBitsInByte(byte);
        cell.conflict = conflict != 0;
        // Each run of conflicting bits is hatched as one rectangle, so the lines run unbroken
        // across neighbouring bits.
        for (const auto &[first, last] : bitRuns(conflict))
            cell.hatch += hatchLines(bitsRect(cell.rect, first, last));
        cell.borderColour = QString::fromLatin1(cell.conflict ? kMapConflictColour : kBorderColour);
        cell.borderWidth = cell.conflict ? kConflictBorderWidth : kBorderWidth;
        const double x = cell.rect.center().x();
        // The byte number sits near the top of the cell and the rows of its rules below it; a byte
        // no rule owns has no rows text.
        cell.byteText = {QString::number(byte), QPointF(x, cell.rect.top() + 11), kByteTextSize, false,
                         QString::fromLatin1(kTextColour), QRectF()};
        if (!cell.rules.isEmpty())
            cell.rowText = {rowsText(area, cell.rules), QPointF(x, cell.rect.top() + 26), kRowTextSize, true,
                            QString::fromLatin1(kTextColour), QRectF()};
        // Over hatching, each non-empty text gets a backing box from textBox so that it stays
        // readable.
        if (cell.conflict) {
            for (CellText *t : {&cell.byteText, &cell.rowText}) {
                if (!t->text.isEmpty())
                    t->backing = textBox(*t);
            }
        }
        cell.hint = cellHintText(area, byte, texts);
        out.cells.append(cell);
    }
    return out;
}

// One rectangle per byte of the rule, from its first to its last bit in that byte; an index
// outside area.rules gives none.
QList<QRectF> ruleOutline(const AreaCells &cells, const AreaMap &area, int ruleIndex)
{
    QList<QRectF> rects;
    if (ruleIndex < 0 || ruleIndex >= area.rules.size())
        return rects;
    const BitSpan &span = area.rules[ruleIndex].span;
    for (const MapCell &cell : cells.cells) {
        if (cell.byte < span.firstByte() || cell.byte > span.lastByte())
            continue;
        const quint8 bits = area.ruleBitsInByte(ruleIndex, cell.byte);
        const QList<QPair<int, int>> runs = bitRuns(bits);
        // A byte inside the span that holds no bit of the rule adds no rectangle.
        if (!runs.isEmpty())
            rects.append(bitsRect(cell.rect, runs.first().first, runs.last().second));
    }
    return rects;
}

QStringList legendHeadings(const TextCatalogue &texts)
{
    // In the same order as the cells of each legend row.
    return {texts.text(maptext::kLegendRule),      texts.text(maptext::kLegendBytes),
            texts.text(ruletext::kReadSlaveId),    texts.text(ruletext::kReadType),
            texts.text(maptext::kLegendFunction),  texts.text(maptext::kLegendAddresses),
            texts.text(ruletext::kReadMnemonic)};
}

QList<LegendRow> legendRows(const AreaMap &area, const TextCatalogue &texts)
{
    QList<LegendRow> rows;
    for (int i = 0; i < area.rules.size(); ++i) {
        const MappedRule &m = area.rules[i];
        const QString addresses = m.firstAddress == m.lastAddress
                                      ? QString::number(m.firstAddress)
                                      : QStringLiteral("%1 \u2013 %2").arg(m.firstAddress).arg(m.lastAddress);
        // The row's index doubles as the colour index; a function of 0 is shown as "-", and a
        // range of addresses as "first – last".
        rows.append({i, mapRuleColour(i),
                     {mappedRuleLabel(m, texts), spanText(m.span, texts), QString::number(m.slave),
                      shownRuleType(m), m.function ? QString::number(m.function) : QStringLiteral("-"), addresses,
                      escapeControlCharacters(m.rule.Mnemonic)}});
    }
    return rows;
}

QString cellHintText(const AreaMap &area, int byte, const TextCatalogue &texts)
{
    // A byte outside the area has no hint.
    if (byte < 0 || byte >= area.size)
        return QString();
    // The byte's line, then "unused" or one line per rule that owns it, then every conflict whose
    // span covers the byte.
    QStringList lines{texts.text(maptext::kByte) + QString::number(byte)};
    const QList<int> owners = area.byteOwners(byte);
    if (owners.isEmpty())
        lines << texts.text(maptext::kUnused);
    for (int i : owners) {
        const MappedRule &r = area.rules[i];
        const QString mnemonic = escapeControlCharacters(r.rule.Mnemonic);
        lines << mappedRuleLabel(r, texts) + QStringLiteral(": ") + spanText(r.span, texts)
                     + QStringLiteral(" \u2013 ") + shownRuleType(r) + QStringLiteral(", ")
                     + texts.text(ruletext::kReadSlaveId) + QLatin1Char(' ') + QString::number(r.slave)
                     + (trimText(mnemonic).isEmpty() ? QString() : QStringLiteral(", ") + mnemonic);
    }
    for (const MapConflict &c : area.conflicts) {
        if (c.span.firstByte() <= byte && byte <= c.span.lastByte())
            lines << conflictText(area, c, texts);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace sintaro
