/*
 * Builds the fixed-size about box: a logo, caption and value labels, a link line and an OK button,
 * all at fixed pixel positions. The value labels start empty at construction. showEvent fills them
 * on every showing from the fixed product texts and the build's version string. Clicks on the logo
 * or on the link line are passed on as makerLinkClicked, and the window that owns the box decides
 * what they do. Only the OK button closes the box, and it holds no state to hand back.
 */
#include "UAbout.h"

#include "common/BuildSettings.h"
#include "widgets/Widgets.h"
#include "state/AppState.h"
#include "common/MakerLinks.h"

namespace sintaro {

TFAbout::TFAbout(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FAbout"));
    applyWindowLook(this);
    setFixedSize(425, 148);
    setWindowTitle(QStringLiteral("About"));

    Image2 = new ClickableLabel(QStringLiteral("Image2"), this);
    Image2->setPixmap(picturePixmap(Picture::Logo, 96));
    place(Image2, 12, 12, 96, 96);

    // Makes a named label with the 8-point window font, bold when asked, at a fixed height of 16
    // pixels. Each label is returned so it can be kept in its member.
    const auto label = [this](const char *name, const QString &text, int left, int top, int width,
                              bool bold = false) {
        QLabel *l = makeLabel(QString::fromLatin1(name), this, text);
        l->setFont(windowFont(8, bold));
        place(l, left, top, width, 16);
        return l;
    };
    Label1 = label("Label1", QStringLiteral("Software Sintaro "), 124, 10, 290, true);
    Label2 = label("Label2", QString(), 124, 28, 290);
    Label6 = label("Label6", QStringLiteral("Software Code : "), 124, 50, 110);
    Label9 = label("Label9", QString(), 240, 50, 170, true);
    Label3 = label("Label3", QStringLiteral("Version :"), 124, 68, 110);
    Label10 = label("Label10", QString(), 240, 68, 170, true);
    Label8 = label("Label8", QStringLiteral("Document Code :"), 124, 86, 110);
    Label12 = label("Label12", QString(), 240, 86, 170, true);

    Label4 = new ClickableLabel(QStringLiteral("Label4"), this);
    Label4->setText(makerWebAddressText());
    Label4->setStyleSheet(QStringLiteral("color: #1f4f96; text-decoration: underline;"));
    place(Label4, 12, 118, 250, 16);

    LbButton1 = new PictureButton(QStringLiteral("LbButton1"), Picture::Ok, this);
    LbButton1->setText(QStringLiteral("OK"));
    place(LbButton1, 315, 108, 100, 32);

    connect(LbButton1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Label4, &ClickableLabel::clicked, this, &TFAbout::makerLinkClicked);
    connect(Image2, &ClickableLabel::clicked, this, &TFAbout::makerLinkClicked);
}

// The values are set here rather than in the constructor, so each showing reads the current fixed
// texts and version before the base class shows the box.
void TFAbout::showEvent(QShowEvent *event)
{
    Label2->setText(fixedDescription());
    Label9->setText(fixedCode());
    Label10->setText(SW_Version);
    Label12->setText(QStringLiteral("UM40920"));
    QDialog::showEvent(event);
}

} // namespace sintaro
