// What the in-app web page and the share screens ask of the application beyond LuvoEntryPoints:
// the current user's record, the carrier data-plan record and its re-check, the share adapters
// the delegate holds, and the screens of other subsystems the page opens (phone binding, contest
// details) and the gift resource cache it takes share pictures from. The shell's web door
// implements it, the delegate installs it and the screen context carries it; tests install or
// hand their own. Main thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class AlertViewDelegate;
class LuvoWXAPI;
class MeInfo;
class SinaWeiboAuth;
class TencentAuth;
class UnicomOrderInfo;
class ViewController;

class LuvoWebEntryPoints {
public:
    virtual ~LuvoWebEntryPoints() = default;

    // The installed implementation, or nullptr.
    static LuvoWebEntryPoints* shared() { return installed(); }
    // nullptr uninstalls.
    static void install(LuvoWebEntryPoints* entryPoints) { installed() = entryPoints; }

    // The logged-in user's record (nullptr before launch); screens change single fields in place.
    virtual std::shared_ptr<MeInfo> userDetailInfo() const = 0;

    // The carrier data-plan record (nullptr until the carrier step of start-up has run).
    virtual std::shared_ptr<UnicomOrderInfo> unicomInfo() const = 0;
    // Checks the plan of `usermob` with the server; `complete` runs on the main thread when the
    // check was started and has ended.
    virtual void updateUnicomInfo(const QString& usermob, std::function<void()> complete) = 0;
    // Whether the hall's data-plan banner may show (set by the launch check, cleared by the hall).
    virtual bool bShowUnicomView() const = 0;
    virtual void setBShowUnicomView(bool show) = 0;
    // Looks the subscriber's number up again (and checks the plan of a number found).
    virtual void updateUnicomMob() = 0;
    // The delegate of the "plan ordered" alert.
    virtual AlertViewDelegate* unicomAlertDelegate() = 0;

    // The share adapters; nullptr before launch.
    virtual LuvoWXAPI* weixin() const = 0;
    virtual SinaWeiboAuth* sinaweibo() const = 0;
    virtual TencentAuth* tencent() const = 0;

    // The phone-number entry screen of the account screens, for `smsType` (4 binds a phone).
    virtual ViewController* makeEnterPhoneNumViewController(int smsType) = 0;
    // The carrier data-plan screen (the hall's banner and the settings push it).
    virtual ViewController* makeUnicomOrderViewController() = 0;
    // The contest details screen of a contest.
    virtual ViewController* makeCompetitionDetailsViewController(int matchId) = 0;
    // The gift resource cache's local copy of `url`; `onComplete` hears the path (null when it
    // cannot be had) on the main thread.
    virtual void getFilePathAsync(const QString& url, std::function<void(const QString& path)> onComplete) = 0;

private:
    static LuvoWebEntryPoints*& installed()
    {
        static LuvoWebEntryPoints* current = nullptr;
        return current;
    }
};
