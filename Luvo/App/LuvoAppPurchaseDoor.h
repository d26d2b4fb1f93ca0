// The shell's purchase door (LuvoPurchaseEntryPoints): the two ends of a deposit (back to the
// screen that opened the recharge screen, or the Me tab refreshed, then the success message or the
// first-recharge reward), the open room's id and the task list's own prize collection. The
// delegate holds it and installs it; the screen context carries it. Main thread only.
#pragma once

#include "Luvo/Common/LuvoPurchaseEntryPoints.h"

class LuvoAppDelegate;
class QWidget;

class LuvoAppPurchaseDoor : public LuvoPurchaseEntryPoints {
public:
    explicit LuvoAppPurchaseDoor(LuvoAppDelegate& app) : app_(app) {}

    void onDepositCompleted(const QString& toast) override;
    void onIAPDepositCompleted(const QString& orderId) override;
    int openRoomId() const override;
    bool drawFirstChargeRewardOnTaskList() override;

private:
    // The first recharge's reward over `view`, else the message as a toast.
    static void showDepositMessage(QWidget* view, const QString& text);

    LuvoAppDelegate& app_;
};
