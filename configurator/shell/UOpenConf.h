#pragma once
#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace sintaro {

// Catalogue texts of the open-project dialog.
namespace opentext {
inline constexpr int kCaption = 200;      // "Open Configuration"
inline constexpr int kDescription = 201;  // "Open an Existing Configuration"
inline constexpr int kListLabel = 202;    // "List of Avaliable Configurations"
inline constexpr int kOkButton = 203;     // "OK"
inline constexpr int kCancelButton = 204; // "Cancel"
inline constexpr int kListHint = 205;     // "Select from this list the configuration to open"
inline constexpr int kOkHint = 206;       // "Open the Selected Configuration"
inline constexpr int kCancelHint = 207;   // "Cancel open of Configuration"
} // namespace opentext

// Lists the existing projects and opens one.
class TFOpenConf : public QDialog {
    Q_OBJECT
public:
    explicit TFOpenConf(QWidget *parent = nullptr);
    void Set_Lang();
    void Load_Existing_Configuration();

    QStringList SL;
    QString Name_Conf; // kept between showings

    QListWidget *ListBox1;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;
    QLabel *Label1;
    QLabel *L_SW_Code;
    QLabel *L_SW_Desc;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace sintaro
