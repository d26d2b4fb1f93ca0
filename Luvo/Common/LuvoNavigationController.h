// The navigation controller of every tab and of every modal stack. It keeps the swipe-back
// gesture from starting where a swipe would tear a screen half away: on the root screen and while
// a push is still running (the pushed screen enables the gesture again once it has appeared).
#pragma once

#include "platform/uikit/navigation_controller.h"

class LuvoNavigationController : public NavigationController,
                                 public NavigationControllerDelegate,
                                 public GestureRecognizerDelegate {
    Q_OBJECT
public:
    explicit LuvoNavigationController(ViewController* rootViewController = nullptr, QObject* parent = nullptr);

    // A pushed screen without a context gets the top screen's (LuvoScreenContext.h).
    void pushViewController(ViewController* controller, bool animated) override;

    // The screen shown last when it is not the root; nullptr on the root and during a push.
    ViewController* showViewController() const { return showViewController_; }

    void navigationControllerDidShowViewControllerAnimated(NavigationController* navigationController,
                                                           ViewController* viewController, bool animated) override;
    bool gestureRecognizerShouldBegin(GestureRecognizer* recognizer) override;

    // Rotation follows the top screen.
    bool shouldAutorotate() const override;
    Qt::ScreenOrientations supportedInterfaceOrientations() const override;

private:
    QPointer<ViewController> showViewController_;
};
