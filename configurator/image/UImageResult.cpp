/*
 * Gives the configurator's image windows their inputs and output. Two replaceable choosers live in
 * function-local statics: one picks an image file, the other picks where an image comes from,
 * falling back to a popup menu when none is set. fieldCaption turns an ImageDifference into the
 * caption the user knows from the editors, through two lookup tables and the catalogue.
 * TFImageResult shows either an import report or a difference table in the same rectangle; each
 * show method hides the other view. compareActiveProjectWithFile reads a size-capped file and
 * passes it to compareProjectWithImage.
 */
#include "UImageResult.h"

#include "common/SafeFile.h"
#include "parameters/ParGen.h"
#include "state/AppState.h"
#include "text/RuleTableTexts.h"
#include "widgets/Widgets.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <map>

namespace sintaro {

namespace {

// Far beyond any image; keeps a wrong file from being read whole.
constexpr qint64 kMaxImageFileBytes = 1024 * 1024;

// Held in a function-local static, so setImageFileChooser replaces it for every later
// chooseImageFile call. It starts as a file dialog filtered to .bin files.
ImageFileChooser &chooser()
{
    static ImageFileChooser c = [](QWidget *parent) {
        return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                            QStringLiteral("Configuration image (*.bin);;All files (*)"));
    };
    return c;
}

// The captions of the editors: a group and its field, as the user knows them.
struct Caption {
    // With 0, fieldCaption shows the field's text alone, with no "group: " prefix.
    int group; // 0: none
    int field;
};

// Keyed by ImageDifference::fieldKey. Several keys share one caption pair (the enable-error,
// diagnosis, copy-diagnosis and gateway entries), so their rows read under the same editor
// caption.
const std::map<QString, Caption> &parameterCaptions()
{
    static const std::map<QString, Caption> captions{
        {"Modbus baud rate", {partext::kModbusGroup, partext::kModbusBaud}},
        {"parity", {partext::kModbusGroup, partext::kParity}},
        {"stop bits", {partext::kModbusGroup, partext::kStopBits}},
        {"Modbus time-out (ms)", {partext::kModbusGroup, partext::kTimeout}},
        {"delay between requests (ms)", {partext::kModbusGroup, partext::kCyclicDelay}},
        {"serial interface", {partext::kModbusGroup, partext::kSerial}},
        {"framing", {partext::kModbusGroup, partext::kProtocol}},
        {"write type", {partext::kModbusGroup, partext::kWriteType}},
        {"data bits", {partext::kModbusGroup, partext::kDataBits}},
        {"Modbus only while PROFIBUS is active", {partext::kModbusGroup, partext::kModbusOnlyWhileProfibus}},
        {"PROFIBUS ID device", {partext::kProfibusGroup, partext::kProfibusId}},
        {"PROFIBUS baud rate index", {partext::kProfibusGroup, partext::kProfibusBaud}},
        {"PROFIBUS bytes in", {partext::kProfibusGroup, partext::kBytesIn}},
        {"PROFIBUS bytes out", {partext::kProfibusGroup, partext::kBytesOut}},
        {"error/diagnosis for Modbus slaves", {partext::kProfibusGroup, partext::kEnableError}},
        {"state of the Modbus requests", {partext::kProfibusGroup, partext::kEnableError}},
        {"continuous errors", {partext::kProfibusGroup, partext::kContinuousErrors}},
        {"PROFIBUS diagnosis", {partext::kProfibusGroup, partext::kEnableDiagnosis}},
        {"slaves' state in the PROFIBUS diagnosis", {partext::kProfibusGroup, partext::kEnableDiagnosis}},
        {"cancel data", {partext::kProfibusGroup, partext::kCancelData}},
        {"diagnosis to zero", {partext::kProfibusGroup, partext::kDiagnosisToZero}},
        {"asynchronous request", {partext::kProfibusGroup, partext::kAsyncRequest}},
        {"asynchronous start byte in", {partext::kProfibusGroup, partext::kAsyncStartIn}},
        {"asynchronous start byte out", {partext::kProfibusGroup, partext::kAsyncStartOut}},
        {"delete Modbus data on PROFIBUS error", {partext::kProfibusGroup, partext::kDeleteOnProfibusError}},
        {"copy diagnosis into data", {partext::kProfibusGroup, partext::kCopyDiagnosis}},
        {"copy diagnosis position", {partext::kProfibusGroup, partext::kCopyDiagnosis}},
        {"IP address", {partext::kEthernetGroup, partext::kIpAddress}},
        {"subnet mask", {partext::kEthernetGroup, partext::kSubnetMask}},
        {"gateway", {partext::kEthernetGroup, partext::kGateway}},
        {"default gateway used", {partext::kEthernetGroup, partext::kGateway}},
        {"hardware type", {0, partext::kHardwareGroup}},
        {"parameter section", {0, partext::kCaption}},
    };
    return captions;
}

// Rule fields: the column titles of the read table and of the write table.
const std::map<QString, std::pair<int, int>> &ruleCaptions()
{
    // The pair gives the read table's title first and the write table's second. The on-change and
    // force entries only have write titles, so both halves name the same text.
    static const std::map<QString, std::pair<int, int>> captions{
        {"slave ID", {ruletext::kReadSlaveId, ruletext::kWriteSlaveId}},
        {"type", {ruletext::kReadType, ruletext::kWriteType}},
        {"Modbus function", {ruletext::kReadType, ruletext::kWriteType}},
        {"Modbus address", {ruletext::kReadAddress, ruletext::kWriteAddress}},
        {"points", {ruletext::kReadPoints, ruletext::kWritePoints}},
        {"poll time (ms)", {ruletext::kReadPollTime, ruletext::kWritePollTime}},
        {"max error", {ruletext::kReadMaxError, ruletext::kWriteMaxError}},
        {"position", {ruletext::kReadPosition, ruletext::kWritePosition}},
        {"start bit", {ruletext::kReadStartBit, ruletext::kWriteStartBit}},
        {"swap", {ruletext::kReadSwap, ruletext::kWriteSwap}},
        {"on change", {ruletext::kWriteOnChange, ruletext::kWriteOnChange}},
        {"force F15/F16", {ruletext::kWriteForceF15F16, ruletext::kWriteForceF15F16}},
    };
    return captions;
}

} // namespace

// Every later chooseImageFile call uses `c`.
void setImageFileChooser(ImageFileChooser c)
{
    chooser() = std::move(c);
}

QString chooseImageFile(QWidget *parent)
{
    return chooser()(parent);
}

namespace {

// Blocks in QMenu::exec until the user picks or dismisses. Mapping (0, height) places the menu at
// the button's lower left corner. A dismissed menu returns a default ImageSource, whose kind is
// None.
ImageSource menuBelow(QWidget *button, const QStringList &ports)
{
    const AppState &s = appState();
    QMenu menu(button);
    QAction *file = menu.addAction(s.text(kTextImageFileSource));
    QList<QAction *> converters;
    for (const QString &port : ports)
        converters << menu.addAction(s.text(kTextConverterSource) + port);
    QAction *chosen = menu.exec(button->mapToGlobal(QPoint(0, button->height())));
    if (!chosen)
        return {};
    if (chosen == file)
        return {ImageSource::File, QString()};
    // Converter actions were appended in the order of `ports`, so the nth action's index selects
    // the nth port. QList::value gives an empty string for an index outside the list.
    return {ImageSource::Converter, ports.value(int(converters.indexOf(chosen)))};
}

ImageSourceChooser &sourceChooser()
{
    // Starts empty; an empty chooser makes chooseImageSource use the menu.
    static ImageSourceChooser c;
    return c;
}

} // namespace

void setImageSourceChooser(ImageSourceChooser c)
{
    sourceChooser() = std::move(c);
}

ImageSource chooseImageSource(QWidget *button, const QStringList &ports)
{
    const ImageSourceChooser &c = sourceChooser();
    // An empty std::function tests false, which restores the menu.
    return c ? c(button, ports) : menuBelow(button, ports);
}

// The cases are tried in order: a non-empty note wins, then byte-level differences, then rule
// counts (rule 0), then rule fields, then diagnosis entries, then parameter fields. Table 1 means
// the read table; any other positive table means the write table. Example: table 2, rule 3,
// ruleLabel "pump", fieldKey "points" gives the write-rule text with "3 (pump): " and the trimmed
// write-points title.
QString fieldCaption(const ImageDifference &d, const AppState &s)
{
    // Catalogue captions are trimmed of surrounding whitespace before they are joined into one
    // caption.
    auto trimmed = [&s](int index) { return s.text(index).trimmed(); };
    if (!d.note.isEmpty())
        return d.note;
    // A byte outside the editors' fields: by its offset in the image.
    auto byName = [&](const QString &name) {
        QString scope;
        // The rule prefix appears only when both a table and a rule number are known. The byte
        // text then takes the offset as its first argument and the name as its second.
        if (d.table > 0 && d.rule > 0) {
            scope = s.text(d.table == 1 ? kTextReadRule : kTextWriteRule) + QString::number(d.rule);
            if (!d.ruleLabel.isEmpty())
                scope += QStringLiteral(" (%1)").arg(d.ruleLabel);
            scope += QStringLiteral(": ");
        }
        return scope + s.text(kTextImageByte).arg(d.offset).arg(name);
    };
    if (d.byteLevel)
        return byName(d.field);
    if (d.table > 0 && d.rule == 0)
        return s.text(d.table == 1 ? kTextReadRuleCount : kTextWriteRuleCount);
    if (d.table > 0) {
        QString scope = s.text(d.table == 1 ? kTextReadRule : kTextWriteRule) + QString::number(d.rule);
        if (!d.ruleLabel.isEmpty())
            scope += QStringLiteral(" (%1)").arg(d.ruleLabel);
        const auto it = ruleCaptions().find(d.fieldKey);
        if (it == ruleCaptions().end())
            return byName(d.fieldKey);
        return scope + QStringLiteral(": ") + trimmed(d.table == 1 ? it->second.first : it->second.second);
    }
    if (d.fieldKey == QLatin1String("diagnosis IDs"))
        return s.text(kTextDiagnosisCount);
    // Here d.rule carries the ID's number in the list.
    if (d.fieldKey == QLatin1String("diagnosis ID"))
        return s.text(kTextDiagnosisId) + QString::number(d.rule);
    const auto it = parameterCaptions().find(d.fieldKey);
    if (it == parameterCaptions().end())
        return d.offset >= 0 ? byName(d.field) : d.field;
    return it->second.group == 0 ? trimmed(it->second.field)
                                 : trimmed(it->second.group) + QStringLiteral(": ") + trimmed(it->second.field);
}

// No layout manager is used; resizeEvent positions every child. The table's three columns are the
// caption, the project's value and the image's value. Cells cannot be edited.
TFImageResult::TFImageResult(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FImageResult"));
    applyWindowLook(this);
    resize(560, 400);
    L_Result = makeLabel(QStringLiteral("L_Result"), this);
    L_Result->setWordWrap(true);
    M_Report = new QPlainTextEdit(this);
    M_Report->setObjectName(QStringLiteral("M_Report"));
    M_Report->setReadOnly(true);
    SG_Differences = new QTableWidget(0, 3, this);
    SG_Differences->setObjectName(QStringLiteral("SG_Differences"));
    SG_Differences->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG_Differences->verticalHeader()->hide();
    SG_Differences->horizontalHeader()->setStretchLastSection(true);
    Btn_Close = new QPushButton(this);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
}

// The report and the table share one rectangle. Only one of them is visible, because each show
// method hides the other. At the default 560×400, both are 536×300 at (12,48), and the button sits
// at (428,356).
void TFImageResult::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int w = width();
    const int h = height();
    place(L_Result, 12, 8, w - 24, 36);
    place(M_Report, 12, 48, w - 24, h - 100);
    place(SG_Differences, 12, 48, w - 24, h - 100);
    place(Btn_Close, w - 132, h - 44, 120, 32);
}

// Only the report box is visible after this call.
void TFImageResult::showImportReport(const QString &projectName, const QString &report)
{
    // The texts follow the language of the moment the window opens.
    const AppState &s = appState();
    setWindowTitle(s.text(kTextImportedCaption));
    Btn_Close->setText(s.text(kTextClose));
    L_Result->setText(projectName);
    M_Report->setPlainText(report);
    M_Report->show();
    SG_Differences->hide();
}

// The title and both lines of text take the two names in order. The "differ" text also takes the
// count as its third argument. setRowCount drops the rows of an earlier call, and the table takes
// ownership of each new item.
void TFImageResult::showDifferences(const QList<ImageDifference> &differences, const QString &projectName,
                                    const QString &imageName)
{
    const AppState &s = appState();
    setWindowTitle(s.text(kTextCompareTitle).arg(projectName, imageName));
    Btn_Close->setText(s.text(kTextClose));
    L_Result->setText(differences.isEmpty()
                          ? s.text(kTextCompareEqual).arg(projectName, imageName)
                          : s.text(kTextCompareDiffer).arg(projectName, imageName).arg(differences.size()));
    SG_Differences->setHorizontalHeaderLabels({s.text(kTextFieldColumn), projectName, imageName});
    SG_Differences->setRowCount(int(differences.size()));
    for (int row = 0; row < differences.size(); ++row) {
        const ImageDifference &d = differences[row];
        SG_Differences->setItem(row, 0, new QTableWidgetItem(fieldCaption(d, s)));
        SG_Differences->setItem(row, 1, new QTableWidgetItem(d.projectValue));
        SG_Differences->setItem(row, 2, new QTableWidgetItem(d.imageValue));
    }
    SG_Differences->resizeColumnToContents(0);
    // With no differences the table is hidden, and only the "equal" line remains.
    SG_Differences->setVisible(!differences.isEmpty());
    M_Report->hide();
}

// The file is read with a 1 MiB cap. The project at state.Proj_Path is then compared with it. Any
// status other than Compared yields nullopt with the comparison's own error text. An empty list
// means the two are equal.
std::optional<QList<ImageDifference>> compareActiveProjectWithFile(const AppState &state, const QString &file,
                                                                   QString *error)
{
    const std::optional<QByteArray> bytes = readRegularFile(file, kMaxImageFileBytes, error);
    if (!bytes)
        return std::nullopt;
    ProjectComparison comparison = compareProjectWithImage(state.Proj_Path, *bytes);
    if (comparison.status != ProjectComparison::Compared) {
        if (error)
            *error = comparison.error;
        return std::nullopt;
    }
    return comparison.differences;
}

} // namespace sintaro
