// The QQ adapter: signs in through the QQ application with the permissions below, reads the user's
// profile, keeps the token under "TencentAuthData" in the secret store when caching, links the
// account for a binding delegate (type 1), shares link messages to QZone, posts to Tencent Weibo
// and reports the user's QQ VIP expiry to the server. The app id and web address are settings ("qq_app_id", "qq_api_url").
// Main thread only.
#pragma once

#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "platform/outside_platforms.h"
#include "platform/uikit/image.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class LoadingView;

class TencentAuth : public OtherPlatformAuth, public TencentOAuth::Delegate {
    Q_OBJECT
public:
    static constexpr int kBindType = 1;

    // With `cache` a stored token that has all four entries is restored, and tokens are kept.
    explicit TencentAuth(bool cache);
    ~TencentAuth() override;

    TencentOAuth* tencentOAuth() const { return tencentOAuth_.get(); }
    bool bCacheAuthData() const { return bCacheAuthData_; }
    // The permissions asked for, in order.
    static QStringList permissions();

    void authorize() override;
    void unAuthorize() override;
    bool isAuthorized() const override;
    bool isAuthExpired() const override;
    bool isAuthValid() const override;
    QString getNickName() const override { return nickName_; }
    void storeAuthData() override;
    void removeAuthData() override;
    bool handleOpenURL(const QUrl& url) override;

    // Shares a link message to QZone, with the picture uploaded first for its preview. No delegate
    // event; a refused send shows "Share Failed" in `parentView`.
    void sendQQZoneMessageTextTitleUrlImageInParentView(const QString& text, const QString& title, const QString& url,
                                                        const ImagePtr& image, QWidget* parentView);
    // The final send: the preview is a picture (JPEG at 0.8), an address, or none.
    void _sendQQZoneMessageTextTitleUrlPreviewImageInParentView(const QString& text, const QString& title,
                                                                const QString& url, const ImagePtr& previewImage,
                                                                const QString& previewUrl, QWidget* parentView);
    // Posts to Tencent Weibo, with the picture when there is one; the delegate hears
    // otherPlatformDidSendMsgCompleted (NO when the client refuses to send it or the reply has a
    // code).
    void sendTencentWeiboMessageTextAndImage(const QString& text, const ImagePtr& image);
    // Reads the QQ VIP expiry; the delegate hears otherPlatformDidUpdateQQVipInfo.
    void updateQQVipInfo();

    // The largest of the reply's four expiry fields (seconds since 1970).
    static double latestVipExpiry(const QJsonObject& reply);

protected:
    QString platformName() const override;

private:
    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void tencentDidNotNetWork() override;
    void tencentDidLogout() override;
    void getUserInfoResponse(int ret, const QJsonObject& reply) override;
    void getVipRichInfoResponse(int ret, const QJsonObject& reply) override;
    void uploadPicResponse(int ret, const QJsonObject& reply) override;
    void addTencentWeiboPostResponse(int ret, const QJsonObject& reply) override;
    void failAfterLogin();

    std::unique_ptr<TencentOAuth> tencentOAuth_;
    bool bCacheAuthData_ = false;
    QString nickName_;
    // A QZone share waiting for its picture upload.
    QPointer<QWidget> parentView_;
    QPointer<LoadingView> loadingView_;
    QString textContent_;
    QString shareTitle_;
    QString shareUrl_;
};
