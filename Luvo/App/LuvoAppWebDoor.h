// The shell's web door (LuvoWebEntryPoints): what the in-app web page and the screens beside it
// ask of the application. It owns the carrier data-plan checker (made at the launch step, checked
// again at every activation), reads the user and the share adapters from the delegate, opens the
// screens of other parts (phone binding, the carrier's order page, contest details) and takes
// share pictures through the download cache. The delegate holds it and installs it; the screen
// context carries it. Main thread only.
#pragma once

#include "Luvo/Common/LuvoWebEntryPoints.h"

#include <memory>

class LuvoAppDelegate;
class UnicomPlanChecker;

class LuvoAppWebDoor : public LuvoWebEntryPoints {
public:
    explicit LuvoAppWebDoor(LuvoAppDelegate& app);
    ~LuvoAppWebDoor() override;

    // The carrier launch step: the record from the stored state, then the checks for the SIM.
    void prepareForUnicom3G();
    // Each activation re-checks a plan (see UnicomPlanChecker::recheckOnActivation).
    void recheckOnActivation();

    std::shared_ptr<MeInfo> userDetailInfo() const override;
    std::shared_ptr<UnicomOrderInfo> unicomInfo() const override;
    void updateUnicomInfo(const QString& usermob, std::function<void()> complete) override;
    bool bShowUnicomView() const override;
    void setBShowUnicomView(bool show) override;
    void updateUnicomMob() override;
    // The delegate answers the "plan ordered" alert.
    AlertViewDelegate* unicomAlertDelegate() override;
    LuvoWXAPI* weixin() const override;
    SinaWeiboAuth* sinaweibo() const override;
    TencentAuth* tencent() const override;
    ViewController* makeEnterPhoneNumViewController(int smsType) override;
    ViewController* makeUnicomOrderViewController() override;
    ViewController* makeCompetitionDetailsViewController(int matchId) override;
    void getFilePathAsync(const QString& url, std::function<void(const QString& path)> onComplete) override;

private:
    LuvoAppDelegate& app_;
    std::unique_ptr<UnicomPlanChecker> unicomChecker_;
};
