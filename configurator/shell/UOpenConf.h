#pragma once
#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace sintaro {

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
