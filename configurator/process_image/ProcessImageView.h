#pragma once
// The process image drawn for the rule editor: each PROFIBUS area as lines
// of 16 byte cells (ProcessImageCells.h says how a cell looks; the report
// draws the same), and below both, each area's unused bytes, conflicts and
// colour legend. A cell's hint names its rules; a click on it asks for its rule's
// row, and the rule in the table's current row is outlined. While the rules
// are tried on the Modbus line, the input cells that answers filled show
// their value in hexadecimal in place of their rows (the printed report
// never shows such values).
#include "process_image/ProcessImageCells.h"
#include "process_image/ProcessImageMap.h"

#include <QByteArray>
#include <QMap>
#include <QScrollArea>

namespace sintaro {

class ProcessImageCanvas;

// Catalogue texts of the view alone; the map's texts are in ProcessImageMap.h.
namespace viewtext {
// "Not live: ", before the result of a failed rule in its cells' hint.
inline constexpr int kNotLive = 719;
} // namespace viewtext

class ProcessImageView : public QScrollArea {
    Q_OBJECT
public:
    explicit ProcessImageView(QWidget *parent = nullptr);

    // Shows `map`, its texts taken from `texts`.
    void setMap(const ProcessImageMap &map, const TextCatalogue &texts);
    const ProcessImageMap &map() const;

    // Outlines the cells of the rule in `row` of `table` (0: none).
    void highlightRule(RuleTableKind table, int row);

    // Where byte `byte` of `area` is drawn, in the canvas's coordinates, and
    // the text of its hint.
    QRect cellRect(ProcessArea area, int byte) const;
    QString cellHint(ProcessArea area, int byte) const;
    // The cells of an area as drawn.
    const AreaCells &cells(ProcessArea area) const;
    // The outline drawn around the selected rule, one rectangle per cell,
    // in the canvas's coordinates (empty when no rule is selected).
    QList<QRectF> outline() const;
    // The colour swatch of legend row `rule` of an area, in the canvas's
    // coordinates; empty when the legend has no such row.
    QRect legendSwatchRect(ProcessArea area, int rule) const;
    // How tall the view must be to show both areas' cells whole, and to
    // show everything (the lists and legends come after both areas).
    int heightForBothAreas() const;
    int heightForAll() const;
    QWidget *canvas() const;

    // The input bytes the last answers filled, by byte number; kept until
    // cleared, also when the map changes.
    void setLiveBytes(const QMap<int, quint8> &bytes);
    void clearLiveBytes(); // the not-live marks too
    QMap<int, quint8> liveBytes() const;
    // What the cell of input byte `byte` shows in place of its rows: "0A",
    // or "" when the byte has no live value.
    QString liveByteText(int byte) const;
    // Input bytes whose rule's last try failed, each with the result: their
    // cells are greyed, show no value, and their hint says why they are not
    // live. Kept until cleared, like the live bytes.
    void setNotLiveBytes(const QMap<int, QString> &reasons);
    QMap<int, QString> notLiveBytes() const;

signals:
    // The user clicked a cell that a rule fills.
    void ruleClicked(sintaro::RuleTableKind table, int row);

private:
    ProcessImageCanvas *m_canvas;
};

// Puts an answer's PROFIBUS bytes (`bytes` from byte `first` on) into
// `live`, changing only the bits `span` owns: a bit rule that shares a byte
// with another leaves the other's bits as they were.
void mergeLiveBytes(QMap<int, quint8> &live, const BitSpan &span, int first, const QByteArray &bytes);

} // namespace sintaro
