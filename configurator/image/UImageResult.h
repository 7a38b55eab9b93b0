#pragma once
// The configurator's side of reading a converter back: the window that
// shows an import's report or a comparison's differences, and the two
// roads that lead there from an image file.
#include "image/ImageCompare.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace sintaro {

struct AppState;

// Catalogue texts of this window and of the two roads.
inline constexpr int kTextFromImage = 971;
inline constexpr int kTextFromImageHint = 972;
inline constexpr int kTextImportedCaption = 973;
inline constexpr int kTextCompare = 974;
inline constexpr int kTextCompareHint = 975;
inline constexpr int kTextCompareCaption = 976;
inline constexpr int kTextFieldColumn = 977;
inline constexpr int kTextProjectColumn = 978;
inline constexpr int kTextDeviceColumn = 979;
inline constexpr int kTextEqual = 980;
inline constexpr int kTextClose = 981;
inline constexpr int kTextImageRefused = 982;
inline constexpr int kTextReadRuleCount = 983;
inline constexpr int kTextWriteRuleCount = 984;
inline constexpr int kTextDiagnosisCount = 985;
inline constexpr int kTextReadRule = 986;
inline constexpr int kTextWriteRule = 987;
inline constexpr int kTextDiagnosisId = 988;
inline constexpr int kTextImageFileSource = 989;
inline constexpr int kTextConverterSource = 990;
inline constexpr int kTextConverterUnreadable = 991;
inline constexpr int kTextCompareTitle = 56;
inline constexpr int kTextCompareEqual = 57;
inline constexpr int kTextCompareDiffer = 58;
inline constexpr int kTextImageByte = 59;

// Where the image file comes from; tests replace the file dialog.
using ImageFileChooser = std::function<QString(QWidget *parent)>;
void setImageFileChooser(ImageFileChooser chooser);
QString chooseImageFile(QWidget *parent);

// Where an image comes from: a file, or a converter on a listed port.
struct ImageSource {
    enum Kind { None, File, Converter } kind = None;
    QString port; // the listed port's name, for Converter
};
// Asks the user under `button`: "Image File..." or one entry per port of
// `ports`. Tests replace the menu; an empty chooser brings it back.
using ImageSourceChooser = std::function<ImageSource(QWidget *button, const QStringList &ports)>;
void setImageSourceChooser(ImageSourceChooser chooser);
ImageSource chooseImageSource(QWidget *button, const QStringList &ports);

// The field as the configurator's windows name it, from the catalogue.
QString fieldCaption(const ImageDifference &difference, const AppState &state);

class TFImageResult : public QDialog {
    Q_OBJECT
public:
    explicit TFImageResult(QWidget *parent = nullptr);

    void showImportReport(const QString &projectName, const QString &report);
    // `projectName` against `imageName` ("area1.bin", "Converter at ttyUSB0"):
    // both named in the title, the first line and the columns.
    void showDifferences(const QList<ImageDifference> &differences, const QString &projectName,
                         const QString &imageName);

    QLabel *L_Result;
    QPlainTextEdit *M_Report;
    QTableWidget *SG_Differences;
    QPushButton *Btn_Close;

protected:
    void resizeEvent(QResizeEvent *event) override;
};

// The active project against an image file: nullopt with `error` when
// either cannot be read.
std::optional<QList<ImageDifference>> compareActiveProjectWithFile(const AppState &state, const QString &file,
                                                                   QString *error);

} // namespace sintaro
