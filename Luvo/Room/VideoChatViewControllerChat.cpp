// The room's side of its chat (the feature: Luvo/RoomChatPages/): what the chat asks of the room, and
// the reset before a reconnection, which returns to the public page before the pages are emptied.
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"

#include "platform/uikit/navigation_controller.h"

// The chat asks the room to join once its pages are in, for the private tab's badge, the live-chat
// usage notice, the web site's links, the history screens and the choices on a name; the audience
// opens the user menu on a tapped name.
std::shared_ptr<RoomFeature> VideoChatViewController::makeChat()
{
    RoomEvents& events = d_->featureContext_->events();
    events.chatPagesLoaded.subscribe(this, [this] { joinWhenReady(); });
    events.privateCountChanged.subscribe(this, [this] {
        if (tabs())
            tabs()->updatePrivateBadge();
    });
    events.liveChatWarningAsked.subscribe(this, [this] { showLiveChatWarning(); });
    events.chatLinkTapped.subscribe(this, [this](int link) { onChatLinkClicked(link); });
    events.historyPushAsked.subscribe(this, [this](ViewController* history) {
        LuvoEntryPoints* app = context().app;
        if (NavigationController* nav = app ? app->navController() : navigationController())
            nav->pushViewController(history, true);
        else
            delete history;
    });
    events.giftToAsked.subscribe(this,
                                 [this](int userId, const QString& nickname) { sendGiftAndName(userId, nickname); });
    events.chatToAsked.subscribe(this, [this](int userId, const QString& nickname, bool isPrivate) {
        chatWithAndNameIsPrivate(userId, nickname, isPrivate);
    });
    auto chat = std::make_shared<RoomChatPages>();
    d_->chat_ = chat.get();
    return chat;
}

void VideoChatViewController::resetUI(bool keepChat)
{
    for (const std::shared_ptr<RoomFeature>& feature : d_->features_)
        if (feature.get() != d_->chat_ && feature->context())
            feature->reset();
    if (!d_->chat_->privateWebViewMgr())
        return; // not loaded yet
    stopAnimations();
    onPublicChatBtnClicked();
    // The recipients are back to "Everyone" only (the frame handlers' reset).
    if (!roomState().msgToArray.isEmpty())
        d_->bottomBar_->setRecipientName(roomState().msgToArray.first()->nickname);
    if (!keepChat)
        d_->chat_->reset();
}
