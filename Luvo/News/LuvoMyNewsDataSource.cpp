#include "Luvo/News/LuvoMyNewsDataSource.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/News/LuvoRelatedNewsDataSource.h"

#include "platform/settings.h"

LuvoMyNewsDataSource::LuvoMyNewsDataSource(int userId, QObject* parent) : QObject(parent), userId_(userId)
{}

bool LuvoMyNewsDataSource::requestUserNewsList()
{
    if (loading_ || (pageTotal_ > 0 && pageIndex_ >= pageTotal_))
        return false;
    auto param = std::make_shared<HttpRequestUserNewsParam>();
    param->userId = userId_;
    param->pageIndex = pageIndex_ + 1;
    param->countPerPage = kPageSize;
    param->version = Settings::bundleVersion();
    loading_ = true;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseNewsListResult& reply) {
            loading_ = false;
            ++pageIndex_;
            pageTotal_ = reply.pageTotal;
            for (const QVariant& item : reply.newsList)
                newsArray_.append(
                    LuvoRelatedNewsDataSource::newsFromReply(item.toMap(), reply.pathPrefix, reply.mediaPathPrefix));
            if (onPageReply)
                onPageReply({true});
        },
        [this](const LuvoRequest::Failure& failure) {
            loading_ = false;
            if (onPageReply)
                onPageReply(LuvoRequest::endingOf(failure));
        });
    return true;
}

bool LuvoMyNewsDataSource::deleteNews(int newsId)
{
    for (qsizetype i = 0; i < newsArray_.size(); ++i) {
        if (newsArray_.at(i)->newsId == newsId) {
            newsArray_.removeAt(i);
            return true;
        }
    }
    return false;
}

bool LuvoMyNewsDataSource::updateNews(const QVariantMap& userInfo)
{
    const int newsId = jsonInt(userInfo.value(QStringLiteral("newsId")));
    for (const auto& info : newsArray_) {
        if (info->newsId != newsId)
            continue;
        const int comments = jsonInt(userInfo.value(QStringLiteral("commentCount")));
        const int rewards = jsonInt(userInfo.value(QStringLiteral("rewardCount")));
        if (comments > 0)
            info->commentCount = comments;
        if (rewards > 0)
            info->rewardCount = rewards;
        return true;
    }
    return false;
}
