/*
 * Drives the partner login dialog. It builds the login address from the configured host, wipes the
 * cookies, loads the page and then inspects navigations for the callback address. A main-frame
 * load of that address is stopped, and if it carries a token the dialog hides and hands the token
 * to the delegate; other loads go ahead.
 */
#include "Luvo/OpenSDK/KuaiBoAuthorizeView.h"

#include "platform/diagnostics.h"
#include "platform/settings.h"

#include <QUrl>

QString KuaiBoAuthorizeView::partnerUrl(const char* path)
{
    QString base = Settings::string(QStringLiteral("partner_web_url"));
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QLatin1String(path);
}

QString KuaiBoAuthorizeView::loginPageUrl() const
{
    // The callback goes in as it is: the partner page reads it back that way.
    return QStringLiteral("%1?callback=%2&client_type=%3")
        .arg(partnerUrl(kLoginPath), partnerUrl(kCallbackPath))
        .arg(clientType());
}

void KuaiBoAuthorizeView::show()
{
    deleteCookies();
    WebAuthorizeView::show(loginPageUrl());
}

QString KuaiBoAuthorizeView::tokenFromCallback(const QString& url)
{
    static const QString kKey = QStringLiteral("token=");
    const qsizetype at = url.indexOf(kKey);
    if (at < 0)
        return {};
    // Rejects a hit inside a longer name. In "?access_token=a&token=b" the first hit follows '_',
    // so the result is null and the later parameter is not tried.
    if (at > 0) {
        const QChar before = url.at(at - 1);
        if (before != u'#' && before != u'&' && before != u'?')
            return {};
    }
    const qsizetype start = at + kKey.size();
    const qsizetype end = url.indexOf(u'&', start);
    const QString raw = url.mid(start, end < 0 ? -1 : end - start);
    if (raw.isEmpty())
        return {};
    return QUrl::fromPercentEncoding(raw.toUtf8());
}

bool KuaiBoAuthorizeView::isCallback(const QUrl& url)
{
    const QUrl callback(partnerUrl(kCallbackPath));
    if (!callback.isValid() || callback.host().isEmpty())
        return false;
    const int defaultPort = callback.scheme() == QLatin1String("https") ? 443 : 80;
    return url.scheme() == callback.scheme() && url.host().compare(callback.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort) == callback.port(defaultPort) && url.path() == callback.path();
}

bool KuaiBoAuthorizeView::webViewShouldStartLoadWithRequest(WebView*, const QUrl& url, WebViewNavigationType,
                                                            bool isMainFrame)
{
    // The query carries the token: it stays out of the log.
    LUVO_LOG(QStringLiteral("url = %1")
                 .arg(url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString()));
    // Only the page itself may end the sign-in; a frame inside it cannot hand us a token.
    if (!isMainFrame || !isCallback(url))
        return true;
    // The fully encoded form keeps an '&' inside the token as "%26", so "token=a%26b" is cut at
    // the right place and decodes to "a&b".
    const QString token = tokenFromCallback(url.toString(QUrl::FullyEncoded));
    if (!token.isNull()) {
        hide();
        if (WebAuthorizeViewDelegate* d = delegate())
            d->webAuthorizeViewDidRecieveAuthorizationCode(token);
    }
    // The callback page is not loaded even when it brings no token; the dialog then stays open.
    return false;
}

void KuaiBoAuthorizeView::cancel()
{
    hide();
    if (WebAuthorizeViewDelegate* d = delegate())
        d->webAuthorizeViewDidCancel();
}
