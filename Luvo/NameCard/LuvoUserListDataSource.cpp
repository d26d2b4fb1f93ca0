#include "Luvo/NameCard/LuvoUserListDataSource.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HallRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/ProfileRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

LuvoUserListDataSource::LuvoUserListDataSource(QObject* parent) : QObject(parent)
{}

void LuvoUserListDataSource::restart(Kind kind, int userId)
{
    kind_ = kind;
    userId_ = userId;
    ++generation_;
    nextPage_ = 1;
    pageTotal_ = 1;
    users_.clear();
}

bool LuvoUserListDataSource::hasMorePages() const
{
    if (kind_ == Kind::Managed)
        return nextPage_ == 1;
    return nextPage_ <= pageTotal_;
}

bool LuvoUserListDataSource::loadNextPage(std::function<void(Outcome)> done)
{
    if (loading_)
        return false;
    loading_ = true;
    const int generation = generation_;
    const int page = nextPage_;
    const Kind kind = kind_;
    auto onReply = [this, generation, page, kind, done](const HttpResponseResult&, const QVariantMap& reply) {
        loading_ = false;
        if (generation != generation_) {
            done(Outcome::Dropped);
            return;
        }
        if (kind != Kind::Managed)
            pageTotal_ = jsonInt(reply.value(QStringLiteral("pageTotal")));
        nextPage_ = page + 1;
        users_ << recordsOf<UserInfo>(reply.value(QStringLiteral("roomList")).toList());
        done(Outcome::Success);
    };
    auto onFailure = [this, generation, done](const LuvoRequest::Failure& failure) {
        loading_ = false;
        if (generation != generation_)
            done(Outcome::Dropped);
        else
            done(failure.isNoReply()                    ? Outcome::NoReply
                 : LuvoRequest::isTokenRefused(failure) ? Outcome::TokenRefused
                                                        : Outcome::Refused);
    };
    switch (kind) {
    case Kind::Fans: {
        auto param = std::make_shared<HttpRequestFansParam>();
        param->userId = userId_;
        param->pageIndex = page;
        LuvoRequest::send(this, param, onReply, onFailure);
        break;
    }
    case Kind::Follows: {
        auto param = std::make_shared<HttpRequestFollowsParam>();
        param->userId = userId_;
        param->pageIndex = page;
        LuvoRequest::send(this, param, onReply, onFailure);
        break;
    }
    case Kind::Managed: {
        auto param = std::make_shared<HttpRequestMyManagedParam>();
        param->userId = userId_;
        LuvoRequest::send(this, param, onReply, onFailure);
        break;
    }
    }
    return true;
}
