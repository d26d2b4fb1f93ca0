// A stand-in for the application delegate: state the test sets, and a list of the entry points a
// screen called, by name ("showLoginView", "enterVideoChatRoom 7", ...). Installed while it lives.
//
//   FakeEntryPoints app;
//   app.logined = false;
//   screen->isUserLogined();
//   EXPECT_THAT(app.calls, ElementsAre("showLoginView"));
#pragma once

#include "Luvo/Common/LuvoEntryPoints.h"
#include "platform/dispatch.h"
#include "platform/uikit/navigation_controller.h"

#include <QStringList>

#include <functional>
#include <optional>

class FakeEntryPoints : public LuvoEntryPoints {
public:
    FakeEntryPoints() { install(this); }
    // One nothing installs: handed to screens in their context (fake_screen_context.h).
    enum NotInstalled { kNotInstalled };
    explicit FakeEntryPoints(NotInstalled) {}
    ~FakeEntryPoints() override
    {
        if (shared() == this)
            install(nullptr);
    }

    bool logined = true;
    bool reviewing = false;
    bool firstRecharge = false;
    // What the first-recharge offer shows in the view it is given while `firstRecharge` holds (the
    // application's notice, for a test that looks at it); none: the offer is only recorded.
    std::function<void(QWidget* view)> firstRechargeOffer;
    // What the next autoLogin reports; nullopt: it never reports.
    std::optional<bool> autoLoginResult = true;
    QPointer<ViewController> room;
    QVariantMap roomExtra; // the extra of the latest enterVideoChatRoom
    QPointer<NavigationController> nav;
    QPointer<QWidget> window;
    QPointer<NavigationController> tabNav;
    std::shared_ptr<MeInfo> me;
    QStringList calls;

    bool isUserLogined() const override { return logined; }
    bool isReviewing() const override { return reviewing; }
    NavigationController* navController() const override { return nav; }
    void setNavController(NavigationController* navController) override { nav = navController; }
    ViewController* roomViewController() const override { return room; }
    QWidget* windowView() const override { return window; }
    std::shared_ptr<MeInfo> userDetailInfo() const override { return me; }
    NavigationController* selectedTabNavController() const override { return tabNav; }

    void enterVideoChatRoomWithExtraInfo(int roomId, const QVariantMap& extra) override
    {
        calls << QStringLiteral("enterVideoChatRoom %1").arg(roomId);
        roomExtra = extra;
    }
    void enterGroupChatView(const std::shared_ptr<LuvoXMPPGroupObject>&) override { calls << "enterGroupChatView"; }
    void gotoHome() override { calls << "gotoHome"; }
    void showLoginView() override { calls << "showLoginView"; }
    void showRegisterView() override { calls << "showRegisterView"; }
    void showRechargeView() override { calls << "showRechargeView"; }
    void onUserLogout() override
    {
        calls << "onUserLogout";
        logined = false;
    }
    void roomWillLeave() override { calls << "roomWillLeave"; }
    void autoLogin(QObject* owner, std::function<void(bool)> completed) override
    {
        calls << "autoLogin";
        if (autoLoginResult) {
            QPointer<QObject> guard(owner);
            Dispatch::main([guard, completed, result = *autoLoginResult] {
                if (guard)
                    completed(result);
            });
        }
    }
    void updateDiscoverCount() override { calls << "updateDiscoverCount"; }
    void updateMsgCount() override { calls << "updateMsgCount"; }
    bool showFirstRechargeOfferIfNeeded(QWidget* view) override
    {
        if (firstRecharge) {
            calls << "showFirstRechargeView";
            if (firstRechargeOffer)
                firstRechargeOffer(view);
        }
        return firstRecharge;
    }

    // The doors: recorded by name and arguments; the make... doors answer no screen.
    void showNameCard(int userId) override { calls << QStringLiteral("showNameCard %1").arg(userId); }
    ViewController* makeGroupDetailViewController(int groupId) override
    {
        return made(QStringLiteral("makeGroupDetailViewController %1").arg(groupId));
    }
    ViewController* makeMyGroupViewController() override { return made("makeMyGroupViewController"); }
    ViewController* makeNewsDetailViewController(int newsId, bool focus) override
    {
        return made(QStringLiteral("makeNewsDetailViewController %1 %2").arg(newsId).arg(focus));
    }
    ViewController* makeUserNewsViewController(int userId, const QString& nickname) override
    {
        return made(QStringLiteral("makeUserNewsViewController %1 %2").arg(userId).arg(nickname));
    }
    ViewController* makeHotShotsViewController(const QVariantMap& category) override
    {
        return made(QStringLiteral("makeHotShotsViewController %1").arg(category.value("tagId").toInt()));
    }
    ViewController* makeRelatedNewsViewController() override { return made("makeRelatedNewsViewController"); }
    ViewController* makeMoreCategoriesViewController() override { return made("makeMoreCategoriesViewController"); }
    ViewController* makeFamilyListViewController() override { return made("makeFamilyListViewController"); }
    ViewController* makeFamilyDetailsViewController(int familyId) override
    {
        return made(QStringLiteral("makeFamilyDetailsViewController %1").arg(familyId));
    }
    ViewController* makeLookedHistoryViewController(int typeId, const QString& title) override
    {
        return made(QStringLiteral("makeLookedHistoryViewController %1 %2").arg(typeId).arg(title));
    }
    ViewController* makeSettingsViewController() override { return made("makeSettingsViewController"); }
    ViewController* makeTaskListViewController() override { return made("makeTaskListViewController"); }
    ViewController* makeRankingViewController() override { return made("makeRankingViewController"); }
    void showApplyView() override { calls << "showApplyView"; }
    void checkUpdate(bool silent) override { calls << QStringLiteral("checkUpdate %1").arg(silent); }
    void showSetPasswordView(const QRectF&, std::function<void()> set) override
    {
        calls << "showSetPasswordView";
        passwordSet = std::move(set);
    }
    // What the latest set-password dialog runs once the password is set.
    std::function<void()> passwordSet;

private:
    ViewController* made(const QString& call)
    {
        calls << call;
        return nullptr;
    }
};
