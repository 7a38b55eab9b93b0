#include "ProjectReport.h"

#include "ProcessImageMap.h"
#include "access_rules/RuleCheck.h"
#include "common/ProjectFiles.h"
#include "diagnosis/DiagnosisList.h"
#include "gsd/UProfibus_GSD.h"
#include "image/ImageDecoder.h"
#include "image/USaveBincc.h"
#include "parameters/ParGen.h"
#include "text/TextCatalogue.h"

#include <QDir>
#include <QFileInfo>

namespace sintaro {
namespace {

constexpr int kCellsPerRow = 16;
constexpr int kCellWidth = 40;
constexpr int kCellHeight = 24;
constexpr int kRowLabelWidth = 36;

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QString element(const char *tag, const QString &content, const QString &cls = QString())
{
    const QString open = QString::fromLatin1(tag);
    return QLatin1Char('<') + open + (cls.isEmpty() ? QString() : QStringLiteral(" class=\"") + cls + QLatin1Char('"'))
           + QLatin1Char('>') + content + QStringLiteral("</") + open + QLatin1Char('>');
}

// Printed on paper: no scripts, no fonts or pictures from elsewhere, tables
// and maps kept whole across pages where they fit.
const char *const kStyle = R"(
@page { size: A4; margin: 14mm 12mm; }
body { font-family: "DejaVu Sans", Verdana, sans-serif; font-size: 9.5pt; color: #111; margin: 0 auto; max-width: 186mm; }
h1 { font-size: 17pt; margin: 0 0 2mm 0; }
h2 { font-size: 12.5pt; margin: 6mm 0 2mm 0; border-bottom: 1px solid #888; page-break-after: avoid; }
h3 { font-size: 10.5pt; margin: 4mm 0 1.5mm 0; page-break-after: avoid; }
p.meta { margin: 0.5mm 0; }
table { border-collapse: collapse; width: 100%; margin-bottom: 2mm; }
th, td { border: 1px solid #aaa; padding: 1px 4px; text-align: left; vertical-align: top; }
th { background: #eee; }
tr { page-break-inside: avoid; }
table.rules { font-size: 7.5pt; }
tr.disabled td { color: #888; }
td.fault { color: #b00; }
code { font-family: "DejaVu Sans Mono", monospace; font-size: 8pt; color: #555; }
pre { font-family: "DejaVu Sans Mono", monospace; font-size: 8pt; background: #f6f6f6; padding: 2mm; white-space: pre-wrap; }
section.area { page-break-inside: avoid; }
svg { display: block; max-width: 100%; height: auto; margin: 1mm 0; }
span.swatch { display: inline-block; width: 3mm; height: 3mm; border: 1px solid #555; margin-right: 1mm; }
li.conflict { color: #b00; }
@media print { a { color: inherit; text-decoration: none; } }
)";

struct ParameterRow {
    Param param;
    int caption;
};

// The dialog's caption of each parameter; those without a label of their
// own use their hint.
const QList<QPair<int, QList<ParameterRow>>> kParameterGroups{
    {406, {{Param::Hardware_Type, 407}}},
    {411,
     {{Param::Ser_Type, 412},
      {Param::Ser_Baud, 414},
      {Param::Ser_Par, 416},
      {Param::Ser_StopBits, 418},
      {Param::Ser_DataBits, 498},
      {Param::Ser_TO, 420},
      {Param::Ser_CD, 422},
      {Param::Ser_Prot, 424},
      {Param::Ser_Write_Mode, 426},
      {Param::Ser_Enable_Modbus_PROFIBUS_Active, 496}}},
    {430,
     {{Param::Profi_ID, 431},
      {Param::Profi_Baud, 433},
      {Param::Profi_NB_IN, 435},
      {Param::Profi_NB_OUT, 437},
      {Param::Profi_Enable_Error, 439},
      {Param::Profi_Num_Cont_Err, 441},
      {Param::Profi_Enable_Diagnosis, 443},
      {Param::Profi_Enable_Cancel_Data, 445},
      {Param::Profi_Diagnosis_Zero, 447},
      {Param::Profi_Diagnosis_Copy_Array, 500},
      {Param::Profi_Diagnosis_Copy_Array_Position, 502},
      {Param::Profi_Enable_Async_Mod_Req, 449},
      {Param::Profi_Async_Req_Start_IN, 451},
      {Param::Profi_Async_Req_Start_OUT, 453},
      {Param::Del_Modbus_on_PROFI_error, 455},
      {Param::Profi_Enable_Error_Address, 494}}},
};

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

QString parameterRow(const QString &caption, const QString &elements, const QString &value)
{
    return element("tr", element("td", esc(caption)) + element("td", element("code", esc(elements)))
                             + element("td", esc(value)));
}

QString parametersSection(const ParameterSet &set, const TextCatalogue &texts)
{
    QString html = element("h2", esc(texts.text(reporttext::kParameters)));
    for (const auto &[group, rows] : kParameterGroups) {
        QString body;
        for (const ParameterRow &r : rows)
            body += parameterRow(texts.text(r.caption), QString::fromLatin1(parameterInfo(r.param).element),
                                 parameterValue(set, r.param, texts));
        html += element("h3", esc(texts.text(group))) + element("table", body, QStringLiteral("parameters"));
    }
    // The Ethernet addresses, one line each.
    const QList<QPair<int, Param>> addresses{
        {458, Param::Ethernet_IP1}, {463, Param::Ethernet_SM1}, {468, Param::Ethernet_GAT1}};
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
    body += parameterRow(texts.text(469), QString::fromLatin1(parameterInfo(Param::Ethernet_EN_GAT).element),
                         parameterValue(set, Param::Ethernet_EN_GAT, texts));
    return html + element("h3", esc(texts.text(457))) + element("table", body, QStringLiteral("parameters"));
}

// The column titles of the rule editor, field by field.
int fieldTitle(RuleTableKind kind, RuleField field)
{
    const int index = int(tableFields(kind).indexOf(field));
    if (kind == RuleTableKind::Read)
        return 617 + index;
    if (field == RuleField::ForceF15F16)
        return 690;
    if (field == RuleField::Mnemonic)
        return 641;
    return 629 + index;
}

// The fields the hardware uses: without Ethernet, poll time, max error,
// start bit and on change are neither shown by the editor nor compiled;
// On CMD is never used.
bool fieldUsed(RuleField field, bool withEthernet)
{
    if (field == RuleField::OnCMD)
        return false;
    return withEthernet
           || (field != RuleField::PollTime && field != RuleField::MaxError && field != RuleField::Bit
               && field != RuleField::OnChange);
}

QString ruleTableSection(RuleTableKind kind, const AccessRuleTables &tables, const ProcessImageMap &map,
                         const TextCatalogue &texts)
{
    const bool read = kind == RuleTableKind::Read;
    const bool withEthernet = map.parameters.withEthernet();
    QList<RuleField> fields;
    for (RuleField f : tableFields(kind)) {
        if (fieldUsed(f, withEthernet))
            fields << f;
    }
    QString head = element("th", esc(texts.text(read ? 616 : 628)));
    for (RuleField f : fields)
        head += element("th", esc(texts.text(fieldTitle(kind, f))));
    head += element("th", esc(texts.text(maptext::kTab)));
    QString body;
    const RuleTable &table = tables.table(kind);
    const AreaMap &area = read ? map.input : map.output;
    for (int i = 0; i < tableContentLength(table); ++i) {
        const int row = i + 1;
        QString cells = element("td", QString::number(row));
        for (RuleField f : fields)
            cells += element("td", esc(table[i].field(f)));
        QString place, placeClass;
        for (const MappedRule &m : area.rules) {
            if (m.row == row)
                place = spanText(m.span, texts);
        }
        for (const SetAsideRule &s : map.setAside) {
            if (s.table == kind && s.row == row) {
                place = s.fault;
                placeClass = QStringLiteral("fault");
            }
        }
        cells += element("td", esc(place), placeClass);
        body += element("tr", cells, isRuleEnabled(table[i]) ? QStringLiteral("rule") : QStringLiteral("rule disabled"));
    }
    return element("h2", esc(texts.text(read ? 614 : 615)))
           + element("table", element("thead", element("tr", head)) + element("tbody", body), QStringLiteral("rules"));
}

QString diagnosisSection(const QStringList &entries, const TextCatalogue &texts)
{
    QString body;
    const QStringList used = usedDiagnosisEntries(entries);
    for (int n = 1; n <= used.size(); ++n)
        body += element("tr", element("td", esc(diagnosisEntryLabel(n))) + element("td", esc(used[n - 1])),
                        QStringLiteral("diagnosis"));
    return element("h2", esc(texts.text(700)))
           + element("table", element("tr", element("th", esc(texts.text(706))) + element("th", esc(texts.text(707))))
                                  + body);
}

QString svgRect(double x, double y, double w, double h, const QString &fill, const QString &extra = QString())
{
    return QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"%6/>")
        .arg(x)
        .arg(y)
        .arg(w)
        .arg(h)
        .arg(fill, extra);
}

// One area as rows of 16 byte cells; bit 0 of a byte is its left eighth,
// so a run of bits reads from left to right across the cells.
QString areaSvg(const AreaMap &area, const TextCatalogue &texts)
{
    const int rows = (area.size + kCellsPerRow - 1) / kCellsPerRow;
    const int width = kRowLabelWidth + kCellsPerRow * kCellWidth + 1;
    const int height = std::max(rows, 1) * kCellHeight + 1;
    const QString patternId = area.area == ProcessArea::Input ? QStringLiteral("hatch-in") : QStringLiteral("hatch-out");
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" width=\"%1\" "
                                 "height=\"%2\" shape-rendering=\"crispEdges\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"9\">")
                      .arg(width)
                      .arg(height);
    svg += QStringLiteral("<defs><pattern id=\"%1\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
                          "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#ffffff\" "
                          "fill-opacity=\"0.35\"/><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"%2\" "
                          "stroke-width=\"3\"/></pattern></defs>")
               .arg(patternId, QLatin1String(kMapConflictColour));
    for (int r = 0; r < rows; ++r) {
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\" fill=\"#555\">%3</text>")
                   .arg(kRowLabelWidth - 4)
                   .arg(r * kCellHeight + 16)
                   .arg(r * kCellsPerRow);
    }
    for (int byte = 0; byte < area.size; ++byte) {
        const double x = kRowLabelWidth + (byte % kCellsPerRow) * kCellWidth + 0.5;
        const double y = (byte / kCellsPerRow) * kCellHeight + 0.5;
        const QList<int> owners = area.byteOwners(byte);
        QStringList hint{texts.text(maptext::kByte) + QString::number(byte)};
        QString cell = svgRect(x, y, kCellWidth, kCellHeight, QStringLiteral("#ffffff"));
        for (int owner : owners) {
            const MappedRule &m = area.rules[owner];
            hint << ruleLabel(m.table, m.row, texts) + QStringLiteral(": ") + m.rule.Mnemonic;
            const quint8 bits = area.ruleBitsInByte(owner, byte);
            // Several rules on one bit share its height, one stripe each.
            for (int bit = 0; bit < 8; ++bit) {
                if (!(bits & (1u << bit)))
                    continue;
                const QList<int> bitOwners = area.bitOwners(byte * 8 + bit);
                const int share = int(bitOwners.indexOf(owner));
                const double h = double(kCellHeight) / bitOwners.size();
                cell += svgRect(x + bit * kCellWidth / 8.0, y + share * h, kCellWidth / 8.0, h, mapRuleColour(owner));
            }
        }
        const quint8 conflict = area.conflictBitsInByte(byte);
        for (int bit = 0; bit < 8; ++bit) {
            if (conflict & (1u << bit))
                cell += svgRect(x + bit * kCellWidth / 8.0, y, kCellWidth / 8.0, kCellHeight,
                                QStringLiteral("url(#%1)").arg(patternId), QStringLiteral(" class=\"conflict\""));
        }
        cell += svgRect(x, y, kCellWidth, kCellHeight, QStringLiteral("none"),
                        QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"")
                            .arg(conflict ? QLatin1String(kMapConflictColour) : QLatin1String("#888888"))
                            .arg(conflict ? 2 : 1));
        cell += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\" fill=\"#222\">%3</text>")
                    .arg(x + kCellWidth / 2.0)
                    .arg(y + 15.5)
                    .arg(byte);
        svg += QStringLiteral("<g><title>%1</title>%2</g>").arg(esc(hint.join(QLatin1Char('\n'))), cell);
    }
    return svg + QStringLiteral("</svg>");
}

QString areaSection(const AreaMap &area, const TextCatalogue &texts)
{
    const bool input = area.area == ProcessArea::Input;
    QString html = element("h3", esc(texts.text(input ? maptext::kInputArea : maptext::kOutputArea) + QStringLiteral(": ")
                                     + QString::number(area.size) + texts.text(maptext::kBytes)));
    html += areaSvg(area, texts);
    QString legend;
    for (int i = 0; i < area.rules.size(); ++i) {
        const MappedRule &m = area.rules[i];
        legend += element(
            "tr", element("td", QStringLiteral("<span class=\"swatch\" style=\"background:%1\"></span>")
                                    .arg(mapRuleColour(i))
                                    + esc(ruleLabel(m.table, m.row, texts)))
                      + element("td", esc(spanText(m.span, texts)))
                      + element("td", esc(m.rule.Slave_ID)) + element("td", esc(m.rule.Type))
                      + element("td", m.function ? QString::number(m.function) : QStringLiteral("-"))
                      + element("td", QStringLiteral("%1 \u2013 %2").arg(m.firstAddress).arg(m.lastAddress))
                      + element("td", esc(m.rule.Mnemonic)));
    }
    if (!legend.isEmpty())
        html += element("table", legend, QStringLiteral("legend"));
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

QString gsdSection(const QString &parGenFile, const TextCatalogue &texts)
{
    QString html = element("h2", esc(texts.text(reporttext::kGsdModules)));
    if (!QFileInfo::exists(parGenFile))
        return html + element("p", esc(texts.text(904)));
    QString error;
    const auto sizes = readGsdSizes(parGenFile, &error);
    if (!sizes)
        return html + element("p", esc(error), QStringLiteral("fault"));
    QStringList lines;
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
QString imageSection(const QString &projectDir, const TextCatalogue &texts)
{
    QString html = element("h2", esc(texts.text(reporttext::kImage)));
    ImageCompileInfo info;
    QString error;
    const QByteArray image = compileProjectImage(projectDir, &info, &error);
    if (image.isEmpty())
        return html + element("p", esc(error), QStringLiteral("fault"));
    QStringList lines;
    for (const QString &line : describeImage(image, info.layout).text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("layout:")) || line.startsWith(QLatin1String("size:"))
            || line.contains(QLatin1String("checksum")))
            lines << line.trimmed();
    }
    return html + element("pre", esc(lines.join(QLatin1Char('\n'))));
}

} // namespace

std::optional<QByteArray> projectReportHtml(const QString &projectDir, const TextCatalogue &texts, const QDate &date,
                                            QString *error)
{
    const QDir dir(projectDir);
    const QString parGenFile = projectFilePath(projectDir, ProjectFile::ParGen);
    const auto parameters = loadParGen(parGenFile, error);
    if (!parameters)
        return std::nullopt;
    const auto editorParameters = readRuleEditorParameters(parGenFile, error);
    if (!editorParameters)
        return std::nullopt;
    AccessRuleTables tables = emptyAccessRuleTables();
    if (!loadSdoFile(projectFilePath(projectDir, ProjectFile::Sdo), tables, error))
        return std::nullopt;
    const auto diagnosis = loadDiagnosisFile(projectFilePath(projectDir, ProjectFile::Diagnosis), error);
    if (!diagnosis)
        return std::nullopt;
    const ProcessImageMap map = buildProcessImageMap(tables, *editorParameters, texts);

    const QString name = QFileInfo(dir.absolutePath()).fileName();
    QString body = element("h1", esc(name));
    body += element("p", esc(texts.text(reporttext::kTitle)), QStringLiteral("meta"));
    body += element("p", esc(texts.text(reporttext::kDate) + date.toString(Qt::ISODate)), QStringLiteral("meta"));
    body += element("p", esc(texts.text(407) + QStringLiteral(": ")
                             + parameterValue(*parameters, Param::Hardware_Type, texts)),
                    QStringLiteral("meta"));
    body += parametersSection(*parameters, texts);
    body += ruleTableSection(RuleTableKind::Read, tables, map, texts);
    body += ruleTableSection(RuleTableKind::Write, tables, map, texts);
    body += diagnosisSection(*diagnosis, texts);
    body += mapSection(map, texts);
    body += gsdSection(parGenFile, texts);
    body += imageSection(projectDir, texts);

    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/><title>")
                         + esc(name + QStringLiteral(" \u2013 ") + texts.text(reporttext::kTitle))
                         + QStringLiteral("</title><style>") + QString::fromLatin1(kStyle)
                         + QStringLiteral("</style></head><body>") + body + QStringLiteral("</body></html>\n");
    return html.toUtf8();
}

} // namespace sintaro
