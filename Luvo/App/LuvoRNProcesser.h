// The push processor: binds the device token to the user (or guest) on the server, and routes a
// push payload to the screen it names. The delegate makes one at the main launch. Main thread,
// except the binding request, which runs on the global queue.
//
// Payload "type" (any case): "activity" opens "url" in the browser (http and https only),
// "private" leaves the open room, "launch" only opens the application, "immsg" opens the group
// "roomId" / "roomName", anything else the room "id" (1 or more) in mode "mode". A push that
// launched the application while a user is stored waits in the delegate's openRoomID / openGroup
// until the automatic login has ended.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QVariantMap>

class LuvoAppDelegate;

class LuvoRNProcesser : public QObject {
    Q_OBJECT
public:
    static constexpr char kDeviceTokenKey[] = "RNDeviceToken";
    static constexpr char kUserIdKey[] = "RNUserID";

    explicit LuvoRNProcesser(LuvoAppDelegate* appDelegate);

    // Binds when the user or the token differs from the last successful binding.
    void receiveDeviceToken(const QByteArray& token);
    // Binds unconditionally; the binding is remembered only once the server took it.
    void bindUserWithDeviceToken(int userId, const QByteArray& token);
    // `isLaunch` only for the payload that launched the application.
    void processRemoteNotificationIsLaunch(const QVariantMap& payload, bool isLaunch);

    // The token as the server knows it: lower-case hexadecimal, two characters a byte.
    static QString deviceTokenText(const QByteArray& token);

private:
    LuvoAppDelegate* appDelegate_;
};
