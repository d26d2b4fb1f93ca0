// The host's song list from the extras feature: the list over the room socket, its rows (a null
// singer on a reused row), the empty list, the price by the host's level, the request and its
// answers (the success toast and the room-wide banner, the server's refusal), an id that is never
// sent, and a list that arrives after the screen has gone.
#include "tests/room_extras/extras_feature_fixture.h"

#include "Luvo/roomMore/JyVODCell.h"
#include "Luvo/roomMore/LuvoVODViewController.h"
#include "Luvo/roomMore/MovingVODView.h"

#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

class SongsTest : public ExtrasFeatureTest {
protected:
    // ASSERT macros need a function that returns void, so a missing screen is only reported here
    // and null is returned; callers must check the result before using it.
    LuvoVODViewController* openSongs()
    {
        feature->openSongs();
        settle();
        auto* songs = top<LuvoVODViewController>();
        EXPECT_NE(songs, nullptr);
        return songs;
    }
    // Null when the table has no cell for that row or the cell is of another class.
    static JyVODCell* row(LuvoVODViewController* songs, int index)
    {
        return qobject_cast<JyVODCell*>(songs->VODTableView()->cellForRowAtIndexPath(IndexPath{0, index}));
    }
};

TEST_F(SongsTest, ListThenRequestThenTheAcceptedSongFlies)
{
    attach();
    LuvoVODViewController* songs = openSongs();
    ASSERT_TRUE(songs);
    waitFor([&] { return songs->VodArr().size() == 4; });
    settle(0);
    EXPECT_EQ(row(songs, 0)->musicNameLab()->text(), "月亮代表我的心");
    EXPECT_EQ(row(songs, 0)->originalLab()->text(), "邓丽君");
    EXPECT_EQ(row(songs, 2)->originalLab()->text(), ""); // the singer is JSON null
    // The button's tag carries the song's id, not its row: row 1 holds song 2. VODBtnPre learns
    // from the tag which song is meant, and the same 2 is expected in the frame sent below.
    EXPECT_EQ(viewTag(row(songs, 1)->VODButton()), 2);
    EXPECT_EQ(songs->title(), "小鹿的歌单");
    screenshot("room_extras", "song_list");

    // Set after the list has opened: the price is worked out when the button is pressed. Level 11
    // gives 10000.
    room->state().actorLevel = 11;
    songs->VODBtnPre(row(songs, 1)->VODButton());
    settle();
    EXPECT_EQ(noticeText(songs->noticeView()), "点这首歌将花费10000秀币");
    screenshot("room_extras", "song_confirm");
    songs->clickedConfirmButton();
    waitFor([&] { return !toastText().isEmpty(); });
    EXPECT_EQ(toastText(), localizedString("VOD success"));
    const QList<QVariantMap> sent = sentFrames(10010219);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("a").toInt(), 2);
    bool banner = false;
    // The banner flies over the room, so it is looked for among the views of the room's screen and
    // not on the song list, which is still open on top.
    for (QWidget* view : subviews(room->screen()->view()))
        banner = banner || qobject_cast<MovingVODView*>(view);
    EXPECT_TRUE(banner);
}

TEST_F(SongsTest, PriceFollowsTheHostsLevel)
{
    attach();
    LuvoVODViewController* songs = openSongs();
    ASSERT_TRUE(songs);
    waitFor([&] { return songs->VodArr().size() == 4; });
    // The levels sit on both sides of each price step: 6 to 7 goes from 5000 to 10000, and 11 to
    // 12 from 10000 to 15000. The same open list is used throughout, so a price remembered from an
    // earlier press would fail.
    const struct {
        int level;
        int price;
    } cases[] = {{6, 5000}, {7, 10000}, {11, 10000}, {12, 15000}};
    for (const auto& c : cases) {
        room->state().actorLevel = c.level;
        songs->VODBtnPre(row(songs, 0)->VODButton());
        EXPECT_EQ(noticeText(songs->noticeView()), QStringLiteral("点这首歌将花费%1秀币").arg(c.price)) << c.level;
        songs->clickedCancelButton();
    }
    settle();
    EXPECT_TRUE(sentFrames(10010219).isEmpty()); // cancelling sends nothing
}

TEST_F(SongsTest, RefusalAndSongsWithoutAnIdAreNotRequested)
{
    attach();
    LuvoVODViewController* songs = openSongs();
    ASSERT_TRUE(songs);
    waitFor([&] { return songs->VodArr().size() == 4; });
    // Zero and negative ids still bring up the notice, and confirming closes it, but no request
    // goes out. The single frame counted at the end of the test proves that.
    for (int id : {0, -3}) {
        Button fake;
        setViewTag(&fake, id);
        songs->VODBtnPre(&fake);
        songs->clickedConfirmButton();
        EXPECT_EQ(songs->noticeView(), nullptr); // closed
    }
    // 99 is a well-formed id that is not in the list. The screen does not check it against its
    // songs: the request is sent and the refusal comes back from the server.
    Button unknown;
    setViewTag(&unknown, 99);
    songs->VODBtnPre(&unknown);
    songs->clickedConfirmButton();
    waitFor([&] { return !toastText().isEmpty(); });
    EXPECT_EQ(toastText(), "点歌失败：没有这首歌");
    const QList<QVariantMap> sent = sentFrames(10010219);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("a").toInt(), 99);
}

TEST_F(SongsTest, EmptyListThenSongsAndANullSingerOnAReusedRow)
{
    // Emptied before the room is joined, so that the first answer the screen gets is already the
    // empty one.
    extras.setSongs(kRoom, {});
    attach();
    LuvoVODViewController* songs = openSongs();
    ASSERT_TRUE(songs);
    waitFor([&] { return viewWithTag(songs->view(), LuvoVODViewController::kNoSongsTag) != nullptr; });
    auto* empty = qobject_cast<Label*>(viewWithTag(songs->view(), LuvoVODViewController::kNoSongsTag));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), localizedString("No songs"));
    screenshot("room_extras", "song_list_empty");

    auto song = [](int id, const QString& name, const QString& singer) {
        auto s = std::make_shared<VODList>();
        s->songId = id;
        s->songName = name;
        s->singer = singer;
        return recordVariant(s);
    };
    // The first songs to arrive must also take the "No songs" label away.
    songs->refreshWithNewArray({song(5, "A", "Singer")});
    settle(0);
    EXPECT_EQ(viewWithTag(songs->view(), LuvoVODViewController::kNoSongsTag), nullptr);
    JyVODCell* first = row(songs, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->originalLab()->text(), "Singer");
    // Again a list of one, so the row that showed "Singer" is used anew. A null singer has to
    // clear the old text, or song B would appear under the singer of song A. A null QString
    // compares equal to "".
    songs->refreshWithNewArray({song(6, "B", QString())});
    settle(0);
    EXPECT_EQ(row(songs, 0)->musicNameLab()->text(), "B");
    EXPECT_EQ(row(songs, 0)->originalLab()->text(), "");
}

TEST_F(SongsTest, AListAfterTheScreenHasGoneReachesNobody)
{
    attach();
    // Popping the screen may delete it, and the QPointer then turns null instead of dangling.
    QPointer<LuvoVODViewController> songs = openSongs();
    ASSERT_TRUE(songs);
    EXPECT_EQ(room->childScreen(), songs.data());
    room->screen()->navigationController()->popViewController(false);
    settle();
    EXPECT_EQ(room->childScreen(), nullptr);
    push({{{"MsgTag", 10010216}, {"songList", QVariantList{QVariantMap{{"songId", 1}, {"songName", "late"}}}}}});
    // Three outcomes are fine: the screen is deleted, it lives on without songs, or it still has
    // the list it got while open. Only the late list must not appear in it. The order of the
    // checks keeps front() from being called on an empty list.
    EXPECT_TRUE(songs.isNull() || songs->VodArr().isEmpty() || songs->VodArr().front()->songName != "late");
}

} // namespace
