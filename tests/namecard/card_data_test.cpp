// The profile card's data source without widgets: the user-info reply's mapping, the property
// requests against the devserver's profiles, and the header's texts and figures.
#include "Luvo/NameCard/LuvoNameCardDataSource.h"
#include "platform/string_table.h"
#include "tests/namecard/namecard_fixture.h"
#include "tests/support/idle_wait.h"

#include <QJsonArray>
#include <QJsonDocument>

using luvo::devserver::Reply;

namespace {

// Turns the source's callback calls into plain ones: each helper starts a load, waits until its
// callback has run and returns, so a test can read the source's fields on the next line. The tests
// build their own sources, fed either by a reply queued for one request or by the devserver's own
// profiles. The last two tests need no source at all; they call its static functions with figures
// from a table.
class CardDataTest : public NameCardTest {
protected:
    // The source's record after one user-info round.
    LuvoNameCardDataSource::Outcome load(LuvoNameCardDataSource& source)
    {
        // Empty until the callback runs, which tells "no answer yet" from any outcome. The lambda
        // writes into this local, so the function has to wait for it before returning.
        std::optional<LuvoNameCardDataSource::Outcome> outcome;
        source.loadUserInfo([&](LuvoNameCardDataSource::Outcome o) { outcome = o; });
        waitFor([&] { return outcome.has_value(); });
        return *outcome;
    }
    void loadProperty(LuvoNameCardDataSource& source)
    {
        // This callback carries no outcome: it runs after a failed request too, and a failure
        // shows only as lists left empty.
        bool done = false;
        source.loadProperty([&] { done = true; });
        waitFor([&] { return done; });
    }
};

TEST_F(CardDataTest, TheReplyMapsPicturesOntoTheirPrefixesAndTheLargePictureWhenThereIsNoOther)
{
    // Prefixes and paths with and without their own slashes; imageUrl wins over imageUrl_1280 only
    // when it is a text.
    const struct {
        const char* name;
        QJsonObject media;
        const char* pathPrefix;
        const char* pic;
        const char* thumb;
        const char* mediaUrl;
    } cases[] = {
        {"plain",
         {{"mediaType", 1}, {"imageUrl", "a.png"}, {"imageUrl_128", "a_s.png"}, {"imageUrl_1280", "a_l.png"}},
         "http://cdn.test/news",
         "http://cdn.test/news/a.png",
         "http://cdn.test/news/a_s.png",
         ""},
        {"slashes on both sides",
         {{"imageUrl", "/b.png"}, {"imageUrl_128", "//b_s.png"}},
         "http://cdn.test/news/",
         "http://cdn.test/news/b.png",
         "http://cdn.test/news/b_s.png",
         ""},
        {"no imageUrl",
         {{"imageUrl_1280", "c_l.png"}, {"imageUrl_128", "c_s.png"}},
         "http://cdn.test/n",
         "http://cdn.test/n/c_l.png",
         "http://cdn.test/n/c_s.png",
         ""},
        {"imageUrl not a text",
         {{"imageUrl", 7}, {"imageUrl_1280", "d_l.png"}},
         "http://cdn.test/n",
         "http://cdn.test/n/d_l.png",
         "http://cdn.test/n/",
         ""},
        {"a voice post",
         {{"mediaType", 3}, {"mediaDur", 12}, {"mediaUrl", "v/e.amr"}},
         "http://cdn.test/n",
         "http://cdn.test/n/",
         "http://cdn.test/n/",
         "http://media.test/m/v/e.amr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Queued before the source asks, one reply for one load. The photo and the medal are the
        // same in each case, so the checks on them show that odd media leaves the rest of the
        // record intact.
        devServer().queueFuncReply(
            "10005001",
            Reply::success(
                {{"userId", kEverything},
                 {"nickname", "小鹿"},
                 {"pathPrefix", c.pathPrefix},
                 {"mediaPathPrefix", "http://media.test/m/"},
                 {"getPhotoListResult",
                  QJsonObject{{"photoList", QJsonArray{QJsonObject{{"photoId", 9}, {"photoURL", "p.png"}}}}}},
                 {"userMedal", QJsonArray{QJsonObject{{"medalType", 1}, {"medalTitle", "鹿群"}}}},
                 {"latestNews", QJsonObject{{"newsId", 5}, {"content", "hi"}, {"mediaSource", c.media}}}}));
        LuvoNameCardDataSource source(LuvoScreenContext::installed, kEverything);
        ASSERT_EQ(load(source), LuvoNameCardDataSource::Outcome::Success);
        const std::shared_ptr<UserNewsInfo> news = source.userInfo()->lastNews;
        // Stops the test here when the reply gave no post, since the lines below dereference it.
        ASSERT_TRUE(news);
        EXPECT_EQ(news->newsId, 5);
        EXPECT_EQ(news->picUrl, c.pic);
        EXPECT_EQ(news->thumbUrl, c.thumb);
        EXPECT_EQ(news->mediaUrl, c.mediaUrl);
        ASSERT_TRUE(source.photos());
        ASSERT_EQ(source.photos()->size(), 1);
        EXPECT_EQ(source.photos()->first()->photoId, 9);
        ASSERT_EQ(source.medals().size(), 1);
        EXPECT_EQ(source.medals().first()->medalTitle, "鹿群");
    }
}

// Each check on the last recorded request stands directly after the load it belongs to; a further
// load in between would make last() return the wrong one.
TEST_F(CardDataTest, TheSeedRecordsAndTheOwnCardsToken)
{
    LuvoNameCardDataSource everything(LuvoScreenContext::installed, kEverything);
    ASSERT_EQ(load(everything), LuvoNameCardDataSource::Outcome::Success);
    EXPECT_EQ(everything.userInfo()->nickname, "小鹿");
    EXPECT_EQ(everything.photos()->size(), 3);
    ASSERT_TRUE(everything.userInfo()->lastNews);
    EXPECT_TRUE(everything.userInfo()->lastNews->picUrl.endsWith("/profiles/news/301.png"));
    ASSERT_TRUE(everything.userInfo()->validId());
    EXPECT_EQ(everything.userInfo()->validId()->id, 520);
    EXPECT_EQ(everything.medals().size(), 2);
    EXPECT_TRUE(everything.userInfo()->token.isEmpty());
    EXPECT_TRUE(requests("10005001").last().parameter.value("token").toString().isEmpty())
        << "another user's record is asked for without the token";

    LuvoNameCardDataSource nothing(LuvoScreenContext::installed, kNothing);
    ASSERT_EQ(load(nothing), LuvoNameCardDataSource::Outcome::Success);
    // A user without photos gets a list that is there but empty. The refused load at the end of
    // this test leaves the pointer null instead, so the two cases can be told apart.
    EXPECT_TRUE(nothing.photos() && nothing.photos()->isEmpty());
    EXPECT_FALSE(nothing.userInfo()->lastNews);

    // Opened without an id: the logged-in user's record, with the token.
    LuvoNameCardDataSource own(LuvoScreenContext::installed, 0);
    ASSERT_EQ(load(own), LuvoNameCardDataSource::Outcome::Success);
    EXPECT_EQ(own.userInfo()->userId, kLuvofan);
    EXPECT_EQ(own.userInfo()->nickname, "Luvo Fan");
    EXPECT_EQ(own.userInfo()->token, me->token);
    // The 0 is not sent as it stands: the request names the logged-in user's number.
    EXPECT_EQ(requests("10005001").last().parameter.value("userId").toInt(), kLuvofan);

    // The account 200002 has its own record too.
    LuvoNameCardDataSource owl(LuvoScreenContext::installed, kNightowl);
    ASSERT_EQ(load(owl), LuvoNameCardDataSource::Outcome::Success);
    EXPECT_EQ(owl.userInfo()->nickname, "夜猫子");
    EXPECT_EQ(owl.userInfo()->consumeTotal, 52000);

    // Replaces the devserver's answer for the next user-info request, for a user whose record
    // loaded well above, so the outcome comes from the reply alone.
    devServer().queueFuncReply("10005001", Reply::error(200, 1, "no"));
    LuvoNameCardDataSource refused(LuvoScreenContext::installed, kEverything);
    EXPECT_EQ(load(refused), LuvoNameCardDataSource::Outcome::Refused);
    EXPECT_FALSE(refused.photos());
}

// Props, cars and tickets come with 10005019 and the lucky numbers with 10005052. The source
// reports once for the pair, so one helper call covers both.
TEST_F(CardDataTest, PropertyComesFromBothRequestsAndEitherMayFail)
{
    LuvoNameCardDataSource everything(LuvoScreenContext::installed, kEverything);
    loadProperty(everything);
    EXPECT_EQ(everything.props().size(), 2);
    ASSERT_EQ(everything.cars().size(), 2);
    EXPECT_EQ(everything.cars().first()->nowprice, 20000) << "the car's price comes from nowPrice";
    EXPECT_EQ(everything.defaultCarId(), 601);
    EXPECT_EQ(everything.luckyIds().size(), 3);
    EXPECT_EQ(everything.tickets().size(), 1);
    EXPECT_EQ(requests("10005019").last().parameter.value("userId").toInt(), kEverything);

    LuvoNameCardDataSource nothing(LuvoScreenContext::installed, kNothing);
    loadProperty(nothing);
    EXPECT_TRUE(nothing.props().isEmpty() && nothing.cars().isEmpty() && nothing.luckyIds().isEmpty() &&
                nothing.tickets().isEmpty());

    // A failed props request still lets the lucky numbers come, and a null default car is none.
    devServer().queueFuncReply("10005019", Reply::dropped());
    LuvoNameCardDataSource half(LuvoScreenContext::installed, kEverything);
    loadProperty(half);
    // The same user had two props and two cars above, so empty lists here come from the dropped
    // request and not from the profile.
    EXPECT_TRUE(half.props().isEmpty() && half.cars().isEmpty());
    EXPECT_EQ(half.luckyIds().size(), 3);
    EXPECT_EQ(half.defaultCarId(), 0);
}

// The fraction is (total - min) / (max - min) held within 0 and 1: 150 in 100..200 gives 50 / 100
// = 0.5. Bounds that are equal or reversed count as full, which avoids a division by zero.
TEST_F(CardDataTest, LevelFractionsNeedTextsAndDaysLeft)
{
    const struct {
        qint64 total, min, max;
        float fraction;
    } levels[] = {
        {150, 100, 200, 0.5f},
        {50, 100, 200, 0.0f},                                // below the level's floor
        {250, 100, 200, 1.0f},                               // past its top
        {100, 100, 100, 1.0f},                               // equal bounds: full
        {100, 200, 100, 1.0f},                               // reversed bounds
        {4'500'000'000, 4'000'000'000, 5'000'000'000, 0.5f}, // beyond 32 bits
    };
    for (const auto& l : levels) {
        SCOPED_TRACE(testing::Message() << l.total << " in " << l.min << ".." << l.max);
        EXPECT_FLOAT_EQ(LuvoNameCardDataSource::levelFraction(l.total, l.min, l.max), l.fraction);
    }
    // 4999999000 does not fit a 32-bit integer, so an amount narrowed on its way into the text
    // would show other digits.
    const QString need = LuvoNameCardDataSource::needAmountText(5'000'000'000 - 1'000);
    EXPECT_TRUE(need.contains("4999999000")) << need.toStdString();
    EXPECT_FALSE(need.contains("%d"));

    const struct {
        double ms;
        // Days are rounded up: 1 ms still counts as a day, exactly 3 days stay 3, and one
        // millisecond more makes 4.
        int days;
    } days[] = {{1, 1}, {86'400'000.0 * 3, 3}, {86'400'000.0 * 3 + 1, 4}, {86'400'000.0 * 30, 30}};
    for (const auto& d : days)
        EXPECT_EQ(LuvoNameCardDataSource::daysLeft(d.ms), d.days) << d.ms;
}

// The rows fix an order of precedence. A liveType of 1 or 2 wins even with a next start ahead;
// then a start in the future wins over an end time, as in "announced"; then an end time gives the
// last live; with none of these the user is shown as not live.
TEST_F(CardDataTest, StageLinesByLiveState)
{
    // An hour from now in milliseconds, so the start lies ahead whenever the test runs.
    const double later = double(QDateTime::currentMSecsSinceEpoch()) + 3'600'000;
    const struct {
        const char* name;
        int liveType;
        double next, end;
        bool own;
        QString label;
        QString button;
    } cases[] = {
        {"live, another user", 1, 0, 0, false, "TA" + localizedString("Stage") + "：",
         localizedString("Onlive") + "..."},
        {"live, own", 2, later, 0, true, localizedString("我的舞台") + "：", localizedString("Onlive") + "..."},
        {"announced", 0, later, 1000, false, localizedString("NextLive"), QString()},
        {"ended", 0, 0, 1797100000000, false, localizedString("LastLive"), QString()},
        {"nothing", 0, -1, 0, false, "TA" + localizedString("Stage") + "：", localizedString("未开播")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UserRoomInfo user;
        user.liveType = c.liveType;
        user.nextstarttime = c.next;
        user.liveendtime = c.end;
        const LuvoNameCardDataSource::StageLine line = LuvoNameCardDataSource::stageLineFor(user, c.own);
        EXPECT_EQ(line.label, c.label);
        // A null button in the table stands for a text made from a time, which is only checked for
        // being there. The rows with a fixed text compare it whole.
        if (!c.button.isNull()) {
            EXPECT_EQ(line.button, c.button);
        } else {
            EXPECT_FALSE(line.button.isEmpty());
        }
    }
}

} // namespace
