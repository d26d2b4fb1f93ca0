#include "Luvo/NewMain/home/LuvoCataRoomsDataSource.h"

#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/NewMain/home/LuvoHallDataSource.h"

LuvoCataRoomsDataSource::LuvoCataRoomsDataSource(int cataId, int cdnState, QObject* parent)
    : QObject(parent), cataId_(cataId), cdnState_(cdnState)
{}

bool LuvoCataRoomsDataSource::requestPage(bool reload)
{
    if (!reload && isLoading())
        return false;
    const int start = reload ? 0 : int(rooms_.size());
    const bool guest = currentUserCredentials().userId == 0;
    const bool cdn = cdnState_ == 1 || (cdnState_ == 2 && guest);
    std::shared_ptr<HttpRequestSubCataRoomListPartsParam> param;
    if (cdn)
        param = std::make_shared<HttpRequestSubCataRoomListCDNPartsParam>();
    else
        param = std::make_shared<HttpRequestSubCataRoomListPartsParam>();
    param->cataId = cataId_;
    param->start = start;
    param->offset = kPageSize;
    param->cityId = LuvoHallDataSource::currentCityId();
    pendingStart_ = start;
    LuvoRequest::send<HttpRequestSubCataRoomListPartsParam>(
        this, param,
        [this, start](const HttpResponseSubCataRoomListResult& reply) {
            if (start != pendingStart_)
                return; // overtaken by a later request
            pendingStart_ = -1;
            if (start == 0)
                rooms_.clear();
            roomCount_ = reply.roomTotal;
            rooms_ += LuvoHallDataSource::roomsFromEntries(reply.roomList, reply.pathPrefix, false);
            if (onPageReply)
                onPageReply(true);
        },
        [this, start](const LuvoRequest::Failure&) {
            if (start != pendingStart_)
                return;
            pendingStart_ = -1;
            if (onPageReply)
                onPageReply(false);
        });
    return true;
}
