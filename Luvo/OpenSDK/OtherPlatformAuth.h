// The outside-platform login and share adapters the delegate creates at launch and holds. Only
// what the shell calls is here: activation, logging out and the saved QQ login; the login and
// share flows belong to the account screens.
#pragma once

#include <QObject>

class OtherPlatformAuth : public QObject {
    Q_OBJECT
public:
    // Ends the platform's login.
    virtual void unAuthorize() { authorized_ = false; }
    bool isAuthorized() const { return authorized_; }

protected:
    bool authorized_ = false;
};

class SinaWeiboAuth : public OtherPlatformAuth {
    Q_OBJECT
public:
    // The platform library hears of the application's activation.
    void applicationDidBecomeActive() { ++activations_; }
    int activations() const { return activations_; }

private:
    int activations_ = 0;
};

class TencentAuth : public OtherPlatformAuth {
    Q_OBJECT
public:
    // With `cache` a saved QQ login is restored.
    explicit TencentAuth(bool cache) : restoresCache_(cache) {}
    bool restoresCache() const { return restoresCache_; }

private:
    bool restoresCache_;
};

class WeiXinAuth : public QObject {
    Q_OBJECT
};

class KuaiBoAuth : public QObject {
    Q_OBJECT
};

class KuaiWanAuth : public QObject {
    Q_OBJECT
};

// WeChat share and pay.
class LuvoWXAPI : public QObject {
    Q_OBJECT
};
