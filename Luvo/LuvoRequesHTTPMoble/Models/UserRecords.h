// The user records: UserInfo <- UserRoomInfo <- UserDetailInfo <- MeInfo, and LuckyIdInfo.
//
// One JSON object fills all four levels of a MeInfo at once, since the mapping walks the whole
// class chain. The logged-in user's MeInfo lives only in memory (the application delegate's
// userDetailInfo); it is never written to disk or to the user defaults.
//
// Picture fields hold full URLs in most replies; list replies that carry "pathPrefix" send
// paths relative to it, which the list screens join to the prefix.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/LuvoObject.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/SocialRecords.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

// Prop ids of the VIP privileges.
inline constexpr int kPropIdSuperVip = 100001;
inline constexpr int kPropIdVip = 100002;

// The lucky number a user wears.
class LuckyIdInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, id) // 0 or less: none worn
    LUVO_FIELD(double, leftTime)
    LUVO_FIELD(int, idType)  // 1 a "pretty" number, otherwise an honour number
    LUVO_FIELD(int, isLight) // honour numbers: 1 when lit
};

// A user's public face.
class UserInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, userId)
    LUVO_FIELD(QString, uuid)
    LUVO_FIELD(QString, nickname)
    LUVO_FIELD(QString, signature)
    LUVO_FIELD(int, city) // an id of the packaged city list
    LUVO_FIELD(QString, portrait_path_original)
    LUVO_FIELD(QString, portrait_path_128)
    LUVO_FIELD(QString, portrait_path_256)
    LUVO_FIELD(QString, portrait_path_1280)
    LUVO_FIELD(QString, poster_path_original)
    LUVO_FIELD(QString, poster_path_272)
    LUVO_FIELD(QString, poster_path_1280)
    LUVO_FIELD(int, actorLevel)
    LUVO_FIELD(int, richLevel)
    LUVO_FIELD(int, gender)             // 1 male, anything else shown as female
    LUVO_FIELD(int, actorTag)           // 1 for a host
    LUVO_FIELD(double, qqVipExpireTime) // seconds since 1970
    // Holds the JSON object as mapped until validId() turns it into a LuckyIdInfo.
    Q_PROPERTY(QVariant validId MEMBER m_validId)
    LUVO_FIELD(QVariantList, userMedal) // JSON entries, or MedalInfo records once converted
    LUVO_FIELD(int, liveType)           // non-zero while broadcasting
    LUVO_FIELD(int, icon)
    LUVO_FIELD(int, roomMode) // below 1 the normal room, 1 or more the HD room
    LUVO_FIELD(int, isMys)
    LUVO_FIELD(int, mysType)

public:
    bool isActor() const { return actorTag == 1; }
    // True while the platform clock's now, in seconds since 1970, is before qqVipExpireTime.
    bool isValidQQVip() const;

    // The lucky number worn, or null for none. A JSON object stored by the mapping is turned
    // into a LuckyIdInfo on the first read and that record is kept for later reads.
    std::shared_ptr<LuckyIdInfo> validId() const;
    void setValidId(std::shared_ptr<LuckyIdInfo> info);

private:
    mutable QVariant m_validId;
};

// A user together with the user's room.
class UserRoomInfo : public UserInfo {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, roomId)
    LUVO_FIELD(int, onlineCount)
    LUVO_FIELD(int, max)
    LUVO_FIELD(double, livestarttime) // milliseconds since 1970
    LUVO_FIELD(double, liveendtime)   // 0 when none
    LUVO_FIELD(double, nextstarttime) // milliseconds since 1970; 0 when none is announced
};

// The full profile. Totals and level bounds are in the in-app currency.
class UserDetailInfo : public UserRoomInfo {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(qint64, earnTotal)
    LUVO_FIELD(qint64, consumeTotal)
    LUVO_FIELD(qint64, actorMin)
    LUVO_FIELD(qint64, actorMax)
    LUVO_FIELD(qint64, richMin)
    LUVO_FIELD(qint64, richMax)
    LUVO_FIELD(int, fansCount)
    LUVO_FIELD(int, followCount)
    LUVO_FIELD(QVariantList, photoList) // JSON entries, or PhotoInfo records
    LUVO_FIELD(QVariantList, fansArray)
    LUVO_FIELD(QVariantList, followArray)               // UserInfo records filled by the login screens
    LUVO_FIELD(std::shared_ptr<UserNewsInfo>, lastNews) // built from the reply's "latestNews"
};

// The logged-in user.
class MeInfo : public UserDetailInfo {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, token)
    LUVO_FIELD(qint64, money) // balance in the in-app currency
    LUVO_FIELD(int, couponCount)
    LUVO_FIELD(int, msgTotalCount)
    LUVO_FIELD(int, msgGroupCount)
    LUVO_FIELD(QString, phoneNum)
    LUVO_FIELD(QVariantList, props) // JSON objects carrying the integer "propId"
    LUVO_FIELD(int, defPwd)         // 1 while the password is the one the server assigned

public:
    bool isSuperVip() const;
    bool isVip() const;
    bool isBindPhone() const { return !phoneNum.isEmpty(); }
    // Adds {"propId": propId} to props unless an entry has that id already, so that isVip and
    // isSuperVip answer at once after a purchase or reward.
    void updateProps(int propId);
};
