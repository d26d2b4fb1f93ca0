#include "devserver/areas/contest_handlers.h"

#include "devserver/areas/hall_handlers.h"

#include <QDateTime>
#include <QJsonArray>

#include <mutex>

namespace luvo::devserver {

namespace {

constexpr int kMaxPage = 50;
constexpr qint64 kDayMs = 86'400'000;

int intArg(const QJsonObject& parameter, const char* key)
{
    const QJsonValue value = parameter.value(QLatin1String(key));
    return value.isString() ? value.toString().toInt() : value.toInt();
}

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
};

ContestBoard::ContestBoard(AccountService accounts) : state_(std::make_shared<State>()), accounts_(std::move(accounts))
{
    State& s = *state_;
    s.contests =
        QJsonArray{contest(8, "人气之星", 1, 0), contest(7, "新秀大赛", 1, 1), contest(6, "好声音挑战赛", 0, 1),
                   contest(5, "舞蹈达人", 2, 0), contest(4, "夏日歌会", 2, 0), contest(3, "才艺擂台", 2, 0),
                   contest(2, "新年晚会", 2, 0)};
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
    const char* const names[] = {"星光主播", "晓月", "Mia", "阿宁", "Leo", "糖糖", "Kai", "小雨", "Nora", "橙子"};
    QJsonArray ranking;
    for (int i = 0; i < 25; ++i) {
        const int userId = i < 4 ? 100101 + i : 300100 + i;
        const double ticket = 60.0 - i * 1.7;
        const double gift = 20.0 - i * 0.5;
        const double rater = 7.456 - i * 0.1;
        ranking.append(
            QJsonObject{{"userId", userId},
                        {"roomMode", 0},
                        {"rank", i + 1},
                        {"nickname", QString::fromUtf8(names[i % 10]) + (i < 10 ? QString() : QString::number(i))},
                        {"portrait_path_128", QStringLiteral("contest/%1.bmp").arg(userId)},
                        {"ticketScore", ticket},
                        {"giftScore", gift},
                        {"raterScore", rater},
                        {"totalScore", ticket + gift + rater},
                        {"ticketCount", 1280 - i * 40},
                        {"giftCount", 96 - i * 3}});
    }
    s.rankings[71] = ranking;
    s.rankings[81] = QJsonArray{ranking.at(2), ranking.at(0)};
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
    const std::shared_ptr<State> state = state_;
    const QString picturePrefix = pictureBase + QLatin1String(kHallPicturePrefix);
    {
        std::lock_guard lock(state->mutex);
        QStringList pictures;
        for (const QJsonValue& entry : state->contests)
            pictures << entry.toObject().value("matchBanner").toString();
        for (const auto& ranking : state->rankings)
            for (const QJsonValue& entry : ranking.second)
                pictures << entry.toObject().value("portrait_path_128").toString();
        pictures.removeDuplicates();
        for (const QString& picture : std::as_const(pictures)) {
            const bool banner = picture.startsWith(QLatin1String("match/"));
            const QByteArray bytes = generatedPicture(picture, banner ? 300 : 64, banner ? 110 : 64);
            service.handlePath(QLatin1String(kHallPicturePrefix) + QLatin1Char('/') + picture,
                               [bytes](const Request&) { return Reply::raw(bytes, "image/bmp"); });
        }
    }

    service.handleFunc(QLatin1String(kFuncCompetitionList), [state, picturePrefix](const Request& request) {
        const int start = qMax(0, intArg(request.parameter, "start"));
        const int offset = qBound(0, intArg(request.parameter, "offset"), kMaxPage);
        std::lock_guard lock(state->mutex);
        QJsonArray page;
        for (qsizetype i = start; i < state->contests.size() && i < start + offset; ++i)
            page.append(state->contests.at(i));
        return Reply::success(
            {{"pathPrefix", picturePrefix}, {"matchTotal", state->contests.size()}, {"matchList", page}});
    });

    service.handleFunc(QLatin1String(kFuncPlayList), [state, picturePrefix](const Request& request) {
        const int matchId = intArg(request.parameter, "matchId");
        std::lock_guard lock(state->mutex);
        QJsonObject match;
        for (const QJsonValue& entry : state->contests)
            if (entry.toObject().value("matchId").toInt() == matchId)
                match = entry.toObject();
        if (match.isEmpty())
            return Reply::json({{"TagCode", kTagCodeNoSuchMatch}});
        const double now = double(QDateTime::currentMSecsSinceEpoch());
        const auto plays = state->plays.find(matchId);
        const auto detail = state->details.find(matchId);
        return Reply::success(
            {{"startTime", now - 5 * kDayMs},
             {"deadTime", now + 5 * kDayMs},
             {"playList", plays == state->plays.end() ? QJsonArray{} : plays->second},
             {"matchTitle", match.value("matchTitle")},
             {"matchBanner", picturePrefix + QLatin1Char('/') + match.value("matchBanner").toString()},
             {"matchDetail", detail == state->details.end()
                                 ? QStringLiteral("<p>%1</p>").arg(match.value("matchTitle").toString())
                                 : detail->second}});
    });

    service.handleFunc(QLatin1String(kFuncPeriodMatchPlayResult), [state, picturePrefix](const Request& request) {
        const int playId = intArg(request.parameter, "playId");
        const int start = qMax(0, intArg(request.parameter, "start"));
        const int offset = qBound(0, intArg(request.parameter, "offset"), kMaxPage);
        std::lock_guard lock(state->mutex);
        const auto found = state->rankings.find(playId);
        const QJsonArray all = found == state->rankings.end() ? QJsonArray{} : found->second;
        QJsonArray page;
        for (qsizetype i = start; i < all.size() && i < start + offset; ++i)
            page.append(all.at(i));
        return Reply::success({{"pathPrefix", picturePrefix}, {"rankTotal", all.size()}, {"rankList", page}});
    });

    service.handleFunc(QLatin1String(kFuncUserEnter), [state](const Request& request) {
        const int userId = intArg(request.parameter, "userId");
        const int matchId = intArg(request.parameter, "matchId");
        std::lock_guard lock(state->mutex);
        return Reply::success({{"isEnter", state->signUps.count({userId, matchId}) ? 1 : 0}});
    });

    service.handleFunc(QLatin1String(kFuncTopMatch), [state](const Request&) {
        std::lock_guard lock(state->mutex);
        for (const QJsonValue& entry : state->contests)
            if (entry.toObject().value("matchStat").toInt() == 1)
                return Reply::success({{"matchInfo", entry}});
        return Reply::success();
    });

    service.handleFunc(QLatin1String(kFuncSignUp), [state, accounts = accounts_](const Request& request) {
        return accounts.withSignedInAccount(request, [&](const DevAccount& me) {
            const int userId = me.userId;
            const int matchId = intArg(request.parameter, "matchId");
            std::lock_guard lock(state->mutex);
            QJsonObject match;
            for (const QJsonValue& entry : state->contests)
                if (entry.toObject().value("matchId").toInt() == matchId)
                    match = entry.toObject();
            if (match.isEmpty())
                return Reply::json({{"TagCode", kTagCodeNoSuchMatch}});
            if (state->signUps.count({userId, matchId}))
                return Reply::json({{"TagCode", kTagCodeSignedUp}});
            if (match.value("canEnter").toInt() == 0)
                return Reply::json({{"TagCode", kTagCodeSignUpOver}});
            QJsonObject form;
            for (const char* key : {"phone", "qq", "age", "city"})
                form.insert(QLatin1String(key), request.parameter.value(QLatin1String(key)));
            state->signUps[{userId, matchId}] = form;
            return Reply::success();
        });
    });
}

} // namespace luvo::devserver
