// The web partners' sign-in: the callback address and its token, the partner dialog in a real
// browser against the devserver's partner pages, and the dialog's own cookie jar.

#include "tests/accounts/platform_fixture.h"

#include "platform/uikit/button.h"
#include "platform/webview/web_view.h"

#include <QWebEnginePage>
#include <QWebEngineView>

using luvo::devserver::Reply;

TEST_F(PlatformTest, CallbackTokenIsTakenFromItsOwnParameterOnly)
{
    struct Case {
        QString url;
        QString token; // null: none
    };
    const Case cases[] = {
        {"http://h/extra?token=abc&client_type=2", "abc"},
        {"http://h/extra?client_type=2&token=abc", "abc"},
        {"http://h/extra#token=abc", "abc"},
        {"token=abc", "abc"},
        {"http://h/extra?token=%E4%BD%A0%2B1", "你+1"},
        {"http://h/extra?mytoken=x&token=abc", QString()}, // only the first "token=" counts
        {"http://h/extra?client_type=2", QString()},
        {"http://h/extra?token=", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(KuaiBoAuthorizeView::tokenFromCallback(c.url), c.token);
    }
    const QString base = server().httpUrl(QString()).toString();
    struct Address {
        QString url;
        bool callback;
    };
    const Address addresses[] = {
        {base + "/extra?token=a", true},
        {base + "/extra/?token=a", false},
        {base + "/extras?token=a", false},
        {"http://evil.example/extra?token=a", false},
        {"https://" + server().httpUrl(QString()).authority() + "/extra?token=a", false},
    };
    for (const Address& a : addresses) {
        SCOPED_TRACE(a.url.toStdString());
        EXPECT_EQ(KuaiBoAuthorizeView::isCallback(QUrl(a.url)), a.callback);
    }
}

TEST_F(PlatformTest, PartnerDialogTakesTheCallbackFromItsOwnPageOnly)
{
    CapturedDiagnostics log;
    RecordingAuthDelegate delegate;
    account->kuaiwan->setDelegate(&delegate);
    openScreen(new ViewController);
    account->kuaiwan->authorize();
    KuaiBoAuthorizeView* dialog = account->kuaiwan->authView();
    ASSERT_NE(dialog, nullptr);
    const QString base = server().httpUrl(QString()).toString();
    EXPECT_EQ(dialog->loginPageUrl(), base + "/m/qvodurladapter/login.php?callback=" + base + "/extra&client_type=1");
    EXPECT_EQ(viewFrame(dialog), QRectF(0, 20, 320, 548));
    settle(300);
    screenshot(QStringLiteral("accounts"), QStringLiteral("partner_dialog"));

    // The partner page's own form signs the user in with a token for the callback.
    const QString token = platforms.issuePartnerToken("kw-fan");
    WebView* web = dialog->webView();
    const auto main = WebViewNavigationType::Redirect;
    EXPECT_TRUE(dialog->webViewShouldStartLoadWithRequest(web, QUrl(base + "/m/qvodurladapter/login.php"), main, true));
    // A frame inside the page, another host, or a callback without a token: nothing is taken.
    EXPECT_TRUE(dialog->webViewShouldStartLoadWithRequest(web, QUrl(base + "/extra?token=forged"), main, false));
    EXPECT_TRUE(dialog->webViewShouldStartLoadWithRequest(web, QUrl("http://evil.example/extra?token=x"), main, true));
    EXPECT_FALSE(dialog->webViewShouldStartLoadWithRequest(web, QUrl(base + "/extra?client_type=1"), main, true));
    drainMainQueue();
    EXPECT_TRUE(delegate.events.isEmpty());
    EXPECT_FALSE(dialog->webViewShouldStartLoadWithRequest(web, QUrl(base + "/extra?token=" + token + "&client_type=1"),
                                                           main, true));
    waitForEvents(delegate.events, 2);
    EXPECT_EQ(delegate.events, (QStringList{"authorized", "info kw-fan|kw-fan||1"}));
    EXPECT_EQ(delegate.lastInfo->value("type"), 0); // as the profile gives it
    const auto profile = server().requestsForPath("/m/qvodurladapter/profile.php");
    ASSERT_EQ(profile.size(), 1);
    EXPECT_EQ(profile[0].formValue(u"token"), token);
    EXPECT_FALSE(dialog->isVisible());
    // The dialog logs where it goes, without the query that carries the token.
    const QString text = log.text();
    EXPECT_TRUE(text.contains("url = " + base + "/extra\n")) << text.toStdString();
    EXPECT_FALSE(text.contains(token)) << text.toStdString();

    // The close button cancels; a token used once is refused the second time.
    account->kuaibo->setDelegate(&delegate);
    delegate.events.clear();
    account->kuaibo->authorize();
    EXPECT_TRUE(account->kuaibo->authView()->loginPageUrl().endsWith("client_type=2"));
    settle(300);
    account->kuaibo->authView()->closeButton()->click();
    drainMainQueue();
    EXPECT_EQ(delegate.events, QStringList{"cancelled"});
    delegate.events.clear();
    account->kuaibo->webAuthorizeViewDidRecieveAuthorizationCode(token);
    waitForEvents(delegate.events, 2);
    EXPECT_EQ(delegate.events, (QStringList{"authorized", "info nil"}));
}

TEST_F(PlatformTest, PartnerDialogKeepsCookiesOfItsOwn)
{
    // The dialog's browser has a profile of its own: wiping it leaves the application's pages alone.
    WebView shared;
    account->kuaibo->authorize();
    WebView* dialogView = account->kuaibo->authView()->webView();
    EXPECT_NE(dialogView->engineView()->page()->profile(), shared.engineView()->page()->profile());
    WebView other;
    EXPECT_EQ(other.engineView()->page()->profile(), shared.engineView()->page()->profile());
    account->kuaibo->authorize(); // a new dialog, again with its own
    EXPECT_NE(account->kuaibo->authView()->webView()->engineView()->page()->profile(),
              shared.engineView()->page()->profile());
}
