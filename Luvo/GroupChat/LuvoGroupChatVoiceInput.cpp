/*
 * Turns holding a button into a voice recording and hands the finished WAV and its length to
 * onRecorded. A press starts the recorder after a short delay, and a one-second timer then keeps
 * the toast current and enforces the time limit. Letting go on the button finishes the recording;
 * letting go outside it, a cancelled touch or the app resigning active throws it away.
 * recordingTimer_ doubles as the mark that a recording is running, so the release and cancel
 * handlers test it before ending anything. Both endings reset it and go through endRecordingUi,
 * which gives the button and the table back.
 */
#include "Luvo/GroupChat/LuvoGroupChatVoiceInput.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"

#include "platform/clock.h"
#include "platform/media/capture_authorization.h"
#include "platform/notification_center.h"
#include "platform/string_table.h"

#include <QFile>

#include <algorithm>

LuvoGroupChatVoiceInput::LuvoGroupChatVoiceInput(LuvoBaseViewController* screen, JyChatView* table,
                                                 LuvoRecordButton* button)
    : QObject(screen), screen_(screen), chattingView_(table), btnRecording_(button)
{
    // The handlers hold a bare pointer to this object, so the button must not call them once it
    // has gone.
    button->onTouchDown = [this] { onBtnRecordingTouchDown(); };
    button->onTouchUpInside = [this] { onBtnRecordingTouchupInside(); };
    button->onTouchUpOutside = [this] { onBtnRecordingTouchupOutside(); };
    button->onDragEnter = [this] { onBtnRecordingDragEnter(); };
    button->onDragExit = [this] { onBtnRecordingDragExit(); };
    button->onTouchCancel = [this] { onBtnRecordTouchCancel(); };
}

LuvoGroupChatVoiceInput::~LuvoGroupChatVoiceInput()
{
    abort();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void LuvoGroupChatVoiceInput::abort()
{
    // Does nothing when idle. A press still in its 20 ms wait has no timer yet, so it is not
    // stopped here; startRecording asks readOnly() itself.
    if (recordingTimer_)
        recordingAbort();
}

// ---- Voice: the record button ----------------------------------------------------------------------------

void LuvoGroupChatVoiceInput::onBtnRecordingTouchDown()
{
    if (CaptureAuthorization::authorizationStatusForMediaType(CaptureMediaType::Audio) ==
        CaptureAuthorizationStatus::Denied) {
        screen_->showAlertViewWithTitle(QString(), localizedString(QStringLiteral("请求麦克风权限")), nullptr,
                                        localizedString(QStringLiteral("I Got It")));
        return;
    }
    // The toast counts as busy too: after a recording that was too short or timed out it stays for
    // 1.5 seconds, and presses in that time are ignored.
    if (recordingTimer_ || recordToast_ || readOnly())
        return;
    eFingerStatus_ = FingerOnButton;
    showRecordToastDetailWithStatus(localizedString(QStringLiteral("正在加载...")), QString(),
                                    LoadingView::kRecordingLoading);
    if (chattingView_->stopAllVoiceExcept(nullptr))
        chattingView_->reloadData();
    // Touches are off until startRecording turns them on again. The delay gives the event loop a
    // turn with the loading toast up before the recorder starts.
    setUserInteractionEnabled(screen_->view(), false);
    Clock::after(20, this, [this] { startRecording(); });
}

void LuvoGroupChatVoiceInput::startRecording()
{
    setUserInteractionEnabled(screen_->view(), true);
    if (readOnly()) {
        hideRecordToast();
        return;
    }
    LuvoAudioManager::shareInstance()->startRecord();
    showRecordToastDetailWithStatus(QStringLiteral("0:00"), localizedString(QStringLiteral("手指上划，取消发送")),
                                    LoadingView::kRecordingInputting);
    // Stays 0 until a tick reads a full second, which is how recordingFinish knows a recording
    // that was too short.
    recordingDuration_ = 0;
    recordingTimer_ = LuvoTools::startTimerWithIntervalTargetActionUserInfoRepeats(
        1.0, this, &LuvoGroupChatVoiceInput::onRecordingTimer, QVariant(), true);
    chattingView_->setIsRecording(true);
    setUserInteractionEnabled(chattingView_, false);
    btnRecording_->setTitleForState(localizedString(QStringLiteral("松开发送")));
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(kApplicationResignActive),
                                                    [this](const Notification&) { onApplicationResignActive(); });
}

void LuvoGroupChatVoiceInput::onRecordingTimer(ScheduledTimer&)
{
    // Asks the recorder for the time instead of counting ticks, because the drag handlers also
    // fire this timer out of turn.
    recordingDuration_ = int(LuvoAudioManager::shareInstance()->timeOfRecord());
    if (recordingDuration_ >= kMaxRecordSeconds) {
        recordingDuration_ = kMaxRecordSeconds;
        recordingFinish(true);
        return;
    }
    if (eFingerStatus_ == FingerNone)
        return;
    const QString detail = localizedString(eFingerStatus_ == FingerOutside ? QStringLiteral("松开手指，取消发送")
                                                                           : QStringLiteral("手指上划，取消发送"));
    // Counts up to 1:54, then down: 75 seconds show as 1:15, and from 115 on the title gives the
    // seconds left to 120, starting with 5.
    const QString title = recordingDuration_ < 115
                              ? QString::asprintf("%d:%02d", recordingDuration_ / 60, recordingDuration_ % 60)
                              : localizedString(QStringLiteral("录音倒计时%d秒"))
                                    .replace(QStringLiteral("%d"), QString::number(120 - recordingDuration_));
    updateRecordToastAndDetail(title, detail);
}

void LuvoGroupChatVoiceInput::onBtnRecordingDragExit()
{
    if (!recordingTimer_)
        return;
    btnRecording_->setTitleForState(localizedString(QStringLiteral("松开取消")));
    eFingerStatus_ = FingerOutside;
    // Fired at once so the hint changes with the finger and not up to a second later; the finger
    // state must be set before it.
    recordingTimer_->fire();
}

void LuvoGroupChatVoiceInput::onBtnRecordingDragEnter()
{
    if (!recordingTimer_)
        return;
    btnRecording_->setTitleForState(localizedString(QStringLiteral("松开发送")));
    eFingerStatus_ = FingerOnButton;
    recordingTimer_->fire();
}

void LuvoGroupChatVoiceInput::onBtnRecordingTouchupInside()
{
    setUserInteractionEnabled(screen_->view(), false);
    // As long as the wait after a press, so a quick tap still starts before it ends: pressed at 0
    // and let go at 5 ms, the start is due at 20 and this at 25. The timer can be gone by then,
    // when the time limit has ended the recording.
    Clock::after(20, this, [this] {
        setUserInteractionEnabled(screen_->view(), true);
        if (!recordingTimer_)
            return;
        eFingerStatus_ = FingerNone;
        recordingFinish(false);
    });
}

void LuvoGroupChatVoiceInput::onBtnRecordingTouchupOutside()
{
    setUserInteractionEnabled(screen_->view(), false);
    Clock::after(10, this, [this] {
        setUserInteractionEnabled(screen_->view(), true);
        if (!recordingTimer_)
            return;
        eFingerStatus_ = FingerNone;
        recordingAbort();
    });
}

void LuvoGroupChatVoiceInput::onBtnRecordTouchCancel()
{
    if (!recordingTimer_)
        return;
    eFingerStatus_ = FingerNone;
    recordingAbort();
}

void LuvoGroupChatVoiceInput::onApplicationResignActive()
{
    if (recordingTimer_)
        recordingAbort();
}

// ---- Voice: ending a recording ---------------------------------------------------------------------------

void LuvoGroupChatVoiceInput::endRecordingUi()
{
    // An abort can come from the destructor, when the button or the table may already be gone,
    // hence the tests.
    if (btnRecording_)
        btnRecording_->setTitleForState(localizedString(QStringLiteral("按住说话")));
    NotificationCenter::defaultCenter().removeObserver(this, QLatin1String(kApplicationResignActive));
    if (chattingView_)
        setUserInteractionEnabled(chattingView_, true);
}

void LuvoGroupChatVoiceInput::recordingAbort()
{
    // The recording is dropped: this form of stopRecord returns the file's path, the file is
    // deleted and onRecorded is not called.
    const QString file = LuvoAudioManager::shareInstance()->stopRecord();
    if (!file.isEmpty())
        QFile::remove(file);
    hideRecordToast();
    if (recordingTimer_)
        recordingTimer_->invalidate();
    recordingTimer_.reset();
    if (chattingView_)
        chattingView_->setIsRecording(false);
    endRecordingUi();
}

void LuvoGroupChatVoiceInput::recordingFinish(bool timeout)
{
    if (recordingTimer_)
        recordingTimer_->invalidate();
    recordingTimer_.reset();
    chattingView_->setIsRecording(false);
    endRecordingUi();
    // Let go before the first full second, for example at 0.6. The recorder is stopped half a
    // second later with touches off until then, so no new press meets the old recording.
    if (recordingDuration_ == 0) {
        showRecordToastDetailWithStatus(localizedString(QStringLiteral("Talk time is short, try again")), QString(),
                                        LoadingView::kRecordingTryAgain);
        Clock::after(1500, this, [this] { hideRecordToast(); });
        setUserInteractionEnabled(screen_->view(), false);
        Clock::after(500, this, [this] {
            setUserInteractionEnabled(screen_->view(), true);
            const QString file = LuvoAudioManager::shareInstance()->stopRecord();
            if (!file.isEmpty())
                QFile::remove(file);
        });
        return;
    }
    // Reaching the limit changes only the toast; what was recorded is still handed on below.
    if (timeout) {
        showRecordToastDetailWithStatus(localizedString(QStringLiteral("录音超时")), QString(),
                                        LoadingView::kRecordingTryAgain);
        Clock::after(1500, this, [this] { hideRecordToast(); });
    } else {
        hideRecordToast();
    }
    LuvoAudioManager* audio = LuvoAudioManager::shareInstance();
    // Read before the stop is requested and capped, as a late tick can find the recorder past the
    // limit. Fractions of a second are kept here.
    const double duration = std::min(audio->timeOfRecord(), double(kMaxRecordSeconds));
    // Sent once the file holds the last words, still on their way from the microphone; the screen
    // answers meanwhile.
    audio->stopRecord(this, [this, duration](const QString& wav) {
        if (!wav.isEmpty() && onRecorded)
            onRecorded(wav, duration);
    });
}

// ---- The recording toast -----------------------------------------------------------------------------------

void LuvoGroupChatVoiceInput::showRecordToastDetailWithStatus(const QString& title, const QString& detail, int status)
{
    hideRecordToast();
    recordToast_ = LoadingView::initWithRecordingViewWithTitleTextWithDetailsTextWithStatus(screen_->view(), title,
                                                                                            detail, status);
    recordToast_->setParent(screen_);
}

void LuvoGroupChatVoiceInput::updateRecordToastAndDetail(const QString& title, const QString& detail)
{
    if (recordToast_)
        recordToast_->updateTitleTextAndDetailsText(title, detail);
}

void LuvoGroupChatVoiceInput::hideRecordToast()
{
    if (!recordToast_)
        return;
    recordToast_->hide();
    recordToast_->deleteLater();
    // Cleared at once, because a set recordToast_ makes onBtnRecordingTouchDown refuse the next
    // press; the object itself is deleted later from the event loop.
    recordToast_ = nullptr;
}
