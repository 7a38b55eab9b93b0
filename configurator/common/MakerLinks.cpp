/*
 * Builds the maker's web addresses from the server build setting, with trailing slashes removed so
 * each appended path gets exactly one slash.
 */
#include "MakerLinks.h"

#include "common/BuildSettings.h"

namespace sintaro {

QString makerWebServer()
{
    QString server = QStringLiteral(SINTARO_WEB_SERVER);
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server;
}

QString makerWebAddressText()
{
    return QUrl(makerWebServer()).host();
}

QUrl makerHomePage()
{
    return QUrl(makerWebServer() + QStringLiteral("/HOME/default.asp?frompg=CF40920"));
}

} // namespace sintaro
