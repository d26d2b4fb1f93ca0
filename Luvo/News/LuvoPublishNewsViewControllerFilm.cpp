// The post composer's film: the preview that plays in place under its own controls (play and
// pause, the seek bar, the time), and the export into the MP4 file that is uploaded.
#include "Luvo/News/LuvoPublishNewsViewController.h"

#include "Luvo/News/NewsDetailCell0.h"

#include "platform/clock.h"
#include "platform/mediaexport/asset_export_session.h"
#include "platform/movie/media_export.h"
#include "platform/movie/movie_player.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"

#include <QFile>

#include <cmath>

// --- Film ------------------------------------------------------------------------------------------------

MoviePlayerController* LuvoPublishNewsViewController::moviePlayer() const
{
    return moviePlayer_;
}

void LuvoPublishNewsViewController::initVideoPlayer()
{
    setUserInteractionEnabled(photoImageView_, true);
    // The first frame shows until the player has its own picture.
    const QImage first = MediaExport::firstFrame(movURL_);
    photoImageView_->setImage(first.isNull() ? nullptr : Image::create(first));

    auto* player = new MoviePlayerController(QUrl::fromLocalFile(movURL_), this);
    player->setControlStyle(MoviePlayerController::ControlStyle::None); // the controls below are ours
    player->setScalingMode(MoviePlayerController::ScalingMode::AspectFit);
    setViewFrame(player->view(), viewBounds(photoImageView_));
    addSubview(photoImageView_, player->view());
    moviePlayer_ = player;
    connect(player, &MoviePlayerController::playbackDidFinish, this, [this] { onVideoFinished(); });
    connect(player, &MoviePlayerController::durationAvailable, this, [this] {
        if (videoSlider_ && moviePlayer_)
            videoSlider_->setMaximumValue(moviePlayer_->duration());
        onVideoProgress();
    });

    // Each made whole and then added: a view made straight inside a screen already on show stays hidden.
    playVideoBtn_ = new Button(viewBounds(photoImageView_));
    playVideoBtn_->setObjectName(QStringLiteral("newsPlayVideo"));
    playVideoBtn_->setImageForState(Image::imageNamed(QStringLiteral("publish_play")));
    playVideoBtn_->addTarget(this, [this](Button*) { playVideo(); });
    addSubview(photoImageView_, playVideoBtn_);

    const QRectF bounds = viewBounds(photoImageView_);
    videoControls_ = new View;
    videoControls_->setObjectName(QStringLiteral("newsVideoControls"));
    setViewFrame(videoControls_, QRectF(0, bounds.height() - 30, bounds.width(), 30));
    setViewBackgroundColor(videoControls_, QColor(0, 0, 0, 110));
    videoCtrlBtn_ = new Button(QRectF(0, 0, 30, 30), videoControls_);
    videoCtrlBtn_->setObjectName(QStringLiteral("newsVideoControl"));
    videoCtrlBtn_->addTarget(this, [this](Button*) { onVideoControl(); });
    videoSlider_ = new NewsVideoSlider(videoControls_);
    setViewFrame(videoSlider_, QRectF(36, 0, bounds.width() - 36 - 84, 30));
    videoSlider_->onTouchDown = [this] { videoSeeking_ = true; };
    videoSlider_->onValueChanged = [this] {
        videoTimeLabel_->setText(NewsDetailCell0::formatTimeHud(videoSlider_->value(), videoSlider_->maximumValue()));
    };
    videoSlider_->onTouchUp = [this] { onVideoSeek(); };
    videoTimeLabel_ = new Label(QRectF(bounds.width() - 82, 0, 78, 30), videoControls_);
    videoTimeLabel_->setObjectName(QStringLiteral("newsVideoTime"));
    videoTimeLabel_->setTextColor(Qt::white);
    videoTimeLabel_->setFont(systemFontOfSize(11));
    videoTimeLabel_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setUserInteractionEnabled(videoTimeLabel_, false);
    addSubview(photoImageView_, videoControls_);

    // The film loads at position 0 and waits there, paused, for the user's play.
    player->play();
    Clock::after(0, this, [this] { cueVideoAt(0); });
    showVideoPlaying(false);
}

void LuvoPublishNewsViewController::cueVideoAt(double seconds)
{
    if (!moviePlayer_)
        return;
    if (moviePlayer_->playbackState() == MoviePlayerController::PlaybackState::Stopped)
        moviePlayer_->play(); // a clip seeks only once it runs
    moviePlayer_->pause();
    moviePlayer_->setCurrentPlaybackTime(seconds);
    showVideoPlaying(false);
    onVideoProgress();
}

void LuvoPublishNewsViewController::showVideoPlaying(bool playing)
{
    if (!videoCtrlBtn_)
        return;
    setViewHidden(playVideoBtn_, playing);
    videoCtrlBtn_->setImageForState(Image::imageNamed(playing ? QStringLiteral("news_detail_video_pause_n.png")
                                                              : QStringLiteral("news_detail_video_play_n.png")));
    if (playing)
        videoProgressTimer_ = std::make_unique<Timer>(250, true, this, [this] { onVideoProgress(); });
    else
        videoProgressTimer_.reset();
}

void LuvoPublishNewsViewController::playVideo()
{
    if (!moviePlayer_)
        return;
    moviePlayer_->play();
    showVideoPlaying(true);
}

void LuvoPublishNewsViewController::pauseVideo()
{
    if (!moviePlayer_ || moviePlayer_->playbackState() != MoviePlayerController::PlaybackState::Playing)
        return;
    moviePlayer_->pause();
    showVideoPlaying(false);
    onVideoProgress();
}

void LuvoPublishNewsViewController::onVideoControl()
{
    if (moviePlayer_ && moviePlayer_->playbackState() == MoviePlayerController::PlaybackState::Playing)
        pauseVideo();
    else
        playVideo();
}

void LuvoPublishNewsViewController::onVideoProgress()
{
    if (!moviePlayer_ || !videoSlider_ || videoSeeking_)
        return;
    videoSlider_->setValue(moviePlayer_->currentPlaybackTime());
    videoTimeLabel_->setText(NewsDetailCell0::formatTimeHud(videoSlider_->value(), moviePlayer_->duration()));
}

void LuvoPublishNewsViewController::onVideoSeek()
{
    videoSeeking_ = false;
    if (!moviePlayer_)
        return;
    if (moviePlayer_->playbackState() == MoviePlayerController::PlaybackState::Stopped)
        cueVideoAt(videoSlider_->value());
    else
        moviePlayer_->setCurrentPlaybackTime(videoSlider_->value());
}

void LuvoPublishNewsViewController::onVideoFinished()
{
    // Back to the start, paused, with the play mark, as the film showed before it played; a film
    // the player cannot read keeps its first frame and mark.
    if (moviePlayer_ && moviePlayer_->failed())
        showVideoPlaying(false);
    else
        cueVideoAt(0);
}

void LuvoPublishNewsViewController::dropVideoPlayer()
{
    videoProgressTimer_.reset();
    if (!moviePlayer_)
        return;
    MoviePlayerController* player = moviePlayer_;
    moviePlayer_ = nullptr;
    player->stop();
    removeFromSuperview(player->view()); // the player takes its view along
    player->deleteLater();
}

void LuvoPublishNewsViewController::convertMOV2MP4()
{
    showLoadingView(localizedString(QStringLiteral("正在转码")));
    pauseVideo();
    exportProgress_ = -1;
    auto session = std::make_shared<AssetExportSession>(movURL_, strMP4URL_, AssetExportSession::kMediumQuality);
    exportSession_ = session;
    QPointer<LuvoPublishNewsViewController> self(this);
    const QString target = strMP4URL_;
    session->exportAsynchronously(
        [self](int percent) {
            if (self)
                self->onExportProgress(percent);
        },
        [self, target](AssetExportSession::Status status) {
            if (!self) {
                QFile::remove(target);
                return;
            }
            self->onExportEnded(int(status));
        });
}

void LuvoPublishNewsViewController::onExportProgress(int percent)
{
    exportProgress_ = percent;
    setLoadingView(localizedString(QStringLiteral("正在转码")) + QStringLiteral(" %1%").arg(percent));
}

void LuvoPublishNewsViewController::onExportEnded(int status)
{
    exportSession_.reset();
    hideLoadingView();
    const double duration = AssetExportSession::Status(status) == AssetExportSession::Status::Completed
                                ? MediaExport::duration(strMP4URL_)
                                : -1;
    if (duration < 0) {
        // Nothing to publish: the user may try again or leave.
        setRightBarItemEnable(true);
        showToastView(localizedString(QStringLiteral("转码失败")));
        return;
    }
    onConvertFinished(duration);
}

void LuvoPublishNewsViewController::onConvertFinished(double duration)
{
    const QImage first = MediaExport::firstFrame(strMP4URL_);
    if (first.isNull()) {
        setRightBarItemEnable(true);
        showToastView(localizedString(QStringLiteral("转码失败")));
        return;
    }
    PublishNewsResult result;
    result.content = contentOr("I published a video");
    result.image = Image::create(first);
    result.duration = std::floor(duration + 0.5);
    result.videoURL = strMP4URL_;
    dropVideoPlayer();
    exported_ = true;
    publishAndClose(result, true);
}
