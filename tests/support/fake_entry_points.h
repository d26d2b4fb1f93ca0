// A stand-in for the application delegate: state the test sets, and a list of the entry points a
// screen called, by name ("showLoginView", "enterVideoChatRoom 7", ...). Installed while it lives.
//
//   FakeEntryPoints app;
//   app.logined = false;
//   screen->isUserLogined();
//   EXPECT_THAT(app.calls, ElementsAre("showLoginView"));
#pragma once

#include "Luvo/LuvoEntryPoints.h"
#include "platform/dispatch.h"
#include "platform/uikit/navigation_controller.h"

#include <QStringList>

#include <optional>

class FakeEntryPoints : public LuvoEntryPoints {
public:
    FakeEntryPoints() { install(this); }
    ~FakeEntryPoints() override { install(nullptr); }

    bool logined = true;
    bool reviewing = false;
    bool firstRecharge = false;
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
    bool showFirstRechargeOfferIfNeeded(QWidget*) override
    {
        if (firstRecharge)
            calls << "showFirstRechargeView";
        return firstRecharge;
    }
};
