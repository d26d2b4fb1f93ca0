#include "Luvo/App/LuvoRNProcesser.h"

#include "Luvo/App/LuvoAppDelegate.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/Room/LuvoBaseVideoViewController.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"

namespace {

int payloadInt(const QVariantMap& payload, const char* key)
{
    return jsonInt(payload.value(QLatin1String(key)));
}

} // namespace

LuvoRNProcesser::LuvoRNProcesser(LuvoAppDelegate* appDelegate) : appDelegate_(appDelegate)
{}

QString LuvoRNProcesser::deviceTokenText(const QByteArray& token)
{
    return QString::fromLatin1(token.toHex());
}

void LuvoRNProcesser::receiveDeviceToken(const QByteArray& token)
{
    if (token.isNull())
        return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const auto user = appDelegate_->userDetailInfo();
    int id = user ? user->userId : 0;
    if (id < 1)
        id = int(defaults.integerForKey(QLatin1String(kGuestUserId)));
    if (id < 1)
        return;
    if (id != defaults.integerForKey(QLatin1String(kUserIdKey)) ||
        token != defaults.dataForKey(QLatin1String(kDeviceTokenKey)))
        bindUserWithDeviceToken(id, token);
}

void LuvoRNProcesser::bindUserWithDeviceToken(int userId, const QByteArray& token)
{
    auto param = std::make_shared<HttpRequestBindUserParam>();
    param->userId = userId;
    param->gtClientId = deviceTokenText(token);
    LuvoRequest::send(this, param, [userId, token](const HttpResponseResult&) {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setObjectForKey(token, QLatin1String(kDeviceTokenKey));
        defaults.setIntegerForKey(userId, QLatin1String(kUserIdKey));
        defaults.synchronize();
    });
}

void LuvoRNProcesser::processRemoteNotificationIsLaunch(const QVariantMap& payload, bool isLaunch)
{
    const QVariant typeValue = payload.value(QStringLiteral("type"));
    if (!typeValue.isValid() || typeValue.isNull())
        return;
    const QString type = typeValue.toString().toLower();
    const bool waitForLogin = isLaunch && appDelegate_->isUserLogined();

    if (type == QLatin1String("activity")) {
        // A push must not hand the system any other kind of link (another application's scheme).
        const QUrl url(payload.value(QStringLiteral("url")).toString());
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            UrlOpener::openURL(url);
    } else if (type == QLatin1String("private")) {
        if (auto* room = qobject_cast<LuvoBaseVideoViewController*>(appDelegate_->videoChatViewController()))
            room->onBackButtonTaped(nullptr);
    } else if (type == QLatin1String("launch")) {
        // Only opens the application.
    } else if (type == QLatin1String("immsg")) {
        auto group = std::make_shared<LuvoXMPPGroupObject>();
        group->groupID = jsonInt64(payload.value(QStringLiteral("roomId")));
        group->name = payload.value(QStringLiteral("roomName")).toString();
        if (waitForLogin)
            appDelegate_->openGroup = group;
        else
            appDelegate_->enterGroupChatView(group);
    } else {
        const int roomId = payloadInt(payload, "id");
        if (roomId < 1)
            return;
        if (waitForLogin)
            appDelegate_->openRoomID = roomId;
        else
            appDelegate_->enterVideoChatRoomWithExtraInfo(roomId,
                                                          {{QStringLiteral("roomMode"), payloadInt(payload, "mode")}});
    }
}
