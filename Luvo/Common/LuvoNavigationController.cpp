#include "Luvo/Common/LuvoNavigationController.h"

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
