// The page-counted user lists against the devserver: luvofan's 45 fans in three pages, a failed
// page asked for again, a reply for a list replaced meanwhile, and the managed rooms.
#include "Luvo/NameCard/LuvoUserListDataSource.h"
#include "tests/namecard/namecard_fixture.h"
#include "tests/support/idle_wait.h"

#include <QJsonDocument>

using luvo::devserver::Reply;
using Kind = LuvoUserListDataSource::Kind;
using Outcome = LuvoUserListDataSource::Outcome;

namespace {

class UserListDataTest : public NameCardTest {
protected:
    // Asks for the next page and waits for its end; nullopt when nothing was asked.
    std::optional<Outcome> loadNext(LuvoUserListDataSource& source)
    {
        std::optional<Outcome> outcome;
        if (!source.loadNextPage([&](Outcome o) { outcome = o; }))
            return std::nullopt;
        waitFor([&] { return outcome.has_value(); });
        return outcome;
    }
    QList<int> askedPages()
    {
        QList<int> pages;
        for (const auto& request : devServer().requestsForFunc(QStringLiteral("10003004")))
            pages << request.parameter.value("pageIndex").toInt();
        return pages;
    }
};

TEST_F(UserListDataTest, FansComeInThreePagesAndNoFourth)
{
    LuvoUserListDataSource source;
    source.restart(Kind::Fans, kLuvofan);
    const int expectedRows[] = {15, 30, 45};
    for (int rows : expectedRows) {
        ASSERT_TRUE(source.hasMorePages());
        EXPECT_EQ(loadNext(source), Outcome::Success);
        EXPECT_EQ(source.users().size(), rows);
        EXPECT_EQ(source.pageTotal(), 3);
    }
    EXPECT_FALSE(source.hasMorePages());
    EXPECT_EQ(askedPages(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(source.users().first()->userId, 300001);
    EXPECT_EQ(source.users().last()->userId, 300045);
    EXPECT_EQ(source.users().last()->nickname, QStringLiteral("芒果"));
}

TEST_F(UserListDataTest, AFailedPageIsAskedForAgain)
{
    LuvoUserListDataSource source;
    source.restart(Kind::Fans, kLuvofan);
    ASSERT_EQ(loadNext(source), Outcome::Success);
    const struct {
        const char* name;
        Reply reply;
        Outcome outcome;
    } failures[] = {{"refused", Reply::error(200, 7, "busy"), Outcome::Refused},
                    {"no reply", Reply::dropped(), Outcome::NoReply}};
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        devServer().queueFuncReply(QStringLiteral("10003004"), failure.reply);
        EXPECT_EQ(loadNext(source), failure.outcome);
        EXPECT_EQ(source.users().size(), 15);
        EXPECT_EQ(source.nextPage(), 2);
    }
    EXPECT_EQ(loadNext(source), Outcome::Success);
    EXPECT_EQ(source.users().size(), 30);
    EXPECT_EQ(askedPages(), (QList<int>{1, 2, 2, 2}));
}

TEST_F(UserListDataTest, OneRequestAtATimeAndAReplyForAReplacedListIsDropped)
{
    LuvoUserListDataSource source;
    source.restart(Kind::Follows, kLuvofan);
    std::optional<Outcome> first;
    ASSERT_TRUE(source.loadNextPage([&](Outcome o) { first = o; }));
    EXPECT_FALSE(source.loadNextPage([](Outcome) { ADD_FAILURE() << "a second request went out"; }));
    source.restart(Kind::Managed, kLuvofan);
    waitFor([&] { return first.has_value(); });
    EXPECT_EQ(first, Outcome::Dropped);
    EXPECT_TRUE(source.users().isEmpty());
    EXPECT_FALSE(source.isLoading());

    EXPECT_EQ(loadNext(source), Outcome::Success);
    QList<int> ids;
    for (const auto& user : source.users())
        ids << user->userId;
    EXPECT_EQ(ids, (QList<int>{100101, 100103}));
    EXPECT_FALSE(source.hasMorePages());
    EXPECT_EQ(requests("10003012").size(), 1);
}

TEST_F(UserListDataTest, ListsByUserAndCountsToMatch)
{
    const struct {
        const char* name;
        Kind kind;
        int userId;
        int loggedIn;
        qsizetype rows;
        std::optional<Outcome> managedOutcome;
    } rows[] = {
        {"luvofan's follows", Kind::Follows, kLuvofan, kLuvofan, 5, {}},
        {"nightowl's follows, seen by luvofan", Kind::Follows, kNightowl, kLuvofan, 2, {}},
        {"nightowl's fans", Kind::Fans, kNightowl, kLuvofan, 1, {}},
        {"a user with no lists", Kind::Fans, kNothing, kLuvofan, 0, {}},
        {"nightowl manages nothing", Kind::Managed, kNightowl, kNightowl, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        logInAs(row.loggedIn);
        LuvoUserListDataSource source;
        source.restart(row.kind, row.userId);
        EXPECT_EQ(loadNext(source), Outcome::Success);
        EXPECT_EQ(source.users().size(), row.rows);
    }
    // The card's counts are the lists' lengths, follows made meanwhile included.
    logInAs(kLuvofan);
    LuvoNameCardViewController* card = openCard(kNightowl);
    EXPECT_EQ(card->dataSource()->userInfo()->followCount, 2);
    EXPECT_EQ(card->dataSource()->userInfo()->fansCount, 1);
}

TEST_F(UserListDataTest, AnUnfollowedSeedFollowLeavesBothListsUntilFollowedAgain)
{
    logInAs(kLuvofan);
    const auto ids = [this](Kind kind, int userId) {
        LuvoUserListDataSource source;
        source.restart(kind, userId);
        EXPECT_EQ(loadNext(source), Outcome::Success);
        QList<int> found;
        for (const auto& user : source.users())
            found << user->userId;
        return found;
    };
    ASSERT_TRUE(ids(Kind::Follows, kLuvofan).contains(kNightowl)); // seeded
    ASSERT_EQ(ids(Kind::Fans, kNightowl), QList<int>{kLuvofan});

    LuvoNameCardViewController* card = openCard(kNightowl);
    card->onBtnUnfollow();
    ASSERT_TRUE(runUntilIdle());
    ASSERT_EQ(requests("10003002").size(), 1);
    EXPECT_FALSE(ids(Kind::Follows, kLuvofan).contains(kNightowl));
    EXPECT_EQ(ids(Kind::Follows, kLuvofan).size(), 4);
    EXPECT_TRUE(ids(Kind::Fans, kNightowl).isEmpty());

    card->onBtnFollow();
    ASSERT_TRUE(runUntilIdle());
    EXPECT_TRUE(ids(Kind::Follows, kLuvofan).contains(kNightowl));
    EXPECT_EQ(ids(Kind::Fans, kNightowl), QList<int>{kLuvofan});
}

TEST_F(UserListDataTest, ManagedRoomsNeedTheOwnToken)
{
    logInAs(kLuvofan);
    me->token = QStringLiteral("stale");
    setCurrentUserProvider([] { return CurrentUserCredentials{kLuvofan, QStringLiteral("stale")}; });
    LuvoUserListDataSource source;
    source.restart(Kind::Managed, kLuvofan);
    int answered = 0;
    ASSERT_TRUE(source.loadNextPage([&](Outcome) { ++answered; }));
    ASSERT_TRUE(runUntilIdle());
    EXPECT_EQ(answered, 1); // the wait ends; the invalid-login alert is the base screen's
    EXPECT_FALSE(source.isLoading());
}

} // namespace
