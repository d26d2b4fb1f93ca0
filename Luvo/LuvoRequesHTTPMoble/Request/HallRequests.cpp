#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"

// The list number after "/M/": 3 for the hall and room lists, 30 for rankings and this week's
// gift ranking, 180 for last week's, 1440 for banners and activities.

QString HttpRequestHallPartsParam::getUrl() const
{
    return cachedListPath(3, FuncTag, {{"platform", platform}, {"c", c}, {"a", a}});
}

QString HttpRequestRoomListParam::getUrl() const
{
    return cachedListPath(
        3, FuncTag,
        {{"catalogId", catalogId}, {"start", start}, {"offset", offset}, {"platform", platform}, {"c", c}, {"a", a}});
}

QString HttpRequestSubCataListPartsParam::getUrl() const
{
    return cachedListPath(3, FuncTag, {{"platform", platform}, {"c", c}, {"a", a}, {"cataId", cataId}});
}

QString HttpRequestSubCataRoomListCDNPartsParam::getUrl() const
{
    return cachedListPath(3, FuncTag,
                          {{"platform", platform},
                           {"cataId", cataId},
                           {"start", start},
                           {"offset", offset},
                           {"cityId", cityId},
                           {"c", c},
                           {"a", a}});
}

QString HttpRequestActivityParam::getUrl() const
{
    return cachedListPath(1440, FuncTag, {{"isTop", isTop}, {"platform", platform}, {"c", c}, {"a", a}});
}

QString HttpRequestRankListParam::getUrl() const
{
    return cachedListPath(
        30, FuncTag,
        {{"rankType", rankType}, {"slotType", slotType}, {"count", count}, {"platform", platform}, {"c", c}, {"a", a}});
}

QString HttpRequestThisWeekGiftListParam::getUrl() const
{
    return cachedListPath(30, FuncTag, {{"platform", platform}, {"userType", userType}, {"c", c}, {"a", a}});
}

QString HttpRequestLastWeekGiftListParam::getUrl() const
{
    return cachedListPath(180, FuncTag, {{"platform", platform}, {"userType", userType}, {"c", c}, {"a", a}});
}

QString HttpRequestFansRankListParam::getUrl() const
{
    return cachedListPath(30, FuncTag,
                          {{"slotType", slotType}, {"userId", userId}, {"platform", platform}, {"c", c}, {"a", a}});
}
