#include "Luvo/LoginRegistration/LuvoCouponView.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/LoginRegistration/LuvoAccountFormSource.h"

#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"
#include "platform/uikit/scroll_view.h"

#include <cmath>

namespace {

constexpr QRectF kRateFrame(9, 38, 180, 20);
constexpr QRectF kExpiryFrame(5, 66, 188, 14);

constexpr qreal kRateFontSize = 16;
constexpr qreal kExpiryFontSize = 12;
const QColor kExpiryText(172, 135, 72);

} // namespace

LuvoCouponView::LuvoCouponView() : source_(new LuvoAccountFormSource(this))
{}

LuvoCouponView::~LuvoCouponView()
{
    hideNoticeView();
}

void LuvoCouponView::setDelegate(LuvoCouponViewDelegate* delegate)
{
    delegate_ = delegate;
    delegateObject_ = dynamic_cast<QObject*>(delegate);
}

int LuvoCouponView::daysLeft(double msLeft)
{
    return int(std::ceil(msLeft / 1000 / 3600 / 24));
}

void LuvoCouponView::checkUserCoupon(QWidget* view)
{
    QPointer<QWidget> host(view);
    source_->requestCoupons([this, host](QList<std::shared_ptr<CouponInfo>> coupons) {
        if (coupons.isEmpty() || !host)
            return; // nothing to offer; failures stay silent too
        couponsArray_ = std::move(coupons);
        showNoticeViewTitleContentViewCancelButtonTitle(host, localizedString(QStringLiteral("Choose a coupon to use")),
                                                        createContentView(),
                                                        localizedString(QStringLiteral("Not Use Coupon")));
    });
}

QWidget* LuvoCouponView::createContentView()
{
    const int n = int(couponsArray_.size());
    const qreal contentHeight = kCouponPitch * n - 12;
    const qreal listHeight = n <= 3 ? contentHeight : kMaxListHeight;
    auto* container = new View({0, 0, 250, listHeight + 20});
    auto* list = new ScrollView({26, 0, 198, listHeight});
    list->setObjectName(QStringLiteral("couponList"));
    list->setContentSize({198, contentHeight});
    addSubview(container, list);
    for (int i = 0; i < n; ++i) {
        const CouponInfo& coupon = *couponsArray_.at(i);
        auto* button = Button::buttonWithType(Button::Type::Custom);
        button->setObjectName(QStringLiteral("coupon%1").arg(i));
        setViewFrame(button, {0, kCouponPitch * i, 198, kCouponHeight});
        button->setImageForState(Image::imageNamed(QStringLiteral("coupon_bg")));
        setViewTag(button, i);
        button->addTarget(this, [this](Button* sender) { onCouponBtnClicked(sender); });

        auto* rate = new Label(kRateFrame);
        rate->setObjectName(QStringLiteral("couponRate"));
        rate->setFont(systemFontOfSize(kRateFontSize));
        rate->setTextAlignment(Qt::AlignCenter);
        rate->setTextColor(LuvoPalette::kCouponText);
        rate->setText(luvo_tools_detail::localizedFormat("Coupon rate %d", {coupon.rate}));
        addSubview(button, rate);

        auto* expiry = new Label(kExpiryFrame);
        expiry->setObjectName(QStringLiteral("couponExpiry"));
        expiry->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        expiry->setFont(systemFontOfSize(kExpiryFontSize));
        expiry->setTextColor(expiresWithinADay(coupon.et) ? QColor(Qt::red) : kExpiryText);
        expiry->setText(luvo_tools_detail::localizedFormat("Duration:%dDays", {daysLeft(coupon.et)}));
        addSubview(button, expiry);
        addSubview(list, button);
    }
    return container;
}

void LuvoCouponView::showNoticeViewTitleContentViewCancelButtonTitle(QWidget* view, const QString& title,
                                                                     QWidget* contentView,
                                                                     const QString& cancelButtonTitle)
{
    hideNoticeView();
    noticeView_ = LuvoNoticeView::loadFromNib();
    noticeView_->setObjectName(QStringLiteral("couponNoticeView"));
    noticeView_->setSuperViewTitleContentViewCancelButtonTitleConfirmButtonTitleNoticeModeDelegate(
        view, title, contentView, cancelButtonTitle, QString(), 0, this);
    noticeView_->showNoticeView();
}

void LuvoCouponView::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}

void LuvoCouponView::onCouponBtnClicked(Button* sender)
{
    const int index = viewTag(sender);
    hideNoticeView();
    if (index < 0 || index >= couponsArray_.size())
        return;
    if (LuvoCouponViewDelegate* d = delegate())
        d->didSelectCoupon(couponsArray_.at(index));
}

void LuvoCouponView::clickedCancelButton()
{
    hideNoticeView();
}

void LuvoCouponView::clickedConfirmButton()
{
    hideNoticeView();
}
