// The room's extras on the stand-in servers: contests and votes (FuncTags 10002024, 10002023), the
// host's song list and song requests on the room socket (10010216; 10010219 charged from the
// wallet at the price the song list tells by the host's level, the balance left 10010238 and the
// accepted song 10010221; a short balance 20020111 and nothing taken; an unknown song 20020102
// with its `desc`; a charge the state cannot keep 90000503 with a `desc`), today's fans on the
// socket (10010233) and the stored fans lists (FuncTag 10003013 by slotType), announcement groups
// for the marquee (room frame 50010102), and the lucky-draw game page at the asset server's game
// path with its game frames (modType 300).
//
//   RoomExtrasService extras;
//   extras.install(devServer());
//   extras.setSongs(100101, {...});            // what the host offers
//   devServer().pushFrame(100101, RoomExtrasService::marqueeFrame(...));
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/areas/contest_handlers.h"
#include "devserver/areas/room_controls_handlers.h"
#include "devserver/devserver.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

namespace luvo::devserver {

inline constexpr char kFuncPlayerInfo[] = "10002024";
inline constexpr char kFuncVote[] = "10002023";
inline constexpr char kFuncFansRankList[] = "10003013";
inline constexpr int kMsgTagVOD = 10010216;
inline constexpr int kMsgTagVODSend = 10010219;
inline constexpr int kMsgTagVODAccept = 10010221;
inline constexpr int kMsgTagVODFailed = 20020102;
inline constexpr int kMsgTagVODBalance = 10010238;
inline constexpr int kMsgTagVODNotEnoughMoney = 20020111;
inline constexpr int kMsgTagTodayRank = 10010233;
inline constexpr int kMsgTagImportantMsg = 50010102;
inline constexpr int kGameModType = 300;
inline constexpr int kMsgTagGameDraw = 30000300;
inline constexpr char kLuckyDrawPath[] = "/share/mobile/game/turntable/turntableImages_Final.html";

class RoomExtrasService {
public:
    // The accounts whose tokens the contest sign-up checks.
    explicit RoomExtrasService(AccountService accounts = AccountService());
    void install(DevServer& server) const;

    // The host's songs (objects {songId, songName, singer}); the seed rooms have a few.
    void setSongs(int roomId, const QJsonArray& songs);
    // Pays for song requests: takes `coins` from the user's balance and answers the balance left,
    // or nullopt when it is short. A request costs what the song list tells before it is sent, by
    // the level of the room's host: 15000 from level 12, 10000 from 7, else 5000. Without a wallet
    // (the default) songs are free.
    using Wallet = std::function<std::optional<qint64>(int userId, qint64 coins)>;
    void setWallet(Wallet wallet) const;
    // The contests the host plays in (objects as matchInfo entries, without restCount); empty:
    // none. The viewer's votes left start at `votes` per contest.
    void setContests(int hostId, const QJsonArray& contests, int votes = 3);
    // Today's fans of the room, and the stored lists by slotType (1 week, 2 month, 3 all-time).
    void setTodayFans(int roomId, const QJsonArray& fans);
    void setFansList(int hostId, int slotType, const QJsonArray& fans);
    // The rooms' mysteries (RoomControlsService::mysteries()): a fan in invisible mode is listed as
    // the room's mystery member. None: every fan by name.
    void setMysteries(RoomMysteries mysteries);

    // A 50010102 frame carrying one group of messages.
    static QString marqueeFrame(const QJsonArray& messages);
    // A demo group of each line kind, stamped `timeMs`.
    static QJsonArray demoMarqueeGroup(qint64 timeMs);

    // The contests with their periods, rankings and sign-ups (contest_handlers.h).
    const ContestBoard& contests() const { return contests_; }

private:
    // The endpoints, in the order install() registers them.
    Reply contestsOfHost(const Request& request) const;
    Reply vote(const Request& request) const;
    Reply fansList(const Request& request) const;
    Reply luckyDrawPage(const Request& request) const;
    QStringList songList(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList requestSong(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList todayFans(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList gameDraw(const RoomFrame& frame, const QJsonObject& json) const;

    struct State;
    std::shared_ptr<State> state_;
    ContestBoard contests_;
};

} // namespace luvo::devserver
