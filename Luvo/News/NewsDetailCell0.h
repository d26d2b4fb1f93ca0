// The detail screen's first row: the post itself, played in place. The author row (portrait,
// nickname, badges) over the media stage: the picture with a voice player (the AMR fetched and
// turned into WAV first), a talk player with a progress bar, or an embedded video player with its
// play button, time and seek slider that fade away while the film runs; then the text, the
// publish time and the reward count. Filled from the post's record.
//
//   cell->setButtonTarget(screen);                // reward, picture, author taps
//   cell->setInfoRefresh(post, false);            // a fresh fill: every playback stops first
//   cell->stopAudio(true); cell->stopVideo();     // the post was deleted
//
// Main thread only.
#pragma once

#include "Luvo/News/LuvoNewsDetailDataSource.h"

#include "platform/movie/movie_player.h"
#include "platform/uikit/table_view.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
class NewsVideoSlider;
class RichTextLabel;
class Timer;
class View;

// What the cell's buttons ask of the detail screen.
class NewsDetailCell0Target {
public:
    virtual ~NewsDetailCell0Target() = default;
    virtual void onBtnReward() = 0;
    virtual void onBtnImage() = 0;
    virtual void onBtnMaskNameCard(int userId) = 0;
};

// The video's seek bar: a track with a thumb, its value between 0 and a maximum; touch down,
// value changed and touch up are told to the cell.
class NewsVideoSlider : public QWidget {
    Q_OBJECT
public:
    explicit NewsVideoSlider(QWidget* parent = nullptr);
    double value() const { return value_; }
    void setValue(double value);
    double maximumValue() const { return maximum_; }
    void setMaximumValue(double maximum);
    std::function<void()> onTouchDown, onValueChanged, onTouchUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void seekTo(qreal x);
    double value_ = 0;
    double maximum_ = 1;
};

class NewsDetailCell0 : public TableViewCell {
    Q_OBJECT
public:
    // musicStatus tags.
    enum { kMusicIdle = 0, kMusicPlaying = 1, kMusicPaused = 2 };
    // btnVideoCtrl tags.
    enum { kVideoReady = 1, kVideoPlaying = 2, kVideoFinished = 3 };
    static constexpr qreal kWidth = 320;
    static constexpr qreal kStageSide = 300;

    NewsDetailCell0();
    ~NewsDetailCell0() override;

    void setButtonTarget(NewsDetailCell0Target* target) { target_ = target; }
    // `refresh` NO: a fresh fill that ends every playback; YES: a re-fill after the post changed,
    // running playback left alone.
    void setInfoRefresh(const LuvoNewsDetailPost& post, bool refresh);
    QString getImageUrl() const { return strImageUrl_; }
    void updateHeight(qreal textHeight);
    // Stops the shared player; YES also deletes the playable file.
    void stopAudio(bool deleteFile);
    void stopVideo();

    // "%02d:%02d/%02d:%02d" of a position and a duration in seconds.
    static QString formatTimeHud(double position, double duration);

    // The controls' handlers (the panels' buttons call them; tests too).
    void onBtnVoice();
    void onBtnMusic();
    void onBtnVideoCtrl();
    void onVideoProgress();
    void onSliderTouchDown();
    void onSliderValueChanged();
    void onSliderTouchUp();

    // State for the screen and tests.
    QString audioPlayPath() const { return audioPlayPath_; }
    int musicState() const;
    int videoState() const;
    bool isVideoCtrlFaded() const { return videoCtrlFaded_; }
    int countFor3() const { return countFor3_; }
    MoviePlayerController* moviePlayer() const { return moviePlayer_; }
    Button* btnVoice() const { return btnVoice_; }
    Button* btnMusic() const { return btnMusic_; }
    Button* btnVideoCtrl() const { return btnVideoCtrl_; }
    NewsVideoSlider* sliderVideoProgress() const { return slider_; }
    Label* lblTimeHud() const { return lblTimeHud_; }
    View* voicePannel() const { return voicePannel_; }
    View* musicPannel() const { return musicPannel_; }
    View* videoPannel() const { return videoPannel_; }
    View* musicProgressBar() const { return musicProgressBar_; }
    ImageView* voiceAnimation() const { return voiceAnimation_; }
    RichTextLabel* contentLabel() const { return rclblContent_; }
    Label* lblRewardCount() const { return lblRewardCount_; }
    qreal cellHeight() const { return height_; }

private:
    void buildViews();
    void deCodeAMR(const QString& url);
    void downloadMP4(const QString& url);
    void initVideo(const QString& url);
    void onAudioNotify(const QVariantMap& userInfo);
    void onMovieFinished();
    void onVideoDurationAvailable();
    void showMusicProgress();
    void hideMusicProgress();
    void fadeOutBtn();
    void showVideoControls();
    void setMusicStatus(int tag);
    void setVideoState(int tag);
    void observeAudio();

    NewsDetailCell0Target* target_ = nullptr;
    View* viewBorder_ = nullptr;
    Button* imgHeadIcon_ = nullptr;
    Label* lblNickName_ = nullptr;
    ImageView* levelImageView_ = nullptr;
    ImageView* richImageView_ = nullptr;
    Button* btnMaskNameCard_ = nullptr;
    View* stageView_ = nullptr;
    ImageView* imgContent_ = nullptr;
    Button* btnImage_ = nullptr;
    View* voicePannel_ = nullptr;
    Button* btnVoice_ = nullptr;
    ImageView* voiceAnimation_ = nullptr;
    Label* voiceLenth_ = nullptr;
    View* musicPannel_ = nullptr;
    Button* btnMusic_ = nullptr;
    QPointer<ActivityIndicatorView> musicIndicator_;
    ImageView* musicStatus_ = nullptr;
    Label* musicLenth_ = nullptr;
    View* musicProgressBar_ = nullptr;
    View* musicProgressTransparent_ = nullptr;
    View* videoPannel_ = nullptr;
    Label* lblTimeHud_ = nullptr;
    Button* btnVideoCtrl_ = nullptr;
    NewsVideoSlider* slider_ = nullptr;
    RichTextLabel* rclblContent_ = nullptr;
    View* horizontalLine_ = nullptr;
    View* rewardPannel_ = nullptr;
    Label* lblPublishTime_ = nullptr;
    Label* lblRewardCount_ = nullptr;
    ImageView* imgRewardIcon_ = nullptr;
    Button* btnReward_ = nullptr;

    QString audioPlayPath_;
    QString strImageUrl_;
    QPointer<MoviePlayerController> moviePlayer_;
    std::unique_ptr<Timer> timerForProgress_;
    int countFor3_ = 0;
    bool videoCtrlFaded_ = false;
    bool talkFetched_ = false;
    qreal height_ = 0;
};
