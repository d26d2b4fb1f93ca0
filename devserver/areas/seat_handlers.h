// A room's sofa seats and parking spots, the users' cars, and the moderation rights, as the room
// server keeps them; every room starts with those of seed/seats.json. On every room login the
// seat list (10010239) and the spot list (50010201) follow the entry frames. Bids: a seat
// (10010213 with the 0-based "seatIndex" and "count" in 100-coin units) must beat the holder's
// count and a spot (10010227 with the 1-based "position", "price" in coins and "ucId") must reach
// the spot's price rounded down to hundreds, a hundred more when the spot is taken, with a car of
// the bidder that has not expired; the wallet of the PurchaseService it is given pays. A won bid
// is answered with the new seat list (10010213) or the changed spot (50010203); a refused one with
// the room's refusal frame (its "desc"), or with 20020111 when the balance is short; its debit is
// kept first, and one the state cannot write is answered 90000503 (kMsgTagNotKept). 10010238
// answers the balance ("leftMoney"). Kicks (10010223) and silences (10010224) are carried out only
// for the room's host and its managers. The cars of a user come from FuncTag 10005013
// ("CarList"); the car pictures from /CDN/output/car/.
//
//   SeatService seats(purchases);  // the seed rooms' seats, spots and cars; purchases' wallet
//   seats.install(server);         // after start: its lists follow the login's answer
//   seats.wallet().setBalance(200001, 250);
//
// A cheap handle on shared state: copies see the same state; any thread.
#pragma once

#include "devserver/areas/purchase_handlers.h"
#include "devserver/areas/room_controls_handlers.h"
#include "devserver/devserver.h"
#include "devserver/state/kept_records.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <optional>

namespace luvo::devserver {

inline constexpr int kMsgSeatList = 10010239;
inline constexpr int kMsgSeat = 10010213;
inline constexpr int kMsgPark = 10010227;
inline constexpr int kMsgParkList = 50010201;
inline constexpr int kMsgParkChange = 50010203;
inline constexpr int kMsgReflashMoney = 10010238;
inline constexpr int kMsgKick = 10010223;
inline constexpr int kMsgSilence = 10010224;
inline constexpr int kMsgNotEnoughMoney = 20020111;
// The room server's refusal of an action: a tag no client handler takes, the reason in "desc",
// sent by the room module ("modType" 1), so the client's error rule shows it.
inline constexpr int kMsgRefused = 20020109;
inline constexpr int kRoomModType = 1;
inline constexpr char kFuncTACar[] = "10005013";
inline constexpr char kCarPicturePrefix[] = "/CDN/output/car/";

class SeatService {
public:
    // Without a wallet: one over the seed accounts of its own.
    explicit SeatService(PurchaseService wallet = PurchaseService(AccountService()));
    void install(DevServer& server) const;

    // The room's seats: entries with "count" and "userInfo" (the holder); replaces the seed's.
    void setSeats(int roomId, const QJsonArray& seats) const;
    // The room's spots: objects with the spot keys ("position", "state", "parkPrice", ...).
    void setSpots(int roomId, const QJsonArray& spots) const;
    QJsonArray seats(int roomId) const;
    QJsonArray spots(int roomId) const;
    PurchaseService wallet() const;
    // A user's cars: objects with "ucId", "name", "photo", "icon", "origPrice", "nowPrice",
    // "leftTime" (ms; 0 or less: expired).
    void setCars(int userId, const QJsonArray& cars) const;
    // The user's cars as the car list gives them ("{base}" unexpanded).
    QJsonArray cars(int userId) const;
    // The users' cars (bought or given), kept across runs; the rooms' seats and spots are not.
    KeptArea keptCars() const;
    // The rooms' mysteries (RoomControlsService::mysteries()): an account in invisible mode holds
    // seats and spots, is asked for its cars under its mystery id, kicks and is kicked as the
    // room's mystery member. None: everyone by name.
    void setMysteries(RoomMysteries mysteries) const;
    // Users besides the host who may kick and silence in the room.
    void setManagers(int roomId, const QList<int>& userIds) const;

private:
    // The login's lists and the endpoints, in the order install() registers them.
    QStringList listsAfterLogin(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList bidForSeat(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList park(const RoomFrame& frame, const QJsonObject& json) const;
    bool keepDebit() const;
    QStringList balance(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList kick(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList silence(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList moderate(int msgTag, const RoomFrame& frame, const QJsonObject& json) const;
    Reply carList(const Request& request) const;
    Reply carPicture(const Request& request) const;

    struct State;
    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
