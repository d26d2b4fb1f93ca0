// What users buy, hold and send: gifts and where their resources lie, gift events, lucky-gift
// awards, gift rankings, props, cars, recharge coupons, and the carrier data-plan state.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/LuvoObject.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/RoomRecords.h"

#include <QString>
#include <QVariantList>

// One gift of the gift list.
class GiftInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, catalogId)
    LUVO_FIELD(QString, catalogName)
    LUVO_FIELD(int, giftId)
    LUVO_FIELD(QString, giftName)
    LUVO_FIELD(int, sendPrice) // one gift, in the in-app currency
    LUVO_FIELD(QString, iphoneIcon)
    LUVO_FIELD(QString, iphoneSmallIcon)
    LUVO_FIELD(QString, iphoneGif)
    LUVO_FIELD(QString, iphoneZip)
    LUVO_FIELD(int, belong)   // who may send it; 0 everybody
    LUVO_FIELD(int, luxury)   // animation class
    LUVO_FIELD(int, quantity) // held in store
};

// Where the four resources of every gift lie: per kind a prefix and a suffix around the gift id.
class GiftResInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, iphoneIcon_preURL)
    LUVO_FIELD(QString, iphoneIcon_sufURL)
    LUVO_FIELD(QString, iphoneSmallIcon_preURL)
    LUVO_FIELD(QString, iphoneSmallIcon_sufURL)
    LUVO_FIELD(QString, iphoneGif_preURL)
    LUVO_FIELD(QString, iphoneGif_sufURL)
    LUVO_FIELD(QString, iphoneZip_preURL)
    LUVO_FIELD(QString, iphoneZip_sufURL)

public:
    // Rewrites the gift's four resource URLs: prefix, giftId in decimal, suffix, nothing between.
    void setGiftResUrl(GiftInfo& gift) const;
};

// One received gift to animate.
class GiftMsgInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(std::shared_ptr<GiftInfo>, giftInfo)
    LUVO_FIELD(int, count)
};

// One row of a gift ranking.
class RankedGift : public GiftInfo {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, total)
    LUVO_FIELD(QString, nickname)
    LUVO_FIELD(int, actorLevel)
    LUVO_FIELD(int, richLevel)
    LUVO_FIELD(int, userId)
    LUVO_FIELD(int, starGift)
    LUVO_FIELD(int, giftLevel)
};

// One lucky-gift award.
class AwardInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(std::shared_ptr<AudienceInfo>, audienceInfo) // the winner
    LUVO_FIELD(std::shared_ptr<GiftInfo>, giftInfo)
    LUVO_FIELD(int, winType)
    LUVO_FIELD(int, times)
    LUVO_FIELD(int, count)
    LUVO_FIELD(int, playFlash) // non-zero: also shown as a banner
    LUVO_FIELD(QString, dateTime)
};

// A prop (privilege) shown on a profile.
class PropInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, propId)
    LUVO_FIELD(QString, propName)
    LUVO_FIELD(QString, propPrivilege)
    LUVO_FIELD(double, leftTime)
    LUVO_FIELD(QString, propFileName)
    LUVO_FIELD(QVariantList, propPriceArray) // the JSON price entries
};

class PropPriceInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, periodOfValidity)
    LUVO_FIELD(int, propPrice)
    LUVO_FIELD(int, originalPrice)
};

// A car shown on a profile (lower-case "p" in origprice and nowprice).
class CarInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, ucId)
    LUVO_FIELD(int, carId)
    LUVO_FIELD(QString, name)
    LUVO_FIELD(QString, photo)
    LUVO_FIELD(QString, icon)
    LUVO_FIELD(int, origprice)
    LUVO_FIELD(int, nowprice)
    LUVO_FIELD(int, ifLimit)
    LUVO_FIELD(double, leftTime)
};

// A recharge coupon.
class CouponInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, couponId)
    LUVO_FIELD(double, et) // validity left, milliseconds
    LUVO_FIELD(int, rate)
};

// The carrier data-plan state, one record held by the application delegate. The order state
// survives restarts in the user defaults "UnicomState"; the phone number is personal data and
// survives in the secret store under "UnicomMob".
class UnicomOrderInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(bool, isUnicom)
    LUVO_FIELD(bool, is3G)
    Q_PROPERTY(QString usermob READ usermob WRITE setUsermob)
    Q_PROPERTY(int State READ State WRITE setState)
    LUVO_FIELD(double, Deadline) // end of the plan, milliseconds since 1970

public:
    static constexpr int kStateNoNumber = 4; // never stored

    QString usermob() const { return m_usermob; }
    // Keeps and stores a number only when there is one: a null or empty text changes nothing.
    void setUsermob(const QString& usermob);

    int State() const { return m_State; }
    // Stores the state, and writes it to the user defaults unless it is kStateNoNumber.
    void setState(int state);

private:
    QString m_usermob;
    int m_State = 0;
};
