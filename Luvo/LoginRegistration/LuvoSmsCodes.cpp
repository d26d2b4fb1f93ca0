#include "Luvo/LoginRegistration/LuvoSmsCodes.h"

#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/LoginRegistration/LuvoAccountRules.h"
#include "Luvo/LoginRegistration/LuvoGetVerificationCodeViewController.h"
#include "Luvo/LoginRegistration/LuvoRegistrationSuccessViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/LuvoStoredLogin.h"

#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"

#include "platform/string_table.h"
#include "platform/text_key.h"
#include "platform/uikit/button.h"
#include "platform/user_defaults.h"

namespace LuvoSmsCodes {

bool isAllDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool shouldChangeDigits(TextField* field, TextRange range, const QString& replacement, int length, Button* next)
{
    if (LuvoAccountRules::isRefusedInput(replacement))
        return false;
    const QString result = LuvoAccountRules::replaced(field->text(), range.location, range.length, replacement);
    if (replacement.isEmpty()) {
        if (result.size() != length)
            next->setEnabled(false);
        return true;
    }
    // Only digits: a paste such as "138abc" is refused whole rather than read as "138".
    if (!isAllDigits(replacement))
        return false;
    if (result.size() >= length) {
        field->setText(result.left(length));
        next->setEnabled(true);
        return false;
    }
    return true;
}

CodeReply codeReplyOf(int tagCode)
{
    switch (tagCode) {
    case 0: return CodeReply::Sent;
    case kTagLimitReached: return CodeReply::LimitReached;
    case kTagNotRegistered: return CodeReply::NotRegistered;
    case kTagRegistered: return CodeReply::Registered;
    default: return CodeReply::Failed;
    }
}

std::pair<QString, QString> limitNoticeKeys(int smsType)
{
    switch (smsType) {
    case kSmsTypeFindPassword:
        return {textKey(QStringLiteral("Looking for password failed")),
                textKey(QStringLiteral("Looking for password limit"))};
    case kSmsTypeBindPhone:
        return {textKey(QStringLiteral("Failed to bind")), textKey(QStringLiteral("Phone num binding limit"))};
    default:
        return {textKey(QStringLiteral("Registration Failed")),
                textKey(QStringLiteral("Phone number registered limit"))};
    }
}

void showCodeReply(LuvoBaseViewController* screen, const HttpRequestSendSMSParam& sent, int tagCode,
                   const std::function<void(const QString& title, const QString& text)>& showLimitNotice)
{
    switch (codeReplyOf(tagCode)) {
    case CodeReply::Sent:
        screen->showViewControllerAnimated(new LuvoGetVerificationCodeViewController(sent.phoneNum, sent.smsType),
                                           true);
        break;
    case CodeReply::LimitReached: {
        const auto [title, text] = limitNoticeKeys(sent.smsType);
        showLimitNotice(localizedString(title), localizedString(text));
        break;
    }
    case CodeReply::NotRegistered:
        screen->showToastView(localizedString(QStringLiteral("The phone number has not been registered")));
        break;
    case CodeReply::Registered:
        screen->showToastView(localizedString(QStringLiteral("The phone number has been registered")));
        break;
    case CodeReply::Failed: screen->showToastView(localizedString(QStringLiteral("Submit Failed"))); break;
    }
}

void afterLoginCalls(const LuvoScreenContext& context)
{
    LuvoAccountEntryPoints* app = context.account;
    LuvoEntryPoints* entry = context.app;
    if (app) {
        app->registerRemoteNotification();
        app->updateUserView();
    }
    if (entry) {
        entry->updateMsgCount();
        entry->updateDiscoverCount();
    }
    if (app) {
        app->xmppLogin();
        app->emojManagerLogin();
    }
}

void signInAfterRegistration(LuvoBaseViewController* screen, const std::shared_ptr<MeInfo>& myInfo,
                             const QVariantMap& reply, const QString& loginName, const QString& credential)
{
    QVariantList follow;
    const QVariantList rooms =
        reply.value(QStringLiteral("getRecommendedListResult")).toMap().value(QStringLiteral("roomList")).toList();
    for (const std::shared_ptr<UserInfo>& user : recordsOf<UserInfo>(rooms))
        follow.append(recordVariant(user));
    myInfo->followArray = follow;
    const QVariantMap loginResult = reply.value(QStringLiteral("loginResult")).toMap();
    setJSONObjectValue(loginResult, *myInfo);
    LuvoAccountEntryPoints* app = screen->context().account;
    if (app)
        app->setUserDetailInfo(myInfo);

    LuvoStoredLogin::storeArea(jsonInt(loginResult.value(QStringLiteral("area"))));
    LuvoStoredLogin::store(LuvoStoredLogin::kLoginTypeAccount, credential, loginName);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(QStringLiteral("GuestUserId"));
    defaults.synchronize();
    LuvoCoreDataManager().saveCoreDataWithLoginTypeWithUsernameWithPassword(LuvoStoredLogin::kLoginTypeAccount,
                                                                            loginName);

    auto* success = new LuvoRegistrationSuccessViewController;
    success->setCanInvite(jsonInt(reply.value(QStringLiteral("canInvite"))));
    screen->showViewControllerAnimated(success, true);
    FirstRechargeManager::sharedInstance()->checkFirstRecharge();
    afterLoginCalls(screen->context());
}

} // namespace LuvoSmsCodes
