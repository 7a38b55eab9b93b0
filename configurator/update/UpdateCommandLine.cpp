#include "UpdateCommandLine.h"

namespace sintaro {

QString Update_Options(const QString &s_opt, int option, bool readBack)
{
    const QString no = QStringLiteral("NO ");
    const QString firmwareBack = readBack ? QStringLiteral("FR ") : no;
    const QString imageBack = readBack ? QStringLiteral("PR ") : no;
    switch (option) {
    case FirmwareAndConfiguration:
        return s_opt + QStringLiteral("FW ") + firmwareBack + QStringLiteral("PW ") + imageBack;
    case FirmwareOnly:
        return s_opt + QStringLiteral("FW ") + firmwareBack + no + no;
    case ConfigurationOnly:
        return s_opt + no + no + QStringLiteral("PW ") + imageBack;
    default:
        return s_opt;
    }
}

QString serialUpdaterParameters(const QString &portDevice, int option, bool readBack,
                                const QString &masterPath, const QString &projPath)
{
    const QChar quote = QLatin1Char('"');
    // A port path normally has no blank and travels unquoted; a linked port
    // inside a folder with blanks must stay one parameter, and so must no
    // port at all (the updater then reports the device as not found).
    QString text = portDevice.isEmpty() || portDevice.contains(QLatin1Char(' ')) || portDevice.contains(QLatin1Char('\t'))
        ? quote + portDevice + quote
        : portDevice;
    text += QLatin1Char(' ');
    text = Update_Options(text, option, readBack);
    text += quote + masterPath + QStringLiteral("/sim40920.sim") + quote + QLatin1Char(' ');
    text += quote + projPath + QStringLiteral("/bin/") + quote;
    return text;
}

QString serialUpdaterProgram(const QString &progPath)
{
    return progPath + QStringLiteral("/Ser_40920_Update");
}

QString ethernetUpdateProgram(const QString &progPath)
{
    return progPath + QStringLiteral("/Ethernet_Update");
}

} // namespace sintaro
