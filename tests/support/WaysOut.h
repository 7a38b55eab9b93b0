#pragma once
// The ways a user leaves an editing window without OK: the Cancel button,
// the Escape key and the window's close button.
#include "common/Messages.h"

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

// The rows of a test of leaving: each way out, unchanged (answer -1) and
// after a change with each answer to the question (an UnsavedChoice).
inline void addWaysOutRows()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<int>("answer");
    for (const char *way : {"cancel", "escape", "close"}) {
        const QString w = QString::fromLatin1(way);
        QTest::newRow(qPrintable(w + QStringLiteral(", unchanged"))) << w << false << -1;
        QTest::newRow(qPrintable(w + QStringLiteral(", go back"))) << w << true << int(sintaro::UnsavedChoice::GoBack);
        QTest::newRow(qPrintable(w + QStringLiteral(", discard"))) << w << true << int(sintaro::UnsavedChoice::Discard);
        QTest::newRow(qPrintable(w + QStringLiteral(", save"))) << w << true << int(sintaro::UnsavedChoice::Save);
    }
}

// The question every such window asks after a change, in English.
inline const char *const kUnsavedQuestion = "Discard the changes?|&Save|&Discard|&Go back";

} // namespace testsupport
