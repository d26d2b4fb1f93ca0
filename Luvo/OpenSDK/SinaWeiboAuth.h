// The Sina Weibo adapter: signs in through the Sina Weibo client, reads the user's profile
// ("users/show.json"), keeps the token under "SinaWeiboAuthData" in the secret store, links the
// account for a binding delegate (type 2) and posts statuses. The client's app key, app secret and
// web address are settings ("sinaweibo_app_key", "sinaweibo_app_secret", "sinaweibo_api_url").
// Main thread only.
#pragma once

#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "platform/outside_platforms.h"
#include "platform/uikit/image.h"

#include <memory>

class SinaWeiboAuth : public OtherPlatformAuth, public WeiboClient::Delegate {
    Q_OBJECT
public:
    static constexpr int kBindType = 2;

    // Restores a stored token that has all four entries.
    SinaWeiboAuth();
    ~SinaWeiboAuth() override;

    WeiboClient* sinaweibo() const { return sinaweibo_.get(); }

    void authorize() override;
    void unAuthorize() override;
    bool isAuthorized() const override;
    bool isAuthExpired() const override;
    bool isAuthValid() const override;
    QString getNickName() const override;
    void storeAuthData() override;
    void removeAuthData() override;
    bool handleOpenURL(const QUrl& url) override;
    void applicationDidBecomeActive() { sinaweibo_->applicationDidBecomeActive(); }

    // Posts `text` (each "#Lutaro#" written " @Lutaro ") with the picture, when there is one; the
    // delegate hears otherPlatformDidSendMsgCompleted.
    void sendMessageTextAndImage(const QString& text, const ImagePtr& image);

protected:
    QString platformName() const override;

private:
    void sinaweiboDidLogIn() override;
    void sinaweiboDidLogOut() override;
    void sinaweiboLogInDidCancel() override;
    void sinaweiboLogInDidFailWithError(const QString& error) override;
    void sinaweiboAccessTokenInvalidOrExpired(const QString& error) override;
    void userShowFinished(const std::optional<QJsonObject>& result);

    std::unique_ptr<WeiboClient> sinaweibo_;
};
