// The room's header and bottom panel as each role sees them: the own room's and a viewer's
// buttons, the layout of a room in HD mode, the bar that hides itself and comes back on a tap (the
// carrier button, the video-type drop-down and the seats strip move with it), the follow and
// live-notice looks, the host's name, the private badge and the one-time usage notices.
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/Common/JyMagicPannel.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "Luvo/Room/RoomVideoTypeMenu.h"
#include "Luvo/RoomActions/RoomActions.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/RoomGiftStar.h"
#include "Luvo/RoomGifts/RoomGifts.h"
#include "Luvo/RoomRedPacket/JySunShineHUD.h"
#include "Luvo/RoomRedPacket/RoomRedPackets.h"

#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"

#include <algorithm>

namespace {

constexpr qint64 kBarSlideMs = 250;
constexpr qreal kHDTabsHeight = 30;
constexpr qreal kHDBottomHeight = 45;

// Views some rooms never build.
void hideIfAny(QWidget* view, bool hidden)
{
    if (view)
        setViewHidden(view, hidden);
}

} // namespace

// --- Role layout ---------------------------------------------------------------------------------

void VideoChatViewController::updateBottomPanel()
{
    d_->videoTypeMenu_->setDropDownArrow(false);
    if (isOwnRoom()) {
        roomState().liveChatMode = true;
        hideIfAny(d_->videoTypeMenu_->videoButton(), true);
        d_->actions_->applyOwnRoomLook();
    }

    // The chat target's and send button's pictures, the bar's row.
    d_->bottomBar_->applyRoleLook();
}

// --- HD mode -----------------------------------------------------------------------------------------

void VideoChatViewController::updateUIWithHDMode()
{
    if (roomMode() <= 0 || !d_->tabs_)
        return;
    const qreal grow = d_->tabs_->useHDMode(kHDTabsHeight);
    // The content below the tabs takes the rows they gave up.
    for (QWidget* content : {static_cast<QWidget*>(d_->chatWebView_), static_cast<QWidget*>(d_->privateChatWebView_),
                             d_->audienceView_.data(), static_cast<QWidget*>(d_->magicPannel_.data())}) {
        if (!content)
            continue;
        QRectF frame = viewFrame(content);
        frame.setTop(frame.top() - grow);
        setViewFrame(content, frame);
    }
    // No sunshine in an HD-mode room (the emoticons move right into its place); the second gift
    // button opens the gift panel, whose target shows without its picker (the panel's HD mode);
    // the bottom panel is a little higher and sits at the bottom.
    hideIfAny(d_->redPackets_->sunShineBtn(), true);
    d_->bottomBar_->useHDMode(kHDBottomHeight);
}

// --- The bar -----------------------------------------------------------------------------------------

void VideoChatViewController::showHideBackBtn()
{
    d_->backButtonTask_.cancel();
    d_->bShowBackBtn_ = !d_->bShowBackBtn_;
    const bool shown = d_->bShowBackBtn_;
    checkSubscription();
    checkFollow();
    if (auto* hud = qobject_cast<JySunShineHUD*>(d_->redPackets_->sunShineHUD()))
        hud->showHideMe(shown);
    if (!isOwnRoom())
        d_->videoTypeMenu_->releaseButton();
    QPointer<VideoChatViewController> self(this);
    ViewAnimation::animateWithDuration(
        kBarSlideMs,
        [this, shown] {
            if (d_->navBar_) {
                QRectF bar = viewFrame(d_->navBar_);
                bar.moveTop(shown ? 0 : -bar.height());
                setViewFrame(d_->navBar_, bar);
            }
            d_->videoTypeMenu_->slideAway(isOwnRoom());
            d_->videoTypeMenu_->updateCarrierButton();
            placeSofaAndParkView();
        },
        [self](bool) {
            if (!self)
                return;
            self->d_->videoTypeMenu_->hideDropDown();
            if (RoomGiftStar* star = self->d_->gifts_->giftStar(); star && !self->d_->bShowBackBtn_)
                star->barGone(!self->roomState().giftStarArray.isEmpty());
        });
    d_->redPackets_->showHideLuckyStar();
}

bool VideoChatViewController::navBarVisiable() const
{
    return d_->bShowBackBtn_;
}

void VideoChatViewController::setNavBarVisiable(bool visible)
{
    if (visible != d_->bShowBackBtn_)
        showHideBackBtn();
}

// --- Host name, private badge, usage notices -----------------------------------------------------------

void VideoChatViewController::watchRoomState()
{
    RoomState& state = roomState();
    state.watch(this, RoomState::Area::Host, [this] {
        const RoomState& host = roomState();
        if (!d_->hostNameShown_)
            setHostNameLabel(nickName());
        if (d_->actorLevelIcon_)
            d_->actorLevelIcon_->setImage(LuvoIconManager::getActorLevelIcon(host.actorLevel));
        if (RoomGiftStar* star = d_->gifts_->giftStar(); star && !host.giftStarArray.isEmpty())
            star->show(nickName(), host.giftStarArray);
    });
    state.watch(this, RoomState::Area::Stream, [this] {
        if (roomState().hdOffered != (d_->videoTypeMenu_->rowCount() == 3))
            d_->videoTypeMenu_->showHDOffer(roomState().hdOffered, d_->selectedVideoType_ + 1);
    });
}

void VideoChatViewController::setHostNameLabel(const QString& nickname)
{
    d_->hostNameShown_ = true;
    if (!d_->hostNameLabel_)
        return;
    d_->hostNameLabel_->setText(nickname);
    QRectF frame = viewFrame(d_->hostNameLabel_);
    frame.setWidth(std::min<qreal>(240, textWidth(nickname, systemFontOfSize(17))));
    setViewFrame(d_->hostNameLabel_, frame);
    if (d_->actorLevelIcon_) {
        QRectF icon = viewFrame(d_->actorLevelIcon_);
        icon.moveLeft(frame.right() + 6);
        setViewFrame(d_->actorLevelIcon_, icon);
    }
}

bool VideoChatViewController::showChatWarning()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(QStringLiteral("ShowChatWarning")) != 0)
        return false;
    showChatWarningNotice();
    defaults.setIntegerForKey(1, QStringLiteral("ShowChatWarning"));
    defaults.synchronize();
    return true;
}

void VideoChatViewController::showLiveChatWarning()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(QStringLiteral("ShowChatWarningLive")) != 0)
        return;
    showChatWarningNotice();
    defaults.setIntegerForKey(1, QStringLiteral("ShowChatWarningLive"));
    defaults.synchronize();
}

void VideoChatViewController::showChatWarningNotice()
{
    showPlainTextNoticeView(localizedString(QStringLiteral("使用须知")),
                            localizedString(QStringLiteral("绿色健康的平台，需要大家的共同守护。")), QString(),
                            localizedString(QStringLiteral("I Got It")), -1);
}
