#include "Luvo/News/LuvoNewsDetailDataSource.h"

#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/NewsRequests.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRefusedToken.h"

#include "platform/settings.h"

LuvoNewsDetailDataSource::LuvoNewsDetailDataSource(int newsId, QObject* parent) : QObject(parent), newsId_(newsId)
{}

namespace {

QString textOf(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

LuvoNewsDetailPost LuvoNewsDetailPost::fromReply(const QVariantMap& reply)
{
    LuvoNewsDetailPost post;
    const QString pathPrefix = textOf(reply, "pathPrefix");
    post.userId = reply.value(QStringLiteral("userId")).toInt();
    post.male = reply.value(QStringLiteral("gender")).toInt() != 0;
    const QString portrait = textOf(reply, "portrait_path_128");
    post.portraitUrl = portrait.isEmpty() ? QString() : pathPrefix + portrait;
    post.nickname = textOf(reply, "nickname");
    post.actorLevel = reply.value(QStringLiteral("actorLevel")).toInt();
    post.richLevel = reply.value(QStringLiteral("richLevel")).toInt();
    post.content = textOf(reply, "content");
    post.publishedTimeMs = reply.value(QStringLiteral("publishedTime")).toDouble();
    post.rewardCount = reply.value(QStringLiteral("rewardCount")).toLongLong();
    const QVariant mediaValue = reply.value(QStringLiteral("mediaSource"));
    post.hasMedia = mediaValue.typeId() == QMetaType::QVariantMap;
    if (!post.hasMedia)
        return post;
    const QVariantMap media = mediaValue.toMap();
    post.mediaType = media.value(QStringLiteral("mediaType")).toInt();
    QString picture = textOf(media, "imageUrl_720");
    if (picture.isEmpty())
        picture = textOf(media, "imageUrl");
    if (picture.isEmpty())
        picture = textOf(media, "imageUrl_1280");
    post.pictureUrl = picture.isEmpty() ? QString() : pathPrefix + picture;
    post.mediaAddress = textOf(reply, "mediaPathPrefix") + textOf(media, "mediaUrl");
    post.mediaDur = media.value(QStringLiteral("mediaDur")).toInt();
    return post;
}

int LuvoNewsDetailDataSource::commentCount() const
{
    return jsonInt(newsInfo_.value(QStringLiteral("commentCount")));
}

void LuvoNewsDetailDataSource::requestNewsInfo()
{
    auto param = std::make_shared<HttpRequestNewsInfoParam>();
    param->newsId = newsId_;
    param->version = Settings::bundleVersion();
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseNewsInfoResult& reply, const QVariantMap& map) {
            newsInfo_ = map;
            post_ = LuvoNewsDetailPost::fromReply(map);
            userIdBelong_ = reply.userId;
            if (onNewsInfo)
                onNewsInfo({true});
        },
        [this](const LuvoRequest::Failure& failure) {
            if (!failure.isNoReply())
                newsInfo_ = failure.reply;
            if (onNewsInfo)
                onNewsInfo(LuvoRequest::endingOf(failure));
        });
}

bool LuvoNewsDetailDataSource::requestComments(bool refresh)
{
    if (!refresh && commentsInFlight_ != 0)
        return false;
    auto param = std::make_shared<HttpRequestCommentsParam>();
    param->newsId = newsId_;
    param->start = refresh ? 0 : int(comments_.size());
    param->offset = kCommentPageSize;
    const int number = ++sent_;
    commentsInFlight_ = number;
    LuvoRequest::send(
        this, param,
        [this, number, refresh](const HttpResponseCommentsResult& reply) {
            if (number != commentsInFlight_)
                return;
            commentsInFlight_ = 0;
            commentPathPrefix_ = reply.pathPrefix;
            totalComment_ = reply.commentTotal;
            const bool added = !reply.commentList.isEmpty();
            if (added) {
                if (refresh)
                    comments_ = reply.commentList;
                else
                    comments_.append(reply.commentList);
            }
            if (onComments)
                onComments({true}, refresh, added);
        },
        [this, number, refresh](const LuvoRequest::Failure& failure) {
            if (number != commentsInFlight_)
                return;
            commentsInFlight_ = 0;
            if (onComments)
                onComments(LuvoRequest::endingOf(failure), refresh, false);
        });
    return true;
}

void LuvoNewsDetailDataSource::requestAddComment(const QString& content)
{
    auto param = std::make_shared<HttpRequestAddCommentParam>();
    param->newsId = newsId_;
    param->content = content;
    // Comments and replies alike go to the post's author.
    param->toUserId = userIdBelong_;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseResult&) {
            const int count = commentCount() + 1;
            newsInfo_.insert(QStringLiteral("commentCount"), count);
            if (onCommentAdded)
                onCommentAdded({true}, count);
        },
        [this](const LuvoRequest::Failure& failure) {
            if (onCommentAdded)
                onCommentAdded(LuvoRequest::endingOf(failure), commentCount());
        });
}

void LuvoNewsDetailDataSource::requestDeleteNews()
{
    auto param = std::make_shared<HttpRequestDeleteNewsParam>();
    param->newsId = newsId_;
    LuvoRequest::send(
        this, param,
        [this](const HttpResponseResult&) {
            if (onDeleted)
                onDeleted({true});
        },
        [this](const LuvoRequest::Failure& failure) {
            if (onDeleted)
                onDeleted(LuvoRequest::endingOf(failure));
        });
}
