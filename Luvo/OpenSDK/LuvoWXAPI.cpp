/*
 * Sends share, payment and login requests to the WeChat client and sorts its answers. An address
 * the application was opened with goes through handleOpenURL(), which names this object as the
 * receiver; onResp() then picks the delegate operation by the kind of answer. authState_ links a
 * login answer to the latest login request and is empty while none is pending.
 */
#include "Luvo/OpenSDK/LuvoWXAPI.h"

#include "Luvo/Common/ImageTools.h"
#include "platform/diagnostics.h"
#include "platform/settings.h"
#include "platform/string_table.h"

#include <QRandomGenerator>

LuvoWXAPI::LuvoWXAPI()
{
    WeChatLibrary::registerApp(Settings::string(QStringLiteral("weixin_app_id")));
}

bool LuvoWXAPI::handleOpenURL(const QUrl& url)
{
    return WeChatLibrary::handleOpenURL(url, this);
}

bool LuvoWXAPI::sendMessageToWXWithTextUrlImageScene(const QString& text, const QString& url, const ImagePtr& image,
                                                     int scene)
{
    WeChatLibrary::SendMessageRequest request;
    request.bText = false;
    request.message.webpageUrl = url;
    // A missing picture, or one that could not be scaled, leaves the thumbnail unset; the page is
    // shared all the same.
    if (image) {
        const ImagePtr thumbnail =
            ImageTools::imageByScalingProportionallyToMinimumSize(*image, {kThumbnailSide, kThumbnailSide});
        if (thumbnail)
            request.message.thumbnail = thumbnail->bitmap();
    }
    if (scene == WeChatLibrary::kSceneTimeline) {
        request.message.title = text;
    } else {
        request.message.title = localizedString(QStringLiteral("Lutaro"));
        request.message.description = text;
    }
    request.scene = scene;
    return WeChatLibrary::sendReq(request);
}

bool LuvoWXAPI::sendPayReq(const QVariantMap& fields)
{
    // A missing field turns into an empty string, and a missing or non-numeric timestamp into 0.
    WeChatLibrary::PayRequest request;
    request.partnerId = fields.value(QStringLiteral("partnerid")).toString();
    request.prepayId = fields.value(QStringLiteral("prepayid")).toString();
    request.nonceStr = fields.value(QStringLiteral("noncestr")).toString();
    request.timeStamp = fields.value(QStringLiteral("timestamp")).toLongLong();
    request.package = fields.value(QStringLiteral("package")).toString();
    request.sign = fields.value(QStringLiteral("sign")).toString();
    return WeChatLibrary::safeSendReq(request);
}

bool LuvoWXAPI::sendAuthRequest()
{
    // A fixed state would let any page or application hand us a login answer of its own making.
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    // Each number is padded to 16 hex digits, so the state has 32 characters whatever the values:
    // 0xff becomes "00000000000000ff". A second request replaces the state, and an answer to the
    // first no longer matches.
    authState_ = QString::number(a, 16).rightJustified(16, u'0') + QString::number(b, 16).rightJustified(16, u'0');
    return WeChatLibrary::sendReq(WeChatLibrary::AuthRequest{QStringLiteral("snsapi_userinfo"), authState_});
}

void LuvoWXAPI::onResp(const WeChatLibrary::Response& response)
{
    switch (response.kind) {
    case WeChatLibrary::Response::Kind::SendMessage:
        callOptional(delegate(), [&](LuvoWXAPIDelegate& d) { d.didWXSendMessageCompleted(response); });
        break;
    case WeChatLibrary::Response::Kind::Pay:
        callOptional(delegate(), [&](LuvoWXAPIDelegate& d) { d.didWXPayCompleted(response); });
        break;
    case WeChatLibrary::Response::Kind::Auth:
        // The empty test matters when no login is pending: an answer with an empty state would
        // otherwise compare equal. A dropped answer leaves the pending state in place, so the
        // matching one can still arrive.
        if (authState_.isEmpty() || response.state != authState_) {
            LUVO_LOG("WeChat login answer dropped: its state is not the one asked with");
            return;
        }
        // Cleared before the delegate is called, so that an answer counts once and a login the
        // delegate starts from its callback keeps its new state.
        authState_.clear();
        callOptional(delegate(), [&](LuvoWXAPIDelegate& d) { d.didWXAuthCompleted(response); });
        break;
    case WeChatLibrary::Response::Kind::Other: break;
    }
}
