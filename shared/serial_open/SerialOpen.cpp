#include "SerialOpen.h"

#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace sintaro {

QString serialOpenFailure(const QString &name, const QSerialPort &port)
{
    if (name.isEmpty())
        return QStringLiteral("no port given");
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("no such device");
    case QSerialPort::PermissionError: {
#ifdef Q_OS_UNIX
        // The port platform says "permission" both for a device the user may
        // not open and for one that another program holds.
        const QByteArray path = (name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name).toLocal8Bit();
        if (::access(path.constData(), R_OK | W_OK) != 0 && errno == EACCES)
            return QStringLiteral("permission denied; the user must be allowed to use serial devices "
                                  "(for example as a member of the dialout group)");
#endif
        return QStringLiteral("the port is busy (in use by another program)");
    }
    case QSerialPort::OpenError:
        return QStringLiteral("the port is busy (already open)");
    default:
        return port.errorString();
    }
}

} // namespace sintaro
