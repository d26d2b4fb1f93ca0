// The in-app web page: shows the system's pages (activities, rules, rankings, the carrier's order
// pages) in a browser view and runs the page's script bridge. A page asks for something by loading
// an address that ends with a command word ("getUserInfo", "share", ...); the screen cancels that
// load and acts, and answers by calling the page's window.ios functions. The same interception
// turns room and contest links into screens, hands store links to the platform and follows the
// carrier's order flow. The page can be shared to the outside platforms.
//
//   auto* page = new LuvoWebViewController(title, rulesUrl);
//   showViewControllerAnimated(page, true);
//
// Commands act only for the main frame of a page whose origin is one of the application's own
// web hosts (the settings web_url and mobile_web_url, the carrier's unicom_url, and the extra
// origins listed under web_bridge_origins); any other page's command is dropped. The user's
// record, token included, goes only to a page of the application's web hosts that was also
// opened there. Main thread only.
#pragma once

#include "Luvo/Common/LXActivity.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/ShareTargetDispatcher.h"
#include "Luvo/OpenSDK/KuaiBoAuth.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"
#include "Luvo/OpenSDK/WeiXinAuth.h"
#include "platform/message_compose.h"
#include "platform/uikit/image.h"
#include "platform/webview/web_view.h"

#include <QPointer>
#include <QUrl>

class MeInfo;

class LuvoWebViewController : public LuvoBaseViewController,
                              public WebViewDelegate,
                              public LXActivityDelegate,
                              public OtherPlatformBindingDelegate {
    Q_OBJECT
public:
    static constexpr int kTagUnicomOrderedAlert = -3;
    static constexpr int kBindPhoneSmsType = 4;

    // The resume script every appearance runs in the page.
    static const char* const kResumeScript;

    LuvoWebViewController(const QString& title, const QString& url);
    // A page with the share button.
    LuvoWebViewController(const QString& title, const QString& url, const QString& shareText, const QString& picUrl);
    ~LuvoWebViewController() override;

    WebView* webView() const { return webView_; }
    QString url() const { return url_; }
    // Set before the page shows: the page is asked for with this form posted, not with a plain load
    // (what must not travel in an address, such as the session token, goes here).
    void setPostBody(const QByteArray& body) { postBody_ = body; }
    QByteArray postBody() const { return postBody_; }
    QString shareTitle() const { return shareTitle_; }
    QString shareUrl() const { return shareUrl_; }
    QString shareText() const { return shareText_; }
    QString sharePicUrl() const { return sharePicUrl_; }
    ImagePtr cachedImage() const { return cachedImage_; }
    // The share target chosen last in any page's share sheet; -1 before the first.
    static int lastShareIndex();

    // The user record the page's window.ios.userInfo receives.
    static QByteArray userInfoJson(const MeInfo& me);
    // Whether `page` (the address the main frame shows) may use the bridge.
    static bool isBridgeOrigin(const QUrl& page);

    void onBackButtonTaped(QObject* sender) override;
    // The failure view's retry: the start page again.
    void onRetryButtonTaped(QObject* sender) override;
    // Whether the failure view stands in the page's place.
    bool showsFailureView() const { return failed_; }

    // --- Sharing ---
    void onShareBtnClicked();
    void didClickOnImageIndex(int imageIndex) override;
    void showShareViewController();
    QString getShareUrl() const;
    QString getShareTitle() const;
    QString formatPublishText() const;

    void otherPlatformDidAutherized(OtherPlatformAuth* auth) override;
    void otherPlatformDidAuthCancelled(OtherPlatformAuth* auth) override;
    void otherPlatformDidBindCompleted(OtherPlatformAuth* auth, const QString& error) override;

    // --- The browser ---
    bool webViewShouldStartLoadWithRequest(WebView* webView, const QUrl& url, WebViewNavigationType navigationType,
                                           bool isMainFrame) override;
    void webViewDidStartLoad(WebView* webView) override;
    void webViewDidFinishLoad(WebView* webView) override;
    void webViewDidFailLoadWithError(WebView* webView, const QString& error) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    ShareContent shareContent() const;
    enum class Command;
    static Command commandOf(const QString& address);
    void run(Command command, const QString& address);
    void sendUserInfo();
    void unicomOrderFlow(const QString& address);
    void unicomFlowWarning(const QString& number);
    void updateMoney(const QString& result);
    void customActivity(const QString& result);
    void readShareData(const QString& result);
    void openRoomOrContest(const QString& address);
    void popAppNavigation();
    void showShareSheet();
    void loadStartPage();

    QPointer<WebView> webView_;
    QString url_;
    QByteArray postBody_;
    QString shareTitle_;
    QString shareUrl_;
    QString shareText_;
    QString sharePicUrl_;
    ImagePtr cachedImage_;
    bool userAgentRead_ = false;
    bool failed_ = false; // the last load failed: the failure view shows, the page is hidden
};
