#pragma once
// A drop-down list of serial ports, as the update dialog and the rule
// editor show it: each entry the port's name and, beside it, what tells one
// adapter from another (product, maker, serial number); the entry's data is
// the plain name.
#include "common/platform/SerialPorts.h"

#include <QComboBox>

namespace sintaro {

// Fills `box` with `ports` and chooses the first (none when the list is
// empty).
void showSerialPorts(QComboBox *box, const QList<SerialPortEntry> &ports);

// The plain name of the chosen port ("" when the list is empty).
QString chosenSerialPort(const QComboBox *box);

// A port list that looks for ports again each time it is opened, so that an
// adapter plugged in while the window is open shows up.
class SerialPortBox : public QComboBox {
    Q_OBJECT
public:
    SerialPortBox(const QString &objectName, QWidget *parent);
    // The linked ports folder (see listSerialPorts).
    void setLinkedFolder(const QString &linkedFolder) { m_linkedFolder = linkedFolder; }
    // Lists the ports again; the chosen one stays chosen while it is listed.
    void refresh();
    QString chosenPort() const { return chosenSerialPort(this); }
    void showPopup() override;

private:
    QString m_linkedFolder;
};

} // namespace sintaro
