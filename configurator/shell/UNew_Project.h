#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sintaro {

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

public slots:
    void Btn_OKClick();

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace sintaro
