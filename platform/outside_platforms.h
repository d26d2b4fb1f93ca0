// Stand-ins for the outside platforms' client libraries the application shares and logs in with:
// WeChat, QQ and Sina Weibo. None of their client applications exists here, so each library keeps
// what it was asked to send and answers only when told to (by a test, or the developer), the way
// the real client answers by opening the application again. Whether a client application is
// installed is what it was last set to (not installed until then). Main thread only.
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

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
    struct QZoneShare {
        QString text;
        QString title;
        QString url;
        QImage image;
    };

    static bool isQQInstalled();
    static bool isQZoneInstalled();
    static void shareToQZone(const QZoneShare& share);

    // --- The stand-in's controls ---
    static void setInstalled(bool qq, bool qzone);
    static QList<QZoneShare> shares();
    static void reset();
};

// --- Sina Weibo ------------------------------------------------------------------------------------
class WeiboLibrary {
public:
    struct Status {
        QString text;
        QImage image;
    };

    // A login that has not expired.
    static bool isAuthValid();
    // Opens the login; `done` hears whether it was granted, once.
    static void authorize(std::function<void(bool granted)> done);
    // Posts a status; `done` hears whether it went out, once.
    static void sendStatus(const Status& status, std::function<void(bool sent)> done);
    static void logOut();

    // --- The stand-in's controls ---
    static void setAuthValid(bool valid);
    static bool authorizePending();
    // Answers the login that waits (a grant makes the login valid); false when none waits.
    static bool answerAuthorize(bool granted);
    static QList<Status> statuses(); // every status asked for, answered or not
    // Answers the oldest post that waits; false when none waits.
    static bool answerSend(bool sent);
    static void reset();
};
