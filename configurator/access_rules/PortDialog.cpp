/*
 * Calls endPortWork before the dialog closes, or is hidden by the program rather than the window
 * system.
 */
#include "PortDialog.h"

#include <QHideEvent>

namespace sintaro {

void PortDialog::done(int result)
{
    endPortWork();
    QDialog::done(result);
}

void PortDialog::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        endPortWork();
    QDialog::hideEvent(event);
}

} // namespace sintaro
