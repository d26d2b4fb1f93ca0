// The room's side of its chat (the feature: Luvo/RoomChatPages/): what the chat asks of the room, and
// the reset before a reconnection, which returns to the public page before the pages are emptied.
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/Room/VideoChatViewControllerPrivate.h"

#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/RoomAudience/RoomAudience.h"
#include "Luvo/RoomBottomBar/RoomBottomBar.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"

#include "platform/uikit/navigation_controller.h"

// What the chat asks of the room: joining once the pages are in, the private tab's badge, the
// live-chat usage notice, the user menu and the web site's links, the history screen's choices.
class VideoChatViewController::ChatHost : public RoomChatPagesHost {
public:
    explicit ChatHost(VideoChatViewController* room) : room_(room) {}

    void chatPagesLoaded() override { room_->joinWhenReady(); }
    void privateCountChanged() override
    {
        if (room_->tabs())
            room_->tabs()->updatePrivateBadge();
    }
    void showLiveChatWarning() override { room_->showLiveChatWarning(); }
    void showUserMenu(int userId, const QString& nickname, bool isMys) override
    {
        room_->d_->audience_->showMenu(userId, nickname, isMys);
    }
    void openChatLink(int link) override { room_->onChatLinkClicked(link); }
    void sendGiftAndName(int userId, const QString& nickname) override { room_->sendGiftAndName(userId, nickname); }
    void chatWithAndNameIsPrivate(int userId, const QString& nickname, bool isPrivate) override
    {
        room_->chatWithAndNameIsPrivate(userId, nickname, isPrivate);
    }
    void pushHistory(ViewController* history) override
    {
        LuvoEntryPoints* app = room_->appDelegate();
        if (NavigationController* nav = app ? app->navController() : room_->navigationController())
            nav->pushViewController(history, true);
    }

private:
    VideoChatViewController* room_;
};

std::shared_ptr<RoomFeature> VideoChatViewController::makeChat()
{
    d_->chatHost_ = std::make_shared<ChatHost>(this);
    auto chat = std::make_shared<RoomChatPages>();
    chat->setHost(d_->chatHost_.get());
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
