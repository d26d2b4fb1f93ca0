#include "Luvo/News/NewsDetailMediaPanels.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "Luvo/RoomBottomBar/libamr/LuvoVoiceFetcher.h"

#include "platform/clock.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr qreal kVoiceLenthFontSize = 14;
constexpr qreal kMusicLenthFontSize = 14;
constexpr qreal kTimeHudFontSize = 12;
const QColor kBackground(255, 255, 255, 90);
constexpr QRectF kVoiceAnimationFrame(12, 12, 20, 20);
constexpr QRectF kVoiceLenthFrame(40, 0, 120, 44);
const QColor kMusicProgressTransparentBackground(0, 0, 0, 120);
constexpr QRectF kMusicProgressBarFrame(0, 46, 0, 4);
constexpr QRectF kMusicStatusFrame(10, 7, 32, 32);
constexpr QRectF kMusicIndicatorFrame(16, 13, 20, 20);
constexpr QRectF kMusicLenthFrame(50, 0, 120, 46);

} // namespace

using NewsDetailMedia::kStageSide;

namespace {

constexpr qint64 kFadeMs = 200;

Label* label(const QRectF& frame, QWidget* parent, qreal size, const char* name)
{
    auto* l = new Label(frame, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(systemFontOfSize(size));
    l->setTextColor(Qt::white);
    setUserInteractionEnabled(l, false);
    return l;
}

ImageView* statusImage(const QRectF& frame, QWidget* parent, const char* name, const QString& picture)
{
    auto* image = new ImageView(frame, parent);
    image->setObjectName(QLatin1String(name));
    setUserInteractionEnabled(image, false);
    image->setImage(Image::imageNamed(picture));
    return image;
}

} // namespace

// --- The seek bar ---------------------------------------------------------------------------------

NewsVideoSlider::NewsVideoSlider(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sliderVideoProgress"));
}

void NewsVideoSlider::setValue(double value)
{
    value_ = std::clamp(value, 0.0, maximum_);
    update();
}

void NewsVideoSlider::setMaximumValue(double maximum)
{
    maximum_ = std::max(maximum, 0.0);
    value_ = std::min(value_, maximum_);
    update();
}

void NewsVideoSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal y = height() / 2.0;
    painter.fillRect(QRectF(0, y - 1, width(), 2), kBackground);
    const qreal x = maximum_ > 0 ? width() * value_ / maximum_ : 0;
    painter.fillRect(QRectF(0, y - 1, x, 2), LuvoPalette::kAccent);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(std::clamp(x, 6.0, width() - 6.0), y), 6, 6);
}

void NewsVideoSlider::seekTo(qreal x)
{
    setValue(width() > 0 ? maximum_ * std::clamp(x / width(), 0.0, 1.0) : 0);
    if (onValueChanged)
        onValueChanged();
}

void NewsVideoSlider::mousePressEvent(QMouseEvent* event)
{
    if (onTouchDown)
        onTouchDown();
    seekTo(event->position().x());
}

void NewsVideoSlider::mouseMoveEvent(QMouseEvent* event)
{
    seekTo(event->position().x());
}

void NewsVideoSlider::mouseReleaseEvent(QMouseEvent*)
{
    if (onTouchUp)
        onTouchUp();
}

// --- Voice and talk -------------------------------------------------------------------------------

NewsDetailSoundPanel::NewsDetailSoundPanel(const QRectF& frame, QWidget* parent) : View(frame, parent)
{}

NewsDetailSoundPanel::~NewsDetailSoundPanel()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void NewsDetailSoundPanel::setPlayPath(const QString& path)
{
    playPath_ = path;
    NotificationCenter::defaultCenter().removeObserver(this, kAudioPlayerStatusNotification);
    NotificationCenter::defaultCenter().addObserver(this, kAudioPlayerStatusNotification,
                                                    [this](const Notification& n) {
                                                        if (!isViewHidden(this))
                                                            audioStatusChanged(n.userInfo);
                                                    });
}

void NewsDetailSoundPanel::deletePlayFile()
{
    if (playPath_.isEmpty())
        return;
    QFile::remove(playPath_);
    playPath_.clear();
}

NewsDetailVoicePanel::NewsDetailVoicePanel(QWidget* stage)
    : NewsDetailSoundPanel(QRectF(0, kStageSide - 44, kStageSide, 44), stage)
{
    setObjectName(QStringLiteral("voicePannel"));
    setViewBackgroundColor(this, LuvoPalette::kControlShade);
    btnVoice_ = new Button(QRectF(0, 0, kStageSide, 44), this);
    btnVoice_->setObjectName(QStringLiteral("btnVoice"));
    btnVoice_->addTarget(this, [this](Button*) { onBtnVoice(); });
    voiceAnimation_ = statusImage(kVoiceAnimationFrame, this, "voiceAnimation", QStringLiteral("wave_colorful_3"));
    voiceAnimation_->setAnimationImages({Image::imageNamed(QStringLiteral("wave_colorful_1")),
                                         Image::imageNamed(QStringLiteral("wave_colorful_2")),
                                         Image::imageNamed(QStringLiteral("wave_colorful_3"))});
    voiceAnimation_->setAnimationDuration(1000);
    voiceLenth_ = label(kVoiceLenthFrame, this, kVoiceLenthFontSize, "voiceLenth");
}

void NewsDetailVoicePanel::setVoice(const QString& length, const QString& url)
{
    voiceLenth_->setText(length);
    btnVoice_->setEnabled(false);
    // The fetcher keeps one WAV per address: a second fill finds it and converts nothing.
    LuvoVoiceFetcher::fetchVoice(url, this, [this](const QString& wav) {
        if (wav.isNull())
            return; // no voice: the button stays off
        btnVoice_->setEnabled(true);
        setPlayPath(wav);
    });
}

void NewsDetailVoicePanel::onBtnVoice()
{
    LuvoAudioManager* player = LuvoAudioManager::shareInstance();
    if (voiceAnimation_->isAnimating()) {
        voiceAnimation_->stopAnimating();
        player->stop();
        return;
    }
    voiceAnimation_->startAnimating();
    player->setPlayingAudioId(0);
    if (!player->play(playPath()))
        voiceAnimation_->stopAnimating();
}

void NewsDetailVoicePanel::stopAnimating()
{
    voiceAnimation_->stopAnimating();
}

void NewsDetailVoicePanel::audioStatusChanged(const QVariantMap& userInfo)
{
    if (userInfo.value(QStringLiteral("status")).toInt() == AudioStatusFinished)
        voiceAnimation_->stopAnimating();
}

NewsDetailTalkPanel::NewsDetailTalkPanel(QWidget* stage)
    : NewsDetailSoundPanel(QRectF(0, kStageSide - 50, kStageSide, 50), stage)
{
    setObjectName(QStringLiteral("musicPannel"));
    musicProgressTransparent_ = new View(QRectF(0, 0, kStageSide, 50), this);
    setViewBackgroundColor(musicProgressTransparent_, kMusicProgressTransparentBackground);
    setUserInteractionEnabled(musicProgressTransparent_, false);
    setViewHidden(musicProgressTransparent_, true);
    musicProgressBar_ = new View(kMusicProgressBarFrame, this);
    musicProgressBar_->setObjectName(QStringLiteral("musicProgressBar"));
    setViewBackgroundColor(musicProgressBar_, LuvoPalette::kAccent);
    setUserInteractionEnabled(musicProgressBar_, false);
    setViewHidden(musicProgressBar_, true);
    btnMusic_ = new Button(QRectF(0, 0, kStageSide, 46), this);
    btnMusic_->setObjectName(QStringLiteral("btnMusic"));
    btnMusic_->addTarget(this, [this](Button*) { onBtnMusic(); });
    musicStatus_ = statusImage(kMusicStatusFrame, this, "musicStatus", QStringLiteral("news_detail_music_play.png"));
    musicIndicator_ = new ActivityIndicatorView(ActivityIndicatorView::Style::White, this);
    setViewFrame(musicIndicator_, kMusicIndicatorFrame);
    musicLenth_ = label(kMusicLenthFrame, this, kMusicLenthFontSize, "musicLenth");
}

void NewsDetailTalkPanel::setTalk(const QString& length, const QString& url)
{
    musicLenth_->setText(length);
    if (!musicIndicator_ || talkFetched_)
        return; // once per panel
    talkFetched_ = true;
    setViewHidden(musicStatus_, true);
    btnMusic_->setEnabled(false);
    musicIndicator_->startAnimating();
    LuvoVoiceFetcher::fetchTalk(url, this, [this](const QString& path) {
        setViewHidden(musicStatus_, false);
        btnMusic_->setEnabled(true);
        if (musicIndicator_) {
            removeFromSuperview(musicIndicator_);
            musicIndicator_ = nullptr;
        }
        setPlayPath(path);
    });
}

int NewsDetailTalkPanel::musicState() const
{
    return viewTag(musicStatus_);
}

void NewsDetailTalkPanel::setMusicStatus(int tag)
{
    setViewTag(musicStatus_, tag);
    musicStatus_->setImage(Image::imageNamed(tag == kMusicPlaying ? QStringLiteral("news_detail_music_pause.png")
                                                                  : QStringLiteral("news_detail_music_play.png")));
}

void NewsDetailTalkPanel::reset()
{
    if (musicState() == kMusicIdle)
        return;
    setMusicStatus(kMusicIdle);
    hideMusicProgress();
}

void NewsDetailTalkPanel::onBtnMusic()
{
    LuvoAudioManager* player = LuvoAudioManager::shareInstance();
    switch (musicState()) {
    case kMusicIdle:
        setMusicStatus(kMusicPlaying);
        showMusicProgress();
        player->setPlayingAudioId(0);
        player->play(playPath());
        break;
    case kMusicPlaying:
        setMusicStatus(kMusicPaused);
        player->pause();
        break;
    default:
        setMusicStatus(kMusicPlaying);
        player->play(playPath());
        break;
    }
}

void NewsDetailTalkPanel::showMusicProgress()
{
    setViewFrame(musicProgressBar_, kMusicProgressBarFrame);
    setViewAlpha(musicProgressBar_, 0);
    setViewAlpha(musicProgressTransparent_, 0);
    setViewHidden(musicProgressBar_, false);
    setViewHidden(musicProgressTransparent_, false);
    ViewAnimation::animateWithDuration(500, [this] {
        setViewAlpha(musicProgressBar_, 1);
        setViewAlpha(musicProgressTransparent_, 0.7);
    });
}

void NewsDetailTalkPanel::hideMusicProgress()
{
    setViewFrame(musicProgressBar_, QRectF(0, 46, kStageSide, 4));
    setViewAlpha(musicProgressBar_, 1);
    setViewAlpha(musicProgressTransparent_, 0.7);
    setViewHidden(musicProgressBar_, false);
    setViewHidden(musicProgressTransparent_, false);
    QPointer<NewsDetailTalkPanel> self(this);
    ViewAnimation::animateWithDuration(
        500,
        [this] {
            setViewAlpha(musicProgressBar_, 0);
            setViewAlpha(musicProgressTransparent_, 0);
        },
        [self](bool) {
            if (!self || self->musicState() != kMusicIdle)
                return; // played again meanwhile
            setViewHidden(self->musicProgressBar_, true);
            setViewHidden(self->musicProgressTransparent_, true);
        });
}

void NewsDetailTalkPanel::audioStatusChanged(const QVariantMap& userInfo)
{
    const int status = userInfo.value(QStringLiteral("status")).toInt();
    if (status == AudioStatusFinished) {
        setMusicStatus(kMusicIdle);
        hideMusicProgress();
    } else if (status == AudioStatusPlaying && musicState() == kMusicPlaying) {
        const int duration = int(userInfo.value(QStringLiteral("duration")).toDouble());
        const int position = int(userInfo.value(QStringLiteral("currentTime")).toDouble());
        // A sound under one second has no whole second to divide by: the bar stays empty.
        const qreal width = duration > 0 ? viewFrame(this).width() * position / duration : 0;
        setViewFrame(musicProgressBar_, QRectF(0, 46, width, 4));
    }
}

// --- Video ----------------------------------------------------------------------------------------

NewsDetailVideoPanel::NewsDetailVideoPanel(QWidget* stage) : View(QRectF(0, 0, kStageSide, kStageSide), stage)
{
    setObjectName(QStringLiteral("videoPannel"));
    btnVideoCtrl_ = new Button(QRectF(0, 0, kStageSide, kStageSide - 40), this);
    btnVideoCtrl_->setObjectName(QStringLiteral("btnVideoCtrl"));
    btnVideoCtrl_->setImageForState(Image::imageNamed(QStringLiteral("news_detail_video_play_n.png")));
    btnVideoCtrl_->addTarget(this, [this](Button*) { onBtnVideoCtrl(); });
    lblTimeHud_ = label(QRectF(10, kStageSide - 36, 110, 32), this, kTimeHudFontSize, "lblTimeHud");
    slider_ = new NewsVideoSlider(this);
    setViewFrame(slider_, QRectF(120, kStageSide - 36, kStageSide - 130, 32));
    slider_->onTouchDown = [this] { onSliderTouchDown(); };
    slider_->onValueChanged = [this] { onSliderValueChanged(); };
    slider_->onTouchUp = [this] { onSliderTouchUp(); };
}

NewsDetailVideoPanel::~NewsDetailVideoPanel() = default;

int NewsDetailVideoPanel::videoState() const
{
    return viewTag(btnVideoCtrl_);
}

void NewsDetailVideoPanel::setVideoState(int tag)
{
    setViewTag(btnVideoCtrl_, tag);
}

void NewsDetailVideoPanel::initVideo(const QString& url)
{
    const QString address = LuvoTools::fixIOS5NSStringBug(url);
    if (!LuvoTools::isMediaHostUrl(address))
        return; // films are played from the media hosts only
    if (!moviePlayer_) {
        moviePlayer_ = new MoviePlayerController(QUrl(address), this);
        insertSubviewBelowSubview(this, moviePlayer_->view(), btnVideoCtrl_);
        moviePlayer_->setControlStyle(MoviePlayerController::ControlStyle::None);
        moviePlayer_->setScalingMode(MoviePlayerController::ScalingMode::AspectFit);
        setViewHidden(this, false);
        setViewAlpha(slider_, 0);
        setViewAlpha(lblTimeHud_, 0);
        lblTimeHud_->setText(QString());
        connect(moviePlayer_, &MoviePlayerController::playbackDidFinish, this, [this] { onMovieFinished(); });
        connect(moviePlayer_, &MoviePlayerController::durationAvailable, this, [this] { onVideoDurationAvailable(); });
    }
    setViewTag(slider_, 0);
    setViewAlpha(btnVideoCtrl_, 1);
    setVideoState(kVideoReady);
    setViewFrame(moviePlayer_->view(), QRectF(0, 0, kStageSide, kStageSide));
    // The post's cover under the panel shows until the user plays the film, as in the lists.
    setViewHidden(moviePlayer_->view(), true);
    moviePlayer_->play(); // so that the film loads
}

void NewsDetailVideoPanel::onVideoDurationAvailable()
{
    slider_->setMaximumValue(moviePlayer_->duration());
    slider_->setValue(0);
    setViewAlpha(slider_, 1);
    setViewAlpha(lblTimeHud_, 1);
    lblTimeHud_->setText(formatTimeHud(0, moviePlayer_->duration()));
    if (videoState() != kVideoPlaying)
        moviePlayer_->pause(); // the loaded film waits for the user's play
}

void NewsDetailVideoPanel::showVideoControls()
{
    btnVideoCtrl_->setImageForState(Image::imageNamed(QStringLiteral("news_detail_video_pause_n.png")));
    QPointer<NewsDetailVideoPanel> self(this);
    ViewAnimation::animateWithDuration(
        kFadeMs,
        [this] {
            setViewAlpha(btnVideoCtrl_, 1);
            setViewAlpha(lblTimeHud_, 1);
            setViewAlpha(slider_, 1);
        },
        [self](bool) {
            if (!self)
                return;
            self->videoCtrlFaded_ = false;
            self->countFor3_ = 0;
        });
}

void NewsDetailVideoPanel::bringBackButton()
{
    if (!videoCtrlFaded_)
        return;
    QPointer<NewsDetailVideoPanel> self(this);
    ViewAnimation::animateWithDuration(
        kFadeMs, [this] { setViewAlpha(btnVideoCtrl_, 1); },
        [self](bool) {
            if (self)
                self->videoCtrlFaded_ = false;
        });
}

void NewsDetailVideoPanel::onBtnVideoCtrl()
{
    if (!moviePlayer_)
        return;
    if (videoCtrlFaded_) {
        showVideoControls();
        return;
    }
    if (videoState() == kVideoPlaying) {
        moviePlayer_->pause();
        btnVideoCtrl_->setImageForState(Image::imageNamed(QStringLiteral("news_detail_video_play_n.png")));
        countFor3_ = 4;
        setVideoState(kVideoReady);
        return;
    }
    setViewHidden(moviePlayer_->view(), false);
    moviePlayer_->play();
    fadeOutBtn();
    setVideoState(kVideoPlaying);
    timerForProgress_ = std::make_unique<Timer>(1000, true, this, [this] { onVideoProgress(); });
}

void NewsDetailVideoPanel::fadeOutBtn()
{
    videoCtrlFaded_ = true;
    countFor3_ = 4;
    // Not quite 0: the faded button still takes the tap that brings the controls back.
    ViewAnimation::animateWithDuration(kFadeMs, [this] {
        setViewAlpha(btnVideoCtrl_, 0.0101);
        setViewAlpha(lblTimeHud_, 0);
        setViewAlpha(slider_, 0);
    });
}

void NewsDetailVideoPanel::onVideoProgress()
{
    if (!moviePlayer_)
        return;
    if (videoState() == kVideoPlaying &&
        moviePlayer_->playbackState() == MoviePlayerController::PlaybackState::Paused) {
        btnVideoCtrl_->setImageForState(Image::imageNamed(QStringLiteral("news_detail_video_play_n.png")));
        countFor3_ = 4;
        setVideoState(kVideoReady);
        bringBackButton();
    }
    if (viewTag(slider_) != 1) {
        slider_->setValue(moviePlayer_->currentPlaybackTime());
        lblTimeHud_->setText(formatTimeHud(slider_->value(), slider_->maximumValue()));
    }
    // The tick that finds the count at 3 fades the controls: the fourth after they came back.
    if (countFor3_++ == 3)
        fadeOutBtn();
}

void NewsDetailVideoPanel::onMovieFinished()
{
    if (videoState() != kVideoPlaying)
        return;
    setVideoState(kVideoFinished);
    btnVideoCtrl_->setImageForState(Image::imageNamed(QStringLiteral("news_detail_video_play_n.png")));
    bringBackButton();
    countFor3_ = 4;
    timerForProgress_.reset();
    setViewAlpha(lblTimeHud_, 1);
    setViewAlpha(slider_, 1);
    slider_->setValue(0);
    lblTimeHud_->setText(formatTimeHud(0, slider_->maximumValue()));
}

void NewsDetailVideoPanel::onSliderTouchDown()
{
    setViewTag(slider_, 1);
    countFor3_ = 4;
}

void NewsDetailVideoPanel::onSliderValueChanged()
{
    lblTimeHud_->setText(formatTimeHud(slider_->value(), slider_->maximumValue()));
}

void NewsDetailVideoPanel::onSliderTouchUp()
{
    setViewTag(slider_, 0);
    if (moviePlayer_)
        moviePlayer_->setCurrentPlaybackTime(slider_->value());
    if (videoState() == kVideoPlaying)
        countFor3_ = 0;
}

void NewsDetailVideoPanel::stopVideo()
{
    if (moviePlayer_) {
        moviePlayer_->stop();
        delete moviePlayer_->view();
        delete moviePlayer_;
        moviePlayer_ = nullptr;
    }
    timerForProgress_.reset();
    setViewHidden(this, true);
    videoCtrlFaded_ = false;
}

QString NewsDetailVideoPanel::formatTimeHud(double position, double duration)
{
    const int p = int(position);
    const int d = int(duration);
    return QString::asprintf("%02d:%02d/%02d:%02d", p / 60, p % 60, d / 60, d % 60);
}
