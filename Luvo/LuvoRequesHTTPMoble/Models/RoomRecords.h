// What happens inside a live room: audience, seats, parking, cars, the co-host queue, fans
// ranking rows, requested songs, red packets and the ticket of a paid show.
//
// Filled by the JSON mapping from room frames and replies; where a handler fills a field from a
// key of another name (a seat's user from "userInfo", for example) the handler does it.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/LuvoObject.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"

#include <QString>
#include <QVariantList>

// A member of a room's audience.
class AudienceInfo : public UserInfo {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, propList) // prop ids, each a number
    LUVO_FIELD(int, platform)          // 2 "phone", 3 "iphone"
    LUVO_FIELD(int, identity)          // the member's role, shown as a badge by the audience list
    LUVO_FIELD(QVariantList, medal)    // JSON objects carrying an integer "type"
    LUVO_FIELD(bool, onLive)

public:
    bool isSuperVip() const;
    bool isVip() const;
    // Wears the gift-star medal: some entry of medal has "type" 1.
    bool isGiftStar() const;
};

// One sofa seat.
class SeatInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(std::shared_ptr<UserInfo>, seatUserInfo) // mapped by the handler from "userInfo"
    LUVO_FIELD(int, seatIndex)                          // 0-based position in the frame's "seatList"
    LUVO_FIELD(int, state)
    LUVO_FIELD(int, price)
    LUVO_FIELD(int, count)
};

// One parking spot; position is 1-based.
class ParkInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, position)
    LUVO_FIELD(int, state)
    LUVO_FIELD(QString, nickname)
    LUVO_FIELD(int, carId)
    LUVO_FIELD(QString, carName)
    LUVO_FIELD(QString, carPhotoUrl)
    LUVO_FIELD(QString, carIconUrl)
    LUVO_FIELD(double, carPrice)
    LUVO_FIELD(int, ifLimit)
    LUVO_FIELD(QString, doTime)
    LUVO_FIELD(int, parkPrice)
    LUVO_FIELD(int, richLevel)
    LUVO_FIELD(int, ucId)
    LUVO_FIELD(int, userId)
};

// One car a user owns (an entry of the user's "CarList").
class TACarInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, ucId)
    LUVO_FIELD(QString, name)
    LUVO_FIELD(QString, photo)
    LUVO_FIELD(QString, icon)
    LUVO_FIELD(int, origPrice)
    LUVO_FIELD(int, nowPrice)
    LUVO_FIELD(double, leftTime)
};

// One user in the co-hosting queue.
class LianMaiInfo : public UserInfo {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, state) // 0 while waiting
    LUVO_FIELD(int, sortIndex)
};

// One row of a fans ranking.
class RankedFans : public UserRoomInfo {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(double, contribution)
    LUVO_FIELD(int, amount)
};

// One requested song.
class VODList : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, singer)
    LUVO_FIELD(QString, songName)
    LUVO_FIELD(int, songId)
};

// A red packet waiting to be grabbed. Untapped for 30 seconds, it is disabled (eState 2).
class RedPaperInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, redPaperId)
    LUVO_FIELD(int, userId)
    LUVO_FIELD(QString, nickname)
    LUVO_FIELD(int, eState) // 0 new, 2 disabled by autoDisableTabed
    LUVO_FIELD(int, money)
    LUVO_FIELD(int, giftCount)
    LUVO_FIELD(int, giftId)
    LUVO_FIELD(QString, giftName)
    LUVO_FIELD(QString, unit)
    LUVO_FIELD(bool, bTabbed) // set once the user has tapped the packet

public:
    static constexpr double kAutoDisableSeconds = 30.0;

    // A new packet, stamped with the platform clock's now.
    RedPaperInfo();

    // Asks the packet whether it is still open. Tapped: both flags false. Younger than 30 s:
    // tabed true. Otherwise a still-new packet moves to eState 2 and gives autoDisable true,
    // once; later calls give both flags false.
    void autoDisableTabed(bool& autoDisable, bool& tabed);

private:
    double enqueueTime = 0; // seconds since 1970; not a field of the JSON form
};

// The three poster URLs of a paid show.
class PosterUrlInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, a)
    LUVO_FIELD(QString, i)
    LUVO_FIELD(QString, w)
};

// The ticket of a paid show.
class TicketInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, ticketId)
    LUVO_FIELD(QString, icon)
    LUVO_FIELD(int, price)
    LUVO_FIELD(double, startTime) // milliseconds since 1970
    LUVO_FIELD(double, endTime)
    LUVO_FIELD(QString, banner)
    LUVO_FIELD(std::shared_ptr<PosterUrlInfo>, posterUrl) // mapped by the ticket handler
    LUVO_FIELD(QString, videoUrl)
    LUVO_FIELD(QString, subTitle)
    LUVO_FIELD(int, previewTime)      // free preview in seconds; 0 none
    LUVO_FIELD(double, startSaleTime) // milliseconds since 1970
    LUVO_FIELD(double, endSaleTime)   // milliseconds since 1970
};

// The ticket frame of a paid room.
class RoomBuyTicketInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, ticketState)
    LUVO_FIELD(int, experienceState)
    LUVO_FIELD(int, liveState)
    LUVO_FIELD(QString, mediaAddress)
    LUVO_FIELD(std::shared_ptr<TicketInfo>, ticketInfo) // mapped by the ticket handler
    LUVO_FIELD(QVariantList, addressList)
};
