// The HD viewer's controls: the two bars that a tap brings in and takes away (and that hide by
// themselves 5 s after the load), the swipes (left: gift panel, right: short gift bar, down:
// compose bar), the first-use guide, the follow and live-start notice toggles' requests, the
// carrier button and the gift panel's calls.
#include "Luvo/HDRoom/HDVideoViewController.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LoginRegistration/LuvoUnicomOrderViewController.h"
#include "Luvo/RoomChannel/RoomFrames.h"

#include "platform/dispatch.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/progress.h"

#include <QMouseEvent>

namespace {

constexpr qint64 kSlideMs = 250;
constexpr qreal kCountdownY = 22; // where the room places the ticket countdown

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
    if (navBar_)
        navBar_->slide(bShowNavBar_);
    placeCountdownLabel();
}

void HDVideoViewController::placeCountdownLabel()
{
    // The countdown's line runs right-aligned at y 22, where the bar's follow and live-start
    // notice buttons stand while the bar shows: then it waits just under the bar.
    LuvoCountdownLabel* label = ticket().countdownLabel();
    if (!label)
        return;
    const QRectF frame = viewFrame(label);
    const qreal y = bShowNavBar_ && navBar_ ? viewFrame(navBar_->view()).height() : kCountdownY;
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

// --- Carrier button --------------------------------------------------------------------------------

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
    const LuvoScreenContext context = this->context();
    return context.isLoggedIn() || !context.isReviewing();
}

void HDVideoViewController::handleLeftSwipGesture()
{
    if (!isComposeBarHide())
        return;
    if (isShortGiftBarShowing())
        shortGiftBar_->hide();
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
    if (!shortGiftBar_)
        shortGiftBar_ =
            new HDShortGiftBar(view(), [this](int giftId) { sendMsg(RoomFrames::gift(roomID(), giftId, 1)); });
    shortGiftBar_->show();
}

void HDVideoViewController::handleDownSwipGesture()
{
    setNavBarVisiable(false);
    if (!context().isLoggedIn()) {
        showToastView(localizedString(QStringLiteral("Not Login")));
        return;
    }
    openComposeBar();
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

void HDVideoViewController::onToggleFollow()
{
    cancelScheduledNavbar();
    if (!isUserLogined())
        return;
    // The toggle changes only when the result comes back in the room state.
    if (navBar_->followToggle()->isSelected())
        unFollow();
    else
        follow(false);
}

void HDVideoViewController::onToggleSubscribe()
{
    cancelScheduledNavbar();
    if (!isUserLogined())
        return;
    if (navBar_->subscribeToggle()->isSelected())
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
