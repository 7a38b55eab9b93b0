#pragma once
// Small widgets every configurator window uses.
#include <QLabel>
#include <QPushButton>

namespace sintaro {

// The pictures drawn for the buttons of the configurator.
enum class Picture {
    NewProject, OpenProject, Parameters, AccessRules, Diagnosis, GsdFile, Update,
    Info, Options, Close, Ok, Cancel, Delete, Insert, Copy, Paste, Refresh, Search, Logo, Pause
};

QIcon pictureIcon(Picture picture, int size = 32);
QPixmap picturePixmap(Picture picture, int size);

// A flat button with a small picture and a left-aligned caption.
class PictureButton : public QPushButton {
    Q_OBJECT
public:
    PictureButton(const QString &objectName, Picture picture, QWidget *parent);
};

// A label that reports a click (used for web addresses).
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(const QString &objectName, QWidget *parent);
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The configurator's window font (Verdana, falling back to the system's sans font).
QFont windowFont(int pointSize = 8, bool bold = false);

// Places `w` at an exact position and size in its parent's client area.
inline void place(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(left, top, width, height);
}

// Background colour and font of every configurator window.
void applyWindowLook(QWidget *window);

// Moves a window to the middle of its screen's free area. A window larger
// than that area keeps its top left corner (title and close box) in it.
void centreOnScreen(QWidget *window);

// The two header labels every dialog shows: L_SW_Code (large, grey) and
// L_SW_Desc (bold, grey).
void makeHeaderLabels(QWidget *window, QLabel **code, QLabel **desc, int width);

// A label with the grey title look of the dialogs' headers.
QLabel *makeLabel(const QString &objectName, QWidget *parent, const QString &text = QString());

} // namespace sintaro
