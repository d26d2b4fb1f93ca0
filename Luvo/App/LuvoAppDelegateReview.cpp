// Review mode and the update check.
#include "Luvo/App/LuvoAppDelegate.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/HttpResponseResult.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "platform/dispatch.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/url_opener.h"
#include "platform/user_defaults.h"

namespace {

QWidget* toastParent(NavigationController* nav)
{
    if (nav && nav->topViewController())
        return nav->topViewController()->view();
    return keyWindow();
}

} // namespace

// Settled once per running version: a review is of one version, so a new version asks again.
bool LuvoAppDelegate::isReviewing() const
{
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (!defaults.boolForKey(QLatin1String(kHaveCheckReviewState)) ||
        defaults.stringForKey(QLatin1String(kReviewStateVersion)) != Settings::shortVersion())
        return true;
    return defaults.boolForKey(QLatin1String(kReviewState));
}

void LuvoAppDelegate::checkReviewState()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString version = Settings::shortVersion();
    if (defaults.boolForKey(QLatin1String(kHaveCheckReviewState)) &&
        defaults.stringForKey(QLatin1String(kReviewStateVersion)) == version)
        return;
    const auto settle = [&defaults, &version](bool reviewing) {
        defaults.setBoolForKey(reviewing, QLatin1String(kReviewState));
        defaults.setObjectForKey(version, QLatin1String(kReviewStateVersion));
        defaults.setBoolForKey(true, QLatin1String(kHaveCheckReviewState));
        defaults.synchronize();
    };
    if (channelId() != 501 && channelId() != 519) {
        settle(false);
        return;
    }
    // The launch step blocks: the steps behind it see the settled state.
    HttpRequestReviewingParam param;
    const auto answer = LuvoRequest::sendAndWait(param);
    if (!answer)
        return;
    settle(answer.map.value(QStringLiteral("version")).toString() == version);
}

void LuvoAppDelegate::checkReviewState(QObject* owner, std::function<void()> settled)
{
    QPointer<QObject> guard(owner);
    Dispatch::global([guard, settled = std::move(settled)]() mutable {
        checkReviewState();
        Dispatch::main([guard, settled = std::move(settled)] {
            if (guard && settled)
                settled();
        });
    });
}

void LuvoAppDelegate::checkUpdate(bool silent)
{
    if (silent ? !LuvoTools::isNetworkConnection() : !LuvoTools::checkNetworkConnection())
        return;
    const int versionCode = Settings::bundleVersion();
    QPointer<NavigationController> nav = navController_;
    auto param = std::make_shared<HttpRequestVersion>();
    param->versionName = Settings::shortVersion();
    param->versionCode = versionCode;
    // A check the user asked for shows that it is under way on the screen on top.
    QPointer<LuvoBaseViewController> top =
        silent ? nullptr : qobject_cast<LuvoBaseViewController*>(nav ? nav->topViewController() : nullptr);
    if (top)
        top->showLoadingView(QString());
    const auto toast = [nav, top](const char* key) {
        if (top)
            top->hideLoadingView();
        (new ToastView(toastParent(nav), localizedString(QString::fromLatin1(key))))->show();
    };
    LuvoRequest::send(
        this, param,
        [this, versionCode, silent, toast, top](const HttpResponseUpdateResult& result) {
            if (result.latestVersionCode > versionCode) {
                if (top)
                    top->hideLoadingView();
                showUpdateAlert(result);
            } else if (!silent) {
                toast("The current version is the latest");
            }
        },
        [silent, toast](const LuvoRequest::Failure&) {
            if (!silent)
                toast("Detection Update Fails");
        });
}

void LuvoAppDelegate::showUpdateAlert(const HttpResponseUpdateResult& result)
{
    const auto text = [](const char* key) { return localizedString(QString::fromLatin1(key)); };
    AlertView* alert;
    if (result.checkResult == 3) {
        alert =
            new AlertView(text("Critical Upgrade"), result.latestVersionDesc, this, {}, {text("Immediately Update")});
        alert->setTag(kCriticalUpdateAlertTag);
    } else {
        alert = new AlertView(text("Upgrade Tips"), result.latestVersionDesc, this, text("A Later Date"),
                              {text("Immediately Update")});
        alert->setTag(kUpdateAlertTag);
    }
    alert->show();
}

void LuvoAppDelegate::onUpdateAlertButton(int tag, int buttonIndex)
{
    if (tag == kCriticalUpdateAlertTag || (tag == kUpdateAlertTag && buttonIndex == 1))
        UrlOpener::openURL(appStoreUrl(LuvoTools::isIOS7orHigher() ? 7.0 : LuvoTools::isIOS6() ? 6.0 : 5.0));
}

QUrl LuvoAppDelegate::appStoreUrl(double systemVersion)
{
    using Page = LuvoTools::AppStorePage;
    return LuvoTools::appStoreUrl(systemVersion < 6.0   ? Page::SoftwareUpdate
                                  : systemVersion < 7.0 ? Page::Software
                                                        : Page::App);
}
