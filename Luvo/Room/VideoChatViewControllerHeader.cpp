// The room's header and bottom panel as each role sees them: the own room's and a viewer's
// buttons, the layout of a room in HD mode; what the room shows of its state in them (the host's
// name and level in the bar, the gift star bubble, the HD viewer's offer) and the one-time usage
// notices. The bar itself: RoomHeaderBar.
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

constexpr qreal kHDTabsHeight = 30;
constexpr qreal kHDBottomHeight = 45;

// The one-time usage notices' dialog. It holds the room until it is answered: the chat being typed
// stops under it (its keys would go on into the field and its return key would send).
void showChatWarningNotice(LuvoBaseVideoViewController& room)
{
    if (auto* field = qobject_cast<TextField*>(Keyboard::firstResponder()); field && room.view()->isAncestorOf(field))
        field->resignFirstResponder();
    room.showPlainTextNoticeView(localizedString(QStringLiteral("使用须知")),
                                 localizedString(QStringLiteral("绿色健康的平台，需要大家的共同守护。")), QString(),
                                 localizedString(QStringLiteral("I Got It")), -1);
}

// Views some rooms never build.
void hideIfAny(QWidget* view, bool hidden)
{
    if (view)
        setViewHidden(view, hidden);
}

} // namespace

// --- Role layout ---------------------------------------------------------------------------------

void VideoChatViewController::applyRoleLayout()
{
    RoomVideoTypeMenu* menu = d_->header_->videoTypeMenu();
    menu->setDropDownArrow(false);
    if (isOwnRoom()) {
        roomState().liveChatMode = true;
        hideIfAny(menu->videoButton(), true);
        d_->features_.actions->applyOwnRoomLook();
    }
    // The chat target's and send button's pictures, the bar's row.
    d_->features_.bottomBar->applyRoleLook();
    if (roomMode() <= 0 || !d_->tabs_)
        return;

    // HD mode: the content below the tabs takes the rows they gave up.
    const qreal grow = d_->tabs_->useHDMode(kHDTabsHeight);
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
    hideIfAny(d_->features_.redPackets->sunShineBtn(), true);
    d_->features_.bottomBar->useHDMode(kHDBottomHeight);
}

// --- Host, stream, usage notices -----------------------------------------------------------------------

void VideoChatViewController::watchRoomState()
{
    RoomState& state = roomState();
    state.watch(this, RoomState::Area::Host, [this] {
        const RoomState& host = roomState();
        if (!d_->header_->hostNameShown())
            d_->header_->setHostName(nickName());
        d_->header_->setHostLevel(host.actorLevel);
        if (RoomGiftStar* star = d_->features_.gifts->giftStar(); star && !host.giftStarArray.isEmpty())
            star->show(nickName(), host.giftStarArray);
    });
    state.watch(this, RoomState::Area::Stream, [this] {
        RoomVideoTypeMenu* menu = d_->header_->videoTypeMenu();
        if (roomState().hdOffered != (menu->rowCount() == 3))
            menu->showHDOffer(roomState().hdOffered, d_->stage_->selectedVideoType() + 1);
    });
}

bool VideoChatViewController::showChatWarning()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(QStringLiteral("ShowChatWarning")) != 0)
        return false;
    showChatWarningNotice(*this);
    defaults.setIntegerForKey(1, QStringLiteral("ShowChatWarning"));
    defaults.synchronize();
    return true;
}

void VideoChatViewController::showLiveChatWarning()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(QStringLiteral("ShowChatWarningLive")) != 0)
        return;
    showChatWarningNotice(*this);
    defaults.setIntegerForKey(1, QStringLiteral("ShowChatWarningLive"));
    defaults.synchronize();
}
