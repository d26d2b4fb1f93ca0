// The delegate's carrier data plan and what else the in-app web page asks of it: the checker runs
// at the launch step and at every activation (applicationDidBecomeActive), the page re-checks
// after an order, and share pictures come through the download cache.
#include "Luvo/App/LuvoAppDelegate.h"

#include "Luvo/LoginRegistration/LuvoEnterPhoneNumViewController.h"
#include "Luvo/LoginRegistration/LuvoUnicomOrderViewController.h"
#include "Luvo/LoginRegistration/UnicomPlanChecker.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "platform/dispatch.h"

#include <QPointer>

void LuvoAppDelegate::prepareForUnicom3G()
{
    unicomChecker_ = std::make_unique<UnicomPlanChecker>();
    unicomChecker_->prepareForUnicom3G();
}

std::shared_ptr<UnicomOrderInfo> LuvoAppDelegate::unicomInfo() const
{
    return unicomChecker_ ? unicomChecker_->UnicomInfo() : nullptr;
}

bool LuvoAppDelegate::bShowUnicomView() const
{
    return unicomChecker_ && unicomChecker_->bShowUnicomView();
}

void LuvoAppDelegate::setBShowUnicomView(bool show)
{
    if (unicomChecker_)
        unicomChecker_->setBShowUnicomView(show);
}

void LuvoAppDelegate::updateUnicomInfo(const QString& usermob, std::function<void()> complete)
{
    if (unicomChecker_)
        unicomChecker_->updateUnicomInfo(usermob, std::move(complete));
}

void LuvoAppDelegate::updateUnicomMob()
{
    if (unicomChecker_)
        unicomChecker_->updateUnicomMob();
}

ViewController* LuvoAppDelegate::makeEnterPhoneNumViewController(int smsType)
{
    auto* entry = new LuvoEnterPhoneNumViewController;
    entry->setSmsType(smsType);
    entry->setHidesBottomBarWhenPushed(true);
    return entry;
}

ViewController* LuvoAppDelegate::makeUnicomOrderViewController()
{
    return new LuvoUnicomOrderViewController;
}

void LuvoAppDelegate::getFilePathAsync(const QString& url, std::function<void(const QString& path)> onComplete)
{
    LuvoRequest::downloadToCache(this, url, std::move(onComplete));
}
