#include "Luvo/News/NewsDetailCell0.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/Common/WebImage.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/News/LuvoNewsView.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "Luvo/RoomBottomBar/libamr/LuvoVoiceFetcher.h"

#include "platform/clock.h"
#include "platform/movie/movie_player.h"
#include "platform/notification_center.h"
#include "platform/notification_names.h"
#include "platform/uikit/animation.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/rich_text_label.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal kStageTop = 60;
constexpr qint64 kFadeMs = 200;

QString mediaHostOnly(const QString& url)
{
    return LuvoTools::isMediaHostUrl(url) ? url : QString();
}

Label* label(const QRectF& frame, QWidget* parent, qreal size, const QColor& color, const char* name)
{
    auto* l = new Label(frame, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(systemFontOfSize(size));
    l->setTextColor(color);
    setUserInteractionEnabled(l, false);
    return l;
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
    painter.fillRect(QRectF(0, y - 1, width(), 2), QColor(255, 255, 255, 90));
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

// --- Building -------------------------------------------------------------------------------------

NewsDetailCell0::NewsDetailCell0() : TableViewCell(TableViewCell::Style::Default, QStringLiteral("NewsDetailCell0"))
{
    setSelectionStyle(SelectionStyle::None);
    buildViews();
}

NewsDetailCell0::~NewsDetailCell0()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void NewsDetailCell0::buildViews()
{
    QWidget* content = contentView();
    setViewBackgroundColor(this, Qt::white);
    viewBorder_ = new View(QRectF(0, 0, kWidth, 100), content);
    ViewLayer::of(viewBorder_)->setBorderWidth(0.6);
    ViewLayer::of(viewBorder_)->setBorderColor(LuvoPalette::kHairline);
    setUserInteractionEnabled(viewBorder_, false);

    btnMaskNameCard_ = new Button(QRectF(0, 0, kWidth, kStageTop), content);
    btnMaskNameCard_->setObjectName(QStringLiteral("btnMaskNameCard"));
    btnMaskNameCard_->setBackgroundImageForState(Image::create([] {
                                                     QImage grey(2, 2, QImage::Format_RGB32);
                                                     grey.fill(LuvoPalette::kHairline);
                                                     return grey;
                                                 }()),
                                                 ControlStateHighlighted);
    btnMaskNameCard_->addTarget(this, [this](Button*) {
        if (target_)
            target_->onBtnMaskNameCard(viewTag(btnMaskNameCard_));
    });
    imgHeadIcon_ = new Button(QRectF(10, 10, 40, 40), content);
    imgHeadIcon_->setObjectName(QStringLiteral("imgHeadIcon"));
    ViewLayer::of(imgHeadIcon_)->setCornerRadius(4);
    setClipsToBounds(imgHeadIcon_, true);
    setUserInteractionEnabled(imgHeadIcon_, false);
    lblNickName_ = label(QRectF(58, 10, 200, 20), content, 15, LuvoPalette::kDarkText, "lblNickName");
    levelImageView_ = new ImageView(QRectF(58, 33, 34, 16), content);
    richImageView_ = new ImageView(QRectF(96, 33, 44, 16), content);

    stageView_ = new View(QRectF(10, kStageTop, kStageSide, kStageSide), content);
    stageView_->setObjectName(QStringLiteral("stageView"));
    setClipsToBounds(stageView_, true);
    imgContent_ = new ImageView(QRectF(0, 0, kStageSide, kStageSide), stageView_);
    imgContent_->setObjectName(QStringLiteral("imgContent"));
    imgContent_->setContentMode(ContentMode::ScaleAspectFit);
    btnImage_ = new Button(QRectF(0, 0, kStageSide, kStageSide), stageView_);
    btnImage_->setObjectName(QStringLiteral("btnImage"));
    btnImage_->addTarget(this, [this](Button*) {
        if (target_)
            target_->onBtnImage();
    });

    // Voice: a bar along the stage's foot.
    voicePannel_ = new View(QRectF(0, kStageSide - 44, kStageSide, 44), stageView_);
    voicePannel_->setObjectName(QStringLiteral("voicePannel"));
    setViewBackgroundColor(voicePannel_, QColor(0, 0, 0, 110));
    btnVoice_ = new Button(QRectF(0, 0, kStageSide, 44), voicePannel_);
    btnVoice_->setObjectName(QStringLiteral("btnVoice"));
    btnVoice_->addTarget(this, [this](Button*) { onBtnVoice(); });
    voiceAnimation_ = new ImageView(QRectF(12, 12, 20, 20), voicePannel_);
    voiceAnimation_->setObjectName(QStringLiteral("voiceAnimation"));
    setUserInteractionEnabled(voiceAnimation_, false);
    voiceAnimation_->setImage(Image::imageNamed(QStringLiteral("wave_colorful_3")));
    voiceAnimation_->setAnimationImages({Image::imageNamed(QStringLiteral("wave_colorful_1")),
                                         Image::imageNamed(QStringLiteral("wave_colorful_2")),
                                         Image::imageNamed(QStringLiteral("wave_colorful_3"))});
    voiceAnimation_->setAnimationDuration(1000);
    voiceLenth_ = label(QRectF(40, 0, 120, 44), voicePannel_, 14, Qt::white, "voiceLenth");

    // Talk: the play control, its spinner, the length and the progress bar.
    musicPannel_ = new View(QRectF(0, kStageSide - 50, kStageSide, 50), stageView_);
    musicPannel_->setObjectName(QStringLiteral("musicPannel"));
    musicProgressTransparent_ = new View(QRectF(0, 0, kStageSide, 50), musicPannel_);
    setViewBackgroundColor(musicProgressTransparent_, QColor(0, 0, 0, 120));
    setUserInteractionEnabled(musicProgressTransparent_, false);
    setViewHidden(musicProgressTransparent_, true);
    musicProgressBar_ = new View(QRectF(0, 46, 0, 4), musicPannel_);
    musicProgressBar_->setObjectName(QStringLiteral("musicProgressBar"));
    setViewBackgroundColor(musicProgressBar_, LuvoPalette::kAccent);
    setUserInteractionEnabled(musicProgressBar_, false);
    setViewHidden(musicProgressBar_, true);
    btnMusic_ = new Button(QRectF(0, 0, kStageSide, 46), musicPannel_);
    btnMusic_->setObjectName(QStringLiteral("btnMusic"));
    btnMusic_->addTarget(this, [this](Button*) { onBtnMusic(); });
    musicStatus_ = new ImageView(QRectF(10, 7, 32, 32), musicPannel_);
    musicStatus_->setObjectName(QStringLiteral("musicStatus"));
    setUserInteractionEnabled(musicStatus_, false);
    musicStatus_->setImage(Image::imageNamed(QStringLiteral("news_detail_music_play.png")));
    musicIndicator_ = new ActivityIndicatorView(ActivityIndicatorView::Style::White, musicPannel_);
    setViewFrame(musicIndicator_, QRectF(16, 13, 20, 20));
    musicLenth_ = label(QRectF(50, 0, 120, 46), musicPannel_, 14, Qt::white, "musicLenth");

    // Video: the player's view goes under the controls.
    videoPannel_ = new View(QRectF(0, 0, kStageSide, kStageSide), stageView_);
    videoPannel_->setObjectName(QStringLiteral("videoPannel"));
    btnVideoCtrl_ = new Button(QRectF(0, 0, kStageSide, kStageSide - 40), videoPannel_);
    btnVideoCtrl_->setObjectName(QStringLiteral("btnVideoCtrl"));
    btnVideoCtrl_->setImageForState(Image::imageNamed(QStringLiteral("news_detail_video_play_n.png")));
    btnVideoCtrl_->addTarget(this, [this](Button*) { onBtnVideoCtrl(); });
    lblTimeHud_ = label(QRectF(10, kStageSide - 36, 110, 32), videoPannel_, 12, Qt::white, "lblTimeHud");
    slider_ = new NewsVideoSlider(videoPannel_);
    setViewFrame(slider_, QRectF(120, kStageSide - 36, kStageSide - 130, 32));
    slider_->onTouchDown = [this] { onSliderTouchDown(); };
    slider_->onValueChanged = [this] { onSliderValueChanged(); };
    slider_->onTouchUp = [this] { onSliderTouchUp(); };

    for (View* panel : {voicePannel_, musicPannel_, videoPannel_})
        setViewHidden(panel, true);

    rclblContent_ = new RichTextLabel(QRectF(10, kStageTop, kStageSide, 30), content);
    rclblContent_->setObjectName(QStringLiteral("rclblContent"));
    rclblContent_->setImageProvider(&LuvoNewsView::richContentPicture);
    horizontalLine_ = new View(QRectF(10, 0, kStageSide, 0.6), content);
    setViewBackgroundColor(horizontalLine_, LuvoPalette::kHairline);

    rewardPannel_ = new View(QRectF(0, 0, kWidth, 36), content);
    rewardPannel_->setObjectName(QStringLiteral("rewardPannel"));
    lblPublishTime_ = label(QRectF(10, 0, 150, 36), rewardPannel_, 12, LuvoPalette::kDimText, "lblPublishTime");
    lblRewardCount_ = label(QRectF(200, 0, 110, 36), rewardPannel_, 13, LuvoPalette::kDimText, "lblRewardCount");
    lblRewardCount_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    imgRewardIcon_ = new ImageView(QRectF(0, 9, 18, 18), rewardPannel_);
    imgRewardIcon_->setImage(Image::imageNamed(QStringLiteral("news_can_reward")));
    setUserInteractionEnabled(imgRewardIcon_, false);
    btnReward_ = new Button(QRectF(170, 0, 150, 36), rewardPannel_);
    btnReward_->setObjectName(QStringLiteral("btnReward"));
    btnReward_->addTarget(this, [this](Button*) {
        if (target_)
            target_->onBtnReward();
    });
}

// --- Filling --------------------------------------------------------------------------------------

void NewsDetailCell0::setInfoRefresh(const LuvoNewsDetailPost& post, bool refresh)
{
    strImageUrl_.clear();
    setViewTag(btnMaskNameCard_, post.userId);
    WebImage::setImageWithURL(imgHeadIcon_, mediaHostOnly(post.portraitUrl),
                              Image::imageNamed(post.male ? QStringLiteral("man.png") : QStringLiteral("wommen.png")));
    lblNickName_->setText(post.nickname);
    levelImageView_->setImage(LuvoIconManager::getActorLevelIcon(post.actorLevel));
    richImageView_->setImage(LuvoIconManager::getRichLevelIcon(post.richLevel));

    rclblContent_->setFont(systemFontOfSize(14));
    rclblContent_->setComponents(RichTextLabel::extractTextStyle(LuvoNewsView::createRichContent(post.content)));
    setUserInteractionEnabled(rclblContent_, false);
    rclblContent_->setTextColor(QColor::fromRgbF(0.51, 0.51, 0.51));
    const qreal textHeight = std::max(rclblContent_->optimumSize().height() + 5, 30.0);

    lblPublishTime_->setText(LuvoTools::formatYearDate(post.publishedTimeMs / 1000));
    lblRewardCount_->setText(LuvoTools::formatDecimalStyleNumber(post.rewardCount));
    const qreal countWidth =
        std::ceil(QFontMetricsF(lblRewardCount_->font()).horizontalAdvance(lblRewardCount_->text()));
    const QRectF count = viewFrame(lblRewardCount_);
    setViewFrame(imgRewardIcon_, QRectF(count.right() - countWidth - 5 - 18, 9, 18, 18));

    if (!post.hasMedia) {
        setViewHidden(stageView_, true);
        if (!refresh) {
            stopAudio(false);
            stopVideo();
        }
        updateHeight(textHeight);
        return;
    }
    setViewHidden(stageView_, false);
    const int kind = post.mediaType;
    if (kind != 0)
        setViewBackgroundColor(imgContent_, kind == 3 ? QColor(Qt::black) : LuvoPalette::kHairline);
    if (kind == 4 && post.pictureUrl.isEmpty()) {
        imgContent_->setImage(Image::imageNamed(QStringLiteral("news_detail_music_talk_default.png")));
    } else if (!post.pictureUrl.isEmpty()) {
        strImageUrl_ = post.pictureUrl;
        WebImage::setImageWithURL(imgContent_, mediaHostOnly(strImageUrl_),
                                  Image::imageNamed(QStringLiteral("news_img_placeholder-1.png")));
    }

    if (!refresh) {
        voiceAnimation_->stopAnimating();
        if (musicState() != kMusicIdle) {
            setMusicStatus(kMusicIdle);
            hideMusicProgress();
        }
        LuvoAudioManager::shareInstance()->stop();
        stopVideo();
    }

    setViewHidden(voicePannel_, kind != 2);
    setViewHidden(musicPannel_, kind != 4);
    if (kind == 2) {
        voiceLenth_->setText(LuvoTools::getDurationString(post.mediaDur));
        deCodeAMR(post.mediaAddress);
    } else if (kind == 4) {
        musicLenth_->setText(LuvoTools::getDurationString(post.mediaDur));
        downloadMP4(post.mediaAddress);
    }
    if (kind == 3) {
        if (!refresh)
            initVideo(post.mediaAddress);
    } else {
        setViewHidden(videoPannel_, true);
    }
    updateHeight(textHeight);
}

void NewsDetailCell0::updateHeight(qreal h)
{
    const qreal top = isViewHidden(stageView_) ? kStageTop : kStageTop + kStageSide + 15;
    setViewFrame(rclblContent_, QRectF(10, top, kStageSide, h));
    setViewFrame(horizontalLine_, QRectF(10, top + h + 1, kStageSide, 0.6));
    setViewFrame(rewardPannel_, QRectF(0, top + h + 10, kWidth, 36));
    height_ = top + h + 10 + 36;
    setViewFrame(this, QRectF(viewFrame(this).topLeft(), QSizeF(kWidth, height_)));
    setViewFrame(viewBorder_, QRectF(0, 0, kWidth, height_));
}

// --- Voice and talk -------------------------------------------------------------------------------

void NewsDetailCell0::observeAudio()
{
    NotificationCenter::defaultCenter().removeObserver(this, kAudioPlayerStatusNotification);
    NotificationCenter::defaultCenter().addObserver(this, kAudioPlayerStatusNotification,
                                                    [this](const Notification& n) { onAudioNotify(n.userInfo); });
}

void NewsDetailCell0::deCodeAMR(const QString& url)
{
    btnVoice_->setEnabled(false);
    // The fetcher keeps one WAV per address: a second fill finds it and converts nothing.
    LuvoVoiceFetcher::fetchVoice(url, this, [this](const QString& wav) {
        if (wav.isNull())
            return; // no voice: the button stays off
        btnVoice_->setEnabled(true);
        audioPlayPath_ = wav;
        observeAudio();
    });
}

void NewsDetailCell0::downloadMP4(const QString& url)
{
    if (!musicIndicator_ || talkFetched_)
        return; // once per cell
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
        audioPlayPath_ = path;
        observeAudio();
    });
}

void NewsDetailCell0::onBtnVoice()
{
    LuvoAudioManager* player = LuvoAudioManager::shareInstance();
    if (voiceAnimation_->isAnimating()) {
        voiceAnimation_->stopAnimating();
        player->stop();
        return;
    }
    voiceAnimation_->startAnimating();
    player->setPlayingAudioId(0);
    if (!player->play(audioPlayPath_))
        voiceAnimation_->stopAnimating();
}

int NewsDetailCell0::musicState() const
{
    return viewTag(musicStatus_);
}

void NewsDetailCell0::setMusicStatus(int tag)
{
    setViewTag(musicStatus_, tag);
    musicStatus_->setImage(Image::imageNamed(tag == kMusicPlaying ? QStringLiteral("news_detail_music_pause.png")
                                                                  : QStringLiteral("news_detail_music_play.png")));
}

void NewsDetailCell0::onBtnMusic()
{
    LuvoAudioManager* player = LuvoAudioManager::shareInstance();
    switch (musicState()) {
    case kMusicIdle:
        setMusicStatus(kMusicPlaying);
        showMusicProgress();
        player->setPlayingAudioId(0);
        player->play(audioPlayPath_);
        break;
    case kMusicPlaying:
        setMusicStatus(kMusicPaused);
        player->pause();
        break;
    default:
        setMusicStatus(kMusicPlaying);
        player->play(audioPlayPath_);
        break;
    }
}

void NewsDetailCell0::showMusicProgress()
{
    setViewFrame(musicProgressBar_, QRectF(0, 46, 0, 4));
    setViewAlpha(musicProgressBar_, 0);
    setViewAlpha(musicProgressTransparent_, 0);
    setViewHidden(musicProgressBar_, false);
    setViewHidden(musicProgressTransparent_, false);
    ViewAnimation::animateWithDuration(500, [this] {
        setViewAlpha(musicProgressBar_, 1);
        setViewAlpha(musicProgressTransparent_, 0.7);
    });
}

void NewsDetailCell0::hideMusicProgress()
{
    setViewFrame(musicProgressBar_, QRectF(0, 46, kStageSide, 4));
    setViewAlpha(musicProgressBar_, 1);
    setViewAlpha(musicProgressTransparent_, 0.7);
    setViewHidden(musicProgressBar_, false);
    setViewHidden(musicProgressTransparent_, false);
    QPointer<NewsDetailCell0> self(this);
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

void NewsDetailCell0::onAudioNotify(const QVariantMap& userInfo)
{
    const int status = userInfo.value(QStringLiteral("status")).toInt();
    if (!isViewHidden(voicePannel_) && status == AudioStatusFinished)
        voiceAnimation_->stopAnimating();
    if (isViewHidden(musicPannel_))
        return;
    if (status == AudioStatusFinished) {
        setMusicStatus(kMusicIdle);
        hideMusicProgress();
    } else if (status == AudioStatusPlaying && musicState() == kMusicPlaying) {
        const int duration = int(userInfo.value(QStringLiteral("duration")).toDouble());
        const int position = int(userInfo.value(QStringLiteral("currentTime")).toDouble());
        // A sound under one second has no whole second to divide by: the bar stays empty.
        const qreal width = duration > 0 ? viewFrame(musicPannel_).width() * position / duration : 0;
        setViewFrame(musicProgressBar_, QRectF(0, 46, width, 4));
    }
}

void NewsDetailCell0::stopAudio(bool deleteFile)
{
    LuvoAudioManager::shareInstance()->stop();
    voiceAnimation_->stopAnimating();
    if (deleteFile && !audioPlayPath_.isEmpty()) {
        QFile::remove(audioPlayPath_);
        audioPlayPath_.clear();
    }
}

// --- Video ----------------------------------------------------------------------------------------

int NewsDetailCell0::videoState() const
{
    return viewTag(btnVideoCtrl_);
}

void NewsDetailCell0::setVideoState(int tag)
{
    setViewTag(btnVideoCtrl_, tag);
}

void NewsDetailCell0::initVideo(const QString& url)
{
    const QString address = mediaHostOnly(LuvoTools::fixIOS5NSStringBug(url));
    if (address.isEmpty())
        return; // films are played from the media hosts only
    if (!moviePlayer_) {
        moviePlayer_ = new MoviePlayerController(QUrl(address), this);
        insertSubviewBelowSubview(videoPannel_, moviePlayer_->view(), btnVideoCtrl_);
        moviePlayer_->setControlStyle(MoviePlayerController::ControlStyle::None);
        moviePlayer_->setScalingMode(MoviePlayerController::ScalingMode::AspectFit);
        setViewHidden(videoPannel_, false);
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
    moviePlayer_->view()->show();
    moviePlayer_->play(); // so that the film loads
}

void NewsDetailCell0::onVideoDurationAvailable()
{
    slider_->setMaximumValue(moviePlayer_->duration());
    slider_->setValue(0);
    setViewAlpha(slider_, 1);
    setViewAlpha(lblTimeHud_, 1);
    lblTimeHud_->setText(formatTimeHud(0, moviePlayer_->duration()));
    if (videoState() != kVideoPlaying)
        moviePlayer_->pause(); // the loaded film waits for the user's play
}

void NewsDetailCell0::showVideoControls()
{
    btnVideoCtrl_->setImageForState(Image::imageNamed(QStringLiteral("news_detail_video_pause_n.png")));
    QPointer<NewsDetailCell0> self(this);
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

void NewsDetailCell0::onBtnVideoCtrl()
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
    moviePlayer_->play();
    fadeOutBtn();
    setVideoState(kVideoPlaying);
    timerForProgress_ = std::make_unique<Timer>(1000, true, this, [this] { onVideoProgress(); });
}

void NewsDetailCell0::fadeOutBtn()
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

void NewsDetailCell0::onVideoProgress()
{
    if (!moviePlayer_)
        return;
    if (videoState() == kVideoPlaying &&
        moviePlayer_->playbackState() == MoviePlayerController::PlaybackState::Paused) {
        btnVideoCtrl_->setImageForState(Image::imageNamed(QStringLiteral("news_detail_video_play_n.png")));
        countFor3_ = 4;
        setVideoState(kVideoReady);
        if (videoCtrlFaded_) {
            QPointer<NewsDetailCell0> self(this);
            ViewAnimation::animateWithDuration(
                kFadeMs, [this] { setViewAlpha(btnVideoCtrl_, 1); },
                [self](bool) {
                    if (self)
                        self->videoCtrlFaded_ = false;
                });
        }
    }
    if (viewTag(slider_) != 1) {
        slider_->setValue(moviePlayer_->currentPlaybackTime());
        lblTimeHud_->setText(formatTimeHud(slider_->value(), slider_->maximumValue()));
    }
    // The tick that finds the count at 3 fades the controls: the fourth after they came back.
    if (countFor3_++ == 3)
        fadeOutBtn();
}

void NewsDetailCell0::onMovieFinished()
{
    if (videoState() != kVideoPlaying)
        return;
    setVideoState(kVideoFinished);
    btnVideoCtrl_->setImageForState(Image::imageNamed(QStringLiteral("news_detail_video_play_n.png")));
    if (videoCtrlFaded_) {
        QPointer<NewsDetailCell0> self(this);
        ViewAnimation::animateWithDuration(
            kFadeMs, [this] { setViewAlpha(btnVideoCtrl_, 1); },
            [self](bool) {
                if (self)
                    self->videoCtrlFaded_ = false;
            });
    }
    countFor3_ = 4;
    timerForProgress_.reset();
    setViewAlpha(lblTimeHud_, 1);
    setViewAlpha(slider_, 1);
    slider_->setValue(0);
    lblTimeHud_->setText(formatTimeHud(0, slider_->maximumValue()));
}

void NewsDetailCell0::onSliderTouchDown()
{
    setViewTag(slider_, 1);
    countFor3_ = 4;
}

void NewsDetailCell0::onSliderValueChanged()
{
    lblTimeHud_->setText(formatTimeHud(slider_->value(), slider_->maximumValue()));
}

void NewsDetailCell0::onSliderTouchUp()
{
    setViewTag(slider_, 0);
    if (moviePlayer_)
        moviePlayer_->setCurrentPlaybackTime(slider_->value());
    if (videoState() == kVideoPlaying)
        countFor3_ = 0;
}

void NewsDetailCell0::stopVideo()
{
    if (moviePlayer_) {
        moviePlayer_->stop();
        delete moviePlayer_->view();
        delete moviePlayer_;
        moviePlayer_ = nullptr;
    }
    timerForProgress_.reset();
    setViewHidden(videoPannel_, true);
    videoCtrlFaded_ = false;
}

QString NewsDetailCell0::formatTimeHud(double position, double duration)
{
    const int p = int(position);
    const int d = int(duration);
    return QString::asprintf("%02d:%02d/%02d:%02d", p / 60, p % 60, d / 60, d % 60);
}
