// The chat screen's held voice recordings and pictures, through the devserver's upload storage.
#include "tests/groupchat_screen/groupchat_screen_fixture.h"
#include "tests/support/idle_wait.h"

#include "Luvo/GroupChat/JyGifChatCell.h"
#include "Luvo/GroupChat/JyGifRecord.h"
#include "Luvo/GroupChat/JyImageRecord.h"
#include "Luvo/GroupChat/JyVoiceChatCell.h"
#include "Luvo/GroupChat/JyVoiceRecord.h"
#include "Luvo/GroupChat/LuvoEmoteManager/LuvoEmojManager.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "Luvo/RoomBottomBar/libamr/LuvoVoiceFetcher.h"
#include "devserver/areas/emoticon_handlers.h"

#include "platform/media/capture_authorization.h"
#include "platform/media/capture_session.h"
#include "platform/media/picker_camera.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/image_picker.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"

#include <QDir>

namespace {

// The chat screen's voices, pictures and GIFs are followed here from the user's action to the
// record in the list, the upload, and the echo that comes back from the group server. Tests call
// the screen's handlers or tap its views, move the clock with advance, and wait for server answers
// with waitFor. Own messages are checked twice, as records in the chat view and as messages caught
// by the echo recorder. Other members' messages come from a second client or are handed straight
// to the data source. GIF files are read by fileBytes, which gives an empty array when a file
// cannot be opened.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The fixture leaves each test with an open chat showing a short history, upload storage running
// and echoes recorded. The echo recorder is subscribed to the manager by hand, so it must also be
// taken off by hand.
class ChatMediaTest : public GroupChatScreenTest {
protected:
    // The order matters: the media host setting needs the address of the server that startUploads
    // starts, the history must be stored before the chat reads it, and the recorder listens last,
    // once the first page is in.
    void SetUp() override
    {
        GroupChatScreenTest::SetUp();
        startUploads();
        // The setting is held in a member, not a local, so that it stays in force after SetUp
        // returns and for the whole test.
        mediaHosts_ = std::make_unique<ScopedSetting>("media_hosts", devUrl(""));
        ASSERT_TRUE(login());
        storeTexts(kGroup, 1, 2);
        chat = openChat();
        waitForFirstPage(chat);
        echoes.listen(*manager);
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture; it is unsubscribed before the base class tears
        // down, while the manager can still be reached.
        manager->unsubscribe(&echoes);
        GroupChatScreenTest::TearDown();
    }

    // Picks the logged-in user's records of one kind, in the list's order, so back() is the newest
    // one. The kind and R have to match: a wrong pair would put null pointers into the result.
    template <class R>
    std::vector<std::shared_ptr<R>> own(JyBaseChatRecord::Kind kind) const
    {
        std::vector<std::shared_ptr<R>> out;
        for (const JyChatRecordPtr& r : chat->chattingView()->allRecords())
            if (r->kind() == kind && r->userId() == kMe)
                out.push_back(std::dynamic_pointer_cast<R>(r));
        return out;
    }
    std::vector<std::shared_ptr<JyMyVoiceRecord>> voices() const
    {
        return own<JyMyVoiceRecord>(JyBaseChatRecord::Kind::Voice);
    }
    std::vector<std::shared_ptr<JyMyImageRecord>> pictures() const
    {
        return own<JyMyImageRecord>(JyBaseChatRecord::Kind::Image);
    }
    // No toast and a toast without a title both give an empty string. A test that needs the toast
    // to be gone therefore asks recordToast() itself.
    QString toastTitle() const
    {
        LoadingView* toast = chat->voiceInput()->recordToast();
        return toast && toast->titleLabel() ? toast->titleLabel()->text() : QString();
    }
    QString toastDetails() const
    {
        LoadingView* toast = chat->voiceInput()->recordToast();
        return toast && toast->detailsLabel() ? toast->detailsLabel()->text() : QString();
    }
    // Holds the record button for `ms` after its start, then lifts the finger on it.
    void hold(qint64 ms)
    {
        chat->voiceInput()->onBtnRecordingTouchDown();
        // Recording does not start within the touch itself; a short step of the clock lets it
        // begin, and the assertion after it confirms that it did.
        advance(20);
        ASSERT_TRUE(chat->voiceInput()->isRecording());
        advance(ms);
        chat->voiceInput()->onBtnRecordingTouchupInside();
        advance(20);
    }
    QStringList recordings() const
    {
        // Looks at the recordings folder on disk, not at the chat's records, so leftovers of
        // cancelled or short recordings show up too.
        return QDir(LuvoAudioManager::recordingsFolder()).entryList({"*.wav"}, QDir::Files);
    }
    // The echoes of own messages of one kind.
    QList<LuvoXMPPMessageObjectPtr> echoed(uint type) const
    {
        // The type is the number in the message body's msgtype: in these tests 22 is a picture, 23
        // a voice and 24 a GIF. The recorder keeps earlier echoes, so counts grow through a test.
        QList<LuvoXMPPMessageObjectPtr> out;
        for (const auto& m : echoes.messages)
            if (m->msgType() == type && m->userId == kMe)
                out << m;
        return out;
    }
    // What the chat's stack presents.
    ViewController* presented() const
    {
        // Inside a navigation stack the picker is presented by the navigation controller; without
        // one, the chat itself is asked.
        return chat->navigationController() ? chat->navigationController()->presentedViewController()
                                            : chat->presentedViewController();
    }
    // Counts the requests that reached the storage's upload path so far. It is a running total, so
    // an unchanged number proves that nothing was uploaded again.
    int storageUploads() { return int(dev->server().requestsForPath("/upload").size()); }
    // The GIF records shown, own or the others'.
    std::vector<std::shared_ptr<JyGifRecord>> gifs(bool mine) const
    {
        std::vector<std::shared_ptr<JyGifRecord>> out;
        // Comparing the sender test with mine serves both sides: true keeps the user's own GIFs,
        // false keeps those of the others.
        for (const JyChatRecordPtr& r : chat->chattingView()->allRecords())
            if (r->kind() == JyBaseChatRecord::Kind::Gif && (r->userId() == kMe) == mine)
                out.push_back(std::static_pointer_cast<JyGifRecord>(r));
        return out;
    }
    // Pack 7's GIF "鼓掌" as a downloaded pack holds it: its file in the pack's folder, its address
    // under the pack service's pictures.
    void downloadedPackGif(const QString& sourceFile, std::shared_ptr<LuvoEmojObject>& emoj)
    {
        // A fatal assertion needs a function that returns void, so the finished object goes out
        // through emoj, and the caller wraps the call to stop when an assertion here fails.
        const QString folder = LuvoEmojManager::pathForEmojFolder(7);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString local = folder + QStringLiteral("/e1.gif");
        // QFile::copy refuses to overwrite, so a file left from an earlier run has to go first or
        // the assertion below would fail.
        QFile::remove(local);
        ASSERT_TRUE(QFile::copy(sourceFile, local));
        emoj = std::make_shared<LuvoEmojObject>();
        emoj->facePackId = 7;
        emoj->emojName = QStringLiteral("鼓掌");
        emoj->emojGif = QStringLiteral("e1.gif");
        // The two addresses differ on purpose: the local file is what the sender's screen shows,
        // the server address is what the message must carry to the others.
        emoj->emojGifLocalPath = local;
        emoj->emojGifServerPath = devUrl("/emoticons/pic/7/e1.gif");
    }
    // The peer sends pack 9's GIF "挥手", 64 x 64, from `address` into the group.
    void peerSendsGif(PeerClient& peer, const QString& address)
    {
        const QString body = QStringLiteral("<msgtype>24</msgtype><facePackId>9</facePackId><gifName>挥手</gifName>"
                                            "<originalurl>%1</originalurl><width>64</width><height>64</height>"
                                            "<msgid>P-GIF</msgid>")
                                 .arg(address);
        // The inner tags are escaped, so they travel as the text of the body element and not as
        // XML elements of the stanza itself.
        peer.send(QStringLiteral("<message type=\"groupchat\" to=\"%1@muc.%2\"><body>%3</body></message>")
                      .arg(kGroup)
                      .arg(ScopedXmppServer::kDomain)
                      .arg(body.toHtmlEscaped()));
    }
    // The GIF cells of `table` once `count` of them show a GIF.
    std::vector<JyGifChatCell*> shownGifCells(JyChatView* table, size_t count)
    {
        std::vector<JyGifChatCell*> shown;
        waitFor([&] {
            // The list is rebuilt at each poll, because cells may change while GIFs load; without
            // clearing, one cell would be counted several times. The count must match exactly and
            // covers visible cells only.
            shown.clear();
            for (TableViewCell* cell : table->visibleCells())
                if (auto* gif = qobject_cast<JyGifChatCell*>(cell); gif && gif->gifView()->isGif())
                    shown.push_back(gif);
            return shown.size() == count;
        });
        return shown;
    }
    // The cell's GIF view has a frame and draws it over much of its area (the round faces leave the
    // corners to the background).
    static void expectFrameDrawn(JyGifChatCell* cell)
    {
        const ImagePtr frame = cell->gifView()->currentImage();
        ASSERT_NE(frame, nullptr);
        EXPECT_FALSE(frame->size().isEmpty());
        const QImage drawn = cell->gifView()->grab().toImage();
        // The corner pixel serves as the background colour, which works as long as the GIF leaves
        // that corner empty.
        const QRgb background = drawn.pixel(0, 0);
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                inked += drawn.pixel(x, y) != background;
        // A quarter of the area must differ from the background: for a view of 64 x 64 that is
        // more than 1024 of 4096 pixels. A blank view counts 0 and fails.
        EXPECT_GT(inked, drawn.width() * drawn.height() / 4) << "the GIF's view draws its frame";
    }

    std::unique_ptr<ScopedSetting> mediaHosts_;
    LuvoGroupChatViewController* chat = nullptr;
    EventRecorder echoes;
};

TEST_F(ChatMediaTest, AHoldUnderASecondSendsNothingAndOneOfASecondAndAHalfSendsOneSecond)
{
    chat->onBtnVoice();
    chat->voiceInput()->onBtnRecordingTouchDown();
    // Read before the clock moves, so this is the toast between the touch and the start of
    // recording; 20 ms later it shows the running time.
    EXPECT_EQ(toastTitle(), "正在加载...");
    advance(20);
    EXPECT_EQ(toastTitle(), "0:00");
    EXPECT_EQ(toastDetails(), "手指上划，取消发送");
    // Together with the first 20 ms the finger is down for 500 ms, half of the shortest recording
    // that is sent.
    advance(480);
    chat->voiceInput()->onBtnRecordingTouchupInside();
    advance(20);
    EXPECT_EQ(toastTitle(), "说话时间太短，请重试");
    advance(1500);
    EXPECT_EQ(chat->voiceInput()->recordToast(), nullptr);
    EXPECT_TRUE(voices().empty());
    EXPECT_TRUE(recordings().isEmpty()) << "the short recording is deleted";

    // Parts of a second are dropped, not rounded up: a hold of about 1.5 s is announced with a
    // duration of 1.
    hold(1500);
    ASSERT_EQ(voices().size(), 1u);
    const auto voice = voices().front();
    waitFor([&] { return echoed(23).size() == 1; });
    EXPECT_EQ(echoed(23).front()->duration(), 1);
    // The echoed address must be the one kept in the record, as the filed copy below is looked up
    // by that address.
    EXPECT_EQ(echoed(23).front()->audioUrl(), voice->strRemoteUrl);
    waitFor([&] { return voice->eStatus() == JyChatStatusSent; });
    // The recording is filed under the address it went to (the voice copies share its folder), so
    // it plays without a download, and nothing else of it stays.
    const QString filed = LuvoVoiceFetcher::voicePathForUrl(voice->strRemoteUrl);
    EXPECT_TRUE(QFileInfo::exists(filed));
    // Comparing the whole folder listing, not just the file's existence, also proves that the
    // original recording did not stay beside the filed copy.
    EXPECT_EQ(recordings(), QStringList{QFileInfo(filed).fileName()});
}

TEST_F(ChatMediaTest, ARecordingCountsDownItsLastFiveSecondsAndStopsAndSendsAtTwoMinutes)
{
    chat->onBtnVoice();
    chat->voiceInput()->onBtnRecordingTouchDown();
    advance(20);
    // 114 s read as 1:54. One more second leaves 5 of the 120, where the countdown replaces the
    // running time; four more leave 1, and the last one reaches the limit.
    advance(114'000);
    EXPECT_EQ(toastTitle(), "1:54");
    advance(1'000);
    EXPECT_EQ(toastTitle(), "录音倒计时5秒");
    screenshot("groupchat", "countdown");
    advance(4'000);
    EXPECT_EQ(toastTitle(), "录音倒计时1秒");
    advance(1'000);
    // No touch-up is called in this test: the time limit alone ends the recording and sends it,
    // with the full 120 s as its duration.
    EXPECT_FALSE(chat->voiceInput()->isRecording());
    EXPECT_EQ(toastTitle(), "录音超时");
    ASSERT_EQ(voices().size(), 1u);
    EXPECT_EQ(voices().front()->duration, 120);
    waitFor([&] { return echoed(23).size() == 1; });
    EXPECT_EQ(echoed(23).front()->duration(), 120);
}

TEST_F(ChatMediaTest, SlidingOffWarnsLiftingThereOrLeavingTheAppDeletesAndNothingElseWorksMeanwhile)
{
    chat->onBtnVoice();
    chat->voiceInput()->onBtnRecordingTouchDown();
    // Just over two seconds is long enough to be sent, so the missing voice at the end is due to
    // the cancelling and not to a hold that was too short.
    advance(2'020);
    chat->voiceInput()->onBtnRecordingDragExit();
    EXPECT_EQ(chat->recordButton()->currentTitle(), "松开取消");
    EXPECT_EQ(toastDetails(), "松开手指，取消发送");
    chat->onBtnSendMore();
    chat->onBackButtonTaped(nullptr);
    EXPECT_EQ(chat->eViewStatus(), GroupChatViewNormal) << "the input bar ignores its buttons while recording";
    // The finger is lifted while it is off the button, which cancels. Lifting it on the button
    // goes through onBtnRecordingTouchupInside and sends.
    chat->voiceInput()->onBtnRecordingTouchupOutside();
    advance(10);
    EXPECT_FALSE(chat->voiceInput()->isRecording());
    EXPECT_EQ(chat->recordButton()->currentTitle(), "按住说话");

    chat->voiceInput()->onBtnRecordingTouchDown();
    advance(2'020);
    NotificationCenter::defaultCenter().post(QLatin1String(kApplicationResignActive));
    // Checked without moving the clock: leaving the app must end the recording and remove its
    // toast within the notification itself.
    EXPECT_FALSE(chat->voiceInput()->isRecording());
    EXPECT_EQ(chat->voiceInput()->recordToast(), nullptr);
    ASSERT_TRUE(runUntilIdle()); // a conversion would be on the global queue
    // These two checks cover both recordings of the test, the one cancelled by sliding off and the
    // one ended by leaving the app.
    EXPECT_TRUE(voices().empty());
    EXPECT_TRUE(recordings().isEmpty());
}

TEST_F(ChatMediaTest, PicturesAreSentAtMostTenEightyWideWithTheirThumbnailSize)
{
    const struct {
        QSize picked;
        QSize sent;
        QSizeF shown;
    } cases[] = {{{4000, 3000}, {1080, 810}, {120, 90}}, {{100, 50}, {100, 50}, {68, 58}}};
    // 4000 x 3000 is scaled by 1080 / 4000 = 0.27, which gives 1080 x 810. 100 x 50 is narrower
    // than the limit and is sent as it is, yet it is shown at 68 x 58, so the thumbnail's size is
    // not always a plain scaling of the picture.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picked.width());
        QImage bitmap(c.picked, QImage::Format_RGB32);
        bitmap.fill(QColor(200, 120, 40));
        chat->didFinishPickingImage(Image::create(bitmap));
        ASSERT_EQ(pictures().size(), size_t(n + 1));
        const auto picture = pictures().back();
        EXPECT_EQ(picture->contentSize(), c.shown);
        // Echoes add up over the cases, so the expected count is n + 1 and back() belongs to the
        // picture just sent.
        waitFor([&] { return echoed(22).size() == n + 1; });
        EXPECT_EQ(echoed(22).back()->originalSize(), QSizeF(c.sent));
        waitFor([&] { return picture->eStatus() == JyChatStatusSent; });
        EXPECT_EQ(picture->percent, 1.0f);
        ++n;
    }
}

TEST_F(ChatMediaTest, TakePhotoAsksForTheCameraAndSendsWhatTheBackCameraSees)
{
    // The test does without the machine's own camera, so the result does not depend on the
    // hardware. The camera object is kept here to see when its session runs.
    CaptureSession::setUsesSystemCamera(false);
    auto camera = std::make_shared<CapturePickerCamera>();
    ImagePickerController::setCamera(camera);
    struct Case {
        CaptureAuthorizationStatus access;
        bool backCamera;
        const char* refusal; // an alert's or a toast's text; nullptr: the camera picker opens
        bool sends;
    };
    // The first two cases stop before the picker opens, one by the missing permission and one by
    // the missing back camera. Restricted access opens the picker without a session, so its
    // shutter yields nothing. Only the last case sends a picture.
    const Case cases[] = {
        {CaptureAuthorizationStatus::Denied, true, "请求摄像机权限", false},
        {CaptureAuthorizationStatus::Authorized, false, "Camera Not Available", false},
        {CaptureAuthorizationStatus::Restricted, true, nullptr, false}, // the picker opens; nothing is captured
        {CaptureAuthorizationStatus::Authorized, true, nullptr, true},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.access) * 10 + c.backCamera);
        CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Video, c.access);
        CameraDevice::setAvailableCameras(true, c.backCamera);
        chat->onTakeAPhoto();
        settle(500);
        auto* picker = qobject_cast<ImagePickerController*>(presented());
        if (c.refusal) {
            EXPECT_EQ(picker, nullptr);
            EXPECT_TRUE(showsText(localizedString(QString::fromUtf8(c.refusal))));
            // A refusal may be an alert, which needs a tap, or a toast, which goes by itself. The
            // wait after it keeps one case's message from being found in the next.
            if (topAlert())
                tapAlertButton(0);
            settle(3000);
            continue;
        }
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->sourceType(), ImagePickerController::SourceType::Camera);
        EXPECT_EQ(camera->session() != nullptr, c.sends) << "the session runs only with access";
        if (c.sends) {
            // The stand-in camera's pictures come on the clock.
            advance(300);
            waitFor([&] { return camera->session()->picturesCaptured() > 0; });
            settle(100);
            screenshot("groupchat", "camera_picker");
        }
        // The shutter is pressed in the restricted case too: the picker must close there as well,
        // but without adding a picture.
        Touch::tap(picker->view()->findChild<Button*>("shutterButton"));
        settle(500);
        EXPECT_EQ(presented(), nullptr);
        EXPECT_EQ(camera->session(), nullptr) << "the camera stops with its picker";
        if (c.sends)
            ++sent;
        // sent rises only in cases that capture something, so a picture added by the restricted
        // case would fail here.
        ASSERT_EQ(pictures().size(), sent);
        if (c.sends) {
            waitFor([&] { return echoed(22).size() == 1; });
            EXPECT_EQ(echoed(22).front()->originalSize(), QSizeF(480, 640)) << "the camera's picture, upright";
        }
    }
    // Camera, available devices and permission are static settings that outlive the fixture, so
    // they are returned to a usable state for later tests.
    ImagePickerController::setCamera(nullptr);
    CameraDevice::setAvailableCameras(true, true);
    CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::Authorized);
}

TEST_F(ChatMediaTest, AFailedUploadFailsAtOnceAndAFinishedOneIsNotUploadedAgainOnResend)
{
    // The queued error answers the request made before the storage is reached. That is why the
    // picture fails while the count of storage uploads stays at 0.
    dev->server().queueFuncReply("10004012", luvo::devserver::Reply::error(200, 90000400, "refused"));
    QImage bitmap(64, 48, QImage::Format_RGB32);
    bitmap.fill(Qt::blue);
    chat->didFinishPickingImage(Image::create(bitmap));
    const auto refused = pictures().back();
    waitFor([&] { return refused->eStatus() == JyChatStatusFailed; });
    // The progress ends at 1.0 for a failed picture as well, so percent alone does not tell
    // success from failure.
    EXPECT_EQ(refused->percent, 1.0f);
    EXPECT_EQ(storageUploads(), 0);

    // Uploaded, but the group server cannot be told: the resend sends the stored addresses.
    manager->signOut();
    waitFor([&] { return !manager->isConnected(); });
    chat->didFinishPickingImage(Image::create(bitmap));
    const auto unsent = pictures().back();
    // The address is filled in when the storage has taken the picture, so this wait separates a
    // finished upload from the message that cannot be sent.
    waitFor([&] { return !unsent->strImageUrl.isEmpty(); });
    EXPECT_EQ(storageUploads(), 1);
    // Without a connection no echo can come; 16 s on the clock are enough for the waiting message
    // to be marked as failed.
    advance(16'000);
    ASSERT_EQ(unsent->eStatus(), JyChatStatusFailed);
    ASSERT_TRUE(login());
    chat->tryAgain(unsent);
    settle(500);
    // tryAgain only raises a sheet; the resend starts with its first ordinary button.
    tapSheetButton(chat, chat->actionSheetTryAgain()->firstOtherButtonIndex());
    waitFor([&] { return echoed(22).size() == 1; });
    // Still one upload after the resend: the record's stored address is used again, and the echo
    // below carries that same address.
    EXPECT_EQ(storageUploads(), 1);
    EXPECT_EQ(echoed(22).front()->originalUrl(), unsent->strImageUrl);
}

TEST_F(ChatMediaTest, AClosedScreenHearsNothingOfItsUploadAndSendsNothing)
{
    QImage bitmap(64, 48, QImage::Format_RGB32);
    bitmap.fill(Qt::green);
    chat->didFinishPickingImage(Image::create(bitmap));
    // A QPointer turns null when its object is destroyed, which proves that the screen is really
    // gone. The fixture's chat pointer is not cleared, so the checks below use only the server and
    // the recorder.
    QPointer<LuvoGroupChatViewController> closing(chat);
    openScreen(new ViewController); // the chat's stack goes
    settle();
    ASSERT_TRUE(closing.isNull());
    ASSERT_TRUE(runUntilIdle()); // an upload would be on the global queue
    EXPECT_EQ(storageUploads(), 0);
    EXPECT_TRUE(echoed(22).isEmpty());
}

TEST_F(ChatMediaTest, AnotherMembersPictureLoadsOnlyFromAMediaHost)
{
    // Hands the message straight to the data source, as if it had just arrived, so the result
    // depends on the address alone and no second client is needed.
    auto picture = [&](const QString& url, const QString& id) {
        auto m = std::make_shared<LuvoXMPPMessageObject>();
        m->groupId = kGroup;
        m->userId = kOther;
        m->timestamp = double(kT);
        m->setBodyStr(QStringLiteral("<body><msgtype>22</msgtype><thumburl>%1</thumburl><originalurl>%1</originalurl>"
                                     "<width>64</width><height>64</height><msgid>%2</msgid></body>")
                          .arg(url, id));
        chat->dataSource()->xmppManagerDidReceiveIncomingChatMsg(m);
    };
    picture(devUrl("/storage/seed/picture-1.png"), "P1");
    picture(QStringLiteral("http://elsewhere.example/x.png"), "P2");
    QStringList urls;
    for (const auto& r : chat->chattingView()->imageRecords())
        urls << r->strImageUrl;
    // The picture from the other host still gets its record, but with an empty address. SetUp
    // named the test's own server as the media host, so the first address is kept.
    EXPECT_EQ(urls, (QStringList{devUrl("/storage/seed/picture-1.png"), QString()}));
}

TEST_F(ChatMediaTest, AnotherMembersVoicePlaysOnATapThatFetchesItAndLosesItsUnreadMark)
{
    const QString tone = QStringLiteral("/storage/seed/voice/tone.amr");
    PeerClient peer(kOther, "token-43", server->port());
    ASSERT_TRUE(peer.login());
    peer.send(QStringLiteral("<message type=\"groupchat\" to=\"%1@muc.%2\"><body>%3</body></message>")
                  .arg(kGroup)
                  .arg(ScopedXmppServer::kDomain)
                  .arg(QStringLiteral("<msgtype>23</msgtype><duration>1</duration><audiourl>%1</audiourl>"
                                      "<msgid>V1</msgid>")
                           .arg(devUrl(tone))
                           .toHtmlEscaped()));
    std::shared_ptr<JySomeoneVoiceRecord> voice;
    // The cast finds the voice by its class, so the two stored texts are passed over. The loop
    // runs again until the message has come through the server.
    waitFor([&] {
        for (const JyChatRecordPtr& r : chat->chattingView()->allRecords())
            if (auto v = std::dynamic_pointer_cast<JySomeoneVoiceRecord>(r))
                voice = v;
        return voice != nullptr;
    });
    settle(500);
    auto* cell = window->findChild<JySomeoneVoiceChatCell*>();
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->unreadMark()->isVisible());
    EXPECT_EQ(cell->durationLabel()->text(), "1\"");
    screenshot("groupchat", "voice_unread");

    tap("bubbleButton");
    // The first tap has to download the file before it can play, so the state is awaited here,
    // while the second tap below is checked at once.
    waitFor([&] { return voice->eVoiceStatus == JyVoicePlaying; });
    EXPECT_EQ(dev->server().requestsForPath(tone).size(), 1) << "the tap fetched the voice";
    EXPECT_EQ(LuvoAudioManager::shareInstance()->getStatus(), AudioStatusPlaying);
    // The cell is looked up again and not reused from before the tap, since the list may have
    // replaced it when the record changed.
    cell = window->findChild<JySomeoneVoiceChatCell*>();
    EXPECT_FALSE(cell->unreadMark()->isVisible()) << "played once, the mark goes";
    EXPECT_TRUE(cell->waveView()->isAnimating());
    screenshot("groupchat", "voice_playing");

    // One second later the voice has ended; a second tap plays the copy without a download.
    advance(1100);
    EXPECT_EQ(voice->eVoiceStatus, JyVoiceReady);
    tap("bubbleButton");
    EXPECT_EQ(voice->eVoiceStatus, JyVoicePlaying);
    // The request count stays at 1 after the second tap, so the replay came from the local copy.
    EXPECT_EQ(dev->server().requestsForPath(tone).size(), 1);
    EXPECT_FALSE(window->findChild<JySomeoneVoiceChatCell*>()->unreadMark()->isVisible());
}

TEST_F(ChatMediaTest, APackGifGoesOutWithItsPackAndNameAndStaysInTheHistory)
{
    // A downloaded pack's GIF: its file in the pack's folder, its address under the pack service's
    // pictures, which also serves the GIF of pack 9 that only the peer has.
    const QString source = qEnvironmentVariable("LUVO_SOURCE_DIR");
    const QString good = source + QStringLiteral("/Luvo/Resources/01good.gif");
    luvo::devserver::PurchaseService purchases(accounts);
    luvo::devserver::EmoticonService packs(accounts, purchases);
    // Pack number and file name have to agree with the address built in downloadedPackGif: pack 7
    // and e1.gif give /emoticons/pic/7/e1.gif.
    packs.addPack(QJsonObject{{"facePackId", 7}}, {}, {{QStringLiteral("e1.gif"), fileBytes(good)}});
    packs.addPack(
        QJsonObject{{"facePackId", 9}}, {},
        {{QStringLiteral("wave.gif"), fileBytes(source + QStringLiteral("/devserver/seed/emoticons/1002/e4.gif"))}});
    packs.install(dev->server());
    std::shared_ptr<LuvoEmojObject> emoj;
    ASSERT_NO_FATAL_FAILURE(downloadedPackGif(good, emoj));
    const QString local = emoj->emojGifLocalPath;
    // The size is read from the file, so the echo can be compared with the real GIF and not with a
    // number written here.
    const QSizeF size = Image::imageWithContentsOfFile(local)->size();

    chat->emojPanelDidClickEmoj(nullptr, emoj);
    ASSERT_EQ(gifs(true).size(), 1u);
    const auto sent = gifs(true).front();
    EXPECT_EQ(sent->strGifUrl, local) << "shown from the pack's own copy";
    // Sent at once: the record carries its message id and waits for the echo.
    EXPECT_FALSE(sent->msgID().isEmpty());
    // Looked at before anything waits: the message has its id and has gone out, but no echo has
    // been handled yet.
    EXPECT_EQ(sent->eStatus(), JyChatStatusWaiting);
    waitFor([&] { return echoed(24).size() == 1; });
    const LuvoXMPPMessageObjectPtr echo = echoed(24).front();
    EXPECT_EQ(echo->getGifName(), "鼓掌");
    EXPECT_EQ(echo->getFacePackId(), 7);
    // The message names the server's address although the sender's record shows the local file; a
    // local path would mean nothing to the other members.
    EXPECT_EQ(echo->originalUrl(), emoj->emojGifServerPath);
    EXPECT_EQ(echo->originalSize(), size);
    waitFor([&] { return sent->eStatus() == JyChatStatusSent; });
    settle(300);
    screenshot("groupchat", "gif_sent");

    // A peer's GIF of a pack without a copy here shows from its address.
    PeerClient peer(kOther, "token-43", server->port());
    ASSERT_TRUE(peer.login());
    const QString address = devUrl("/emoticons/pic/9/wave.gif");
    peerSendsGif(peer, address);
    waitFor([&] { return gifs(false).size() == 1; });
    // With no copy of pack 9 in its folder, the record keeps the address it was sent, unlike the
    // own GIF above, which points to a file.
    EXPECT_EQ(gifs(false).front()->strGifUrl, address);
    EXPECT_EQ(gifs(false).front()->facePackId, 9);
    EXPECT_EQ(gifs(false).front()->strGifName(), "挥手");

    // Both stay: a screen opened again reads them from the history.
    auto* again = openChat();
    waitForFirstPage(again);
    int kept = 0;
    for (const JyChatRecordPtr& r : again->chattingView()->allRecords())
        kept += r->kind() == JyBaseChatRecord::Kind::Gif;
    // One own GIF and one from the peer. The second screen builds its records anew, so both must
    // have been stored and not just kept by the first screen.
    EXPECT_EQ(kept, 2);
    // Both are drawn, from the addresses the history holds.
    const std::vector<JyGifChatCell*> shown = shownGifCells(again->chattingView(), 2);
    settle(300);
    for (JyGifChatCell* cell : shown)
        ASSERT_NO_FATAL_FAILURE(expectFrameDrawn(cell));
    screenshot("groupchat", "gif_sent_and_received");
}
