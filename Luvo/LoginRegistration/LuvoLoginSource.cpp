#include "Luvo/LoginRegistration/LuvoLoginSource.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/HttpResponseResult.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/LuvoStoredLogin.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

LuvoLoginSource::LuvoLoginSource(QObject* parent) : QObject(parent)
{}

LuvoLoginSource::Outcome LuvoLoginSource::outcomeOf(int tagCode, int loginType)
{
    if (tagCode == LuvoRequest::kNoReply)
        return Outcome::NoReply;
    const bool accountLogin = LuvoStoredLogin::isAccountLoginType(loginType);
    if (tagCode == kTagWrongPassword || tagCode == kTagAccountRefused || (tagCode == kTagNotRegistered && accountLogin))
        return Outcome::WrongPassword;
    if (tagCode == kTagNotRegistered)
        return Outcome::NotRegistered;
    return tagCode != 0 ? Outcome::Failed : Outcome::Success;
}

LuvoLoginSource::Registration LuvoLoginSource::registrationFrom(const QVariantMap& reply)
{
    Registration registration;
    const QVariantList rooms =
        reply.value(QStringLiteral("getRecommendedListResult")).toMap().value(QStringLiteral("roomList")).toList();
    for (const QVariant& item : rooms) {
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap room = item.toMap();
        auto info = std::make_shared<UserInfo>();
        info->userId = jsonInt(room.value(QStringLiteral("userId")));
        info->nickname = room.value(QStringLiteral("nickname")).toString();
        info->portrait_path_128 = room.value(QStringLiteral("portrait_path_128")).toString();
        registration.followArray.append(recordVariant(info));
    }
    const QVariant loginResult = reply.value(QStringLiteral("loginResult"));
    if (loginResult.typeId() == QMetaType::QVariantMap)
        registration.loginResult = loginResult.toMap();
    registration.canInvite = jsonInt(reply.value(QStringLiteral("canInvite")));
    return registration;
}

void LuvoLoginSource::login(std::shared_ptr<HttpRequestUnifiedLoginParam> param,
                            std::function<void(Outcome outcome, int tagCode, const QVariantMap& reply)> done)
{
    const int loginType = param->loginType;
    LuvoRequest::sendForCode(this, std::move(param),
                             [loginType, done = std::move(done)](int tagCode, const QVariantMap& reply) {
                                 done(outcomeOf(tagCode, loginType), tagCode, reply);
                             });
}

void LuvoLoginSource::registration(std::shared_ptr<HttpRequestOpenPlatformRegisterParam> param,
                                   std::function<void(const std::optional<Registration>& registration)> done)
{
    LuvoRequest::sendForCode(this, std::move(param), [done = std::move(done)](int tagCode, const QVariantMap& reply) {
        done(tagCode == kTagCodeSuccess ? std::optional<Registration>(registrationFrom(reply)) : std::nullopt);
    });
}
