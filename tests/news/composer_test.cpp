// The post composer: the 140-character limit, holding the record button (the delayed start, too
// short, sliding off, the two-minute stop, playback), leaving, publishing a picture with or
// without its voice, and a film's export with its failures.
#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/LuvoRecordButton.h"
#include "Luvo/News/LuvoPublishNewsViewController.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "tests/news/news_fixture.h"

#include "platform/media/capture_authorization.h"
#include "platform/uikit/alert_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/touch.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextCursor>

namespace {

struct Results : PublishNewsViewControllerDelegate {
    void didFinishEditingContentAndMode(const PublishNewsResult& result, bool isVideo) override
    {
        results << result;
        films << isVideo;
    }
    QList<PublishNewsResult> results;
    QList<bool> films;
};

} // namespace

class ComposerTest : public NewsTest {
protected:
    void SetUp() override
    {
        NewsTest::SetUp();
        app.window = window;
        root = openScreen(new LuvoBaseViewController);
        results = std::make_shared<Results>();
    }
    void TearDown() override
    {
        LuvoAudioManager::shareInstance()->stop();
        Keyboard::reset();
        CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Audio, CaptureAuthorizationStatus::Authorized);
        NewsTest::TearDown();
    }
    LuvoPublishNewsViewController* open(LuvoPublishNewsViewController* composer)
    {
        root->navigationController()->pushViewController(composer, false);
        settle();
        return composer;
    }
    LuvoPublishNewsViewController* openPicture()
    {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(QColor(90, 160, 200));
        return open(new LuvoPublishNewsViewController(Image::create(picture), results));
    }
    NavigationController* nav() const { return root->navigationController(); }
    QString overlayTitle(LuvoPublishNewsViewController* c) const
    {
        return c->recordingView() ? c->recordingView()->titleLabel()->text() : QString();
    }
    // Holds the button from touch-down until the recorder runs, then `ms` more.
    void record(LuvoPublishNewsViewController* c, qint64 ms)
    {
        c->onRecordBtnTouchDown();
        advance(LuvoPublishNewsViewController::kStartDelayMs);
        drainMainQueue();
        ASSERT_EQ(c->recordStatus(), LuvoPublishNewsViewController::kRecording);
        advance(ms);
        drainMainQueue();
    }

    LuvoBaseViewController* root = nullptr;
    std::shared_ptr<Results> results;
};

TEST_F(ComposerTest, TheTextStopsAt140CharactersAndACutNeverSplitsOne)
{
    auto* c = openPicture();
    TextView* text = c->textView();
    const QString han140(140, QChar(0x597D));
    const QString ascii140(140, QLatin1Char('a'));
    struct Case {
        const char* name;
        QString start;
        int cursor;    // where typing happens
        QString typed; // empty: one deletion
        QString expected;
        QString counter;
    };
    const Case cases[] = {
        {"typing at 140 is refused", han140, 140, "x", han140, "140"},
        {"a deletion is always taken", han140, 140, {}, han140.left(139), "139"},
        {"an earlier insertion is cut back", han140, 0, "x", "x" + han140.left(139), "140"},
        {"141 ASCII letters stay", ascii140, 10, "b", ascii140.left(10) + "b" + ascii140.mid(10), "141"},
        {"a cut keeps characters whole", QString(139, QChar(0x597D)), 139, QString::fromUtf8("😀"),
         QString(139, QChar(0x597D)), "140"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        text->setText(k.start);
        c->textViewDidChange(text); // as if typed
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(k.cursor);
        text->setTextCursor(cursor);
        if (k.typed.isEmpty())
            text->deleteBackward();
        else
            text->insertText(k.typed);
        EXPECT_EQ(text->text(), k.expected);
        EXPECT_EQ(c->counterLabel()->text(), k.counter);
    }

    // While a Chinese input method composes, nothing is cut; the cut comes with the commit.
    Keyboard::setPrimaryLanguage(QStringLiteral("zh-Hans"));
    text->setText(han140);
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(0);
    text->setTextCursor(cursor);
    text->setMarkedText(QStringLiteral("ni"));
    EXPECT_EQ(text->text().size(), 142);
    text->unmarkText();
    EXPECT_EQ(text->text(), QStringLiteral("ni") + han140.left(138));
}

TEST_F(ComposerTest, ATouchBesideTheTextEndsEditingAndTheKeyboardGoes)
{
    auto* c = openPicture();
    const qreal restingY = viewFrame(c->view()).y();
    const auto inWindow = [this](QWidget* view, const QPointF& point) {
        return QPointF(view->mapTo(window, point.toPoint()));
    };
    struct Case {
        const char* name;
        QPointF point; // in the screen's view
    };
    const Case cases[] = {
        {"on the picture", viewFrame(c->photoImageView()).center()},
        {"on the white between the picture and the text box", QPointF(160, 215)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tap(QStringLiteral("newsText"));
        settle();
        ASSERT_TRUE(Keyboard::isVisible());
        ASSERT_EQ(Keyboard::firstResponder(), c->textView());
        EXPECT_LT(viewFrame(c->view()).y(), restingY); // lifted over the keyboard
        // A touch on the text view itself keeps editing.
        tap(QStringLiteral("newsText"));
        settle();
        EXPECT_TRUE(Keyboard::isVisible());
        screenshot("news", "composer_editing");

        tap(inWindow(c->view(), k.point));
        settle();
        EXPECT_FALSE(Keyboard::isVisible());
        EXPECT_EQ(Keyboard::firstResponder(), nullptr);
        EXPECT_EQ(viewFrame(c->view()).y(), restingY);
    }
    screenshot("news", "composer_editing_ended");
}

TEST_F(ComposerTest, AHeldButtonRecordsOnlyAfterItsDelayAndOnlyClipsOfASecondOrMore)
{
    auto* c = openPicture();
    // Lifted within 0.3 s, inside or outside: the recorder never starts.
    for (bool inside : {true, false}) {
        c->onRecordBtnTouchDown();
        EXPECT_EQ(overlayTitle(c), QStringLiteral("正在加载..."));
        advance(LuvoPublishNewsViewController::kStartDelayMs - 1);
        inside ? c->onRecordBtnTouchUpInside() : c->onRecordBtnTouchUpOutside();
        advance(5000);
        drainMainQueue();
        EXPECT_EQ(c->recordStatus(), LuvoPublishNewsViewController::kNone);
        EXPECT_EQ(c->recordingView(), nullptr);
        EXPECT_NE(LuvoAudioManager::shareInstance()->getStatus(), AudioStatusRecording);
    }

    // Under a second: refused, the button resting for a second.
    record(c, 900);
    EXPECT_EQ(c->recordBottomButton()->currentTitle(), QStringLiteral("松开结束"));
    c->onRecordBtnTouchUpInside();
    EXPECT_EQ(overlayTitle(c), QStringLiteral("说话时间太短，请重试"));
    EXPECT_FALSE(c->recordButton()->isEnabled());
    EXPECT_TRUE(c->recordFilePath().isNull());
    EXPECT_EQ(c->recordStatus(), LuvoPublishNewsViewController::kNone);
    advance(LuvoPublishNewsViewController::kTryAgainMs);
    EXPECT_EQ(c->recordingView(), nullptr);
    EXPECT_TRUE(c->recordButton()->isEnabled());

    // Sliding off warns; lifting there drops the recording.
    record(c, 2000);
    EXPECT_EQ(overlayTitle(c), QStringLiteral("0:02"));
    screenshot("news", "recording_overlay");
    c->onRecordBtnTouchDragExit();
    c->onRecordBtnTouchDragOutside();
    EXPECT_EQ(overlayTitle(c), QStringLiteral("手指滑开，取消录音"));
    advance(1000);
    EXPECT_EQ(overlayTitle(c), QStringLiteral("手指滑开，取消录音"));
    c->onRecordBtnTouchUpOutside();
    EXPECT_EQ(c->recordStatus(), LuvoPublishNewsViewController::kNone);
    EXPECT_TRUE(c->recordFilePath().isNull());
}

// The finger on the screen's own buttons: held, the record button starts the recorder after its
// delay and lifted keeps a clip of a second or more; the button under it clears that clip.
TEST_F(ComposerTest, TheFingerOnTheRecordButtonsRecordsAndClears)
{
    auto* c = openPicture();
    QWidget* button = c->recordButton();
    const QPointF centre = viewBounds(button).center();
    const auto finger = [button, centre](QEvent::Type type) {
        QMouseEvent event(type, centre, button->mapToGlobal(centre), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &event);
    };
    finger(QEvent::MouseButtonPress);
    EXPECT_EQ(overlayTitle(c), QStringLiteral("正在加载..."));
    advance(LuvoPublishNewsViewController::kStartDelayMs);
    drainMainQueue();
    ASSERT_EQ(c->recordStatus(), LuvoPublishNewsViewController::kRecording);
    EXPECT_EQ(c->recordBottomButton()->currentTitle(), QStringLiteral("松开结束"));
    advance(2000);
    drainMainQueue();
    finger(QEvent::MouseButtonRelease);
    EXPECT_EQ(c->recordStatus(), LuvoPublishNewsViewController::kRecorded);
    EXPECT_EQ(c->recordButton()->currentTitle(), QStringLiteral("2\""));
    const QString wav = c->recordFilePath();
    EXPECT_TRUE(QFileInfo::exists(wav));

    Touch::tap(c->recordBottomButton());
    EXPECT_EQ(c->recordStatus(), LuvoPublishNewsViewController::kNone);
    EXPECT_FALSE(QFileInfo::exists(wav));
    EXPECT_EQ(c->recordBottomButton()->currentTitle(), QStringLiteral("按住说话"));
    EXPECT_FALSE(c->recordBottomButton()->isEnabled());
}

TEST_F(ComposerTest, TwoMinutesStopTheRecordingUnderTheFingerAndTheNextLiftPlaysIt)
{
    auto* c = openPicture();
    record(c, LuvoPublishNewsViewController::kMaxRecordMs);
    EXPECT_EQ(c->recordStatus(), LuvoPublishNewsViewController::kRecorded);
    EXPECT_EQ(c->recordButton()->currentTitle(), QStringLiteral("2'0\""));
    EXPECT_EQ(c->recordBottomButton()->currentTitle(), QStringLiteral("清除录音"));
    const QString wav = c->recordFilePath();
    EXPECT_TRUE(QFileInfo::exists(wav));
    c->textView()->setText(QStringLiteral("听听海浪"));
    c->textViewDidChange(c->textView()); // as if typed
    screenshot("news", "composer_with_recording");

    // The recording is decoded off the main queue, and plays once it is.
    c->onRecordBtnTouchUpInside();
    waitFor([&] { return c->recordStatus() == LuvoPublishNewsViewController::kPlaying; });
    EXPECT_EQ(c->recordStatus(), LuvoPublishNewsViewController::kPlaying);
    c->onRecordBtnTouchUpInside();
    drainMainQueue();
    EXPECT_EQ(c->recordStatus(), LuvoPublishNewsViewController::kRecorded);

    // Publishing while it plays stops it; the voice goes as AMR, the WAV file goes.
    c->onRecordBtnTouchUpInside();
    waitFor([&] { return c->recordStatus() == LuvoPublishNewsViewController::kPlaying; });
    c->onBtnPublishNews();
    settle();
    ASSERT_EQ(results->results.size(), 1);
    const PublishNewsResult& r = results->results.first();
    EXPECT_FALSE(results->films.first());
    EXPECT_EQ(r.content, QStringLiteral("听听海浪"));
    EXPECT_TRUE(r.audio.endsWith(".amr"));
    EXPECT_TRUE(QFileInfo::exists(r.audio));
    EXPECT_NEAR(r.duration, 120, 0.5);
    EXPECT_FALSE(QFileInfo::exists(wav));
    EXPECT_EQ(nav()->topViewController(), root);
}

TEST_F(ComposerTest, LeavingAlwaysAsksAndCancelKeepsTheRecording)
{
    auto* c = openPicture();
    record(c, 3000);
    c->onRecordBtnTouchUpInside();
    const QString wav = c->recordFilePath();
    c->onBackButtonTaped(nullptr);
    ASSERT_NE(c->noticeView(), nullptr);
    EXPECT_TRUE(showsText(QStringLiteral("确定放弃这次发布吗？")));
    screenshot("news", "leave_confirmation");
    c->noticeView()->cancelButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(c->noticeView(), nullptr);
    EXPECT_EQ(nav()->topViewController(), c);
    EXPECT_TRUE(QFileInfo::exists(wav));

    c->onBackButtonTaped(nullptr);
    c->noticeView()->confirmButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(nav()->topViewController(), root);
    EXPECT_FALSE(QFileInfo::exists(wav));
    EXPECT_TRUE(results->results.isEmpty());

    // An untouched screen asks too.
    auto* fresh = openPicture();
    fresh->onBackButtonTaped(nullptr);
    EXPECT_NE(fresh->noticeView(), nullptr);
}

TEST_F(ComposerTest, APictureWithoutTextOrVoiceGoesWithTheDefaultTextAndAFailedConversionStays)
{
    auto* c = openPicture();
    c->onBtnPublishNews();
    settle();
    ASSERT_EQ(results->results.size(), 1);
    EXPECT_EQ(results->results.first().content, QStringLiteral("我发布了一张照片"));
    EXPECT_TRUE(results->results.first().audio.isEmpty());

    // A recording that will not convert keeps the screen and the recording.
    auto* broken = openPicture();
    record(broken, 2000);
    broken->onRecordBtnTouchUpInside();
    QFile wav(broken->recordFilePath());
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly | QIODevice::Truncate));
    wav.write("not a wave file");
    wav.close();
    broken->onBtnPublishNews();
    EXPECT_TRUE(showsText(QStringLiteral("语音转换失败")));
    EXPECT_EQ(results->results.size(), 1);
    EXPECT_EQ(nav()->topViewController(), broken);
    EXPECT_TRUE(broken->navigationItem()->rightBarButtonItem()->isEnabled());

    // Microphone denied: the alert on touch-down, nothing else.
    CaptureAuthorization::setAuthorizationStatus(CaptureMediaType::Audio, CaptureAuthorizationStatus::Denied);
    auto* silent = openPicture();
    silent->onRecordBtnTouchDown();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->message(), QStringLiteral("请求麦克风权限"));
    advance(1000);
    EXPECT_EQ(silent->recordStatus(), LuvoPublishNewsViewController::kNone);
    tapAlertButton(0);
}
