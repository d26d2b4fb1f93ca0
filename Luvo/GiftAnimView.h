// A gift player: shows one received gift over a parent view and blocks its caller (a worker of the
// room's gift animation queue) until the animation has been shown and removed. Every view step is
// done synchronously on the main queue; the waits happen on the worker.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/GiftRecords.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>

class GiftAnimView {
public:
    GiftAnimView(QWidget* parentView, std::shared_ptr<GiftMsgInfo> giftMsg)
        : parentView_(parentView), giftMsg_(std::move(giftMsg))
    {}
    virtual ~GiftAnimView() = default;
    GiftAnimView(const GiftAnimView&) = delete;
    GiftAnimView& operator=(const GiftAnimView&) = delete;

    // Plays the gift; worker thread only, returns once the animation is gone.
    virtual void runAnimSync() = 0;
    // Adds the count badge for the gift's count to `view`. Main thread.
    virtual void addCountView(QWidget* view) { Q_UNUSED(view); }
    // Ends the animation early (the room is leaving or resetting). Any thread.
    virtual void onStop() { bStop_ = true; }
    // Refits the player to its parent's frame.
    virtual void onOrientationRotate() {}

protected:
    QPointer<QWidget> parentView_;
    std::shared_ptr<GiftMsgInfo> giftMsg_;
    std::atomic<bool> bStop_{false};
};
