// The post composer: the picked picture (or film, shown at its first frame and playable in place),
// the post's text of up to 140 characters and, for a picture post, one voice clip recorded by
// holding a button, played back and cleared. The film plays in place under controls of its own
// (play and pause, a seek bar, the time). Publishing hands the result to the delegate and closes
// the screen; a film is first re-encoded into an MP4 file of its own at medium quality (H.264 and
// AAC, index first; the loading view counts the percent) and its first frame taken, upright.
// Leaving always asks first.
//
//   auto* composer = new LuvoPublishNewsViewController(picture, handover);
//   nav->pushViewController(composer, true);
//
// Record states: 0 film mode, 1 no recording, 2 recording, 3 recorded, 4 playing, 5 paused.
// Main thread only; the film export runs on the global queue.
#pragma once

#include "Luvo/Common/LoadingView.h"
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/News/LuvoFilmPreview.h"
#include "Luvo/News/LuvoPublishRecordArea.h"
#include "Luvo/News/PublishNewsManager.h"

#include "platform/clock.h"
#include "platform/uikit/text_input.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class AssetExportSession;
class Button;
class ImageView;
class Label;
class LuvoRecordButton;
class MoviePlayerController;
class Notification;
class ScheduledTimer;

class LuvoPublishNewsViewController : public LuvoBaseViewController, public TextViewDelegate {
    Q_OBJECT
public:
    enum RecordStatus { kFilm = 0, kNone = 1, kRecording = 2, kRecorded = 3, kPlaying = 4, kPaused = 5 };
    static constexpr int kMaxContent = 140;
    static constexpr qint64 kStartDelayMs = 300;
    static constexpr qint64 kMaxRecordMs = 120'000;
    static constexpr double kMinRecordSeconds = 1.0;
    static constexpr qint64 kTryAgainMs = 1000;

    // Picture mode.
    LuvoPublishNewsViewController(const ImagePtr& image, std::shared_ptr<PublishNewsViewControllerDelegate> delegate);
    // Film mode: the picked film's file.
    LuvoPublishNewsViewController(const QString& movieFile,
                                  std::shared_ptr<PublishNewsViewControllerDelegate> delegate);
    ~LuvoPublishNewsViewController() override;

    void onBtnPublishNews();
    void onBackButtonTaped(QObject* sender) override;

    // The record button's touch events (tests drive them too).
    void onRecordBtnTouchDown();
    void onRecordBtnTouchUpInside();
    void onRecordBtnTouchUpOutside();
    void onRecordBtnTouchDragOutside();
    void onRecordBtnTouchDragEnter();
    void onRecordBtnTouchDragExit();
    void onRecordBtnTouchCancel();
    void onRecordBottomBtnTouchUpInside();

    // TextViewDelegate
    bool textViewShouldChangeTextInRangeReplacementText(TextView* textView, TextRange range,
                                                        const QString& text) override;
    void textViewDidChange(TextView* textView) override;

    // What the screen shows (tests).
    int recordStatus() const { return eRecordStatus_; }
    QString recordFilePath() const { return recordFilePath_; }
    double recordTime() const { return recordTime_; }
    LoadingView* recordingView() const { return recordingView_; }
    LuvoNoticeView* noticeView() const { return noticeView_; }
    TextView* textView() const { return txvContent_; }
    Label* counterLabel() const { return currentInputNumLabel_; }
    LuvoRecordButton* recordButton() const { return recordArea_ ? recordArea_->recordButton() : nullptr; }
    Button* recordBottomButton() const { return recordArea_ ? recordArea_->bottomButton() : nullptr; }
    // Film mode: the MP4 file this composer exports to (its own, in the caches).
    QString mp4Path() const { return strMP4URL_; }
    // Film mode: the preview's player and controls, and the export's last percent (-1 before).
    MoviePlayerController* moviePlayer() const;
    LuvoFilmPreview* filmPreview() const { return filmPreview_; }
    // Film mode: the picture under the preview (the film's first frame once it has been read).
    ImageView* photoImageView() const { return photoImageView_; }
    int exportProgress() const { return exportProgress_; }

    // The length text of a recording: 12 s as 12", 65 s as 1'5".
    static QString getTimeString(double seconds);
    // The text cut to `limit` UTF-16 units without splitting a surrogate pair.
    static QString cutText(const QString& text, int limit);

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    // A touch on the screen outside the text view ends editing.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildViews();
    void isUsingMicrophone();
    void startRecord();
    // Ends the recording; one of kMinRecordSeconds or more is kept when `keep` (its file comes a
    // moment later, see recordPending_).
    void stopRecord(bool keep);
    void startPlay();
    void pausePlay();
    void stopPlay();
    void clearRecord();
    void onTimeOut();
    void startTimer();
    void stopTimer();
    void timerFireMethod(ScheduledTimer& timer);
    void showRecordingViewWithStatus(const QString& title, int status);
    void hideRecordingView();
    void settingRecordBtnNormal();
    void settingRecordBtnStart();
    void settingRecordBtnPause();
    void onRecordNotificationReceived(const Notification& notification);
    void onRecorderRecording();
    bool fingerOnRecordButton() const;
    void stopPlayingForPublish();
    void keyboardWillShow(const Notification& notification);
    void keyboardWillHide(const Notification& notification);
    void initVideoPlayer();
    void pauseVideo();
    void convertMOV2MP4();
    void onExportProgress(int percent);
    void onExportEnded(int status);
    // The export's length (negative when it failed) and first frame, read off the main thread.
    void onConvertFinished(double duration, const QImage& first);
    void hideNoticeView();
    void publishAndClose(const PublishNewsResult& result, bool isVideo);
    QString contentOr(const char* fallbackKey) const;

    ImageView* photoImageView_ = nullptr;
    LuvoPublishRecordArea* recordArea_ = nullptr; // the box, both record buttons and the divider
    TextView* txvContent_ = nullptr;
    Label* currentInputNumLabel_ = nullptr;
    Label* placeholder_ = nullptr;
    QPointer<LuvoFilmPreview> filmPreview_; // film mode

    int eRecordStatus_ = kNone;
    QString recordFilePath_;
    double recordTime_ = 0;
    bool recordPending_ = false;                     // a kept recording's file is still waiting for its last words
    int recordStops_ = 0;                            // a file that comes after a later stop or a clear is not ours
    std::vector<std::function<void()>> afterRecord_; // asked for while it waited
    QPointer<LuvoNoticeView> noticeView_;
    QPointer<LoadingView> recordingView_;
    std::unique_ptr<ScheduledTimer> timer_;
    float time_ = 0;
    bool isHideRecordViewTimeText_ = false;
    TaskHandle pendingStart_;
    TaskHandle pendingTimeOut_;

    ImagePtr image_;
    bool isVideo_ = false;
    QString movURL_;
    QString strMP4URL_;
    bool exported_ = false; // the MP4 file went to the delegate
    std::shared_ptr<AssetExportSession> exportSession_;
    int exportProgress_ = -1;
    std::shared_ptr<PublishNewsViewControllerDelegate> publishDelegate_;
    qreal originalViewYPos_ = -50000;
};
