// The HD viewer's controls: the two bars that a tap brings in and takes away (and that hide by
// themselves 5 s after the load), the video-type drop-down, the swipes (left: gift panel, right:
// short gift bar, down: compose bar), the first-use guide, the follow and live-start notice
// toggles, the carrier button, the gift panel's calls and the short gift bar.
#include "Luvo/HDRoom/HDVideoViewController.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LoginRegistration/LuvoUnicomOrderViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/RoomChannel/RoomFrames.h"

#include "platform/dispatch.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/progress.h"
#include "platform/user_defaults.h"

#include <QMouseEvent>

namespace {

constexpr qint64 kSlideMs = 250;
constexpr qreal kCountdownY = 22; // where the room places the ticket countdown
constexpr qint64 kFadeMs = 200;
constexpr qreal kShortBarWidth = 200;
constexpr qreal kShortBarHeight = 78;
constexpr qreal kShortGiftSide = 38;
const QString kArrowDown = QStringLiteral("room_Navigation-Bar_hd_arrow-down_icon");
const QString kArrowUp = QStringLiteral("room_Navigation-Bar_hd_arrow-up_icon");

// The gifts of the stored list, in its order.
QList<std::shared_ptr<GiftInfo>> getGiftInfoArray()
{
    QList<std::shared_ptr<GiftInfo>> gifts;
    for (const QVariant& entry : UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("giftArray"))) {
        auto gift = std::make_shared<GiftInfo>();
        setJSONObjectValue(entry.toMap(), *gift);
        gifts << gift;
    }
    return gifts;
}

} // namespace

// --- Bars -------------------------------------------------------------------------------------------

void HDVideoViewController::scheduleNavbar()
{
    navbarTask_.cancel();
    navbarTask_ = Clock::after(kBarsHideAfterMs, this, [this] { showHideNavbar(); });
}

void HDVideoViewController::cancelScheduledNavbar()
{
    navbarTask_.cancel();
}

void HDVideoViewController::showHideNavbar()
{
    cancelScheduledNavbar();
    bShowNavBar_ = !bShowNavBar_;
    showHideBottomBar(bShowNavBar_);
    if (navBarView_) {
        QPointer<QWidget> bar = navBarView_;
        const qreal y = bShowNavBar_ ? 0 : -viewFrame(bar).height();
        QPointer<TableView> table = downTableView_;
        QPointer<QWidget> down = downView_;
        ViewAnimation::animateWithDuration(
            kSlideMs,
            [bar, table, y] {
                const QRectF frame = viewFrame(bar);
                setViewFrame(bar, QRectF(frame.x(), y, frame.width(), frame.height()));
                if (table) {
                    const QRectF t = viewFrame(table);
                    setViewFrame(table, QRectF(t.x(), -t.height(), t.width(), t.height()));
                }
            },
            [table, down](bool) {
                setViewHidden(table, true);
                setViewHidden(down, true);
            });
    }
    placeCountdownLabel();
    updateUnicomButton();
    if (videoButton_) {
        videoButton_->setSelected(false);
        downImageView_->setImage(Image::imageNamed(kArrowDown));
    }
}

void HDVideoViewController::placeCountdownLabel()
{
    // The countdown's line runs right-aligned at y 22, where the bar's follow and live-start
    // notice buttons stand while the bar shows: then it waits just under the bar.
    LuvoCountdownLabel* label = countdownLabel();
    if (!label)
        return;
    const QRectF frame = viewFrame(label);
    const qreal y = bShowNavBar_ && navBarView_ ? viewFrame(navBarView_).height() : kCountdownY;
    setViewFrame(label, QRectF(frame.x(), y, frame.width(), frame.height()));
}

void HDVideoViewController::setNavBarVisiable(bool visible)
{
    if (visible != bShowNavBar_)
        showHideNavbar();
}

void HDVideoViewController::showHideBottomBar(bool show)
{
    if (!bottomBar_ || !subtitleView_)
        return;
    const QRectF frame = viewFrame(bottomBar_);
    const qreal height = viewFrame(subtitleView_).height();
    const qreal y = show ? height - frame.height() : height;
    if (frame.y() == y)
        return;
    QPointer<QWidget> bar = bottomBar_;
    ViewAnimation::animateWithDuration(
        kSlideMs, [bar, frame, y] { setViewFrame(bar, QRectF(frame.x(), y, frame.width(), frame.height())); });
}

void HDVideoViewController::onVideoBtnClicked()
{
    if (!videoButton_ || !downTableView_)
        return;
    QPointer<TableView> table = downTableView_;
    QPointer<QWidget> down = downView_;
    const QRectF t = viewFrame(table);
    if (videoButton_->isSelected()) {
        downImageView_->setImage(Image::imageNamed(kArrowDown));
        ViewAnimation::animateWithDuration(
            kSlideMs, [table, t] { setViewFrame(table, QRectF(t.x(), -t.height(), t.width(), t.height())); },
            [table, down](bool) {
                setViewHidden(table, true);
                setViewHidden(down, true);
            });
    } else {
        downImageView_->setImage(Image::imageNamed(kArrowUp));
        setViewHidden(down, false);
        bringSubviewToFront(view(), down);
        setViewHidden(table, false);
        ViewAnimation::animateWithDuration(
            kSlideMs, [table, t] { setViewFrame(table, QRectF(t.x(), 0, t.width(), t.height())); });
    }
    videoButton_->setSelected(!videoButton_->isSelected());
}

// --- Carrier button --------------------------------------------------------------------------------

void HDVideoViewController::updateUnicomButton()
{
    if (unicomBtn_)
        setViewHidden(unicomBtn_, !(styleCarrierPlanButton(unicomBtn_) && bShowNavBar_));
}

void HDVideoViewController::onUnicomBtnClicked()
{
    presentViewController(new LuvoUnicomOrderViewController, true);
}

// --- Touches and swipes ----------------------------------------------------------------------------

bool HDVideoViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (isViewLoaded() && watched == view() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        // The swipe watchers (installed after this filter) have seen the touch already.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            touchesBegan();
        event->accept();
        return true;
    }
    return LuvoBaseVideoViewController::eventFilter(watched, event);
}

void HDVideoViewController::touchesBegan()
{
    if (loadingView()) // shown while the room loads
        return;
    if (isComposing() && !bShowNavBar_)
        return;
    showHideNavbar();
    if (luvoGiftSelectPanel_ && !isViewHidden(luvoGiftSelectPanel_))
        luvoGiftSelectPanel_->animateToHide();
}

bool HDVideoViewController::giftPanelRechargeFlag() const
{
    LuvoEntryPoints* app = context().app;
    return context().isLoggedIn() || !(app && app->isReviewing());
}

void HDVideoViewController::handleLeftSwipGesture()
{
    if (!isComposeBarHide())
        return;
    if (isShortGiftBarShowing())
        shortGiftSendViewAnimateToHide();
    if (bShowNavBar_)
        showHideNavbar();
    if (luvoGiftSelectPanel_ && isViewHidden(luvoGiftSelectPanel_))
        luvoGiftSelectPanel_->animateToShow(giftPanelRechargeFlag());
}

void HDVideoViewController::handleRightSwipGesture()
{
    if (!isComposeBarHide())
        return;
    const bool panelWasHidden = luvoGiftSelectPanel_ && isViewHidden(luvoGiftSelectPanel_);
    if (luvoGiftSelectPanel_)
        luvoGiftSelectPanel_->animateToHide();
    if (!context().isLoggedIn()) {
        showToastView(localizedString(QStringLiteral("Not Login")));
        return;
    }
    if (!panelWasHidden)
        return; // the panel was open (or there is none yet): this swipe only closes it
    if (!shortSendGiftView_)
        createShortSendGiftView();
    shortGiftSendViewAnimateToShow();
}

void HDVideoViewController::handleDownSwipGesture()
{
    setNavBarVisiable(false);
    if (!context().isLoggedIn()) {
        showToastView(localizedString(QStringLiteral("Not Login")));
        return;
    }
    showHideComposeBarClearText(true, false);
    QPointer<TextField> field = tf_;
    Dispatch::main(this, [field] {
        if (field)
            field->becomeFirstResponder();
    });
}

// --- Guide -----------------------------------------------------------------------------------------

void HDVideoViewController::onBtnMaskonGuide()
{
    if (!guideView_)
        return;
    if (isViewHidden(swipeGuideImageView_) && !isViewHidden(modeGuideImageView_)) {
        setViewHidden(modeGuideImageView_, true);
        setViewHidden(swipeGuideImageView_, false);
        scheduleNavbar();
        return;
    }
    if (isViewHidden(modeGuideImageView_) && !isViewHidden(swipeGuideImageView_)) {
        delete guideView_.data();
        setViewHidden(btnMask_, true);
    }
}

// --- Follow and the live-start notice ---------------------------------------------------------------

void HDVideoViewController::setFollowed(bool followed)
{
    if (!toggleFollow_)
        return;
    toggleFollow_->setSelected(followed);
    const QString title = localizedString(followed ? QStringLiteral("已关注") : QStringLiteral("关注"));
    toggleFollow_->setTitleForState(title, ControlStateNormal);
    toggleFollow_->setTitleForState(title, ControlStateSelected);
}

void HDVideoViewController::setSubscribed(bool subscribed)
{
    if (!toggleSubscribe_)
        return;
    toggleSubscribe_->setSelected(subscribed);
    const QString title = localizedString(subscribed ? QStringLiteral("已订阅") : QStringLiteral("开播通知"));
    toggleSubscribe_->setTitleForState(title, ControlStateNormal);
    toggleSubscribe_->setTitleForState(title, ControlStateSelected);
}

void HDVideoViewController::showFollowState()
{
    const bool followed = roomState().followed;
    if (toggleFollow_ && toggleFollow_->isSelected() != followed)
        setFollowed(followed);
}

void HDVideoViewController::showSubscriptionState()
{
    const bool subscribed = roomState().subscribed;
    if (toggleSubscribe_ && toggleSubscribe_->isSelected() != subscribed)
        setSubscribed(subscribed);
}

void HDVideoViewController::onToggleFollow()
{
    cancelScheduledNavbar();
    if (!isUserLogined())
        return;
    // The toggle changes only when the result comes back in the room state.
    if (toggleFollow_->isSelected())
        unFollow();
    else
        follow(false);
}

void HDVideoViewController::onToggleSubscribe()
{
    cancelScheduledNavbar();
    if (!isUserLogined())
        return;
    if (toggleSubscribe_->isSelected())
        cancelOnlineNotification();
    else
        subscribeOnlineNotification();
}

// --- Gift panel --------------------------------------------------------------------------------------

void HDVideoViewController::onBtnGiftSend()
{
    if (bShowNavBar_)
        showHideNavbar();
    if (luvoGiftSelectPanel_)
        luvoGiftSelectPanel_->animateToShow(giftPanelRechargeFlag());
}

void HDVideoViewController::LuvoGiftSelectPanelSendGiftButtonClickedWithGiftIdAndGiftCount(LuvoGiftSelectPanel*,
                                                                                           int giftId, int giftCount)
{
    if (isUserLogined())
        sendMsg(RoomFrames::gift(roomID(), giftId, giftCount));
}

void HDVideoViewController::LuvoGiftSelectPanelDisPlayRechargeButtonClicked(LuvoGiftSelectPanel*)
{
    if (isUserLogined())
        showRechargeView();
}

void HDVideoViewController::LuvoGiftSelectPanelDisPlayWillExitFromMainView(LuvoGiftSelectPanel* panel)
{
    if (panel)
        panel->animateToHide();
}

// --- Short gift bar ------------------------------------------------------------------------------------

void HDVideoViewController::createShortSendGiftView()
{
    if (shortSendGiftView_)
        return;
    const QRectF screen = getNormalScreen();
    auto* bar = new View(QRectF((screen.width() - kShortBarWidth) / 2, (screen.height() - kShortBarHeight) / 2,
                                kShortBarWidth, kShortBarHeight));
    bar->setObjectName(QStringLiteral("shortSendGiftView"));
    auto* background = new View(QRectF(0, 0, kShortBarWidth, kShortBarHeight), bar);
    setViewBackgroundColor(background, Qt::black);
    ViewLayer::of(background)->setCornerRadius(10);
    setViewAlpha(background, 0.5);
    // The stored list's first gifts; a shorter list shows what it has.
    const QList<std::shared_ptr<GiftInfo>> gifts = getGiftInfoArray().mid(0, kShortGiftBarGifts);
    for (int i = 0; i < gifts.size(); ++i) {
        const std::shared_ptr<GiftInfo>& gift = gifts[i];
        auto* button = new Button(QRectF(i * 63 + 18, 20, kShortGiftSide, kShortGiftSide), bar);
        button->setObjectName(QStringLiteral("shortGift%1").arg(i));
        setViewTag(button, gift->giftId);
        auto* icon = new ImageView(QRectF(0, 0, kShortGiftSide, kShortGiftSide), button);
        setUserInteractionEnabled(icon, false);
        WebImage::setImageWithURL(icon, gift->iphoneIcon);
        const int giftId = gift->giftId;
        button->addTarget(this, [this, giftId](Button*) { actionForClickGift(giftId); });
    }
    addSubview(view(), bar);
    setViewHidden(bar, true);
    shortSendGiftView_ = bar;
}

bool HDVideoViewController::isShortGiftBarShowing() const
{
    return shortSendGiftView_ && !isViewHidden(shortSendGiftView_);
}

void HDVideoViewController::shortGiftSendViewAnimateToShow()
{
    if (!shortSendGiftView_)
        return;
    QPointer<QWidget> bar = shortSendGiftView_;
    bringSubviewToFront(view(), bar);
    setViewAlpha(bar, 0);
    setViewHidden(bar, false);
    QPointer<HDVideoViewController> self(this);
    ViewAnimation::animateWithDuration(
        kFadeMs, [bar] { setViewAlpha(bar, 1); },
        [self](bool) {
            if (self)
                self->checkClickAndAnimateToHide();
        });
}

void HDVideoViewController::checkClickAndAnimateToHide()
{
    giftPanelTimer_ =
        std::make_unique<Timer>(kShortGiftBarShowsMs, false, this, [this] { shortGiftSendViewAnimateToHide(); });
}

void HDVideoViewController::shortGiftSendViewAnimateToHide()
{
    if (!shortSendGiftView_)
        return;
    QPointer<QWidget> bar = shortSendGiftView_;
    setViewAlpha(bar, 1);
    ViewAnimation::animateWithDuration(
        kFadeMs, [bar] { setViewAlpha(bar, 0); },
        [bar](bool) {
            if (bar)
                setViewHidden(bar, true);
        });
}

void HDVideoViewController::actionForClickGift(int giftId)
{
    sendMsg(RoomFrames::gift(roomID(), giftId, 1));
    shortGiftSendViewAnimateToHide();
}
