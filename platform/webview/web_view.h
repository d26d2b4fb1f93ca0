// The platform's web view: a real browser page (Chromium, through Qt WebEngine) as a view of the
// screen. Before any navigation the delegate is asked whether it may go ahead, with the frame that
// asks, so a screen can take addresses as commands from its page; scripts run in the page's own
// world and hand their result back as text.
//
//   webView->setDelegate(this);
//   webView->loadRequest(QUrl(url));
//   webView->evaluateJavaScript("navigator.userAgent", [this](const QString& agent) { ... });
//
// Chromium runs in processes of its own and answers on the main loop: loads and script results
// arrive later, on the main thread, and never after the view is gone. Main thread only.
#pragma once

#include "platform/uikit/protocol.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QWebEngineView;
class WebView;

enum class WebViewNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
    Redirect = 6, // a server answered the main frame's request with a redirect (a script's navigation is Other)
};

class WebViewDelegate : public Protocol {
public:
    // `isMainFrame` is false for a navigation of a frame inside the page. Who asks is
    // webView->requestingUrl(), not the page being left: a redirect is asked by the server that
    // answered with it.
    virtual bool webViewShouldStartLoadWithRequest(WebView* webView, const QUrl& url,
                                                   WebViewNavigationType navigationType, bool isMainFrame)
    {
        return true;
    }
    // Neither end of a load is told for a main-frame navigation this delegate refused.
    virtual void webViewDidStartLoad(WebView* webView) {}
    virtual void webViewDidFinishLoad(WebView* webView) {}
    // Also for a reply with an HTTP error status (4xx, 5xx): `error` then names the status.
    virtual void webViewDidFailLoadWithError(WebView* webView, const QString& error) {}
};

class WebView : public QWidget {
    Q_OBJECT
public:
    // Shared: the application's pages share one cookie jar. Own: the view keeps cookies and cache
    // of its own (in memory), so wiping them leaves every other page's alone.
    enum class Profile { Shared, Own };

    explicit WebView(QWidget* parent = nullptr, Profile profile = Profile::Shared);
    ~WebView() override;

    // Addresses of `scheme` (without "://") are the application's own commands: a page that loads
    // one, by a link or by script, asks its delegate like for any address, and the browser never
    // hands it to the system. A command accepted by the delegate loads nothing. Call before the
    // first view is made (the browser reads its schemes once, as it starts).
    static void registerCommandScheme(const QByteArray& scheme);

    // Deletes the cookies and the cached responses of this view's profile (with Profile::Shared,
    // those of every page of the application).
    void deleteCookiesAndCache();

    // Held weakly.
    void setDelegate(WebViewDelegate* delegate) { delegate_ = delegate; }
    WebViewDelegate* delegate() const { return delegate_.get(); }

    void loadRequest(const QUrl& url);
    // Posts `body` (a form, application/x-www-form-urlencoded) to `url` and shows the answer.
    void loadPostRequest(const QUrl& url, const QByteArray& body);
    // The address the main frame shows (empty before the first load commits).
    QUrl url() const;
    // While the delegate decides a navigation: the address of the document or server that asks for
    // it. For a redirect of the main frame, the address that answered with the redirect; for a frame
    // inside the page, none (its document is not known here); else the document the main frame
    // shows (none before the first commits). Outside a decision, url().
    QUrl requestingUrl() const { return deciding_ ? requesting_ : url(); }
    bool canGoBack() const;
    void goBack();
    // Where the main frame stands in its history: 0 on the first page it showed.
    int historyIndex() const;
    bool isLoading() const { return loading_; }

    // Runs `script` in the page; `result` hears the value as text (numbers in their shortest
    // decimal form, true/false, a null QString for undefined, null or a failed script), on the main
    // thread, while this view lives.
    void evaluateJavaScript(const QString& script, std::function<void(const QString&)> result = {});

    // The user agent pages see: the one registered under the user default "UserAgent" when there
    // is one, else the engine's own.
    static QString userAgent();

    QWebEngineView* engineView() const { return view_; }

signals:
    // Every navigation once it was decided, the refused ones included.
    void navigationRequested(const QUrl& url, bool isMainFrame, bool accepted);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Page;
    WeakDelegate<WebViewDelegate> delegate_;
    QWebEngineView* view_ = nullptr;
    bool loading_ = false;
    bool closing_ = false; // the destructor runs: no script reaches the page any more
    bool deciding_ = false;
    QUrl requesting_;
};
