// A stand-in for what the in-app web page and the screens beside it ask of the application: the
// user's record, the carrier record and its re-checks, the banner flag, and the screens of other
// parts, recorded by name ("updateUnicomInfo 186...", "updateUnicomMob", "contest 7",
// "enterPhoneNum 4", "unicomOrder"). Installed while it lives.
#pragma once

#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include <QStringList>

class FakeWebEntryPoints : public LuvoWebEntryPoints {
public:
    FakeWebEntryPoints() { install(this); }
    // One nothing installs: handed to screens in their context (fake_screen_context.h).
    enum NotInstalled { kNotInstalled };
    explicit FakeWebEntryPoints(NotInstalled) {}
    ~FakeWebEntryPoints() override
    {
        if (shared() == this)
            install(nullptr);
    }

    std::shared_ptr<MeInfo> me = std::make_shared<MeInfo>();
    std::shared_ptr<UnicomOrderInfo> unicom; // none unless a test sets one
    bool showUnicomView = false;
    QStringList calls;

    std::shared_ptr<MeInfo> userDetailInfo() const override { return me; }
    std::shared_ptr<UnicomOrderInfo> unicomInfo() const override { return unicom; }
    void updateUnicomInfo(const QString& usermob, std::function<void()>) override
    {
        calls << QStringLiteral("updateUnicomInfo %1").arg(usermob);
    }
    void updateUnicomMob() override { calls << QStringLiteral("updateUnicomMob"); }
    bool bShowUnicomView() const override { return showUnicomView; }
    void setBShowUnicomView(bool show) override { showUnicomView = show; }
    AlertViewDelegate* unicomAlertDelegate() override { return nullptr; }
    LuvoWXAPI* weixin() const override { return nullptr; }
    SinaWeiboAuth* sinaweibo() const override { return nullptr; }
    TencentAuth* tencent() const override { return nullptr; }
    ViewController* makeEnterPhoneNumViewController(int smsType) override
    {
        calls << QStringLiteral("enterPhoneNum %1").arg(smsType);
        return nullptr;
    }
    ViewController* makeUnicomOrderViewController() override
    {
        calls << QStringLiteral("unicomOrder");
        return nullptr;
    }
    ViewController* makeCompetitionDetailsViewController(int matchId) override
    {
        calls << QStringLiteral("contest %1").arg(matchId);
        return nullptr;
    }
    void getFilePathAsync(const QString&, std::function<void(const QString&)>) override {}
};
