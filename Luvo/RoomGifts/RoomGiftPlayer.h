// The one gift animation player of a room screen, used by the normal room and the HD viewer alike:
// received gifts play one at a time over the stage, the player chosen by the gift's luxury and
// count; award banners slide across the video on a queue of their own at 60 points a second. Each
// queue's worker blocks while its animation runs; its main-queue steps go through a gate that
// stop(true) closes, so the screen can go while a gift plays. Destroying the player lets its
// workers go before anything of it is destroyed. Main thread, except the workers.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"
#include "Luvo/RoomGifts/GiftAnimGate.h"
#include "Luvo/RoomGifts/RoomWaitList.h"

#include "platform/operation_queue.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class GiftAnimView;

class RoomGiftPlayer {
public:
    // The player a gift gets: luxury 3 the GIF, 1 the vector animation, else by count.
    enum class Kind { Gif, SWF, Shape, Particle, Sequence };
    static Kind kindFor(int luxury, int count);
    static std::shared_ptr<GiftAnimView> makePlayer(Kind kind, QWidget* parentView, std::shared_ptr<GiftMsgInfo> gift);
    // What plays a gift over `parent`; by default the kind's player.
    using Factory = std::function<std::shared_ptr<GiftAnimView>(QWidget* parent, std::shared_ptr<GiftMsgInfo>)>;

    // Banner travel, points per second, and where banners run across the video.
    static constexpr qreal kBannerSpeed = 60;
    static constexpr qreal kBannerY = 172;
    static constexpr qreal kBannerHeight = 20;

    RoomGiftPlayer();
    ~RoomGiftPlayer();
    RoomGiftPlayer(const RoomGiftPlayer&) = delete;
    RoomGiftPlayer& operator=(const RoomGiftPlayer&) = delete;

    // Where gifts play (the stage) and where banners go (running across the stage's width); asked
    // on the main thread each time, null for none.
    using ViewSource = std::function<QWidget*()>;
    void setViews(ViewSource stage, ViewSource bannerParent);
    void setFactory(Factory factory);

    void queueGift(const std::shared_ptr<GiftMsgInfo>& gift);
    void queueAward(const std::shared_ptr<AwardInfo>& award);
    // While set (the user's own or co-host camera shows), gifts and banners are dropped as they
    // come up. Any thread.
    void setDropping(bool dropping) { dropping_ = dropping; }
    bool isDropping() const { return dropping_; }

    // Cancels what waits and stops the gift that plays. `forGood` (the screen goes): the workers'
    // remaining steps are dropped too and nothing more plays.
    void stop(bool forGood);

    OperationQueue& giftQueue() { return giftQueue_; }
    OperationQueue& bannerQueue() { return bannerQueue_; }
    // The gift player now playing, or none. Any thread.
    std::shared_ptr<GiftAnimView> playing() const;
    void setPlaying(std::shared_ptr<GiftAnimView> view);

    // One queued operation each; worker thread.
    void playGift(const std::shared_ptr<GiftMsgInfo>& gift);
    void playBanner(const std::shared_ptr<AwardInfo>& award);

private:
    ViewSource stage_;
    ViewSource bannerParent_;
    Factory factory_;
    std::atomic<bool> dropping_{false};
    mutable std::mutex playingMutex_;
    std::shared_ptr<GiftAnimView> playing_;
    GiftAnimGate gate_;
    // Before the queues, whose running operations still take from them while the queues end.
    RoomWaitList<std::shared_ptr<GiftMsgInfo>> waitingGifts_{kMaxWaitingAnimations};
    RoomWaitList<std::shared_ptr<AwardInfo>> waitingAwards_{kMaxWaitingAnimations};
    OperationQueue giftQueue_{QStringLiteral("giftAnimQueue"), 1};
    OperationQueue bannerQueue_{QStringLiteral("textAnimQueue"), 1};
};
