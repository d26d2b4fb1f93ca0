#include "Luvo/Common/LuvoNavigationController.h"

#include "Luvo/Common/LuvoBaseViewController.h"

LuvoNavigationController::LuvoNavigationController(ViewController* rootViewController, QObject* parent)
    : NavigationController(rootViewController, parent)
{
    interactivePopGestureRecognizer()->setDelegate(this);
    setDelegate(this);
}

void LuvoNavigationController::pushViewController(ViewController* controller, bool animated)
{
    interactivePopGestureRecognizer()->setEnabled(false);
    showViewController_ = nullptr;
    // A screen pushed without a context gets the one of the screen it goes over.
    auto* pushed = qobject_cast<LuvoBaseViewController*>(controller);
    auto* top = qobject_cast<LuvoBaseViewController*>(topViewController());
    if (pushed && top && !pushed->hasContext() && top->hasContext())
        pushed->setContext(top->context());
    NavigationController::pushViewController(controller, animated);
}

void LuvoNavigationController::navigationControllerDidShowViewControllerAnimated(NavigationController*,
                                                                                 ViewController* viewController, bool)
{
    showViewController_ = viewControllers().size() == 1 ? nullptr : viewController;
}

bool LuvoNavigationController::gestureRecognizerShouldBegin(GestureRecognizer* recognizer)
{
    if (recognizer != interactivePopGestureRecognizer())
        return true;
    return showViewController_ && showViewController_ == topViewController();
}

bool LuvoNavigationController::shouldAutorotate() const
{
    ViewController* top = topViewController();
    return top ? top->shouldAutorotate() : false;
}

Qt::ScreenOrientations LuvoNavigationController::supportedInterfaceOrientations() const
{
    ViewController* top = topViewController();
    return top ? top->supportedInterfaceOrientations() : Qt::PortraitOrientation;
}
