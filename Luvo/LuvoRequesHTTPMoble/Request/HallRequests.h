// Server functions of the live hall, room lists, rankings, forecasts, search, the discover and
// game counters, and contests.
//
// Most hall lists and rankings are cached lists: only the fields their CDN path names travel
// (never the token; the user id only in the fans ranking, whose path names the host).
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestParam.h"

// Replies of the hall's lists. Picture paths in plates and room lists are relative to pathPrefix.
class HttpResponseHallPartsResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, pathPrefix)
    LUVO_FIELD(QVariantList, plateList)
};

class HttpResponseSubCataRoomListResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QString, pathPrefix)
    LUVO_FIELD(int, roomTotal)
    LUVO_FIELD(QString, title)
    LUVO_FIELD(QString, subTitle)
    LUVO_FIELD(QVariantList, roomList)
};

class HttpResponseSubCataListResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, parentCataId)
    LUVO_FIELD(QString, parentCataName)
    LUVO_FIELD(QVariantList, cataList)
};

class HttpResponseActivityResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, activityList)
};

class HttpResponseForecastResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, actList)
};

class HttpRequestHallPartsParam : public HttpRequestParam, public HttpRequestCachedCDN {
    Q_GADGET
    LUVO_REQUEST(HttpRequestHallPartsParam, "20010301", HttpResponseHallPartsResult)
public:
    QString getUrl() const override;
};

class HttpRequestRoomListParam : public HttpRequestParam, public HttpRequestCachedCDN {
    Q_GADGET
    LUVO_REQUEST(HttpRequestRoomListParam, "10002002", HttpResponseRoomListResult)
    LUVO_FIELD(int, catalogId)
    LUVO_FIELD(int, start)  // first row
    LUVO_FIELD(int, offset) // rows
public:
    QString getUrl() const override;
};

class HttpRequestSubCataListPartsParam : public HttpRequestParam, public HttpRequestCachedCDN {
    Q_GADGET
    LUVO_REQUEST(HttpRequestSubCataListPartsParam, "20010303", HttpResponseSubCataListResult)
    LUVO_FIELD(int, cataId)
public:
    QString getUrl() const override;
};

// Posted; HttpRequestSubCataRoomListCDNPartsParam fetches the same list from the CDN.
class HttpRequestSubCataRoomListPartsParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestSubCataRoomListPartsParam, "20010302", HttpResponseSubCataRoomListResult)
    LUVO_FIELD(int, cataId)
    LUVO_FIELD(int, start)
    LUVO_FIELD(int, offset)
    LUVO_FIELD(int, cityId)
};

// Keeps its parent's function number.
class HttpRequestSubCataRoomListCDNPartsParam : public HttpRequestSubCataRoomListPartsParam,
                                                public HttpRequestCachedCDN {
    Q_GADGET
    LUVO_REQUEST_CLASS(HttpRequestSubCataRoomListCDNPartsParam, HttpResponseSubCataRoomListResult)
public:
    QString getUrl() const override;
};

class HttpRequestActivityParam : public HttpRequestParam, public HttpRequestCachedCDN {
    Q_GADGET
    LUVO_REQUEST(HttpRequestActivityParam, "10002006", HttpResponseActivityResult)
    LUVO_FIELD_INIT(int, isTop, 1)
public:
    QString getUrl() const override;
};

class HttpRequestRankListParam : public HttpRequestParam, public HttpRequestCachedCDN {
    Q_GADGET
    LUVO_REQUEST(HttpRequestRankListParam, "10002004")
    LUVO_FIELD(int, rankType)
    LUVO_FIELD(int, slotType) // period
    LUVO_FIELD_INIT(int, count, 10)
public:
    QString getUrl() const override;
};

class HttpRequestThisWeekGiftListParam : public HttpRequestParam, public HttpRequestCachedCDN {
    Q_GADGET
    LUVO_REQUEST(HttpRequestThisWeekGiftListParam, "10002009")
    LUVO_FIELD(int, userType)
public:
    QString getUrl() const override;
};

class HttpRequestLastWeekGiftListParam : public HttpRequestThisWeekGiftListParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestLastWeekGiftListParam, "10002010")
public:
    QString getUrl() const override;
};

// A stored fans ranking: one object per fan, mapped onto RankedFans.
class HttpResponseFansRankListResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, fansList)
};

// The path also names userId: the host whose fans are ranked.
class HttpRequestFansRankListParam : public HttpRequestParam, public HttpRequestCachedCDN {
    Q_GADGET
    LUVO_REQUEST(HttpRequestFansRankListParam, "10003013", HttpResponseFansRankListResult)
    LUVO_FIELD(int, slotType)
public:
    QString getUrl() const override;
};

// A host's gift ranking of the week: one object per gift with iphoneIcon, giftName, ranking,
// giftLevel, total and needMore.
class HttpResponseMCGiftRankListResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, userGiftRankingList)
};

class HttpRequestMCGiftRankListParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestMCGiftRankListParam, "10005025", HttpResponseMCGiftRankListResult)
};

class HttpRequestForecastParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestForecastParam, "10002030", HttpResponseForecastResult)
    LUVO_FIELD(double, startTime) // ms since 1970
    LUVO_FIELD_INIT(int, count, 10)
    LUVO_FIELD(int, isHall)
};

// Subscribes to a forecast show (10002034), or unsubscribes (10002035).
class HttpRequestSubscribeParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST_CLASS(HttpRequestSubscribeParam)
    LUVO_FIELD(int, actId)
public:
    explicit HttpRequestSubscribeParam(bool subscribe)
    {
        FuncTag = subscribe ? QStringLiteral("10002034") : QStringLiteral("10002035");
    }
};

class HttpRequestViewedRoomParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestViewedRoomParam, "10002033")
    LUVO_FIELD(QString, userIds) // decimal ids joined by commas
};

class HttpRequestMyManagedParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestMyManagedParam, "10003012")
};

class HttpRequestEachProvinceNewActorsParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestEachProvinceNewActorsParam, "10002036")
};

class HttpRequestProvinceRoomParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestProvinceRoomParam, "10002037")
    LUVO_FIELD(int, area)
    LUVO_FIELD(int, start)
    LUVO_FIELD(int, offset)
};

class HttpRequestSearchParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestSearchParam, "10002008")
    LUVO_FIELD(QString, fuzzyString)
};

class HttpRequestHotWordsParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestHotWordsParam, "10002045")
};

class HttpGetDiscoverCount : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpGetDiscoverCount, "10002046", HttpResponseDiscoverCountResult)
};

class HttpRequestGameStatusParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestGameStatusParam, "20020055", HttpResponseGameStatusResult)
};

class HttpRequestGameListParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestGameListParam, "20020054")
};

class HttpRequestCompetitionListParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestCompetitionListParam, "10002025")
    LUVO_FIELD(int, start)
    LUVO_FIELD(int, offset)
};

class HttpRequestPlayListParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestPlayListParam, "10002026")
    LUVO_FIELD(int, matchId)
};

class HttpRequestPeriodMatchPlayResult : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestPeriodMatchPlayResult, "10002027")
    LUVO_FIELD(int, start)
    LUVO_FIELD(int, offset)
    LUVO_FIELD(int, playId)
};

class HttpRequestUserEnterParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestUserEnterParam, "10002028")
    LUVO_FIELD(int, matchId)
};

class HttpRequestSignUpParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestSignUpParam, "10002022")
    LUVO_FIELD(QString, phone)
    LUVO_FIELD(QString, qq)
    LUVO_FIELD(QString, age)
    LUVO_FIELD(QString, city)
    LUVO_FIELD(int, matchId)
};

// A vote's outcome: the host's votes and the viewer's votes left.
class HttpResponseVoteResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(int, ticketCount)
    LUVO_FIELD(int, restCount)
};

// The contests a host plays in: one matchInfo entry per contest, and the vote button's picture.
class HttpResponsePlayerInfoResult : public HttpResponseResult {
    Q_GADGET
    LUVO_OBJECT
    LUVO_FIELD(QVariantList, matchInfo)
    LUVO_FIELD(QString, voteIcon)
};

class HttpRequestVoteParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestVoteParam, "10002023", HttpResponseVoteResult)
    LUVO_FIELD(int, playId)
    LUVO_FIELD(int, playerId)
};

class HttpRequestPlayerInfoParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestPlayerInfoParam, "10002024", HttpResponsePlayerInfoResult)
    LUVO_FIELD(int, playerId)
};

class HttpRequestTopMatchParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestTopMatchParam, "10002029")
};

class HttpRequestGetPlayerLiveStatusParam : public HttpRequestParam {
    Q_GADGET
    LUVO_REQUEST(HttpRequestGetPlayerLiveStatusParam, "10005042")
};
