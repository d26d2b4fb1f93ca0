// The room's gift animations: received gifts played one at a time over the stage by the player
// their luxury and count choose, and award banners sliding across the video at 60 points a
// second. Both queues are serial; each operation blocks its worker while its animation runs.
#include "Luvo/VideoChatViewController.h"

#include "Luvo/GiftAnimView.h"
#include "Luvo/GiftGifAnimView.h"
#include "Luvo/GiftParticleAnimView.h"
#include "Luvo/GiftSWFAnimView.h"
#include "Luvo/GiftSequenceAnimView.h"
#include "Luvo/GiftShapeAnimView.h"
#include "Luvo/MovingAwardView.h"

#include "platform/clock.h"
#include "platform/uikit/label.h"
#include "platform/uikit/view.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The counts that have a figure of their own.
constexpr std::array kShapeCounts{50, 99, 100, 300, 520, 999, 1314, 3344};

constexpr qint64 kSlideFrameMs = 16;

// Moves the banner evenly from its frame to x = `toX` over `durationMs` of clock time, then takes
// it off the screen. The steps are dropped with the banner.
void slideBanner(QWidget* banner, qreal toX, qint64 durationMs)
{
    const QRectF from = viewFrame(banner);
    const qint64 start = Clock::now();
    auto step = std::make_shared<std::function<void()>>();
    *step = [banner, from, toX, durationMs, start, weakStep = std::weak_ptr(step)] {
        const qint64 elapsed = Clock::now() - start;
        const qreal progress = durationMs > 0 ? std::min<qreal>(1, qreal(elapsed) / qreal(durationMs)) : 1;
        setViewFrame(banner, QRectF(from.x() + (toX - from.x()) * progress, from.y(), from.width(), from.height()));
        if (progress >= 1) {
            removeFromSuperview(banner);
            return;
        }
        if (auto next = weakStep.lock())
            Clock::after(std::min(kSlideFrameMs, durationMs - elapsed), banner, [next] { (*next)(); });
    };
    // The chain keeps itself alive through the scheduled tasks that hold it.
    Clock::after(std::min(kSlideFrameMs, durationMs), banner, [step] { (*step)(); });
}

} // namespace

void VideoChatViewController::queueGiftAnimation(const std::shared_ptr<GiftMsgInfo>& gift)
{
    if (!gift || !waitingGifts_.push(gift))
        return;
    giftAnimQueue_.addOperationWithBlock([this] {
        if (std::shared_ptr<GiftMsgInfo> next = waitingGifts_.take())
            giftAnimOperation(next);
    });
}

void VideoChatViewController::queueAwardBanner(const std::shared_ptr<AwardInfo>& award)
{
    if (!award || !waitingAwards_.push(award))
        return;
    textAnimQueue_.addOperationWithBlock([this] {
        if (std::shared_ptr<AwardInfo> next = waitingAwards_.take())
            textAnimOperation(next);
    });
}

VideoChatViewController::GiftPlayerKind VideoChatViewController::giftPlayerKindFor(int luxury, int count)
{
    if (luxury == 3)
        return GiftPlayerKind::Gif;
    if (luxury == 1)
        return GiftPlayerKind::SWF;
    if (count > 49 && std::find(kShapeCounts.begin(), kShapeCounts.end(), count) != kShapeCounts.end())
        return GiftPlayerKind::Shape;
    if (count > 49)
        return GiftPlayerKind::Particle;
    return GiftPlayerKind::Sequence;
}

std::shared_ptr<GiftAnimView> VideoChatViewController::makeGiftPlayer(GiftPlayerKind kind, QWidget* parentView,
                                                                      std::shared_ptr<GiftMsgInfo> gift)
{
    switch (kind) {
    case GiftPlayerKind::Gif: return std::make_shared<GiftGifAnimView>(parentView, std::move(gift));
    case GiftPlayerKind::SWF: return std::make_shared<GiftSWFAnimView>(parentView, std::move(gift));
    case GiftPlayerKind::Shape: return std::make_shared<GiftShapeAnimView>(parentView, std::move(gift));
    case GiftPlayerKind::Particle: return std::make_shared<GiftParticleAnimView>(parentView, std::move(gift));
    case GiftPlayerKind::Sequence: return std::make_shared<GiftSequenceAnimView>(parentView, std::move(gift));
    }
    return nullptr;
}

std::shared_ptr<GiftAnimView> VideoChatViewController::giftAnimView() const
{
    std::lock_guard lock(giftAnimViewMutex_);
    return giftAnimView_;
}

void VideoChatViewController::setGiftAnimView(std::shared_ptr<GiftAnimView> view)
{
    std::lock_guard lock(giftAnimViewMutex_);
    giftAnimView_ = std::move(view);
}

void VideoChatViewController::giftAnimOperation(const std::shared_ptr<GiftMsgInfo>& gift)
{
    // The event is consumed, not postponed, while the user's own camera shows.
    if (ownCameraShowing_ || !gift)
        return;
    const int luxury = gift->giftInfo ? gift->giftInfo->luxury : 0;
    const GiftPlayerKind kind = giftPlayerKindFor(luxury, gift->count);
    std::shared_ptr<GiftAnimView> player;
    // Made and registered on the main thread, where the room's teardown runs too: a player the
    // teardown cannot see never starts.
    const bool registered = giftAnimGate_.runOnMain([&] {
        player = makeGiftPlayer(kind, stageView(), gift);
        setGiftAnimView(player);
    });
    if (!registered || !player)
        return;
    player->runAnimSync();
    setGiftAnimView(nullptr);
}

void VideoChatViewController::textAnimOperation(const std::shared_ptr<AwardInfo>& award)
{
    if (ownCameraShowing_ || !award)
        return;
    qreal width = 0;
    const bool shown = giftAnimGate_.runOnMain([&] {
        const QString text = MovingAwardView::awardText(*award);
        width = text.isEmpty() ? 0 : textWidth(text, boldSystemFontOfSize(MovingAwardView::kFontSize));
        width += MovingAwardView::badgeAllowance(*award);
        QWidget* video = stageView();
        const qreal videoWidth = video ? viewFrame(video).width() : 0;

        auto* banner = new MovingAwardView;
        banner->setAwardInfo(award);
        setViewFrame(banner, QRectF(videoWidth, kBannerY, width + 10, kBannerHeight));
        addSubview(view(), banner);
        banner->update();
        slideBanner(banner, -width, qint64(std::llround((width + videoWidth) / kBannerSpeed * 1000)));
    });
    if (!shown)
        return;
    // The next banner starts when this one's right edge is 50 points inside the video.
    giftAnimGate_.sleep(qint64(std::llround(width / kBannerSpeed * 1000)) + 1000);
}

void VideoChatViewController::abandonGiftAnimations()
{
    giftAnimGate_.close();
    giftAnimQueue_.cancelAllOperations();
    textAnimQueue_.cancelAllOperations();
    waitingGifts_.clear();
    waitingAwards_.clear();
    if (std::shared_ptr<GiftAnimView> player = giftAnimView()) {
        player->onStop();
        player->abandon();
    }
}
