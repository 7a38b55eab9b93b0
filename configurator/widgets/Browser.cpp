/*
 * Sends every address through a replaceable opener, and falls back to the desktop's default
 * handler when none is set.
 */
#include "Browser.h"

#include <QDesktopServices>

namespace sintaro {
namespace {
std::function<void(const QUrl &)> g_opener;
}

void openInBrowser(const QUrl &url)
{
    if (g_opener)
        g_opener(url);
    else
        QDesktopServices::openUrl(url);
}

void setBrowserOpener(std::function<void(const QUrl &)> opener)
{
    g_opener = std::move(opener);
}

} // namespace sintaro
