// One room's message channel, without any widget: asks the room-entry server for the room's
// WebSocket address, opens the socket, logs in, completes the entry on the first stream-address
// frame (or every ticket frame), keeps the 300 s heartbeat and the 30 s loading time-out, sends
// every frame through one guarded send, keeps the closing information, handles the four frames
// that concern the channel itself and hands every other frame to its dispatcher.
//
// The room screen owns one and listens to it:
//
//   connection_ = std::make_unique<LuvoRoomConnection>(roomId, this /* listener */);
//   connection_->dispatcher().onTag(this, RoomMsgTag::kChat, [this](int, const QVariantMap& f) {..});
//   connection_->openWSByHttp();
//
// There is no automatic reconnection: failures reach the listener, which shows its alerts and calls
// reopenWS() (Retry) or leave(). Everything runs on the main thread; only the address lookup's HTTP
// exchange runs on the global queue, and its reply is dropped once the channel was reset or left.
#pragma once

#include "Luvo/RoomChannel/RoomFrameDispatcher.h"

#include "platform/clock.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWebSocket>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// What a room feature needs of the channel: the guarded send and the frame subscriptions.
class RoomChannel {
public:
    virtual ~RoomChannel() = default;
    // Sends one frame; false (after the listener's error alert) when offline or not connected.
    virtual bool sendMsg(const QString& text) = 0;
    virtual RoomFrameDispatcher& dispatcher() = 0;
};

class LuvoRoomConnectionListener {
public:
    virtual ~LuvoRoomConnectionListener() = default;
    // The lookup starts: the loading view ("正在加载...") goes up.
    virtual void roomConnectionWillLookUp() {}
    // The entry completed (loading time-out cancelled, heartbeat running, gift list asked for).
    virtual void roomConnectionDidEnter() {}
    // A failure that the room's error alert reports; `messageKey` is its title: "NoNetwork",
    // "Server connection exception", "Timeout", "Get room information failed". The channel is left
    // as it is: the listener resets it when it shows the alert.
    virtual void roomConnectionFailed(const QString& messageKey) = 0;
    // The socket closed, or the lookup refused the entry; the channel is already reset. The code
    // and text are those of the last closing information (0 and no text without any).
    virtual void roomConnectionClosed(int errCode, const QString& desc) = 0;
    // Frames about the user rather than the room. The channel is reset before the first and last.
    virtual void roomConnectionTokenChanged() {}
    virtual void roomConnectionNotEnoughMoney(const QVariantMap& frame) {}
    virtual void roomConnectionNotAllowEnter(const QString& desc) {}
};

// Who enters the room. Read at every lookup and login.
struct RoomUser {
    int userId = 0; // 0: a guest
    QString token;
    bool loggedIn = false;
    bool isVip = false;
};

class LuvoRoomConnection : public QObject, public RoomChannel {
    Q_OBJECT
public:
    static constexpr qint64 kHeartBeatIntervalMs = 300'000;
    static constexpr qint64 kLoadingTimeOutMs = 30'000;
    static constexpr qint64 kMaxFrameBytes = 1024 * 1024;
    // What may wait to be written (frames and the socket's own answers to pings) before a peer
    // that does not read is taken for a broken connection.
    static constexpr qint64 kMaxPendingWriteBytes = 1024 * 1024;

    LuvoRoomConnection(int roomId, LuvoRoomConnectionListener* listener, QObject* parent = nullptr);
    ~LuvoRoomConnection() override;

    // The current user; by default the request layer's current credentials (never a VIP).
    void setUserProvider(std::function<RoomUser()> provider);

    int roomID() const { return roomId_; }

    // Looks the socket address up and connects (see the class comment).
    void openWSByHttp();
    // Applies a lookup reply (an object, or nothing when there was no usable reply).
    void onReceiveRoomWSUrlMsg(const std::optional<QVariantMap>& reply);
    void openWS(const QString& address);
    void closeWS();
    // Drops socket, timers and pending lookups; then looks up again.
    void reopenWS();
    // Drops socket, timers and pending lookups. The channel can be opened again.
    void reset();
    // Resets for good: nothing reaches the listener afterwards.
    void leave();
    bool isLeaving() const { return exit_->load(); }

    // True while the room is entered (the heartbeat runs).
    bool isConnected() const { return heartBeatTimer_ != nullptr; }
    // True while the frame being dispatched is the one that completed the entry (the first
    // stream-address frame of a connection, or a ticket frame).
    bool frameCompletedEntry() const { return frameCompletedEntry_; }
    bool isWebSocketOpen() const;
    // True from the room's own (re)opening until its socket opens or the attempt fails.
    bool isConnecting() const { return connecting_; }
    static bool isNetworkAvailable();

    bool sendMsg(const QString& text) override;
    RoomFrameDispatcher& dispatcher() override { return dispatcher_; }

    // The last closing information ({"errCode": .., "desc": ..}); empty once a socket opens.
    QVariantMap closeInfo() const { return closeInfo_; }
    // Its close code; 0 without any information.
    int closeErrCode() const;

    // Handles one text frame as if the socket had delivered it.
    void receiveText(const QString& text);

private:
    void didLogin();
    void startTimer();
    void stopTimer();
    void setLoadingTimeOut();
    void cancelLoadingTimeOut();
    void refuse(int errCode);
    void handleClose();
    void fail(const QString& messageKey);
    // Closes the socket as a network fault when more than kMaxPendingWriteBytes wait for the peer.
    bool checkWriteBacklog();
    QString lookupAddress(const RoomUser& user) const;

    int roomId_ = 0;
    LuvoRoomConnectionListener* listener_ = nullptr;
    std::function<RoomUser()> userProvider_;
    RoomUser user_; // who logged in on the current socket
    RoomFrameDispatcher dispatcher_;
    QWebSocket* webSocket_ = nullptr;
    std::unique_ptr<Timer> heartBeatTimer_;
    TaskHandle loadingTimeOut_;
    QVariantMap closeInfo_;
    bool frameCompletedEntry_ = false;
    bool connecting_ = false; // see isConnecting()
    // A reset moves the generation on, so that a lookup still in flight finds its reply stale.
    std::shared_ptr<std::atomic<int>> generation_ = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> exit_ = std::make_shared<std::atomic<bool>>(false);
};
