// A picked film played in place over its picture: the player's picture in the given bounds, a play
// mark over it and controls of its own along the bottom (play and pause, a seek bar, the time).
// The film waits paused at its start until played, and goes back there, paused, when it ends; a
// film the player cannot read keeps the picture under it and the mark.
//
//   auto* film = new LuvoFilmPreview(movieFile, viewBounds(photoView));
//   addSubview(photoView, film);
//   film->pause();                                            // before the screen exports it
//   film->stop();                                             // the player goes; the view stays
//
// Main thread only.
#pragma once

#include "platform/movie/movie_player.h"
#include "platform/uikit/view.h"

#include <QPointer>
#include <QString>

#include <memory>

class Button;
class Label;
class MoviePlayerController;
class NewsVideoSlider;
class Timer;

class LuvoFilmPreview : public View {
    Q_OBJECT
public:
    LuvoFilmPreview(const QString& movieFile, const QRectF& frame);
    ~LuvoFilmPreview() override;

    void play();
    // Nothing while it is not playing.
    void pause();
    // Stops and drops the player; the controls stay, doing nothing.
    void stop();

    MoviePlayerController* player() const { return player_; }
    Button* playButton() const { return playButton_; }
    Button* controlButton() const { return controlButton_; }
    NewsVideoSlider* slider() const { return slider_; }
    Label* timeLabel() const { return timeLabel_; }

private:
    void cueAt(double seconds);
    void showPlaying(bool playing);
    void onControl();
    void onProgress();
    void onSeek();
    void onFinished();

    QPointer<MoviePlayerController> player_;
    Button* playButton_ = nullptr;
    Button* controlButton_ = nullptr;
    NewsVideoSlider* slider_ = nullptr;
    Label* timeLabel_ = nullptr;
    std::unique_ptr<Timer> progressTimer_;
    bool seeking_ = false;
};
