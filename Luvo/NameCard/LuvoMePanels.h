// The Me tab's strip under its header picture: the task panel (the hopping task icon, "任务" and a
// line under it) and the recharge panel ("充值", its line and the balance), a hairline between
// them. It draws one record and reports a tap on either panel; during a store review both panels
// and the hairline go.
//
//   panels_ = new LuvoMePanels(QRectF(0, 176, 320, 60));
//   panels_->onTask = [this] { ... };
//   panels_->showBalance({rechargeLine, amount});
//
// Main thread only.
#pragma once

#include "platform/uikit/view.h"

#include <QString>

#include <functional>

class JyTaskIcon;
class Label;

// What the recharge panel says.
struct LuvoMeBalanceLook {
    QString rechargeLine; // under "充值"
    QString amount;       // the balance beside it; empty when logged out
};

class LuvoMePanels : public View {
    Q_OBJECT
public:
    explicit LuvoMePanels(const QRectF& frame);

    void showBalance(const LuvoMeBalanceLook& look);
    // The line under "任务".
    void setTaskLine(const QString& text);
    void setReviewing(bool reviewing);

    std::function<void()> onTask, onRecharge;

    View* taskPannel() const { return taskPannel_; }
    Label* taskContent() const { return taskContent_; }
    JyTaskIcon* taskIcon() const { return taskIcon_; }
    View* imgDashLine() const { return imgDashLine_; }
    View* rechargePannel() const { return rechargePannel_; }
    Label* rechargeContent() const { return rechargeContent_; }
    Label* lblAmount() const { return lblAmount_; }

private:
    View* taskPannel_ = nullptr;
    Label* taskContent_ = nullptr;
    JyTaskIcon* taskIcon_ = nullptr;
    View* imgDashLine_ = nullptr;
    View* rechargePannel_ = nullptr;
    Label* rechargeContent_ = nullptr;
    Label* lblAmount_ = nullptr;
};
