// The room server's co-host queue, per room: a viewer's connect frame (10010252) joins the queue
// in state 0 (or is refused with a scripted code), the queue frame (10010253) answers the whole
// queue, and the end frame (10010258) takes the sender's entry out. Joins and ends are told to
// every viewer of the room. Rooms in co-host mode answer each login with the mode frame (10010251,
// mode 2) after the room's usual answer. With auto-air set (the local run), an accepted viewer is
// made ready with a push address on the media base, then put on air.
//
//   CohostService cohost(mediaBase);
//   cohost.setCohostRoom(100102, true);
//   cohost.install(server);            // after server.start(): it wraps the login answer
//   cohost.refuseNext(100102, 13);     // the next connect there is refused: not a VIP
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/areas/room_controls_handlers.h"
#include "devserver/devserver.h"

#include <QJsonArray>

#include <functional>
#include <memory>

namespace luvo::devserver {

inline constexpr int kMsgTagLianMaiMode = 10010251;
inline constexpr int kMsgTagLianMaiConnect = 10010252;
inline constexpr int kMsgTagLianMaiList = 10010253;
inline constexpr int kMsgTagLianMaiEnd = 10010258;
inline constexpr int kMsgTagLianMaiReady = 10010259;
inline constexpr int kMsgTagLianMaiOnAir = 10010260;
inline constexpr int kMsgTagLianMaiAudioAddress = 10010293;

class CohostService {
public:
    // `mediaBase` ("rtmp://host:port/app"): where auto-air has co-hosts publish and listen.
    explicit CohostService(const QString& mediaBase = {});

    // Reads the rooms in co-host mode ("lianMaiMode": 2 in rooms.json) and the nicknames of
    // users.json and accounts.json; false with a reason when a file is unreadable.
    bool load(const QString& seedDir, QString* error);
    void install(DevServer& server) const;

    void setCohostRoom(int roomId, bool cohost);
    // The next connect in the room is answered with `refusalTag` (13, 16, 18, 19, 20) alone.
    void refuseNext(int roomId, int refusalTag);
    // Accepted viewers become ready after `readyMs` and go on air `onAirMs` later; 0 turns it off.
    void setAutoAir(int readyMs, int onAirMs);
    // An account's own nickname now (empty for none): a queued account is named by it, over the seed's.
    using Nicknames = std::function<QString(int userId)>;
    void setNicknames(Nicknames nicknames);
    // The rooms' mysteries (RoomControlsService::mysteries()): an account in invisible mode queues
    // and goes on air as the room's mystery member. None: everyone by name.
    void setMysteries(RoomMysteries mysteries);
    // The room's queue as the queue frame lists it.
    QJsonArray queue(int roomId) const;

private:
    // The login's co-host mode and the frames, in the order install() registers them.
    QStringList modeAfterLogin(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList connect(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList list(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList end(const RoomFrame& frame, const QJsonObject& json) const;

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
