#include "Luvo/NewMain/home/LuvoRoomPagesDataSource.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/NewMain/home/LuvoHallDataSource.h"

#include <QStringList>

namespace {

using Page = LuvoRoomPagesDataSource::Page;
using PageDone = LuvoRoomPagesDataSource::PageDone;

// Sends a room-list request whose reply carries roomTotal, roomList and perhaps pathPrefix.
template <class Param>
void sendPage(QObject* owner, std::shared_ptr<Param> param, bool joinPictures, PageDone done)
{
    LuvoRequest::send(
        owner, param,
        [done, joinPictures](const HttpResponseResult&, const QVariantMap& reply) {
            const QString prefix = joinPictures ? reply.value(QStringLiteral("pathPrefix")).toString() : QString();
            done(Page{reply.value(QStringLiteral("roomTotal")).toInt(),
                      LuvoHallDataSource::roomsFromEntries(reply.value(QStringLiteral("roomList")).toList(), prefix,
                                                           false)},
                 {true});
        },
        [done](const LuvoRequest::Failure& failure) { done(std::nullopt, LuvoRequest::endingOf(failure)); });
}

} // namespace

LuvoRoomPagesDataSource::Policy LuvoRoomPagesDataSource::subCatalogue(int cataId, int cdnState)
{
    return [cataId, cdnState](QObject* owner, int start, int offset, PageDone done) {
        const bool guest = currentUserCredentials().userId == 0;
        std::shared_ptr<HttpRequestSubCataRoomListPartsParam> param;
        if (cdnState == 1 || (cdnState == 2 && guest))
            param = std::make_shared<HttpRequestSubCataRoomListCDNPartsParam>();
        else
            param = std::make_shared<HttpRequestSubCataRoomListPartsParam>();
        param->cataId = cataId;
        param->start = start;
        param->offset = offset;
        param->cityId = LuvoHallDataSource::currentCityId();
        sendPage(owner, param, true, std::move(done));
    };
}

LuvoRoomPagesDataSource::Policy LuvoRoomPagesDataSource::catalogue(int catalogId, bool joinPictures)
{
    return [catalogId, joinPictures](QObject* owner, int start, int offset, PageDone done) {
        auto param = std::make_shared<HttpRequestRoomListParam>();
        param->catalogId = catalogId;
        param->start = start;
        param->offset = offset;
        sendPage(owner, param, joinPictures, std::move(done));
    };
}

LuvoRoomPagesDataSource::Policy LuvoRoomPagesDataSource::province(int areaId)
{
    return [areaId](QObject* owner, int start, int offset, PageDone done) {
        auto param = std::make_shared<HttpRequestProvinceRoomParam>();
        param->area = areaId;
        param->start = start;
        param->offset = offset;
        sendPage(owner, param, true, std::move(done));
    };
}

LuvoRoomPagesDataSource::Policy LuvoRoomPagesDataSource::viewedRooms(const QList<int>& roomIds)
{
    return [roomIds](QObject* owner, int, int, PageDone done) {
        if (roomIds.isEmpty()) {
            done(Page{}, {true});
            return;
        }
        QStringList ids;
        for (int id : roomIds)
            ids << QString::number(id);
        auto param = std::make_shared<HttpRequestViewedRoomParam>();
        param->userIds = ids.join(QLatin1Char(','));
        LuvoRequest::send(
            owner, param,
            [done](const HttpResponseResult&, const QVariantMap& reply) {
                const QString prefix = reply.value(QStringLiteral("pathPrefix")).toString();
                const QVariantList entries = reply.value(QStringLiteral("roomList")).toList();
                Page page{0, LuvoHallDataSource::roomsFromEntries(entries, prefix, false)};
                for (const auto& room : std::as_const(page.rooms))
                    room->portrait_path_256 = LuvoHallDataSource::joinPath(prefix, room->portrait_path_256);
                page.roomTotal = int(page.rooms.size());
                done(page, {true});
            },
            [done](const LuvoRequest::Failure& failure) { done(std::nullopt, LuvoRequest::endingOf(failure)); });
    };
}

LuvoRoomPagesDataSource::LuvoRoomPagesDataSource(Policy policy, QObject* parent)
    : QObject(parent), policy_(std::move(policy))
{}

void LuvoRoomPagesDataSource::clear()
{
    rooms_.clear();
    roomCount_ = 0;
    pendingStart_ = -1;
}

bool LuvoRoomPagesDataSource::requestPage(bool reload)
{
    if (!reload && isLoading())
        return false;
    const int start = reload ? 0 : int(rooms_.size());
    pendingStart_ = start;
    policy_(this, start, kPageSize, [this, start](const std::optional<Page>& page, LuvoRequest::Ending ended) {
        if (start != pendingStart_)
            return; // overtaken by a later request
        pendingStart_ = -1;
        if (page) {
            if (start == 0)
                rooms_.clear();
            roomCount_ = page->roomTotal;
            rooms_ += page->rooms;
        }
        if (onPageReply)
            onPageReply(ended);
    });
    return true;
}
