// The web partners' adapters: sign-in on the partner login page in a KuaiBoAuthorizeView (KuaiWan:
// KuaiWanAuthorizeView), then the page's token exchanged at the partner profile endpoint for the
// user record {"uuid", "name", "photo", "gender" 1, "type" the partner's client type}. Nothing is
// kept between sign-ins. Main thread only; the profile request runs on the global queue.
#pragma once

#include "Luvo/OpenSDK/KuaiBoAuthorizeView.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"

#include <QJsonObject>

#include <memory>
#include <optional>

class KuaiBoAuth : public OtherPlatformAuth, public WebAuthorizeViewDelegate {
    Q_OBJECT
public:
    ~KuaiBoAuth() override;

    // A new dialog each time, shown at once.
    void authorize() override;
    KuaiBoAuthorizeView* authView() const { return authView_.get(); }

    void webAuthorizeViewDidRecieveAuthorizationCode(const QString& code) override;
    void webAuthorizeViewDidFailed() override {}
    void webAuthorizeViewDidCancel() override;

    // The record of a profile reply; nullopt unless `ok` is 1 with a `data` object.
    static std::optional<QVariantMap> userInfoRecord(const QJsonObject& reply);

protected:
    virtual KuaiBoAuthorizeView* makeAuthorizeView() const { return new KuaiBoAuthorizeView; }

private:
    std::unique_ptr<KuaiBoAuthorizeView> authView_;
};

class KuaiWanAuth : public KuaiBoAuth {
    Q_OBJECT

protected:
    KuaiBoAuthorizeView* makeAuthorizeView() const override { return new KuaiWanAuthorizeView; }
};
