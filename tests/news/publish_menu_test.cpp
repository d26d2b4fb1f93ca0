// The publish menu over a screen: its entries and timings, what each choice does (pickers, the
// live start with its permission checks, the application page for a user who is no host), and
// the hand-over of a finished post to the list that was current when its composer opened.
#include "Luvo/CommonTools/CaptureDevice.h"
#include "Luvo/News/LuvoApplyPage.h"
#include "Luvo/News/LuvoPublishNewsViewController.h"
#include "Luvo/News/PublishNewsManager.h"
#include "Luvo/News/PublishView.h"
#include "tests/news/news_fixture.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"
#include "platform/media/capture_authorization.h"
#include "platform/movie/media_export.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/image_loader.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/user_defaults.h"

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// A list that publishes: it records what it is handed.
struct Sink : PublishNewsManagerDelegate {
    // Keeps the post and its material at the same index of the two lists. The text also goes into
    // `received`, when set, so that a test can read it after the list itself is gone.
    void didReadyToUploadUploadInfo(std::shared_ptr<UserNewsInfo> info, const RoomNewsUploadInfo& upload) override
    {
        posts << info;
        uploads << upload;
        if (received)
            *received << info->content;
    }
    QList<std::shared_ptr<UserNewsInfo>> posts;
    QList<RoomNewsUploadInfo> uploads;
    std::shared_ptr<QStringList> received; // outlives the list
};

// A device that differs from others only by position; the id is derived from it, so two cameras on
// the same side would share one.
std::shared_ptr<const CaptureDevice> camera(CaptureDevice::Position position)
{
    auto device = std::make_shared<CaptureDevice>();
    device->uniqueID = QStringLiteral("cam%1").arg(int(position));
    device->position = position;
    return device;
}

} // namespace

// Drives the menu through the shared manager over a plain screen, with a picture library of its
// own that holds one picture and one film.
class PublishMenuTest : public NewsTest {
protected:
    void SetUp() override
    {
        NewsTest::SetUp();
        app.window = window;
        screen = openScreen(new LuvoBaseViewController);
        manager = PublishNewsManager::sharedInstance();
        // The library needs real files, since the picker lists them and the composer opens them: a
        // small picture drawn here and a film copied from the devserver's seed.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkYellow);
        ASSERT_TRUE(library.isValid());
        picture.save(library.filePath("beach.png"));
        QFile::copy(luvo::devserver::DevServerOptions::defaultSeedDir() + "/media/preview-100103.mp4",
                    library.filePath("trip.mp4"));
        ImagePickerController::setLibraryFolder(library.path());
    }
    // The manager, the picker's hooks, the camera list and the permissions are all process-wide,
    // so each is put back here. A denied camera left over from one test would otherwise change the
    // outcome of the next.
    void TearDown() override
    {
        PublishNewsManager::releaseInstance();
        ImagePickerController::setLibraryFolder({});
        ImagePickerController::setCameraSource({});
        ImagePickerController::setFilmCoverReader({});
        CaptureDevice::setVideoDevices({});
        CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::Authorized);
        CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Audio, CaptureAuthorizationStatus::Authorized);
        NewsTest::TearDown();
    }
    // Searched for anew each time and null once the menu has closed, which is how the tests see
    // that it is gone.
    PublishView* menu() const { return window->findChild<PublishView*>(); }
    // Returns with the entries at rest. As with any helper, a failed ASSERT leaves this function
    // and not the test that called it.
    void showMenu()
    {
        manager->showInController(screen);
        settle();
        ASSERT_NE(menu(), nullptr);
    }
    // Shows the menu and picks the entry with `tag`, waiting out the slides.
    void choose(int tag)
    {
        showMenu();
        // Looks through all six icons, hidden ones included, so a kind whose entry is not on show
        // at the moment can still be chosen.
        for (int i = 0; i < 6; ++i) {
            if (viewTag(menu()->icon(i)) == tag) {
                menu()->onButton(menu()->icon(i));
                settle();
                return;
            }
        }
        // Reached when no icon carries the tag, as for kTagClose: the close button is pressed
        // instead.
        menu()->onButton(menu()->btnClose());
        settle();
    }
    // Empty when no alert shows, so a case that expects none can compare with an empty text.
    QString alertText() const { return topAlert() ? topAlert()->message() : QString(); }
    NavigationController* nav() const { return screen->navigationController(); }

    LuvoBaseViewController* screen = nullptr;
    PublishNewsManager* manager = nullptr;
    QTemporaryDir library;
};

TEST_F(PublishMenuTest, TheEntriesGrowInOneByOneAndAChoiceActsOnlyOnceTheCloseButtonHasSlidOut)
{
    // The wait before a choice acts grows with the number of entries: 4 entries give 500 ms and 3
    // give 400, so 100 ms for each entry and 100 more.
    struct Case {
        const char* version; // the platform's version setting; null: the stand-in's own
        int entries;
        qint64 choiceMs;
    };
    for (const Case& c : {Case{nullptr, 4, 500}, Case{"881.0", 3, 400}}) {
        SCOPED_TRACE(c.entries);
        // Holds the changed version for one pass of the loop; leaving the scope puts the setting
        // back.
        std::optional<ScopedSetting> version;
        if (c.version)
            version.emplace("NSFoundationVersionNumber", c.version);
        // Calls the manager directly and not showMenu(), which would settle and so run past the
        // moments measured below.
        manager->showInController(screen);
        PublishView* view = menu();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->btnArrayIcon().size(), c.entries);
        // Stops one millisecond before the last entry's step is over. The entries take turns of
        // kStepMs each, so the last text must still be hidden at this point.
        advance(PublishView::kStepMs * c.entries - 1);
        EXPECT_TRUE(isViewHidden(view->txt(c.entries - 1))); // the last entry still grows
        settle();
        // All six icons exist in either case; those past the entry count are merely hidden.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(isViewHidden(view->icon(i)), i >= c.entries) << i;
        EXPECT_EQ(view->txt(0)->currentTitle(), QStringLiteral("图片"));
        EXPECT_EQ(viewTag(view->txt(2)), PublishView::kTagLive);
        EXPECT_EQ(viewFrame(view->btnClose()).bottom(), viewFrame(view).height());
        if (c.entries == 4)
            screenshot("news", "publish_menu");

        view->onButton(view->icon(0));
        // One millisecond short of the delay there must be no picker, and the next millisecond
        // brings it. Both halves are needed to pin the time down from either side.
        advance(c.choiceMs - 1);
        EXPECT_EQ(manager->picker(), nullptr);
        advance(1);
        // The picker is opened from the main queue, so moving the clock is not enough: the queued
        // work has to run before the check.
        drainMainQueue();
        ASSERT_NE(manager->picker(), nullptr);
        EXPECT_EQ(manager->picker()->mediaTypes(), ImagePickerController::MediaTypes::Images);
        settle();
        EXPECT_EQ(menu(), nullptr);
        manager->picker()->cancel();
        settle();
        // The manager must drop its picker on cancel, or the next pass would find this one and
        // fail its check for null.
        EXPECT_EQ(manager->picker(), nullptr);
    }
}

TEST_F(PublishMenuTest, TalkKSongAndCloseDoNothingButCloseTheMenu)
{
    // Each of these must close the menu and leave no trace: no picker, no alert, no presented
    // screen and no call to the application.
    for (int tag : {PublishView::kTagTalk, PublishView::kTagKSong, PublishView::kTagClose}) {
        choose(tag);
        EXPECT_EQ(menu(), nullptr) << tag;
        EXPECT_EQ(manager->picker(), nullptr) << tag;
        EXPECT_EQ(topAlert(), nullptr) << tag;
        EXPECT_EQ(screen->presentedViewController(), nullptr) << tag;
    }
    EXPECT_TRUE(app.calls.isEmpty());
}

TEST_F(PublishMenuTest, OnlyTheFirstTapOfAMenuCounts)
{
    // Stands in for the manager, so the taps are counted where the view reports them.
    struct Taps : PublishViewDelegate {
        void onPublishButton(int tag) override { tags << tag; }
        QList<int> tags;
    } taps;
    // Built and added by hand, without the manager. The delegate is a local object, so the menu's
    // slides are settled before the function returns.
    auto* view = new PublishView;
    view->showWithSizeDelegate(QSizeF(320, 568), &taps);
    addSubview(window, view);
    settle();
    view->onButton(view->icon(1));
    // Tapped while the menu is still closing after the first choice. A second report would open
    // two pickers for one menu.
    view->onButton(view->icon(0));
    settle();
    EXPECT_EQ(taps.tags, QList<int>{PublishView::kTagPhoto});
}

TEST_F(PublishMenuTest, TheLiveShowChecksTheCamerasAndMicrophoneOfAHostAndSendsOthersToApply)
{
    using Status = CaptureAuthorizationStatus;
    // Either `alert` or `call` is filled, never both: a case ends in a refusal or in one call to
    // the application.
    struct Case {
        const char* name;
        bool host;
        Status camera, microphone;
        QList<CaptureDevice::Position> devices;
        QString alert; // or the call made
        QString call;
    };
    const QString cameraAlert = QStringLiteral("请求摄像机权限");
    const QString micAlert = QStringLiteral("请求麦克风权限");
    // The first case has everything denied and still expects no alert, so the host check comes
    // before the permissions. A missing camera gives the same alert as a denied one, and a single
    // camera on either side is enough. A microphone whose permission is NotDetermined does not
    // stop the start; a denied one does.
    const Case cases[] = {
        {"not a host", false, Status::Denied, Status::Denied, {}, {}, "showApplyView"},
        {"camera denied", true, Status::Denied, Status::Authorized, {CaptureDevice::Position::Front}, cameraAlert, {}},
        {"no camera", true, Status::Authorized, Status::Authorized, {}, cameraAlert, {}},
        {"back camera, microphone denied",
         true,
         Status::Authorized,
         Status::Denied,
         {CaptureDevice::Position::Back},
         micAlert,
         {}},
        {"back camera only",
         true,
         Status::Authorized,
         Status::NotDetermined,
         {CaptureDevice::Position::Back},
         {},
         "enterVideoChatRoom 200001"},
        {"front camera",
         true,
         Status::Authorized,
         Status::Authorized,
         {CaptureDevice::Position::Front},
         {},
         "enterVideoChatRoom 200001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The calls are compared as a whole list, so those of the case before must go first.
        app.calls.clear();
        app.me->actorTag = c.host ? 1 : 0;
        CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Video, c.camera);
        CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Audio, c.microphone);
        QList<std::shared_ptr<const CaptureDevice>> devices;
        for (CaptureDevice::Position p : c.devices)
            devices << camera(p);
        CaptureDevice::setVideoDevices(devices);
        choose(PublishView::kTagLive);
        EXPECT_EQ(alertText(), c.alert);
        EXPECT_EQ(app.calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
        if (c.call.startsWith("enter")) {
            // The room is the host's own and is entered with liveStart set, which tells this entry
            // apart from a visit.
            EXPECT_EQ(app.roomExtra.value("liveStart"), QVariant(true));
        }
        // Closes whatever alert the case raised, else the next case would read its text. The loop
        // also copes with one alert on top of another.
        while (topAlert())
            tapAlertButton(0);
    }
}

TEST_F(PublishMenuTest, TheCameraIsAskedForOnlyWhenAllowedAndPresent)
{
    // The steps follow the order of the checks: without permission there is an alert; with
    // permission but no camera there is a short notice and no picker; with both the picker opens.
    CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::Denied);
    choose(PublishView::kTagPhoto);
    EXPECT_EQ(alertText(), QStringLiteral("请求摄像机权限"));
    tapAlertButton(0);
    CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::Authorized);
    choose(PublishView::kTagPhoto);
    EXPECT_EQ(manager->picker(), nullptr);
    EXPECT_TRUE(showsText(QStringLiteral("相机不可用")));
    // Waits until the notice has gone before the next choice.
    settle(3500);

    QImage shot(30, 40, QImage::Format_RGB32);
    shot.fill(Qt::blue);
    // The picker's camera is a source of pictures, separate from the CaptureDevice list that the
    // live start looks at. The lambda keeps its own copy of the picture.
    ImagePickerController::setCameraSource([shot] { return Image::create(shot); });
    choose(PublishView::kTagPhoto);
    ASSERT_NE(manager->picker(), nullptr);
    EXPECT_EQ(manager->picker()->sourceType(), ImagePickerController::SourceType::Camera);
    manager->picker()->takePicture();
    settle();
    auto* composer = qobject_cast<LuvoPublishNewsViewController*>(nav()->topViewController());
    ASSERT_NE(composer, nullptr);
    // A photo brings neither sound nor film, so the composer opens with no recording.
    EXPECT_EQ(composer->recordStatus(), LuvoPublishNewsViewController::kNone);
}

// The film picker's tiles: each film by its own first picture, read at the tile's size (covering
// the tile, never the film's full picture) on the covers' pool, at most kCoverReaders at a time
// however many films the library holds.
TEST_F(PublishMenuTest, TheFilmPickerShowsEachFilmByItsFirstPictureAndAnEmptyLibraryItsFolder)
{
    // Films larger than a tile, each of its own colour; the seed's clip (the test pattern) last.
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
    // Makes six one-second films of 640 by 360, each in a single colour. The names film0 to film5
    // sort before trip.mp4, so a film's index in the picker is also its index in `colours`, and
    // the seed's clip comes seventh.
    for (int i = 0; i < colours.size(); ++i) {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                QStringLiteral("color=c=%1:s=640x360:r=5:d=1").arg(colours[i].name()), "-c:v",
                                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                library.filePath(QStringLiteral("film%1.mp4").arg(i))});
        // waitForFinished() comes first because the exit code means something only once the
        // process has ended. The test needs ffmpeg on the path and stops here without it.
        ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
    }
    // Each reader waits until one more than the pool's size are reading at once, or a moment has
    // passed: a picker reading more at once than its pool shows it.
    struct Readers {
        // Guards the two counters, which the pool's threads change at the same time.
        std::mutex mutex;
        std::condition_variable changed;
        int reading = 0;
        int most = 0;
    };
    // Shared with the reader function, so the counters live on for as long as a reading thread may
    // still need them.
    auto readers = std::make_shared<Readers>();
    ImagePickerController::setFilmCoverReader([readers](const QString& path, const QSize& pixels) {
        {
            std::unique_lock<std::mutex> lock(readers->mutex);
            // Counts this reader in and keeps the highest number seen, both under the lock, so
            // that no simultaneous entry is missed.
            readers->most = std::max(readers->most, ++readers->reading);
            readers->changed.notify_all();
            // The wait gives up the lock, so other readers can come in meanwhile. With a pool of
            // the right size the condition is not met and each reader stays the full 200 ms, long
            // enough for the pool to fill; one reader too many wakes them all early and shows in
            // `most`.
            readers->changed.wait_for(lock, std::chrono::milliseconds(200),
                                      [&] { return readers->reading > ImagePickerController::kCoverReaders; });
        }
        // Decoded outside the lock, as holding it would make the readers take turns and spoil the
        // count of those reading at once.
        ImagePtr cover = Image::create(MediaExport::firstFrame(path, pixels));
        std::lock_guard<std::mutex> lock(readers->mutex);
        --readers->reading;
        return cover;
    });
    choose(PublishView::kTagVideo);
    ASSERT_NE(manager->picker(), nullptr);
    const QStringList films = manager->picker()->libraryFiles();
    ASSERT_EQ(films.size(), colours.size() + 1);
    QWidget* grid = manager->picker()->view();
    waitFor([&] {
        settle(100);
        for (int i = 0; i < films.size(); ++i) {
            auto* name = grid->findChild<Label*>(QStringLiteral("filmName%1").arg(i));
            // A tile shows the film's name until its cover arrives, so a hidden name label means
            // that this cover is in.
            if (!name || !name->isHidden())
                return false;
        }
        return true;
    });
    // Equality checks both directions: no more readers than the pool allows, and the pool really
    // used in full instead of one film after another.
    EXPECT_EQ(readers->most, ImagePickerController::kCoverReaders);
    for (int i = 0; i < films.size(); ++i) {
        SCOPED_TRACE(films[i].toStdString());
        auto* thumb = grid->findChild<ImageView*>(QStringLiteral("thumb%1").arg(i));
        ASSERT_NE(thumb, nullptr);
        ASSERT_NE(thumb->image(), nullptr);
        const QImage cover = thumb->image()->bitmap();
        const QSize tile = ImageLoader::pixelsForPoints(viewFrame(thumb).size());
        // It covers the tile, and a pixel more on one side at most: the tile's picture, not the film's.
        EXPECT_TRUE(cover.width() >= tile.width() && cover.height() >= tile.height())
            << cover.width() << "x" << cover.height();
        EXPECT_TRUE(cover.width() <= tile.width() + 1 || cover.height() <= tile.height() + 1)
            << cover.width() << "x" << cover.height();
        const QColor centre = cover.pixelColor(cover.width() / 2, cover.height() / 2);
        if (i < colours.size()) {
            for (const auto& [ours, theirs] :
                 {std::pair{centre.red(), colours[i].red()}, std::pair{centre.green(), colours[i].green()},
                  std::pair{centre.blue(), colours[i].blue()}})
                EXPECT_NEAR(ours, theirs, 40);
        } else {
            // The clip's first picture: ffmpeg's test pattern, far from the name tile's flat grey.
            EXPECT_NE(cover.pixelColor(cover.width() / 4, cover.height() / 4), QColor(40, 40, 40));
        }
    }
    screenshot("news", "film_picker");
    manager->picker()->cancel();
    settle();

    // A sandbox without pictures names the folder the picker reads.
    QTemporaryDir empty;
    ImagePickerController::setLibraryFolder(empty.path());
    choose(PublishView::kTagImage);
    ASSERT_NE(manager->picker(), nullptr);
    auto* note = manager->picker()->view()->findChild<Label*>(QStringLiteral("pickerEmpty"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(isShowing(note));
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("没有照片")));
    // The message must end with the folder in use now, which shows that the change of folder took
    // effect for a new picker.
    EXPECT_TRUE(note->text().endsWith(empty.path()));
    screenshot("news", "picker_empty");
}

TEST_F(PublishMenuTest, EachComposerHandsItsPostToTheListThatWasCurrentWhenItOpened)
{
    auto first = std::make_shared<Sink>();
    auto second = std::make_shared<Sink>();
    auto receivedByFirst = std::make_shared<QStringList>();
    first->received = receivedByFirst;
    // Watches the first list without keeping it alive, so the test can see when its last owner
    // lets go.
    std::weak_ptr<Sink> firstWatch = first;
    manager->setDelegate(first);
    choose(PublishView::kTagImage);
    manager->picker()->pickFile(library.filePath("beach.png"));
    settle();
    auto* older = qobject_cast<LuvoPublishNewsViewController*>(nav()->topViewController());
    ASSERT_NE(older, nullptr);

    manager->setDelegate(second);
    choose(PublishView::kTagVideo);
    ASSERT_NE(manager->picker(), nullptr);
    // The folder holds a picture as well, so this also shows that the film picker leaves out what
    // is no film.
    EXPECT_EQ(manager->picker()->libraryFiles(), QStringList{library.filePath("trip.mp4")});
    manager->picker()->pickFile(library.filePath("trip.mp4"));
    settle();
    auto* film = qobject_cast<LuvoPublishNewsViewController*>(nav()->topViewController());
    ASSERT_NE(film, nullptr);
    EXPECT_NE(film, older);
    EXPECT_EQ(film->recordStatus(), LuvoPublishNewsViewController::kFilm);

    // The first list has closed meanwhile; its composer still hands it the post.
    first.reset();
    ASSERT_FALSE(firstWatch.expired());
    // Takes the film's composer off the stack unused, which brings the older one back to the top.
    nav()->popViewController(false);
    settle();
    ASSERT_EQ(nav()->topViewController(), older);
    older->textView()->setText(QStringLiteral("海边"));
    older->onBtnPublishNews();
    settle();
    // Read through the shared text list, because the Sink itself may be gone after the hand-over.
    EXPECT_EQ(*receivedByFirst, QStringList{QStringLiteral("海边")});
    EXPECT_TRUE(firstWatch.expired()) << "the composer let go of the list after the hand-over";
    EXPECT_TRUE(second->posts.isEmpty());
}

TEST_F(PublishMenuTest, AResultBecomesAPostOfItsKindWithItsMaterial)
{
    auto sink = std::make_shared<Sink>();
    QImage frame(20, 10, QImage::Format_RGB32);
    frame.fill(Qt::red);
    const ImagePtr picture = Image::create(frame);
    // What a composer returns, and the post expected from it. The film flag gives mediaType 3;
    // without it a sound file gives 2, and a picture alone gives 1.
    struct Case {
        PublishNewsResult result;
        bool film;
        int mediaType, mediaDur;
        QString media;
    };
    const Case cases[] = {
        {{picture, "film", {}, 7, "/c/v.mp4"}, true, 3, 7, "/c/v.mp4"},
        {{picture, "voice", "/c/a.amr", 5.9, {}}, false, 2, 5, "/c/a.amr"},
        {{picture, "photo", {}, 0, {}}, false, 1, 0, {}},
    };
    advance(5000);
    for (const Case& c : cases) {
        // Called directly with the list as an argument, so neither a menu nor the manager's
        // current delegate plays a part.
        PublishNewsManager::didFinishEditingContentAndMode(c.result, c.film, sink);
        const auto& post = sink->posts.last();
        EXPECT_EQ(post->mediaType, c.mediaType) << c.result.content.toStdString();
        EXPECT_EQ(post->mediaDur, c.mediaDur) << c.result.content.toStdString();
        EXPECT_EQ(post->newsType, 8);
        EXPECT_EQ(post->content, c.result.content);
        // Exact equality holds because the virtual clock does not move between the call and this
        // line.
        EXPECT_EQ(post->publishedTime, double(Clock::now()));
        EXPECT_EQ(post->thumb.size(), QSize(20, 10));
        EXPECT_EQ(sink->uploads.last().media, c.media);
        // Compares the pointers: the upload gets the very picture of the result, not a copy or a
        // scaled one.
        EXPECT_EQ(sink->uploads.last().image, picture);
    }
    PublishNewsManager::didFinishEditingContentAndMode(cases[2].result, false, nullptr); // dropped quietly
    EXPECT_EQ(sink->posts.size(), 3);
}

TEST_F(PublishMenuTest, TheApplicationPageCarriesTheTokenWholeAndTheTraditionalChineseLanguage)
{
    luvo::devserver::DevAccount applicant;
    applicant.userId = 300042;
    applicant.username = QStringLiteral("applicant");
    // Chosen for the characters that mean something in a query: a bare + is read as a space and a
    // bare & ends the value, so the token arrives whole only if they are escaped.
    applicant.token = QStringLiteral("a+b/c==d&e");
    accounts.addAccount(applicant);

    const QString plain = applyActorPageUrl(applicant.userId, applicant.token);
    EXPECT_TRUE(plain.endsWith(QStringLiteral("/m/applyActor/index.php?userId=300042&token=a%2Bb%2Fc%3D%3Dd%26e"
                                              "&platform=iOS")))
        << plain.toStdString();
    // The first language of the list decides. The parameter is appended at the end, so the rest of
    // the address must stay exactly as before.
    UserDefaults::standardUserDefaults().setObjectForKey(QVariantList{"zh-Hant", "en"}, "AppleLanguages");
    const QString traditional = applyActorPageUrl(applicant.userId, applicant.token);
    EXPECT_EQ(traditional, plain + QStringLiteral("&lng=zh-tw"));

    // The page is served to that user with that token only.
    const auto fetch = [](const QString& url) { return HttpSyncRequest::requestStateCodeWithURLAndParam(url, {}); };
    EXPECT_EQ(fetch(traditional), 200);
    EXPECT_EQ(store->applyPagesServed(), 1);
    // The same token with a space where the + was, which is what an unescaped + would turn into.
    // The server answers 403 and the count of served pages stays at 1.
    EXPECT_EQ(fetch(applyActorPageUrl(applicant.userId, QStringLiteral("a b/c==d&e"))), 403);
    EXPECT_EQ(store->applyPagesServed(), 1);
}
