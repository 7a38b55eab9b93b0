#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sintaro {

class TFImageResult;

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
