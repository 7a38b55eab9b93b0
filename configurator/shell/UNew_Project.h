#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sintaro {

class TFImageResult;

// Catalogue texts of the new-project dialog (its refusals are in Projects.h).
namespace newprojecttext {
inline constexpr int kCaption = 100;     // "Create New Configuration"
inline constexpr int kDescription = 101; // "Create New Configuration"
inline constexpr int kNameLabel = 102;   // "Name of the new Configuration"
inline constexpr int kOkButton = 103;    // "OK"
inline constexpr int kCancelButton = 104; // "Cancel"
inline constexpr int kNameHint = 108;     // "Insert here the name of new configuration"
inline constexpr int kOkHint = 109;       // "Confirm the Name of new Configuration"
inline constexpr int kCancelHint = 110;   // "Cancel the New Configuration"
} // namespace newprojecttext

// Creates a new configuration project.
class TFNew_Project : public QDialog {
    Q_OBJECT
public:
    explicit TFNew_Project(QWidget *parent = nullptr);
    void Set_Lang();

    QLineEdit *E_New_Proj;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;
    QLabel *Label1;
    QLabel *L_SW_Code;
    QLabel *L_SW_Desc;
    // A new project from a configuration image file instead of the
    // new-project values.
    QPushButton *Btn_From_Image;

public slots:
    void Btn_OKClick();
    void Btn_From_ImageClick();

    // Imports `file` into a new project named as E_New_Proj says; on
    // success the dialog closes and the report window opens.
    // `source` names the image's origin in the report (the file's name
    // when empty).
    bool importFromImageFile(const QString &file, const QString &source = QString());
    // Reads the configuration area of the converter on the listed port
    // `port` through the serial updater and imports it; false (reported
    // with the updater's cause) when the read fails.
    bool importFromConverter(const QString &port);
    TFImageResult *resultWindow() const { return m_result; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    TFImageResult *m_result = nullptr;
};

} // namespace sintaro
