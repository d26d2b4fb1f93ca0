// The web partners' login dialogs: they load the partner login page of the maker's web host (the
// setting "partner_web_url") with the callback address and their client type (KuaiBo 2, KuaiWan 1),
// and end when the page redirects the main frame to the callback address with a token.
// Main thread only.
#pragma once

#include "Luvo/OpenSDK/WebAuthorizeView.h"
#include "platform/uikit/protocol.h"

class WebAuthorizeViewDelegate : public Protocol {
public:
    virtual void webAuthorizeViewDidRecieveAuthorizationCode(const QString& code) = 0;
    virtual void webAuthorizeViewDidFailed() = 0;
    virtual void webAuthorizeViewDidCancel() = 0;
};

class KuaiBoAuthorizeView : public WebAuthorizeView {
    Q_OBJECT
public:
    static constexpr char kLoginPath[] = "/m/qvodurladapter/login.php";
    static constexpr char kCallbackPath[] = "/extra";
    static constexpr char kProfilePath[] = "/m/qvodurladapter/profile.php";

    WebAuthorizeViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(WebAuthorizeViewDelegate* delegate) { delegate_ = delegate; }

    virtual int clientType() const { return 2; }
    // Wipes the dialog's cookies, then shows the login page.
    void show();
    QString loginPageUrl() const;

    // The partner web host's address for `path`.
    static QString partnerUrl(const char* path);
    // The value of the `token` parameter in a callback address: only the first "token=" counts,
    // and only at the start or right after '#', '&' or '?'; up to the next '&', percent-decoded.
    // Null when there is none.
    static QString tokenFromCallback(const QString& url);
    // Whether `url` is the callback address: the configured scheme, host, port and path.
    static bool isCallback(const QUrl& url);

    bool webViewShouldStartLoadWithRequest(WebView* webView, const QUrl& url, WebViewNavigationType navigationType,
                                           bool isMainFrame) override;

protected:
    void cancel() override;

private:
    WeakDelegate<WebAuthorizeViewDelegate> delegate_;
};

class KuaiWanAuthorizeView : public KuaiBoAuthorizeView {
    Q_OBJECT
public:
    int clientType() const override { return 1; }
};
