// The detail screen against the devserver's seed posts: a post without comments asks for none, the
// keyboard comes when the post or its first comments are in, comments page on from the number
// loaded, a comment goes to the author and is announced with the new count, the own post is
// deleted (announced, then the screen closes), another's is reported with its author's room, the
// author line opens the author's card; and
// the media cell: a voice converted once, its file gone with the post, the video's time text and
// its controls fading on the fourth tick, its sound silent until played, stopping on pause and
// with the screen.
#include "Luvo/News/LuvoNewsDetailViewController.h"
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/News/NewsDetailCell0.h"
#include "Luvo/News/NewsDetailCells.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "tests/news/news_fixture.h"
#include "tests/support/idle_wait.h"
#include "tests/support/reach.h"
#include "tests/support/sound_sink.h"

#include "platform/movie/movie_player.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/rich_text_label.h"
#include "platform/uikit/text_input.h"

#include <QFile>
#include <QFileInfo>

using luvo::devserver::kFuncAddComment;
using luvo::devserver::kFuncComments;
using luvo::devserver::kFuncDeleteNews;
using luvo::devserver::kFuncNewsInfo;

namespace {

constexpr int kVideoPost = 7026; // 小鹿's film, 13 comments, five rewarders
constexpr int kTalkPost = 7025;  // Aria's talk, one comment
constexpr int kOwnPost = 7050;   // luvofan's picture, no comments
constexpr int kVoicePost = 7024; // 阿杰's voice, no comments
constexpr int kWordsPost = 7022; // 小鹿's words alone
constexpr int kReportFunc = 10003016;
// Lets the video controls' 200 ms fade finish. The film lasts 0.97 s from the moment the post's
// reply arrives, which may come before the opening's 100 ms step: three of these and that step
// stay short of its end, so the film is still playing (and its 1 s progress timer has not ticked)
// when the test ticks by hand.
constexpr qint64 kFadeSettleMs = 250;

// A post as the server sends it, without media, with `more` in it.
QVariantMap postReply(const QVariantMap& more = {})
{
    QVariantMap reply{{"pathPrefix", "http://media.example/p"},
                      {"mediaPathPrefix", "http://media.example/m"},
                      {"userId", "100105"},
                      {"gender", 1},
                      {"portrait_path_128", "/a.jpg"},
                      {"nickname", "晚风"},
                      {"actorLevel", "7"},
                      {"richLevel", 3},
                      {"content", "[laugh]你好"},
                      {"publishedTime", "1765000000000"},
                      {"rewardCount", "3000000000"}};
    for (auto it = more.begin(); it != more.end(); ++it)
        reply.insert(it.key(), it.value());
    return reply;
}

QVariantMap media(const QVariantMap& source)
{
    return QVariantMap{{"mediaSource", source}};
}

// The media sources of a post and what the first row reads from them.
struct MediaRow {
    const char* name;
    QVariantMap reply;
    bool hasMedia;
    int mediaType;
    QString picture;
    QString address;
};
const MediaRow kMediaRows[] = {
    {"a media source that is no object", postReply({{"mediaSource", "x"}}), false, 0, {}, {}},
    {"the 720 picture first",
     postReply(
         media({{"mediaType", 1}, {"imageUrl", "/b.jpg"}, {"imageUrl_720", "/c.jpg"}, {"imageUrl_1280", "/d.jpg"}})),
     true, 1, "http://media.example/p/c.jpg", "http://media.example/m"},
    {"then the plain one", postReply(media({{"mediaType", 1}, {"imageUrl", "/b.jpg"}, {"imageUrl_1280", "/d.jpg"}})),
     true, 1, "http://media.example/p/b.jpg", "http://media.example/m"},
    {"then the 1280 one", postReply(media({{"mediaType", "1"}, {"imageUrl_1280", "/d.jpg"}})), true, 1,
     "http://media.example/p/d.jpg", "http://media.example/m"},
    {"a voice with its picture",
     postReply(media({{"mediaType", 2}, {"imageUrl", "/b.jpg"}, {"mediaUrl", "/v.amr"}, {"mediaDur", "9"}})), true, 2,
     "http://media.example/p/b.jpg", "http://media.example/m/v.amr"},
    {"a talk without a picture",
     postReply(media({{"mediaType", 4}, {"mediaUrl", "/t.mp4"}})),
     true,
     4,
     {},
     "http://media.example/m/t.mp4"},
    {"texts that are not texts",
     postReply(media({{"mediaType", 3}, {"imageUrl", 5}, {"mediaUrl", QVariantList{}}})),
     true,
     3,
     {},
     "http://media.example/m"},
};

} // namespace

// The detail's first row reads its post from the reply as the server sends it: numbers as numbers
// or texts, addresses joined to their prefixes, the largest picture that came after the 720 one.
TEST(DetailPost, ReadsThePostFromItsReply)
{
    const LuvoNewsDetailPost text = LuvoNewsDetailPost::fromReply(postReply());
    EXPECT_EQ(text.userId, 100105);
    EXPECT_TRUE(text.male);
    EXPECT_EQ(text.portraitUrl, "http://media.example/p/a.jpg");
    EXPECT_EQ(text.nickname, "晚风");
    EXPECT_EQ(text.actorLevel, 7);
    EXPECT_EQ(text.richLevel, 3);
    EXPECT_EQ(text.content, "[laugh]你好");
    EXPECT_EQ(text.publishedTimeMs, 1765000000000.0);
    EXPECT_EQ(text.rewardCount, 3000000000LL);
    EXPECT_FALSE(text.hasMedia);

    for (const MediaRow& row : kMediaRows) {
        SCOPED_TRACE(row.name);
        const LuvoNewsDetailPost post = LuvoNewsDetailPost::fromReply(row.reply);
        EXPECT_EQ(post.hasMedia, row.hasMedia);
        EXPECT_EQ(post.mediaType, row.mediaType);
        EXPECT_EQ(post.pictureUrl, row.picture);
        EXPECT_EQ(post.mediaAddress, row.address);
    }
    EXPECT_EQ(LuvoNewsDetailPost::fromReply(postReply(media({{"mediaDur", "9"}}))).mediaDur, 9);

    // No portrait, a nickname that is a number, no gender.
    const LuvoNewsDetailPost bare = LuvoNewsDetailPost::fromReply({{"nickname", 42}, {"portrait_path_128", ""}});
    EXPECT_TRUE(bare.portraitUrl.isEmpty());
    EXPECT_TRUE(bare.nickname.isEmpty());
    EXPECT_FALSE(bare.male);
}

class DetailTest : public NewsTest {
protected:
    void SetUp() override
    {
        NewsTest::SetUp();
        QString error;
        ASSERT_TRUE(store->load({}, &error)) << qPrintable(error);
        app.window = window;
        app.me->nickname = QStringLiteral("Luvo Fan");
        root = openScreen(new LuvoBaseViewController);
        app.nav = root->navigationController();
        NotificationCenter::defaultCenter().addObserver(root, kUserNewsUpdatedNotification,
                                                        [this](const Notification& n) { updates << n.userInfo; });
        NotificationCenter::defaultCenter().addObserver(root, kUserNewsDeletedNotification,
                                                        [this](const Notification& n) { deletes << n.userInfo; });
    }
    void TearDown() override
    {
        LuvoAudioManager::releaseInstance();
        NewsTest::TearDown();
    }
    LuvoNewsDetailViewController* open(int newsId, bool focus)
    {
        auto* detail = new LuvoNewsDetailViewController(newsId, focus);
        app.nav->pushViewController(detail, false);
        settle(100);
        waitFor([&] { return detail->userIdBelong() != 0 || !requests(kFuncNewsInfo).isEmpty(); });
        waitFor([&] { return detail->userIdBelong() != 0; });
        return detail;
    }
    void tapSheetButton(int index)
    {
        ActionSheet* top = nullptr;
        for (ActionSheet* sheet : window->findChildren<ActionSheet*>())
            if (sheet->isVisible())
                top = sheet;
        ASSERT_NE(top, nullptr) << "no action sheet shows";
        Touch::tap(top->buttonAtIndex(index < 0 ? top->destructiveButtonIndex() : index));
        settle(ActionSheet::kAnimationDurationMs + 100);
    }

    LuvoBaseViewController* root = nullptr;
    QList<QVariantMap> updates;
    QList<QVariantMap> deletes;
};

TEST_F(DetailTest, APostWithoutCommentsHasThreeRowsAndTheKeyboardComesAfterTheFocusDelay)
{
    auto* detail = open(kOwnPost, true);
    // The post's reply may land during the opening's 100 ms step or after it: the delay is counted
    // from then, so the check before it leaves that step's room.
    settle(LuvoNewsDetailViewController::kFocusAfterPostMs - 200);
    EXPECT_EQ(detail->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_TRUE(requests(kFuncComments).isEmpty());
    EXPECT_EQ(detail->cell2()->lblCommentCnt()->text(), localizedString(QStringLiteral("还没有人评论")));
    EXPECT_FALSE(detail->textEdit()->isFirstResponder()); // not before the delay
    settle(200);
    EXPECT_TRUE(detail->textEdit()->isFirstResponder());
    detail->textEdit()->resignFirstResponder();

    // The author line opens the author's card, once the keyboard has gone down.
    settle(Keyboard::kAnimationDurationMs + 100);
    tap(QStringLiteral("btnMaskNameCard"));
    EXPECT_TRUE(app.calls.contains(QStringLiteral("showNameCard %1").arg(detail->userIdBelong())))
        << app.calls.join(",").toStdString();
}

TEST_F(DetailTest, CommentsPageOnFromTheNumberLoadedAndTheKeyboardFollowsTheFirstPage)
{
    auto* detail = open(kVideoPost, true);
    waitFor([&] { return detail->dataSource()->comments().size() == 10; });
    EXPECT_EQ(detail->tableView()->numberOfRowsInSection(0), 13);
    EXPECT_EQ(detail->cell2()->lblCommentCnt()->text(),
              localizedString(QStringLiteral("全部%d条评论")).replace("%d", "13"));
    // The comments may land during the opening's 100 ms step (a quick server): the delay is counted
    // from then, so the check before it leaves that step's room.
    settle(LuvoNewsDetailViewController::kFocusAfterCommentsMs - 200);
    EXPECT_FALSE(detail->textEdit()->isFirstResponder());
    settle(200);
    EXPECT_TRUE(detail->textEdit()->isFirstResponder());
    detail->textEdit()->resignFirstResponder();
    settle(Keyboard::kAnimationDurationMs); // the compose bar back down with the keyboard

    // The last row asks for the next ten, from the number loaded, once.
    const IndexPath last{0, detail->tableView()->numberOfRowsInSection(0) - 1};
    detail->tableViewWillDisplayCellForRowAtIndexPath(detail->tableView(), nullptr, IndexPath{0, 1});
    EXPECT_EQ(requests(kFuncComments).size(), 1);
    detail->tableViewWillDisplayCellForRowAtIndexPath(detail->tableView(), nullptr, last);
    detail->tableViewWillDisplayCellForRowAtIndexPath(detail->tableView(), nullptr, last);
    waitFor([&] { return detail->dataSource()->comments().size() == 13; });
    settle(100);
    screenshot("news", "detail_with_comments");
    ASSERT_EQ(requests(kFuncComments).size(), 2);
    EXPECT_EQ(requests(kFuncComments).at(1).parameter.value("start").toInt(), 10);
    EXPECT_EQ(requests(kFuncComments).at(1).parameter.value("offset").toInt(), 10);
    const IndexPath end{0, detail->tableView()->numberOfRowsInSection(0) - 1};
    detail->tableViewWillDisplayCellForRowAtIndexPath(detail->tableView(), nullptr, end);
    settle(100);
    EXPECT_EQ(requests(kFuncComments).size(), 2); // all 13 are in

    // Scrolled to its end under the bar, the last comment and the compose bar lie inside the
    // window, the comment above the bar, and a tap on the text box starts writing.
    scrollToEnd(detail->tableView());
    settle(0);
    TableViewCell* lastRow = detail->tableView()->cellForRowAtIndexPath(end);
    ASSERT_NE(lastRow, nullptr);
    EXPECT_TRUE(bottomIsReachable(lastRow));
    auto* compose = detail->view()->findChild<QWidget*>(QStringLiteral("composeArea"));
    ASSERT_NE(compose, nullptr);
    EXPECT_TRUE(bottomIsReachable(compose));
    EXPECT_LE(rectInWindow(lastRow).bottom(), rectInWindow(compose).top());
    screenshot("news", "detail_scrolled_to_end");
    Touch::tap(window, QRectF(rectInWindow(detail->textEdit())).center());
    EXPECT_TRUE(detail->textEdit()->isFirstResponder());
    detail->textEdit()->resignFirstResponder();
}

TEST_F(DetailTest, ACommentOrAReplyGoesToTheAuthorAndItsCountIsAnnounced)
{
    auto* detail = open(kTalkPost, false);
    waitFor([&] { return detail->dataSource()->comments().size() == 1; });
    EXPECT_FALSE(detail->btnPublish()->isEnabled());

    detail->onBtnReply(0);
    const QString prefix = localizedString(QStringLiteral("Reply%@：")).replace("%@", QStringLiteral("夜猫子"));
    EXPECT_EQ(detail->textEdit()->text(), prefix);
    type(QStringLiteral("谢谢"));
    EXPECT_TRUE(detail->btnPublish()->isEnabled());
    const qsizetype infos = requests(kFuncNewsInfo).size();
    detail->onBtnPublish();
    waitFor([&] { return !updates.isEmpty(); });
    const QJsonObject sent = requests(kFuncAddComment).last().parameter;
    EXPECT_EQ(sent.value("toUserId").toInt(), 100102);
    EXPECT_EQ(sent.value("newsId").toInt(), kTalkPost);
    EXPECT_EQ(sent.value("content").toString(), prefix + QStringLiteral("谢谢"));
    EXPECT_EQ(updates.last().value("commentCount").toInt(), 2);
    EXPECT_EQ(updates.last().value("newsId").toInt(), kTalkPost);
    EXPECT_TRUE(detail->textEdit()->text().isEmpty());
    EXPECT_FALSE(detail->btnPublish()->isEnabled());
    // The screen's own notice reloads the post and the first comments.
    waitFor([&] { return detail->dataSource()->comments().size() == 2; });
    EXPECT_GT(requests(kFuncNewsInfo).size(), infos);
    EXPECT_EQ(requests(kFuncComments).last().parameter.value("start").toInt(), 0);
    EXPECT_EQ(store->comments(kTalkPost).size(), 2);
}

TEST_F(DetailTest, TheOwnPostIsDeletedAfterAskingAndAnotherIsReportedWithItsAuthorsRoom)
{
    auto* other = open(kTalkPost, false);
    other->onRightBarButton();
    settle(500);
    tapSheetButton(-1); // "举报"
    tapSheetButton(0);  // the first reason
    waitFor([&] { return !devServer().requestsForFunc(QString::number(kReportFunc)).isEmpty(); });
    const QJsonObject report = devServer().requestsForFunc(QString::number(kReportFunc)).last().parameter;
    EXPECT_EQ(report.value("reportId").toInt(), 100102);
    EXPECT_EQ(report.value("roomId").toInt(), 100102);
    EXPECT_EQ(report.value("newsId").toInt(), kTalkPost);
    app.nav->popViewController(false);
    settle(500);

    QPointer<LuvoNewsDetailViewController> mine = open(kOwnPost, false);
    mine->onRightBarButton();
    settle(500);
    tapSheetButton(-1); // "Delete"
    EXPECT_TRUE(requests(kFuncDeleteNews).isEmpty());
    tapAlertButton(1);
    waitFor([&] { return !deletes.isEmpty(); });
    EXPECT_EQ(deletes.last().value("newsId").toInt(), kOwnPost);
    settle(1000);
    EXPECT_NE(app.nav->topViewController(), mine.data());
    EXPECT_EQ(store->posts().size(), 25);
}

TEST_F(DetailTest, APostOfWordsAloneShowsItsTextRightUnderTheAuthor)
{
    auto* detail = open(kWordsPost, false);
    settle(300);
    NewsDetailCell0* post = detail->cell0();
    ASSERT_NE(post, nullptr);
    EXPECT_FALSE(detail->dataSource()->post().hasMedia);
    // No stage: the words sit where the stage would, and the row ends below them.
    EXPECT_LT(viewFrame(post->contentLabel()).top(), 80);
    EXPECT_LT(post->cellHeight(), 160);
    screenshot("news", "detail_words_alone");
}

TEST_F(DetailTest, ATalkPlaysWithItsProgressBar)
{
    auto* talk = open(kTalkPost, false);
    NewsDetailCell0* talkCell = talk->cell0();
    waitFor(
        [&] { return talkCell->talkPanel()->btnMusic()->isEnabled() && !talkCell->talkPanel()->playPath().isEmpty(); });
    talkCell->talkPanel()->onBtnMusic();
    // The talk's sound is decoded off the main queue, and plays once that has come back.
    ASSERT_TRUE(runUntilIdle());
    settle(3000);
    EXPECT_EQ(talkCell->talkPanel()->musicState(), NewsDetailTalkPanel::kMusicPlaying);
    EXPECT_GT(viewFrame(talkCell->talkPanel()->musicProgressBar()).width(), 0);
    screenshot("news", "detail_talk_playing");
}

class MediaCellTest : public DetailTest {};

TEST_F(MediaCellTest, AVoiceIsConvertedOnceAndGoesWithTheDeletedPost)
{
    auto* detail = open(kVoicePost, false);
    NewsDetailCell0* cell = detail->cell0();
    waitFor([&] { return cell->voicePanel()->btnVoice()->isEnabled(); });
    const QString wav = cell->voicePanel()->playPath();
    ASSERT_TRUE(QFileInfo::exists(wav));
    const auto downloads = devServer().requestsForPath("/storage/seed/voice/tone.amr").size();
    EXPECT_EQ(downloads, 1);

    // Another fill finds the WAV: nothing is fetched or converted again.
    NewsDetailCell0 again;
    again.setInfoRefresh(detail->dataSource()->post(), false);
    waitFor([&] { return again.voicePanel()->btnVoice()->isEnabled(); });
    EXPECT_EQ(again.voicePanel()->playPath(), wav);
    EXPECT_EQ(devServer().requestsForPath("/storage/seed/voice/tone.amr").size(), downloads);

    again.stopAudio(false);
    EXPECT_TRUE(QFileInfo::exists(wav));
    again.stopAudio(true);
    EXPECT_FALSE(QFileInfo::exists(wav));
    EXPECT_TRUE(again.voicePanel()->playPath().isEmpty());
}

TEST_F(MediaCellTest, TheVideoControlsFadeOnTheFourthTickAfterTheyCameBack)
{
    EXPECT_EQ(NewsDetailVideoPanel::formatTimeHud(75, 190), "01:15/03:10");
    EXPECT_EQ(NewsDetailVideoPanel::formatTimeHud(0, 1.9), "00:00/00:01");

    auto* detail = open(kVideoPost, false);
    NewsDetailVideoPanel* video = detail->cell0()->videoPanel();
    ASSERT_NE(video->moviePlayer(), nullptr);
    EXPECT_EQ(video->videoState(), NewsDetailVideoPanel::kVideoReady);
    video->onBtnVideoCtrl(); // play: the controls fade at once
    EXPECT_EQ(video->videoState(), NewsDetailVideoPanel::kVideoPlaying);
    EXPECT_TRUE(video->isVideoCtrlFaded());
    settle(kFadeSettleMs);
    video->onBtnVideoCtrl(); // the faded button brings them back
    settle(kFadeSettleMs);
    EXPECT_FALSE(video->isVideoCtrlFaded());
    EXPECT_EQ(video->videoState(), NewsDetailVideoPanel::kVideoPlaying);
    screenshot("news", "detail_film_playing");
    for (int tick = 1; tick <= 3; ++tick) {
        video->onVideoProgress();
        EXPECT_FALSE(video->isVideoCtrlFaded()) << tick;
    }
    video->onVideoProgress();
    EXPECT_TRUE(video->isVideoCtrlFaded());

    // Holding the slider keeps them: its value no longer follows the film.
    video->onBtnVideoCtrl();
    settle(kFadeSettleMs);
    video->onSliderTouchDown();
    video->sliderVideoProgress()->setValue(0.5);
    for (int tick = 1; tick <= 6; ++tick)
        video->onVideoProgress();
    EXPECT_FALSE(video->isVideoCtrlFaded());
    EXPECT_DOUBLE_EQ(video->sliderVideoProgress()->value(), 0.5);
    video->onSliderTouchUp();

    // Pausing keeps them too.
    video->onBtnVideoCtrl();
    EXPECT_EQ(video->videoState(), NewsDetailVideoPanel::kVideoReady);
    for (int tick = 1; tick <= 6; ++tick)
        video->onVideoProgress();
    EXPECT_FALSE(video->isVideoCtrlFaded());
}

// While the film plays, each second's tick shows where it is and how long it is, in whole seconds:
// the seed's own film, as the devserver serves it, lasts six.
// Until it is played, the film's box shows the post's cover, as the lists do; played, the film.
TEST_F(MediaCellTest, TheFilmShowsItsCoverUntilItIsPlayed)
{
    auto* detail = open(kVideoPost, false);
    NewsDetailCell0* cell = detail->cell0();
    NewsDetailVideoPanel* video = cell->videoPanel();
    ASSERT_NE(video->moviePlayer(), nullptr);
    auto* cover = cell->findChild<ImageView*>(QStringLiteral("imgContent"));
    auto* stage = cell->findChild<QWidget*>(QStringLiteral("stageView"));
    ASSERT_TRUE(cover && stage);
    // Loaded and waiting for the user's play, with the cover loaded (the placeholder is square).
    ASSERT_TRUE(runUntil(
        [&] {
            advance(20);
            return video->moviePlayer()->duration() > 0 && cover->image() &&
                   cover->image()->bitmap().size() == QSize(320, 214);
        },
        30000));
    settle(500);
    EXPECT_FALSE(isShowing(video->moviePlayer()->view()));
    // What the box shows is the cover: its middle is the cover's, not black.
    const QImage box = stage->grab().toImage();
    const QColor middle = box.pixelColor(box.width() / 2, box.height() / 4);
    EXPECT_GT(middle.red() + middle.green() + middle.blue(), 150) << qPrintable(middle.name());
    screenshot("news", "detail_film_cover");

    video->onBtnVideoCtrl(); // play
    EXPECT_TRUE(isShowing(video->moviePlayer()->view()));
}

TEST_F(MediaCellTest, TheTimeLabelShowsThePositionAndTheLengthWhileTheFilmPlays)
{
    auto* detail = open(kVideoPost, false);
    NewsDetailVideoPanel* video = detail->cell0()->videoPanel();
    ASSERT_NE(video->moviePlayer(), nullptr);
    auto* time = video->findChild<Label*>(QStringLiteral("lblTimeHud"));
    ASSERT_NE(time, nullptr);
    ASSERT_TRUE(runUntil(
        [&] {
            advance(20);
            return video->moviePlayer()->duration() > 0;
        },
        30000));
    ASSERT_EQ(int(video->moviePlayer()->duration()), 6);
    EXPECT_EQ(time->text(), "00:00/00:06");
    video->onBtnVideoCtrl(); // play
    // The film plays at its own pace: tick the label's seconds until it has moved past the start.
    QStringList shown;
    ASSERT_TRUE(runUntil(
        [&] {
            for (int i = 0; i < 50; ++i)
                advance(20);
            shown << time->text();
            return time->text() != "00:00/00:06";
        },
        30000))
        << shown.join(' ').toStdString();
    for (const QString& text : shown)
        EXPECT_TRUE(text.endsWith("/00:06")) << text.toStdString();
    video->onBtnVideoCtrl(); // the controls come back
    settle(kFadeSettleMs);
    screenshot("news", "detail_film_time");
}

// The seed's film has a 1 kHz tone.
TEST_F(MediaCellTest, TheFilmSoundsOnlyWhilePlayedAndStopsWithTheScreen)
{
    luvotest::SoundSinks sound;
    auto* detail = open(kVideoPost, false);
    NewsDetailVideoPanel* video = detail->cell0()->videoPanel();
    ASSERT_NE(video->moviePlayer(), nullptr);
    const auto play = [&](qint64 frames) {
        return runUntil(
            [&] {
                advance(20);
                return sound.frames(0) >= frames;
            },
            30000);
    };
    // Loaded, it waits for the user's play without a sound.
    ASSERT_TRUE(runUntil(
        [&] {
            advance(20);
            return video->moviePlayer()->duration() > 0;
        },
        30000));
    settle(500);
    EXPECT_EQ(sound.frames(0), 0);

    video->onBtnVideoCtrl(); // play
    ASSERT_TRUE(play(44100 * 3 / 10));
    EXPECT_NEAR(sound.log(0).toneHz(), 1000, 30);
    EXPECT_TRUE(sound.playing());

    settle(300);
    video->onBtnVideoCtrl(); // the controls come back
    settle(300);
    video->onBtnVideoCtrl(); // pause
    EXPECT_EQ(video->videoState(), NewsDetailVideoPanel::kVideoReady);
    const qint64 paused = sound.frames(0);
    settle(1000);
    EXPECT_EQ(sound.frames(0), paused);
    EXPECT_FALSE(sound.playing());

    app.nav->popViewController(false);
    settle(500);
    EXPECT_EQ(sound.outputsOpen(), 0) << "the sound goes with the screen";
}
