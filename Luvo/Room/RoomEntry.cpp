#include "Luvo/Room/RoomEntry.h"

#include "Luvo/Room/RoomGiftUpdate.h"
#include "Luvo/Room/RoomHeaderBar.h"
#include "Luvo/Room/VideoChatViewController.h"
#include "Luvo/RoomChatPages/RoomChatPages.h"

#include "platform/uikit/view.h"

RoomEntry::~RoomEntry()
{
    if (giftUpdate_)
        giftUpdate_->setDelegate(nullptr);
}

void RoomEntry::setGiftUpdate(std::shared_ptr<RoomGiftUpdate> update)
{
    giftUpdate_ = std::move(update);
}

void RoomEntry::appeared()
{
    shown_ = true;
    joinWhenReady();
}

void RoomEntry::joinWhenReady()
{
    // The room joins once it shows and both chat pages can take lines; the gift resource refresh
    // may hold it until it ends or is put off.
    if (!joinsWhenShown_ || joined_ || !shown_ || !room_.chat()->chatPagesReady() || room_.isExiting())
        return;
    joined_ = true;
    if (!giftUpdate_)
        giftUpdate_ = RoomGiftUpdate::fromResourceManager();
    if (giftUpdate_->update(room_.view())) {
        giftUpdate_->setDelegate(this);
        bringSubviewToFront(room_.view(), room_.header()->view());
        room_.header()->setShowing(true);
        return;
    }
    entryConnected_ = true;
    room_.connectRoom();
}

void RoomEntry::updateDidFinished()
{
    if (!joined_ || entryConnected_ || room_.isExiting())
        return; // not asked, or already connecting: one connect per entry
    entryConnected_ = true;
    room_.connectRoom();
}

void RoomEntry::leave()
{
    if (giftUpdate_) {
        giftUpdate_->pause();
        giftUpdate_->setDelegate(nullptr);
    }
}
