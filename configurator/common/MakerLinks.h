#pragma once
// Addresses on the maker's web server (a build setting).
#include <QString>
#include <QUrl>

namespace sintaro {

QString makerWebServer();       // e.g. "http://www.nexaro.example"
QString makerWebAddressText();  // the server's host, as shown in the windows
QUrl makerHomePage();           // server + "/HOME/default.asp?frompg=CF40920"

} // namespace sintaro
