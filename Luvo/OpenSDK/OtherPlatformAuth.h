// The base of the outside-platform adapters: one long-lived object per platform that hides the
// platform's client behind authorise / token operations and reports a fixed sequence of events to
// whichever screen set itself as delegate last:
//
//   otherPlatformDidAutherized            the platform accepted the user
//   otherPlatformDidAutherizedWithUserInfo  the user record {"uuid", "name", "photo", "gender"
//                                         (1 or 0), and for the web partners "type"}, or nullopt
//   otherPlatformDidBindCompleted         (Sina Weibo and QQ, only to a binding delegate) the link
//                                         to the server account: null when linked, else the text
//
// A failure after the platform accepted the user always ends with a null record (and, for Sina
// Weibo and QQ, a binding message), so a waiting screen hears exactly one result. Main thread only.
#pragma once

#include "platform/uikit/alert_view.h"
#include "platform/uikit/protocol.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class OtherPlatformAuth;

// Every operation optional.
class OtherPlatformAuthDelegate : public Protocol {
public:
    // The platform accepted the user; the user's information is being fetched.
    virtual void otherPlatformDidAutherized(OtherPlatformAuth* auth) { notImplemented(); }
    // The user record, or nullopt when the authorisation failed.
    virtual void otherPlatformDidAutherizedWithUserInfo(OtherPlatformAuth* auth,
                                                        const std::optional<QVariantMap>& userInfo)
    {
        notImplemented();
    }
    virtual void otherPlatformDidUnauthorized(OtherPlatformAuth* auth) { notImplemented(); }
    // The user cancelled at the platform, or chose Cancel in the re-bind alert.
    virtual void otherPlatformDidAuthCancelled(OtherPlatformAuth* auth) { notImplemented(); }
    // A post ended, or the Sina Weibo token proved invalid.
    virtual void otherPlatformDidSendMsgCompleted(OtherPlatformAuth* auth, bool success) { notImplemented(); }
    virtual void otherPlatformDidUpdateQQVipInfo(OtherPlatformAuth* auth, bool success) { notImplemented(); }
};

// A delegate that links the accounts it authorises: an adapter binds the platform account to the
// server account only for such a delegate (the login screen is none, so signing in never links).
class OtherPlatformBindingDelegate : public OtherPlatformAuthDelegate {
public:
    // `message` is null when linked, else the text to show.
    virtual void otherPlatformDidBindCompleted(OtherPlatformAuth* auth, const QString& message) = 0;
};

class OtherPlatformAuth : public QObject, public AlertViewDelegate {
    Q_OBJECT
public:
    static constexpr int kCancelButtonIndex = 0;
    static constexpr int kBindButtonIndex = 1;

    OtherPlatformAuthDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(OtherPlatformAuthDelegate* delegate) { delegate_ = delegate; }

    // Starts authorisation; what follows arrives as delegate events.
    virtual void authorize() = 0;
    // Token operations; an adapter without tokens keeps these defaults.
    virtual void unAuthorize() {}
    virtual bool isAuthorized() const { return false; }
    virtual bool isAuthExpired() const { return false; }
    virtual bool isAuthValid() const { return false; }
    virtual QString getNickName() const { return {}; }
    virtual void storeAuthData() {}
    virtual void removeAuthData() {}
    // A return link of the platform; true when it was taken.
    virtual bool handleOpenURL(const QUrl& url) { return false; }

    // True when the token is valid. Otherwise shows the re-bind alert (Cancel tells the delegate
    // otherPlatformDidAuthCancelled, "do bind" authorises) and answers false.
    bool checkAuthStatus();
    // The re-bind alert showing now, or nullptr.
    AlertView* bindAlert() const { return bindAlert_; }

    void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) override;

protected:
    // The platform's localised account name for the re-bind alert (empty for the others).
    virtual QString platformName() const { return {}; }

    // Events, each sent only when the delegate answers it.
    void sendDidAutherized();
    void sendUserInfo(const std::optional<QVariantMap>& userInfo);
    void sendCancelled();
    void sendUnauthorized();
    void sendMsgCompleted(bool success);
    void sendBindCompleted(const QString& message);
    // The localised "Failed to bind".
    static QString failedToBind();
    // The binding step: with a binding delegate, links the record to the server account as
    // `type` (1 QQ, 2 Sina Weibo) and reports the result later; then sends the record.
    void bindAndSendUserInfo(int type, const QVariantMap& userInfo);

private:
    WeakDelegate<OtherPlatformAuthDelegate> delegate_;
    QPointer<AlertView> bindAlert_;
};
