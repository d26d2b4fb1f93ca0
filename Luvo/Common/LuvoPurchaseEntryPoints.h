// What the purchase manager, the recharge screen and the first-recharge offer ask of the
// application beyond LuvoEntryPoints: the two ends of a deposit, the open room's id (the order's
// referrer) and the task list's own prize collection. The shell's purchase door implements it,
// the delegate installs it and the screen context carries it; tests install their own. Main
// thread only.
#pragma once

#include <QString>

class LuvoPurchaseEntryPoints {
public:
    virtual ~LuvoPurchaseEntryPoints() = default;

    // The installed implementation, or nullptr.
    static LuvoPurchaseEntryPoints* shared() { return installed(); }
    // nullptr uninstalls.
    static void install(LuvoPurchaseEntryPoints* entryPoints) { installed() = entryPoints; }

    // The recharge screen's purchase went through: back to the screen that opened it, with the
    // success message (`toast` empty: the usual one).
    virtual void onDepositCompleted(const QString& toast) = 0;
    // A purchase confirmed with no recharge screen listening (e.g. one left from a former run).
    virtual void onIAPDepositCompleted(const QString& orderId) = 0;
    // The open room's id, 0 when no room is open.
    virtual int openRoomId() const = 0;
    // When the task list is the top screen it collects the first-recharge prize itself: answers
    // true after handing it over.
    virtual bool drawFirstChargeRewardOnTaskList() = 0;

private:
    static LuvoPurchaseEntryPoints*& installed()
    {
        static LuvoPurchaseEntryPoints* current = nullptr;
        return current;
    }
};
