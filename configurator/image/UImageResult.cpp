#include "UImageResult.h"

#include "common/SafeFile.h"
#include "shell/AppState.h"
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
    int group; // 0: none
    int field;
};

const std::map<QString, Caption> &parameterCaptions()
{
    static const std::map<QString, Caption> captions{
        {"Modbus baud rate", {411, 414}},
        {"parity", {411, 416}},
        {"stop bits", {411, 418}},
        {"Modbus time-out (ms)", {411, 420}},
        {"delay between requests (ms)", {411, 422}},
        {"serial interface", {411, 412}},
        {"framing", {411, 424}},
        {"write type", {411, 426}},
        {"data bits", {411, 498}},
        {"Modbus only while PROFIBUS is active", {411, 496}},
        {"PROFIBUS ID device", {430, 431}},
        {"PROFIBUS baud rate index", {430, 433}},
        {"PROFIBUS bytes in", {430, 435}},
        {"PROFIBUS bytes out", {430, 437}},
        {"error/diagnosis for Modbus slaves", {430, 439}},
        {"state of the Modbus requests", {430, 439}},
        {"continuous errors", {430, 441}},
        {"PROFIBUS diagnosis", {430, 443}},
        {"slaves' state in the PROFIBUS diagnosis", {430, 443}},
        {"cancel data", {430, 445}},
        {"diagnosis to zero", {430, 447}},
        {"asynchronous request", {430, 449}},
        {"asynchronous start byte in", {430, 451}},
        {"asynchronous start byte out", {430, 453}},
        {"delete Modbus data on PROFIBUS error", {430, 455}},
        {"copy diagnosis into data", {430, 500}},
        {"copy diagnosis position", {430, 500}},
        {"IP address", {457, 458}},
        {"subnet mask", {457, 463}},
        {"gateway", {457, 468}},
        {"default gateway used", {457, 468}},
        {"hardware type", {0, 406}},
        {"parameter section", {0, 400}},
    };
    return captions;
}

// Rule fields: the column titles of the read table and of the write table.
const std::map<QString, std::pair<int, int>> &ruleCaptions()
{
    static const std::map<QString, std::pair<int, int>> captions{
        {"slave ID", {618, 630}},      {"type", {619, 631}},          {"Modbus function", {619, 631}},
        {"Modbus address", {620, 632}}, {"points", {621, 633}},        {"poll time (ms)", {622, 634}},
        {"max error", {623, 637}},     {"position", {624, 638}},      {"start bit", {625, 639}},
        {"swap", {626, 640}},          {"on change", {635, 635}},     {"force F15/F16", {690, 690}},
    };
    return captions;
}

} // namespace

void setImageFileChooser(ImageFileChooser c)
{
    chooser() = std::move(c);
}

QString chooseImageFile(QWidget *parent)
{
    return chooser()(parent);
}

namespace {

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
    return {ImageSource::Converter, ports.value(int(converters.indexOf(chosen)))};
}

ImageSourceChooser &sourceChooser()
{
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
    return c ? c(button, ports) : menuBelow(button, ports);
}

QString fieldCaption(const ImageDifference &d, const AppState &s)
{
    auto trimmed = [&s](int index) { return s.text(index).trimmed(); };
    if (!d.note.isEmpty())
        return d.note;
    // A byte outside the editors' fields: by its offset in the image.
    auto byName = [&](const QString &name) {
        QString scope;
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
    if (d.fieldKey == QLatin1String("diagnosis ID"))
        return s.text(kTextDiagnosisId) + QString::number(d.rule);
    const auto it = parameterCaptions().find(d.fieldKey);
    if (it == parameterCaptions().end())
        return d.offset >= 0 ? byName(d.field) : d.field;
    return it->second.group == 0 ? trimmed(it->second.field)
                                 : trimmed(it->second.group) + QStringLiteral(": ") + trimmed(it->second.field);
}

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
    SG_Differences->setVisible(!differences.isEmpty());
    M_Report->hide();
}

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
