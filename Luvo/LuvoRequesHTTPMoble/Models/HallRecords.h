// Records of the screens that help a user find rooms: hall sections, the category tree,
// cities, banners, the programme forecast, games, and contests with their stages and rankings.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/LuvoObject.h"

#include <QString>
#include <QVariantList>

// One section of the home hall.
class PlateInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, position)
    LUVO_FIELD(int, type)
    LUVO_FIELD(QString, title)
    LUVO_FIELD(QString, subTitle)
    LUVO_FIELD(int, id)
    LUVO_FIELD(int, cdnState)
    LUVO_FIELD(QVariantList, result) // JSON entries, or UserRoomInfo / ActivityInfo records
    LUVO_FIELD(int, roomTotal)
};

class OneCatalogueInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, parentCataId)
    LUVO_FIELD(QString, parentCataName)
    LUVO_FIELD(QVariantList, cataList) // JSON entries, or SubCatalogueInfo records
};

class SubCatalogueInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, cataId)
    LUVO_FIELD(QString, cataName)
    LUVO_FIELD(int, cdnState)
};

class CatalogInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, catalogTag)
    LUVO_FIELD(QVariantList, catalogArray)
};

class CatalogItemInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, catalogId)
    LUVO_FIELD(QString, catalogName)
};

// A zone of rooms.
class PartInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, partId)
    LUVO_FIELD(QString, partName)
    LUVO_FIELD(int, onlineCount)
    LUVO_FIELD(QVariantList, roomListArray)
};

// A city or province of the packaged city list (resource "city.json": "id", "parent_id",
// "name"); parentId 0 is a province.
class CityInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, cityId)
    LUVO_FIELD(int, parentId)
    LUVO_FIELD(QString, name)
};

// New hosts of one province.
class AreaInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, areaId)
    LUVO_FIELD(QString, area)
    LUVO_FIELD(int, add)
    LUVO_FIELD(int, total)
};

// A banner or activity.
class ActivityInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, activityId)
    LUVO_FIELD(QString, activityURL)
    LUVO_FIELD(QString, topMobileURL)
    LUVO_FIELD(QString, activityTitle)
    LUVO_FIELD(QString, imgURL)
};

// One entry of the programme forecast.
class ActionInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, actId)
    LUVO_FIELD(QString, actTitle)
    LUVO_FIELD(QString, actRoom)
    LUVO_FIELD(QString, actBanner)
    LUVO_FIELD(QString, actUrl)
    LUVO_FIELD(double, startTime) // milliseconds since 1970
    LUVO_FIELD(double, endTime)
    LUVO_FIELD(int, actStatus)
    LUVO_FIELD(int, isSub) // 1 when subscribed

public:
    // Texts of startTime in the device's time zone: the year ("2024"), the day ("Today",
    // "Tomorrow", "Yestoday" or month and day) and the time of day ("09:05").
    QString startYear() const;
    QString startDate() const;
    QString startHourMinute() const;
};

class GameInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, id)
    LUVO_FIELD(QString, name)
    LUVO_FIELD(QString, icon)
    LUVO_FIELD(int, type)
    LUVO_FIELD(QString, downloadUrl)
    LUVO_FIELD(int, roomSource)
};

// A contest.
class CompetitionInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, matchId)
    LUVO_FIELD(QString, matchBanner)
    LUVO_FIELD(int, matchStat)
    LUVO_FIELD(int, canEnter)
};

// A stage of a contest.
class PlayInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, playId)
    LUVO_FIELD(int, matchId)
    LUVO_FIELD(QString, playTitle)
    LUVO_FIELD(int, interval)
    LUVO_FIELD(double, endTime) // milliseconds since 1970
    LUVO_FIELD(int, playStat)
    LUVO_FIELD(int, riseCount)
};

// A host's place in a contest stage.
class CompetitionPlayerInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, playId)
    LUVO_FIELD(int, matchId)
    LUVO_FIELD(QString, matchTitle)
    LUVO_FIELD(QString, playTitle)
    LUVO_FIELD(int, ticketCount)
    LUVO_FIELD(int, restCount)
    LUVO_FIELD(int, rank)
};

// One row of a contest ranking.
class RankInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, userId)
    LUVO_FIELD(QString, nickname)
    LUVO_FIELD(int, rank)
    LUVO_FIELD(int, giftCount)
    LUVO_FIELD(float, giftScore)
    LUVO_FIELD(int, ticketCount)
    LUVO_FIELD(float, ticketScore)
    LUVO_FIELD(float, raterScore)
    LUVO_FIELD(float, totalScore)
    LUVO_FIELD(QString, portrait_path_128)
    LUVO_FIELD(int, roomMode)
};

class MaoXianInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, maoXianId)
    LUVO_FIELD(QString, maoXianName)
};
