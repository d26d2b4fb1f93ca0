// What a room's sunshine, red packets, lucky stars and lucky bags ask of the room server, per room
// and per user on the room socket:
//  - sunshine: a login is followed by the numbers (10010305: max, interval, the host's total, the
//    user's own count); 10010306 credits one up to the maximum; 10010307 gives all of the user's
//    sunshine to the host, announced to the room;
//  - red packets: the gifts a packet may hold (10010273: the room's gift list at its prices),
//    sending one (10010274: checked, charged to the user's balance in the wallet, the charge kept,
//    and announced to the room; the sender hears
//    10010273 with "result", or 90000503 with a "desc" when the charge cannot be kept, nothing paid),
//    grabbing (10010275: the next share to the grabber, announced; nothing left or a second grab
//    answers the grabber without a winner), the room's list (10010276) and a packet's winners
//    (10010277);
//  - lucky stars: the progress list (10010270, also after a login), bags announced with
//    announceLuckyBag (10010271) and claimed (10010272, answered with the award).
//
//   RedPacketService packets(purchases);      // paid from the purchases' wallet
//   packets.install(server);                  // after start
//   packets.dropPacket(100101, 100102, 1001, 50, 5);   // a seed user scatters a packet
#pragma once

#include "devserver/areas/purchase_handlers.h"
#include "devserver/areas/room_controls_handlers.h"
#include "devserver/devserver.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace luvo::devserver {

inline constexpr int kMsgSunShineNumber = 10010305;
inline constexpr int kMsgSunShineIncrease = 10010306;
inline constexpr int kMsgSunShineSend = 10010307;
inline constexpr int kMsgRedPaperGiftList = 10010273;
inline constexpr int kMsgRedPaperSend = 10010274;
inline constexpr int kMsgRedPaperGrab = 10010275;
inline constexpr int kMsgRedPaperList = 10010276;
inline constexpr int kMsgRedPaperDetail = 10010277;
inline constexpr int kMsgLuckyStarProgress = 10010270;
inline constexpr int kMsgLuckyBag = 10010271;
inline constexpr int kMsgLuckyBagClaim = 10010272;

class RedPacketService {
public:
    // Packets are paid from `wallet`'s balances (without one: a wallet over the seed accounts).
    explicit RedPacketService(PurchaseService wallet = PurchaseService(AccountService()));
    // Installs the frames; wraps the login frame's handler (install after start).
    void install(DevServer& server) const;

    // The rooms' mysteries (RoomControlsService::mysteries()): an account in invisible mode gives
    // sunshine and packets and grabs them as the room's mystery member. None: everyone by name.
    void setMysteries(RoomMysteries mysteries) const;
    // Sunshine: the most a user may hold and the seconds per sunshine (5 and 10 unless set).
    void setSunShine(int max, int interval) const;
    // The stars a room's progress reply lists (two demo stars unless set).
    void setLuckyStars(int roomId, const QJsonArray& stars) const;
    // A packet from `senderId` (a seed user or any id) announced to the room now; answers its id.
    QString dropPacket(DevServer& server, int roomId, int senderId, int giftId, int giftCount, int redCount) const;
    void announceLuckyBag(DevServer& server, int roomId, int bagId) const;

    struct State;

private:
    // The endpoints, in the order install() registers them.
    QStringList numbersAfterLogin(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList sunshineGrows(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList sendSunshine(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList packetGifts(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList sendPacket(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList grabPacket(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList packetList(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList packetDetail(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList starProgress(const RoomFrame& frame, const QJsonObject& json) const;
    QStringList claimLuckyBag(const RoomFrame& frame, const QJsonObject& json) const;

    std::shared_ptr<State> state_;
};

} // namespace luvo::devserver
