#include "Luvo/App/LuvoCusomTabBarController.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoNavigationController.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/NameCard/LuvoMeViewController.h"
#include "Luvo/NewMain/home/LuvoDiscoverViewController.h"
#include "Luvo/NewMain/home/LuvoHomeViewController.h"
#include "Luvo/Setting/LuvoUserMessageListViewController.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/text_key.h"

LuvoCusomTabBarController::LuvoCusomTabBarController(QObject* parent) : TabBarController(parent)
{}

TabBarItem* LuvoCusomTabBarController::createTabBarItemWithTitleWithUnSelectedImageWithSelectedImageWithTag(
    const QString& title, const QString& image, const QString& selectedImage, int tag)
{
    return new TabBarItem(title, Image::imageNamed(image), Image::imageNamed(selectedImage), tag);
}

void LuvoCusomTabBarController::viewDidLoad()
{
    TabBarController::viewDidLoad();
    setDelegate(this);

    struct TabSpec {
        ViewController* screen;
        const char* title;
        const char* image;
        const char* selectedImage;
    };
    const TabSpec tabs[kTabCount] = {
        {new LuvoHomeViewController, textKey("直播"), "live_unselected", "live_selected"},
        {new LuvoDiscoverViewController, textKey("Discover"), "find_unselected", "find_selected"},
        {new LuvoUserMessageListViewController, textKey("消息"), "message_unselected", "message_selected"},
        {new LuvoMeViewController, textKey("Me"), "me_unselected", "me_selected"},
    };
    std::vector<ViewController*> controllers;
    for (int i = 0; i < kTabCount; ++i) {
        static_cast<LuvoBaseViewController*>(tabs[i].screen)->setContext(context_);
        auto* nav = new LuvoNavigationController(tabs[i].screen);
        nav->setTabBarItem(createTabBarItemWithTitleWithUnSelectedImageWithSelectedImageWithTag(
            localizedString(QString::fromUtf8(tabs[i].title)), QString::fromUtf8(tabs[i].image),
            QString::fromUtf8(tabs[i].selectedImage), i));
        controllers.push_back(nav);
    }
    setViewControllers(controllers);

    TabBar* bar = tabBar();
    bar->setSelectionIndicatorImage(Image::create(QImage()));
    bar->setBackgroundImage(Image::imageNamed(QStringLiteral("tabBar_bg")));
    bar->setSelectedImageTintColor(LuvoPalette::kAccent);
    TabBarItem::setAppearanceTitleColor(LuvoPalette::kDimText, false);
    TabBarItem::setAppearanceTitleColor(LuvoPalette::kAccent, true);
}

bool LuvoCusomTabBarController::tabBarControllerShouldSelectViewController(TabBarController*,
                                                                           ViewController* viewController)
{
    // Spinning loading views restart their animation on this.
    NotificationCenter::defaultCenter().post(kApplicationBecomeActive);
    switch (viewController->tabBarItem()->tag()) {
    case kTabHome: LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionHomeTab, this); return true;
    case kTabDiscover:
        LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionDiscoverTab, this);
        return true;
    case kTabMessages: {
        LuvoEntryPoints* app = LuvoEntryPoints::shared();
        if (app && app->isUserLogined())
            return true;
        if (app)
            app->showLoginView();
        return false;
    }
    default: return true;
    }
}
