// The players over the detail's picture, one panel each, shown by the first row for the post's kind:
//
//   NewsDetailVoicePanel  a bar along the stage's foot: a voice fetched as AMR, turned into WAV,
//                         played with a wave animation
//   NewsDetailTalkPanel   a talk's play / pause control with its spinner, length and progress bar
//   NewsDetailVideoPanel  an embedded film with its play button, time and seek bar; the controls
//                         fade while the film runs and come back with a tap
//
// The voice and the talk play through the one shared audio player, so starting one stops what else
// played. Each panel is laid out on a stage of side `kStageSide`. Main thread only.
#pragma once

#include "platform/movie/movie_player.h"
#include "platform/uikit/view.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
class Timer;

namespace NewsDetailMedia {
constexpr qreal kStageSide = 300;
}

// The video's seek bar: a track with a thumb, its value between 0 and a maximum; touch down,
// value changed and touch up are told to its owner.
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

// What a voice or talk panel plays: the file fetched for its address, kept until deleted.
class NewsDetailSoundPanel : public View {
    Q_OBJECT
public:
    QString playPath() const { return playPath_; }
    // Removes the fetched file (the post is gone).
    void deletePlayFile();

protected:
    NewsDetailSoundPanel(const QRectF& frame, QWidget* parent);
    ~NewsDetailSoundPanel() override;
    // Starts following the shared player once there is something to play.
    void setPlayPath(const QString& path);
    virtual void audioStatusChanged(const QVariantMap& userInfo) = 0;

private:
    QString playPath_;
};

class NewsDetailVoicePanel : public NewsDetailSoundPanel {
    Q_OBJECT
public:
    explicit NewsDetailVoicePanel(QWidget* stage);
    // The voice's length and address; its button stays off until the WAV is there.
    void setVoice(const QString& length, const QString& url);
    void onBtnVoice();
    void stopAnimating();
    Button* btnVoice() const { return btnVoice_; }

private:
    void audioStatusChanged(const QVariantMap& userInfo) override;

    Button* btnVoice_ = nullptr;
    ImageView* voiceAnimation_ = nullptr;
    Label* voiceLenth_ = nullptr;
};

class NewsDetailTalkPanel : public NewsDetailSoundPanel {
    Q_OBJECT
public:
    // musicStatus tags.
    enum { kMusicIdle = 0, kMusicPlaying = 1, kMusicPaused = 2 };

    explicit NewsDetailTalkPanel(QWidget* stage);
    // The talk's length and address; fetched once per panel.
    void setTalk(const QString& length, const QString& url);
    void onBtnMusic();
    // Back to idle, the progress bar fading out (a fresh fill).
    void reset();
    int musicState() const;
    Button* btnMusic() const { return btnMusic_; }
    View* musicProgressBar() const { return musicProgressBar_; }

private:
    void audioStatusChanged(const QVariantMap& userInfo) override;
    void setMusicStatus(int tag);
    void showMusicProgress();
    void hideMusicProgress();

    Button* btnMusic_ = nullptr;
    QPointer<ActivityIndicatorView> musicIndicator_;
    ImageView* musicStatus_ = nullptr;
    Label* musicLenth_ = nullptr;
    View* musicProgressBar_ = nullptr;
    View* musicProgressTransparent_ = nullptr;
    bool talkFetched_ = false;
};

class NewsDetailVideoPanel : public View {
    Q_OBJECT
public:
    // btnVideoCtrl tags.
    enum { kVideoReady = 1, kVideoPlaying = 2, kVideoFinished = 3 };

    explicit NewsDetailVideoPanel(QWidget* stage);
    ~NewsDetailVideoPanel() override;
    // Loads the film (from the media hosts only) and waits for the user's play.
    void initVideo(const QString& url);
    void stopVideo();

    // "%02d:%02d/%02d:%02d" of a position and a duration in seconds.
    static QString formatTimeHud(double position, double duration);

    // The controls' handlers (the buttons and the once-a-second tick call them; tests too).
    void onBtnVideoCtrl();
    void onVideoProgress();
    void onSliderTouchDown();
    void onSliderValueChanged();
    void onSliderTouchUp();

    int videoState() const;
    bool isVideoCtrlFaded() const { return videoCtrlFaded_; }
    MoviePlayerController* moviePlayer() const { return moviePlayer_; }
    NewsVideoSlider* sliderVideoProgress() const { return slider_; }

private:
    void setVideoState(int tag);
    void onMovieFinished();
    void onVideoDurationAvailable();
    void fadeOutBtn();
    void showVideoControls();
    // The play button back at full strength, the faded state ending with it.
    void bringBackButton();

    Label* lblTimeHud_ = nullptr;
    Button* btnVideoCtrl_ = nullptr;
    NewsVideoSlider* slider_ = nullptr;
    QPointer<MoviePlayerController> moviePlayer_;
    std::unique_ptr<Timer> timerForProgress_;
    int countFor3_ = 0;
    bool videoCtrlFaded_ = false;
};
