// What the desktop's window means for the phone's application states. On a phone, "resign
// active" is an interruption (a call, the control centre) and the background is the application
// out of sight. On a desktop, working in another window while the application plays is the normal
// case, so the keyboard focus alone changes nothing: the application is in the background while
// its window is minimised or hidden, the desktop hides the whole application, or the screen is
// locked; it resigns active just before and becomes active just after. The window's first showing
// is the launch's activation.
//
//   out of sight:  applicationWillResignActive, applicationDidEnterBackground
//   in sight again: applicationWillEnterForeground, applicationDidBecomeActive
//
// Main thread. The application object makes one for its window; tests make their own.
#pragma once

#include "platform/application_delegate.h"

#include <QObject>
#include <QPointer>

class QWidget;

enum class ApplicationState { Active, Inactive, Background };

class WindowActivity : public QObject {
    Q_OBJECT
public:
    // Watches `window` (shown, hidden, minimised, restored) and the desktop's word on the whole
    // application; tells `delegate` (held weakly). The newest activity alive is the one
    // applicationState() reads.
    WindowActivity(QWidget* window, ApplicationDelegate* delegate, QObject* parent = nullptr);
    ~WindowActivity() override;

    // The state of the application's window as the phone would say it; Active when nothing
    // watches a window (screens driven by tests).
    static ApplicationState applicationState();
    ApplicationState state() const { return state_; }

    // The session's screen lock (the desktop's screen saver when it says so).
    Q_SLOT void setScreenLocked(bool locked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update();

    QPointer<QWidget> window_;
    WeakDelegate<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive; // launching: not yet in sight
    bool applicationHidden_ = false;
    bool screenLocked_ = false;
    QPointer<WindowActivity> previous_;
};
