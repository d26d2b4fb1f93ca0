/*
 * Sends a link to the installed handler and returns its answer, or to the desktop when none is
 * set.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>

namespace {

UrlOpener::Handler& handler()
{
    static UrlOpener::Handler current;
    return current;
}

} // namespace

bool UrlOpener::openURL(const QUrl& url)
{
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
}

void UrlOpener::setHandler(Handler h)
{
    handler() = std::move(h);
}
