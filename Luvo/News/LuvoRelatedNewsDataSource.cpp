#include "Luvo/News/LuvoRelatedNewsDataSource.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoUploadTools.h"

#include "platform/clock.h"

namespace {

QString joined(const QString& prefix, const QVariant& path)
{
    if (path.typeId() != QMetaType::QString || path.toString().isEmpty())
        return {};
    // Joining as path components leaves "http:/"; the address gets its second slash back.
    return LuvoTools::fixIOS5NSStringBug(LuvoUploadTools::appendingPathComponent(prefix, path.toString()));
}

} // namespace

LuvoRelatedNewsDataSource::LuvoRelatedNewsDataSource(QObject* parent) : QObject(parent)
{}

std::shared_ptr<UserNewsInfo> LuvoRelatedNewsDataSource::newsFromReply(const QVariantMap& item,
                                                                       const QString& pathPrefix,
                                                                       const QString& mediaPathPrefix)
{
    auto info = std::make_shared<UserNewsInfo>();
    setJSONObjectValue(item, *info);
    info->state = RoomNewsObject::kStatePublished; // whatever the server says, it is published
    info->portraitUrl = joined(pathPrefix, item.value(QStringLiteral("portrait_path_128")));
    const QVariantMap media = item.value(QStringLiteral("mediaSource")).toMap();
    if (!media.isEmpty()) {
        info->mediaType = jsonInt(media.value(QStringLiteral("mediaType")));
        info->mediaDur = jsonInt(media.value(QStringLiteral("mediaDur")));
        info->mediaUrl = joined(mediaPathPrefix, media.value(QStringLiteral("mediaUrl")));
        info->thumbUrl = joined(pathPrefix, media.value(QStringLiteral("imageUrl_720")));
        const QVariant picture = media.value(QStringLiteral("imageUrl"));
        info->picUrl =
            joined(pathPrefix,
                   picture.typeId() == QMetaType::QString ? picture : media.value(QStringLiteral("imageUrl_1280")));
    }
    return info;
}

std::shared_ptr<UserNewsInfo> LuvoRelatedNewsDataSource::infoAtRow(int row) const
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    if (row < publishArray_.size())
        return publishArray_.at(row)->getNewsInfo();
    return listArray_.at(row - publishArray_.size());
}

std::shared_ptr<RoomNewsObject> LuvoRelatedNewsDataSource::publishObjectAtRow(int row) const
{
    return row >= 0 && row < publishArray_.size() ? publishArray_.at(row) : nullptr;
}

bool LuvoRelatedNewsDataSource::requestListArray(bool refresh)
{
    if (!refresh && (inFlight_ != 0 || (pageTotal_ > 0 && pageIndex_ >= pageTotal_)))
        return false;
    auto param = std::make_shared<HttpRequestRecommendNewsListParam>();
    const int page = refresh ? 1 : pageIndex_ + 1;
    param->pageIndex = page;
    param->countPerPage = kPageSize;
    bool published = false;
    for (const auto& item : publishArray_)
        published = published || item->getState() == RoomNewsObject::kStatePublished;
    param->refresh = published ? 1 : 0;
    const int number = ++sent_;
    inFlight_ = number;
    LuvoRequest::send(
        this, param,
        [this, number, page, published](const HttpResponseNewsListResult& reply) {
            if (number != inFlight_)
                return; // overtaken by a refresh
            inFlight_ = 0;
            if (page == 1)
                listArray_.clear();
            pageIndex_ = page;
            pageTotal_ = reply.pageTotal;
            for (const QVariant& item : reply.newsList)
                listArray_.append(newsFromReply(item.toMap(), reply.pathPrefix, reply.mediaPathPrefix));
            if (published) {
                for (qsizetype i = publishArray_.size() - 1; i >= 0; --i) {
                    if (publishArray_.at(i)->getState() == RoomNewsObject::kStatePublished)
                        publishArray_.removeAt(i);
                }
            }
            if (onPageReply)
                onPageReply({true});
        },
        [this, number](const LuvoRequest::Failure& failure) {
            if (number != inFlight_)
                return;
            inFlight_ = 0;
            if (onPageReply)
                onPageReply(LuvoRequest::endingOf(failure));
        });
    return true;
}

std::shared_ptr<RoomNewsObject> LuvoRelatedNewsDataSource::addPendingPost(std::shared_ptr<UserNewsInfo> info,
                                                                          const RoomNewsUploadInfo& upload,
                                                                          RoomNewsUploadDelegate* delegate)
{
    // A pending post without a time was written just now (not in 1970).
    if (info && info->publishedTime <= 0)
        info->publishedTime = double(Clock::now());
    auto item = RoomNewsObject::create(std::move(info), upload);
    item->setDelegate(delegate);
    publishArray_.prepend(item);
    item->upload();
    return item;
}

std::shared_ptr<UserNewsInfo> LuvoRelatedNewsDataSource::find(int newsId,
                                                              std::shared_ptr<RoomNewsObject>* pending) const
{
    if (newsId <= 0)
        return nullptr; // posts still being published have no id yet
    for (const auto& item : publishArray_) {
        if (item->getNewsId() == newsId) {
            *pending = item;
            return item->getNewsInfo();
        }
    }
    for (const auto& info : listArray_) {
        if (info->newsId == newsId)
            return info;
    }
    return nullptr;
}

bool LuvoRelatedNewsDataSource::deleteNews(int newsId)
{
    std::shared_ptr<RoomNewsObject> pending;
    const std::shared_ptr<UserNewsInfo> info = find(newsId, &pending);
    if (pending)
        return publishArray_.removeOne(pending);
    return info && listArray_.removeOne(info);
}

bool LuvoRelatedNewsDataSource::updateNews(const QVariantMap& userInfo)
{
    std::shared_ptr<RoomNewsObject> pending;
    const std::shared_ptr<UserNewsInfo> info = find(jsonInt(userInfo.value(QStringLiteral("newsId"))), &pending);
    if (!info)
        return false;
    const int comments = jsonInt(userInfo.value(QStringLiteral("commentCount")));
    const int rewards = jsonInt(userInfo.value(QStringLiteral("rewardCount")));
    if (comments > 0)
        info->commentCount = comments;
    if (rewards > 0)
        info->rewardCount = rewards;
    return true;
}
