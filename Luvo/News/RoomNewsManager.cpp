#include "Luvo/News/RoomNewsManager.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/LuvoEntryPoints.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoUploadTools.h"
#include "Luvo/News/LuvoRelatedNewsDataSource.h"

#include "platform/clock.h"
#include "platform/epoch_time.h"
#include "platform/settings.h"

#include <QDateTime>
#include <QPointer>

namespace {

QString joinedPath(const QString& prefix, const QVariant& path)
{
    if (path.typeId() != QMetaType::QString || path.toString().isEmpty())
        return {};
    return LuvoTools::fixIOS5NSStringBug(LuvoUploadTools::appendingPathComponent(prefix, path.toString()));
}

} // namespace

struct RoomNewsManager::PublishSink : PublishNewsManagerDelegate {
    QPointer<RoomNewsManager> manager;
    void didReadyToUploadUploadInfo(std::shared_ptr<UserNewsInfo> info, const RoomNewsUploadInfo& upload) override
    {
        if (manager)
            manager->didReadyToUploadUploadInfo(std::move(info), upload);
    }
};

RoomNewsManager::RoomNewsManager(int roomId, std::function<void(int)> sendLiveStartMsg, QObject* parent)
    : QObject(parent),
      roomId_(roomId),
      sendLiveStartMsg_(std::move(sendLiveStartMsg)),
      publishSink_(std::make_shared<PublishSink>())
{
    publishSink_->manager = this;
}

RoomNewsManager::~RoomNewsManager() = default;

QDate RoomNewsManager::dayOf(double publishedTimeMs)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs(publishedTimeMs)).date();
}

bool RoomNewsManager::isOwnRoom() const
{
    const int me = currentUserCredentials().userId;
    return me != 0 && me == roomId_;
}

bool RoomNewsManager::queryNews()
{
    if (inFlight_ != 0)
        return false;
    auto param = std::make_shared<HttpRequestUserNewsParam>();
    param->userId = roomId_;
    param->pageIndex = pageIndex_ + 1;
    param->countPerPage = kPageSize;
    param->inRoom = 1;
    param->version = Settings::bundleVersion();
    const int number = ++sent_;
    inFlight_ = number;
    LuvoRequest::send(
        this, param,
        [this, number](const HttpResponseNewsListResult& reply) {
            if (number != inFlight_)
                return; // dropped by a refresh
            inFlight_ = 0;
            onPage(reply.newsList, reply.pathPrefix, reply.mediaPathPrefix, reply.pageTotal);
        },
        [this, number](const LuvoRequest::Failure&) {
            if (number != inFlight_)
                return;
            inFlight_ = 0;
            // Nothing is added and paging stays where it was, but the wait ends on the stage.
            onPageEnded();
            if (delegate_)
                delegate_->didRoomNewsLoaded();
        });
    return true;
}

void RoomNewsManager::onPageEnded()
{
    // The prompt closes the host's own list whatever the first page brought, once.
    if (pageIndex_ == 0 && isOwnRoom() && !isPublishGroup(getNewsGroupCount() - 1)) {
        newsArray_.append(std::make_shared<Group>(Group{RoomNewsObject::create(nullptr)}));
        PublishNewsManager::sharedInstance()->setDelegate(publishSink_);
    }
}

void RoomNewsManager::onPage(const QVariantList& newsList, const QString& pathPrefix, const QString& mediaPathPrefix,
                             int pageTotal)
{
    onPageEnded();
    ++pageIndex_;
    pageTotal_ = pageTotal;
    for (const QVariant& entry : newsList) {
        const QVariantMap item = entry.toMap();
        std::shared_ptr<UserNewsInfo> info =
            LuvoRelatedNewsDataSource::newsFromReply(item, pathPrefix, mediaPathPrefix);
        info->userId = roomId_;
        const QVariantMap media = item.value(QStringLiteral("mediaSource")).toMap();
        if (!media.isEmpty())
            info->thumbUrl = joinedPath(pathPrefix, media.value(QStringLiteral("imageUrl_128")));
        const QDate day = dayOf(info->publishedTime);
        if (!newsGroup_ || day != lastGroupTag_) {
            lastGroupTag_ = day;
            newsGroup_ = std::make_shared<Group>();
            newsArray_.prepend(newsGroup_);
        }
        newsGroup_->prepend(RoomNewsObject::create(info));
    }
    if (delegate_)
        delegate_->didRoomNewsLoaded();
    if (pageIndex_ == 1 && !newsArray_.isEmpty() && delegate_) {
        const int last = int(newsArray_.size()) - 1;
        delegate_->scrollToNewsAtIndexPath(
            IndexPath::indexPathForRowInSection(int(newsArray_.last()->size()) - 1, last));
    }
}

void RoomNewsManager::refresh()
{
    inFlight_ = 0;
    pageIndex_ = 0;
    pageTotal_ = 0;
    newsArray_.clear();
    newsGroup_.reset();
    lastGroupTag_ = QDate();
    queryNews();
}

RoomNewsManager::Group RoomNewsManager::getNewsGroupByIndex(int index) const
{
    if (index < 0 || index >= newsArray_.size())
        return {};
    return *newsArray_.at(index);
}

bool RoomNewsManager::isPublishGroup(int index) const
{
    if (index < 0 || index >= newsArray_.size())
        return false;
    const Group& group = *newsArray_.at(index);
    return group.size() == 1 && group.first()->isPublishObject();
}

void RoomNewsManager::didReadyToUploadUploadInfo(std::shared_ptr<UserNewsInfo> info, const RoomNewsUploadInfo& upload)
{
    if (!info || !isOwnRoom())
        return;
    info->userId = currentUserCredentials().userId;
    if (info->publishedTime <= 0)
        info->publishedTime = double(Clock::now()); // written just now
    if (!info->thumb.isNull()) {
        if (ImagePtr scaled =
                ImageTools::imageByScalingProportionallyToMinimumSize(*Image::create(info->thumb), QSizeF(128, 96)))
            info->thumb = scaled->uprightBitmap();
    }
    auto item = RoomNewsObject::create(info, upload);
    item->setDelegate(this);
    const QDate day = dayOf(info->publishedTime);
    IndexPath path;
    const int count = int(newsArray_.size());
    if (count > 1) {
        Group& above = *newsArray_[count - 2];
        if (!above.isEmpty() && !above.last()->isPublishObject() && dayOf(above.last()->getTimeStamp()) == day) {
            above.append(item);
            path = IndexPath::indexPathForRowInSection(int(above.size()) - 1, count - 2);
        } else {
            newsArray_.insert(count - 1, std::make_shared<Group>(Group{item}));
            path = IndexPath::indexPathForRowInSection(0, count - 1);
        }
    } else {
        newsArray_.prepend(std::make_shared<Group>(Group{item}));
        path = IndexPath::indexPathForRowInSection(0, 0);
    }
    item->upload();
    if (delegate_) {
        delegate_->didRoomNewsUpdated();
        delegate_->scrollToNewsAtIndexPath(path);
    }
}

void RoomNewsManager::didUploadStateChanged(RoomNewsObject* item)
{
    // The room tells its viewers of the news stage unless it is at that stage already; leaving
    // the room then ends it.
    if (item && item->getState() == RoomNewsObject::kStatePublished && sendLiveStartMsg_)
        sendLiveStartMsg_(kNewsStage);
    if (delegate_)
        delegate_->didRoomNewsUpdated();
}

void RoomNewsManager::deleteNews(int newsId)
{
    if (newsId <= 0)
        return;
    for (qsizetype g = 0; g < newsArray_.size(); ++g) {
        Group& group = *newsArray_[g];
        for (qsizetype i = 0; i < group.size(); ++i) {
            if (group[i]->isPublishObject() || group[i]->getNewsId() != newsId)
                continue;
            group.removeAt(i);
            if (group.isEmpty()) {
                if (newsArray_[g] == newsGroup_) {
                    newsGroup_.reset();
                    lastGroupTag_ = QDate();
                }
                newsArray_.removeAt(g);
            }
            if (delegate_)
                delegate_->didRoomNewsUpdated();
            return;
        }
    }
}

void RoomNewsManager::updateNews(const QVariantMap& userInfo)
{
    const int newsId = jsonInt(userInfo.value(QStringLiteral("newsId")));
    if (newsId <= 0)
        return;
    for (const auto& group : newsArray_) {
        for (const auto& item : *group) {
            if (item->isPublishObject() || item->getNewsId() != newsId)
                continue;
            const int comments = jsonInt(userInfo.value(QStringLiteral("commentCount")));
            const int rewards = jsonInt(userInfo.value(QStringLiteral("rewardCount")));
            if (comments > 0)
                item->setCommentCount(comments);
            if (rewards > 0)
                item->setRewardCount(rewards);
            if (delegate_)
                delegate_->didRoomNewsUpdated();
            return;
        }
    }
}
