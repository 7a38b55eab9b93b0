/*
 * Turns a project directory into one printable HTML page: the title block, the parameters, both
 * rule tables, the slave list (only for hardware without Ethernet), the process image drawn as
 * inline SVG with legends, the GSD module lines and a summary of the compiled image. Each helper
 * in the anonymous namespace returns an HTML fragment built with element() and esc(), and
 * projectReportHtml joins them in page order under the stylesheet and a page-footer style. A
 * failure to load the files, the rule tables or the slave list yields no page at all. A failure in
 * the GSD or image step shows up only as a red paragraph in its own section.
 */
#include "ProjectReport.h"

#include "ProcessImageCells.h"
#include "ProcessImageMap.h"
#include "access_rules/RuleCheck.h"
#include "diagnosis/DiagnosisList.h"
#include "gsd/UProfibus_GSD.h"
#include "image/ImageDecoder.h"
#include "image/USaveBincc.h"
#include "parameters/ParGen.h"
#include "state/AppState.h"
#include "text/RuleTableTexts.h"
#include "text/TextCatalogue.h"

#include <QDir>
#include <QFileInfo>

namespace sintaro {
namespace {

// QString::toHtmlEscaped replaces &, <, > and the double quote. Every text from the catalogue, the
// project or its files passes through here before it enters markup.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Wraps `content` in `tag`, adding a class attribute only when `cls` is non-empty: element("td",
// "5", "fault") gives <td class="fault">5</td>. Neither the content nor the class is escaped, so
// callers escape text themselves and pass only literal class names.
QString element(const char *tag, const QString &content, const QString &cls = QString())
{
    const QString open = QString::fromLatin1(tag);
    return QLatin1Char('<') + open + (cls.isEmpty() ? QString() : QStringLiteral(" class=\"") + cls + QLatin1Char('"'))
           + QLatin1Char('>') + content + QStringLiteral("</") + open + QLatin1Char('>');
}

// Printed on paper: no scripts, no fonts or pictures from elsewhere, tables
// and maps kept whole across pages where they fit. The rule tables fit the
// width of an A4 page in every shipped language: small type, numbers kept
// whole, titles and types wrapping between words, mnemonics and messages
// wherever they must. The page box's footer
// (filled in projectReportHtml) numbers the pages where the browser knows
// page margin boxes; elsewhere the page prints without it.
const char *const kStyle = R"(
@page { size: A4; margin: 12mm 11mm 14mm 11mm; }
body { font-family: "DejaVu Sans", Verdana, sans-serif; font-size: 9pt; color: #111; margin: 0 auto; max-width: 188mm; }
h1 { font-size: 16pt; margin: 0 0 2mm 0; }
h2 { font-size: 12pt; margin: 5mm 0 2mm 0; border-bottom: 1px solid #888; break-after: avoid; }
h3 { font-size: 10pt; margin: 3.5mm 0 1.5mm 0; break-after: avoid; }
table { border-collapse: collapse; width: 100%; margin-bottom: 2mm; }
th, td { border: 1px solid #aaa; padding: 1px 3px; text-align: left; vertical-align: top; }
th { background: #eee; }
tr { break-inside: avoid; }
thead { display: table-header-group; }
table.title-block { width: auto; margin-bottom: 3mm; }
table.title-block th { background: none; border: none; padding: 0.5mm 4mm 0.5mm 0; font-weight: normal; color: #444; }
table.title-block td { border: none; padding: 0.5mm 0; font-weight: bold; }
table.parameters td:first-child { width: 42%; }
table.parameters td:nth-child(2) { width: 33%; }
table.rules { font-size: 7pt; }
table.rules th, table.rules td { padding: 1px 2px; }
table.rules th { font-size: 6.5pt; }
table.rules td { white-space: nowrap; }
table.rules td.words { white-space: normal; }
table.rules td.text { white-space: normal; overflow-wrap: anywhere; }
tr.disabled td { color: #888; }
td.fault { color: #b00; }
code { font-family: "DejaVu Sans Mono", monospace; font-size: 7.5pt; color: #555; overflow-wrap: anywhere; }
pre { font-family: "DejaVu Sans Mono", monospace; font-size: 8pt; background: #f6f6f6; padding: 2mm; white-space: pre-wrap; }
section.area { break-inside: avoid; }
svg { display: block; max-width: 100%; height: auto; margin: 1mm 0; }
table.legend { font-size: 7.5pt; }
table.legend td { white-space: nowrap; }
table.legend td:nth-child(4), table.legend td:last-child { white-space: normal; overflow-wrap: anywhere; }
span.swatch { display: inline-block; width: 3mm; height: 3mm; border: 1px solid #555; margin-right: 1mm; vertical-align: -0.4mm; }
li.conflict { color: #b00; }
@media print { a { color: inherit; text-decoration: none; } }
)";

// Ties a parameter to the catalogue number of its caption in the report.
struct ParameterRow {
    Param param;
    int caption;
};

// The dialog's caption of each parameter; those without a label of their
// own use their hint.
const QList<QPair<int, QList<ParameterRow>>> kParameterGroups{
    {partext::kHardwareGroup, {{Param::Hardware_Type, partext::kHardwareType}}},
    {partext::kModbusGroup,
     {{Param::Ser_Type, partext::kSerial},
      {Param::Ser_Baud, partext::kModbusBaud},
      {Param::Ser_Par, partext::kParity},
      {Param::Ser_StopBits, partext::kStopBits},
      {Param::Ser_DataBits, partext::kDataBits},
      {Param::Ser_TO, partext::kTimeout},
      {Param::Ser_CD, partext::kCyclicDelay},
      {Param::Ser_Prot, partext::kProtocol},
      {Param::Ser_Write_Mode, partext::kWriteType},
      {Param::Ser_Enable_Modbus_PROFIBUS_Active, partext::kModbusOnlyWhileProfibus}}},
    {partext::kProfibusGroup,
     {{Param::Profi_ID, partext::kProfibusId},
      {Param::Profi_Baud, partext::kProfibusBaud},
      {Param::Profi_NB_IN, partext::kBytesIn},
      {Param::Profi_NB_OUT, partext::kBytesOut},
      {Param::Profi_Enable_Error, partext::kEnableError},
      {Param::Profi_Num_Cont_Err, partext::kContinuousErrors},
      {Param::Profi_Enable_Diagnosis, partext::kEnableDiagnosis},
      {Param::Profi_Enable_Cancel_Data, partext::kCancelData},
      {Param::Profi_Diagnosis_Zero, partext::kDiagnosisToZero},
      {Param::Profi_Diagnosis_Copy_Array, partext::kCopyDiagnosis},
      {Param::Profi_Diagnosis_Copy_Array_Position, partext::kCopyPositionHint},
      {Param::Profi_Enable_Async_Mod_Req, partext::kAsyncRequest},
      {Param::Profi_Async_Req_Start_IN, partext::kAsyncStartIn},
      {Param::Profi_Async_Req_Start_OUT, partext::kAsyncStartOut},
      {Param::Del_Modbus_on_PROFI_error, partext::kDeleteOnProfibusError},
      {Param::Profi_Enable_Error_Address, partext::kErrorAddressHint}}},
};

// Picks the text by the parameter's encoding. For a choice it gives the catalogue text of the
// selected index, and QList::value makes that empty when the index is out of range. A flag becomes
// a check mark or an en dash. The Number case breaks out to the final return, so the switch names
// every encoding and the function still returns a value for any other.
QString parameterValue(const ParameterSet &set, Param p, const TextCatalogue &texts)
{
    switch (parameterInfo(p).encoding) {
    case Encoding::Choice:
        return choiceTexts(p, texts).value(set.choice(p));
    case Encoding::Flag:
        return set.flag(p) ? QStringLiteral("\u2714") : QStringLiteral("\u2013");
    case Encoding::Number:
        break;
    }
    return set.number(p);
}

// Produces three cells: the caption, the parameter's element names in code type, and the value.
// All three are escaped here, so callers pass plain text.
QString parameterRow(const QString &caption, const QString &elements, const QString &value)
{
    return element("tr", element("td", esc(caption)) + element("td", element("code", esc(elements)))
                             + element("td", esc(value)));
}

// What the hardware type uses, as the parameter dialog shows it: the
// hardware with Ethernet has no data bits, protocol or write type, and of
// the error options only the error address; the one without has no error
// address and no Ethernet addresses.
bool parameterApplies(Param p, bool withEthernet)
{
    // With Ethernet, Ser_DataBits gives false and its row is skipped. Without Ethernet,
    // Profi_Enable_Error_Address gives false. Any parameter not listed here is shown for both
    // kinds of hardware.
    switch (p) {
    case Param::Ser_DataBits:
    case Param::Ser_Prot:
    case Param::Ser_Write_Mode:
    case Param::Profi_Num_Cont_Err:
    case Param::Profi_Enable_Cancel_Data:
    case Param::Profi_Diagnosis_Zero:
    case Param::Profi_Diagnosis_Copy_Array:
    case Param::Profi_Diagnosis_Copy_Array_Position:
    case Param::Del_Modbus_on_PROFI_error:
        return !withEthernet;
    case Param::Profi_Enable_Error_Address:
        return withEthernet;
    default:
        return true;
    }
}

// Writes one h3 and one table per group of kParameterGroups, keeping only the rows
// parameterApplies allows. A group whose rows are all filtered out still gets its heading and an
// empty table.
QString parametersSection(const ParameterSet &set, bool withEthernet, const TextCatalogue &texts)
{
    QString html = element("h2", esc(texts.text(reporttext::kParameters)));
    for (const auto &[group, rows] : kParameterGroups) {
        QString body;
        for (const ParameterRow &r : rows) {
            if (parameterApplies(r.param, withEthernet))
                body += parameterRow(texts.text(r.caption), QString::fromLatin1(parameterInfo(r.param).element),
                                     parameterValue(set, r.param, texts));
        }
        html += element("h3", esc(texts.text(group))) + element("table", body, QStringLiteral("parameters"));
    }
    // Hardware without Ethernet has no addresses, so the page ends with the groups.
    if (!withEthernet)
        return html;
    // The Ethernet addresses, one line each.
    const QList<QPair<int, Param>> addresses{
        {partext::kIpAddress, Param::Ethernet_IP1},
        {partext::kSubnetMask, Param::Ethernet_SM1},
        {partext::kGateway, Param::Ethernet_GAT1}};
    QString body;
    for (const auto &[caption, first] : addresses) {
        QStringList parts, names;
        for (int i = 0; i < 4; ++i) {
            const Param p = Param(int(first) + i);
            parts << set.number(p);
            names << QString::fromLatin1(parameterInfo(p).element);
        }
        body += parameterRow(texts.text(caption), names.join(QStringLiteral(", ")), parts.join(QLatin1Char('.')));
    }
    // The gateway switch follows the three addresses and is formatted like any other parameter.
    body += parameterRow(texts.text(partext::kGatewayHint),
                         QString::fromLatin1(parameterInfo(Param::Ethernet_EN_GAT).element),
                         parameterValue(set, Param::Ethernet_EN_GAT, texts));
    // The section id gives the Ethernet table an anchor of its own, apart from the parameter
    // groups above it.
    return html + QStringLiteral("<section id=\"ethernet\">") + element("h3", esc(texts.text(partext::kEthernetGroup)))
           + element("table", body, QStringLiteral("parameters")) + QStringLiteral("</section>");
}

// The column titles of the rule editor, field by field.
int fieldTitle(RuleTableKind kind, RuleField field)
{
    // The index is the field's place in the unfiltered field list of its table. Read titles run on
    // from kReadFieldColumns by that index. Write titles do the same from kWriteFieldColumns,
    // except for ForceF15F16 and Mnemonic, which have catalogue numbers of their own.
    const int index = int(tableFields(kind).indexOf(field));
    if (kind == RuleTableKind::Read)
        return ruletext::kReadFieldColumns + index;
    if (field == RuleField::ForceF15F16)
        return ruletext::kWriteForceF15F16;
    if (field == RuleField::Mnemonic)
        return ruletext::kWriteMnemonic;
    return ruletext::kWriteFieldColumns + index;
}

// The fields the hardware uses: without Ethernet, poll time, max error,
// start bit and on change are neither shown by the editor nor compiled;
// On CMD is never used.
bool fieldUsed(RuleField field, bool withEthernet)
{
    // OnCMD is dropped in every case. With Ethernet all other fields stay; without it, the four
    // listed fields are dropped too.
    if (field == RuleField::OnCMD)
        return false;
    return withEthernet
           || (field != RuleField::PollTime && field != RuleField::MaxError && field != RuleField::Bit
               && field != RuleField::OnChange);
}

// These fields are check boxes in the editor, so an empty value prints as "N".
bool isCheckBoxField(RuleField field)
{
    return field == RuleField::Enable || field == RuleField::Swap || field == RuleField::OnChange
           || field == RuleField::OnCMD || field == RuleField::ForceF15F16;
}

// Builds one rule table as the editor shows it: a number column, the used fields, and a last
// column for where the rule sits in the process image. Rows are numbered from 1, and only the
// table's content rows are printed. The last column takes spanText of the mapped rule with the
// same row number, with a note when the rule runs although disabled. A set-aside rule of the same
// table and row replaces that with its fault in red.
QString ruleTableSection(RuleTableKind kind, const AccessRuleTables &tables, const ProcessImageMap &map,
                         const TextCatalogue &texts)
{
    const bool read = kind == RuleTableKind::Read;
    const bool withEthernet = map.parameters.withEthernet();
    // The column list is filtered once, and the same list drives both the header and every row, so
    // cells and titles stay aligned.
    QList<RuleField> fields;
    for (RuleField f : tableFields(kind)) {
        if (fieldUsed(f, withEthernet))
            fields << f;
    }
    QString head = element("th", esc(texts.text(read ? ruletext::kReadNumberColumn : ruletext::kWriteNumberColumn)));
    for (RuleField f : fields)
        head += element("th", esc(texts.text(fieldTitle(kind, f))));
    head += element("th", esc(texts.text(maptext::kTab)));
    QString body;
    const RuleTable &table = tables.table(kind);
    // Read rules fill the input area and write rules the output area, so each table looks only in
    // its own area's mapped rules.
    const AreaMap &area = read ? map.input : map.output;
    for (int i = 0; i < tableContentLength(table); ++i) {
        const int row = i + 1;
        QString cells = element("td", QString::number(row));
        for (RuleField f : fields) {
            // The editor shows an empty check box as cleared.
            const QString value = table[i].field(f);
            // Numbers stay whole, the type wraps between its words, the
            // mnemonic wherever it must.
            const QString cls = f == RuleField::Mnemonic ? QStringLiteral("text")
                                : f == RuleField::Type   ? QStringLiteral("words")
                                                         : QString();
            cells += element("td", esc(isCheckBoxField(f) && value.isEmpty() ? QStringLiteral("N") : value), cls);
        }
        QString place, placeClass;
        // Records whether the map places this row at all. The greying below uses it, so that a
        // disabled rule the hardware still runs is not shown as unused.
        bool runs = false;
        for (const MappedRule &m : area.rules) {
            if (m.row != row)
                continue;
            runs = true;
            place = spanText(m.span, texts);
            if (m.disabledInTable)
                place += QStringLiteral(" (") + texts.text(maptext::kRunsDisabled) + QLatin1Char(')');
        }
        // This loop runs after the mapped-rule loop, so a set-aside fault replaces any placement
        // text for the same row.
        for (const SetAsideRule &s : map.setAside) {
            if (s.table == kind && s.row == row) {
                place = s.fault;
                placeClass = QStringLiteral("fault");
            }
        }
        // The class becomes "fault text" for a set-aside rule and "text" otherwise, so the cell
        // wraps anywhere and is red only in the first case.
        cells += element("td", esc(place), placeClass.isEmpty() ? QStringLiteral("text") : placeClass + QStringLiteral(" text"));
        // Grey only what the converter does not run: hardware without
        // Ethernet runs a disabled rule all the same.
        body += element("tr", cells,
                        isRuleEnabled(table[i]) || runs ? QStringLiteral("rule") : QStringLiteral("rule disabled"));
    }
    return element("h2", esc(texts.text(read ? ruletext::kReadTable : ruletext::kWriteTable)))
           + element("table", element("thead", element("tr", head)) + element("tbody", body), QStringLiteral("rules"));
}

// Lists only the entries usedDiagnosisEntries keeps, numbered from 1 with diagnosisEntryLabel. The
// header row is written even when no entry is used.
QString diagnosisSection(const QStringList &entries, const TextCatalogue &texts)
{
    QString body;
    const QStringList used = usedDiagnosisEntries(entries);
    for (int n = 1; n <= used.size(); ++n)
        body += element("tr", element("td", esc(diagnosisEntryLabel(n))) + element("td", esc(used[n - 1])),
                        QStringLiteral("diagnosis"));
    return QStringLiteral("<section id=\"diagnosis\">") + element("h2", esc(texts.text(diagnosistext::kCaption)))
           + element("table",
                     element("tr", element("th", esc(texts.text(diagnosistext::kIndexColumn)))
                                       + element("th", esc(texts.text(diagnosistext::kSlaveIdColumn))))
                         + body)
           + QStringLiteral("</section>");
}

// Gives up to ten significant digits in 'g' form, so 12.5 prints as "12.5" and 40.0 as "40".
// QString::number ignores the locale, so SVG coordinates never get a decimal comma.
QString number(double value)
{
    return QString::number(value, 'g', 10);
}

// Declared ahead of svgText, which uses it. The default for `extra` is given here only, as C++
// allows a default argument just once.
QString svgRect(const QRectF &r, const QString &fill, const QString &extra = QString());

// When there is a backing rectangle, it is drawn first in white, so the text stays readable over
// stripes and hatching. The text is centred on its anchor and escaped, and its colour is inserted
// as given.
QString svgText(const CellText &t)
{
    const QString backing = t.backing.isEmpty() ? QString() : svgRect(t.backing, QStringLiteral("#ffffff"));
    return backing + QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\" font-size=\"%3\"%4 fill=\"%5\">%6</text>")
        .arg(number(t.anchor.x()), number(t.anchor.y()), number(t.pixelSize),
             t.bold ? QStringLiteral(" font-weight=\"bold\"") : QString(), t.colour, esc(t.text));
}

// `extra` goes unescaped inside the tag and must start with a blank, as the callers' attribute
// strings do.
QString svgRect(const QRectF &r, const QString &fill, const QString &extra)
{
    return QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"%6/>")
        .arg(number(r.x()), number(r.y()), number(r.width()), number(r.height()), fill, extra);
}

// One area, drawn as its cell layout says.
QString areaSvg(const AreaCells &cells)
{
    // The viewBox and the width and height both take the layout's size, so one layout unit is one
    // CSS pixel until the stylesheet's max-width scales the picture down to the page.
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" width=\"%1\" "
                                 "height=\"%2\" font-family=\"DejaVu Sans, Verdana, sans-serif\">")
                      .arg(number(cells.size.width()), number(cells.size.height()));
    for (const LineLabel &label : cells.labels)
        svg += svgText(label.text);
    // A cell is drawn from bottom to top: the empty colour, the rule stripes, the conflict
    // hatching, the border, then the texts. Each layer paints over the one before. The <title> in
    // each group carries the cell's hint as a browser tooltip, much as the view's hint does.
    for (const MapCell &cell : cells.cells) {
        QString body = svgRect(cell.rect, QString::fromLatin1(cellstyle::kEmptyColour));
        for (const CellStripe &stripe : cell.stripes)
            body += svgRect(stripe.rect, stripe.colour, QStringLiteral(" shape-rendering=\"crispEdges\""));
        if (!cell.hatch.isEmpty()) {
            // All hatch lines of a cell go into one path as move/line pairs, which draws them in a
            // single element.
            QString d;
            for (const QLineF &l : cell.hatch)
                d += QStringLiteral("M%1 %2L%3 %4").arg(number(l.x1()), number(l.y1()), number(l.x2()), number(l.y2()));
            body += QStringLiteral("<path class=\"conflict\" d=\"%1\" stroke=\"%2\" stroke-width=\"%3\"/>")
                        .arg(d, QLatin1String(kMapConflictColour), number(cellstyle::kHatchWidth));
        }
        body += svgRect(cell.rect, QStringLiteral("none"),
                        QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"").arg(cell.borderColour, number(cell.borderWidth)));
        body += svgText(cell.byteText);
        // Cells that no rule fills have an empty row text and draw only their byte number.
        if (!cell.rowText.text.isEmpty())
            body += svgText(cell.rowText);
        svg += QStringLiteral("<g><title>%1</title>%2</g>").arg(esc(cell.hint), body);
    }
    return svg + QStringLiteral("</svg>");
}

// The heading gives the area's name and size. The legend table appears only when the area has
// legend rows, with the colour swatch in its first column alone. Unused spans are joined by "; ".
// Conflicts, or a line saying there are none, are written for the input area only; the output area
// prints neither.
QString areaSection(const AreaMap &area, const TextCatalogue &texts)
{
    const bool input = area.area == ProcessArea::Input;
    QString html = element("h3", esc(texts.text(input ? maptext::kInputArea : maptext::kOutputArea) + QStringLiteral(": ")
                                     + QString::number(area.size) + texts.text(maptext::kBytes)));
    html += areaSvg(layOutAreaCells(area, texts));
    const QList<LegendRow> rows = legendRows(area, texts);
    if (!rows.isEmpty()) {
        QString head;
        for (const QString &heading : legendHeadings(texts))
            head += element("th", esc(heading));
        QString body;
        for (const LegendRow &row : rows) {
            QString cells;
            for (int c = 0; c < row.cells.size(); ++c) {
                const QString swatch =
                    c == 0 ? QStringLiteral("<span class=\"swatch\" style=\"background:%1\"></span>").arg(row.colour)
                           : QString();
                cells += element("td", swatch + esc(row.cells[c]));
            }
            body += element("tr", cells);
        }
        html += element("table", element("thead", element("tr", head)) + element("tbody", body),
                        QStringLiteral("legend"));
    }
    QStringList unused;
    for (const BitSpan &u : area.unused)
        unused << spanText(u, texts);
    if (!unused.isEmpty())
        html += element("p", esc(texts.text(maptext::kUnused) + QStringLiteral(": ") + unused.join(QStringLiteral("; "))));
    if (input) {
        if (area.conflicts.isEmpty()) {
            html += element("p", esc(texts.text(maptext::kNoConflicts)));
        } else {
            QString items;
            for (const MapConflict &c : area.conflicts)
                items += element("li", esc(conflictText(area, c, texts)), QStringLiteral("conflict"));
            html += element("ul", items);
        }
    }
    return element("section", html, QStringLiteral("area"));
}

// Draws the input area, then the output area, then a list of set-aside rules when there are any.
// That list gives each rule's fault, the same text the rule tables show in their last column.
QString mapSection(const ProcessImageMap &map, const TextCatalogue &texts)
{
    // The id lets a link (or a browser's screenshot) open the page here.
    QString html = QStringLiteral("<h2 id=\"process-image\">") + esc(texts.text(maptext::kTab)) + QStringLiteral("</h2>");
    html += areaSection(map.input, texts) + areaSection(map.output, texts);
    if (!map.setAside.isEmpty()) {
        QString items;
        for (const SetAsideRule &s : map.setAside)
            items += element("li", esc(s.fault), QStringLiteral("set-aside"));
        html += element("h3", esc(texts.text(maptext::kSetAside))) + element("ul", items);
    }
    return html;
}

QString gsdSection(const ProjectImageDocuments &files, const TextCatalogue &texts)
{
    // A missing ParGen.xml or a failure to read the sizes ends the section with a note but lets
    // the rest of the report go on.
    QString html = element("h2", esc(texts.text(reporttext::kGsdModules)));
    // As the GSD step: no parameters, no GSD file.
    if (!files.parGen)
        return html + element("p", esc(texts.text(gsdtext::kNoParameters)));
    QString error;
    const auto sizes = gsdSizesFromXml(*files.parGen, files.parGenFile, &error);
    if (!sizes)
        return html + element("p", esc(error), QStringLiteral("fault"));
    QStringList lines;
    // Keeps only the module lines and the maximum length lines of the generated GSD text.
    // trimmed() drops the blanks around each line, together with any carriage return left after
    // splitting on '\n'.
    for (const QByteArray &line : gsdText(*sizes).split('\n')) {
        const QString text = QString::fromLatin1(line).trimmed();
        if (text.startsWith(QLatin1String("Module=")) || text.startsWith(QLatin1String("Max_Module="))
            || text.startsWith(QLatin1String("Max_Input_Len=")) || text.startsWith(QLatin1String("Max_Output_Len=")))
            lines << text;
    }
    return html + element("pre", esc(lines.join(QLatin1Char('\n'))));
}

// The lines of `sintaro-cli show-image` that name the layout, the size and
// the checksum.
QString imageSection(const ProjectImageDocuments &files, const TextCatalogue &texts)
{
    // The image is compiled from the same documents the rest of the page was made from. An empty
    // result counts as failure and shows the compiler's error in red.
    QString html = element("h2", esc(texts.text(reporttext::kImage)));
    ImageCompileInfo info;
    QString error;
    const QByteArray image = compileProjectDocuments(files, &info, &error);
    if (image.isEmpty())
        return html + element("p", esc(error), QStringLiteral("fault"));
    QStringList lines;
    // Of the image description it keeps the layout and size lines and any line that mentions the
    // checksum, trimmed.
    for (const QString &line : describeImage(image, info.layout).text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("layout:")) || line.startsWith(QLatin1String("size:"))
            || line.contains(QLatin1String("checksum")))
            lines << line.trimmed();
    }
    return html + element("pre", esc(lines.join(QLatin1Char('\n'))));
}

// A text as a CSS string: every character but letters and digits as a
// six-digit escape, so that no text (a project name, a translation) can end
// the string or the style element. (A blank is escaped too: one right after
// an escape would be taken as the escape's end.)
QString cssString(const QString &text)
{
    // Walks over code points, so a character outside the Basic Multilingual Plane becomes one
    // escape and not two. Only ASCII letters and digits are copied as they are. For example, "A b"
    // becomes "A\000020b", and the fixed six digits end each escape on their own, whatever
    // follows.
    QString out = QStringLiteral("\"");
    for (const char32_t c : text.toUcs4()) {
        if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'))
            out += QChar(char16_t(c));
        else
            out += QStringLiteral("\\%1").arg(uint(c), 6, 16, QLatin1Char('0'));
    }
    return out + QLatin1Char('"');
}

// The page footer: the project on the left, "Page x of y" on the right.
QString pageFooterStyle(const QString &project, const TextCatalogue &texts)
{
    // The margin boxes put the project and title at the bottom left and the page count at the
    // bottom right, built from the catalogue's "Page" and "of" texts around counter(page) and
    // counter(pages). The multi-argument arg() fills all placeholders in one pass, so a "%2"
    // inside a project name is not filled a second time.
    return QStringLiteral("@page { @bottom-left { content: %1; font-family: \"DejaVu Sans\", Verdana, sans-serif; "
                          "font-size: 7.5pt; color: #555; } @bottom-right { content: %2 counter(page) %3 "
                          "counter(pages); font-family: \"DejaVu Sans\", Verdana, sans-serif; font-size: 7.5pt; "
                          "color: #555; } }\n")
        .arg(cssString(project + QStringLiteral(" \u2013 ") + texts.text(reporttext::kTitle)),
             cssString(texts.text(reporttext::kPage)), cssString(texts.text(reporttext::kPageOf)));
}

QString titleBlock(const QString &project, const ParameterSet &parameters, const QDate &date,
                   const TextCatalogue &texts)
{
    // The converter line joins fixedCode() and the text of the hardware type. The date comes from
    // the caller, written in ISO form as year-month-day.
    const QList<QPair<int, QString>> rows{
        {reporttext::kConverter,
         fixedCode() + QStringLiteral(", ") + parameterValue(parameters, Param::Hardware_Type, texts)},
        {reporttext::kProject, project},
        {reporttext::kProgramVersion, SW_Version},
        {reporttext::kDate, date.toString(Qt::ISODate)}};
    QString body;
    for (const auto &[caption, value] : rows)
        body += element("tr", element("th", esc(texts.text(caption))) + element("td", esc(value)));
    return element("h1", esc(texts.text(reporttext::kTitle))) + element("table", body, QStringLiteral("title-block"));
}

} // namespace

std::optional<QByteArray> projectReportHtml(const QString &projectDir, const TextCatalogue &texts, const QDate &date,
                                            QString *error)
{
    // Each file is read once, and every part of the page is made from what
    // was read, so the page cannot mix two states of a file.
    const std::optional<ProjectImageDocuments> files = loadProjectImageDocuments(projectDir, error);
    if (!files)
        return std::nullopt;
    // As the parameter dialog and the rule editor read ParGen.xml, each with
    // its own defaults.
    const ParameterSet parameters = files->parGen ? parametersFromXml(*files->parGen) : ParameterSet();
    const RuleEditorParameters editorParameters =
        files->parGen ? ruleEditorParametersFromXml(*files->parGen) : RuleEditorParameters();
    AccessRuleTables tables = emptyAccessRuleTables();
    // A missing SDO file leaves both rule tables empty, but an SDO file that cannot be read fails
    // the whole report.
    if (files->sdo && !sdoTablesFromXml(*files->sdo, files->sdoFile, tables, error))
        return std::nullopt;
    // The editor's view of the hardware decides everything that depends on Ethernet on this page:
    // the parameter rows, the slave list, and, through the map's parameters, the rule table
    // fields.
    const bool withEthernet = editorParameters.withEthernet();
    QStringList diagnosis;
    if (files->diagnosis) {
        const auto entries = diagnosisEntriesFromXml(*files->diagnosis, files->diagnosisFile, error);
        if (!entries)
            return std::nullopt;
        diagnosis = *entries;
    }
    // The map is built once, so the rule tables' last column and the drawn process image show the
    // same placement of every rule.
    const ProcessImageMap map = buildProcessImageMap(tables, editorParameters, texts);

    // Turning the path into an absolute one first means a relative path such as "." still gives
    // the directory's own name.
    const QString name = QFileInfo(QDir(projectDir).absolutePath()).fileName();
    QString body = titleBlock(name, parameters, date, texts);
    body += parametersSection(parameters, withEthernet, texts);
    body += ruleTableSection(RuleTableKind::Read, tables, map, texts);
    body += ruleTableSection(RuleTableKind::Write, tables, map, texts);
    // The hardware with Ethernet reports no slave list.
    if (!withEthernet)
        body += diagnosisSection(diagnosis, texts);
    body += mapSection(map, texts);
    body += gsdSection(*files, texts);
    body += imageSection(*files, texts);

    // The stylesheet is followed by the footer style. The meta charset names UTF-8 because the
    // page is encoded with toUtf8 below.
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/><title>")
                         + esc(name + QStringLiteral(" \u2013 ") + texts.text(reporttext::kTitle))
                         + QStringLiteral("</title><style>") + QString::fromLatin1(kStyle)
                         + pageFooterStyle(name, texts) + QStringLiteral("</style></head><body>") + body
                         + QStringLiteral("</body></html>\n");
    return html.toUtf8();
}

} // namespace sintaro
