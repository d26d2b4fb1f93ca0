/*
 * Turns window events, the application's hidden or suspended state and the screen lock into the
 * delegate's foreground and background calls. Each of these sources ends in update(), which works
 * out whether the window is in sight and makes a transition only when that disagrees with state_.
 * Activities stack up through current and previous_, and the idle timer follows the one on top.
 */
#include "platform/window_activity.h"

#include "platform/idle_timer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace {

QPointer<WindowActivity> current;

void tellIdleTimer()
{
    IdleTimer::setApplicationInForeground(WindowActivity::applicationState() != ApplicationState::Background);
}

} // namespace

WindowActivity::WindowActivity(QWidget* window, ApplicationDelegate* delegate, QObject* parent)
    : QObject(parent), window_(window), delegate_(delegate), previous_(current)
{
    current = this;
    if (window)
        window->installEventFilter(this);
    // Active and inactive only follow the keyboard focus, which stays out of it. Platforms that
    // hide or suspend the whole application say so here.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            applicationHidden_ = state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
            update();
        });
    }
    update();
    // update() may have changed nothing, yet current is a new object, so the timer needs its state
    // even then.
    tellIdleTimer();
}

WindowActivity::~WindowActivity()
{
    // An older activity destroyed first leaves current alone, and the newer one's previous_ then
    // clears itself.
    if (current == this) {
        current = previous_;
        tellIdleTimer();
    }
}

ApplicationState WindowActivity::applicationState()
{
    return current ? current->state() : ApplicationState::Active;
}

void WindowActivity::setScreenLocked(bool locked)
{
    screenLocked_ = locked;
    update();
}

bool WindowActivity::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange: update(); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowActivity::update()
{
    const bool inSight =
        window_ && window_->isVisible() && !window_->isMinimized() && !applicationHidden_ && !screenLocked_;
    ApplicationDelegate* d = delegate_.get();
    if (inSight && state_ != ApplicationState::Active) {
        // Only a return from Background announces the foreground; the first showing starts from
        // Inactive and goes straight to applicationDidBecomeActive.
        const bool fromBackground = state_ == ApplicationState::Background;
        state_ = ApplicationState::Inactive;
        if (fromBackground && d)
            d->applicationWillEnterForeground();
        state_ = ApplicationState::Active;
        tellIdleTimer();
        if (d)
            d->applicationDidBecomeActive();
    } else if (!inSight && state_ == ApplicationState::Active) {
        // state_ moves before the call, so a delegate that reads state() inside
        // applicationWillResignActive gets Inactive.
        state_ = ApplicationState::Inactive;
        if (d)
            d->applicationWillResignActive();
        state_ = ApplicationState::Background;
        tellIdleTimer();
        if (d)
            d->applicationDidEnterBackground();
    }
}
