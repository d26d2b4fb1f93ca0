// Contest voting's room side (the voting itself: Luvo/roomMore/RoomVote): the broadcast flag, the
// stage button's place above the seats strip, and the share sheet that canvasses for the host in a
// contest.
#include "Luvo/VideoChatViewController.h"

#include "Luvo/Common/LXActivity.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/RoomStageCorners.h"
#include "Luvo/roomMore/RoomVote.h"

#include "platform/string_table.h"

namespace {

// The share sheet's delegate while canvassing: the targets themselves belong to the room's sharing.
class CanvassShareDelegate : public QObject, public LXActivityDelegate {
public:
    explicit CanvassShareDelegate(VideoChatViewController* room) : QObject(room), room_(room) {}
    void didClickOnImageIndex(int imageIndex) override
    {
        if (room_)
            room_->didClickOnImageIndex(imageIndex);
    }

private:
    QPointer<VideoChatViewController> room_;
};

} // namespace

// What contest voting asks of the room: the broadcast flag, the stage button's place, canvassing.
class VideoChatViewController::VoteHost : public RoomVoteHost {
public:
    explicit VoteHost(VideoChatViewController* room) : room_(room) {}

    bool isBroadcasting() const override { return room_->isLiveChatMode(); }
    void placeVoteButton(QWidget* button) override
    {
        placeAboveSeatsStrip(button, kStageVoteBtnTop, room_->seatsStripTop(), kStageVoteBtnGap);
    }
    // The share sheet asking friends to vote for the host in a contest, with the host's picture.
    void canvass(const QString& matchTitle) override
    {
        room_->matchTitle_ = matchTitle;
        const QString title = localizedString(room_->isLiveChatMode() ? QStringLiteral("Match Share Title for Own")
                                                                      : QStringLiteral("Match Share Title"));
        QPointer<VideoChatViewController> self(room_);
        room_->vote_->context()->giftIconPath(room_->headIconUrl(), [self, title](const QString& path) {
            if (!self)
                return;
            WebImage::imageWithContentsOfFileAsync(self, path, [self, title](const ImagePtr& picture) {
                self->screenShotImage_ = picture ? picture : Image::imageNamed(QStringLiteral("banner-2.jpg"));
                auto* delegate = new CanvassShareDelegate(self);
                auto* sheet = new LXActivity(title, delegate, localizedString(QStringLiteral("Cancel")));
                sheet->setObjectName(QStringLiteral("canvassShareSheet"));
                sheet->showInView(self->view());
            });
        });
    }

private:
    VideoChatViewController* room_;
};

std::shared_ptr<RoomFeature> VideoChatViewController::makeVote()
{
    voteHost_ = std::make_shared<VoteHost>(this);
    auto vote = std::make_shared<RoomVote>();
    vote->setHost(voteHost_.get());
    vote_ = vote.get();
    return vote;
}
