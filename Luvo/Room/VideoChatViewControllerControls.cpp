// The room's controls once its views are in, background taps, the user menu on screen and what a
// link in the chat opens. The bottom bar (the chat input):
// Luvo/RoomBottomBar/, the room's side of it in VideoChatViewControllerBottomBar.cpp.
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/DataCollector/LuvoDataCollector.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"
#include "Luvo/News/RewardView.h"
#include "Luvo/Room/RoomFrameHandlers.h"
#include "Luvo/Room/RoomTabsBar.h"
#include "Luvo/RoomActions/RoomActions.h"
#include "Luvo/RoomAudience/JyRoomMenu.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/RoomGiftStar.h"
#include "Luvo/RoomGifts/RoomGifts.h"

#include "native/src/engine/mengine.h"
#include "platform/diagnostics.h"
#include "platform/settings.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_input.h"
#include "platform/user_defaults.h"

#include <QEvent>
#include <QFontMetricsF>

#include <algorithm>

namespace {

constexpr int kActionBackgroundTap = 58;

// The shop page a chat link opens, with the room as referrer.
QString shopUrl(int roomId)
{
    QString base = Settings::string(QStringLiteral("mobile_web_url"));
    while (base.endsWith(u'/'))
        base.chop(1);
    return QStringLiteral("%1/shop/?referrerId=%2").arg(base).arg(roomId);
}

} // namespace

// Background taps reach the room's own view when no control took them.
class BackgroundTapFilter : public QObject {
public:
    BackgroundTapFilter(QWidget* view, std::function<void()> tapped)
        : QObject(view), view_(view), tapped_(std::move(tapped))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view_ && event->type() == QEvent::MouseButtonPress && tapped_)
            tapped_();
        return false;
    }

private:
    QWidget* view_;
    std::function<void()> tapped_;
};

// --- Building -------------------------------------------------------------------------------------

void VideoChatViewController::buildControls()
{
    QWidget* panel = d_->bottomPanel_;
    // Raised by the keyboard or the emoticon panel, the bar rides over the chat pages and the
    // feature box, not under them.
    insertSubviewAboveSubview(view(), panel, d_->privateChatWebView_);

    // The tabs' marker.
    d_->tabs_->buildMarker();
    // The bar's emoticon panel waits below the screen, over the room's views built so far.
    if (QWidget* emotions = d_->features_.bottomBar->emotionPannel())
        bringSubviewToFront(view(), emotions);

    // The video-type drop-down as a table of its own.
    d_->header_->videoTypeMenu()->buildTable();

    new BackgroundTapFilter(view(), [this] { touchesBegan(); });
}

// --- Background taps ------------------------------------------------------------------------------------

void VideoChatViewController::touchesBegan()
{
    if (loadingView() || RewardView::isRewardViewRunning())
        return; // a reward panel over the stage takes its own taps
    if (d_->loginPrompt_.panel()) {
        d_->loginPrompt_.showHide(false);
        return;
    }
    if (d_->bShowGuideView_)
        return;
    if (RoomGiftStar* star = d_->features_.gifts->giftStar(); star && star->hideBubble())
        return;
    if (d_->features_.bottomBar->hidePopupViews())
        return;
    LuvoDataCollector::sharedInstance()->getActionAndPageAndRemark(kActionBackgroundTap, this);
    d_->header_->toggle();
}

// --- Chat page taps: the user menu and the links ------------------------------------------------------

QWidget* VideoChatViewController::popupMenu() const
{
    JyRoomMenu* menu = d_->features_.audience ? d_->features_.audience->menu() : nullptr;
    return menu && menu->parentWidget() ? menu : nullptr;
}

void VideoChatViewController::onChatLinkClicked(int link)
{
    switch (link) {
    case 0: onAddMoneyBtnClicked(); break;
    case 1:
        d_->loginPrompt_.showHide(false);
        showRegisterView();
        break;
    case 2: d_->loginPrompt_.openLoginScreen(); break;
    case 3: {
        LuvoEntryPoints* app = context().app;
        NavigationController* nav = app ? app->navController() : navigationController();
        if (nav)
            nav->pushViewController(
                new LuvoWebViewController(localizedString(QStringLiteral("商城")), shopUrl(roomID())), true);
        break;
    }
    case 4: ticket().buyTicketButtonClicked(); break;
    case 5: d_->features_.actions->onShareBtnClicked(); break;
    default: break;
    }
}
