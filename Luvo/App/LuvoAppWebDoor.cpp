#include "Luvo/App/LuvoAppWebDoor.h"

#include "Luvo/App/LuvoAppDelegate.h"
#include "Luvo/LoginRegistration/LuvoEnterPhoneNumViewController.h"
#include "Luvo/LoginRegistration/LuvoUnicomOrderViewController.h"
#include "Luvo/LoginRegistration/UnicomPlanChecker.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/NewMain/home/LuvoCompetitionDetailsViewController.h"

LuvoAppWebDoor::LuvoAppWebDoor(LuvoAppDelegate& app) : app_(app)
{}

LuvoAppWebDoor::~LuvoAppWebDoor() = default;

void LuvoAppWebDoor::prepareForUnicom3G()
{
    unicomChecker_ = std::make_unique<UnicomPlanChecker>();
    unicomChecker_->prepareForUnicom3G();
}

void LuvoAppWebDoor::recheckOnActivation()
{
    if (unicomChecker_)
        unicomChecker_->recheckOnActivation();
}

std::shared_ptr<MeInfo> LuvoAppWebDoor::userDetailInfo() const
{
    return app_.userDetailInfo();
}

std::shared_ptr<UnicomOrderInfo> LuvoAppWebDoor::unicomInfo() const
{
    return unicomChecker_ ? unicomChecker_->UnicomInfo() : nullptr;
}

bool LuvoAppWebDoor::bShowUnicomView() const
{
    return unicomChecker_ && unicomChecker_->bShowUnicomView();
}

void LuvoAppWebDoor::setBShowUnicomView(bool show)
{
    if (unicomChecker_)
        unicomChecker_->setBShowUnicomView(show);
}

void LuvoAppWebDoor::updateUnicomInfo(const QString& usermob, std::function<void()> complete)
{
    if (unicomChecker_)
        unicomChecker_->updateUnicomInfo(usermob, std::move(complete));
}

void LuvoAppWebDoor::updateUnicomMob()
{
    if (unicomChecker_)
        unicomChecker_->updateUnicomMob();
}

AlertViewDelegate* LuvoAppWebDoor::unicomAlertDelegate()
{
    return &app_;
}

LuvoWXAPI* LuvoAppWebDoor::weixin() const
{
    return app_.weixin();
}

SinaWeiboAuth* LuvoAppWebDoor::sinaweibo() const
{
    return app_.sinaweibo();
}

TencentAuth* LuvoAppWebDoor::tencent() const
{
    return app_.tencent();
}

ViewController* LuvoAppWebDoor::makeEnterPhoneNumViewController(int smsType)
{
    auto* entry = new LuvoEnterPhoneNumViewController;
    entry->setSmsType(smsType);
    entry->setHidesBottomBarWhenPushed(true);
    return entry;
}

ViewController* LuvoAppWebDoor::makeUnicomOrderViewController()
{
    return new LuvoUnicomOrderViewController;
}

ViewController* LuvoAppWebDoor::makeCompetitionDetailsViewController(int matchId)
{
    auto info = std::make_shared<CompetitionInfo>();
    info->matchId = matchId;
    auto* details = new LuvoCompetitionDetailsViewController(info);
    details->setHidesBottomBarWhenPushed(true);
    return details;
}

void LuvoAppWebDoor::getFilePathAsync(const QString& url, std::function<void(const QString& path)> onComplete)
{
    LuvoRequest::downloadToCache(&app_, url, std::move(onComplete));
}
