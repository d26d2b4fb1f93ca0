#include "Luvo/Room/RoomEntry.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Room/RoomGiftUpdate.h"

#include "platform/uikit/image.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/view.h"
#include "platform/user_defaults.h"

#include <QMouseEvent>

#include <functional>

namespace {

constexpr qreal kScreenHeight = 568;

// Takes a tap anywhere on it.
class TapView : public View {
public:
    TapView(const QRectF& frame, std::function<void()> tapped) : View(frame), tapped_(std::move(tapped)) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && tapped_)
            tapped_();
    }
    void mousePressEvent(QMouseEvent*) override {}

private:
    std::function<void()> tapped_;
};

} // namespace

RoomEntry::~RoomEntry()
{
    if (giftUpdate_)
        giftUpdate_->setDelegate(nullptr);
}

void RoomEntry::setGiftUpdate(std::shared_ptr<RoomGiftUpdate> update)
{
    giftUpdate_ = std::move(update);
}

void RoomEntry::viewBuilt()
{
    built_ = true;
    joinWhenReady();
}

void RoomEntry::joinWhenReady()
{
    // The room joins once its view is built and both chat pages can take lines; the gift resource
    // refresh may hold it until it ends or is put off.
    if (!joinsWhenReady_ || joined_ || !built_ || !room_.chatPagesReady() || room_.isExiting())
        return;
    joined_ = true;
    if (!giftUpdate_)
        giftUpdate_ = RoomGiftUpdate::fromResourceManager();
    if (giftUpdate_->update(room_.screen().view())) {
        giftUpdate_->setDelegate(this);
        room_.keepBarOverRoom();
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

// --- The first visit's guide ----------------------------------------------------------------------------

bool RoomEntry::showGuideOnFirstVisit()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const bool guideSeen = defaults.integerForKey(QStringLiteral("showRoomGuide")) != 0 &&
                           defaults.integerForKey(QStringLiteral("showRoomGuide2_41")) != 0;
    if (guideSeen || room_.roomMode() != 0 || room_.isOwnRoom())
        return false;
    RoomEntryPort* room = &room_;
    auto* guide = new TapView(QRectF(0, 0, 320, kScreenHeight), [room] { room->guideTapped(); });
    guide->setObjectName(QStringLiteral("roomGuideView"));
    setViewBackgroundColor(guide, LuvoPalette::kBubbleShade);
    // The picture says what to do: swipe between the tabs, tap the stage for the bar.
    auto* picture = new ImageView(Image::imageNamed(QStringLiteral("v40_room_guide")), guide);
    picture->setObjectName(QStringLiteral("roomGuideImage"));
    picture->sizeToFit();
    setViewFrame(picture, QRectF(QPointF(20, 220), viewFrame(picture).size()));
    setUserInteractionEnabled(picture, false); // a tap on it is the guide's tap
    addSubview(room_.screen().view(), guide);
    guideView_ = guide;
    return true;
}

void RoomEntry::removeGuide()
{
    if (guideView_)
        removeFromSuperview(guideView_);
    guideView_ = nullptr;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.integerForKey(QStringLiteral("showRoomGuide")) == 0) {
        defaults.setIntegerForKey(1, QStringLiteral("showRoomGuide"));
        guideIndex_ = 2;
    } else {
        guideIndex_ = 0;
    }
    defaults.setIntegerForKey(1, QStringLiteral("showRoomGuide2_41"));
    defaults.synchronize();
}
