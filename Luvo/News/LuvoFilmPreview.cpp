#include "Luvo/News/LuvoFilmPreview.h"

#include "Luvo/Common/LuvoPalette.h"
#include "Luvo/News/NewsDetailMediaPanels.h"

#include "platform/clock.h"
#include "platform/movie/movie_player.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image.h"
#include "platform/uikit/label.h"

namespace {

constexpr QRectF kControlButtonFrame(0, 0, 30, 30);
constexpr qreal kTimeLabelFontSize = 11;

} // namespace

LuvoFilmPreview::LuvoFilmPreview(const QString& movieFile, const QRectF& frame) : View(frame)
{
    setObjectName(QStringLiteral("newsFilmPreview"));
    const QRectF bounds = viewBounds(this);
    auto* player = new MoviePlayerController(QUrl::fromLocalFile(movieFile), this);
    player->setControlStyle(MoviePlayerController::ControlStyle::None); // the controls below are ours
    player->setScalingMode(MoviePlayerController::ScalingMode::AspectFit);
    setViewFrame(player->view(), bounds);
    addSubview(this, player->view());
    player_ = player;
    connect(player, &MoviePlayerController::playbackDidFinish, this, [this] { onFinished(); });
    connect(player, &MoviePlayerController::durationAvailable, this, [this] {
        if (player_)
            slider_->setMaximumValue(player_->duration());
        onProgress();
    });

    // Each made whole and then added: a view made straight inside a screen already on show stays hidden.
    playButton_ = new Button(bounds);
    playButton_->setObjectName(QStringLiteral("newsPlayVideo"));
    playButton_->setImageForState(Image::imageNamed(QStringLiteral("publish_play")));
    playButton_->addTarget(this, [this](Button*) { play(); });
    addSubview(this, playButton_);

    auto* controls = new View;
    controls->setObjectName(QStringLiteral("newsVideoControls"));
    setViewFrame(controls, QRectF(0, bounds.height() - 30, bounds.width(), 30));
    setViewBackgroundColor(controls, LuvoPalette::kControlShade);
    controlButton_ = new Button(kControlButtonFrame, controls);
    controlButton_->setObjectName(QStringLiteral("newsVideoControl"));
    controlButton_->addTarget(this, [this](Button*) { onControl(); });
    slider_ = new NewsVideoSlider(controls);
    setViewFrame(slider_, QRectF(36, 0, bounds.width() - 36 - 84, 30));
    slider_->onTouchDown = [this] { seeking_ = true; };
    slider_->onValueChanged = [this] {
        timeLabel_->setText(NewsDetailVideoPanel::formatTimeHud(slider_->value(), slider_->maximumValue()));
    };
    slider_->onTouchUp = [this] { onSeek(); };
    timeLabel_ = new Label(QRectF(bounds.width() - 82, 0, 78, 30), controls);
    timeLabel_->setObjectName(QStringLiteral("newsVideoTime"));
    timeLabel_->setTextColor(Qt::white);
    timeLabel_->setFont(systemFontOfSize(kTimeLabelFontSize));
    timeLabel_->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setUserInteractionEnabled(timeLabel_, false);
    addSubview(this, controls);

    // The film loads at position 0 and waits there, paused, for the user's play.
    player->play();
    Clock::after(0, this, [this] { cueAt(0); });
    showPlaying(false);
}

LuvoFilmPreview::~LuvoFilmPreview() = default;

void LuvoFilmPreview::cueAt(double seconds)
{
    if (!player_)
        return;
    if (player_->playbackState() == MoviePlayerController::PlaybackState::Stopped)
        player_->play(); // a clip seeks only once it runs
    player_->pause();
    player_->setCurrentPlaybackTime(seconds);
    showPlaying(false);
    onProgress();
}

void LuvoFilmPreview::showPlaying(bool playing)
{
    setViewHidden(playButton_, playing);
    controlButton_->setImageForState(Image::imageNamed(playing ? QStringLiteral("news_detail_video_pause_n.png")
                                                               : QStringLiteral("news_detail_video_play_n.png")));
    if (playing)
        progressTimer_ = std::make_unique<Timer>(250, true, this, [this] { onProgress(); });
    else
        progressTimer_.reset();
}

void LuvoFilmPreview::play()
{
    if (!player_)
        return;
    player_->play();
    showPlaying(true);
}

void LuvoFilmPreview::pause()
{
    if (!player_ || player_->playbackState() != MoviePlayerController::PlaybackState::Playing)
        return;
    player_->pause();
    showPlaying(false);
    onProgress();
}

void LuvoFilmPreview::onControl()
{
    if (player_ && player_->playbackState() == MoviePlayerController::PlaybackState::Playing)
        pause();
    else
        play();
}

void LuvoFilmPreview::onProgress()
{
    if (!player_ || seeking_)
        return;
    slider_->setValue(player_->currentPlaybackTime());
    timeLabel_->setText(NewsDetailVideoPanel::formatTimeHud(slider_->value(), player_->duration()));
}

void LuvoFilmPreview::onSeek()
{
    seeking_ = false;
    if (!player_)
        return;
    if (player_->playbackState() == MoviePlayerController::PlaybackState::Stopped)
        cueAt(slider_->value());
    else
        player_->setCurrentPlaybackTime(slider_->value());
}

void LuvoFilmPreview::onFinished()
{
    // Back to the start, paused, with the play mark, as the film showed before it played; a film
    // the player cannot read keeps its first frame and mark.
    if (player_ && player_->failed())
        showPlaying(false);
    else
        cueAt(0);
}

void LuvoFilmPreview::stop()
{
    progressTimer_.reset();
    if (!player_)
        return;
    MoviePlayerController* player = player_;
    player_ = nullptr;
    player->stop();
    removeFromSuperview(player->view()); // the player takes its view along
    player->deleteLater();
}
