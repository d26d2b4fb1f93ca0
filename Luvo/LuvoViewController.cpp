#include "Luvo/LuvoViewController.h"

#include "Luvo/Login&Registration/LuvoLoginViewController.h"
#include "Luvo/LuvoAppDelegate.h"

#include "platform/dispatch.h"
#include "platform/reachability.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/label.h"

LuvoViewController::LuvoViewController(QObject* parent) : ViewController(parent)
{}

void LuvoViewController::loadView()
{
    auto* root = new View;
    setViewFrame(root, Screen::bounds());
    ViewLayer::of(root)->setBackgroundColor(QColor(247, 247, 247));
    auto* label = new Label(root);
    label->setText(tr("Luvo"));
    label->setTextAlignment(Qt::AlignHCenter);
    setViewFrame(label, {0, 260, Screen::kWidth, 48});
    setView(root);
}

void LuvoViewController::viewDidLoad()
{
    LuvoAppDelegate* app = LuvoAppDelegate::shared();
    if (!app)
        return;
    // A stored user is logged in again; without a network the stored login stays for the next
    // start, and this run goes on as a guest.
    if (app->isUserLogined() && Reachability::isInternetReachable()) {
        auto* login = new LuvoLoginViewController(this);
        login->setDelegate(this);
        login->autoLogin();
        return;
    }
    startGuestPath();
}

void LuvoViewController::startGuestPath()
{
    loginEnded_ = true;
    Dispatch::global([] {
        if (LuvoAppDelegate* app = LuvoAppDelegate::shared()) {
            app->requestGuestUserId();
            app->uploadDeviceAndIPAInfo();
        }
    });
    if (LuvoAppDelegate* app = LuvoAppDelegate::shared())
        app->openPendingRoomOrGroup();
}

void LuvoViewController::autoLoginDidCompleted(bool success)
{
    loginEnded_ = true;
    LuvoAppDelegate* app = LuvoAppDelegate::shared();
    if (!app)
        return;
    if (!success)
        app->onUserLogout();
    Dispatch::global([] {
        if (LuvoAppDelegate* a = LuvoAppDelegate::shared())
            a->uploadDeviceAndIPAInfo();
    });
    app->openPendingRoomOrGroup();
}

void LuvoViewController::setSplashView(QWidget* splash)
{
    if (!splash)
        return;
    addSubview(view(), splash);
    setViewFrame(splash, Screen::bounds());
    QPointer<QWidget> fading = splash;
    ViewAnimation::animateWithDuration(
        kSplashFadeMs, [splash] { setViewAlpha(splash, 0); },
        [fading](bool) {
            if (fading)
                removeFromSuperview(fading);
        });
}
