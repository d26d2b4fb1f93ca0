#include "platform/idle_timer.h"

#include "platform/diagnostics.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPointer>

#include <utility>

// Last: Xlib's macros (None, Status, Bool) would otherwise reach Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// The session bus as the environment names it now, on a connection of that address's own: a bus
// that comes (or changes) after the first look is still found.
QDBusConnection sessionBus()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return QDBusConnection(QString());
    return QDBusConnection::connectToBus(address, QStringLiteral("luvo-idle-timer ") + address);
}

Display* xDisplay()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// The X server's screen saver, suspended for this client (the server lifts it when the client
// goes). False where there is no X display (offscreen: nothing to keep awake) or no extension.
bool suspendXScreenSaver(bool suspend)
{
    Display* display = xDisplay();
    if (!display)
        return false;
    int event = 0, error = 0;
    if (!XScreenSaverQueryExtension(display, &event, &error)) {
        static bool told = false;
        if (!std::exchange(told, true))
            LUVO_LOG(QStringLiteral("the X server has no screen saver extension: the display may sleep"));
        return false;
    }
    XScreenSaverSuspend(display, suspend ? True : False);
    XFlush(display);
    return true;
}

class ScreenSaverHold : public QObject {
public:
    // Holds the screen saver off while `wanted`; lets it go when not. Asks once per change of what
    // is wanted: where nothing can hold it, the hold waits for the next change (a room opened, the
    // foreground regained) rather than asking again, which would keep a core busy for nothing.
    void want(bool wanted)
    {
        if (wanted == wanted_)
            return;
        wanted_ = wanted;
        if (hold_ == Hold::Asking)
            return; // the answer settles it
        if (wanted_)
            take();
        else
            release();
    }

private:
    enum class Hold { Released, Asking, OnBus, OnX, Unavailable };

    void take()
    {
        QDBusConnection bus = sessionBus();
        if (!bus.isConnected()) {
            takeOnX();
            return;
        }
        QDBusMessage inhibit = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
        inhibit << QGuiApplication::applicationName() << QStringLiteral("Playing video");
        hold_ = Hold::Asking;
        busName_ = bus.name();
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(inhibit), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            const QDBusPendingReply<uint> reply = *call;
            if (reply.isError()) {
                // No screen saver service on this session: the X server's own, where there is one.
                takeOnX();
            } else {
                cookie_ = reply.value();
                hold_ = Hold::OnBus;
            }
            if (!wanted_)
                release(); // let go while the question was out
        });
    }

    void takeOnX()
    {
        hold_ = suspendXScreenSaver(true) ? Hold::OnX : Hold::Unavailable;
        static bool told = false;
        if (hold_ == Hold::Unavailable && !std::exchange(told, true))
            LUVO_LOG(QStringLiteral("nothing on this desktop holds the screen saver off: the display may sleep"));
    }

    void release()
    {
        if (hold_ == Hold::OnBus) {
            QDBusMessage uninhibit =
                QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
            uninhibit << cookie_;
            QDBusConnection(busName_).send(uninhibit);
        } else if (hold_ == Hold::OnX) {
            suspendXScreenSaver(false);
        }
        hold_ = Hold::Released;
    }

    bool wanted_ = false;
    Hold hold_ = Hold::Released;
    uint cookie_ = 0;
    QString busName_;
};

bool disabled = false;
bool inForeground = true; // as the phone's application is when no window is watched
QPointer<ScreenSaverHold> hold;

void update()
{
    const bool wanted = disabled && inForeground;
    if (!hold) {
        if (!wanted)
            return;
        hold = new ScreenSaverHold;
        hold->setParent(QCoreApplication::instance()); // gone with the application
    }
    hold->want(wanted);
}

} // namespace

namespace IdleTimer {

void setDisabled(bool value)
{
    disabled = value;
    update();
}

bool isDisabled()
{
    return disabled;
}

void setApplicationInForeground(bool value)
{
    inForeground = value;
    update();
}

} // namespace IdleTimer
