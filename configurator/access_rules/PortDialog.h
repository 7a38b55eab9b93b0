#pragma once
// A dialog that works a serial port while it shows (Try in the rule editor,
// Find Slaves): every way out ends that work and lets the port go, so that
// no port stays held by a window nobody sees.
#include <QDialog>

class QHideEvent;

namespace sintaro {

class PortDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    // Every way out (OK, Cancel, Escape, the window's close) ends the port
    // work first.
    void done(int result) override;

protected:
    // Ends the work on the port at once and frees the port; nothing when
    // nothing runs.
    virtual void endPortWork() = 0;

    // A window hidden by the program (not minimized by the user) leaves no
    // port behind.
    void hideEvent(QHideEvent *event) override;
};

} // namespace sintaro
