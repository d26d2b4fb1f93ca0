/*
 * Keeps one process-wide record of the receiver, the requested types, the registration count and
 * an optional token. Registration updates that record at once and reports the outcome later
 * through the main queue, while a delivered push reaches the receiver within the call itself.
 */
#include "platform/push_notifications.h"

#include "platform/dispatch.h"

#include <QCryptographicHash>
#include <QSysInfo>

namespace {

struct State {
    WeakDelegate<RemoteNotificationReceiver> receiver;
    int types = 0;
    int registrations = 0;
    std::optional<QByteArray> token;
};

State& state()
{
    static State instance;
    return instance;
}

QByteArray defaultToken()
{
    return QCryptographicHash::hash("luvo-push:" + QSysInfo::machineUniqueId(), QCryptographicHash::Sha256);
}

} // namespace

void PushNotifications::setReceiver(RemoteNotificationReceiver* receiver)
{
    state().receiver = receiver;
}

void PushNotifications::registerForRemoteNotificationTypes(int types)
{
    state().types = types;
    ++state().registrations;
    // The token is fixed here, so changing it before the queued answer runs affects only later
    // registrations. A token set to empty still counts as set and does not fall back to the
    // default.
    const QByteArray token = state().token.value_or(defaultToken());
    Dispatch::main([token] {
        // Looked up when the answer runs: a receiver replaced meanwhile gets it, and a destroyed
        // or reset one gets nothing.
        RemoteNotificationReceiver* receiver = state().receiver.get();
        if (!receiver)
            return;
        if (token.isEmpty())
            receiver->didFailToRegisterForRemoteNotificationsWithError(QStringLiteral("no push service"));
        else
            receiver->didRegisterForRemoteNotificationsWithDeviceToken(token);
    });
}

int PushNotifications::registeredTypes()
{
    return state().types;
}

int PushNotifications::registrationCount()
{
    return state().registrations;
}

void PushNotifications::setDeviceToken(const QByteArray& token)
{
    state().token = token;
}

void PushNotifications::deliver(const QVariantMap& payload)
{
    if (RemoteNotificationReceiver* receiver = state().receiver.get())
        receiver->didReceiveRemoteNotification(payload);
}

void PushNotifications::reset()
{
    state() = State{};
}
