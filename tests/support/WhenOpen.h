#pragma once
// Drives a modal dialog from a test: the action runs once the dialog is
// the open window, and the dialog is closed after a limit so that a test
// never waits for ever.
#include <QDialog>
#include <QTimer>

#include <functional>

namespace testsupport {

inline void whenOpen(QDialog *dialog, std::function<void()> act)
{
    auto *poll = new QTimer(dialog);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, dialog, [dialog, poll, act] {
        if (!dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act();
    });
    poll->start();
    QTimer::singleShot(20000, dialog, [dialog] {
        if (dialog->isVisible())
            dialog->reject();
    });
}

} // namespace testsupport
