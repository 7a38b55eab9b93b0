#pragma once
// The ways a user leaves an editing window without OK: the Cancel button,
// the Escape key and the window's close button.
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QTest>

namespace testsupport {

inline void leaveWithout(QDialog *dialog, QPushButton *cancel, const QString &way)
{
    if (way == QLatin1String("cancel"))
        cancel->click();
    else if (way == QLatin1String("escape"))
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        dialog->close();
}

// The question every such window asks after a change, in English.
inline const char *const kUnsavedQuestion = "Discard the changes?|&Save|&Discard|&Go back";

} // namespace testsupport
