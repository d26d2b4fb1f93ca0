/*
 * Links and unlinks QQ and Sina Weibo accounts on the server and turns the server's list of linked
 * accounts into rows for display. Each call picks a request by account type, sends it and reports
 * through a completion. The local login held by the platform's adapter follows the server's
 * answer: a failed link or a successful unlink drops it. For display both sources are joined, as
 * the server tells what is linked and the adapter whether its login still works.
 */
#include "Luvo/OpenSDK/AccountBindingManager.h"

#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "platform/string_table.h"

#include <QCoreApplication>

namespace {

constexpr int kQQBoundAlready = 1140103;
constexpr int kQQBoundElsewhere = 1140102;
constexpr int kSinaWeiboBoundAlready = 1150103;
constexpr int kSinaWeiboBoundElsewhere = 1150102;

// The requests live as long as the application: their completions always run.
QObject* requestOwner()
{
    return QCoreApplication::instance();
}

int entryInt(const QVariant& value)
{
    // The server may send the number as text or as a number; text that is not a number gives 0.
    return value.typeId() == QMetaType::QString ? value.toString().toInt() : value.toInt();
}

} // namespace

// Null for a type without a login adapter, such as the phone, and while the application's entry
// points are not set, so callers check the result.
OtherPlatformAuth* AccountBindingManager::adapter(int type)
{
    LuvoAccountEntryPoints* app = LuvoAccountEntryPoints::shared();
    if (!app)
        return nullptr;
    if (type == BindingInfo::kTypeQQ)
        return app->otherPlatformAuth(LuvoAccountEntryPoints::kTencent);
    if (type == BindingInfo::kTypeSinaWeibo)
        return app->otherPlatformAuth(LuvoAccountEntryPoints::kSinaWeibo);
    return nullptr;
}

// Returns a null string when the account counts as linked and a non-null one for a failure. The
// "already bound" codes count as linked only for their own platform: 1140103 gives null for QQ but
// the general failure text for Sina Weibo. A missing code, as after a failure that carried none,
// gives the general text too.
QString AccountBindingManager::bindMessage(int type, std::optional<int> tagCode)
{
    const QString failed = localizedString(QStringLiteral("Failed to bind"));
    if (!tagCode || (type != BindingInfo::kTypeQQ && type != BindingInfo::kTypeSinaWeibo))
        return failed;
    const bool qq = type == BindingInfo::kTypeQQ;
    switch (*tagCode) {
    case 0: return {};
    case kTagCodeTokenInvalid: return QStringLiteral(""); // not bound; the invalid-login alert speaks
    case kQQBoundAlready: return qq ? QString() : failed;
    case kSinaWeiboBoundAlready: return qq ? failed : QString();
    case kQQBoundElsewhere: return qq ? localizedString(QStringLiteral("QQ already binded")) : failed;
    case kSinaWeiboBoundElsewhere: return qq ? failed : localizedString(QStringLiteral("Sina Weibo already binded"));
    default: return failed;
    }
}

void AccountBindingManager::bindAccountWithInfoCompletion(int type, const QVariantMap& userInfo,
                                                          std::function<void(const QString&)> completion)
{
    auto finish = [type, completion](const QString& message) {
        // A failed link leaves no token behind.
        if (!message.isNull())
            if (OtherPlatformAuth* auth = adapter(type))
                auth->unAuthorize();
        if (completion)
            completion(message);
    };
    // The Sina Weibo parameter derives from the QQ one, so a single pointer and a single send
    // serve both platforms.
    std::shared_ptr<HttpRequestBindingQQParam> param;
    if (type == BindingInfo::kTypeSinaWeibo)
        param = std::make_shared<HttpRequestBindingSinaWeiboParam>();
    else if (type == BindingInfo::kTypeQQ)
        param = std::make_shared<HttpRequestBindingQQParam>();
    if (!param) {
        // An unknown type fails through the event loop, so the completion does not run before this
        // method has returned, just as with a real request.
        QMetaObject::invokeMethod(
            requestOwner(), [finish] { finish(bindMessage(0, std::nullopt)); }, Qt::QueuedConnection);
        return;
    }
    param->uuid = userInfo.value(QStringLiteral("uuid")).toString();
    param->nickname = userInfo.value(QStringLiteral("name")).toString();
    LuvoRequest::send<HttpRequestBindingQQParam>(
        requestOwner(), param, [type, finish](const HttpResponseResult&) { finish(bindMessage(type, 0)); },
        [type, finish](const LuvoRequest::Failure& failure) {
            // Only a failure of kind Code has a tag code to pass on. An "already bound" code
            // arrives on this path as well, and bindMessage turns it into a success that keeps the
            // token.
            finish(bindMessage(type, failure.kind == LuvoRequest::Failure::Kind::Code
                                         ? std::optional<int>(failure.tagCode)
                                         : std::nullopt));
        });
}

void AccountBindingManager::unbindAccountCompletion(int type, std::function<void(LuvoRequest::Ending)> completion)
{
    auto finish = [type, completion](LuvoRequest::Ending unbound) {
        // The reverse of linking: the token goes only once the server has confirmed, so after a
        // failed attempt the account is still linked and its login still usable.
        if (unbound)
            if (OtherPlatformAuth* auth = adapter(type))
                auth->unAuthorize();
        if (completion)
            completion(unbound);
    };
    std::shared_ptr<HttpRequestUnbindingQQParam> param;
    if (type == BindingInfo::kTypeSinaWeibo)
        param = std::make_shared<HttpRequestUnbindingSinaWeiboParam>();
    else if (type == BindingInfo::kTypeQQ)
        param = std::make_shared<HttpRequestUnbindingQQParam>();
    if (!param) {
        QMetaObject::invokeMethod(
            requestOwner(), [finish] { finish({false}); }, Qt::QueuedConnection);
        return;
    }
    LuvoRequest::send<HttpRequestUnbindingQQParam>(
        requestOwner(), param, [finish](const HttpResponseResult&) { finish({true}); },
        [finish](const LuvoRequest::Failure& failure) { finish(LuvoRequest::endingOf(failure)); });
}

QList<BindingInfo> AccountBindingManager::bindingRows(const QVariantList& boundAccounts, const OtherPlatformAuth* qq,
                                                      const OtherPlatformAuth* sinaWeibo)
{
    const QString unbound = localizedString(QStringLiteral("Unbound"));
    // The order is fixed, and the code below writes by position: QQ at 0, Sina Weibo at 1, phone
    // at 2. A type the server does not list keeps its unbound row.
    QList<BindingInfo> rows{{BindingInfo::kTypeQQ, BindingInfo::kStatusUnbound, unbound},
                            {BindingInfo::kTypeSinaWeibo, BindingInfo::kStatusUnbound, unbound},
                            {BindingInfo::kTypePhone, BindingInfo::kStatusUnbound, unbound}};
    for (const QVariant& item : boundAccounts) {
        const QVariantMap entry = item.toMap();
        const int type = entryInt(entry.value(QStringLiteral("type")));
        if (type == BindingInfo::kTypePhone) {
            const QVariant phone = entry.value(QStringLiteral("phoneNum"));
            // A number sent as digits is read as 64 bits, since one of eleven digits such as
            // 13800000000 is beyond the 2147483647 an int can hold.
            rows[2] = {type, BindingInfo::kStatusBound,
                       phone.typeId() == QMetaType::QString ? phone.toString() : QString::number(phone.toLongLong())};
            continue;
        }
        if (type != BindingInfo::kTypeQQ && type != BindingInfo::kTypeSinaWeibo)
            continue;
        const OtherPlatformAuth* auth = type == BindingInfo::kTypeQQ ? qq : sinaWeibo;
        BindingInfo& row = rows[type == BindingInfo::kTypeQQ ? 0 : 1];
        // The server has listed the account, so what is left to settle is the local login. A valid
        // one shows the nickname, an expired one asks for a new authorization, and a missing
        // adapter or login ends in the last branch.
        if (auth && auth->isAuthValid())
            row = {type, BindingInfo::kStatusBound, entry.value(QStringLiteral("nickname")).toString()};
        else if (auth && auth->isAuthorized() && auth->isAuthExpired())
            row = {type, BindingInfo::kStatusTokenExpired, localizedString(QStringLiteral("authorization expired"))};
        else if (auth && auth->isAuthorized())
            ; // logged in, not expired and still not valid: stays unbound
        else
            row = {type, BindingInfo::kStatusNoToken, localizedString(QStringLiteral("authorization unavailable"))};
    }
    return rows;
}

void AccountBindingManager::getBindAccount(
    std::function<void(const std::optional<QList<BindingInfo>>&, LuvoRequest::Ending)> completion)
{
    LuvoRequest::send<HttprequestGetBindAccountParam>(
        requestOwner(), std::make_shared<HttprequestGetBindAccountParam>(),
        [completion](const HttpResponseBindAccountResult& reply) {
            // The adapters are looked up when the reply arrives, so the rows show the login state
            // of that moment and not of the request.
            const auto rows =
                bindingRows(reply.boundAccounts, adapter(BindingInfo::kTypeQQ), adapter(BindingInfo::kTypeSinaWeibo));
            if (completion)
                completion(rows, {true});
        },
        [completion](const LuvoRequest::Failure& failure) {
            if (completion)
                completion(std::nullopt, LuvoRequest::endingOf(failure));
        });
}
