#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace sintaro {

class ClickableLabel;

// The about box: fixed texts, not taken from the catalogue.
class TFAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFAbout(QWidget *parent = nullptr);

    ClickableLabel *Image2;
    QLabel *Label1, *Label2, *Label3, *Label6, *Label8, *Label9, *Label10, *Label12;
    ClickableLabel *Label4;
    QPushButton *LbButton1;

signals:
    void makerLinkClicked();

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace sintaro
