// The carrier's live data plan: shows the plan's state as the application's carrier record knows
// it, in the monthly or the day-package variant, and its one button opens the carrier's order,
// unsubscribe or number login page in the in-app web page. The plan is read again every time the
// screen shows, so coming back from a carrier page shows what the record then says.
// Main thread only.
#pragma once

#include "Luvo/Common/LuvoBaseViewController.h"

#include "platform/uikit/button.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"

#include <QPointer>

class LuvoUnicomOrderViewController : public LuvoBaseViewController, public ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr int kDayPackage = 1;

    explicit LuvoUnicomOrderViewController(QObject* parent = nullptr);

    // 1: the day package; anything else: the monthly plan.
    void setType(int type) { OrderType_ = type; }
    int OrderType() const { return OrderType_; }

    // The page the order button leads to for the current state, with its title; the number login
    // page while the number is unknown.
    struct CarrierPage {
        QString title;
        QString url;
    };
    CarrierPage orderPage() const;
    CarrierPage numberLoginPage() const;

    void SetOrderMode();
    void SetOrderDayMode();
    void SetCheckDayMode();
    void SetFailMode();
    void SetSubscribeMode();
    void SetUnsubscribeMode();
    void OrderClick(Button* sender);
    void ChangeNumb(QObject* sender);

    ScrollView* scrollview() const { return scrollview_; }
    QWidget* orderView() const { return orderView_; }
    QWidget* UnsubscribeView() const { return UnsubscribeView_; }
    QWidget* DeadlineView() const { return DeadlineView_; }
    Label* Deadline() const { return Deadline_; }
    QWidget* ruleView() const { return ruleView_; }
    QWidget* rule2View() const { return rule2View_; }
    Label* stateLabel() const { return stateLabel_; }
    Label* numbLabel() const { return numbLabel_; }
    Button* orderButton() const { return orderButton_; }

    void scrollViewDidEndDecelerating(ScrollView* scrollView) override {}

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void buildViews();
    void applyLayout(const QString& title, const QColor* titleColor, bool buyImage, qreal ruleTop, qreal orderTop,
                     bool showOrder, bool showDeadline, bool showUnsubscribe);
    void pushPage(const CarrierPage& page);

    int OrderType_ = 0;
    QPointer<ScrollView> scrollview_;
    QPointer<QWidget> orderView_;
    QPointer<QWidget> UnsubscribeView_;
    QPointer<QWidget> DeadlineView_;
    QPointer<Label> Deadline_;
    QPointer<QWidget> ruleView_;
    QPointer<QWidget> rule2View_;
    QPointer<Label> stateLabel_;
    QPointer<Label> numbLabel_;
    QPointer<Button> orderButton_;
};
