// The post view: its sizes against the row heights the lists compute, the count bar in each mode
// and send state, the resend, voice and talk through the shared player (a second post stops the
// first; a file that is no voice plays nothing and leaves nothing behind), and deleting the own
// post with each answer of the server; a film full screen with its sound until its Done button.
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/News/LuvoNewsPostActions.h"
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/News/RoomNewsObject.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "Luvo/RoomBottomBar/libamr/LuvoVoiceFetcher.h"
#include "tests/news/news_fixture.h"
#include "tests/support/idle_wait.h"
#include "tests/support/sound_sink.h"

#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_picker.h"
#include "platform/uikit/label.h"
#include "platform/uikit/photo_browser.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/rich_text_label.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

using luvo::devserver::kFuncDeleteNews;
using luvo::devserver::kFuncPublishNews;
using luvo::devserver::Reply;

namespace {

// A post by user 100101, who is not the signed-in user, so tests about the own post must set
// userId themselves. The tests below use mediaType 1 with a picture, 2 with a voice file, 3 with a
// film and 4 with a talk; 0 is a post measured as text alone.
std::shared_ptr<UserNewsInfo> post(int newsId, int mediaType, const QString& content = QStringLiteral("短"))
{
    auto info = std::make_shared<UserNewsInfo>();
    info->newsId = newsId;
    info->userId = 100101;
    info->mediaType = mediaType;
    info->content = content;
    info->mediaDur = 3;
    return info;
}

} // namespace

// Puts single post views on a bare screen, with the store loaded so that publishing and deleting
// get real answers wherever a test queues none.
class NewsViewTest : public NewsTest {
protected:
    // The base class goes first, since it creates the store and the window used here. `app` gets
    // the window and the navigation controller because the views open their pictures and films
    // through it.
    void SetUp() override
    {
        NewsTest::SetUp();
        QString error;
        ASSERT_TRUE(store->load({}, &error)) << qPrintable(error);
        app.window = window;
        screen = openScreen(new LuvoBaseViewController);
        app.nav = screen->navigationController();
        actions = new LuvoNewsPostActions(screen);
    }
    void TearDown() override
    {
        // The player is shared by the whole process. Letting it go here, while the server still
        // runs, keeps a sound or a status from reaching the next test.
        LuvoAudioManager::releaseInstance();
        NewsTest::TearDown();
    }
    // A view on the screen, so taps and toasts reach it.
    LuvoNewsView* shown(const std::shared_ptr<UserNewsInfo>& info, int mode = LuvoNewsView::kModeList)
    {
        // The width must fit the mode: 220 points on the stage and 320 elsewhere, the same pairs
        // the size test uses. The screen's view is the parent, and a child added to a parent
        // already on show stays hidden until show() is called.
        auto* view = new LuvoNewsView(info, mode == LuvoNewsView::kModeStage ? 220 : 320, mode, true, screen->view());
        view->setActions(actions);
        view->show();
        return view;
    }
    // The port is taken from the running server, so the address holds for this test's server only.
    QString storageUrl(const QString& path)
    {
        return QStringLiteral("http://127.0.0.1:%1/storage%2").arg(devServer().port()).arg(path);
    }
    // Taps the destructive button of the action sheet on top.
    void tapSheetDestructiveButton()
    {
        // Picks by visibility, as a sheet that has been dismissed may still be among the window's
        // children. If several show, the last one found wins.
        ActionSheet* top = nullptr;
        for (ActionSheet* sheet : window->findChildren<ActionSheet*>())
            if (sheet->isVisible())
                top = sheet;
        ASSERT_NE(top, nullptr) << "no action sheet shows";
        Touch::tap(top->buttonAtIndex(top->destructiveButtonIndex()));
        // Waits out the sheet's slide, with 100 ms to spare, so that the choice has been acted on
        // when this returns.
        settle(ActionSheet::kAnimationDurationMs + 100);
    }

    LuvoBaseViewController* screen = nullptr;
    LuvoNewsPostActions* actions = nullptr;
};

TEST_F(NewsViewTest, SizesAreTheRowHeightsTheListsCompute)
{
    // Without a post the view is a small prompt of fixed size, whatever the width passed in.
    EXPECT_EQ(LuvoNewsView::calculateViewHeight(nullptr, 220), QSizeF(80, 36));
    // One short line measures below 25 points: the rows take their minimums.
    EXPECT_EQ(LuvoNewsView::calculateViewHeight(post(1, 0), 220), QSizeF(220, 78));
    EXPECT_EQ(LuvoNewsView::calculateViewHeight(post(1, 1), 220), QSizeF(220, 106));
    // A picture adds more height in the detail size than in the list size (384 against 106), while
    // a text post measures 78 in both.
    EXPECT_EQ(LuvoNewsView::calculateDetailViewHeight(post(1, 1), 320), QSizeF(320, 384));
    EXPECT_EQ(LuvoNewsView::calculateDetailViewHeight(post(1, 0), 320), QSizeF(320, 78));

    // 16 characters twelve times make 192, enough to wrap over many lines. The [laugh] mark puts
    // an emoticon into the measuring, which plain text would leave out.
    const QString longText = QString(QStringLiteral("一段很长的动态文字[laugh]")).repeated(12);
    for (int mode : {LuvoNewsView::kModeCard, LuvoNewsView::kModeStage, LuvoNewsView::kModeList}) {
        // Three modes, five kinds and two texts give 30 views. Each is built for real and held
        // against the static formula, because a list sets its row height from the formula before
        // any view exists: a difference would clip the post or leave a gap.
        for (int kind : {0, 1, 2, 3, 4}) {
            for (const QString& text : {QStringLiteral("短"), longText}) {
                SCOPED_TRACE(QStringLiteral("mode %1 kind %2 %3").arg(mode).arg(kind).arg(text.size()).toStdString());
                const int width = mode == LuvoNewsView::kModeStage ? 220 : 320;
                LuvoNewsView view(post(1, kind, text), width, mode, true);
                // Only the list mode follows the detail formula; card and stage share the other
                // one.
                const QSizeF formula = mode == LuvoNewsView::kModeList
                                           ? LuvoNewsView::calculateDetailViewHeight(view.info(), width)
                                           : LuvoNewsView::calculateViewHeight(view.info(), width);
                EXPECT_EQ(viewFrame(&view).size(), formula);
            }
        }
    }
    LuvoNewsView prompt(nullptr, 220, LuvoNewsView::kModeStage, true);
    EXPECT_EQ(viewFrame(&prompt).size(), QSizeF(80, 36));
    EXPECT_TRUE(isViewHidden(prompt.commentRewardBgView()));

    // The news item keeps the size it measured first.
    auto item = RoomNewsObject::create(post(2, 0));
    EXPECT_EQ(item->getContentSize(), QSizeF(220, 78));
    // The text grows after the first measurement and the size still has to be the old one. Code
    // that changes a post's content must therefore not expect its item to measure again.
    item->getNewsInfo()->content = longText;
    EXPECT_EQ(item->getContentSize(), QSizeF(220, 78));
    EXPECT_EQ(RoomNewsObject::create(nullptr)->getContentSize(), QSizeF(80, 36));
    // The view is built without a parent, so the caller has to delete it; the unique_ptr does that
    // here.
    std::unique_ptr<LuvoNewsView> built(item->getContentView());
    EXPECT_EQ(built->mode(), LuvoNewsView::kModeStage);
    item->updateContentView(built.get());
    EXPECT_EQ(built->info(), item->getNewsInfo());
}

TEST_F(NewsViewTest, TheCountBarFollowsTheSendStateByMode)
{
    auto info = post(3, 1);
    info->commentCount = 7;
    info->rewardCount = 12000;
    const QString sending = localizedString(QStringLiteral("Sending ..."));
    // The expected bar for one mode and send state. In list and card the reward label doubles as
    // the state's text: "Sending ..." in state 1, and in the list the resend text in state 2. The
    // stage shows its counts in each state.
    struct Row {
        int mode;
        int state;
        bool counts;
        QString rewardText;
    };
    const Row rows[] = {
        {LuvoNewsView::kModeList, 0, true, LuvoTools::getCountString(12000)},
        {LuvoNewsView::kModeList, 1, false, sending},
        {LuvoNewsView::kModeList, 2, false, localizedString(QStringLiteral("Chongfa"))},
        {LuvoNewsView::kModeCard, 1, false, sending},
        {LuvoNewsView::kModeStage, 1, true, LuvoTools::getCountString(12000)},
        {LuvoNewsView::kModeStage, 2, true, LuvoTools::getCountString(12000)},
    };
    // Pins the text down with a fixed number, 12000 / 10000 = 1.20, since the rows above take
    // their expected value from the same function.
    EXPECT_EQ(LuvoTools::getCountString(12000), localizedString(QStringLiteral("%.2fwan")).replace("%.2f", "1.20"));
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("mode %1 state %2").arg(row.mode).arg(row.state).toStdString());
        info->state = row.state;
        LuvoNewsView view(info, 320, row.mode, true);
        EXPECT_EQ(isViewHidden(view.commentCountLabel()), !row.counts);
        EXPECT_EQ(isViewHidden(view.commentCountButton()), !row.counts);
        EXPECT_EQ(view.rewardCountLabel()->text(), row.rewardText);
        // The reward button goes away only while a post is being sent outside the stage. In state
        // 2 it has to stay, because it is then the control that resends: list with state 2 gives
        // false, list with state 1 true, stage with state 1 false.
        EXPECT_EQ(isViewHidden(view.rewardCountButton()), row.mode != LuvoNewsView::kModeStage && row.state == 1);
        if (row.counts) {
            EXPECT_EQ(view.commentCountLabel()->text(), "7");
        }
    }
}

TEST_F(NewsViewTest, TheResendControlPublishesTheFailedPostAgain)
{
    auto info = post(0, 1);
    info->newsType = 8;
    info->userId = kMe;
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    auto item = RoomNewsObject::create(info, RoomNewsUploadInfo{Image::create(picture), {}, {}, {}});
    // One refusal is queued, for the first upload. The resend finds no scripted answer and is
    // served by the store, which accepts it.
    devServer().queueFuncReply(QLatin1String(kFuncPublishNews), Reply::error(200, 6030199, QStringLiteral("no")));
    item->upload();
    waitFor([&] { return item->getState() == RoomNewsObject::kStateFailed; });

    LuvoNewsView* stage = shown(info, LuvoNewsView::kModeStage);
    // The view needs the item besides the post: the item holds the upload material and the state,
    // and a resend goes through it.
    stage->setNewsObj(item);
    stage->onRewardButtonClicked(); // the stage offers no resend
    LuvoNewsView* view = shown(info);
    view->setNewsObj(item);
    view->onBgButtonClicked(); // a failed post does not open
    EXPECT_TRUE(app.calls.isEmpty());
    // Still the one request of the first upload, so neither the stage's button nor the tap on the
    // failed post has sent anything.
    EXPECT_EQ(requests(kFuncPublishNews).size(), 1);

    // Goes through the control's event and not the handler, so the button's wiring is covered too.
    view->rewardCountButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    waitFor([&] { return item->getState() == RoomNewsObject::kStatePublished; });
    EXPECT_EQ(requests(kFuncPublishNews).size(), 2);
}

TEST_F(NewsViewTest, ASecondPostStopsTheFirstAndAFileThatIsNoVoicePlaysNothing)
{
    auto first = post(11, 2);
    first->mediaUrl = storageUrl("/seed/voice/tone.amr");
    auto second = post(12, 4);
    second->mediaUrl = storageUrl("/seed/news/talk.mp4");
    second->mediaDur = 16;
    LuvoNewsView* a = shown(first);
    LuvoNewsView* b = shown(second);
    LuvoAudioManager* player = LuvoAudioManager::shareInstance();

    a->onAudioButtonClicked();
    EXPECT_FALSE(a->audioButton()->isEnabled()); // one fetch at a time
    // The player names what it plays by the post's newsId, so 11 is the first post and 12 the
    // second; 0 means nothing plays.
    waitFor([&] { return player->playingAudioId() == 11; });
    settle(100);
    EXPECT_TRUE(a->isAudioAnimating());
    EXPECT_TRUE(a->audioButton()->isEnabled());

    b->onAudioButtonClicked();
    waitFor([&] { return player->playingAudioId() == 12; });
    // The talk's sound is decoded off the main queue, and plays once that has come back.
    ASSERT_TRUE(runUntilIdle());
    // One second of play on the virtual clock, and the title counts down: 16 - 1 = 15. The earlier
    // wait matters, as the second only counts once the decoded sound has started.
    settle(1000);
    EXPECT_FALSE(a->isAudioAnimating());
    EXPECT_EQ(b->audioButton()->currentTitle(), LuvoTools::getDurationString(15));
    // Talk pauses and resumes on the same control.
    b->onAudioButtonClicked();
    EXPECT_EQ(player->getStatus(), AudioStatusPaused);
    b->onAudioButtonClicked();
    EXPECT_EQ(player->getStatus(), AudioStatusPlaying);
    // Stopping, unlike pausing, puts the title back to the full 16 seconds.
    player->stop();
    settle(100);
    EXPECT_EQ(b->audioButton()->currentTitle(), LuvoTools::getDurationString(16));

    // A snapshot and not a check for an empty folder, since the voices played above may have left
    // files of their own there. entryList() sorts by name, so two listings can be compared
    // directly.
    const QStringList before = QDir(LuvoVoiceFetcher::folder()).entryList(QDir::Files);
    for (const char* bad :
         {"/seed/voice/hostile/junk.amr", "/seed/voice/hostile/nomark.amr", "/seed/news/nothing.amr"}) {
        SCOPED_TRACE(bad);
        auto broken = post(13, 2);
        broken->mediaUrl = storageUrl(QString::fromLatin1(bad));
        LuvoNewsView* c = shown(broken);
        c->onAudioButtonClicked();
        // The button is disabled for as long as the fetch runs, so its return marks the end of the
        // attempt, failed ones included.
        waitFor([&] { return c->audioButton()->isEnabled(); });
        EXPECT_EQ(player->playingAudioId(), 0);
        EXPECT_FALSE(c->isAudioAnimating());
        EXPECT_EQ(QDir(LuvoVoiceFetcher::folder()).entryList(QDir::Files), before);
    }
}

// A post's picture opens in the photo browser with its action button, which keeps the picture in
// the photo library or copies it; a post gives no caption.
TEST_F(NewsViewTest, APictureOpensInTheBrowserWhoseActionButtonKeepsOrCopiesIt)
{
    QTemporaryDir library;
    // The library folder is a process-wide setting, which is why the test clears it at its end,
    // before the temporary folder goes.
    ImagePickerController::setLibraryFolder(library.path());
    auto picture = post(15, 1);
    picture->picUrl = storageUrl("/seed/news/picture-2.jpg");
    LuvoNewsView* view = shown(picture);
    Touch::tap(view->imageButton());
    settle(500);
    auto* browser = qobject_cast<PhotoBrowser*>(app.nav->topViewController());
    ASSERT_NE(browser, nullptr);
    // The browser opens before its picture has arrived, so the photo is null for a while.
    waitFor([&] { return browser->currentPhoto() != nullptr; });
    // Brought to one pixel format, so that the comparison with the clipboard further down depends
    // on the pixels and not on how each image stores them.
    const QImage photo = browser->currentPhoto()->uprightBitmap().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(photo.size(), QSize(360, 360));
    EXPECT_TRUE(browser->view()->findChild<Label*>(QStringLiteral("photoBrowserCaption"))->text().isEmpty());

    // Opens the action sheet, checks both entries and taps one. A failed ASSERT in here leaves the
    // lambda only; the test itself runs on.
    const auto choose = [&](int action) {
        tapShown(QStringLiteral("photoBrowserAction"));
        settle(ActionSheet::kAnimationDurationMs + 100);
        ActionSheet* sheet = nullptr;
        for (ActionSheet* showing : window->findChildren<ActionSheet*>())
            if (showing->isVisible())
                sheet = showing;
        ASSERT_NE(sheet, nullptr) << "no action sheet shows";
        EXPECT_EQ(sheet->buttonAtIndex(PhotoBrowser::kActionSave)->titleForState(), localizedString("Save"));
        EXPECT_EQ(sheet->buttonAtIndex(PhotoBrowser::kActionCopy)->titleForState(), localizedString("Copy"));
        Touch::tap(sheet->buttonAtIndex(action));
        settle(ActionSheet::kAnimationDurationMs + 100);
    };
    choose(PhotoBrowser::kActionSave);
    // Told once the file is written.
    waitFor([&] { return showsText(localizedString("Photo Saved")); });
    settle(ProgressHUD::kAnimationDurationMs);
    screenshot("news", "photo_browser_saved");
    const QStringList kept = QDir(library.path()).entryList({"*.jpg"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    // Only the size is compared, because JPEG is lossy and the pixels need not come back the same.
    EXPECT_EQ(QImage(library.filePath(kept.first())).size(), photo.size());
    // Lets the first notice go, so that it does not cover the next sheet or the next notice.
    settle(PhotoBrowser::kNoticeMs + 500);

    // Emptied first, so that the picture found afterwards can only come from the Copy entry.
    QGuiApplication::clipboard()->clear();
    choose(PhotoBrowser::kActionCopy);
    // Here the pixels must match exactly: the copy does not pass through a JPEG file.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), photo);
    settle(ProgressHUD::kAnimationDurationMs);
    EXPECT_TRUE(showsText(localizedString("Photo Copied")));
    screenshot("news", "photo_browser_copied");
    ImagePickerController::setLibraryFolder({});
}

// The seed's film, from the devserver's storage, has a 1 kHz tone.
TEST_F(NewsViewTest, AFilmPlaysFullScreenWithItsSoundUntilItsDoneButton)
{
    // Has to exist before the film starts, as it takes the place of the sound output and logs what
    // is played.
    luvotest::SoundSinks sound;
    auto film = post(14, 3);
    film->mediaUrl = storageUrl("/seed/news/clip.mp4");
    LuvoNewsView* view = shown(film);
    Touch::tap(view->imageButton());
    settle(500);
    ASSERT_NE(window->findChild<QWidget*>(QStringLiteral("movieDoneButton")), nullptr);
    ASSERT_TRUE(runUntil(
        [&] {
            // Each poll moves the virtual clock on by 20 ms, otherwise the film would stand still
            // and no sound would arrive. The wait ends at 44100 * 3 / 10 = 13230 frames, 0.3 s of
            // sound at 44100 a second, enough to measure the tone.
            advance(20);
            return sound.frames(0) >= 44100 * 3 / 10;
        },
        30000));
    EXPECT_TRUE(sound.playing());
    EXPECT_NEAR(sound.log(0).toneHz(), 1000, 30);
    screenshot("news", "film_full_screen");

    tap(QStringLiteral("movieDoneButton"));
    settle(500);
    EXPECT_EQ(sound.outputsOpen(), 0) << "the sound stops with the screen";
}

TEST_F(NewsViewTest, DeletingTheOwnPostToastsEachAnswerAndTellsTheListsOnlyOnSuccess)
{
    QList<int> deleted;
    NotificationCenter::defaultCenter().addObserver(screen, kUserNewsDeletedNotification, [&](const Notification& n) {
        deleted << n.userInfo.value(QStringLiteral("newsId")).toInt();
    });
    // One answer to a delete request. Without `scripted` the store replies from its own posts;
    // with it the queued reply is used. `notified` says whether the lists must hear of it.
    struct Row {
        const char* name;
        int newsId;
        std::optional<Reply> scripted;
        const char* toast;
        bool notified;
    };
    // The order matters: post 7050 is refused twice before the last row deletes it. With the
    // deletion first, the later rows would find no post, and `deleted` would already contain 7050.
    const Row rows[] = {
        {"another user's post", 7026, std::nullopt, "News not belong to this user", false},
        {"no such post", 999, std::nullopt, "News not exist", false},
        {"refused otherwise", 7050, Reply::error(200, 6030199, "no"), "News Delete Failed", false},
        {"no reply", 7050, Reply::dropped(), "News Delete Failed", false},
        {"deleted", 7050, std::nullopt, "News Delete Success", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto info = post(row.newsId, 0);
        // The view decides by this field whether to offer the delete, so even another user's post
        // gets the menu here and the request reaches the store, which judges by its own record.
        info->userId = kMe;
        LuvoNewsView* view = shown(info);
        ASSERT_TRUE(view->hasDeleteMenu());
        if (row.scripted)
            devServer().queueFuncReply(QLatin1String(kFuncDeleteNews), *row.scripted);
        // The record of requests grows over the rows, so each row waits for one more than it
        // started with and cannot be satisfied by an earlier request.
        const auto sent = requests(kFuncDeleteNews).size();
        view->onDeleteNewsClicked();
        settle(500);
        tapSheetDestructiveButton();
        waitFor([&] { return requests(kFuncDeleteNews).size() > sent && showsText(localizedString(row.toast)); });
        EXPECT_EQ(deleted.contains(row.newsId), row.notified);
        // Two rows in a row expect the same "News Delete Failed"; a toast still showing would pass
        // for the next one's.
        settle(4000); // the toast goes
    }
    // One notification in five attempts, which also rules out a second one for the same deletion.
    EXPECT_EQ(deleted, QList<int>{7050});
    EXPECT_EQ(store->posts().size(), 25);
    // Someone else's post offers no delete.
    EXPECT_FALSE(shown(post(7026, 0))->hasDeleteMenu());
}
