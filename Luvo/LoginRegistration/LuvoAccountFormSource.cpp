#include "Luvo/LoginRegistration/LuvoAccountFormSource.h"

#include "Luvo/LoginRegistration/LuvoAccountRules.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/LuvoStoredLogin.h"

#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/PaymentRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include <algorithm>

LuvoAccountFormSource::LuvoAccountFormSource(QObject* parent) : QObject(parent)
{}

void LuvoAccountFormSource::setPassword(const QString& password, std::function<void(bool ok)> done)
{
    auto param = std::make_shared<HttpRequestSetPasswordParam>();
    param->psword = password;
    LuvoRequest::sendForCode(this, param, [password, done = std::move(done)](int tagCode, const QVariantMap&) {
        if (tagCode == kTagCodeSuccess) {
            const QString name = LuvoAccountRules::currentAccountName();
            LuvoStoredLogin::store(LuvoStoredLogin::kLoginTypeAccount,
                                   HttpRequestEncoder::encodeUserNameAndPassword(name, password), name);
        }
        done(tagCode == kTagCodeSuccess);
    });
}

void LuvoAccountFormSource::resetLoginName(const QString& oldName, const QString& newName, const QString& password,
                                           std::function<void(int tagCode)> done)
{
    auto param = std::make_shared<HttpResetLoginNameParam>();
    param->newname = newName;
    param->loginType = LuvoStoredLogin::kLoginTypeAccount;
    // The typed password with the current name, so the server checks the password itself.
    param->up = HttpRequestEncoder::encodeUserNameAndPassword(oldName, password);
    LuvoRequest::sendForCode(
        this, param, [oldName, newName, password, done = std::move(done)](int tagCode, const QVariantMap&) {
            if (tagCode == kTagCodeSuccess) {
                LuvoStoredLogin::store(LuvoStoredLogin::kLoginTypeAccount,
                                       HttpRequestEncoder::encodeUserNameAndPassword(newName, password), newName);
                LuvoCoreDataManager().updateRecentCoreDataWithLoginTypeWithOldUsernameWithNewUsername(
                    LuvoStoredLogin::kLoginTypeAccount, oldName, newName);
            }
            done(tagCode);
        });
}

bool LuvoAccountFormSource::isStoredPassword(const QString& name, const QString& password)
{
    const QString typed = HttpRequestEncoder::encodeUserNameAndPassword(name, password);
    return !typed.isNull() && typed == LuvoStoredLogin::loginUserInfo();
}

void LuvoAccountFormSource::requestCoupons(std::function<void(QList<std::shared_ptr<CouponInfo>>)> done)
{
    LuvoRequest::send(
        this, std::make_shared<HttpRequestCouponInfoParam>(),
        [done](const HttpResponseCouponInfoResult& reply) {
            QList<std::shared_ptr<CouponInfo>> coupons = recordsOf<CouponInfo>(reply.coupons);
            std::stable_sort(coupons.begin(), coupons.end(),
                             [](const auto& a, const auto& b) { return a->et < b->et; });
            done(coupons);
        },
        [done](const LuvoRequest::Failure&) { done({}); });
}
