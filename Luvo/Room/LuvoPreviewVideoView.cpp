#include "Luvo/Room/LuvoPreviewVideoView.h"

#include "platform/movie/movie_player.h"

#include <QUrl>

LuvoPreviewVideoView::LuvoPreviewVideoView(const QRectF& frame, const QString& videoUrl, QWidget* parent) : View(parent)
{
    setObjectName(QStringLiteral("previewVideoView"));
    initWithFrameWithVideoURL(frame, videoUrl);
}

LuvoPreviewVideoView::~LuvoPreviewVideoView()
{
    if (moviePlayer_)
        moviePlayer_->stop();
}

void LuvoPreviewVideoView::initWithFrameWithVideoURL(const QRectF& frame, const QString& videoUrl)
{
    setViewFrame(this, frame);
    if (!moviePlayer_) {
        videoUrl_ = videoUrl;
        moviePlayer_ = new MoviePlayerController(QUrl(videoUrl), this);
        QWidget* picture = moviePlayer_->view();
        addSubview(this, picture);
        setViewFrame(picture, QRectF(0, 0, frame.width(), frame.height()));
        moviePlayer_->setRepeatMode(MoviePlayerController::RepeatMode::One);
        moviePlayer_->setControlStyle(MoviePlayerController::ControlStyle::None);
        moviePlayer_->setScalingMode(MoviePlayerController::ScalingMode::AspectFit);
    }
    moviePlayer_->play();
}

bool LuvoPreviewVideoView::isPlaying() const
{
    return moviePlayer_ && moviePlayer_->playbackState() == MoviePlayerController::PlaybackState::Playing;
}

void LuvoPreviewVideoView::onVideoStop()
{
    if (!moviePlayer_)
        return;
    moviePlayer_->stop();
    removeFromSuperview(this); // released once detached
}
