// The outside-platform login and share adapters the delegate creates at launch and holds: activation,
// logging out, the saved QQ login, the authorisation check with its bind alert, and the shares the
// web page and the compose screen send. The login flows belong to the account screens.
#pragma once

#include "Luvo/OpenSDK/LuvoWXAPI.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/image.h"
#include "platform/uikit/protocol.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <optional>

class OtherPlatformAuth;

// Every operation optional.
class OtherPlatformAuthDelegate : public Protocol {
public:
    // The authorisation was granted; binding it to the account is under way.
    virtual void otherPlatformDidAutherized(OtherPlatformAuth* auth) { notImplemented(); }
    // The user cancelled the bind alert.
    virtual void otherPlatformDidAuthCancelled(OtherPlatformAuth* auth) { notImplemented(); }
    // `error` is null when the binding succeeded.
    virtual void otherPlatformDidBindCompleted(OtherPlatformAuth* auth, const QString& error) { notImplemented(); }
    virtual void otherPlatformDidSendMsgCompleted(OtherPlatformAuth* auth, bool success) { notImplemented(); }
    // A login's answer: the platform's user record {"uuid", "name", "photo", "gender", and for the
    // web partners "type"}, or nullopt when the platform gave none.
    virtual void otherPlatformDidAutherizedWithUserInfo(OtherPlatformAuth* auth,
                                                        const std::optional<QVariantMap>& userInfo)
    {
        notImplemented();
    }
};

class OtherPlatformAuth : public QObject, public AlertViewDelegate {
    Q_OBJECT
public:
    static constexpr int kBindButtonIndex = 1;

    OtherPlatformAuthDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(OtherPlatformAuthDelegate* delegate) { delegate_ = delegate; }

    // True when the platform's login is valid. Otherwise shows the bind alert (cancel tells the
    // delegate otherPlatformDidAuthCancelled, bind starts the login) and answers false.
    bool checkAuthStatus();
    // Ends the platform's login.
    virtual void unAuthorize() { authorized_ = false; }
    bool isAuthorized() const { return authorized_; }
    // The bind alert showing now, or nullptr.
    AlertView* bindAlert() const { return bindAlert_; }
    // Starts the platform's login; calls authorizeFinished when it ends.
    virtual void authorize() = 0;

    void alertViewClickedButtonAtIndex(AlertView* alertView, int buttonIndex) override;

protected:
    virtual bool isAuthValid() const { return authorized_; }
    // The platform's name as the bind alert gives it.
    virtual QString platformName() const = 0;
    // The account binding follows the granted login; the account screens bind it with the server,
    // so here a granted login is bound at once.
    void authorizeFinished(bool granted);

    bool authorized_ = false;

private:
    WeakDelegate<OtherPlatformAuthDelegate> delegate_;
    QPointer<AlertView> bindAlert_;
};

class SinaWeiboAuth : public OtherPlatformAuth {
    Q_OBJECT
public:
    // The platform library hears of the application's activation.
    void applicationDidBecomeActive() { ++activations_; }
    int activations() const { return activations_; }
    void unAuthorize() override;

    // Posts `text` (each "#Lutaro#" written " @Lutaro ") with the picture, when there is one, as a
    // status; the delegate hears otherPlatformDidSendMsgCompleted.
    void sendMessageTextAndImage(const QString& text, const ImagePtr& image);
    void authorize() override;

protected:
    bool isAuthValid() const override;
    QString platformName() const override;

private:
    int activations_ = 0;
};

class TencentAuth : public OtherPlatformAuth {
    Q_OBJECT
public:
    // With `cache` a saved QQ login is restored.
    explicit TencentAuth(bool cache) : restoresCache_(cache) {}
    bool restoresCache() const { return restoresCache_; }

    // Shares a page to the QQ space; its results are the library's business.
    void sendQQZoneMessageTextTitleUrlImageInParentView(const QString& text, const QString& title, const QString& url,
                                                        const ImagePtr& image, QWidget* parentView);

    void authorize() override;

protected:
    QString platformName() const override;

private:
    bool restoresCache_;
};

// The WeChat and web-partner logins are not wired to their platforms yet: a login ends as
// cancelled.
class WeiXinAuth : public OtherPlatformAuth {
    Q_OBJECT
public:
    void authorize() override { authorizeFinished(false); }

protected:
    QString platformName() const override { return QStringLiteral("WeChat"); }
};

class KuaiBoAuth : public OtherPlatformAuth {
    Q_OBJECT
public:
    void authorize() override { authorizeFinished(false); }

protected:
    QString platformName() const override { return QStringLiteral("KuaiBo"); }
};

class KuaiWanAuth : public KuaiBoAuth {
    Q_OBJECT
};
