// Stand-ins for the outside platforms' client libraries the application shares and logs in with:
// WeChat, QQ and Sina Weibo. None of their client applications exists here, so each library keeps
// what it was asked to send and answers only when told to (by a test, or the developer), the way
// the real client answers by opening the application again with a return link. Whether a client
// application is installed is what it was last set to (until then: only in the developer's run).
//
// The QQ and Sina Weibo login clients speak their platforms' OAuth-like web interfaces (code for
// token, user information, posts, picture upload) at the addresses of the settings
// "qq_api_url" and "sinaweibo_api_url"; the devserver answers them locally. An authorisation
// carries a random state that its return link must bring back: a link with another state is
// taken as a cancel and nothing is exchanged. Main thread only; every answer arrives on a later
// turn of the main loop.
#pragma once

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

// How the platforms' applications open this application again with a return link. The shell says
// where those links go. With the setting "outside_platform_apps" set to "allow" (the developer's
// run), every platform application allows each login at once for its demo account: the code comes
// from "<platform address>/platform-app/code?platform=wechat|weibo|qq" (the devserver answers it)
// and the return link goes to the handler.
class OutsidePlatformApps {
public:
    static void setReturnLinkHandler(std::function<bool(const QUrl& url)> handler);
    static bool openReturnLink(const QUrl& url);
    static bool allowsEveryLogin();
};

// --- WeChat ----------------------------------------------------------------------------------------
class WeChatLibrary {
public:
    static constexpr int kSceneSession = 0;  // a chat
    static constexpr int kSceneTimeline = 1; // the timeline

    struct WebPageMessage {
        QString title;
        QString description;
        QImage thumbnail;
        QString webpageUrl;
    };
    struct SendMessageRequest {
        bool bText = false;
        WebPageMessage message;
        int scene = kSceneSession;
    };
    struct PayRequest {
        QString partnerId;
        QString prepayId;
        QString nonceStr;
        qint64 timeStamp = 0;
        QString package;
        QString sign;
    };
    struct AuthRequest {
        QString scope;
        QString state;
    };
    struct Response {
        enum class Kind { SendMessage, Pay, Auth, Other };
        Kind kind = Kind::Other;
        int errCode = 0; // 0 success, -2 cancelled by the user, other values failures
        QString code;    // Auth: the login code
        QString state;   // Auth: the state the request carried
    };
    class Receiver {
    public:
        virtual ~Receiver() = default;
        virtual void onResp(const Response& response) = 0;
    };

    static bool registerApp(const QString& appId);
    static QString registeredAppId();
    static bool isWXAppInstalled();
    // False when no application is registered or the client is missing.
    static bool sendReq(const SendMessageRequest& request);
    static bool sendReq(const AuthRequest& request);
    static bool safeSendReq(const PayRequest& request);
    // Takes the client's answer address ("<app id>://resp?kind=send|pay|auth|...&errCode=..&code=..
    // &state=..") and hands the answer to `receiver`; false for an address that is not one.
    static bool handleOpenURL(const QUrl& url, Receiver* receiver);

    // --- The stand-in's controls ---
    static void setInstalled(bool installed);
    static QList<SendMessageRequest> sentMessages();
    static QList<AuthRequest> sentAuthRequests();
    static QList<PayRequest> sentPayRequests();
    // The address the client opens the application with to answer.
    static QUrl responseUrl(Response::Kind kind, int errCode, const QString& code = {}, const QString& state = {});
    static void reset();
};

// --- QQ --------------------------------------------------------------------------------------------
class QQLibrary {
public:
    // A link message for QZone: the preview is the picture's JPEG bytes or an address (or none).
    struct QZoneNews {
        QString url;
        QString title;
        QString description;
        QByteArray previewImageData;
        QString previewImageUrl;
    };
    // Results of a send to QZone.
    static constexpr int kSendSucceed = 0;
    static constexpr int kSendLater = 7; // handed over, sent when QQ can
    static constexpr int kSendFailed = -1;

    static bool isQQInstalled();
    static bool isQZoneInstalled();
    // Hands the message to QQ; one of the results above (or another failure code).
    static int sendNewsToQZone(const QZoneNews& news);

    // --- The stand-in's controls ---
    static void setInstalled(bool qq, bool qzone);
    static QList<QZoneNews> qzoneNews();    // every message handed over, whatever its result
    static void setQZoneResult(int result); // what the next sends answer (kSendSucceed until set)
    // The authorisation the QQ application shows now (nullopt: none): its app id and state.
    struct PendingAuthorize {
        QString appId;
        QString state;
        QStringList permissions;
    };
    static std::optional<PendingAuthorize> pendingAuthorize();
    // The link QQ opens the application with: "tencent<app id>://qzapp/auth?code=..&state=.." for a
    // grant, or with "error=cancel" / "error=denied" instead of the code.
    static QUrl responseUrl(const QString& appId, const QString& code, const QString& state, const QString& error = {});
    static void reset();
};

// The QQ login client: one per application object that logs in with QQ.
class TencentOAuth : public QObject {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void tencentDidLogin() {}
        virtual void tencentDidNotLogin(bool cancelled) {}
        virtual void tencentDidNotNetWork() {}
        virtual void tencentDidLogout() {}
        // `ret` is the reply's "ret" (-1: no reply); the reply as it came.
        virtual void getUserInfoResponse(int ret, const QJsonObject& reply) {}
        virtual void getVipRichInfoResponse(int ret, const QJsonObject& reply) {}
        virtual void uploadPicResponse(int ret, const QJsonObject& reply) {}
        virtual void addTencentWeiboPostResponse(int ret, const QJsonObject& reply) {}
    };

    TencentOAuth(const QString& appId, Delegate* delegate);

    QString appId() const { return appId_; }
    QString accessToken;
    QString openId;
    std::optional<qint64> expirationDate; // milliseconds since 1970

    // Opens the QQ application for the permissions; false when it is not installed (nothing follows).
    bool authorize(const QStringList& permissions, bool inSafari);
    // A return link of this app id; true when it was one (answered or refused).
    bool handleOpenURL(const QUrl& url);
    void logout();
    // A token, an open id and an expiry date after now.
    bool isSessionValid() const;
    // False when there is no session to ask with (no answer follows).
    bool getUserInfo();
    bool getVipRichInfo();
    bool uploadPic(const QImage& picture, const QString& title, const QString& description);
    // A Tencent Weibo post of `content`, with the picture when it is not null.
    bool addTencentWeiboPost(const QString& content, const QImage& picture);

private:
    void exchangeCode(const QString& code);
    bool askWithToken(const char* path, void (Delegate::*answer)(int, const QJsonObject&),
                      const QVariantMap& fields = {}, bool post = false);

    QString appId_;
    Delegate* delegate_;
    QString state_;
};

// --- Sina Weibo ------------------------------------------------------------------------------------
class WeiboLibrary {
public:
    // The authorisation the Sina Weibo application shows now (nullopt: none).
    struct PendingAuthorize {
        QString appKey;
        QString state;
    };
    static std::optional<PendingAuthorize> pendingAuthorize();
    // The link Sina Weibo opens the application with: "sinaweibosso.<app key>://response?code=..
    // &state=.." for a grant, or with "error=cancel" / "error=denied" instead of the code.
    static QUrl responseUrl(const QString& appKey, const QString& code, const QString& state,
                            const QString& error = {});
    static void reset();
};

// The Sina Weibo login client.
class WeiboClient : public QObject {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void sinaweiboDidLogIn() {}
        virtual void sinaweiboDidLogOut() {}
        virtual void sinaweiboLogInDidCancel() {}
        virtual void sinaweiboLogInDidFailWithError(const QString& error) {}
        virtual void sinaweiboAccessTokenInvalidOrExpired(const QString& error) {}
    };
    // The error a request ends with when the platform refused the token; the delegate heard of it.
    static constexpr const char* kTokenRefused = "token refused";
    // A request's end: the reply object, or nullopt with the error.
    using RequestDone = std::function<void(const std::optional<QJsonObject>& result, const QString& error)>;

    WeiboClient(const QString& appKey, const QString& appSecret, const QString& redirectUri, Delegate* delegate);

    QString accessToken;
    QString userID;
    QString userName;
    std::optional<qint64> expirationDate; // milliseconds since 1970

    // With a valid token the log-in is reported at once; otherwise the Sina Weibo application opens.
    void logIn();
    void logOut();
    bool isLoggedIn() const;
    bool isAuthorizeExpired() const;
    bool isAuthValid() const;
    bool handleOpenURL(const QUrl& url);
    void applicationDidBecomeActive() { ++activations_; }
    int activations() const { return activations_; }

    // An API request ("users/show.json", "statuses/update.json", ...) with the token added. A
    // picture goes as the field "pic". A refused token is reported to the delegate first, then to
    // `done` as kTokenRefused.
    void requestWithURL(const QString& path, const QVariantMap& params, const QByteArray& method, const QImage& picture,
                        RequestDone done);

private:
    void exchangeCode(const QString& code);

    QString appKey_;
    QString appSecret_;
    QString redirectUri_;
    Delegate* delegate_;
    QString state_;
    int activations_ = 0;
};
