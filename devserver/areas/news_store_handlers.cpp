/*
 * Answers the news feed's requests from one shared state: the post list, the comments by post, the
 * reward sizes and the seed's authors. The state is filled from news.json by load, or from kept
 * rows by the adopt function that kept() hands out, and the endpoints then work on it under one
 * mutex. Stored posts carry user ids and upload keys; names, totals and server paths are added
 * only while a reply is built, so a renamed user shows up at once. A request that changes a post
 * or a comment list also marks its id in the touched set, from which the state keeper is given the
 * changed rows.
 */
#include "devserver/areas/news_store_handlers.h"

#include "devserver/core/default_handlers.h"
#include "devserver/core/endpoints.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <functional>
#include <mutex>

namespace luvo::devserver {

namespace {

// The first published post gets 60001, unless kept rows have set the counter to something else.
constexpr int kFirstNewsId = 60001;
// Inclusive: publish takes types 0 to 5.
constexpr int kMaxMediaType = 5;
constexpr int kMaxMediaDur = 24 * 3600;
// 262144 bytes; load refuses a larger file before reading it.
constexpr qint64 kMaxSeedBytes = 256 * 1024;
// Caps the page size of both the post lists and the comment list.
constexpr int kMaxPageSize = 50;
// Shared by top20 and the rewarders shown with a single post in newsInfo.
constexpr int kMaxTopRewarders = 20;

// Going through QVariant lets a number sent as text count too: "12" and 12 both give 12. A missing
// or unreadable value gives 0, so callers can't tell it from a real 0.
int intOf(const QJsonObject& parameter, const char* key)
{
    return parameter.value(QLatin1String(key)).toVariant().toInt();
}

} // namespace

// The helpers here (author, indexOf, listed, feed, page) take no lock and expect the caller to
// hold the mutex where they read guarded fields. The endpoints lock it themselves, and as it is
// not recursive, one endpoint must not call another while holding it.
struct NewsStore::State {
    State(AccountService a, PurchaseService w) : accounts(std::move(a)), wallet(std::move(w)) {}

    AccountService accounts;
    PurchaseService wallet;
    // Guards the fields declared below it. The accounts and the wallet are set once in the
    // constructor and are used without it.
    std::mutex mutex;
    QJsonArray rewardSizes;          // {rewardCount, rewardDes}
    QJsonArray posts;                // newest first, as stored: the post's fields and mediaSource with upload keys
    QHash<int, QJsonArray> comments; // by post, newest first
    QJsonObject authors;             // the seed's authors without an account, by user id
    // Raised by publish and not lowered by remove, so deleting a post does not free its id.
    int nextNewsId = kFirstNewsId;
    // Counts apply pages shown since the start; it is not among the kept rows.
    int applyPages = 0;
    // Each post's place in the list counted from the oldest, which its row keeps: a new post takes
    // the next one and leaves every other row as it is; the list is in falling places.
    QHash<int, qint64> places;
    // One above the highest place in use. With places 2, 1, 0 it is 3; after the middle post is
    // deleted a new one takes 3, and the list 3, 2, 0 still falls.
    qint64 nextPlace = 0;
    KeptTouches touched; // "post/<newsId>", "comments/<newsId>", "next"
    // The post rows last handed to the state keeper, by post: handed again while the post and its
    // place are unchanged, the very objects compare equal at once.
    struct KeptRow {
        qint64 place = 0;
        QJsonObject post;
        // Built from the two fields above, so it stays valid exactly as long as they do.
        QJsonObject row;
    };
    QHash<int, KeptRow> keptRows;

    // Who a user is in a post or a comment. Portraits are paths under the server's address.
    QJsonObject author(int userId) const
    {
        // Empty when the user is not a seed author, which picks the branch below. With neither a
        // seed entry nor an account the result stays empty, and callers add only what they know
        // themselves.
        QJsonObject out = authors.value(QString::number(userId)).toObject();
        const std::optional<DevAccount> a = accounts.account(userId);
        if (a && out.isEmpty()) {
            // A field the account lacks arrives as an undefined value, and inserting that leaves
            // the key out.
            for (const char* key : {"nickname", "gender", "actorLevel", "richLevel"})
                out.insert(QLatin1String(key), a->user.value(QLatin1String(key)));
            // A portrait the user uploaded is theirs everywhere, the feed included.
            const QUrl own(a->user.value(QLatin1String("portrait_path_128")).toString());
            // Only the path of the uploaded portrait's address is kept, since clients put the
            // reply's pathPrefix before it. Without an upload, user 7 gets
            // /CDN/output/img/portrait/7_128.jpg.
            out.insert(QStringLiteral("portrait_path_128"),
                       own.path().isEmpty() ? QStringLiteral("/CDN/output/img/portrait/%1_128.jpg").arg(userId)
                                            : own.path(QUrl::FullyEncoded));
        } else if (a) {
            // A seed author who has an account is named as the account calls itself now.
            if (const QString own = a->user.value(QLatin1String("nickname")).toString(); !own.isEmpty())
                out.insert(QStringLiteral("nickname"), own);
        }
        // The small portrait names the same file as the 128 one and replaces any small one the
        // seed gave.
        if (out.contains(QLatin1String("portrait_path_128")))
            out.insert(QStringLiteral("portrait_path_48"), out.value(QLatin1String("portrait_path_128")));
        return out;
    }

    // Turns the key "/a.jpg" into "/storage/a.jpg". No slash is added, so a key has to bring its
    // own. A missing or empty key gives an empty string, which listed reads as "no file".
    static QString storagePath(const QJsonValue& key)
    {
        const QString path = key.toString();
        return path.isEmpty() ? QString() : QStringLiteral("/storage") + path;
    }

    static int newsIdOf(const QJsonValue& post) { return post.toObject().value(QLatin1String("newsId")).toInt(); }

    // Found by its place, as the list falls in places.
    qsizetype indexOf(int newsId) const
    {
        const auto place = places.constFind(newsId);
        // Posts and places must change together: a post without a place is not found, even while
        // it is in the list.
        if (place == places.cend())
            return -1;
        // Binary search for the first post whose place is not above the wanted one. With places 3,
        // 2, 0 and 0 wanted, the middle post (2) is too high, so low becomes 2; the next middle
        // (0) is not, so high becomes 2 and the search ends there.
        qsizetype low = 0;
        qsizetype high = posts.size();
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            if (places.value(newsIdOf(posts[middle]), -1) > *place)
                low = middle + 1;
            else
                high = middle;
        }
        // The id is compared once more, so a position held by another post gives -1 and not the
        // wrong post.
        return low < posts.size() && newsIdOf(posts[low]) == newsId ? low : -1;
    }

    // Places counted again from the oldest, after the list was read whole.
    void countPlaces()
    {
        // Three posts get the places 2, 1, 0 from the front and nextPlace becomes 3. Needed after
        // any rebuild of the list, as indexOf trusts these numbers.
        places.clear();
        const qsizetype count = posts.size();
        for (qsizetype i = 0; i < count; ++i)
            places.insert(newsIdOf(posts[i]), count - 1 - i);
        nextPlace = count;
    }

    // The kept record `id` as it is now; nullopt when there is none.
    std::optional<QJsonObject> keptRecord(const QString& id) const
    {
        // The only kept id without a number, so it is handled before the id is split.
        if (id == QLatin1String("next"))
            return QJsonObject{{"nextNewsId", nextNewsId}};
        // Everything after the first slash: "post/60001" gives 60001.
        const int newsId = id.section(u'/', 1).toInt();
        if (id.startsWith(QLatin1String("comments/"))) {
            // A deleted post has no list here, so its touched comments id yields nullopt, as its
            // post id does below.
            const auto it = comments.constFind(newsId);
            return it == comments.cend() ? std::nullopt : std::optional(QJsonObject{{"list", *it}});
        }
        const qsizetype i = indexOf(newsId);
        if (i < 0)
            return std::nullopt;
        // The same shape as the rows built in kept(), because adopt reads both back; change them
        // together.
        return QJsonObject{{"place", places.value(newsId)}, {"post", posts[i]}};
    }

    // A stored post as the lists carry it.
    QJsonObject listed(const QJsonObject& post) const
    {
        // Works on a copy. The single rewards and the unlisted mark belong to the store and are
        // taken out of what clients see.
        QJsonObject out = post;
        out.remove(QStringLiteral("rewards"));
        out.remove(QStringLiteral("unlisted"));
        const int userId = post.value(QLatin1String("userId")).toInt();
        const QJsonObject who = author(userId);
        // The author's current fields overwrite the post's own, such as the nickname saved when it
        // was published. For a user nobody knows, that saved nickname remains.
        for (auto it = who.begin(); it != who.end(); ++it)
            out.insert(it.key(), it.value());
        const int newsId = post.value(QLatin1String("newsId")).toInt();
        // Counted afresh for each reply; this replaces the zero that publish stored.
        out.insert(QStringLiteral("commentCount"), comments.value(newsId).size());
        // The sum of the amounts, not the number of rewards: rewards of 1 and 5 give 6.
        int rewardCount = 0;
        for (const QJsonValue& r : post.value(QLatin1String("rewards")).toArray())
            rewardCount += r.toObject().value(QLatin1String("rewardCount")).toInt();
        out.insert(QStringLiteral("rewardCount"), rewardCount);
        QJsonObject media = post.value(QLatin1String("mediaSource")).toObject();
        const QString picture = storagePath(media.value(QLatin1String("imageUrl")));
        if (!picture.isEmpty()) {
            // No scaled copies exist here, so each size names the one uploaded picture.
            media.insert(QStringLiteral("imageUrl"), picture);
            media.insert(QStringLiteral("imageUrl_128"), picture);
            media.insert(QStringLiteral("imageUrl_720"), picture);
            media.insert(QStringLiteral("imageUrl_1280"), picture);
        }
        const QString file = storagePath(media.value(QLatin1String("mediaUrl")));
        if (!file.isEmpty())
            media.insert(QStringLiteral("mediaUrl"), file);
        // A post of words alone carries no media at all, as the servers send it: a client shows a
        // stage for any media it is given.
        if (picture.isEmpty() && file.isEmpty() && media.value(QLatin1String("mediaType")).toInt() == 0)
            out.remove(QStringLiteral("mediaSource"));
        else
            out.insert(QStringLiteral("mediaSource"), media);
        return out;
    }

    bool load(const QString& dir, QString* error)
    {
        QFile file(dir + QLatin1String("/news.json"));
        // A failure here returns before the lock is taken, so the state stays as it was.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSeedBytes) {
            *error = QStringLiteral("cannot read %1").arg(file.fileName());
            return false;
        }
        const QJsonObject seed = QJsonDocument::fromJson(file.read(kMaxSeedBytes)).object();
        // Read once, so all seed times are measured from the same moment and keep their order.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::lock_guard lock(mutex);
        // Every post and comment list may be another now, whenever the seed is read.
        touched.touchAll();
        // An author's stars are the person's own record's, as the card and the rankings show them.
        authors = withOwnLevels(seed.value(QLatin1String("authors")).toObject(), dir);
        // The authors must be in place by now, because comment() looks up each writer through
        // author().
        const QJsonObject seededComments = seed.value(QLatin1String("comments")).toObject();
        for (auto it = seededComments.begin(); it != seededComments.end(); ++it) {
            QJsonArray list;
            for (const QJsonValue& item : it.value().toArray()) {
                const QJsonObject c = item.toObject();
                // 90 minutes ago becomes now minus 5,400,000 ms. The widening to qint64 matters:
                // 36,000 minutes (25 days) is already 2,160,000,000 ms, more than an int holds.
                list.append(comment(c.value(QLatin1String("userId")).toInt(),
                                    c.value(QLatin1String("content")).toString(),
                                    now - qint64(c.value(QLatin1String("minutesAgo")).toInt()) * 60000));
            }
            comments.insert(it.key().toInt(), list);
        }
        rewardSizes = seed.value(QLatin1String("rewardList")).toArray();
        QJsonArray seeded = seed.value(QLatin1String("posts")).toArray();
        // The users' own posts go behind the feed's and are marked unlisted. feed() skips them,
        // while userNews, newsInfo and sharePage still find them.
        for (const QJsonValue& item : seed.value(QLatin1String("userPosts")).toArray()) {
            QJsonObject p = item.toObject();
            p.insert(QStringLiteral("unlisted"), true);
            seeded.append(p);
        }
        for (const QJsonValue& item : seeded) {
            QJsonObject p = item.toObject();
            // The seed writes the media fields flat in the post; take moves them into mediaSource,
            // the shape that publish stores and listed reads.
            QJsonObject media{{QStringLiteral("mediaType"), p.take(QLatin1String("mediaType"))},
                              {QStringLiteral("mediaDur"), p.take(QLatin1String("mediaDur")).toInt()}};
            for (const char* key : {"imageUrl", "mediaUrl"}) {
                const QJsonValue path = p.take(QLatin1String(key));
                // A key that is missing or null in the seed is left out altogether, so listed sees
                // no file for it.
                if (path.isString())
                    media.insert(QLatin1String(key), path);
            }
            p.insert(QStringLiteral("mediaSource"), media);
            // The time is stored as a JSON number; a double holds milliseconds since the epoch
            // exactly.
            p.insert(QStringLiteral("publishedTime"),
                     double(now - qint64(p.take(QLatin1String("minutesAgo")).toInt()) * 60000));
            p.insert(QStringLiteral("newsType"), 8);
            posts.append(p);
        }
        // Only after the last append, as each place is counted from the end of the finished list.
        countPlaces();
        return true;
    }

    // Saves the writer's fields as they are now; commentList later renews only the nickname. Reads
    // the authors, so the caller holds the mutex.
    QJsonObject comment(int userId, const QString& content, qint64 time) const
    {
        QJsonObject c = author(userId);
        c.insert(QStringLiteral("userId"), userId);
        c.insert(QStringLiteral("content"), content);
        c.insert(QStringLiteral("commentTime"), double(time));
        return c;
    }

    // A negative start reads from the beginning and one past the end gives an empty page. Of five
    // items, start 4 and count 3 give just the last.
    static QJsonArray page(const QJsonArray& all, qsizetype start, qsizetype count)
    {
        QJsonArray out;
        for (qsizetype i = std::max<qsizetype>(0, start); i < all.size() && out.size() < count; ++i)
            out.append(all[i]);
        return out;
    }

    // The address the client itself used, so the paths in the reply lead back to this server
    // whichever of its names was called. Without a Host header it falls back to the loopback
    // address.
    QString base(const Request& request) const
    {
        const QByteArray host = request.header("Host");
        return QStringLiteral("http://") + QString::fromLatin1(host.isEmpty() ? QByteArray("127.0.0.1") : host);
    }

    // The posts of the feed (every post but a seeded user's own), newest first.
    QJsonArray feed() const
    {
        QJsonArray out;
        for (const QJsonValue& post : posts) {
            if (!post.toObject().value(QLatin1String("unlisted")).toBool())
                out.append(post);
        }
        return out;
    }

    // Takes stored posts in their final order and passes only those of the asked page through
    // listed. The caller holds the mutex.
    Reply listPage(const Request& request, const QJsonArray& all)
    {
        const QJsonObject& p = request.parameter;
        // Pages count from 1, and a missing or negative index means the first page.
        const int pageIndex = std::max(1, intOf(p, "pageIndex"));
        // A missing countPerPage reads as 0 and is raised to 1, so the division below never meets
        // a zero.
        const int count = std::clamp(intOf(p, "countPerPage"), 1, kMaxPageSize);
        QJsonArray list;
        for (const QJsonValue& post : page(all, qsizetype(pageIndex - 1) * count, count))
            list.append(listed(post.toObject()));
        const QString prefix = base(request);
        // Rounded up: 11 posts at 5 a page give (11 + 4) / 5 = 3 pages, and no posts give 0.
        return Reply::success({{QStringLiteral("pageTotal"), int((all.size() + count - 1) / count)},
                               {QStringLiteral("pathPrefix"), prefix},
                               {QStringLiteral("mediaPathPrefix"), prefix},
                               {QStringLiteral("newsList"), list}});
    }

    Reply recommended(const Request& request)
    {
        // Held until the reply is built, because listed also reads the comments and authors.
        std::lock_guard lock(mutex);
        return listPage(request, feed());
    }

    Reply userNews(const Request& request)
    {
        const int userId = intOf(request.parameter, "userId");
        std::lock_guard lock(mutex);
        QList<QJsonObject> own;
        for (const QJsonValue& post : posts) {
            if (post.toObject().value(QLatin1String("userId")).toInt() == userId)
                own.append(post.toObject());
        }
        // Sorted by time because the seed's unlisted posts stand at the end of the list whatever
        // their age. Posts of the same time keep their stored order.
        std::stable_sort(own.begin(), own.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return a.value(QLatin1String("publishedTime")).toDouble() >
                   b.value(QLatin1String("publishedTime")).toDouble();
        });
        QJsonArray all;
        for (const QJsonObject& post : own)
            all.append(post);
        return listPage(request, all);
    }

    static int rewardTotal(const QJsonObject& post)
    {
        int total = 0;
        for (const QJsonValue& r : post.value(QLatin1String("rewards")).toArray())
            total += r.toObject().value(QLatin1String("rewardCount")).toInt();
        return total;
    }

    Reply reward(const Request& request)
    {
        const QJsonObject& p = request.parameter;
        return accounts.withSignedInAccount(request, [&](const DevAccount& a) {
            const int count = intOf(p, "rewardCount");
            // Held from the checks to the write, so the post cannot be deleted between being found
            // and being rewarded, and index i stays right.
            std::lock_guard lock(mutex);
            bool offered = false;
            // The amount must be one of the sizes that prompts offers. The test for a positive
            // count keeps a missing one, read as 0, from matching a size without a number.
            for (const QJsonValue& size : rewardSizes)
                offered =
                    offered || (count > 0 && size.toObject().value(QLatin1String("rewardCount")).toInt() == count);
            if (!offered)
                return Reply::error(200, kTagCodeBadRequest, QStringLiteral("no such reward size"));
            const int newsId = intOf(p, "newsId");
            const qsizetype i = indexOf(newsId);
            if (i < 0)
                return Reply::error(200, kTagCodeNewsNotExist, QStringLiteral("no such post"));
            // The server alone decides what a reward costs and what is left.
            const std::optional<qint64> left = wallet.spend(a.userId, qint64(kRewardCost) * count);
            // The spending comes after the size and post checks, so those refusals cost the user
            // nothing; a refusal here leaves the post unchanged.
            if (!left)
                return Reply::error(200, kTagCodeNotEnoughMoney, QStringLiteral("not enough money"));
            // JSON values are copies: the post and its rewards are changed apart and then written
            // back, or the list would not see the reward.
            QJsonObject post = posts[i].toObject();
            QJsonArray rewards = post.value(QLatin1String("rewards")).toArray();
            rewards.append(QJsonObject{{QStringLiteral("userId"), a.userId}, {QStringLiteral("rewardCount"), count}});
            post.insert(QStringLiteral("rewards"), rewards);
            posts[i] = post;
            // Without this mark, changes() would not report the post's new reward.
            touched.touch(keptId(QStringLiteral("post"), newsId));
            return Reply::success({{QStringLiteral("showMoney"), double(*left)},
                                   {QStringLiteral("rewardCount"), rewardTotal(post)},
                                   {QStringLiteral("commentCount"), comments.value(newsId).size()}});
        });
    }

    Reply top20(const Request& request)
    {
        std::lock_guard lock(mutex);
        const qsizetype i = indexOf(intOf(request.parameter, "newsId"));
        if (i < 0)
            return Reply::error(200, kTagCodeNewsNotExist, QStringLiteral("no such post"));
        // One entry per user, in the order of their first reward. If user 7 gives 5, user 9 gives
        // 8 and user 7 gives 5 again, the totals are 10 and 8.
        QList<std::pair<int, int>> byUser; // user, total
        for (const QJsonValue& r : posts[i].toObject().value(QLatin1String("rewards")).toArray()) {
            const int userId = r.toObject().value(QLatin1String("userId")).toInt();
            const int count = r.toObject().value(QLatin1String("rewardCount")).toInt();
            auto it = std::find_if(byUser.begin(), byUser.end(), [&](const auto& e) { return e.first == userId; });
            if (it == byUser.end())
                byUser.append({userId, count});
            else
                it->second += count;
        }
        // Users with equal totals stay in the order of their first reward.
        std::stable_sort(byUser.begin(), byUser.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        QJsonArray list;
        for (const auto& [userId, count] : byUser) {
            // Cut only after sorting, so the highest totals are the ones that stay.
            if (list.size() == kMaxTopRewarders)
                break;
            QJsonObject who = author(userId);
            who.insert(QStringLiteral("userId"), userId);
            who.insert(QStringLiteral("rewardCount"), count);
            list.append(who);
        }
        return Reply::success({{QStringLiteral("pathPrefix"), base(request)}, {QStringLiteral("topUserList"), list}});
    }

    // Sends the same list that reward checks against, so a size shown here is one it accepts.
    Reply prompts(const Request&)
    {
        std::lock_guard lock(mutex);
        return Reply::success(
            {{QStringLiteral("rewardList"), rewardSizes}, {QStringLiteral("rewardCost"), kRewardCost}});
    }

    Reply newsInfo(const Request& request)
    {
        std::lock_guard lock(mutex);
        const qsizetype i = indexOf(intOf(request.parameter, "newsId"));
        if (i < 0)
            return Reply::error(200, kTagCodeNewsNotExist, QStringLiteral("no such post"));
        // The stored post is kept beside the listed one, because listed drops the rewards that the
        // loop below needs.
        const QJsonObject post = posts[i].toObject();
        QJsonObject reply = listed(post);
        QJsonArray rewarders;
        // One entry per reward in the order given, not added up by user as in top20.
        for (const QJsonValue& r : post.value(QLatin1String("rewards")).toArray()) {
            const QJsonObject reward = r.toObject();
            QJsonObject who = author(reward.value(QLatin1String("userId")).toInt());
            who.insert(QStringLiteral("rewardCount"), reward.value(QLatin1String("rewardCount")));
            if (rewarders.size() < kMaxTopRewarders)
                rewarders.append(who);
        }
        const QString prefix = base(request);
        reply.insert(QStringLiteral("newsRewardList"), rewarders);
        reply.insert(QStringLiteral("totalRewarders"), post.value(QLatin1String("rewards")).toArray().size());
        reply.insert(QStringLiteral("pathPrefix"), prefix);
        reply.insert(QStringLiteral("mediaPathPrefix"), prefix);
        // The reply is the post object itself with more fields, so the result code is added by
        // hand.
        reply.insert(QStringLiteral("TagCode"), kTagCodeSuccess);
        return Reply::json(reply);
    }

    Reply commentList(const Request& request)
    {
        const QJsonObject& p = request.parameter;
        // Here "offset" is the page size, 1 to 50, and "start" the index of the first comment,
        // from 0: start 10 with offset 5 gives comments 10 to 14.
        const int count = std::clamp(intOf(p, "offset"), 1, kMaxPageSize);
        std::lock_guard lock(mutex);
        const int newsId = intOf(p, "newsId");
        if (indexOf(newsId) < 0)
            return Reply::error(200, kTagCodeNewsNotExist, QStringLiteral("no such post"));
        const QJsonArray all = comments.value(newsId);
        // A comment is kept as it was written; its writer is named as they are called now.
        QJsonArray list;
        for (const QJsonValue& item : page(all, intOf(p, "start"), count)) {
            QJsonObject c = item.toObject();
            const QJsonObject who = author(c.value(QLatin1String("userId")).toInt());
            // A writer who has no name now keeps the one saved with the comment.
            if (who.contains(QLatin1String("nickname")))
                c.insert(QStringLiteral("nickname"), who.value(QLatin1String("nickname")));
            list.append(c);
        }
        return Reply::success({{QStringLiteral("pathPrefix"), base(request)},
                               {QStringLiteral("commentTotal"), all.size()},
                               {QStringLiteral("commentList"), list}});
    }

    Reply addComment(const Request& request)
    {
        const QJsonObject& p = request.parameter;
        return accounts.withSignedInAccount(request, [&](const DevAccount& a) {
            const QString content = p.value(QLatin1String("content")).toString();
            // Blank text is refused, but the length is taken, and the text stored, with its outer
            // spaces.
            if (content.trimmed().isEmpty() || content.size() > kMaxNewsContent)
                return Reply::error(200, kTagCodeBadRequest, QStringLiteral("content empty or too long"));
            // Taken before comment() is called, which reads the authors.
            std::lock_guard lock(mutex);
            const int newsId = intOf(p, "newsId");
            if (indexOf(newsId) < 0)
                return Reply::error(200, kTagCodeNewsNotExist, QStringLiteral("no such post"));
            QJsonObject c = comment(a.userId, content, QDateTime::currentMSecsSinceEpoch());
            c.insert(QStringLiteral("toUserId"), intOf(p, "toUserId"));
            // The index operator creates the list for a post's first comment; prepending keeps it
            // newest first.
            comments[newsId].prepend(c);
            touched.touch(keptId(QStringLiteral("comments"), newsId));
            return Reply::success();
        });
    }

    Reply remove(const Request& request)
    {
        const QJsonObject& p = request.parameter;
        return accounts.withSignedInAccount(request, [&](const DevAccount& a) {
            std::lock_guard lock(mutex);
            const int newsId = intOf(p, "newsId");
            const qsizetype i = indexOf(newsId);
            if (i < 0)
                return Reply::error(200, kTagCodeNewsNotExist, QStringLiteral("no such post"));
            // Only the user whose id is stored in the post may delete it.
            if (posts[i].toObject().value(QLatin1String("userId")).toInt() != a.userId)
                return Reply::error(200, kTagCodeNewsNotMine, QStringLiteral("not the user's post"));
            // The places of the other posts are left alone: a gap does not disturb the falling
            // order, and their kept rows stay the same.
            posts.removeAt(i);
            places.remove(newsId);
            comments.remove(newsId);
            // Both ids are marked although their data is gone; keptRecord then returns nullopt for
            // each, which is how a removal differs from a change.
            touched.touch(keptId(QStringLiteral("post"), newsId));
            touched.touch(keptId(QStringLiteral("comments"), newsId));
            return Reply::success();
        });
    }

    // The empty token is refused by itself, or an account holding no token would match a request
    // that sends none.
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
        return accounts.withSignedInAccount(request, [&](const DevAccount& a) {
            const int mediaType = intOf(p, "mediaType");
            const int mediaDur = intOf(p, "mediaDur");
            const QString content = p.value(QLatin1String("content")).toString();
            // Checked before an id is taken, so a refused post does not use one up. A missing type
            // or duration reads as 0 and passes.
            if (mediaType < 0 || mediaType > kMaxMediaType || mediaDur < 0 || mediaDur > kMaxMediaDur ||
                content.size() > kMaxNewsContent)
                return Reply::error(200, kTagCodeBadRequest, QStringLiteral("field out of range"));
            std::lock_guard lock(mutex);
            const int newsId = nextNewsId++;
            QJsonObject post{{QStringLiteral("newsId"), newsId},
                             {QStringLiteral("userId"), a.userId},
                             {QStringLiteral("nickname"), a.user.value(QLatin1String("nickname")).toString()},
                             {QStringLiteral("newsType"), intOf(p, "type")},
                             {QStringLiteral("content"), content},
                             {QStringLiteral("publishedTime"), double(QDateTime::currentMSecsSinceEpoch())},
                             {QStringLiteral("commentCount"), 0},
                             {QStringLiteral("rewardCount"), 0}};
            QJsonObject media{{QStringLiteral("mediaType"), mediaType}, {QStringLiteral("mediaDur"), mediaDur}};
            // The upload keys are stored as sent; storagePath puts the /storage prefix on them
            // when the post is listed.
            for (const char* key : {"imageUrl", "mediaUrl"}) {
                const QString path = p.value(QLatin1String(key)).toString();
                if (!path.isEmpty())
                    media.insert(QLatin1String(key), path);
            }
            post.insert(QStringLiteral("mediaSource"), media);
            // The front of the list and the highest place go together; indexOf relies on both.
            posts.prepend(post);
            places.insert(newsId, nextPlace++);
            touched.touch(keptId(QStringLiteral("post"), newsId));
            // The counter has a row of its own. If it were not reported, a restored store could
            // hand out the same id again.
            touched.touch(QStringLiteral("next"));
            return Reply::success({{QStringLiteral("newsId"), newsId}});
        });
    }

    Reply applyPage(const Request& request)
    {
        const QUrlQuery query(QString::fromUtf8(request.target.mid(request.target.indexOf('?') + 1)));
        // Fully decoded because it is compared with the account's token character by character; an
        // escape such as %2B left in it would not match.
        const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        const std::optional<DevAccount> a = owner(query.queryItemValue(QStringLiteral("userId")).toInt(), token);
        if (!a)
            return Reply::raw("<!doctype html><title>403</title>", "text/html; charset=utf-8", 403);
        {
            // Counts only pages really served, as a failed sign-in has returned above. The block
            // releases the mutex before the page is built.
            std::lock_guard lock(mutex);
            ++applyPages;
        }
        // Escaped, as the nickname is put straight into the page's markup.
        const QString nickname = a->user.value(QLatin1String("nickname")).toString().toHtmlEscaped();
        return Reply::raw(QStringLiteral("<!doctype html><meta charset=\"utf-8\"><title>申请主播</title>"
                                         "<h1 id=\"apply\">申请成为主播</h1><p id=\"who\">%1</p>")
                              .arg(nickname)
                              .toUtf8(),
                          "text/html; charset=utf-8");
    }
    // The public page a shared link opens: the author, the text and the picture of a stored post.
    Reply sharePage(const Request& request)
    {
        const QUrlQuery query(QString::fromUtf8(request.target.mid(request.target.indexOf('?') + 1)));
        bool number = false;
        const int newsId = query.queryItemValue(QStringLiteral("newsId")).toInt(&number);
        std::lock_guard lock(mutex);
        // A missing or non-numeric id ends in the same 404 as an unknown post.
        const qsizetype i = number ? indexOf(newsId) : -1;
        if (i < 0)
            return Reply::raw("<!doctype html><title>404</title>", "text/html; charset=utf-8", 404);
        // Listing gives the author's present name and the picture's path on this server. Posts
        // hidden from the feed open here too, since the whole list is searched.
        const QJsonObject post = listed(posts[i].toObject());
        const QString picture =
            post.value(QLatin1String("mediaSource")).toObject().value(QLatin1String("imageUrl")).toString();
        // Both texts are filled in by one arg call, so a "%2" typed into a nickname is not taken
        // for a placeholder.
        QString html = QStringLiteral("<!doctype html><meta charset=\"utf-8\">"
                                      "<meta name=\"viewport\" content=\"width=device-width\"><title>动态分享</title>"
                                      "<p id=\"author\">%1</p><p id=\"content\">%2</p>")
                           .arg(post.value(QLatin1String("nickname")).toString().toHtmlEscaped(),
                                post.value(QLatin1String("content")).toString().toHtmlEscaped());
        if (!picture.isEmpty()) // a path on this server, as the lists give it
            html +=
                QStringLiteral("<img id=\"picture\" src=\"%1\" style=\"max-width:100%\">").arg(picture.toHtmlEscaped());
        return Reply::raw(html.toUtf8(), "text/html; charset=utf-8");
    }
};

// The wallet is built over the same accounts, which are copied and not moved because both
// arguments need them.
NewsStore::NewsStore(AccountService accounts) : NewsStore(accounts, PurchaseService(accounts))
{}

// Copies of a store share this one state, so a post published through one is seen by all.
NewsStore::NewsStore(AccountService accounts, PurchaseService wallet)
    : state_(std::make_shared<State>(std::move(accounts), std::move(wallet)))
{}

// No lock is needed, since the wallet is not reassigned after construction.
PurchaseService NewsStore::wallet() const
{
    return state_->wallet;
}

// Takes effect for both prompts and the check in reward. The sizes are not part of the kept rows,
// so nothing is marked as touched.
void NewsStore::setRewardList(const QJsonArray& sizes) const
{
    std::lock_guard lock(state_->mutex);
    state_->rewardSizes = sizes;
}

void NewsStore::install(DevServer& server) const
{
    server.service(QStringLiteral("NewsStore")).keep(kept());
    // Ties each function id or path to the State method that answers it; a new endpoint needs a
    // row here. The two HTML pages are reached by path.
    static constexpr StateEndpoint<State> kEndpoints[] = {
        {On::Func, kFuncPublishNews, &State::publish},   {On::Func, kFuncRecommendNews, &State::recommended},
        {On::Func, kFuncUserNews, &State::userNews},     {On::Func, kFuncRewardNews, &State::reward},
        {On::Func, kFuncRewardTop20, &State::top20},     {On::Func, kFuncRewardPrompts, &State::prompts},
        {On::Func, kFuncNewsInfo, &State::newsInfo},     {On::Func, kFuncComments, &State::commentList},
        {On::Func, kFuncAddComment, &State::addComment}, {On::Func, kFuncDeleteNews, &State::remove},
        {On::Path, kApplyActorPath, &State::applyPage},  {On::Path, kSharePagePath, &State::sharePage},
    };
    registerEndpoints(server.service(QStringLiteral("NewsStore")), state_, kEndpoints);
}

bool NewsStore::load(const QString& seedDir, QString* error)
{
    // An empty folder name stands for the server's default seed folder.
    return state_->load(seedDir.isEmpty() ? DevServerOptions::defaultSeedDir() : seedDir, error);
}

QJsonArray NewsStore::comments(int newsId) const
{
    std::lock_guard lock(state_->mutex);
    return state_->comments.value(newsId);
}

// The posts as stored, with upload keys and single rewards, and without the unlisted ones.
QJsonArray NewsStore::posts() const
{
    std::lock_guard lock(state_->mutex);
    return state_->feed();
}

int NewsStore::applyPagesServed() const
{
    std::lock_guard lock(state_->mutex);
    return state_->applyPages;
}

KeptArea NewsStore::kept() const
{
    // Each function below holds its own share of the state, so it remains valid after this
    // NewsStore is gone.
    const std::shared_ptr<State> state = state_;
    // "post/<newsId>" with its place in the list counted from the oldest ("place"), so that a new
    // post, which goes first, leaves every other post's row as it is; "comments/<newsId>"; "next".
    const auto records = [state] {
        // The full snapshot, while changes below yields only the touched ids.
        std::lock_guard lock(state->mutex);
        KeptRecords out;
        const qsizetype count = state->posts.size();
        QHash<int, State::KeptRow> rows;
        rows.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            const QJsonObject post = state->posts[i].toObject();
            const int newsId = post.value(QLatin1String("newsId")).toInt();
            const qint64 place = state->places.value(newsId);
            const auto kept = state->keptRows.constFind(newsId);
            // An unchanged post reuses its earlier row; a changed post or place builds a new one.
            // The reference points into rows and is used before the next insert.
            const State::KeptRow& row =
                kept != state->keptRows.cend() && kept->place == place && kept->post == post
                    ? *rows.insert(newsId, *kept)
                    : *rows.insert(newsId, {place, post, QJsonObject{{"place", place}, {"post", post}}});
            out[keptId(QStringLiteral("post"), newsId)] = row.row;
        }
        // Replaced as a whole, so the rows of deleted posts drop out.
        state->keptRows = std::move(rows);
        for (auto it = state->comments.cbegin(); it != state->comments.cend(); ++it)
            out[keptId(QStringLiteral("comments"), it.key())] = {{"list", it.value()}};
        out[QStringLiteral("next")] = QJsonObject{{"nextNewsId", state->nextNewsId}};
        return out;
    };
    const auto adopt = [state](const KeptRecords& records) {
        std::lock_guard lock(state->mutex);
        // Newest first: the highest place first. Rows written before places were counted from the
        // oldest carry their index from the newest ("at") instead.
        std::map<qint64, QJsonObject, std::greater<>> byPlace;
        std::map<qint64, QJsonObject> byIndex;
        // The kept comments replace the present ones entirely; nothing is merged. Records with an
        // id of another kind are passed over below.
        state->comments.clear();
        for (const auto& [id, body] : records) {
            const QStringList parts = id.split(u'/');
            if (parts.value(0) == QLatin1String("post")) {
                const QJsonObject post = body.value(QStringLiteral("post")).toObject();
                if (body.contains(QLatin1String("place")))
                    byPlace[qint64(body.value(QLatin1String("place")).toDouble())] = post;
                else
                    byIndex[qint64(body.value(QLatin1String("at")).toDouble())] = post;
            } else if (parts.value(0) == QLatin1String("comments")) {
                state->comments.insert(parts.value(1).toInt(), body.value(QStringLiteral("list")).toArray());
            } else if (id == QLatin1String("next")) {
                // A row without a usable number leaves the counter as it is.
                state->nextNewsId = body.value(QStringLiteral("nextNewsId")).toInt(state->nextNewsId);
            }
        }
        state->posts = QJsonArray();
        // Rows with a place come first, highest first, then those with an index, lowest first:
        // places 4 and 2 with indexes 0 and 1 give the order 4, 2, 0, 1.
        for (const auto& [place, post] : byPlace)
            state->posts.append(post);
        for (const auto& [at, post] : byIndex)
            state->posts.append(post);
        // The places are numbered anew from the rebuilt order, so those four posts get 3, 2, 1, 0
        // and the next one published gets 4.
        state->countPlaces();
    };
    const auto changes = [state] {
        // Held over the whole take, so each touched id is looked up in the same unchanging state.
        std::lock_guard lock(state->mutex);
        return state->touched.take([&](const QString& id) { return state->keptRecord(id); });
    };
    return {QStringLiteral("posts"), records, adopt, changes};
}

} // namespace luvo::devserver
