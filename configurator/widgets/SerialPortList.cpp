#include "SerialPortList.h"

#include <QAbstractItemView>
#include <QScrollBar>

namespace sintaro {

void showSerialPorts(QComboBox *box, const QList<SerialPortEntry> &ports)
{
    box->clear();
    for (const SerialPortEntry &port : ports) {
        const QString details = serialPortDetails(port);
        if (details.isEmpty()) {
            box->addItem(port.name, port.name);
            continue;
        }
        box->addItem(port.name + QStringLiteral(" - ") + details, port.name);
        box->setItemData(box->count() - 1, details, Qt::ToolTipRole);
    }
    // The opened list is as wide as its longest entry, not cut at the box's width.
    box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0)
                                 + box->view()->verticalScrollBar()->sizeHint().width());
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

QString chosenSerialPort(const QComboBox *box)
{
    return box->currentData().toString();
}

SerialPortBox::SerialPortBox(const QString &objectName, QWidget *parent) : QComboBox(parent)
{
    setObjectName(objectName);
}

void SerialPortBox::refresh()
{
    // The port the user chose stays chosen while it is still there.
    const QString chosen = chosenPort();
    showSerialPorts(this, listSerialPorts(m_linkedFolder));
    const int again = chosen.isEmpty() ? -1 : findData(chosen);
    if (again >= 0)
        setCurrentIndex(again);
}

void SerialPortBox::showPopup()
{
    refresh();
    QComboBox::showPopup();
}

} // namespace sintaro
