// The feature box's entries to the room's extras and to contest voting, and the share sheet that
// canvasses for the host in a contest (the voting itself: Luvo/roomMore/RoomVote).
#include "Luvo/VideoChatViewController.h"

#include "Luvo/Common/LXActivity.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/roomMore/RoomExtras.h"
#include "Luvo/roomMore/RoomVote.h"

#include "platform/string_table.h"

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

void VideoChatViewController::onVoteBtnClicked()
{
    vote_->open();
}

void VideoChatViewController::canvass(const QString& matchTitle)
{
    matchTitle_ = matchTitle;
    const QString title = localizedString(isLiveChatMode() ? QStringLiteral("Match Share Title for Own")
                                                           : QStringLiteral("Match Share Title"));
    QPointer<VideoChatViewController> self(this);
    getGiftIconPathAsync(roomState().headIconUrl, [self, title](const QString& path) {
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
