/*
 * Paints the application's small pictures with QPainter on a 32 by 32 grid scaled to any size, and
 * builds common widgets and looks: flat picture buttons, labels that emit clicked, the window font
 * and background, the grey header labels and window centring. picturePixmap is the only caller of
 * drawPicture, and pictureIcon and PictureButton both go through it. Each of the other helpers
 * stands alone and works only on the widget it is given.
 */
#include "Widgets.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>

namespace sintaro {
namespace {

// Every shape is given in units of a square 32 wide; scaling by s / 32 fits it to s pixels.
// Example: s 24 gives a factor of 0.75, so the point 16,16 lands on 12,12.
void drawPicture(QPainter &p, Picture picture, int s)
{
    const qreal u = s / 32.0;
    p.scale(u, u);
    p.setRenderHint(QPainter::Antialiasing);
    // The default outline; cases that need another colour or width replace it before drawing.
    QPen pen(QColor(60, 60, 60), 1.6);
    p.setPen(pen);
    // A sheet of paper with its top right corner folded, shared by NewProject and GsdFile and
    // filled with the colour given.
    auto page = [&](QColor fill) {
        QPainterPath path;
        path.moveTo(7, 3);
        path.lineTo(20, 3);
        path.lineTo(26, 9);
        path.lineTo(26, 29);
        path.lineTo(7, 29);
        path.closeSubpath();
        p.setBrush(fill);
        p.drawPath(path);
        p.drawLine(QPointF(20, 3), QPointF(20, 9));
        p.drawLine(QPointF(20, 9), QPointF(26, 9));
    };
    switch (picture) {
    case Picture::NewProject:
        page(QColor(255, 255, 255));
        p.setPen(QPen(QColor(30, 140, 60), 3));
        p.drawLine(QPointF(16, 13), QPointF(16, 25));
        p.drawLine(QPointF(10, 19), QPointF(22, 19));
        break;
    case Picture::OpenProject: {
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(QRectF(3, 9, 26, 18));
        p.drawRect(QRectF(3, 6, 10, 4));
        break;
    }
    case Picture::Parameters:
        p.setBrush(QColor(120, 150, 200));
        // Eight teeth, each a small rectangle turned a further 45 degrees around the centre; save
        // and restore keep one tooth's rotation from adding to the next.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(16, 16);
            p.rotate(i * 45);
            p.drawRect(QRectF(-2.5, -14, 5, 6));
            p.restore();
        }
        p.drawEllipse(QPointF(16, 16), 9, 9);
        // The hole uses the window background colour that applyWindowLook sets, so it looks cut
        // through.
        p.setBrush(QColor(248, 247, 237));
        p.drawEllipse(QPointF(16, 16), 3.5, 3.5);
        break;
    case Picture::AccessRules:
        p.setBrush(QColor(255, 255, 255));
        p.drawRect(QRectF(3, 5, 26, 22));
        // Horizontal lines at 11, 16, 21 and 26 divide the table into rows; the first band is then
        // filled as its title row.
        for (int y = 11; y < 27; y += 5)
            p.drawLine(QPointF(3, y), QPointF(29, y));
        p.drawLine(QPointF(12, 5), QPointF(12, 27));
        // The fill sits just inside the outline, so the border stays visible.
        p.fillRect(QRectF(3.8, 5.8, 24.4, 4.6), QColor(120, 150, 200));
        break;
    case Picture::Diagnosis: {
        QPainterPath tri;
        tri.moveTo(16, 3);
        tri.lineTo(30, 28);
        tri.lineTo(2, 28);
        tri.closeSubpath();
        p.setBrush(QColor(250, 200, 40));
        p.drawPath(tri);
        p.setPen(QPen(QColor(40, 40, 40), 3));
        p.drawLine(QPointF(16, 11), QPointF(16, 20));
        p.drawPoint(QPointF(16, 24.5));
        break;
    }
    case Picture::GsdFile:
        page(QColor(230, 240, 255));
        // The point size is scaled with everything else, so the letters grow with the picture.
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 6, QFont::Bold));
        p.drawText(QRectF(7, 12, 19, 14), Qt::AlignCenter, QStringLiteral("GSD"));
        break;
    case Picture::Update:
        p.setBrush(QColor(70, 70, 80));
        p.drawRect(QRectF(7, 17, 18, 11));
        p.setPen(QPen(QColor(30, 140, 60), 3.5));
        p.drawLine(QPointF(16, 2), QPointF(16, 13));
        p.drawLine(QPointF(10, 8), QPointF(16, 14));
        p.drawLine(QPointF(22, 8), QPointF(16, 14));
        break;
    case Picture::Info:
        p.setBrush(QColor(60, 110, 190));
        p.drawEllipse(QPointF(16, 16), 13, 13);
        p.setPen(QPen(Qt::white, 3.5));
        p.drawLine(QPointF(16, 14), QPointF(16, 24));
        p.drawPoint(QPointF(16, 9));
        break;
    case Picture::Options:
        p.setPen(QPen(QColor(70, 70, 70), 2.5));
        for (int i = 0; i < 3; ++i) {
            const qreal y = 8 + i * 8;
            p.drawLine(QPointF(4, y), QPointF(28, y));
            p.setBrush(QColor(120, 150, 200));
            p.drawEllipse(QPointF(i == 1 ? 20 : 11, y), 3.5, 3.5);
        }
        break;
    case Picture::Close:
    // Close and Cancel share the same red cross.
    case Picture::Cancel:
        p.setPen(QPen(QColor(190, 40, 40), 4.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(24, 24));
        p.drawLine(QPointF(24, 8), QPointF(8, 24));
        break;
    case Picture::Ok:
        p.setPen(QPen(QColor(30, 140, 60), 4.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 17), QPointF(13, 24));
        p.drawLine(QPointF(13, 24), QPointF(26, 8));
        break;
    case Picture::Delete:
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(9, 9, 14, 19));
        p.drawLine(QPointF(6, 8), QPointF(26, 8));
        p.drawRect(QRectF(13, 4, 6, 4));
        break;
    case Picture::Insert:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3, 10, 26, 12));
        p.setPen(QPen(QColor(30, 140, 60), 3));
        p.drawLine(QPointF(16, 12), QPointF(16, 20));
        p.drawLine(QPointF(12, 16), QPointF(20, 16));
        break;
    case Picture::Copy:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 4, 15, 18));
        p.drawRect(QRectF(13, 10, 15, 18));
        break;
    case Picture::Paste:
        p.setBrush(QColor(200, 160, 100));
        p.drawRect(QRectF(5, 5, 18, 23));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(13, 12, 14, 16));
        break;
    case Picture::Refresh:
        p.setPen(QPen(QColor(30, 110, 170), 3.5));
        // drawArc takes angles in sixteenths of a degree: the arc starts at 30 degrees and runs
        // 300, leaving a 60 degree gap where the two lines of the arrow head are drawn.
        p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 300 * 16);
        p.drawLine(QPointF(24, 5), QPointF(25, 12));
        p.drawLine(QPointF(25, 12), QPointF(18, 12));
        break;
    case Picture::Search:
        p.setPen(QPen(QColor(60, 60, 60), 3));
        p.drawEllipse(QPointF(13, 13), 8, 8);
        p.drawLine(QPointF(19, 19), QPointF(28, 28));
        break;
    case Picture::Pause:
        // No outline, so the bars are fill only.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 110, 170));
        p.drawRoundedRect(QRectF(8, 6, 6, 20), 1.5, 1.5);
        p.drawRoundedRect(QRectF(18, 6, 6, 20), 1.5, 1.5);
        break;
    case Picture::Logo: {
        p.setBrush(QColor(30, 80, 150));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        p.setPen(QPen(Qt::white, 3.5));
        p.drawLine(QPointF(9, 24), QPointF(9, 8));
        p.drawLine(QPointF(9, 8), QPointF(23, 24));
        p.drawLine(QPointF(23, 24), QPointF(23, 8));
        break;
    }
    }
}

} // namespace

QPixmap picturePixmap(Picture picture, int size)
{
    QPixmap pm(size, size);
    // The transparent fill lets only the drawn shapes show on any background.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    drawPicture(p, picture, size);
    return pm;
}

QIcon pictureIcon(Picture picture, int size)
{
    return QIcon(picturePixmap(picture, size));
}

PictureButton::PictureButton(const QString &objectName, Picture picture, QWidget *parent)
    : QPushButton(parent)
{
    setObjectName(objectName);
    // The picture is drawn at 32 and shown at 24, so the icon is scaled down rather than drawn at
    // the shown size.
    setIcon(pictureIcon(picture, 32));
    setIconSize(QSize(24, 24));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // StrongFocus lets the button take focus by both Tab and click, which the focus rule of the
    // style sheet then marks.
    setFocusPolicy(Qt::StrongFocus);
    // The style sheet gives the flat button a border and a background per state: hover, pressed,
    // checked (when the button is made checkable) and focus.
    setStyleSheet(QStringLiteral(
        "QPushButton { text-align: left; padding: 2px 6px; border: 1px solid #c8c6b8;"
        " border-radius: 3px; background: #fdfcf6; }"
        "QPushButton:hover { background: #efeee2; border-color: #a09e90; }"
        "QPushButton:pressed { background: #e2e0d2; }"
        "QPushButton:checked { background: #e2e0d2; border-color: #a09e90; }"
        "QPushButton:focus { border-color: #6b8fc8; }"));
}

ClickableLabel::ClickableLabel(const QString &objectName, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(objectName);
    setCursor(Qt::PointingHandCursor);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left release inside the label counts, so pressing and dragging off it cancels the
    // click; the event still goes on to QLabel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

QFont windowFont(int pointSize, bool bold)
{
    QFont f(QStringLiteral("Verdana"), pointSize);
    // The sans serif hint picks a similar face when Verdana is not installed.
    f.setStyleHint(QFont::SansSerif);
    f.setBold(bold);
    return f;
}

void applyWindowLook(QWidget *window)
{
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(248, 247, 237));
    window->setPalette(pal);
    // Without auto fill the window's background would not be painted in the palette colour.
    window->setAutoFillBackground(true);
    window->setFont(windowFont());
}

void makeHeaderLabels(QWidget *window, QLabel **code, QLabel **desc, int width)
{
    *code = makeLabel(QStringLiteral("L_SW_Code"), window);
    QFont big = windowFont(8, false);
    // The pixel size replaces the point size of 8, so the code text has a fixed height in pixels.
    big.setPixelSize(32);
    (*code)->setFont(big);
    (*code)->setStyleSheet(QStringLiteral("color: grey;"));
    // 16 in from the left and width - 32 wide leaves the same margin on both sides; the
    // description sits just under the code label.
    place(*code, 16, 8, width - 32, 36);
    *desc = makeLabel(QStringLiteral("L_SW_Desc"), window);
    (*desc)->setFont(windowFont(8, true));
    (*desc)->setStyleSheet(QStringLiteral("color: grey;"));
    place(*desc, 16, 42, width - 32, 18);
}

QLabel *makeLabel(const QString &objectName, QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

void centreOnScreen(QWidget *window)
{
    // A window not yet on a screen uses the primary screen; with no screen at all nothing moves.
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    // The frame is centred in the available area, then its top left is kept inside it, so a window
    // larger than the area still shows its title bar. Example: an area 1920 wide starting at 0 and
    // a frame 2000 wide give a left of -40, which is moved to 0.
    window->move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
}

} // namespace sintaro
