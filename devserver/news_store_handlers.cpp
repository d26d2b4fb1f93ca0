/*
 * Takes the posts users publish and serves the page for applying to be a host, both on one shared
 * State. install() gives the server two handlers that hold the State by shared pointer, so it
 * outlives the NewsStore that made it. Each handler first matches the user id and token with the
 * accounts and only then takes the mutex to add a post or count a page. posts() and
 * applyPagesServed() take the same mutex and return copies.
 */
#include "devserver/news_store_handlers.h"

#include <QDateTime>
#include <QUrlQuery>

#include <mutex>

namespace luvo::devserver {

namespace {

constexpr int kFirstNewsId = 60001;
constexpr int kMaxMediaType = 5;
// 86400; both limits are inclusive, so a mediaDur of 86400 passes and 86401 is refused.
constexpr int kMaxMediaDur = 24 * 3600;

// Goes through QVariant so that a number sent as the string "3" still reads as 3; a missing or
// non-numeric field gives 0.
int intOf(const QJsonObject& parameter, const char* key)
{
    return parameter.value(QLatin1String(key)).toVariant().toInt();
}

} // namespace

struct NewsStore::State {
    explicit State(AccountService a) : accounts(std::move(a)) {}

    AccountService accounts;
    std::mutex mutex;
    QJsonArray posts; // newest first
    int nextNewsId = kFirstNewsId;
    int applyPages = 0;

    // Reads none of the fields the mutex guards, so it runs before the lock. The empty-token test
    // keeps a request without a token from matching an account whose token is empty.
    std::optional<DevAccount> owner(int userId, const QString& token) const
    {
        std::optional<DevAccount> a = accounts.account(userId);
        if (!a || token.isEmpty() || a->token != token)
            return std::nullopt;
        return a;
    }

    Reply publish(const Request& request)
    {
        const QJsonObject& p = request.parameter;
        const std::optional<DevAccount> a = owner(intOf(p, "userId"), p.value(QLatin1String("token")).toString());
        if (!a)
            return Reply::error(200, kTagCodeTokenInvalid, QStringLiteral("token not valid"));
        const int mediaType = intOf(p, "mediaType");
        const int mediaDur = intOf(p, "mediaDur");
        const QString content = p.value(QLatin1String("content")).toString();
        // Checked before an id is drawn, so a refused post leaves no gap in the numbers. 280
        // UTF-16 units pass, 281 do not, and empty content is accepted.
        if (mediaType < 0 || mediaType > kMaxMediaType || mediaDur < 0 || mediaDur > kMaxMediaDur ||
            content.size() > kMaxNewsContent)
            return Reply::error(200, kTagCodeBadRequest, QStringLiteral("field out of range"));
        // Drawing the id and prepending the post happen under one lock; otherwise two publishers
        // could end up in the list out of id order.
        std::lock_guard lock(mutex);
        const int newsId = nextNewsId++;
        QJsonObject post{{QStringLiteral("newsId"), newsId},
                         {QStringLiteral("userId"), a->userId},
                         {QStringLiteral("nickname"), a->user.value(QLatin1String("nickname")).toString()},
                         {QStringLiteral("newsType"), intOf(p, "type")},
                         {QStringLiteral("content"), content},
                         {QStringLiteral("publishedTime"), double(QDateTime::currentMSecsSinceEpoch())},
                         {QStringLiteral("commentCount"), 0},
                         {QStringLiteral("rewardCount"), 0}};
        QJsonObject media{{QStringLiteral("mediaType"), mediaType}, {QStringLiteral("mediaDur"), mediaDur}};
        for (const char* key : {"imageUrl", "mediaUrl"}) {
            const QString path = p.value(QLatin1String(key)).toString();
            // An absent picture or media file leaves its key out instead of storing an empty path.
            if (!path.isEmpty())
                media.insert(QLatin1String(key), path);
        }
        post.insert(QStringLiteral("mediaSource"), media);
        posts.prepend(post);
        return Reply::success({{QStringLiteral("newsId"), newsId}});
    }

    Reply applyPage(const Request& request)
    {
        const QUrlQuery query(QString::fromUtf8(request.target.mid(request.target.indexOf('?') + 1)));
        const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        const std::optional<DevAccount> a = owner(query.queryItemValue(QStringLiteral("userId")).toInt(), token);
        if (!a)
            return Reply::raw("<!doctype html><title>403</title>", "text/html; charset=utf-8", 403);
        {
            // Only requests that passed the token check count; the lock ends with this block,
            // before the page is built.
            std::lock_guard lock(mutex);
            ++applyPages;
        }
        // The nickname is user text, so it is escaped before it goes into the HTML.
        const QString nickname = a->user.value(QLatin1String("nickname")).toString().toHtmlEscaped();
        return Reply::raw(QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>申请主播</title>"
                                         "<h1 id=\"apply\">申请成为主播</h1><p id=\"who\">%1</p>")
                              .arg(nickname)
                              .toUtf8(),
                          "text/html; charset=utf-8");
    }
};

NewsStore::NewsStore(AccountService accounts) : state_(std::make_shared<State>(std::move(accounts)))
{}

void NewsStore::install(DevServer& server) const
{
    const DevServer::Service service = server.service(QStringLiteral("NewsStore"));
    const std::shared_ptr<State> state = state_;
    service.handleFunc(QLatin1String(kFuncPublishNews), [state](const Request& r) { return state->publish(r); });
    service.handlePath(QLatin1String(kApplyActorPath), [state](const Request& r) { return state->applyPage(r); });
}

QJsonArray NewsStore::posts() const
{
    std::lock_guard lock(state_->mutex);
    return state_->posts;
}

int NewsStore::applyPagesServed() const
{
    std::lock_guard lock(state_->mutex);
    return state_->applyPages;
}

} // namespace luvo::devserver
