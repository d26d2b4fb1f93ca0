// The room's frame handlers and the room state they write: the host's record and the stream address
// (stage, player, entry), the paid-show ticket, the end and state of the broadcast; the gift
// catalogue with its stored version, the user's gift stock, given gifts, awards and refusals; kicks
// and silences; the coin balance and the VIP offer; the lucky-star award. The seats feature keeps the seats and parking places, the extras feature the
// songs and today's fans, the audience feature the audience list and its count.
//
// The room (LuvoBaseVideoViewController) owns one and its RoomState and registers it on its channel; the handlers
// drive the room screen through the room's frame hooks, which the screens override. Every handler
// runs on the main thread, one frame at a time, in arrival order.
#pragma once

#include "Luvo/RoomFeature/RoomState.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

#include <memory>

class LuvoBaseVideoViewController;

class RoomFrameHandlers : public QObject {
    Q_OBJECT
public:
    // Gifts worth this many coins or more in one frame are animated.
    static constexpr qint64 kGiftAnimationMinCoins = 1000;
    // The catalogue id of the stock tab.
    static constexpr int kStoreCatalogId = 9999;

    // `state` is the room's: the handlers write it and mark what changed.
    RoomFrameHandlers(LuvoBaseVideoViewController& room, RoomState& state);
    ~RoomFrameHandlers() override;

    // Takes the room's frames from its channel's dispatcher.
    void registerHandlers();
    // Before a reconnection: the recipient lists back to "Everyone" only.
    void resetRecipients();

    // --- Entry and stream ----------------------------------------------------------------------
    // `entered`: this frame completed the entry of the connection.
    void onReceiveRoomOwnerInfoMsg(const QVariantMap& frame);
    void onReceiveRtmpUrlMsg(const QVariantMap& frame, bool entered);
    void onReceiveBuyTicket(const QVariantMap& frame);
    void onReceiveLiveEndMsg();
    void onReceiveLiveStateMsg(const QVariantMap& frame);
    // The stream address a frame names: null for none, and for any address that is not an RTMP
    // or HTTP(S) address (the player is never handed another kind).
    static QString playableAddress(const QVariant& value);

    // --- Gifts -----------------------------------------------------------------------------------
    void onReceiveGiftListMsg(const QVariantMap& frame);
    void onReceiveStoreGiftListMsg(const QVariantMap& frame);
    void onReceiveStoreGiftCountMsg(const QVariantMap& frame);
    void onReceiveStoreGiftFailedMsg(const QVariantMap& frame);
    using ChatLineHook = void (LuvoBaseVideoViewController::*)(const QVariantMap& frame, const QString& icon);
    // The frame's gift with its resource addresses; its chat line is added through `addLine`.
    std::shared_ptr<GiftInfo> giftWithChatLine(const QVariantMap& frame, ChatLineHook addLine);
    void onReceiveGiftMsg(const QVariantMap& frame);
    void onReceiveAwardsMsg(const QVariantMap& frame);
    void onReceiveExclusiveGiftMsg(int code);
    void onReceiveLuckyStarAwardMsg(const QVariantMap& frame);
    // The gift's four resource addresses from the catalogue's URL parts.
    void setGiftResUrl(GiftInfo& gift) const;

    // --- Moderation ---------------------------------------------------------------
    void onReceiveKickSomeoneMsg(const QVariantMap& frame);
    void onReceiveSilenceSomeoneMsg(const QVariantMap& frame);

    // --- Money ----------------------------------------------------------------------------------
    void onReceiveReflashMoneyMsg(const QVariantMap& frame);
    void onReceiveBuyVipMsg(const QVariantMap& frame);

private:
    bool isOwnRoom() const;
    // Steps after the stage is chosen: the player, the entry's labels and the Wi-Fi advice.
    void finishRtmpUrl(bool entered);
    void addWelcomeLines();
    void addRecipient(QList<std::shared_ptr<UserInfo>>& list, const std::shared_ptr<UserInfo>& user);
    void storeTabChanged();

    LuvoBaseVideoViewController& room_;
    RoomState& state_;
};
