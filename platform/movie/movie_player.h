// The platform's movie player: plays one clip, a file or an HTTP address, in a view of its own,
// without sound (the clips it is used for are silent previews). The clip is read and decoded on a
// worker thread a few pictures ahead; the pictures are shown on the main thread at their times,
// which the platform clock measures (so tests run it on virtual time). With RepeatMode::One the clip
// starts over at its end, endlessly.
//
//   auto* player = new MoviePlayerController(QUrl(address), this);
//   addSubview(this, player->view());
//   player->setRepeatMode(MoviePlayerController::RepeatMode::One);
//   player->setScalingMode(MoviePlayerController::ScalingMode::AspectFit);
//   player->play();
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

class Timer;

class MoviePlayerController : public QObject {
    Q_OBJECT
public:
    enum class RepeatMode { None, One };
    enum class ScalingMode { None, AspectFit, AspectFill, Fill };
    enum class ControlStyle { None, Embedded, Fullscreen };
    enum class PlaybackState { Stopped, Playing };

    // Pictures decoded ahead of the one showing; bounds the memory a clip can take.
    static constexpr int kMaxQueuedPictures = 8;
    // The largest picture taken from a clip (a bigger one is refused as damaged).
    static constexpr int kMaxPictureSide = 4096;

    explicit MoviePlayerController(const QUrl& contentUrl, QObject* parent = nullptr);
    ~MoviePlayerController() override;

    QUrl contentUrl() const { return contentUrl_; }
    // The view the clip shows in (owned by the player until it is added to another view).
    QWidget* view() const { return view_; }

    void setRepeatMode(RepeatMode mode) { repeatMode_ = mode; }
    RepeatMode repeatMode() const { return repeatMode_; }
    void setScalingMode(ScalingMode mode);
    ScalingMode scalingMode() const { return scalingMode_; }
    // Only ControlStyle::None is drawn: the player shows no controls of its own.
    void setControlStyle(ControlStyle style) { controlStyle_ = style; }
    ControlStyle controlStyle() const { return controlStyle_; }

    void play();
    void stop();
    PlaybackState playbackState() const { return state_; }

    // What has been shown so far (tests and diagnostics).
    int picturesShown() const { return picturesShown_; }
    int timesLooped() const { return timesLooped_; }
    QImage currentPicture() const { return current_; }
    // The clip could not be read or decoded.
    bool failed() const;

signals:
    void playbackStateDidChange();
    // The clip ended and will not start over.
    void playbackDidFinish();

private:
    struct Reader;
    class View;
    void onTick();

    QUrl contentUrl_;
    QPointer<QWidget> view_;
    RepeatMode repeatMode_ = RepeatMode::None;
    ScalingMode scalingMode_ = ScalingMode::AspectFit;
    ControlStyle controlStyle_ = ControlStyle::Embedded;
    PlaybackState state_ = PlaybackState::Stopped;
    std::shared_ptr<Reader> reader_;
    std::unique_ptr<Timer> timer_;
    qint64 startedAt_ = 0; // Clock::now() when the clip's time 0 was shown
    QImage current_;
    int picturesShown_ = 0;
    int timesLooped_ = 0;
    bool failed_ = false; // the last play could not read or decode the clip
};
