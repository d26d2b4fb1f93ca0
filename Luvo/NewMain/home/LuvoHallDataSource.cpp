/*
 * Fetches the live hall's content and turns each reply into the lists the screen draws. A hall
 * request rebuilds the plate list and, unless no reply came at all, leads on to the banner,
 * forecast, recommended-plate and hot-anchor requests. Plates that arrive without entries may send
 * a room-list request of their own, whose reply is matched to its plate by catalogue id, not by
 * position. Listeners are told of changes through optional callbacks, each tested before it is
 * called.
 */
#include "Luvo/NewMain/home/LuvoHallDataSource.h"

#include "Luvo/CommonTools/StringAdditions.h"

#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "platform/string_table.h"
#include "platform/user_defaults.h"

QString LuvoHallDataSource::joinPath(const QString& prefix, const QString& path)
{
    return StringAdditions::joinPath(prefix, path);
}

LuvoHallDataSource::LuvoHallDataSource(QObject* parent) : QObject(parent)
{}

QList<std::shared_ptr<UserRoomInfo>> LuvoHallDataSource::roomsFromEntries(const QVariantList& entries,
                                                                          const QString& pathPrefix, bool evenOnly)
{
    // Integer division rounds down to a pair: 5 entries give 5 / 2 * 2 = 4. The cut comes before
    // the type check below, so a skipped entry can still leave an odd number of rooms.
    const QVariantList taken = evenOnly ? entries.mid(0, entries.size() / 2 * 2) : entries;
    QList<std::shared_ptr<UserRoomInfo>> rooms;
    for (const QVariant& entry : taken) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap dic = entry.toMap();
        auto room = std::make_shared<UserRoomInfo>();
        setJSONObjectValue(dic, *room);
        // Both joins must follow setJSONObjectValue, since they replace the relative paths it may
        // have filled in from the same keys.
        room->poster_path_272 = joinPath(pathPrefix, dic.value(QStringLiteral("poster_path_272")).toString());
        room->portrait_path_128 = joinPath(pathPrefix, dic.value(QStringLiteral("portrait_path_128")).toString());
        rooms.append(std::move(room));
    }
    return rooms;
}

int LuvoHallDataSource::currentCityId()
{
    // A logged-in user whose details are not loaded yields 0; the stored "cityId" is read only
    // when nobody is logged in.
    if (currentUserCredentials().userId != 0) {
        LuvoWebEntryPoints* app = LuvoWebEntryPoints::shared();
        if (const std::shared_ptr<MeInfo> me = app ? app->userDetailInfo() : nullptr)
            return me->city;
        return 0;
    }
    return int(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("cityId")));
}

int LuvoHallDataSource::pageSizeForPlate(int cataId, int type)
{
    // The catalogue is tested before the type, so the recommended plate gets 6 rooms whatever type
    // is passed. Otherwise type 2 gets 2 rooms and other types get 4.
    if (cataId == kRecommendCataId)
        return kRecommendPageSize;
    return type == 2 ? 2 : 4;
}

void LuvoHallDataSource::requestPartsListArray()
{
    LuvoRequest::send(
        this, std::make_shared<HttpRequestHallPartsParam>(),
        [this](const HttpResponseHallPartsResult& reply) {
            // Runs before the lists are touched, so a listener still sees the plates of the
            // previous reply.
            if (onHallReply)
                onHallReply(true);
            // This drops the recommended plate too. It returns only when its own request, sent
            // below, brings rooms.
            partListArray_.clear();
            for (const QVariant& plate : reply.plateList) {
                if (plate.typeId() == QMetaType::QVariantMap)
                    applyPlate(plate.toMap(), reply.pathPrefix);
            }
            // Lowered before onPlatesChanged, because the redraw reads it: the banner row stays
            // blank until requestBannerList() brings entries again.
            bRefreshBanner_ = false;
            if (onPlatesChanged)
                onPlatesChanged();
            requestBannerList();
            requestActionList();
            requestSubCataDetailInfoTypeIsCDN(kRecommendCataId, 1, true);
            requestHotOrNewPerson();
        },
        [this](const LuvoRequest::Failure& failure) {
            if (onHallReply)
                onHallReply(!failure.isNoReply());
            // Without a reply the plates, the banners and the flag stay as they were, and no
            // further request is sent.
            if (failure.isNoReply())
                return;
            // Another code (a refused token too) keeps the plates; the rest of the hall is asked as
            // after a success.
            bRefreshBanner_ = false;
            if (onPlatesChanged)
                onPlatesChanged();
            requestBannerList();
            requestActionList();
            requestSubCataDetailInfoTypeIsCDN(kRecommendCataId, 1, true);
            requestHotOrNewPerson();
        });
}

void LuvoHallDataSource::applyPlate(const QVariantMap& dic, const QString& pathPrefix)
{
    auto plate = std::make_shared<PlateInfo>();
    setJSONObjectValue(dic, *plate);
    const int cdnState = jsonInt(dic.value(QStringLiteral("cdnState")));
    const QVariantList result = dic.value(QStringLiteral("result")).toList();
    // One entry is enough for an activity plate (type 3), while rooms are taken in pairs: 3 room
    // entries keep 2. A single entry of another type matches no branch, so nothing is assigned or
    // requested for it here.
    if (!result.isEmpty() && plate->type == 3) {
        plate->result = recordList(recordsOf<ActivityInfo>(result));
    } else if (result.size() >= 2) {
        plate->result = recordList(roomsFromEntries(result, pathPrefix, true));
    } else if (result.isEmpty()) {
        // An empty plate is filled by a request of its own. State 0 uses the plain request; state
        // 2 uses the CDN one only while nobody is logged in; other states send nothing.
        if (cdnState == 0)
            requestSubCataDetailInfoTypeIsCDN(plate->id, plate->type, false);
        else if (cdnState == 2)
            requestSubCataDetailInfoTypeIsCDN(plate->id, plate->type, currentUserCredentials().userId == 0);
    }
    partListArray_.append(std::move(plate));
}

void LuvoHallDataSource::requestSubCataDetailInfoTypeIsCDN(int cataId, int type, bool isCDN)
{
    // Held as the base type, so the fields below are filled in the same way for both variants.
    std::shared_ptr<HttpRequestSubCataRoomListPartsParam> param;
    if (isCDN)
        param = std::make_shared<HttpRequestSubCataRoomListCDNPartsParam>();
    else
        param = std::make_shared<HttpRequestSubCataRoomListPartsParam>();
    param->cataId = cataId;
    param->start = 0;
    // `offset` carries the number of rooms wanted, not a position; `start` is the position.
    param->offset = pageSizeForPlate(cataId, type);
    param->cityId = currentCityId();
    // The template argument is spelled out so that both variants go through the base request type
    // and share one reply handler. The handler captures cataId because applyRooms() needs it to
    // find the plate.
    LuvoRequest::send<HttpRequestSubCataRoomListPartsParam>(
        this, param, [this, cataId](const HttpResponseSubCataRoomListResult& reply) {
            applyRooms(cataId, reply.pathPrefix, reply.subTitle, reply.roomTotal, reply.roomList);
        });
}

void LuvoHallDataSource::applyRooms(int cataId, const QString& pathPrefix, const QString& subTitle, int roomTotal,
                                    const QVariantList& roomList)
{
    // An empty list leaves the held rooms in place and triggers no redraw.
    if (roomList.isEmpty())
        return;
    // An odd last room is kept here; the screen's grid draws whole pairs only.
    const QVariantList rooms = recordList(roomsFromEntries(roomList, pathPrefix, false));
    if (cataId == kRecommendCataId) {
        // A newer recommended plate takes the place of any held one, so only one heads the hall.
        partListArray_.removeIf([](const std::shared_ptr<PlateInfo>& plate) { return plate->id == kRecommendCataId; });
        auto plate = std::make_shared<PlateInfo>();
        plate->id = kRecommendCataId;
        plate->type = 1;
        plate->title = localizedString(QStringLiteral("Interest recommended"));
        plate->result = rooms;
        partListArray_.prepend(std::move(plate));
    } else {
        // There is no early exit, so plates sharing an id are all updated. An id that has left the
        // list matches nothing. std::as_const keeps the loop from detaching the shared list.
        for (const std::shared_ptr<PlateInfo>& plate : std::as_const(partListArray_)) {
            if (plate->id != cataId)
                continue;
            plate->subTitle = subTitle;
            plate->roomTotal = roomTotal;
            plate->result = rooms;
        }
    }
    if (onPlatesChanged)
        onPlatesChanged();
}

void LuvoHallDataSource::requestBannerList()
{
    LuvoRequest::send(this, std::make_shared<HttpRequestActivityParam>(),
                      [this](const HttpResponseActivityResult& reply) {
                          // Assigned before the check, so an empty reply also clears the held
                          // banners, without raising the flag or calling the listener.
                          bannerListArray_ = recordsOf<ActivityInfo>(reply.activityList);
                          if (bannerListArray_.isEmpty())
                              return;
                          bRefreshBanner_ = true;
                          if (onBannersChanged)
                              onBannersChanged();
                      });
}

void LuvoHallDataSource::requestActionList()
{
    auto param = std::make_shared<HttpRequestForecastParam>();
    param->count = kTimeLineCount;
    param->isHall = 1;
    LuvoRequest::send(this, param, [this](const HttpResponseForecastResult& reply) {
        timeLineArray_.clear();
        const QList<std::shared_ptr<ActionInfo>> actions = recordsOf<ActionInfo>(reply.actList);
        if (actions.isEmpty())
            return;
        timeLineArray_ = recordList(actions);
        // One action becomes the record plus two null markers; three or more are left as they are.
        while (timeLineArray_.size() < kTimeLineCount)
            timeLineArray_.append(jsonNull());
        if (onTimeLineChanged)
            onTimeLineChanged();
    });
}

void LuvoHallDataSource::requestHotOrNewPerson()
{
    auto param = std::make_shared<HttpRequestRoomListParam>();
    param->catalogId = kHotAnchorCataId;
    param->start = 0;
    param->offset = kHotAnchorPageSize;
    // The handler also takes the raw map, since the picture prefix is read from there and not from
    // the mapped reply.
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseRoomListResult& reply, const QVariantMap& map) {
            // Called ahead of the clear: the screen takes its footer off here, and
            // onHotPersonsChanged below decides whether it goes back.
            if (onHotReply)
                onHotReply();
            hotPersonListArray_.clear();
            auto plate = std::make_shared<PlateInfo>();
            plate->id = kHotAnchorCataId;
            plate->type = 1;
            plate->title = localizedString(QStringLiteral("Hot anchor"));
            // Picture paths are relative to the reply's prefix when it has one.
            plate->result =
                recordList(roomsFromEntries(reply.roomList, map.value(QStringLiteral("pathPrefix")).toString(), false));
            // Appended even when no rooms came, so after a success the list holds exactly one
            // plate; consumers must check its `result`.
            hotPersonListArray_.append(std::move(plate));
            if (onHotPersonsChanged)
                onHotPersonsChanged();
        },
        [this](const LuvoRequest::Failure&) {
            // A failure only reports the end of the request. The hot anchors already held stay.
            if (onHotReply)
                onHotReply();
        });
}
