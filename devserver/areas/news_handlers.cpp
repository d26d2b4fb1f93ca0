#include "devserver/areas/news_handlers.h"

#include "devserver/areas/hall_handlers.h"

#include <QFile>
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

void NewsService::install(DevServer& server) const
{
    const DevServer::Service service = server.service(QStringLiteral("NewsService"));
    const QString prefix = QStringLiteral("http://127.0.0.1:%1").arg(server.port()) + QLatin1String(kNewsMediaPrefix);

    // Posts as the feed carries them: the media's paths are appended to pathPrefix as they are.
    QJsonArray posts;
    for (const QJsonValue& item : hotShots_) {
        QJsonObject post = item.toObject();
        const int newsId = post.value(QLatin1String("newsId")).toInt();
        const QString thumbnail = thumbnailPath(newsId);
        post.insert(QStringLiteral("mediaSource"),
                    QJsonObject{{QStringLiteral("mediaType"), post.take(QLatin1String("mediaType"))},
                                {QStringLiteral("mediaDur"), post.take(QLatin1String("mediaDur"))},
                                {QStringLiteral("imageUrl_272"), thumbnail}});
        posts.append(post);
        const QByteArray bytes = generatedPicture(thumbnail, 136, 136);
        service.handlePath(QLatin1String(kNewsMediaPrefix) + thumbnail,
                           [bytes](const Request&) { return Reply::raw(bytes, "image/bmp"); });
    }

    // A page of the posts of one tag (0: every tag), pages counted from 1.
    service.handleFunc(QLatin1String(kFuncHotShots), [posts, prefix](const Request& request) {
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
    });
}

} // namespace luvo::devserver
