#pragma once
// The process image drawn for the rule editor: each PROFIBUS area as rows
// of 16 byte cells, filled in the colour of the rule that owns them (coils
// and inputs as part of a cell, bit by bit), conflicts hatched red, unused
// bytes blank. A cell's hint names its rules; a click on it asks for its
// rule's row.
#include "process_image/ProcessImageMap.h"

#include <QScrollArea>

class QLabel;

namespace sintaro {

class ProcessImageCanvas;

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
    QWidget *canvas() const;

signals:
    // The user clicked a cell that a rule fills.
    void ruleClicked(sintaro::RuleTableKind table, int row);

private:
    ProcessImageCanvas *m_canvas;
};

} // namespace sintaro
