// What the platform tells the application about its life, and the keys of the launch options it
// hands over: the application object (application.h) launches the delegate and ends it, the
// window's activity (window_activity.h) tells it when it goes out of sight and comes back.
#pragma once

#include "platform/uikit/protocol.h"

#include <QVariantMap>

// Keys of the launch options handed to didFinishLaunchingWithOptions.
inline constexpr char kLaunchOptionsURLKey[] = "UIApplicationLaunchOptionsURLKey"; // a QUrl
inline constexpr char kLaunchOptionsRemoteNotificationKey[] =
    "UIApplicationLaunchOptionsRemoteNotificationKey"; // the push payload, a QVariantMap
// true: this launch shows no guides, nor counts them as seen (--skip-guides: tools that want the hall).
inline constexpr char kLaunchOptionsSkipGuidesKey[] = "LuvoLaunchOptionsSkipGuidesKey";

// Main thread. The window raises the activity events as WindowActivity maps them (shown,
// minimised or hidden, the screen locked; not the keyboard focus); the application object raises
// launch and termination; tests call them directly.
class ApplicationDelegate : public Protocol {
public:
    virtual bool applicationDidFinishLaunchingWithOptions(const QVariantMap& launchOptions) { return true; }
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillTerminate() {}
    virtual void applicationDidReceiveMemoryWarning() {}
};
