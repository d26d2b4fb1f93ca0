// The lucky-draw game: a web page of the asset server in a browser view, bound to the room by a
// small command bridge. The page asks by navigating to any address carrying "app=" followed by a
// JSON object {cmd, data}; the screen refuses that load and acts: registers the game's frame type,
// sends the game's frames on the room's socket, shows or hides the loading view, reads or writes a
// few fields of the user's record, shows a toast or a dialog, opens the recharge screen, leaves.
// It answers by calling window.gameAPIJS in the page.
//
// What the page may do is bounded: commands count only from the main frame of a page on the asset
// server; the page sends only frames of its own registered type (never the red packets' 211 and
// 212); only listed fields of the user's record can be read (never the token) or written; every
// text handed to the page goes as a JSON string literal; a dialog's callback is only a dotted
// name. Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/roomMore/RoomExtras.h"

#include "platform/webview/web_view.h"

#include <QJsonValue>
#include <QPointer>
#include <QVariantMap>

class LuvoLuckyDrawViewController : public LuvoBaseViewController,
                                    public WebViewDelegate,
                                    public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    // Where the game lives on the asset server.
    static constexpr const char* kGamePath = "/share/mobile/game/turntable/turntableImages_Final.html";

    explicit LuvoLuckyDrawViewController(QObject* parent = nullptr);
    ~LuvoLuckyDrawViewController() override;

    RoomExtras* videoChatViewController() const { return videoChatViewController_.data(); }
    void setVideoChatViewController(RoomExtras* room) { videoChatViewController_ = room; }
    int gameId() const { return gameId_; }
    void setGameId(int gameId) { gameId_ = gameId; }
    WebView* webView() const { return webView_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }

    // The game page's address: the asset server (setting "asset_url", else the web host).
    static QUrl gameUrl();
    // `text` as a JavaScript string literal (JSON's escaping plus the two line separators).
    static QString scriptStringLiteral(const QString& text);
    // A dialog's callback: one or more identifiers joined by dots.
    static bool isDottedName(const QString& name);
    // The fields of the user's record the page may read, and those it may write.
    static const QStringList& readableProperties();
    static const QStringList& writableProperties();

    void loadWebView();
    // Command handlers, each with the command's data.
    void registerGame(const QJsonValue& data);
    void sendMessage(const QJsonValue& data);
    void shouldShowloadingView(const QJsonValue& data);
    void getProperty(const QJsonValue& data);
    void setProperty(const QJsonValue& data);
    void showAlert(const QJsonValue& data);
    void quitGame();
    void heartBeat();
    // Calls into the page.
    void onMessage(const QString& json);
    void dataProperty(const QJsonObject& property);
    void connectFailed();
    void cmdContinue();
    void hideAlertView(int result);

    // WebViewDelegate
    bool webViewShouldStartLoadWithRequest(WebView* webView, const QUrl& url, WebViewNavigationType navigationType,
                                           bool isMainFrame) override;
    void webViewDidFailLoadWithError(WebView* webView, const QString& error) override;
    // LuvoNoticeViewDelegate
    void clickedConfirmButton() override { hideAlertView(1); }
    void clickedCancelButton() override { hideAlertView(0); }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    bool isGamePage(const QUrl& url) const;
    bool isErrorPage(const QUrl& url) const;
    void runCommand(const QString& text);
    void callPage(const QString& script);

    QPointer<RoomExtras> videoChatViewController_;
    QPointer<WebView> webView_;
    int gameId_ = 0;
    QPointer<LuvoNoticeView> noticeView_;
    QString strCallBackFunction_;
};
