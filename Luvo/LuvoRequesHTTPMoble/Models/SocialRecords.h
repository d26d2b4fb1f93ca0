// News posts, photos, medals, families, message-centre rows and new-user tasks.
//
// Plain records filled by the JSON mapping from keys of the fields' names. Times are doubles
// as the server sends them (publishedTime in milliseconds since 1970).
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/JSON/LuvoObject.h"

#include <QImage>
#include <QString>
#include <QVariantList>

// One news post. The media fields come from the entry's "mediaSource" object, which the news
// lists unpack themselves.
class UserNewsInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, userId)
    LUVO_FIELD(QString, nickname)
    LUVO_FIELD(QString, portraitUrl)
    LUVO_FIELD(QString, content)
    LUVO_FIELD(int, newsId)
    LUVO_FIELD(int, newsType)
    LUVO_FIELD(int, mediaType)
    LUVO_FIELD(int, mediaDur)
    LUVO_FIELD(int, commentCount)
    LUVO_FIELD(int, rewardCount)
    LUVO_FIELD(double, publishedTime) // milliseconds since 1970
    LUVO_FIELD(QString, picUrl)
    LUVO_FIELD(QString, thumbUrl)
    LUVO_FIELD(QString, mediaUrl)
    LUVO_FIELD(int, state)    // a post being sent: 1 sending, 2 failed; 0 from the server
    LUVO_FIELD(QImage, thumb) // in memory only, for a post being published
    LUVO_FIELD(int, actorLevel)
    LUVO_FIELD(int, richLevel)
    LUVO_FIELD(int, gender)
    LUVO_FIELD(int, isRecNews)
};

class PhotoInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, photoId)
    LUVO_FIELD(QString, photoName)
    LUVO_FIELD(QString, description)
    LUVO_FIELD(QString, photoURL)
    LUVO_FIELD(QString, mobilethumburl)
    LUVO_FIELD(double, uploadTime)
    LUVO_FIELD(int, clicks)
    LUVO_FIELD(int, comments)
};

class MedalPrice : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, period)
    LUVO_FIELD(qint64, price) // in-app currency
};

class MedalInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, medalId)
    LUVO_FIELD(QString, medalTitle)
    LUVO_FIELD(QVariantList, medalPrice) // JSON entries, or MedalPrice records once converted
    LUVO_FIELD(int, medalType)
    LUVO_FIELD(int, familyId)
    LUVO_FIELD(qint64, leftTime)
};

// A family's places in seven rankings; 0 or less means no place.
class FamilyHonorInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, consumeTotalRank)
    LUVO_FIELD(int, medalCountRank)
    LUVO_FIELD(int, memberCountRank)
    LUVO_FIELD(int, totalLiveRank)
    LUVO_FIELD(int, crownCountRank)
    LUVO_FIELD(int, diamondCountRank)
    LUVO_FIELD(int, heartCountRank)
};

class FamilyInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, familyId)
    LUVO_FIELD(QString, familyName)
    LUVO_FIELD(QString, familyLeader)
    LUVO_FIELD(QVariantList, familyLeaders)
    LUVO_FIELD(QString, familyPosterUrl)
    LUVO_FIELD(QString, familyNotice)
    LUVO_FIELD(int, actorCount)
    LUVO_FIELD(int, memberCount)
    LUVO_FIELD(double, createTime)
    LUVO_FIELD(std::shared_ptr<FamilyHonorInfo>, honorInfo)
    LUVO_FIELD(std::shared_ptr<MedalInfo>, medalInfo)
};

class FamilyMemberInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, userId)
    LUVO_FIELD(QString, nickname)
    LUVO_FIELD(QString, portraitUrl)
    LUVO_FIELD(int, actorLevel)
    LUVO_FIELD(int, actorTag)
    LUVO_FIELD(int, familyId)
    LUVO_FIELD(double, joinTime)
    LUVO_FIELD(int, memberGrade)
    LUVO_FIELD(int, memberId)
};

// The logged-in user's family membership.
class UserFamilyInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, familyId)
    LUVO_FIELD(QString, familyName)
    LUVO_FIELD(int, memberState)
    LUVO_FIELD(int, memberGrade)
};

// One row of the message centre.
class UserMessageInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, message)
    LUVO_FIELD(int, to)
    LUVO_FIELD(int, count)
    LUVO_FIELD(double, msgtime)
    LUVO_FIELD(int, from)
    LUVO_FIELD(int, context)
    LUVO_FIELD(int, msgType)
    LUVO_FIELD(QString, pathPrefix)
    LUVO_FIELD(int, roomgender)
    LUVO_FIELD(QString, roomportrait_path_128)
    LUVO_FIELD(QString, roomname)
};

// One dynamic message.
class FetchMessageInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, userId)
    LUVO_FIELD(int, id)
    LUVO_FIELD(int, gender)
    LUVO_FIELD(QString, title)
    LUVO_FIELD(QString, nickname)
    LUVO_FIELD(QString, portraitUrl)
    LUVO_FIELD(QString, describe)
    LUVO_FIELD(QString, message)
    LUVO_FIELD(double, msgtime)
    LUVO_FIELD(int, et)
    LUVO_FIELD(int, isnew)
    LUVO_FIELD(int, newsid)
    LUVO_FIELD(QString, img)
    LUVO_FIELD(QString, activityURL)
};

// One new-user task; status 0 not done, 1 reward waiting, 2 reward taken.
class TaskInfo : public LuvoObject {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, taskId)
    LUVO_FIELD(int, status)
    LUVO_FIELD(QString, taskdesc)
    LUVO_FIELD(QString, taskReward)
    LUVO_FIELD(int, getMoney)
};
