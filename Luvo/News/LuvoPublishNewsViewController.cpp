/*
 * Runs the post composer as a state machine over eRecordStatus_, fed by the record button's
 * touches, by delayed tasks and by the audio manager's status notifications. A touch only asks for
 * recording or playback; the state moves to kRecording or kPlaying when the matching notification
 * arrives. A kept recording's file comes later through a callback, and playing or publishing asked
 * for before then waits in afterRecord_. Publishing builds a PublishNewsResult, hands it to the
 * delegate once and closes the screen, while film mode takes its own path through convertMOV2MP4.
 * clearRecord is the one way back to an empty recorder and also deletes the WAV file.
 */
#include "Luvo/News/LuvoPublishNewsViewController.h"

#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/LuvoRecordButton.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/CommonTools/StringAdditions.h"
#include "Luvo/RoomBottomBar/libamr/AmrFileCodec.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"

#include "platform/dispatch.h"
#include "platform/media/capture_authorization.h"
#include "platform/mediaexport/asset_export_session.h"
#include "platform/movie/movie_player.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/sandbox.h"
#include "platform/string_table.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cmath>
#include <utility>

namespace {

constexpr qreal kPlaceholderFontSize = 13;
constexpr QRectF kCurrentInputNumLabelFrame(250, 318, 54, 18);
const QColor kCurrentInputNumLabelText(160, 160, 160);
constexpr qreal kCurrentInputNumLabelFontSize = 12;

// In picture mode the text view and the counter lie inside the record area's box (10 to 310
// across, 220 to 340 down) and share a right edge: 108 + 196 = 250 + 54 = 304. Move them together.
constexpr QRectF kPhotoFrame(10, 10, 300, 200);
constexpr QRectF kRecordAreaFrame(10, 220, 300, 120);
constexpr QRectF kTextFrame(108, 224, 196, 96);

// A film's export of its own in the caches, so that two posts waiting for their uploads never
// share (or delete) one file.
QString freshMp4Path()
{
    // Only a name is made here, not the file. mkpath also succeeds when the folder already exists,
    // and the Id128 form is 32 hex digits without braces or dashes.
    const QString folder = Sandbox::cachesPath() + QStringLiteral("/newsVideo");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".mp4");
}

// Swaps only the last suffix and stays in the same folder: "a/b.c.wav" with "amr" gives
// "a/b.c.amr".
QString withExtension(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + extension;
}

} // namespace

LuvoPublishNewsViewController::LuvoPublishNewsViewController(
    const ImagePtr& image, std::shared_ptr<PublishNewsViewControllerDelegate> delegate)
    : image_(image), publishDelegate_(std::move(delegate))
{}

// Starting in kFilm keeps the recording touches without effect, since none of their handlers acts
// on that state.
LuvoPublishNewsViewController::LuvoPublishNewsViewController(
    const QString& movieFile, std::shared_ptr<PublishNewsViewControllerDelegate> delegate)
    : eRecordStatus_(kFilm),
      isVideo_(true),
      movURL_(movieFile),
      strMP4URL_(freshMp4Path()),
      publishDelegate_(std::move(delegate))
{}

LuvoPublishNewsViewController::~LuvoPublishNewsViewController()
{
    // The observers capture this as a bare pointer, so they have to go before the object does.
    NotificationCenter::defaultCenter().removeObserver(this);
    pendingStart_.cancel();
    pendingTimeOut_.cancel();
    if (exportSession_)
        exportSession_->cancel(); // it removes its file at its end
    // An export nobody took is ours to remove.
    if (isVideo_ && !exported_)
        QFile::remove(strMP4URL_);
}

// Fractions are dropped, and 60 itself still counts as seconds: 60.9 gives 60", 61 gives 1'1" and
// 120 gives 2'0".
QString LuvoPublishNewsViewController::getTimeString(double seconds)
{
    const int whole = int(seconds);
    if (whole <= 60)
        return QStringLiteral("%1\"").arg(whole);
    return QStringLiteral("%1'%2\"").arg(whole / 60).arg(whole % 60);
}

// A text longer than `limit` needs a limit of at least 1, because the unit at limit - 1 is read.
// With 140, a pair starting at index 139 is dropped whole and 139 units remain.
QString LuvoPublishNewsViewController::cutText(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    // Never keep half of a character outside the basic plane.
    const int end = text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit;
    return text.left(end);
}

// buildViews comes before the observers and isUsingMicrophone, because all of them reach into the
// views it creates.
void LuvoPublishNewsViewController::viewDidLoad()
{
    LuvoBaseViewController::viewDidLoad();
    setRightBarItemAction(localizedString(QStringLiteral("Button Publish News")), [this] { onBtnPublishNews(); });
    buildViews();
    // Presses that no control of the screen takes (the picture, the white around it, the counter)
    // come up to the screen's view.
    view()->installEventFilter(this);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(kKeyboardWillShowNotification),
                       [this](const Notification& n) { keyboardWillShow(n); });
    center.addObserver(this, QLatin1String(kKeyboardWillHideNotification),
                       [this](const Notification& n) { keyboardWillHide(n); });
    center.addObserver(this, QLatin1String(kAudioPlayerStatusNotification),
                       [this](const Notification& n) { onRecordNotificationReceived(n); });
    isUsingMicrophone();
    if (isVideo_) {
        recordArea_->showFilmMode();
        const QRectF area = viewFrame(recordArea_);
        // With no voice clip in film mode, the text view takes over the record area's left, top
        // and width: from (108, 224), 196 wide, to (10, 220), 300 wide, still 96 high. The
        // placeholder follows from x = 113 to 17 and keeps its y.
        setViewFrame(txvContent_, QRectF(area.x(), area.y(), area.width(), viewFrame(txvContent_).height()));
        QRectF placeholder = viewFrame(placeholder_);
        placeholder.moveLeft(17);
        setViewFrame(placeholder_, placeholder);
        setTitle(localizedString(QStringLiteral("本地视频")));
        Clock::after(0, this, [this] { initVideoPlayer(); });
    } else {
        setTitle(localizedString(QStringLiteral("Image")));
    }
}

void LuvoPublishNewsViewController::buildViews()
{
    QWidget* root = view();
    setViewBackgroundColor(root, Qt::white);
    photoImageView_ = new ImageView(kPhotoFrame, root);
    photoImageView_->setObjectName(QStringLiteral("newsPhoto"));
    photoImageView_->setContentMode(ContentMode::ScaleAspectFit);
    photoImageView_->setImage(image_);

    // Created before the text view, placeholder and counter because later siblings are stacked on
    // top in Qt; in the other order this box would cover them.
    recordArea_ = new LuvoPublishRecordArea(kRecordAreaFrame, root);
    recordArea_->onTouchDown = [this] { onRecordBtnTouchDown(); };
    recordArea_->onTouchUpInside = [this] { onRecordBtnTouchUpInside(); };
    recordArea_->onTouchUpOutside = [this] { onRecordBtnTouchUpOutside(); };
    recordArea_->onDragEnter = [this] { onRecordBtnTouchDragEnter(); };
    recordArea_->onDragExit = [this] { onRecordBtnTouchDragExit(); };
    recordArea_->onDragOutside = [this] { onRecordBtnTouchDragOutside(); };
    recordArea_->onTouchCancel = [this] { onRecordBtnTouchCancel(); };
    recordArea_->onBottomTap = [this] { onRecordBottomBtnTouchUpInside(); };

    txvContent_ = new TextView(kTextFrame, root);
    txvContent_->setObjectName(QStringLiteral("newsText"));
    txvContent_->setDelegate(this);
    placeholder_ = new Label(QRectF(kTextFrame.x() + 5, kTextFrame.y() + 6, 180, 18), root);
    placeholder_->setText(localizedString(QStringLiteral("Publish News Place Holder")));
    placeholder_->setTextColor(LuvoPalette::kPlaceholderText);
    placeholder_->setFont(systemFontOfSize(kPlaceholderFontSize));
    // The placeholder lies over the text view, so it must let touches through for a tap on it to
    // start editing.
    setUserInteractionEnabled(placeholder_, false);
    currentInputNumLabel_ = new Label(kCurrentInputNumLabelFrame, root);
    currentInputNumLabel_->setObjectName(QStringLiteral("newsCounter"));
    currentInputNumLabel_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    currentInputNumLabel_->setTextColor(kCurrentInputNumLabelText);
    currentInputNumLabel_->setFont(systemFontOfSize(kCurrentInputNumLabelFontSize));
    currentInputNumLabel_->setText(QStringLiteral("0"));
    settingRecordBtnNormal();
}

// Stopping the timer does more than end the clock: while timer_ is empty,
// onRecordNotificationReceived ignores a report that recording has begun.
void LuvoPublishNewsViewController::viewWillDisappear(bool animated)
{
    LuvoBaseViewController::viewWillDisappear(animated);
    if (!isVideo_)
        stopTimer();
    pauseVideo();
}

// The press is only observed. The base class still decides whether the event is consumed, so other
// handling of it is unchanged.
bool LuvoPublishNewsViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view() && event->type() == QEvent::MouseButtonPress && txvContent_)
        txvContent_->resignFirstResponder();
    return LuvoBaseViewController::eventFilter(watched, event);
}

// Only an outright denial blocks the button; a permission the user has not decided on yet does
// not. The answer is kept in the record area, where the touch handlers look it up.
void LuvoPublishNewsViewController::isUsingMicrophone()
{
    const bool denied = CaptureAuthorization::authorizationStatusForMediaType(CaptureMediaType::Audio) ==
                        CaptureAuthorizationStatus::Denied;
    recordArea_->setMicrophoneDenied(denied);
}

// --- Text -------------------------------------------------------------------------------------------

bool LuvoPublishNewsViewController::textViewShouldChangeTextInRangeReplacementText(TextView*, TextRange range,
                                                                                   const QString& text)
{
    // Deletions pass even at the limit. An insertion is judged by where it starts, not by its
    // length: 50 characters pasted at 130 are let in and textViewDidChange then cuts the text to
    // 140, while typing at 140 is refused here.
    return text.isEmpty() || range.location < kMaxContent;
}

void LuvoPublishNewsViewController::textViewDidChange(TextView* textView)
{
    const QString text = textView->text();
    setViewHidden(placeholder_, !text.isEmpty());
    // While an input method composes, its marked text is no text of the post yet.
    const bool composing = textView->hasMarkedText() && Keyboard::primaryLanguage() == QLatin1String("zh-Hans");
    // text.size() counts UTF-16 units, as cutText does, so the cut is made only when it really
    // shortens the text. The result no longer meets this condition, so a further change report
    // caused by setText would not cut again.
    if (!composing && int(StringAdditions::unicodeLengthOfString(text)) > kMaxContent && text.size() > kMaxContent) {
        textView->setText(cutText(text, kMaxContent));
        currentInputNumLabel_->setText(QString::number(kMaxContent));
        return;
    }
    // Counts UTF-16 units, so a character outside the basic plane adds two.
    currentInputNumLabel_->setText(QString::number(text.size()));
}

// Lifts the whole view just enough to keep the text view clear of the keyboard. The resting
// position is saved on the first show only (anything below -5 means not saved yet); saving it
// again while the view is lifted would make keyboardWillHide restore the lifted position.
void LuvoPublishNewsViewController::keyboardWillShow(const Notification& notification)
{
    QWidget* root = view();
    if (originalViewYPos_ < -5)
        originalViewYPos_ = viewFrame(root).y();
    const QRectF keyboard = notification.userInfo.value(QLatin1String(kKeyboardFrameEndUserInfoKey)).toRectF();
    // The space left between text view and keyboard, with a margin. In picture mode, a view 504
    // high and a keyboard of 216 give 504 - 224 - 96 - 216 + 15 = -25, so the view's top goes to
    // -25. The value is set, not added, so a repeated show with the same keyboard does not lift
    // the view further.
    const qreal room = viewFrame(root).height() - viewFrame(txvContent_).y() - viewFrame(txvContent_).height() -
                       keyboard.height() + (LuvoTools::isIOS7orHigher() ? 15 : -30);
    if (room >= 0)
        return;
    const qint64 ms =
        qint64(notification.userInfo.value(QLatin1String(kKeyboardAnimationDurationUserInfoKey)).toDouble() * 1000);
    QRectF frame = viewFrame(root);
    frame.moveTop(std::trunc(room));
    ViewAnimation::animateWithDuration(ms, [root, frame] { setViewFrame(root, frame); });
}

// Without a saved position the view was never lifted by this screen and there is nothing to
// restore. The saved value is kept for the next show.
void LuvoPublishNewsViewController::keyboardWillHide(const Notification& notification)
{
    if (originalViewYPos_ < -5)
        return;
    QWidget* root = view();
    const qint64 ms =
        qint64(notification.userInfo.value(QLatin1String(kKeyboardAnimationDurationUserInfoKey)).toDouble() * 1000);
    QRectF frame = viewFrame(root);
    frame.moveTop(originalViewYPos_);
    ViewAnimation::animateWithDuration(ms, [root, frame] { setViewFrame(root, frame); });
}

// --- The record button's looks and overlay --------------------------------------------------------------

void LuvoPublishNewsViewController::settingRecordBtnNormal()
{
    recordArea_->showLook({LuvoPublishRecordLook::kNormal, QString()});
}

// Used for both kRecorded and kPaused. The label comes from recordTime_, so stopRecord must have
// set that first.
void LuvoPublishNewsViewController::settingRecordBtnStart()
{
    recordArea_->showLook({LuvoPublishRecordLook::kRecorded, getTimeString(recordTime_)});
}

void LuvoPublishNewsViewController::settingRecordBtnPause()
{
    recordArea_->showLook({LuvoPublishRecordLook::kPlaying, QString()});
}

// Does nothing while an overlay is up, so a caller that wants to change the text or status has to
// call hideRecordingView first.
void LuvoPublishNewsViewController::showRecordingViewWithStatus(const QString& title, int status)
{
    if (recordingView_)
        return;
    recordingView_ =
        LoadingView::initWithRecordingViewWithTitleTextWithDetailsTextWithStatus(view(), title, QString(), status);
    recordingView_->show();
}

// Also enables the record button again, which is what ends the short lock after a recording that
// was too short.
void LuvoPublishNewsViewController::hideRecordingView()
{
    recordArea_->setRecordEnabled(true);
    if (recordingView_)
        recordingView_->hide();
    recordingView_ = nullptr;
}

// --- Recording --------------------------------------------------------------------------------------------

void LuvoPublishNewsViewController::onRecordBtnTouchDown()
{
    // The press shows the loading overlay at once but starts the recorder only after 300 ms, so a
    // quick tap can still be called off through pendingStart_. A press in any other state is left
    // to the touch-up handler.
    if (eRecordStatus_ != kNone)
        return;
    if (recordArea_->microphoneDenied()) {
        showAlertViewWithTitle(QString(), localizedString(QStringLiteral("请求麦克风权限")), nullptr,
                               localizedString(QStringLiteral("I Got It")));
        return;
    }
    showRecordingViewWithStatus(localizedString(QStringLiteral("正在加载...")), LoadingView::kRecordingLoading);
    pendingStart_ = Clock::after(kStartDelayMs, this, [this] { startRecord(); });
}

void LuvoPublishNewsViewController::onRecordBtnTouchUpInside()
{
    if (recordArea_->microphoneDenied())
        return;
    switch (eRecordStatus_) {
    case kNone:
        // Lifted before the recorder started: nothing was recorded.
        pendingStart_.cancel();
        hideRecordingView();
        settingRecordBtnNormal();
        break;
    case kRecording:
        // Without this the 120 s limit would still fire later and stop a recording that has
        // already ended.
        pendingTimeOut_.cancel();
        stopRecord(true);
        // stopRecord has just set recordTime_, so the test must follow it. 0.8 s is rejected and
        // exactly 1.0 s is kept.
        if (recordTime_ < kMinRecordSeconds) {
            hideRecordingView();
            showRecordingViewWithStatus(localizedString(QStringLiteral("Talk time is short, try again")),
                                        LoadingView::kRecordingTryAgain);
            // Has to come after hideRecordingView, which enables the button. The lock then lasts
            // until the delayed hide 1000 ms later.
            recordArea_->setRecordEnabled(false);
            clearRecord();
            Clock::after(kTryAgainMs, this, [this] { hideRecordingView(); });
        } else {
            eRecordStatus_ = kRecorded;
            settingRecordBtnStart();
        }
        break;
    // The state does not change here; kPlaying is set when the player reports that it plays.
    case kRecorded:
    case kPaused: startPlay(); break;
    case kPlaying:
        pausePlay();
        // Set after the pause, so a paused status sent during the call is overwritten, and one
        // that comes later finds no kPlaying and is ignored.
        eRecordStatus_ = kRecorded;
        settingRecordBtnStart();
        break;
    default: break;
    }
}

// Lifting the finger outside throws the recording away. stopRecord(false) puts the file's path in
// recordFilePath_ and clearRecord then deletes that file, so their order matters.
void LuvoPublishNewsViewController::onRecordBtnTouchUpOutside()
{
    if (recordArea_->microphoneDenied())
        return;
    if (eRecordStatus_ == kNone) {
        pendingStart_.cancel();
        hideRecordingView();
        settingRecordBtnNormal();
    } else if (eRecordStatus_ == kRecording) {
        pendingTimeOut_.cancel();
        isHideRecordViewTimeText_ = false;
        stopRecord(false);
        clearRecord();
    }
}

void LuvoPublishNewsViewController::onRecordBtnTouchCancel()
{
    onRecordBtnTouchUpOutside();
}

// Swaps the running time for the cancel notice. The flag stops timerFireMethod from writing the
// time over the notice, while the recording and its clock go on in case the finger returns.
void LuvoPublishNewsViewController::onRecordBtnTouchDragOutside()
{
    if (!fingerOnRecordButton())
        return;
    hideRecordingView();
    isHideRecordViewTimeText_ = true;
    showRecordingViewWithStatus(localizedString(QStringLiteral("Fingers slip, canceled")),
                                LoadingView::kRecordingTryAgain);
}

// Puts the clock back at the time counted so far, for example 65 as 1:05, since time_ kept
// advancing behind the cancel notice.
void LuvoPublishNewsViewController::onRecordBtnTouchDragEnter()
{
    if (!fingerOnRecordButton())
        return;
    hideRecordingView();
    isHideRecordViewTimeText_ = false;
    showRecordingViewWithStatus(QString::asprintf("%01d:%02d", int(time_) / 60, int(time_) % 60),
                                LoadingView::kRecordingInputting);
}

bool LuvoPublishNewsViewController::fingerOnRecordButton() const
{
    // Only a touch that is starting or making a recording: a recorded clip's taps play it.
    return !recordArea_->microphoneDenied() && recordFilePath_.isNull() &&
           (eRecordStatus_ == kNone || eRecordStatus_ == kRecording) && recordingView_;
}

// Shows the running time just as coming back does; the drag-outside event is what puts up the
// cancel notice.
void LuvoPublishNewsViewController::onRecordBtnTouchDragExit()
{
    onRecordBtnTouchDragEnter();
}

// Ignored while the clip plays: it has to be paused or finished before it can be cleared.
void LuvoPublishNewsViewController::onRecordBottomBtnTouchUpInside()
{
    if (eRecordStatus_ == kRecorded || eRecordStatus_ == kPaused)
        clearRecord();
}

// The state stays kNone until the recorder reports back, and that report is accepted only while
// timer_ is set.
void LuvoPublishNewsViewController::startRecord()
{
    // The timer first: the recorder may report that it records before this returns.
    startTimer();
    pendingTimeOut_ = Clock::after(kMaxRecordMs, this, [this] { onTimeOut(); });
    LuvoAudioManager::shareInstance()->startRecord();
}

// Reached through the status notification. The loading overlay must be hidden first, or the one
// with the clock would not be shown.
void LuvoPublishNewsViewController::onRecorderRecording()
{
    eRecordStatus_ = kRecording;
    hideRecordingView();
    showRecordingViewWithStatus(QStringLiteral("0:00"), LoadingView::kRecordingInputting);
    recordArea_->showLook({LuvoPublishRecordLook::kRecording, QString()});
}

void LuvoPublishNewsViewController::onTimeOut()
{
    stopRecord(true);
    eRecordStatus_ = kRecorded;
    settingRecordBtnStart();
}

// Ends a recording in one of two ways. A kept one gets its file later through a callback; a
// discarded or too short one gets its path at once, so that the caller's clearRecord can delete
// it.
void LuvoPublishNewsViewController::stopRecord(bool keep)
{
    hideRecordingView();
    LuvoAudioManager* audio = LuvoAudioManager::shareInstance();
    recordTime_ = audio->timeOfRecord();
    if (keep && recordTime_ >= kMinRecordSeconds) {
        // Its file comes once it holds the last words, still on their way from the microphone; the
        // screen answers meanwhile, and a play or publish asked for then waits for it.
        recordPending_ = true;
        // This number identifies the stop. If it is 1 and clearRecord then raises the counter to
        // 2, the callback sees 1 against 2 and deletes its file instead of bringing back a cleared
        // recording.
        const int stop = ++recordStops_;
        audio->stopRecord(this, [this, stop](const QString& wav) {
            if (stop != recordStops_) { // cleared meanwhile
                QFile::remove(wav);
                return;
            }
            recordPending_ = false;
            recordFilePath_ = wav;
            // The pending flag is already down, or the actions would only queue themselves again.
            // The list is moved out before it runs because publishing ends in clearRecord, which
            // clears afterRecord_ and would pull it from under this loop.
            for (const auto& action : std::exchange(afterRecord_, {}))
                action();
        });
    } else {
        recordFilePath_ = audio->stopRecord();
    }
    stopTimer();
    time_ = 0;
}

void LuvoPublishNewsViewController::startTimer()
{
    timer_ = LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats(
        1.0, this, &LuvoPublishNewsViewController::timerFireMethod, QVariant(), true);
}

// An empty timer_ also serves as the sign that no recording has been asked for, so it is reset as
// well as invalidated.
void LuvoPublishNewsViewController::stopTimer()
{
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

// Counts whole seconds for the overlay only; the clip's real length is recordTime_, read from the
// audio manager.
void LuvoPublishNewsViewController::timerFireMethod(ScheduledTimer&)
{
    time_ += 1;
    if (!isHideRecordViewTimeText_ && recordingView_)
        recordingView_->updateTitleTextAndDetailsText(QString::asprintf("%01d:%02d", int(time_) / 60, int(time_) % 60),
                                                      QString());
}

void LuvoPublishNewsViewController::startPlay()
{
    if (recordPending_) {
        afterRecord_.push_back([this] { startPlay(); });
        return;
    }
    LuvoAudioManager::shareInstance()->play(recordFilePath_);
}

void LuvoPublishNewsViewController::pausePlay()
{
    hideRecordingView();
    LuvoAudioManager::shareInstance()->pause();
}

void LuvoPublishNewsViewController::stopPlay()
{
    LuvoAudioManager::shareInstance()->stop();
}

// Works in any state, also with nothing recorded. Playback stops before the state is set, so a
// status sent during the stop cannot leave it at kRecorded, and before the file is removed.
// Raising recordStops_ disowns a file that is still on its way.
void LuvoPublishNewsViewController::clearRecord()
{
    stopPlay();
    eRecordStatus_ = kNone;
    settingRecordBtnNormal();
    ++recordStops_;
    recordPending_ = false;
    afterRecord_.clear();
    if (!recordFilePath_.isEmpty())
        QFile::remove(recordFilePath_);
    // Assigned a null string on purpose: fingerOnRecordButton tests isNull, so an empty but
    // non-null path would disable the drag feedback for the next recording.
    recordFilePath_ = QString();
    recordTime_ = 0;
}

// The audio manager is shared, so each status is checked against the current state before it
// counts; playback reported while nothing is recorded here changes nothing.
void LuvoPublishNewsViewController::onRecordNotificationReceived(const Notification& notification)
{
    if (isVideo_)
        return;
    switch (notification.userInfo.value(QStringLiteral("status")).toInt()) {
    case AudioStatusPlaying:
        if (eRecordStatus_ == kRecorded || eRecordStatus_ == kPaused || eRecordStatus_ == kPlaying) {
            eRecordStatus_ = kPlaying;
            settingRecordBtnPause();
        }
        break;
    case AudioStatusPaused:
        if (eRecordStatus_ == kPlaying) {
            eRecordStatus_ = kPaused;
            settingRecordBtnStart();
        }
        break;
    // A clip that ends and one that cannot be decoded both return to kRecorded, from where it can
    // be played again or cleared.
    case AudioStatusFinished:
    case AudioStatusDecodeError:
        if (eRecordStatus_ == kPlaying || eRecordStatus_ == kPaused) {
            hideRecordingView();
            eRecordStatus_ = kRecorded;
            settingRecordBtnStart();
        }
        break;
    case AudioStatusRecording:
        if (timer_)
            onRecorderRecording();
        break;
    default: break;
    }
}

// --- Publishing and leaving ---------------------------------------------------------------------------------

QString LuvoPublishNewsViewController::contentOr(const char* fallbackKey) const
{
    // Only a completely empty text gets the localized fallback; spaces alone count as content.
    const QString text = txvContent_->text();
    return text.isEmpty() ? localizedString(QString::fromUtf8(fallbackKey)) : text;
}

void LuvoPublishNewsViewController::stopPlayingForPublish()
{
    if (eRecordStatus_ != kPlaying)
        return;
    hideRecordingView();
    stopPlay();
    eRecordStatus_ = kRecorded;
    settingRecordBtnStart();
}

void LuvoPublishNewsViewController::onBtnPublishNews()
{
    txvContent_->resignFirstResponder();
    // publishAndClose empties publishDelegate_, so a second press after a finished publish also
    // stops here.
    if (!LuvoTools::checkNetworkConnection() || !publishDelegate_)
        return;
    setRightBarItemEnable(false);
    if (isVideo_) {
        convertMOV2MP4();
        return;
    }
    if (recordPending_) {
        // The whole method runs again once the file is there, so its checks are repeated and the
        // conversion sees the complete recording.
        afterRecord_.push_back([this] { onBtnPublishNews(); });
        return;
    }
    stopPlayingForPublish();
    PublishNewsResult result;
    result.image = image_;
    result.content = contentOr("I published a photo");
    if (!recordFilePath_.isEmpty()) {
        const QString amr = withExtension(recordFilePath_, QStringLiteral("amr"));
        // A result of zero or less counts as failure. The encoded names are temporaries that live
        // until the call returns, so their pointers are valid throughout it. The AMR file is
        // written beside the WAV file under the same base name.
        if (convertWavToAmr(QFile::encodeName(recordFilePath_).constData(), QFile::encodeName(amr).constData(), 1,
                            16) <= 0) {
            // The recording stays, so the user can publish again or clear it.
            setRightBarItemEnable(true);
            showToastView(localizedString(QStringLiteral("语音转换失败")));
            return;
        }
        result.audio = amr;
        result.duration = recordTime_;
    }
    publishAndClose(result, false);
}

void LuvoPublishNewsViewController::publishAndClose(const PublishNewsResult& result, bool isVideo)
{
    // Moving the delegate into a local keeps it alive for the call and leaves the member null, so
    // one composer publishes at most once.
    const std::shared_ptr<PublishNewsViewControllerDelegate> delegate = std::move(publishDelegate_);
    delegate->didFinishEditingContentAndMode(result, isVideo);
    if (!isVideo)
        clearRecord(); // the WAV file; the AMR file stays for the upload
    // The base version is called directly; this class's override would ask whether to give up the
    // post.
    LuvoBaseViewController::onBackButtonTaped(nullptr);
}

// Ends editing and stops the sound and the film before asking. A further tap while the question is
// open does not open a second one.
void LuvoPublishNewsViewController::onBackButtonTaped(QObject*)
{
    txvContent_->resignFirstResponder();
    stopPlayingForPublish();
    pauseVideo();
    if (noticeView_)
        return;
    LuvoNoticeView* notice = LuvoNoticeView::loadFromNib();
    noticeView_ = notice;
    // The notice's callback may run after this screen is gone, so it holds a guarded pointer and
    // checks it first.
    QPointer<LuvoPublishNewsViewController> self(this);
    notice->setButtonClick([self](int tag) {
        if (!self)
            return;
        // Tag 1 gives the post up: the recording is deleted and the screen closes. Any other tag
        // only takes the notice away and leaves the draft as it was.
        if (tag == 1) {
            self->clearRecord();
            self->hideNoticeView();
            self->LuvoBaseViewController::onBackButtonTaped(nullptr);
            return;
        }
        self->hideNoticeView();
    });
    notice->showPlainTextNoticeView(
        view(), QString(), localizedString(QStringLiteral("Are you sure you give up this release")),
        localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("Give up")), 0, nullptr);
}

// Forgetting the notice is what lets the next back tap ask again.
void LuvoPublishNewsViewController::hideNoticeView()
{
    if (noticeView_)
        noticeView_->dismissNoticeView();
    noticeView_ = nullptr;
}
