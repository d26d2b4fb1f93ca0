// What the account screens (login, registration, passwords) ask of the application beyond
// LuvoEntryPoints: the current user's record, the steps that follow a login (push, the Me tab,
// group chat, emoticons), the outside-platform login objects and the local store of remembered
// logins. The application delegate implements it and installs itself; tests install their own.
// Main thread only.
#pragma once

#include <memory>

class ManagedObjectContext;
class MeInfo;
class OtherPlatformAuth;
class ViewController;

class LuvoAccountEntryPoints {
public:
    // The outside-platform objects, in the order of their login buttons' tags (100 + index).
    enum OtherPlatform { kTencent = 0, kWeiXin = 1, kSinaWeibo = 2, kKuaiBo = 3, kKuaiWan = 4 };

    virtual ~LuvoAccountEntryPoints() = default;

    // The installed implementation, or nullptr.
    static LuvoAccountEntryPoints* shared() { return installed(); }
    // nullptr uninstalls.
    static void install(LuvoAccountEntryPoints* entryPoints) { installed() = entryPoints; }

    virtual std::shared_ptr<MeInfo> userDetailInfo() const = 0;
    virtual void setUserDetailInfo(std::shared_ptr<MeInfo> info) = 0;

    // After a login, in this order: push registration, the Me tab, (the counts of
    // LuvoEntryPoints,) group chat and the emoticon service.
    virtual void registerRemoteNotification() = 0;
    virtual void updateUserView() = 0;
    virtual void xmppLogin() = 0;
    virtual void emojManagerLogin() = 0;

    // nullptr before the launch step that makes them.
    virtual OtherPlatformAuth* otherPlatformAuth(OtherPlatform which) const = 0;
    // The store of remembered logins and viewed rooms; nullptr when it cannot be opened.
    virtual ManagedObjectContext* managedObjectContext() = 0;

    // Where a registration ends: the screen it was started from (nullptr: unknown), whether the
    // login screen is on the current stack (then the whole modal login flow goes), and the hall's
    // prompt of the new user's task reward.
    virtual ViewController* viewControllerBefore() const { return nullptr; }
    virtual bool isLoginViewShowing() const { return false; }
    virtual void showTaskRewardViewAfterRegistration() {}

private:
    static LuvoAccountEntryPoints*& installed()
    {
        static LuvoAccountEntryPoints* current = nullptr;
        return current;
    }
};
