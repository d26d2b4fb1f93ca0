// What the web page and share suites share: the application as the screens see it (the shell's
// entry points and the web page's own), and the outside platforms' stand-ins reset per test.
#pragma once

#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/OpenSDK/LuvoWXAPI.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"
#include "Luvo/OpenSDK/WeiXinAuth.h"
#include "tests/support/fake_entry_points.h"

#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

// The shell's entry points, with the room's extra information kept.
class WebFakeEntryPoints : public FakeEntryPoints {
public:
    QVariantMap lastRoomExtra;
    void enterVideoChatRoomWithExtraInfo(int roomId, const QVariantMap& extra) override
    {
        FakeEntryPoints::enterVideoChatRoomWithExtraInfo(roomId, extra);
        lastRoomExtra = extra;
    }
};

// The web page's entry points: a user, a carrier record whose re-check the test answers, the
// share adapters over the platform stand-ins, and placeholder screens for other subsystems.
class FakeWebEntryPoints : public LuvoWebEntryPoints {
public:
    FakeWebEntryPoints();
    ~FakeWebEntryPoints() override;

    std::shared_ptr<MeInfo> me = std::make_shared<MeInfo>();
    std::shared_ptr<UnicomOrderInfo> unicom = std::make_shared<UnicomOrderInfo>();
    std::unique_ptr<LuvoWXAPI> wx = std::make_unique<LuvoWXAPI>();
    std::unique_ptr<SinaWeiboAuth> weibo = std::make_unique<SinaWeiboAuth>();
    std::unique_ptr<TencentAuth> qq = std::make_unique<TencentAuth>(false);
    QStringList calls;
    // Answers a plan re-check: the state the check finds (nullopt: the check never ends).
    std::optional<int> checkResult = 1;
    QString picturePath; // what the gift resource cache answers

    std::shared_ptr<MeInfo> userDetailInfo() const override { return me; }
    std::shared_ptr<UnicomOrderInfo> unicomInfo() const override { return unicom; }
    void updateUnicomInfo(const QString& usermob, std::function<void()> complete) override;
    void updateUnicomMob() override { calls << QStringLiteral("updateUnicomMob"); }
    bool bShowUnicomView() const override { return showUnicomView; }
    void setBShowUnicomView(bool show) override { showUnicomView = show; }
    bool showUnicomView = false;
    AlertViewDelegate* unicomAlertDelegate() override { return nullptr; }
    LuvoWXAPI* weixin() const override { return wx.get(); }
    SinaWeiboAuth* sinaweibo() const override { return weibo.get(); }
    TencentAuth* tencent() const override { return qq.get(); }
    ViewController* makeEnterPhoneNumViewController(int smsType) override;
    ViewController* makeUnicomOrderViewController() override { return nullptr; }
    ViewController* makeCompetitionDetailsViewController(int matchId) override;
    void getFilePathAsync(const QString& url, std::function<void(const QString&)> onComplete) override;
};

// Resets the outside platforms' stand-ins (nothing installed, no login) for one scope.
struct OutsidePlatformsReset {
    OutsidePlatformsReset();
    ~OutsidePlatformsReset();
};
