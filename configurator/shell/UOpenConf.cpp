/*
 * The open-project dialog. It lists the project folders under Projects_Path and leaves the chosen
 * name in Name_Conf; the caller opens that project once exec returns Accepted. The list is rebuilt
 * on every showing, with the active project preselected, or else the first entry. A click, a
 * keyboard move and a double-click all update Name_Conf, and a double-click also accepts the
 * dialog. The list and the buttons are placed again on each resize.
 */
#include "UOpenConf.h"

#include "widgets/Widgets.h"
#include "state/AppState.h"
#include "state/Projects.h"

#include <QListWidget>

namespace sintaro {

TFOpenConf::TFOpenConf(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FOpenConf"));
    applyWindowLook(this);
    resize(377, 351);
    setMinimumSize(300, 250);
    makeHeaderLabels(this, &L_SW_Code, &L_SW_Desc, 377);
    L_SW_Code->setText(appState().SW_Code);

    Label1 = makeLabel(QStringLiteral("Label1"), this);
    place(Label1, 16, 68, 345, 16);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    Btn_OK = new PictureButton(QStringLiteral("Btn_OK"), Picture::Ok, this);
    Btn_Cancel = new PictureButton(QStringLiteral("Btn_Cancel"), Picture::Cancel, this);

    connect(ListBox1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { Name_Conf = item->text(); });
    // currentItemChanged passes a null item when the list is cleared. The check then keeps the
    // last name instead of reading through a null pointer.
    connect(ListBox1, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item)
            Name_Conf = item->text();
    });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        Name_Conf = item->text();
        accept();
    });
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Set_Lang();
}

void TFOpenConf::Set_Lang()
{
    const AppState &s = appState();
    setWindowTitle(s.text(opentext::kCaption));
    L_SW_Desc->setText(s.text(opentext::kDescription));
    Label1->setText(s.text(opentext::kListLabel));
    Btn_OK->setText(s.text(opentext::kOkButton));
    Btn_Cancel->setText(s.text(opentext::kCancelButton));
    ListBox1->setToolTip(s.text(opentext::kListHint));
    Btn_OK->setToolTip(s.text(opentext::kOkHint));
    Btn_Cancel->setToolTip(s.text(opentext::kCancelHint));
}

void TFOpenConf::Load_Existing_Configuration()
{
    SL = sintaro::Load_Existing_Configuration(appState().Projects_Path);
}

void TFOpenConf::showEvent(QShowEvent *event)
{
    L_SW_Code->setText(appState().SW_Code);
    Load_Existing_Configuration();
    // Signals are blocked while the list is refilled, so clear() and addItems() cannot change
    // Name_Conf through currentItemChanged before the preselection below.
    ListBox1->blockSignals(true);
    ListBox1->clear();
    ListBox1->addItems(SL);
    ListBox1->blockSignals(false);
    // Example: with SL = {A, B, C} and the active project not among them, row -1 becomes 0 and A
    // is preselected. With an empty list no row is chosen, and Name_Conf keeps its earlier value.
    int row = Search_Open_Conf(SL, activeProjectFolderName(appState()));
    if (row < 0 && !SL.isEmpty())
        row = 0;
    if (row >= 0) {
        ListBox1->setCurrentRow(row);
        Name_Conf = SL.at(row);
    }
    QDialog::showEvent(event);
}

void TFOpenConf::resizeEvent(QResizeEvent *event)
{
    // The list grows with the dialog; the buttons stay at the bottom.
    const int w = width();
    const int h = height();
    // Example at the starting size of 377 × 351: the list is 345 × 207 at (16, 88), and both
    // buttons sit 46 pixels above the bottom edge.
    place(ListBox1, 16, 88, w - 32, h - 88 - 56);
    place(Btn_OK, 16, h - 46, 150, 34);
    place(Btn_Cancel, w - 166, h - 46, 150, 34);
    QDialog::resizeEvent(event);
}

} // namespace sintaro
