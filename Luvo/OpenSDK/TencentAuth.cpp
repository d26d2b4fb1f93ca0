#include "Luvo/OpenSDK/TencentAuth.h"

#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/OpenSDK/PlatformTokenRecord.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/settings.h"
#include "platform/string_table.h"

#include <QBuffer>
#include <QCoreApplication>

#include <algorithm>

namespace {

const QString kAuthDataKey = QStringLiteral("TencentAuthData");

} // namespace

TencentAuth::TencentAuth(bool cache)
    : tencentOAuth_(std::make_unique<TencentOAuth>(Settings::string(QStringLiteral("qq_app_id")), this)),
      bCacheAuthData_(cache)
{
    if (!cache)
        return;
    if (const auto stored = PlatformTokenRecord::load(kAuthDataKey)) {
        tencentOAuth_->accessToken = stored->accessToken;
        tencentOAuth_->expirationDate = stored->expirationDate;
        tencentOAuth_->openId = stored->userID;
        nickName_ = stored->nickName;
    }
}

TencentAuth::~TencentAuth() = default;

QStringList TencentAuth::permissions()
{
    return {QStringLiteral("get_user_info"), QStringLiteral("get_simple_userinfo"), QStringLiteral("get_vip_rich_info"),
            QStringLiteral("upload_pic"), QStringLiteral("add_pic_t")};
}

void TencentAuth::authorize()
{
    tencentOAuth_->authorize(permissions(), false);
}

void TencentAuth::unAuthorize()
{
    tencentOAuth_->logout();
}

bool TencentAuth::isAuthorized() const
{
    return !tencentOAuth_->openId.isEmpty() && !tencentOAuth_->accessToken.isEmpty() &&
           tencentOAuth_->expirationDate.has_value();
}

bool TencentAuth::isAuthExpired() const
{
    return tencentOAuth_->expirationDate && *tencentOAuth_->expirationDate < Clock::now();
}

bool TencentAuth::isAuthValid() const
{
    return tencentOAuth_->isSessionValid();
}

void TencentAuth::storeAuthData()
{
    bCacheAuthData_ = true;
    PlatformTokenRecord{tencentOAuth_->accessToken, tencentOAuth_->expirationDate.value_or(0), tencentOAuth_->openId,
                        nickName_}
        .store(kAuthDataKey);
}

void TencentAuth::removeAuthData()
{
    PlatformTokenRecord::remove(kAuthDataKey);
}

bool TencentAuth::handleOpenURL(const QUrl& url)
{
    return tencentOAuth_->handleOpenURL(url);
}

QString TencentAuth::platformName() const
{
    return localizedString(QStringLiteral("QQ account"));
}

// --- Sign-in ---------------------------------------------------------------------------------------

void TencentAuth::tencentDidLogin()
{
    LUVO_LOG("tencentDidLogin ==> ");
    sendDidAutherized();
    if (!tencentOAuth_->getUserInfo())
        failAfterLogin();
}

void TencentAuth::tencentDidNotLogin(bool cancelled)
{
    if (cancelled) {
        sendCancelled();
        return;
    }
    tencentDidNotNetWork();
}

void TencentAuth::tencentDidNotNetWork()
{
    sendUserInfo(std::nullopt);
    sendBindCompleted(failedToBind());
}

void TencentAuth::failAfterLogin()
{
    unAuthorize(); // its log-out event follows from it
    sendUserInfo(std::nullopt);
    sendBindCompleted(failedToBind());
}

void TencentAuth::getUserInfoResponse(int ret, const QJsonObject& reply)
{
    if (ret != 0) {
        LUVO_LOG("getUserInfoResponse ==> failed");
        failAfterLogin();
        return;
    }
    nickName_ = reply.value(QStringLiteral("nickname")).toString();
    if (bCacheAuthData_)
        storeAuthData();
    QVariantMap record;
    record.insert(QStringLiteral("uuid"), tencentOAuth_->openId);
    record.insert(QStringLiteral("name"), nickName_);
    if (reply.contains(QStringLiteral("figureurl_2")))
        record.insert(QStringLiteral("photo"), reply.value(QStringLiteral("figureurl_2")).toString());
    record.insert(QStringLiteral("gender"),
                  reply.value(QStringLiteral("gender")).toString() == localizedString(QStringLiteral("男")) ? 1 : 0);
    bindAndSendUserInfo(kBindType, record);
}

void TencentAuth::tencentDidLogout()
{
    if (bCacheAuthData_)
        removeAuthData();
    sendUnauthorized();
}

// --- QZone -----------------------------------------------------------------------------------------

void TencentAuth::sendQQZoneMessageTextTitleUrlImageInParentView(const QString& text, const QString& title,
                                                                 const QString& url, const ImagePtr& image,
                                                                 QWidget* parentView)
{
    if (!image || image->bitmap().isNull()) {
        _sendQQZoneMessageTextTitleUrlPreviewImageInParentView(text, title, url, nullptr, {}, parentView);
        return;
    }
    if (!tencentOAuth_->uploadPic(image->bitmap(), title, QString())) {
        _sendQQZoneMessageTextTitleUrlPreviewImageInParentView(text, title, url, image, {}, parentView);
        return;
    }
    // Only one share waits at a time: a newer one replaces what was kept.
    parentView_ = parentView;
    textContent_ = text;
    shareTitle_ = title;
    shareUrl_ = url;
    if (loadingView_)
        loadingView_->hide();
    if (parentView) {
        loadingView_ =
            LoadingView::initWithParentViewAndText(parentView, localizedString(QStringLiteral("Sending ...")));
        loadingView_->show();
    }
}

void TencentAuth::uploadPicResponse(int ret, const QJsonObject& reply)
{
    if (loadingView_) {
        loadingView_->hide();
        loadingView_->deleteLater();
    }
    // A failed upload still shares the link, without a preview (never the local picture).
    const QString preview = ret == 0 ? reply.value(QStringLiteral("small_url")).toString() : QString();
    _sendQQZoneMessageTextTitleUrlPreviewImageInParentView(textContent_, shareTitle_, shareUrl_, nullptr, preview,
                                                           parentView_);
    textContent_.clear();
    shareTitle_.clear();
    shareUrl_.clear();
}

void TencentAuth::_sendQQZoneMessageTextTitleUrlPreviewImageInParentView(const QString& text, const QString& title,
                                                                         const QString& url,
                                                                         const ImagePtr& previewImage,
                                                                         const QString& previewUrl, QWidget* parentView)
{
    QQLibrary::QZoneNews news;
    news.url = url;
    news.title = title;
    news.description = text;
    if (previewImage && !previewImage->bitmap().isNull()) {
        QBuffer buffer(&news.previewImageData);
        buffer.open(QIODevice::WriteOnly);
        previewImage->bitmap().save(&buffer, "JPEG", 80);
    } else {
        news.previewImageUrl = previewUrl;
    }
    const int result = QQLibrary::sendNewsToQZone(news);
    if (result != QQLibrary::kSendSucceed && result != QQLibrary::kSendLater && parentView)
        (new ToastView(parentView, localizedString(QStringLiteral("Share Failed"))))->show();
}

// --- QQ VIP ----------------------------------------------------------------------------------------

double TencentAuth::latestVipExpiry(const QJsonObject& reply)
{
    double latest = 0;
    for (const char* field : {"qq_vip_end", "qq_year_vip_end", "qq_haohua_end", "qq_zuanhuang_end"}) {
        const QJsonValue value = reply.value(QLatin1String(field));
        latest = std::max(latest, value.isString() ? value.toString().toDouble() : value.toDouble());
    }
    return latest;
}

void TencentAuth::updateQQVipInfo()
{
    if (!tencentOAuth_->getVipRichInfo())
        callOptional(delegate(),
                     [this](OtherPlatformAuthDelegate& d) { d.otherPlatformDidUpdateQQVipInfo(this, false); });
}

void TencentAuth::sendTencentWeiboMessageTextAndImage(const QString& text, const ImagePtr& image)
{
    if (!tencentOAuth_->addTencentWeiboPost(text, image ? image->bitmap() : QImage()))
        sendMsgCompleted(false);
}

void TencentAuth::addTencentWeiboPostResponse(int ret, const QJsonObject& reply)
{
    // Both the return code and the detailed one must be 0 (a missing detail is no success).
    const int detail = reply.value(QStringLiteral("errcode")).toInt(-1);
    if (ret == 0 && detail == 0) {
        sendMsgCompleted(true);
        return;
    }
    LUVO_LOG(QStringLiteral("errorMsg:%1\n%2")
                 .arg(ret < 0 ? QStringLiteral("no reply") : QStringLiteral("ret %1, errcode %2").arg(ret).arg(detail),
                      reply.value(QStringLiteral("msg")).toString()));
    sendMsgCompleted(false);
}

void TencentAuth::getVipRichInfoResponse(int ret, const QJsonObject& reply)
{
    bool result = false;
    const double expiry = ret == 0 ? latestVipExpiry(reply) : 0;
    LuvoEntryPoints* app = LuvoEntryPoints::shared();
    const std::shared_ptr<MeInfo> me = app ? app->userDetailInfo() : nullptr;
    if (expiry > 0) {
        result = true;
        if (me)
            me->qqVipExpireTime = expiry;
        auto param = std::make_shared<HttpRequestQQVipInfoParam>();
        param->expireTime = expiry;
        // The report is not awaited; a refusal is only noted.
        LuvoRequest::send(
            qApp, param, [](const HttpResponseResult&) {},
            [](const LuvoRequest::Failure&) { LUVO_LOG("updateQQVipInfo failed"); });
    }
    callOptional(delegate(), [&](OtherPlatformAuthDelegate& d) { d.otherPlatformDidUpdateQQVipInfo(this, result); });
}
