// The extras feature's entries and frames: a guest is asked to log in before the song list or the
// draw (the fans ranking is open to all), and the draw opens the page the room's maker makes; song
// lists, answers and refusals from the devserver's room reach the screen over the room only when it
// is the song list (a toast otherwise), today's fans reach only the fans ranking. The accepted
// song's banner: the whole room's banner cases.
#include "tests/room_extras/extras_feature_fixture.h"

#include "Luvo/RoomFeature/ChildViewControllerDelegate.h"

#include "platform/string_table.h"

#include <gtest/gtest.h>

namespace {

const QVariantMap kSongList{{"MsgTag", 10010216},
                            {"songList", QVariantList{QVariantMap{{"songName", "Moon"}, {"songId", 8}}}}};
const QVariantMap kTodayFans{
    {"MsgTag", 10010233},
    {"fansList",
     QVariantList{QVariantMap{
         {"totalConsume", 3e10}, {"userId", 3}, {"userInfo", QVariantMap{{"nickname", "Big"}, {"richLevel", 20}}}}}}};

class RoomExtrasFeatureTest : public ExtrasFeatureTest {};

TEST_F(RoomExtrasFeatureTest, AGuestLogsInBeforeTheSongsOrTheDraw)
{
    room->user = nullptr;
    attach();
    const struct {
        const char* entry;
        void (RoomExtras::*open)();
        bool pushedForGuest;
    } cases[] = {{"songs", &RoomExtras::openSongs, false},
                 {"draw", &RoomExtras::openLuckyDraw, false},
                 {"fans", &RoomExtras::openFans, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const int prompts = room->loginPrompts;
        (feature.get()->*c.open)();
        settle();
        EXPECT_EQ(room->loginPrompts, prompts + (c.pushedForGuest ? 0 : 1));
        EXPECT_EQ(room->screen()->navigationController()->topViewController() != room->screen(), c.pushedForGuest);
        room->popToRoom();
        settle();
    }
}

TEST_F(RoomExtrasFeatureTest, TheDrawPushesThePageMadeByTheRoomsMaker)
{
    attach();
    feature->openLuckyDraw(); // no maker handed: nothing opens
    settle();
    EXPECT_EQ(top<ViewController>(), room->screen());

    RoomExtras* handed = nullptr;
    feature->setLuckyDrawPage([&](RoomExtras& extras) -> ViewController* {
        handed = &extras;
        return new ViewController;
    });
    feature->openLuckyDraw();
    settle();
    auto* page = top<ViewController>();
    ASSERT_NE(page, room->screen());
    EXPECT_EQ(handed, feature.get()); // the page reaches the room through the feature
    EXPECT_EQ(page->title(), localizedString("幸运抽奖"));
    EXPECT_EQ(feature->luckyDrawViewController(), page);
}

TEST_F(RoomExtrasFeatureTest, SongFramesReachTheSongListOnly)
{
    attach();
    int songChanges = 0;
    QObject watcher;
    room->state().watch(&watcher, RoomState::Area::Songs, [&] { ++songChanges; });
    push({kSongList, {{"MsgTag", 20020102}, {"desc", "busy"}}});
    EXPECT_EQ(room->state().VODArray.size(), 1);
    EXPECT_EQ(songChanges, 1);
    EXPECT_EQ(room->toasts, QStringList{"busy"}); // no song screen: a toast

    FakeChild fans(ChildScreenKind::FansRanking);
    room->setChildScreen(&fans);
    push({kSongList});
    EXPECT_TRUE(fans.lists.isEmpty());

    FakeChild songs(ChildScreenKind::SongList);
    room->setChildScreen(&songs);
    push({{{"MsgTag", 10010216}, {"songList", QVariantList{}}},
          {{"MsgTag", 10010219}},
          {{"MsgTag", 20020120}, {"desc", "refused"}}});
    EXPECT_EQ(songs.lists, QList<QVariantList>{QVariantList{}});
    EXPECT_EQ(songs.messages, (QStringList{localizedString("VOD success"), "refused"}));
    EXPECT_EQ(room->toasts, QStringList{"busy"});
}

TEST_F(RoomExtrasFeatureTest, TodaysFansReachTheFansRankingOnly)
{
    attach();
    FakeChild songs(ChildScreenKind::SongList);
    room->setChildScreen(&songs);
    push({kTodayFans});
    EXPECT_TRUE(songs.lists.isEmpty());

    FakeChild fans(ChildScreenKind::FansRanking);
    room->setChildScreen(&fans);
    push({kTodayFans});
    ASSERT_EQ(fans.lists.size(), 1);
    auto ranked = recordCast<RankedFans>(fans.lists[0].value(0));
    ASSERT_NE(ranked, nullptr);
    EXPECT_EQ(ranked->contribution, 3e10);
    EXPECT_EQ(ranked->userId, 3);
    EXPECT_EQ(ranked->nickname, "Big");
    EXPECT_EQ(ranked->richLevel, 20);
}

} // namespace
