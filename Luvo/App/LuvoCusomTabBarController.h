// The root's tab bar: live hall, discover, messages and me, each tab a LuvoNavigationController
// around its screen. The messages tab opens only for a logged-in user; a guest's tap on it opens
// the login screen and the tab stays where it was.
#pragma once

#include "Luvo/Common/LuvoScreenContext.h"

#include "platform/uikit/tab_bar_controller.h"

class LuvoCusomTabBarController : public TabBarController, public TabBarControllerDelegate {
    Q_OBJECT
public:
    enum Tab { kTabHome = 0, kTabDiscover = 1, kTabMessages = 2, kTabMe = 3, kTabCount = 4 };
    static constexpr int kActionHomeTab = 87;
    static constexpr int kActionDiscoverTab = 88;

    explicit LuvoCusomTabBarController(QObject* parent = nullptr);

    // What the tab roots are handed as they are made (LuvoScreenContext.h); the installed doors
    // unless the shell sets it first.
    void setScreenContext(const LuvoScreenContext& context) { context_ = context; }
    const LuvoScreenContext& screenContext() const { return context_; }

    static TabBarItem*
    createTabBarItemWithTitleWithUnSelectedImageWithSelectedImageWithTag(const QString& title, const QString& image,
                                                                         const QString& selectedImage, int tag);

    bool tabBarControllerShouldSelectViewController(TabBarController* tabBarController,
                                                    ViewController* viewController) override;

protected:
    void viewDidLoad() override;

private:
    LuvoScreenContext context_ = LuvoScreenContext::installed();
};
