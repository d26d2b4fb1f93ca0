// The room's frame handlers and the room state they write: the host's record and the stream address
// (stage, player, entry), the paid-show ticket, the end and state of the broadcast; kicks and
// silences; the coin balance and the VIP offer. The seats feature keeps the seats and parking
// places, the extras feature the songs and today's fans, the audience feature the audience list and
// its count, the gifts feature the gift list, the stock, given gifts and awards.
//
// The room (LuvoBaseVideoViewController) owns one and its RoomState and registers it on its channel; the handlers
// drive the player through the room's frame hooks, which the screens override; the stage they ask
// for, the host's record, the chat's recipient and the HD offer go into the state (the Stage, Host,
// Recipients and Stream areas), what they have for the chat (the welcome, a kick, a silence) into its
// chat area. Every handler runs on the main thread, one frame at a time, in arrival order.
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

    // --- Moderation ---------------------------------------------------------------
    void onReceiveKickSomeoneMsg(const QVariantMap& frame);
    void onReceiveSilenceSomeoneMsg(const QVariantMap& frame);

    // --- Money ----------------------------------------------------------------------------------
    void onReceiveReflashMoneyMsg(const QVariantMap& frame);
    void onReceiveBuyVipMsg(const QVariantMap& frame);

private:
    bool isOwnRoom() const;
    // Asks the room's screen for a stage (with the address the host's camera publishes to).
    void askStage(int stage, const QString& pushUrl = {});
    // Steps after the stage is chosen: the player, the host as the chat's recipient and the Wi-Fi advice.
    void finishRtmpUrl(bool entered);
    // Tells the chat to welcome the user (its lines depend on the user and the live-chat mode).
    void addWelcomeLines();
    void addRecipient(QList<std::shared_ptr<UserInfo>>& list, const std::shared_ptr<UserInfo>& user);

    LuvoBaseVideoViewController& room_;
    RoomState& state_;
};
