#pragma once
// Opens web addresses in the user's default browser. Tests install their
// own opener to see the address instead of starting a browser.
#include <QUrl>
#include <functional>

namespace sintaro {

void openInBrowser(const QUrl &url);
void setBrowserOpener(std::function<void(const QUrl &)> opener); // empty: the system's browser

} // namespace sintaro
