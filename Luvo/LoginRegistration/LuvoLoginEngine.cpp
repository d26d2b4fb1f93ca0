// The login engine of LuvoLoginViewController: requests, replies, the stored login and what
// follows a login. The form is in LuvoLoginViewController.cpp.
#include "Luvo/LoginRegistration/FirstRechargeManager.h"
#include "Luvo/LoginRegistration/LuvoLoginViewController.h"
#include "Luvo/LoginRegistration/LuvoRegistrationSuccessViewController.h"
#include "Luvo/LoginRegistration/LuvoSmsCodes.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/LuvoStoredLogin.h"

#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/Common/LuvoCoreDataManager.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/AccountRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"

#include "platform/bundle.h"
#include "platform/diagnostics.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/user_defaults.h"

#include <QUrlQuery>

LuvoLoginViewController::~LuvoLoginViewController() = default;

void LuvoLoginViewController::showToast(const QString& key)
{
    showToastView(localizedString(key));
}

void LuvoLoginViewController::answerDelegate(bool success)
{
    if (AutoLoginDelegate* d = delegate_.get()) {
        delegate_ = static_cast<AutoLoginDelegate*>(nullptr); // exactly one answer
        d->autoLoginDidCompleted(success);
    }
}

// --- Starting logins -----------------------------------------------------------------------------

void LuvoLoginViewController::onLoginButton()
{
    textFiledResignFirstResponder();
    if (!LuvoTools::checkNetworkConnection())
        return;
    showLoadingView(localizedString(QStringLiteral("Logging in...")));
    auto param = std::make_shared<HttpRequestUnifiedLoginParam>();
    param->loginType = userLoginType_;
    param->username = visibleAccountField() ? visibleAccountField()->text() : QString();
    param->psword = pswordLabel_ ? pswordLabel_->text() : QString();
    login(param);
}

void LuvoLoginViewController::autoLogin()
{
    silent_ = true;
    auto param = std::make_shared<HttpRequestUnifiedLoginParam>();
    param->loginType = LuvoStoredLogin::loginType();
    if (LuvoStoredLogin::isAccountLoginType(param->loginType)) {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        const QString legacyName = defaults.stringForKey(QStringLiteral("username"));
        if (!legacyName.isNull()) {
            defaults.setObjectForKey(legacyName, QStringLiteral("UserIdentity"));
            defaults.synchronize();
        }
        param->encodedUP = LuvoStoredLogin::loginUserInfo();
    } else {
        param->encodedUuid = LuvoStoredLogin::loginUserInfo();
        if (param->encodedUuid.isNull())
            param->uuid = LuvoStoredLogin::otherLoginUuid();
    }
    login(param);
}

void LuvoLoginViewController::otherPlatformDidAutherized(OtherPlatformAuth*)
{
    showLoadingView(localizedString(QStringLiteral("Logging in...")));
}

void LuvoLoginViewController::otherPlatformDidAutherizedWithUserInfo(OtherPlatformAuth* auth,
                                                                     const std::optional<QVariantMap>& userInfo)
{
    int loginType = 0;
    if (qobject_cast<SinaWeiboAuth*>(auth))
        loginType = kLoginTypeSinaWeibo;
    else if (qobject_cast<TencentAuth*>(auth))
        loginType = kLoginTypeQQ;
    else if (qobject_cast<WeiXinAuth*>(auth))
        loginType = kLoginTypeWeiXin;
    else if (qobject_cast<KuaiBoAuth*>(auth) && userInfo) {
        bool ok = false;
        const int type = userInfo->value(QStringLiteral("type")).toInt(&ok);
        if (ok && type >= 0 && type <= 2)
            loginType = kLoginTypeWebPartner + type;
    }
    // No record, or a partner of a type we cannot store (type 0 would read as "nobody stored").
    if (!userInfo || loginType == 0) {
        hideLoadingView();
        showToast(QStringLiteral("Login Failed"));
        return;
    }
    myInfo_->uuid = userInfo->value(QStringLiteral("uuid")).toString();
    myInfo_->nickname = userInfo->value(QStringLiteral("name")).toString();
    myInfo_->portrait_path_128 = userInfo->value(QStringLiteral("photo")).toString();
    myInfo_->gender = jsonInt(userInfo->value(QStringLiteral("gender")));
    auto param = std::make_shared<HttpRequestUnifiedLoginParam>();
    param->loginType = loginType;
    param->uuid = myInfo_->uuid;
    login(param);
}

QString LuvoLoginViewController::webLoginAccountId(const QUrl& url, bool isMainFrame)
{
    const QUrl api(Settings::apiUrl());
    if (!isMainFrame || !url.isValid() || !api.isValid())
        return {};
    const int defaultPort = api.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.scheme() != api.scheme() || url.host().compare(api.host(), Qt::CaseInsensitive) != 0 ||
        url.port(defaultPort) != api.port(defaultPort) || url.path() != QLatin1String(kWebLoginPath))
        return {};
    const QString id = QUrlQuery(url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    return id.isEmpty() ? QString() : id;
}

bool LuvoLoginViewController::webViewShouldStartLoadWithRequest(WebView*, const QUrl& url, WebViewNavigationType,
                                                                bool isMainFrame)
{
    const QString id = webLoginAccountId(url, isMainFrame);
    if (id.isNull())
        return true;
    showLoadingView(localizedString(QStringLiteral("Logging in...")));
    myInfo_->uuid = id;
    myInfo_->nickname = QStringLiteral("User%1").arg(id.right(6));
    myInfo_->gender = 1;
    auto param = std::make_shared<HttpRequestUnifiedLoginParam>();
    param->loginType = kLoginTypeWebPage;
    param->uuid = id;
    login(param);
    return false;
}

void LuvoLoginViewController::webViewDidFinishLoad(WebView*)
{
    hideLoadingView();
}

void LuvoLoginViewController::webViewDidFailLoadWithError(WebView*, const QString&)
{
    hideLoadingView();
}

// --- Sending and replies -------------------------------------------------------------------------

void LuvoLoginViewController::login(std::shared_ptr<HttpRequestUnifiedLoginParam> param)
{
    source_->login(param, [this, param](LuvoLoginSource::Outcome outcome, int tagCode, const QVariantMap& reply) {
        handleLoginReply(param, outcome, tagCode, reply);
    });
}

void LuvoLoginViewController::handleLoginReply(const std::shared_ptr<HttpRequestUnifiedLoginParam>& param,
                                               LuvoLoginSource::Outcome outcome, int tagCode, const QVariantMap& reply)
{
    using Outcome = LuvoLoginSource::Outcome;
    hideLoadingView();
    if (outcome == Outcome::NoReply) {
        loginFailed(0, false);
        return;
    }
    if (outcome == Outcome::WrongPassword) {
        loginFailed(tagCode, true);
    } else if (outcome == Outcome::NotRegistered) {
        // An outside account the server does not know yet. A silent login has no platform record
        // to register with: it only reports the failure.
        if (isSilent()) {
            answerDelegate(false);
            return;
        }
        showLoadingView(localizedString(QStringLiteral("Registering...")));
        auto registration = std::make_shared<HttpRequestOpenPlatformRegisterParam>();
        registration->uuid = param->uuid;
        registration->openPlatform = param->loginType;
        registration->nickname = myInfo_->nickname;
        registration->gender = myInfo_->gender;
        registration->photo = myInfo_->portrait_path_128;
        this->registration(registration);
    } else if (outcome == Outcome::Failed) {
        LUVO_LOG(QStringLiteral("Login Error: %1").arg(tagCode));
        loginFailed(tagCode, false);
    } else {
        loginSucceeded(param, reply);
    }
}

void LuvoLoginViewController::loginFailed(int, bool wrongPassword)
{
    if (isSilent())
        answerDelegate(false);
    else
        showToast(wrongPassword ? QStringLiteral("UsernamePasswordError") : QStringLiteral("Login Failed"));
}

void LuvoLoginViewController::loginSucceeded(const std::shared_ptr<HttpRequestUnifiedLoginParam>& param,
                                             const QVariantMap& reply)
{
    LuvoAccountEntryPoints* app = context().account;
    if (isSilent() && LuvoStoredLogin::loginType() == LuvoStoredLogin::kLoginTypeNone) {
        // Logged out while the request ran: the login is dropped, the user stays a guest.
        if (app)
            app->setUserDetailInfo(std::make_shared<MeInfo>());
        answerDelegate(false);
        return;
    }
    setJSONObjectValue(reply, *myInfo_);
    if (app)
        app->setUserDetailInfo(myInfo_);
    const bool accountLogin = LuvoStoredLogin::isAccountLoginType(param->loginType);
    if (isSilent()) {
        answerDelegate(true);
    } else {
        if (accountLogin)
            LuvoStoredLogin::store(param->loginType, param->encodedUP, param->username);
        else
            LuvoStoredLogin::store(param->loginType, param->encodedUuid);
        onCloseButtonTaped();
    }
    LuvoStoredLogin::storeArea(jsonInt(reply.value(QStringLiteral("area"))));
    FirstRechargeManager::sharedInstance()->checkFirstRecharge();
    afterLoginCalls();
    // A silent login has no typed name to remember.
    if (accountLogin && !isSilent())
        LuvoCoreDataManager().saveCoreDataWithLoginTypeWithUsernameWithPassword(userLoginType_, param->username);
}

void LuvoLoginViewController::afterLoginCalls()
{
    LuvoSmsCodes::afterLoginCalls(context());
}

// --- Outside-platform registration ---------------------------------------------------------------

void LuvoLoginViewController::registration(std::shared_ptr<HttpRequestOpenPlatformRegisterParam> param)
{
    source_->registration(param, [this, param](const std::optional<LuvoLoginSource::Registration>& registration) {
        handleRegistrationReply(param, registration);
    });
}

void LuvoLoginViewController::handleRegistrationReply(
    const std::shared_ptr<HttpRequestOpenPlatformRegisterParam>& param,
    const std::optional<LuvoLoginSource::Registration>& registration)
{
    hideLoadingView();
    if (!registration) {
        showToast(QStringLiteral("Registration Failed"));
        return;
    }
    myInfo_->followArray = registration->followArray;
    if (!registration->loginResult) {
        showToast(QStringLiteral("Registration Failed"));
        return;
    }
    const QVariantMap& loginResult = *registration->loginResult;
    setJSONObjectValue(loginResult, *myInfo_);
    if (LuvoAccountEntryPoints* app = context().account)
        app->setUserDetailInfo(myInfo_);
    LuvoStoredLogin::storeArea(jsonInt(loginResult.value(QStringLiteral("area"))));
    LuvoStoredLogin::store(param->openPlatform, param->encodedUuid);
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("GuestUserId"));
    UserDefaults::standardUserDefaults().synchronize();
    autoShare(param->openPlatform);
    // The new user sees the after-registration profile; its Enter closes the login flow.
    auto* success = new LuvoRegistrationSuccessViewController;
    success->setCanInvite(registration->canInvite);
    showViewControllerAnimated(success, true);
    FirstRechargeManager::sharedInstance()->checkFirstRecharge();
    afterLoginCalls();
}

void LuvoLoginViewController::autoShare(int platform)
{
    if (platform != kLoginTypeSinaWeibo)
        return;
    LuvoAccountEntryPoints* app = context().account;
    auto* weibo =
        app ? qobject_cast<SinaWeiboAuth*>(app->otherPlatformAuth(LuvoAccountEntryPoints::kSinaWeibo)) : nullptr;
    if (!weibo)
        return;
    const QString text =
        luvo_tools_detail::localizedFormat("%@（address%@）", {localizedString(QStringLiteral("AppShareString")),
                                                               Settings::string(QStringLiteral("AppShareUrl"))});
    weibo->sendMessageTextAndImage(text, Image::imageNamed(QStringLiteral("banner-1.jpg")));
}

void LuvoLoginViewController::onCloseButtonTaped()
{
    if (isSilent())
        return;
    dismissViewController(true);
}
