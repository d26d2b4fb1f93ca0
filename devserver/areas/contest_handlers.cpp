/*
 * Runs a board of talent contests on made-up data: contests, their periods, rankings, sign-ups and
 * pictures. The constructor fills the data; install() turns the picture names in it into paths,
 * sets the address prefix that replies carry and registers the handlers. Contests are looked up by
 * matchId and rankings by playId, and signUp() is the request that adds to the data, for
 * signedUp() and signUps() to read. All of it sits in one State under a mutex, which copies of the
 * board share.
 */
#include "devserver/areas/contest_handlers.h"

#include "devserver/core/default_handlers.h"
#include "devserver/core/endpoints.h"
#include "devserver/core/parameters.h"

#include "devserver/areas/hall_handlers.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>

#include <map>
#include <mutex>

namespace luvo::devserver {

namespace {

// The longest page a list request gets: an `offset` of 500 counts as 50, a negative one as 0.
constexpr int kMaxPage = 50;
// 64-bit so that 30 days, 2,592,000,000 ms, fits; a 32-bit int ends at 2,147,483,647.
constexpr qint64 kDayMs = 86'400'000;

// The banner is a path below the pictures' address, such as "match/7.bmp". A `canEnter` of 0 makes
// signUp() refuse, and topContest() looks for a `stat` of 1.
QJsonObject contest(int id, const QString& title, int stat, int canEnter)
{
    return {{"matchId", id},
            {"matchTitle", title},
            {"matchStat", stat},
            {"canEnter", canEnter},
            {"matchBanner", QStringLiteral("match/%1.bmp").arg(id)}};
}

} // namespace

struct ContestBoard::State {
    mutable std::mutex mutex;
    QJsonArray contests;                                // newest first
    std::map<int, QJsonArray> plays;                    // by matchId
    std::map<int, QString> details;                     // by matchId: the description's HTML
    std::map<int, QJsonArray> rankings;                 // by playId, best first
    std::map<std::pair<int, int>, QJsonObject> signUps; // (userId, matchId) -> the form
    QString picturePrefix;                              // the pictures' address on this server
    QHash<QString, PictureRecipe> pictures;             // by path
};

ContestBoard::ContestBoard(AccountService accounts) : state_(std::make_shared<State>()), accounts_(std::move(accounts))
{
    State& s = *state_;
    // The order matters: topContest() takes the first contest with matchStat 1, so 8 is chosen
    // over 7 although it cannot be entered.
    s.contests =
        QJsonArray{contest(8, "人气之星", 1, 0), contest(7, "新秀大赛", 1, 1), contest(6, "好声音挑战赛", 0, 1),
                   contest(5, "舞蹈达人", 2, 0), contest(4, "夏日歌会", 2, 0), contest(3, "才艺擂台", 2, 0),
                   contest(2, "新年晚会", 2, 0)};
    // JSON numbers are doubles, which hold millisecond times exactly. The periods' end times are
    // counted from this moment and do not move with later requests.
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    const auto play = [](int playId, int matchId, const QString& title, int stat, int interval, double end, int rise) {
        return QJsonObject{{"playId", playId},     {"matchId", matchId}, {"playTitle", title}, {"playStat", stat},
                           {"interval", interval}, {"endTime", end},     {"riseCount", rise}};
    };
    s.plays[7] =
        QJsonArray{play(71, 7, "初赛", 1, 300, now + 3 * kDayMs, 3), play(72, 7, "复赛", 0, 60, now + 10 * kDayMs, 0),
                   play(73, 7, "决赛", 0, 60, now + 20 * kDayMs, 0)};
    s.plays[8] = QJsonArray{play(81, 8, "初赛", 1, 60, now + 2 * kDayMs, 5)};
    s.plays[6] = QJsonArray{play(61, 6, "海选", 0, 60, now + 12 * kDayMs, 10)};
    s.plays[5] = QJsonArray{play(51, 5, "决赛", 2, 60, now - 30 * kDayMs, 3)};
    s.details[7] =
        QStringLiteral("<p><b>新秀大赛</b>开始报名了！</"
                       "p><p>报名时间内在直播间里表演，观众投票和送礼决定名次；每一场的前三名进入下一场。</p>"
                       "<p>初赛：人气和才艺并重。</p><p>复赛：评委打分。</p><p>决赛：总决选。</p>");
    // The seed rooms' hosts lead, named as their rooms name them; the rest are made-up players.
    const std::map<int, SeedPerson> people = loadSeedPeople(DevServerOptions::defaultSeedDir());
    // A person named in the seed keeps that name. Otherwise the place picks one of six, with the
    // place added from 10 on to tell repeats apart: place 4 is "Nora", place 10 "Nora10".
    const auto nameOf = [&people](int i, int userId) {
        if (const auto person = people.find(userId); person != people.end() && !person->second.nickname.isEmpty())
            return person->second.nickname;
        const char* const others[] = {"Leo", "糖糖", "Kai", "小雨", "Nora", "橙子"};
        return QString::fromUtf8(others[i % 6]) + (i < 10 ? QString() : QString::number(i));
    };
    // Place `i` (0 the first) of a ranking, its scores falling with the place, so a list of
    // places in order is best first.
    const auto entry = [&nameOf](int i, int userId) {
        // Place 0 totals 60 + 20 + 7.456 = 87.456, place 1 58.3 + 19.5 + 7.356 = 85.156, and each
        // further place 2.3 less. The counts fall as well: giftCount is 24 at place 24 and would
        // reach 0 at place 32, which limits how long a list can get with these steps.
        const double ticket = 60.0 - i * 1.7;
        const double gift = 20.0 - i * 0.5;
        const double rater = 7.456 - i * 0.1;
        return QJsonObject{{"userId", userId},
                           {"roomMode", 0},
                           {"rank", i + 1},
                           {"nickname", nameOf(i, userId)},
                           {"portrait_path_128", QStringLiteral("contest/%1.bmp").arg(userId)},
                           {"ticketScore", ticket},
                           {"giftScore", gift},
                           {"raterScore", rater},
                           {"totalScore", ticket + gift + rater},
                           {"ticketCount", 1280 - i * 40},
                           {"giftCount", 96 - i * 3}};
    };
    QJsonArray ranking;
    // Places 0 to 3 are accounts 100101 to 100104 and the rest 300104 to 300124, so no id comes
    // twice.
    for (int i = 0; i < 25; ++i)
        ranking.append(entry(i, i < 4 ? 100101 + i : 300100 + i));
    s.rankings[71] = ranking;
    // The other contest's first period has two players so far, another host leading.
    s.rankings[81] = QJsonArray{entry(0, 100103), entry(1, 100101)};
}

QList<std::pair<int, int>> ContestBoard::signUps() const
{
    std::lock_guard lock(state_->mutex);
    QList<std::pair<int, int>> out;
    for (const auto& entry : state_->signUps)
        out << entry.first;
    return out;
}

void ContestBoard::install(const DevServer::Service& service, const QString& pictureBase) const
{
    // Paths are gathered under the lock and registered after its release, so the service is not
    // called with the mutex held.
    QStringList paths;
    {
        std::lock_guard lock(state_->mutex);
        state_->picturePrefix = pictureBase + QLatin1String(kHallPicturePrefix);
        QStringList pictures;
        for (const QJsonValue& entry : std::as_const(state_->contests))
            pictures << entry.toObject().value("matchBanner").toString();
        for (const auto& ranking : state_->rankings)
            for (const QJsonValue& entry : ranking.second)
                pictures << entry.toObject().value("portrait_path_128").toString();
        // An account can be ranked in two periods, as 100101 is in 71 and 81, yet its portrait
        // needs one path.
        pictures.removeDuplicates();
        for (const QString& picture : std::as_const(pictures)) {
            const bool banner = picture.startsWith(QLatin1String("match/"));
            paths << QLatin1String(kHallPicturePrefix) + QLatin1Char('/') + picture;
            // Keyed by the path without the server's address, because picture() looks it up by the
            // request's path.
            state_->pictures.insert(paths.back(), PictureRecipe{picture, banner ? 300 : 64, banner ? 110 : 64});
        }
    }
    // Each banner and portrait is a path of its own (the seed names them, so no table row can).
    for (const QString& path : std::as_const(paths))
        service.handlePath(path, [self = *this](const Request& request) { return self.picture(request); });

    static constexpr Endpoint<ContestBoard> kEndpoints[] = {
        {On::Func, kFuncCompetitionList, &ContestBoard::contestList},
        {On::Func, kFuncPlayList, &ContestBoard::playList},
        {On::Func, kFuncPeriodMatchPlayResult, &ContestBoard::playResult},
        {On::Func, kFuncUserEnter, &ContestBoard::signedUp},
        {On::Func, kFuncTopMatch, &ContestBoard::topContest},
        {On::Func, kFuncSignUp, &ContestBoard::signUp},
    };
    registerEndpoints(service, *this, kEndpoints);
}

Reply ContestBoard::contestList(const Request& request) const
{
    const int start = qMax(0, intParameter(request.parameter, "start"));
    // `offset` is the page's length, not a position. matchTotal below counts the whole list,
    // whatever the page holds.
    const int offset = qBound(0, intParameter(request.parameter, "offset"), kMaxPage);
    std::lock_guard lock(state_->mutex);
    return Reply::success({{"pathPrefix", state_->picturePrefix},
                           {"matchTotal", state_->contests.size()},
                           {"matchList", slice(state_->contests, start, offset)}});
}

Reply ContestBoard::playList(const Request& request) const
{
    const int matchId = intParameter(request.parameter, "matchId");
    std::lock_guard lock(state_->mutex);
    const QJsonObject match = findById(state_->contests, QStringLiteral("matchId"), matchId);
    if (match.isEmpty())
        return Reply::json({{"TagCode", kTagCodeNoSuchMatch}});
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    // A contest without periods or a description still answers: contest 4 gets an empty playList
    // and its title as a paragraph.
    const auto plays = state_->plays.find(matchId);
    const auto detail = state_->details.find(matchId);
    return Reply::success(
        {{"startTime", now - 5 * kDayMs},
         {"deadTime", now + 5 * kDayMs},
         {"playList", plays == state_->plays.end() ? QJsonArray{} : plays->second},
         {"matchTitle", match.value("matchTitle")},
         {"matchBanner", state_->picturePrefix + QLatin1Char('/') + match.value("matchBanner").toString()},
         {"matchDetail", detail == state_->details.end()
                             ? QStringLiteral("<p>%1</p>").arg(match.value("matchTitle").toString())
                             : detail->second}});
}

Reply ContestBoard::playResult(const Request& request) const
{
    const int playId = intParameter(request.parameter, "playId");
    const int start = qMax(0, intParameter(request.parameter, "start"));
    const int offset = qBound(0, intParameter(request.parameter, "offset"), kMaxPage);
    std::lock_guard lock(state_->mutex);
    // An unknown playId, or a period without a ranking such as 72, is a success with rankTotal 0
    // and an empty list.
    const auto found = state_->rankings.find(playId);
    const QJsonArray all = found == state_->rankings.end() ? QJsonArray{} : found->second;
    return Reply::success(
        {{"pathPrefix", state_->picturePrefix}, {"rankTotal", all.size()}, {"rankList", slice(all, start, offset)}});
}

Reply ContestBoard::signedUp(const Request& request) const
{
    const int userId = intParameter(request.parameter, "userId");
    const int matchId = intParameter(request.parameter, "matchId");
    std::lock_guard lock(state_->mutex);
    return Reply::success({{"isEnter", state_->signUps.count({userId, matchId}) ? 1 : 0}});
}

Reply ContestBoard::topContest(const Request&) const
{
    std::lock_guard lock(state_->mutex);
    for (const QJsonValue& entry : state_->contests)
        if (entry.toObject().value("matchStat").toInt() == 1)
            return Reply::success({{"matchInfo", entry}});
    // With no contest at matchStat 1 the reply is still a success, just without matchInfo.
    return Reply::success();
}

Reply ContestBoard::signUp(const Request& request) const
{
    return accounts_.withSignedInAccount(request, [&](const DevAccount& me) {
        const int userId = me.userId;
        const int matchId = intParameter(request.parameter, "matchId");
        std::lock_guard lock(state_->mutex);
        const QJsonObject match = findById(state_->contests, QStringLiteral("matchId"), matchId);
        if (match.isEmpty())
            return Reply::json({{"TagCode", kTagCodeNoSuchMatch}});
        // The order of the checks decides the answer: someone already signed up gets
        // kTagCodeSignedUp whatever canEnter says. With the seeded contests, matchId 99 gives
        // kTagCodeNoSuchMatch and 8 gives kTagCodeSignUpOver.
        if (state_->signUps.count({userId, matchId}))
            return Reply::json({{"TagCode", kTagCodeSignedUp}});
        if (match.value("canEnter").toInt() == 0)
            return Reply::json({{"TagCode", kTagCodeSignUpOver}});
        QJsonObject form;
        // Other parameters sent along are not kept in the form.
        for (const char* key : {"phone", "qq", "age", "city"})
            form.insert(QLatin1String(key), request.parameter.value(QLatin1String(key)));
        state_->signUps[{userId, matchId}] = form;
        return Reply::success();
    });
}

Reply ContestBoard::picture(const Request& request) const
{
    // The recipe is copied out so that the picture is made without the lock, and other requests
    // need not wait for it.
    PictureRecipe recipe;
    {
        std::lock_guard lock(state_->mutex);
        recipe = state_->pictures.value(request.path);
    }
    return Reply::raw(recipe.make(), "image/bmp");
}

} // namespace luvo::devserver
