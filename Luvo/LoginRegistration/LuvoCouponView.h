// The coupon chooser of the recharge screen: fetches the user's coupons (through its data source)
// and, when there are any,
// offers them in a notice dialog, the one that expires first on top; a tap on a coupon reports it
// to the delegate, "Not Use Coupon" keeps the choice as it was. Main thread only.
#pragma once

#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/PWDTextField.h" // the dialog keeps a pointer to its password field
#include "platform/uikit/view.h"

#include <QObject>
#include <QPointer>

#include <memory>

class CouponInfo;
class LuvoAccountFormSource;
class Button;

class LuvoCouponViewDelegate {
public:
    virtual ~LuvoCouponViewDelegate() = default;
    virtual void didSelectCoupon(const std::shared_ptr<CouponInfo>& coupon) = 0;
};

class LuvoCouponView : public QObject, public LuvoNoticeViewDelegate {
    Q_OBJECT
public:
    static constexpr qreal kCouponHeight = 83;
    static constexpr qreal kCouponPitch = 95;
    static constexpr qreal kMaxListHeight = 273;

    LuvoCouponView();
    ~LuvoCouponView() override;

    // The delegate must be a QObject; it is forgotten when destroyed.
    void setDelegate(LuvoCouponViewDelegate* delegate);
    LuvoCouponViewDelegate* delegate() const { return delegateObject_ ? delegate_ : nullptr; }

    // Asks the server for the user's coupons and offers them over `view`.
    void checkUserCoupon(QWidget* view);
    // The list of the held coupons (coupon buttons tagged by index).
    QWidget* createContentView();
    void showNoticeViewTitleContentViewCancelButtonTitle(QWidget* view, const QString& title, QWidget* contentView,
                                                         const QString& cancelButtonTitle);
    void hideNoticeView();
    void onCouponBtnClicked(Button* sender);

    const QList<std::shared_ptr<CouponInfo>>& couponsArray() const { return couponsArray_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }

    // The expiry line of a coupon with `msLeft` of validity: whole days rounded up, red under a day.
    static int daysLeft(double msLeft);
    static bool expiresWithinADay(double msLeft) { return msLeft < 24.0 * 3600 * 1000; }

    void clickedCancelButton() override;
    void clickedConfirmButton() override;

private:
    LuvoAccountFormSource* source_; // a child: its request ends with the chooser
    QList<std::shared_ptr<CouponInfo>> couponsArray_;
    Retained<LuvoNoticeView> noticeView_;
    LuvoCouponViewDelegate* delegate_ = nullptr;
    QPointer<QObject> delegateObject_;
};
