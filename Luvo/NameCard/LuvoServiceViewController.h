// The service centre ("服务中心"): two tabs, the novice guide and customer service, each showing its
// page of the service's web site. Links to a room open the room instead of loading; back goes back
// through the page's history before it leaves the screen. The pages get no bridge to the
// application: they are shown, nothing more.
//
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"

#include "platform/webview/web_view.h"

#include <QPointer>

class Button;
class ImageView;
class View;

class LuvoServiceViewController : public LuvoBaseViewController, public WebViewDelegate {
    Q_OBJECT
public:
    static constexpr const char* kNovicePath = "/m/help/novice_iphoneA.html";
    // Asked for with its two leading slashes, as the site expects.
    static constexpr const char* kServicePath = "//m/help/service.php";

    explicit LuvoServiceViewController(QObject* parent = nullptr);

    // The page address after the language rule: "?lng=zh-tw" when the first preferred language is
    // "zh-Hant".
    static QString getUrlByLanguage(const QString& url);

    void onXinshouBtnClicked();
    void onKefuBtnClicked();
    void onBackButtonTaped(QObject* sender) override;

    Button* xinshouBtn() const { return xinshouBtn_; }
    Button* kefuBtn() const { return kefuBtn_; }
    ImageView* selImageView() const { return selImageView_; }
    WebView* webView() const { return webView_; }

    bool webViewShouldStartLoadWithRequest(WebView* webView, const QUrl& url, WebViewNavigationType navigationType,
                                           bool isMainFrame) override;
    void webViewDidFinishLoad(WebView* webView) override;
    void webViewDidFailLoadWithError(WebView* webView, const QString& error) override;

protected:
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    void openTab(Button* tapped, Button* other, const char* path);

    Button* xinshouBtn_ = nullptr;
    Button* kefuBtn_ = nullptr;
    ImageView* selImageView_ = nullptr;
    View* contentView_ = nullptr;
    QPointer<WebView> webView_;
};
