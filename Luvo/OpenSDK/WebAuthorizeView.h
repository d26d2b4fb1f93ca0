// A modal web dialog over the whole window: a web page, a close button in its top-right corner and
// an activity indicator while a page loads. It knows nothing of partners; KuaiBoAuthorizeView
// gives it the partner login page and recognises the page's final redirect.
//
// The dialog's browser keeps cookies and cache of its own, so clearing them before a sign-in
// leaves every other page of the application signed in. Main thread only.
#pragma once

#include "platform/uikit/view.h"
#include "platform/webview/web_view.h"

#include <QPointer>
#include <QRectF>

class ActivityIndicatorView;
class Button;

class WebAuthorizeView : public View, public WebViewDelegate {
    Q_OBJECT
public:
    WebAuthorizeView();
    ~WebAuthorizeView() override;

    WebView* webView() const { return webView_; }
    Button* closeButton() const { return closeButton_; }
    ActivityIndicatorView* indicatorView() const { return indicatorView_; }
    QWidget* modalBackgroundView() const { return modalBackgroundView_; }

    // Loads `url` and shows the dialog over the key window's root view.
    void show(const QString& url);
    void load(const QString& url);
    // Stops loading and takes the dialog and its background off the screen on a later turn of
    // the main loop; the dialog object stays with its owner.
    void hide();
    // The cookies and cached responses of the dialog's own browser.
    void deleteCookies();

    // The dialog's frame for the application frame: its size (60 per cent of each side, whole
    // points, on a tablet; width and height swapped in landscape, orientations 3 and 4), centred.
    static QRectF dialogFrame(const QRectF& applicationFrame, bool isPad, int orientation);

    void webViewDidFinishLoad(WebView* webView) override;
    void webViewDidFailLoadWithError(WebView* webView, const QString& error) override;

protected:
    void drawRect(QPainter& painter, const QRectF& rect) override;
    // The close button's action.
    virtual void cancel() {}

private:
    void hideIndicator();

    WebView* webView_ = nullptr;
    Button* closeButton_ = nullptr;
    ActivityIndicatorView* indicatorView_ = nullptr;
    QPointer<QWidget> modalBackgroundView_;
    int previousOrientation_ = 1;
};
