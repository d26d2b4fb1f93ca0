// The feature box's entries to the room's extras and to contest voting (the voting itself:
// Luvo/roomMore/RoomVote; its canvassing share sheet: the room's actions, Luvo/RoomActions).
#include "Luvo/VideoChatViewController.h"
#include "Luvo/VideoChatViewControllerPrivate.h"

#include "Luvo/roomMore/RoomExtras.h"
#include "Luvo/roomMore/RoomVote.h"

RoomExtrasHost* VideoChatViewController::extrasHost()
{
    return extras_;
}

void VideoChatViewController::onFansBtnClicked()
{
    extras_->openFans();
}

void VideoChatViewController::onVODBtnClicked()
{
    extras_->openSongs();
}

void VideoChatViewController::onLuckyDrawBtnClicked()
{
    extras_->openLuckyDraw();
}

QObject* VideoChatViewController::luckyDrawViewController() const
{
    return extras_ ? extras_->luckyDrawViewController() : nullptr;
}

// --- Contest voting ------------------------------------------------------------------------------

void VideoChatViewController::onVoteBtnClicked()
{
    vote_->open();
}
