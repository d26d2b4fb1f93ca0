// The chat screen's held voice recording: the record button's touches, the toast with its time and
// countdown (kMaxRecordSeconds at most), cancelling by sliding off the button, and the finished
// recording handed to the screen as a WAV file. Too short a recording, a time-out and leaving the
// application are told on the toast; the screen's table stops its voices and takes no touches
// while recording.
//
//   voice_ = new LuvoGroupChatVoiceInput(this, chattingView_, recordButton);
//   voice_->isReadOnly = [this] { return eViewStatus_ == GroupChatViewReadOnly; };
//   voice_->onRecorded = [this](const QString& wav, double seconds) { ... };
//
// Main thread only.
#pragma once

#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/LuvoRecordButton.h"
#include "Luvo/CommonTools/ScheduledTimer.h"
#include "Luvo/GroupChat/JyChatView.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class LuvoBaseViewController;

// Where the finger is while a voice message is recorded.
enum GroupChatFingerStatus { FingerNone = 0, FingerOnButton = 1, FingerOutside = 2 };

class LuvoGroupChatVoiceInput : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRecordSeconds = 120;

    // `screen` (the parent) shows the toast and takes no touches while a touch is handed over;
    // `table` and `button` are the screen's.
    LuvoGroupChatVoiceInput(LuvoBaseViewController* screen, JyChatView* table, LuvoRecordButton* button);
    ~LuvoGroupChatVoiceInput() override;

    // The record button's touches.
    void onBtnRecordingTouchDown();
    void onBtnRecordingTouchupInside();
    void onBtnRecordingTouchupOutside();
    void onBtnRecordingDragEnter();
    void onBtnRecordingDragExit();
    void onBtnRecordTouchCancel();
    // Ends a recording under way without sending it.
    void abort();

    bool isRecording() const { return recordingTimer_ != nullptr; }
    // A recording or its toast is on: the screen's other input waits.
    bool isBusy() const { return recordingTimer_ || recordToast_; }
    LoadingView* recordToast() const { return recordToast_; }
    int recordingDuration() const { return recordingDuration_; }
    int eFingerStatus() const { return eFingerStatus_; }

    // Whether the screen shows its group read-only (nothing is recorded then).
    std::function<bool()> isReadOnly;
    // A finished recording: the WAV file and its length in seconds, once the file holds all that was
    // said before the release (a moment after it, with a microphone of a large latency).
    std::function<void(const QString& wav, double seconds)> onRecorded;

private:
    void startRecording();
    void onRecordingTimer(ScheduledTimer& timer);
    void onApplicationResignActive();
    void endRecordingUi();
    void recordingAbort();
    void recordingFinish(bool timeout);
    void showRecordToastDetailWithStatus(const QString& title, const QString& detail, int status);
    void updateRecordToastAndDetail(const QString& title, const QString& detail);
    void hideRecordToast();
    bool readOnly() const { return isReadOnly && isReadOnly(); }

    LuvoBaseViewController* screen_;
    QPointer<JyChatView> chattingView_;
    QPointer<LuvoRecordButton> btnRecording_;
    QPointer<LoadingView> recordToast_;
    std::unique_ptr<ScheduledTimer> recordingTimer_;
    int recordingDuration_ = 0;
    int eFingerStatus_ = FingerNone;
};
