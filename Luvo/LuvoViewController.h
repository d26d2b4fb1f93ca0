// The window's root after the splash: the tab controller with the live hall, discover, messages
// and me. It starts the automatic login of a stored user (or the guest path) when its view loads,
// and fades out the splash view the delegate hands over.
//
// This is the root's start-up face: the tabs themselves, their badges, guides and the timer come
// with the tab screens.
#pragma once

#include "Luvo/Login&Registration/AutoLoginDelegate.h"

#include "platform/uikit/view_controller.h"

#include <QPointer>

class LuvoViewController : public ViewController, public AutoLoginDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kSplashFadeMs = 1500;

    explicit LuvoViewController(QObject* parent = nullptr);

    // Lays `splash` over the root's view and fades it out; nullptr does nothing.
    void setSplashView(QWidget* splash);
    // Whether the automatic login has reported (or the guest path was taken).
    bool startupLoginEnded() const { return loginEnded_; }

    // The automatic login ended: a failure takes the logout path; then what a push or link asked
    // for while starting is opened.
    void autoLoginDidCompleted(bool success) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void startGuestPath();

    bool loginEnded_ = false;
};
