// The room's side of its chat (the feature: Luvo/RoomChatPages/): what the chat asks of the room, and
// the reset before a reconnection, which returns to the public page before the pages are emptied.
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChat/ChatWebView.h"
#include "Luvo/RoomChat/LuvoChatHistoryViewController.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"
#include "Luvo/RoomGifts/RoomGifts.h"

#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/text_input.h"

// The chat asks the room to join once its pages are in (their "more" buttons then open the history
// screens), for the private tab's badge, the live-chat usage notice, the web site's links, the
// history screens, which the room makes, and the choices on a name; the audience opens the user
// menu on a tapped name.
std::shared_ptr<RoomFeature> VideoChatViewController::makeChat()
{
    RoomEvents& events = d_->features_.context->events();
    events.chat.chatPagesLoaded.subscribe(this, [this] {
        RoomChatPages* chat = d_->features_.chat;
        d_->chatWebView_->moreBtn()->addTarget(chat, [chat](Button*) { chat->onChatHistoryBtnClicked(); });
        d_->privateChatWebView_->moreBtn()->addTarget(chat,
                                                      [chat](Button*) { chat->onPrivateChatHistoryBtnClicked(); });
        d_->entry_.joinWhenReady();
    });
    events.chat.privateCountChanged.subscribe(this, [this] {
        if (tabs())
            tabs()->updatePrivateBadge();
    });
    events.chat.liveChatWarningAsked.subscribe(this, [this] { showLiveChatWarning(); });
    events.chat.chatLinkTapped.subscribe(this, [this](int link) { onChatLinkClicked(link); });
    events.chat.historyPushAsked.subscribe(this, [this](ViewController* history) {
        LuvoEntryPoints* app = context().app;
        if (NavigationController* nav = app ? app->navController() : navigationController())
            nav->pushViewController(history, true);
        else
            delete history;
    });
    // The history screens' and the audience's choices on a name: a gift to the user, a chat with them.
    events.audience.giftToAsked.subscribe(this, [this](int userId, const QString& nickname) {
        d_->features_.gifts->addUserToGiftList(userId, nickname);
        d_->tabs_->openPublicChat();
        d_->features_.bottomBar->openGiftPanel();
    });
    events.audience.chatToAsked.subscribe(this, [this](int userId, const QString& nickname, bool isPrivate) {
        RoomBottomBar* bar = d_->features_.bottomBar;
        bar->addUserToMsgList(userId, nickname);
        if (isPrivate)
            d_->tabs_->openPrivateChat();
        bar->chatTextField()->becomeFirstResponder();
    });
    auto chat = std::make_shared<RoomChatPages>();
    chat->setHistoryScreen([](ChatHistoryRoom& room, bool isPrivate, bool hdMode) -> ViewController* {
        auto* history = new LuvoChatHistoryViewController;
        history->setBPrivate(isPrivate);
        history->setBHDMode(hdMode);
        history->setParentRoom(&room);
        return history;
    });
    d_->features_.chat = chat.get();
    return chat;
}

void VideoChatViewController::resetUI(bool keepChat)
{
    RoomChatPages* chat = d_->features_.chat;
    d_->features_.reset(chat);
    chat->connectionReset();
    if (!chat->privatePage())
        return; // not loaded yet
    d_->features_.gifts->player().stop(false);
    d_->tabs_->openPublicChat();
    // The recipients are back to "Everyone" only (the frame handlers' reset).
    if (!roomState().msgToArray.isEmpty())
        d_->features_.bottomBar->setRecipientName(roomState().msgToArray.first()->nickname);
    if (!keepChat)
        chat->reset();
}
