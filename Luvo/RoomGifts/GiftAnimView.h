// A gift player: shows one received gift over a parent view and blocks its caller (a worker of the
// room's gift animation queue) until the animation has been shown and removed. Every view step is
// done synchronously on the main queue; the waits happen on the worker, on the platform clock.
//
//   auto player = std::make_shared<GiftParticleAnimView>(stage, gift);   // worker
//   room.setGiftAnimView(player);
//   player->runAnimSync();            // returns when the gift has gone (or was stopped)
//   room.setGiftAnimView(nullptr);
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"

#include "Luvo/RoomGifts/GiftAnimGate.h"

#include "platform/worker_sleep.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <atomic>
#include <memory>

class GiftAnimView {
public:
    // The count badge's frame over a parent exactly 320 points wide, and over any other.
    static constexpr QRectF kCountFrameNarrow{210, 150, 72, 21};
    static constexpr QRectF kCountFrameWide{315, 195, 72, 21};
    // The stage's subview index the gift is shown at: over the video, under the controls.
    static constexpr int kStageIndex = 1;

    GiftAnimView(QWidget* parentView, std::shared_ptr<GiftMsgInfo> giftMsg)
        : parentView_(parentView), giftMsg_(std::move(giftMsg))
    {}
    virtual ~GiftAnimView() = default;
    GiftAnimView(const GiftAnimView&) = delete;
    GiftAnimView& operator=(const GiftAnimView&) = delete;

    // Plays the gift; worker thread only, returns once the animation is gone.
    virtual void runAnimSync() = 0;
    // Adds the count badge for the gift's count to `view` (nothing for a count below 2). Main
    // thread.
    virtual void addCountView(QWidget* view);
    // Ends the animation early (the room is leaving or resetting) or finally (the worker, after
    // the play time); a second call does nothing. Main thread. The worker's wait ends with it.
    virtual void onStop();
    // Refits the player to its parent's frame. Main thread.
    virtual void onOrientationRotate() {}

    // Main thread, after onStop, as the room goes: the worker's remaining steps are dropped and it
    // returns at once, so whoever waits for the worker's queue does not wait for the main thread.
    void abandon();

    bool isStopped() const { return bStop_; }
    const std::shared_ptr<GiftMsgInfo>& giftMsg() const { return giftMsg_; }

protected:
    // The local file of a gift resource, downloading it first when needed (blocks the worker);
    // null when there is none.
    static QString localFileForUrl(const QString& url);
    // Waits `ms` of clock time on the worker; false when the player was stopped meanwhile.
    bool waitOnWorker(qint64 ms) { return pause_.sleep(ms); }
    // Runs `fn` on the main thread and waits; false (not run) once abandoned.
    bool runOnMain(const std::function<void()>& fn) { return mainGate_.runOnMain(fn); }
    const GiftInfo* giftInfo() const { return giftMsg_ ? giftMsg_->giftInfo.get() : nullptr; }
    int giftCount() const { return giftMsg_ ? giftMsg_->count : 0; }

    QPointer<QWidget> parentView_;
    std::shared_ptr<GiftMsgInfo> giftMsg_;
    std::atomic<bool> bStop_{false};

private:
    WorkerSleep pause_;
    GiftAnimGate mainGate_;
};
