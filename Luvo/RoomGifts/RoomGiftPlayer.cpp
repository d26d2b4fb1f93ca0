/*
 * Runs two independent pipelines of the same shape, one for gifts and one for award banners. An
 * item goes on a wait list that may refuse it, one operation is queued for it, and a worker takes
 * an item, builds its view on the main thread through the gate and then blocks until the next may
 * start. Stopping empties both pipelines and reaches the running gift through playing_, which the
 * workers and the main thread share under a mutex.
 */
#include "Luvo/RoomGifts/RoomGiftPlayer.h"

#include "Luvo/RoomGifts/GiftAnimView.h"
#include "Luvo/RoomGifts/GiftGifAnimView.h"
#include "Luvo/RoomGifts/GiftParticleAnimView.h"
#include "Luvo/RoomGifts/GiftSWFAnimView.h"
#include "Luvo/RoomGifts/GiftSequenceAnimView.h"
#include "Luvo/RoomGifts/GiftShapeAnimView.h"
#include "Luvo/RoomGifts/MovingAwardView.h"

#include "platform/clock.h"
#include "platform/uikit/label.h"
#include "platform/uikit/layer_move.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The counts that have a figure of their own.
constexpr std::array kShapeCounts{50, 99, 100, 300, 520, 999, 1314, 3344};

// Moves the banner evenly from its frame to x = `toX` over `durationMs` of clock time, stepping
// with the screen's refreshes, then takes it off the screen.
void slideBanner(QWidget* banner, qreal toX, qint64 durationMs)
{
    const QRectF from = viewFrame(banner);
    // The banner can be destroyed with its parent view before the move ends; the guard is then
    // null and nothing is removed.
    QPointer<QWidget> guard(banner);
    LayerMove::move(banner, from.topLeft(), QPointF(toX, from.y()), durationMs, [guard](bool finished) {
        if (guard && finished)
            removeFromSuperview(guard);
    });
}

} // namespace

RoomGiftPlayer::RoomGiftPlayer() = default;

RoomGiftPlayer::~RoomGiftPlayer()
{
    // First, while every member is still there: the workers' waits end and the queues drain.
    stop(true);
}

// Luxury decides first, so 520 of a luxury 3 gift still play as a GIF. Otherwise a count of 49
// gives Sequence, 100 gives Shape and 101 gives Particle.
RoomGiftPlayer::Kind RoomGiftPlayer::kindFor(int luxury, int count)
{
    if (luxury == 3)
        return Kind::Gif;
    if (luxury == 1)
        return Kind::SWF;
    if (count > 49 && std::find(kShapeCounts.begin(), kShapeCounts.end(), count) != kShapeCounts.end())
        return Kind::Shape;
    if (count > 49)
        return Kind::Particle;
    return Kind::Sequence;
}

std::shared_ptr<GiftAnimView> RoomGiftPlayer::makePlayer(Kind kind, QWidget* parentView,
                                                         std::shared_ptr<GiftMsgInfo> gift)
{
    switch (kind) {
    case Kind::Gif: return std::make_shared<GiftGifAnimView>(parentView, std::move(gift));
    case Kind::SWF: return std::make_shared<GiftSWFAnimView>(parentView, std::move(gift));
    case Kind::Shape: return std::make_shared<GiftShapeAnimView>(parentView, std::move(gift));
    case Kind::Particle: return std::make_shared<GiftParticleAnimView>(parentView, std::move(gift));
    case Kind::Sequence: return std::make_shared<GiftSequenceAnimView>(parentView, std::move(gift));
    }
    return nullptr;
}

void RoomGiftPlayer::setViews(ViewSource stage, ViewSource bannerParent)
{
    stage_ = std::move(stage);
    bannerParent_ = std::move(bannerParent);
}

void RoomGiftPlayer::setFactory(Factory factory)
{
    factory_ = std::move(factory);
}

void RoomGiftPlayer::queueGift(const std::shared_ptr<GiftMsgInfo>& gift)
{
    if (!gift || !waitingGifts_.push(gift))
        return;
    // One operation for each accepted gift. It asks the list for a gift only when it runs, and
    // plays nothing if stop() has emptied the list meanwhile.
    giftQueue_.addOperationWithBlock([this] {
        if (std::shared_ptr<GiftMsgInfo> next = waitingGifts_.take())
            playGift(next);
    });
}

void RoomGiftPlayer::queueAward(const std::shared_ptr<AwardInfo>& award)
{
    if (!award || !waitingAwards_.push(award))
        return;
    bannerQueue_.addOperationWithBlock([this] {
        if (std::shared_ptr<AwardInfo> next = waitingAwards_.take())
            playBanner(next);
    });
}

std::shared_ptr<GiftAnimView> RoomGiftPlayer::playing() const
{
    // The caller gets a shared owner, so the view stays alive for it even if the worker clears
    // playing_ right after.
    std::lock_guard lock(playingMutex_);
    return playing_;
}

void RoomGiftPlayer::setPlaying(std::shared_ptr<GiftAnimView> view)
{
    std::lock_guard lock(playingMutex_);
    playing_ = std::move(view);
}

void RoomGiftPlayer::playGift(const std::shared_ptr<GiftMsgInfo>& gift)
{
    // The event is consumed, not postponed, while the user's own camera shows.
    if (dropping_ || !gift)
        return;
    std::shared_ptr<GiftAnimView> player;
    // Made and registered on the main thread, where stopping runs too: a player stop() cannot see
    // never starts.
    const bool registered = gate_.runOnMain([&] {
        QWidget* stage = stage_ ? stage_() : nullptr;
        if (factory_) {
            player = factory_(stage, gift);
        } else {
            // A gift without its record counts as luxury 0, so the count alone picks the player.
            const int luxury = gift->giftInfo ? gift->giftInfo->luxury : 0;
            player = makePlayer(kindFor(luxury, gift->count), stage, gift);
        }
        setPlaying(player);
    });
    if (!registered || !player)
        return;
    // Blocks this worker until the animation ends, which holds back the next gift.
    player->runAnimSync();
    setPlaying(nullptr);
}

void RoomGiftPlayer::playBanner(const std::shared_ptr<AwardInfo>& award)
{
    if (dropping_ || !award)
        return;
    qreal width = 0;
    const bool shown = gate_.runOnMain([&] {
        QWidget* parent = bannerParent_ ? bannerParent_() : nullptr;
        if (!parent)
            return;
        const QString text = MovingAwardView::awardText(*award);
        width = text.isEmpty() ? 0 : textWidth(text, boldSystemFontOfSize(MovingAwardView::kFontSize));
        width += MovingAwardView::badgeAllowance(*award);
        QWidget* video = stage_ ? stage_() : nullptr;
        const qreal videoWidth = video ? viewFrame(video).width() : 0;

        auto* banner = new MovingAwardView;
        banner->setAwardInfo(award);
        // Starts just past the video's right edge: with a text width of 240 and a video of 320,
        // the frame is 250 wide at x = 320.
        setViewFrame(banner, QRectF(videoWidth, kBannerY, width + 10, kBannerHeight));
        addSubview(parent, banner);
        banner->update();
        // The time follows from the distance, so long and short banners move at the same speed:
        // (240 + 320) / 60 gives 9333 ms.
        slideBanner(banner, -width, qint64(std::llround((width + videoWidth) / kBannerSpeed * 1000)));
    });
    if (!shown)
        return;
    // The next banner starts when this one's right edge is 50 points inside the video.
    gate_.sleep(qint64(std::llround(width / kBannerSpeed * 1000)) + 1000);
}

void RoomGiftPlayer::stop(bool forGood)
{
    // Closed first, so a worker still on its way to the main thread is turned away and cannot
    // start a player this call has missed.
    if (forGood)
        gate_.close();
    giftQueue_.cancelAllOperations();
    bannerQueue_.cancelAllOperations();
    waitingGifts_.clear();
    waitingAwards_.clear();
    // Without `forGood` the gate stays open, and gifts queued afterwards play as usual.
    if (std::shared_ptr<GiftAnimView> player = playing()) {
        player->onStop();
        if (forGood)
            player->abandon();
    }
}
