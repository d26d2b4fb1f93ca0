#include "devserver/areas/news_handlers.h"

#include "devserver/areas/hall_handlers.h"
#include "devserver/core/endpoints.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace luvo::devserver {

namespace {

constexpr qint64 kMaxSeedBytes = 256 * 1024;
constexpr int kMaxPageSize = 50;

QString thumbnailPath(int newsId)
{
    return QStringLiteral("/shot/%1_272.bmp").arg(newsId);
}

} // namespace

bool NewsService::load(const QString& dir, QString* error)
{
    QFile file(dir + QLatin1String("/news.json"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSeedBytes) {
        *error = QStringLiteral("cannot read %1").arg(file.fileName());
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxSeedBytes));
    if (!document.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object").arg(file.fileName());
        return false;
    }
    hotShots_ = document.object().value(QLatin1String("hotShots")).toArray();
    return true;
}

// The feed as install() built it for the server's address.
struct NewsService::Feed {
    QJsonArray posts;
    QString prefix;
    QHash<QString, PictureRecipe> thumbnails; // by path

    // A page of the posts of one tag (0: every tag), pages counted from 1.
    Reply hotShots(const Request& request) const
    {
        const int tagId = request.parameter.value(QLatin1String("tagId")).toVariant().toInt();
        const int pageIndex = qMax(1, request.parameter.value(QLatin1String("pageIndex")).toVariant().toInt());
        const int count =
            qBound(0, request.parameter.value(QLatin1String("countPerPage")).toVariant().toInt(), kMaxPageSize);
        QJsonArray tagged;
        for (const QJsonValue& post : posts) {
            if (tagId == 0 || post.toObject().value(QLatin1String("tagId")).toInt() == tagId)
                tagged.append(post);
        }
        QJsonArray page;
        for (qsizetype i = qsizetype(pageIndex - 1) * count; i < tagged.size() && page.size() < count; ++i)
            page.append(tagged[i]);
        return Reply::success({{QStringLiteral("pathPrefix"), prefix},
                               {QStringLiteral("totalPage"), count > 0 ? int((tagged.size() + count - 1) / count) : 0},
                               {QStringLiteral("newsList"), page}});
    }

    Reply thumbnail(const Request& request) const
    {
        return Reply::raw(thumbnails.value(request.path).make(), "image/bmp");
    }
};

void NewsService::install(DevServer& server) const
{
    const DevServer::Service service = server.service(QStringLiteral("NewsService"));
    Feed feed;
    feed.prefix = QStringLiteral("http://127.0.0.1:%1").arg(server.port()) + QLatin1String(kNewsMediaPrefix);

    // Posts as the feed carries them: the media's paths are appended to pathPrefix as they are.
    for (const QJsonValue& item : hotShots_) {
        QJsonObject post = item.toObject();
        const int newsId = post.value(QLatin1String("newsId")).toInt();
        const QString thumbnail = thumbnailPath(newsId);
        post.insert(QStringLiteral("mediaSource"),
                    QJsonObject{{QStringLiteral("mediaType"), post.take(QLatin1String("mediaType"))},
                                {QStringLiteral("mediaDur"), post.take(QLatin1String("mediaDur"))},
                                {QStringLiteral("imageUrl_272"), thumbnail}});
        feed.posts.append(post);
        feed.thumbnails.insert(QLatin1String(kNewsMediaPrefix) + thumbnail, PictureRecipe{thumbnail, 136, 136});
    }

    static constexpr Endpoint<Feed> kEndpoints[] = {
        {On::Func, kFuncHotShots, &Feed::hotShots},
    };
    registerEndpoints(service, feed, kEndpoints);
    // Each seed post's thumbnail is a path of its own (the seed names them, so no table row can).
    for (auto it = feed.thumbnails.cbegin(); it != feed.thumbnails.cend(); ++it)
        service.handlePath(it.key(), [feed](const Request& request) { return feed.thumbnail(request); });
}

} // namespace luvo::devserver
