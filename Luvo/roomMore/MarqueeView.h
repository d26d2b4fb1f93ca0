// The room's announcement marquee (a plain object, not a view). Each group of messages the server
// sends is queued; the lines scroll right to left across the host view, one after another 90
// points apart, at 60 points a second. A lone group shows three times over; a group that others
// wait behind gives way once it has been shown in full. Each message becomes one line layer
// (gift, big win, red packets); a message of another type is skipped.
//
//   marquee.setBgView(strip);
//   marquee.addMsg(frame["MsgList"].toList());
//   marquee.stopAll();   // the room goes: the line on screen finishes, nothing follows
//
// Main thread only.
#pragma once

#include "Luvo/roomMore/MarqueeMsgLayer.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>

class MarqueeView {
public:
    // Answers the local file of a picture URL (null when there is none), on the main thread.
    using IconLoader = std::function<void(const QString& url, std::function<void(const QString& path)> done)>;

    static constexpr int kGap = 90;
    static constexpr double kSpeed = 60; // points a second
    // Groups waiting behind the one that shows; past it the oldest waiting group goes. A group
    // keeps its first kMaxGroupMessages messages.
    static constexpr int kMaxWaitingGroups = 10;
    static constexpr int kMaxGroupMessages = 50;

    MarqueeView();
    ~MarqueeView();

    void setBgView(QWidget* view) { bgView_ = view; }
    QWidget* bgView() const { return bgView_; }
    void setRoomId(int roomId) { roomId_ = roomId; }
    int roomId() const { return roomId_; }
    void setIconLoader(IconLoader loader) { iconLoader_ = std::move(loader); }

    // Queues one group; an empty one is ignored. Showing starts at once when it is the only group.
    // Under a flood the waiting groups stay within kMaxWaitingGroups.
    void addMsg(const QVariantList& group);
    void stopAll();
    void onOrientationRotate();
    void showMarqueeView();
    void hideMarqueeView();
    int getScreenWidth() const;
    static float getAnimDurationByLength(int points);
    // The line of one message; null for a type that is not shown.
    MarqueeMsgLayer* getMsgView(const QVariantMap& msg);
    void animateMsgLayerFromToDurationCompletionTag(MarqueeMsgLayer* layer, const QPointF& from, const QPointF& to,
                                                    float duration, const QString& tag);

    int curMsgIndex() const { return curMsgIndex_; }
    int groupCount() const { return int(msgArray_.size()); }

private:
    // The message's line and its width, placed by the caller.
    MarqueeMsgLayer* giftLine(const QVariantMap& msg, const QString& time, qreal* width);
    static MarqueeMsgLayer* awardLine(const QVariantMap& msg, const QString& time, qreal* width);
    static MarqueeMsgLayer* redPacketLine(const QVariantMap& msg, const QString& time, qreal* width);
    void showMessageInQueue();
    void animationDidStop(MarqueeMsgLayer* layer, const QString& tag, const QPointF& end);

    int curMsgIndex_ = 0;
    QList<QVariantList> msgArray_;
    QPointer<QWidget> bgView_;
    int roomId_ = 0;
    IconLoader iconLoader_;
    // Completions that outlive the marquee find this gone.
    std::shared_ptr<MarqueeView*> self_;
};
