// The application's wrapper of the WeChat client library: registers the application, shares web
// pages to a chat or the timeline, sends payment and login requests, and hands WeChat's answers to
// its delegate. The application delegate holds one for sharing; the WeChat login keeps its own.
//
//   weixin->sendMessageToWXWithTextUrlImageScene(text, url, picture, WeChatLibrary::kSceneTimeline);
//
// Main thread only.
#pragma once

#include "platform/outside_platforms.h"
#include "platform/uikit/image.h"
#include "platform/uikit/protocol.h"

#include <QObject>
#include <QVariantMap>

// Every operation optional; each takes WeChat's answer.
class LuvoWXAPIDelegate : public Protocol {
public:
    virtual void didWXSendMessageCompleted(const WeChatLibrary::Response& response) { notImplemented(); }
    virtual void didWXPayCompleted(const WeChatLibrary::Response& response) { notImplemented(); }
    virtual void didWXAuthCompleted(const WeChatLibrary::Response& response) { notImplemented(); }
};

class LuvoWXAPI : public QObject, public WeChatLibrary::Receiver {
    Q_OBJECT
public:
    static constexpr double kThumbnailSide = 180;

    // Registers the application's WeChat app id (the setting "weixin_app_id").
    LuvoWXAPI();

    LuvoWXAPIDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(LuvoWXAPIDelegate* delegate) { delegate_ = delegate; }

    // An address the application was opened with; true when it was WeChat's answer.
    bool handleOpenURL(const QUrl& url);
    // Shares a web page: scene 1 (timeline) titles it with the text; a chat titles it with the
    // application's name and describes it with the text. The picture becomes the thumbnail.
    bool sendMessageToWXWithTextUrlImageScene(const QString& text, const QString& url, const ImagePtr& image,
                                              int scene);
    // A payment request from the server's fields (partnerid, prepayid, noncestr, timestamp,
    // package, sign).
    bool sendPayReq(const QVariantMap& fields);
    // Starts a WeChat login. The state is random for each request; the answer must carry it back.
    bool sendAuthRequest();
    // The state of the login asked for last, until its answer came.
    QString pendingAuthState() const { return authState_; }
    bool isWXAppInstalled() const { return WeChatLibrary::isWXAppInstalled(); }

    void onResp(const WeChatLibrary::Response& response) override;

private:
    WeakDelegate<LuvoWXAPIDelegate> delegate_;
    QString authState_;
};
