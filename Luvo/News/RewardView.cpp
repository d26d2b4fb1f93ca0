#include "Luvo/News/RewardView.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <cstdlib>

namespace {

constexpr QRectF kScreenFrame(0, 0, 320, 568);
constexpr QRectF kInfo1LabelFrame(15, 12, 150, 30);
constexpr qreal kInfo1LabelFontSize = 15;
const QColor kInfo1LabelText(240, 80, 120);
constexpr QRectF kInfo2LabelFrame(165, 12, 140, 30);
constexpr qreal kInfo2LabelFontSize = 14;
const QColor kConfirmButtonTitle(40, 120, 230);
constexpr QRectF kAnimationButtonFrame(0, 0, 120, 40);
constexpr qreal kAnimationButtonTitleFontSize = 30;
constexpr QRectF kPickerRowFrame(0, 0, 320, 30);
constexpr QRectF kIconFrame(58, 8, 18, 14);
constexpr QRectF kCountFrame(80, 0, 100, 30);
constexpr qreal kCountFontSize = 15;
constexpr QRectF kTextFrame(180, 0, 140, 30);
constexpr qreal kTextFontSize = 17;

QPointer<RewardView>& shownLast()
{
    static QPointer<RewardView> panel;
    return panel;
}

} // namespace

RewardView::RewardView() : View(kScreenFrame)
{
    setObjectName(QStringLiteral("rewardView"));
    rewards_ = new LuvoRewardDataSource(this);
    btnMask_ = new Button(viewBounds(this), this);
    btnMask_->setObjectName(QStringLiteral("btnMask"));
    setViewBackgroundColor(btnMask_, LuvoPalette::kSoftOverlay);
    btnMask_->addTarget(this, [this](Button*) { onBtnMask(); });
    pannel_ = new View(QRectF(0, 568, 320, kSheetHeight), this);
    pannel_->setObjectName(QStringLiteral("pannel"));
    setViewBackgroundColor(pannel_, Qt::white);
    lblInfo1_ = new Label(kInfo1LabelFrame, pannel_);
    lblInfo1_->setObjectName(QStringLiteral("lblInfo1"));
    lblInfo1_->setFont(systemFontOfSize(kInfo1LabelFontSize));
    lblInfo1_->setTextColor(kInfo1LabelText);
    lblInfo2_ = new Label(kInfo2LabelFrame, pannel_);
    lblInfo2_->setObjectName(QStringLiteral("lblInfo2"));
    lblInfo2_->setFont(systemFontOfSize(kInfo2LabelFontSize));
    lblInfo2_->setTextColor(LuvoPalette::kDescriptionText);
    lblInfo2_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnConfirm_ = new Button(QRectF(20, kPickerTop + kPickerHeight + 8, 280, 40), pannel_);
    btnConfirm_->setObjectName(QStringLiteral("btnConfirm"));
    btnConfirm_->setTitleColorForState(kConfirmButtonTitle);
    btnConfirm_->setTitleColorForState(LuvoPalette::kLightText, ControlStateDisabled);
    btnConfirm_->addTarget(this, [this](Button*) { onBtnConfirmReward(); });
    btnAnimation_ = new Button(kAnimationButtonFrame, this);
    btnAnimation_->setObjectName(QStringLiteral("btnAnimation"));
    btnAnimation_->setTitleFont(systemFontOfSize(kAnimationButtonTitleFontSize));
    btnAnimation_->setTitleColorForState(LuvoPalette::kReward, ControlStateDisabled);
    btnAnimation_->setEnabled(false);
    setViewHidden(btnAnimation_, true);
    setViewHidden(this, true);
}

RewardView::~RewardView() = default;

bool RewardView::isRewardViewRunning()
{
    return !shownLast().isNull();
}

void RewardView::openOver(ViewController* top, int newsId)
{
    auto* screen = qobject_cast<LuvoBaseViewController*>(top);
    if (!screen || !screen->view())
        return;
    auto* panel = new RewardView;
    addSubview(screen->view(), panel);
    panel->showInParent(screen, newsId);
}

int RewardView::sizeIndexForRow(int row, int sizeCount)
{
    return std::abs(row + 1 - sizeCount);
}

int RewardView::countAt(int index) const
{
    return index >= 0 && index < pickerItems_.size() ? pickerItems_.at(index).count : 0;
}

void RewardView::showInParent(LuvoBaseViewController* parent, int newsId)
{
    shownLast() = this;
    mNewsId_ = newsId;
    parent_ = parent;
    bIsAnimating_ = false;
    pickerIndex_ = 0;
    pickerItems_.clear();
    const std::shared_ptr<MeInfo> me = parent ? parent->context().user() : nullptr;
    lblInfo2_->setText(
        luvo_tools_detail::localizedFormat("余额:%@秀币", {LuvoTools::formatDecimalStyleNumber(me ? me->money : 0)}));
    btnConfirm_->setTitleForState(localizedString(QStringLiteral("捧场")));
    ViewLayer::of(btnConfirm_)->setCornerRadius(6);
    ViewLayer::of(btnConfirm_)->setBorderWidth(1);
    ViewLayer::of(btnConfirm_)->setBorderColor(kConfirmButtonTitle);
    setViewHidden(btnAnimation_, true);
    if (parent && parent->view())
        setViewFrame(this, QRectF(QPointF(0, 0), viewBounds(parent->view()).size()));
    setViewFrame(btnMask_, viewBounds(this));
    setViewFrame(pannel_, QRectF(0, viewBounds(this).height(), 320, kSheetHeight));
    requestRewardPrompts();
}

void RewardView::requestRewardPrompts()
{
    if (!LuvoTools::checkNetworkConnection()) {
        removeFromSuperview(this);
        return;
    }
    if (parent_)
        parent_->showLoadingView(localizedString(QStringLiteral("正在加载...")));
    rewards_->loadSizes([this](const LuvoRewardDataSource::Sizes& sizes) {
        if (parent_)
            parent_->hideLoadingView();
        pickerItems_ = sizes.sizes;
        rewardCost_ = sizes.cost;
        pannelShow();
    });
}

void RewardView::updatePrice()
{
    lblInfo1_->setText(luvo_tools_detail::localizedFormat("捧场:%d秀币", {rewardCost_ * countAt(pickerIndex_)}));
}

void RewardView::pannelShow()
{
    updatePrice();
    auto* container = new View(QRectF(0, kPickerTop, 320, kPickerHeight), pannel_);
    plainPicker_ = new PlainPickerView(QRectF(0, 0, 320, kPickerHeight), container);
    plainPicker_->setObjectName(QStringLiteral("plainPicker"));
    plainPicker_->setDataSource(this);
    plainPicker_->setDelegate(this);
    plainPicker_->showAtIndex(int(pickerItems_.size()) - 1);
    setViewHidden(this, false);
    bIsAnimating_ = true;
    const qreal height = viewBounds(this).height();
    QPointer<RewardView> self(this);
    ViewAnimation::animateWithDuration(
        200, [this, height] { setViewFrame(pannel_, QRectF(0, height - kSheetHeight, 320, kSheetHeight)); },
        [self](bool) {
            if (self)
                self->bIsAnimating_ = false;
        });
}

void RewardView::pannelHide()
{
    bIsAnimating_ = true;
    const qreal height = viewBounds(this).height();
    QPointer<RewardView> self(this);
    ViewAnimation::animateWithDuration(
        300, [this, height] { setViewFrame(pannel_, QRectF(0, height, 320, kSheetHeight)); },
        [self](bool) {
            if (!self)
                return;
            self->bIsAnimating_ = false;
            removeFromSuperview(self);
        });
}

void RewardView::onBtnMask()
{
    if (!bIsAnimating_)
        pannelHide();
}

int RewardView::pickerViewNumberOfRowsInComponent(PlainPickerView*, int)
{
    return pickerItems_.isEmpty() ? 0 : int(2 * pickerItems_.size() - 1);
}

QString RewardView::pickerViewTitleForRowForComponent(PlainPickerView*, int row, int)
{
    return QStringLiteral("x%1").arg(countAt(sizeIndexForRow(row, int(pickerItems_.size()))));
}

QWidget* RewardView::pickerViewViewForRowForComponent(PlainPickerView*, int row, int)
{
    const LuvoRewardDataSource::Size size = pickerItems_.value(sizeIndexForRow(row, int(pickerItems_.size())));
    auto* view = new View(kPickerRowFrame);
    auto* icon = new ImageView(kIconFrame, view);
    icon->setImage(Image::imageNamed(QStringLiteral("news_can_reward")));
    auto* count = new Label(kCountFrame, view);
    count->setFont(systemFontOfSize(kCountFontSize));
    count->setTextColor(LuvoPalette::kReward);
    count->setText(QStringLiteral("x%1").arg(size.count));
    auto* text = new Label(kTextFrame, view);
    text->setFont(systemFontOfSize(kTextFontSize));
    text->setText(size.text);
    return view;
}

void RewardView::pickerViewDidSelectRowInComponent(PlainPickerView*, int row, int)
{
    pickerIndex_ = sizeIndexForRow(row, int(pickerItems_.size()));
    updatePrice();
}

void RewardView::onBtnConfirmReward()
{
    btnConfirm_->setEnabled(false); // one payment per panel
    if (!LuvoTools::checkNetworkConnection()) {
        removeFromSuperview(this);
        return;
    }
    if (parent_)
        parent_->showLoadingView(QString());
    const int paid = countAt(pickerIndex_);
    rewards_->pay(mNewsId_, paid, [this, paid](const LuvoRewardDataSource::Payment& payment) {
        if (parent_)
            parent_->hideLoadingView();
        switch (payment.outcome) {
        case LuvoRewardDataSource::Outcome::Paid: {
            if (const std::shared_ptr<MeInfo> me = parent_ ? parent_->context().user() : nullptr)
                me->money = payment.balance;
            successAnimation(QStringLiteral("x%1").arg(paid), {{QStringLiteral("newsId"), mNewsId_},
                                                               {QStringLiteral("rewardCount"), payment.rewardCount},
                                                               {QStringLiteral("commentCount"), payment.commentCount}});
            break;
        }
        case LuvoRewardDataSource::Outcome::NotEnoughMoney:
            if (parent_)
                parent_->recharge();
            removeFromSuperview(this);
            break;
        case LuvoRewardDataSource::Outcome::Refused:
            if (parent_)
                parent_->showToastView(localizedString(QStringLiteral("捧场失败")));
            pannelHide();
            break;
        }
    });
}

void RewardView::successAnimation(const QString& text, const QVariantMap& notification)
{
    const QPointF centre = viewFrame(btnConfirm_).center() + viewFrame(pannel_).topLeft();
    setViewCenter(btnAnimation_, centre);
    btnAnimation_->setTitleForState(text, ControlStateDisabled);
    setViewAlpha(btnAnimation_, 0);
    setViewHidden(btnAnimation_, false);
    bIsAnimating_ = true;
    const QPointF target(centre.x(), (viewBounds(this).height() - kSheetHeight) / 2);
    QPointer<RewardView> self(this);
    ViewAnimation::animateWithDuration(
        1000,
        [this, target] {
            setViewAlpha(btnAnimation_, 1);
            setViewCenter(btnAnimation_, target);
        },
        [self, notification](bool) {
            if (!self)
                return;
            self->bIsAnimating_ = false;
            self->pannelHide();
            NotificationCenter::defaultCenter().post(kUserNewsUpdatedNotification, notification);
        });
}
