// The window's root after the splash: the four tabs (LuvoCusomTabBarController) and what runs
// behind them:
//  - at start, the automatic login of a stored user, or the guest path;
//  - the first-run guides (the app guide's pages, then the newcomer guide's three steps);
//  - the badges of the discover and messages tabs;
//  - a repeating 10 s timer while the root shows: for a logged-in user each tick fetches the
//    newest group messages (unless the messages tab shows) and every 18th tick asks for the
//    message and discover counts (each unless its own tab shows);
//  - the fade-out of the splash view the delegate hands over.
// Main thread.
#pragma once

#include "Luvo/App/LuvoCusomTabBarController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPManager.h"
#include "Luvo/LoginRegistration/AutoLoginDelegate.h"
#include "platform/clock.h"
#include "platform/uikit/scroll_view.h"

#include <QPointer>

#include <memory>

class Button;
class ImageView;
class LuvoXMPPManager;

class LuvoViewController : public LuvoCusomTabBarController, public AutoLoginDelegate, public ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kTimerIntervalMs = 10'000;
    static constexpr int kTicksPerCountRefresh = 18;
    static constexpr qint64 kSplashFadeMs = 1500;
    static constexpr qreal kSplashEndScale = 1.8;
    static constexpr qint64 kGuidingAfterMs = 10'000;
    static constexpr int kBadgeAnchorTag = 300;

    explicit LuvoViewController(QObject* parent = nullptr);
    ~LuvoViewController() override;

    // Lays `splash` over the root's view, fades and grows it away and removes it; nullptr: nothing.
    void setSplashView(QWidget* splash);
    // Whether the automatic login has reported (or the guest path was taken).
    bool startupLoginEnded() const { return loginEnded_; }
    // True while a guide shows and for 10 s after the last one ended.
    bool isGuiding() const { return isGuiding_; }
    // This launch goes straight to the hall (tools that want the first screen, --skip-guides): the
    // guides are neither shown nor counted as seen, so a newcomer's next launch still shows them.
    // Before the view loads.
    void setSkipsGuides(bool skips) { skipsGuides_ = skips; }

    void startTimer();
    void stopTimer();
    void timerFired();
    int timerCounter() const { return timerCounter_; }

    void updateMsgCount();
    void updateDiscoverCount();
    void updateTabBarMessageBadge();
    void updateTabBarFindBadge();
    // Tab `index`'s badge anchor, made on first use.
    QWidget* createBadgeView(int index);

    void autoLoginDidCompleted(bool success) override;
    // Group chat: logged in, and the newest message of each group (their unread counts).
    void xmppManagerDidLogin();
    void xmppManagerDidFetchMostRecentMsg(const QList<std::shared_ptr<LuvoXMPPGroupMostRecentMessageObject>>& groups);

    void showAppGuide();
    void showNewerGuide();
    void onBtnMaskAppGuide();
    void onBtnMaskNewerGuide();
    void resetIsGuiding() { isGuiding_ = false; }
    void scrollViewDidScroll(ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(ScrollView* scrollView) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void startGuestPath();
    void uploadDeviceAndIPAInfo();

    std::unique_ptr<Timer> timer_;
    int timerCounter_ = 0;
    bool loginEnded_ = false;
    bool isGuiding_ = false;
    bool skipsGuides_ = false;
    QPointer<ScrollView> scrollViewAppGuide_;
    QPointer<QWidget> pageCtrlAppGuide_;
    QPointer<ImageView> imgViewNewerGuide_;
    QPointer<Button> btnMaskNewerGuide_;
    int newerGuideIndex_ = 0;
    TaskHandle guidingReset_;
};
