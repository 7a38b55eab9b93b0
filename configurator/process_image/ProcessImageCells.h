#pragma once
// How the process image is drawn, decided once for both painters: the rule
// editor's view (QPainter) and the report (SVG). An area is a grid of byte
// cells, 16 to a line, each line led by the number of its first byte. A
// cell is white where no rule reaches; each rule fills the bits it owns in
// its colour (bit 0 is the cell's left eighth, so a run of bits reads from
// left to right across the cells), rules sharing a bit share its height in
// stripes; conflicting bits are hatched red and their cell framed red. A
// cell shows its byte number above and the table row of its rule(s) below.
// The painters only turn this description into pixels or SVG elements, so
// the map looks the same on screen and on paper.
#include "process_image/ProcessImageMap.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace sintaro {

namespace cellstyle {
inline constexpr int kCellsPerLine = 16;
inline constexpr double kCellWidth = 44;
inline constexpr double kCellHeight = 32;
inline constexpr double kLabelWidth = 34; // the first byte of each line, left of its cells
inline constexpr double kHatchSpacing = 6; // between the conflict hatch's diagonal lines
inline constexpr double kHatchWidth = 2;
inline constexpr double kBorderWidth = 1;
inline constexpr double kConflictBorderWidth = 2;
inline constexpr double kByteTextSize = 9;  // pixels
inline constexpr double kRowTextSize = 11;  // pixels, bold
inline constexpr double kLabelTextSize = 10;
inline constexpr const char *kEmptyColour = "#ffffff";
inline constexpr const char *kBorderColour = "#888888";
inline constexpr const char *kTextColour = "#1a1a1a";
inline constexpr const char *kLabelColour = "#555555";
// The selected rule's outline: a dark line with a light one inside, so that
// it stands out on every rule colour, on white and on the red hatch alike.
inline constexpr const char *kOutlineOuterColour = "#000000";
inline constexpr const char *kOutlineInnerColour = "#ffffff";
inline constexpr double kOutlineOuterWidth = 3;
inline constexpr double kOutlineInnerWidth = 1;
} // namespace cellstyle

// A text drawn centred on `anchor` (its middle, horizontally) with its
// baseline on anchor.y().
struct CellText {
    QString text;
    QPointF anchor;
    double pixelSize = 0;
    bool bold = false;
    QString colour;
    QRectF backing; // when not empty, a white box drawn first: the text stays legible on the conflict hatch
};

// Part of a cell in a rule's colour.
struct CellStripe {
    QRectF rect;
    int rule = -1; // index into the area's rules
    QString colour;
};

struct MapCell {
    int byte = 0;
    QRectF rect;
    QList<int> rules;           // the rules that own any of its bits, in table order
    QList<CellStripe> stripes;  // drawn in order over white
    QList<QLineF> hatch;        // the conflict hatch, already cut to the conflicting bits
    bool conflict = false;
    QString borderColour;
    double borderWidth = 0;
    CellText byteText;          // the byte number
    CellText rowText;           // the table row(s) of its rule(s); empty when unused
    QString hint;               // what the cell holds, in words, one item a line
};

struct LineLabel {
    QRectF rect;
    CellText text;
};

// One area as drawn, in its own coordinates (origin at the top left of the
// first line's label).
struct AreaCells {
    ProcessArea area = ProcessArea::Input;
    QSizeF size;
    QList<LineLabel> labels;
    QList<MapCell> cells;
};

AreaCells layOutAreaCells(const AreaMap &area, const TextCatalogue &texts);

// The rectangles around the bits rule `ruleIndex` owns, one per cell, for
// the selected rule's outline.
QList<QRectF> ruleOutline(const AreaCells &cells, const AreaMap &area, int ruleIndex);

// The hatch lines (direction bottom left to top right, on a grid shared by
// all cells so that they run on across neighbours) inside `rect`.
QList<QLineF> hatchLines(const QRectF &rect);

// The rows of an area's colour legend, one per rule, and its column heads.
struct LegendRow {
    int rule = -1;
    QString colour;
    QStringList cells; // as many as legendHeadings()
};
QStringList legendHeadings(const TextCatalogue &texts);
QList<LegendRow> legendRows(const AreaMap &area, const TextCatalogue &texts);

// The lines of a cell's hint: the byte, each rule on it with its place,
// type, slave and mnemonic, and the conflicts that touch it.
QString cellHintText(const AreaMap &area, int byte, const TextCatalogue &texts);

} // namespace sintaro
