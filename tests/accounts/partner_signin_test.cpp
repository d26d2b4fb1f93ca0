// The web partners' sign-in: the callback address and its token, the partner dialog in a real
// browser against the devserver's partner pages, and the dialog's own cookie jar.

#include "tests/accounts/platform_fixture.h"

#include "platform/uikit/button.h"
#include "platform/webview/web_view.h"

using luvo::devserver::Reply;

namespace {

// Runs a script in the page and waits for its answer.
QString evaluate(WebView* view, const QString& script)
{
    std::optional<QString> result;
    view->evaluateJavaScript(script, [&](const QString& value) { result = value.isNull() ? QString("") : value; });
    runUntil([&] { return result.has_value(); }, 10000);
    return result.value_or(QString());
}

bool loaded(WebView* view)
{
    return !view->isLoading() && !view->url().isEmpty();
}

} // namespace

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

TEST_F(PlatformTest, PartnerDialogSignsInThroughThePartnerPage)
{
    CapturedDiagnostics log;
    RecordingAuthDelegate delegate;
    account->kuaiwan->setDelegate(&delegate);
    openScreen(new ViewController);
    account->kuaiwan->authorize();
    KuaiBoAuthorizeView* dialog = account->kuaiwan->authView();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->loginPageUrl(), server().httpUrl(QString()).toString() +
                                          "/m/qvodurladapter/login.php?callback=" +
                                          server().httpUrl(QString()).toString() + "/extra&client_type=1");
    EXPECT_EQ(viewFrame(dialog), QRectF(0, 20, 320, 548));
    waitFor([&] { return loaded(dialog->webView()); });
    evaluate(dialog->webView(), "document.getElementById('username').value = 'kw-fan'; 1");
    screenshot(QStringLiteral("accounts"), QStringLiteral("partner_dialog"));

    // A frame inside the page cannot end the sign-in with a token of its own.
    evaluate(dialog->webView(), QStringLiteral("var f = document.createElement('iframe'); f.src = '%1/extra?token=forged';"
                                               "document.body.appendChild(f); 1")
                                    .arg(server().httpUrl(QString()).toString()));
    settle(200);
    waitFor([&] { return server().requestsForPath("/extra").size() == 1; });
    EXPECT_TRUE(delegate.events.isEmpty());

    evaluate(dialog->webView(), "document.getElementById('login').submit(); 1");
    waitForEvents(delegate.events, 2);

    EXPECT_EQ(delegate.events, (QStringList{"authorized", "info kw-fan|kw-fan||1"}));
    EXPECT_EQ(delegate.lastInfo->value("type"), 1);
    const auto profile = server().requestsForPath("/m/qvodurladapter/profile.php");
    ASSERT_EQ(profile.size(), 1);
    EXPECT_FALSE(profile[0].formValue(u"token").isEmpty());
    drainMainQueue();
    EXPECT_FALSE(dialog->isVisible());
    // The dialog logs where it goes, without the query that carries the token.
    const QString text = log.text();
    EXPECT_TRUE(text.contains("url = " + server().httpUrl(QString()).toString() + "/extra\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("token=")) << text.toStdString();

    // The close button cancels; a refused token gives no record.
    account->kuaibo->setDelegate(&delegate);
    delegate.events.clear();
    account->kuaibo->authorize();
    EXPECT_TRUE(account->kuaibo->authView()->loginPageUrl().endsWith("client_type=2"));
    tap(QStringLiteral("authorizeCloseButton"));
    drainMainQueue();
    EXPECT_EQ(delegate.events, QStringList{"cancelled"});
    delegate.events.clear();
    account->kuaibo->webAuthorizeViewDidRecieveAuthorizationCode("unknown");
    waitForEvents(delegate.events, 2);
    EXPECT_EQ(delegate.events, (QStringList{"authorized", "info nil"}));
}

TEST_F(PlatformTest, PartnerDialogWipesOnlyItsOwnCookies)
{
    openScreen(new ViewController);
    // A page of the application with a cookie of its own.
    WebView page(window);
    page.setGeometry(0, 300, 320, 200);
    page.show();
    page.loadRequest(server().httpUrl("/extra"));
    waitFor([&] { return loaded(&page) && page.url().path() == "/extra"; });
    evaluate(&page, "document.cookie = 'app=kept; path=/'; 1");
    account->kuaibo->authorize();
    WebView* dialogView = account->kuaibo->authView()->webView();
    waitFor([&] { return loaded(dialogView); });
    evaluate(dialogView, "document.cookie = 'partner=old; path=/'; 1");
    EXPECT_EQ(evaluate(dialogView, "document.cookie"), "partner=old");

    account->kuaibo->authView()->deleteCookies();
    settle(200);
    dialogView->loadRequest(server().httpUrl("/extra"));
    waitFor([&] { return loaded(dialogView) && dialogView->url().path() == "/extra"; });
    EXPECT_EQ(evaluate(dialogView, "document.cookie"), "");
    EXPECT_EQ(evaluate(&page, "document.cookie"), "app=kept");
}
