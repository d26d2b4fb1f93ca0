// The push processor: binds the device token to the user and routes push payloads to the screen
// they name. Made once, at the main launch. Main thread.
#pragma once

#include <QByteArray>
#include <QVariantMap>

class LuvoAppDelegate;

class LuvoRNProcesser {
public:
    explicit LuvoRNProcesser(LuvoAppDelegate* appDelegate) : appDelegate_(appDelegate) {}

    void receiveDeviceToken(const QByteArray& token) {}
    // Routes `payload`; `isLaunch` only for the payload that launched the application.
    void processRemoteNotificationIsLaunch(const QVariantMap& payload, bool isLaunch);

private:
    LuvoAppDelegate* appDelegate_;
};
