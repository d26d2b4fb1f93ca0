// The push service stand-in: registration hands the application a device token, and pushes
// arrive as payload dictionaries. There is no push server here: tests (and tools) play the
// service's side with setDeviceToken and deliver.
//
//   PushNotifications::setReceiver(appDelegate);
//   PushNotifications::registerForRemoteNotificationTypes(kBadge | kSound | kAlert);
//   ... the receiver hears didRegisterForRemoteNotificationsWithDeviceToken on a later turn ...
//   PushNotifications::deliver({{"type", "immsg"}, {"roomId", 12}});   // a test's push
//
// Main thread only.
#pragma once

#include "platform/uikit/protocol.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

class RemoteNotificationReceiver : public Protocol {
public:
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& deviceToken) {}
    virtual void didFailToRegisterForRemoteNotificationsWithError(const QString& error) {}
    // A push while the application runs.
    virtual void didReceiveRemoteNotification(const QVariantMap& payload) {}
};

class PushNotifications {
public:
    static constexpr int kTypeBadge = 1;
    static constexpr int kTypeSound = 2;
    static constexpr int kTypeAlert = 4;

    // Held weakly when it is a QObject.
    static void setReceiver(RemoteNotificationReceiver* receiver);
    // Asks for pushes of `types`; the receiver hears of the token (or the failure) on the next turn
    // of the main loop.
    static void registerForRemoteNotificationTypes(int types);
    static int registeredTypes();
    static int registrationCount();

    // --- The service's side ---------------------------------------------------------------------
    // The token the next registrations hand out; an empty one makes them fail. By default a token
    // made from this machine's identity.
    static void setDeviceToken(const QByteArray& token);
    // A push arriving while the application runs.
    static void deliver(const QVariantMap& payload);
    // Tests: no receiver, nothing registered, the default token.
    static void reset();
};
