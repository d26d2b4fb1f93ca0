// The platform's movie player: plays one clip, a file or an HTTP address, in a view of its own
// (the embedded form; MoviePlayerViewController is the full-screen one). The clip is read and
// decoded on a worker thread, its pictures a few ahead and its sound a little further; the main
// thread shows each picture at its time, which the platform clock measures (so tests run it on
// virtual time), and hands the sound to the platform's sound output (SoundOutput) as the same
// clock reaches it, a little ahead, so sound and pictures keep in step. The clock waits while the
// worker has nothing for it (the clip opening, or the network behind), and while it has not yet
// read or decoded the sound that is due (a busy machine), so no sound is skipped for a late
// decoder. With RepeatMode::One the clip, sound and all, starts over at its end, endlessly. It pauses and resumes (the sound with
// it), seeks (the sound queued for the old place is dropped), tells its length once it is known
// (durationAvailable) and tells when it has played to the end (playbackDidFinish); stopped, it
// gives its output back.
//
//   auto* player = new MoviePlayerController(QUrl(address), this);
//   addSubview(this, player->view());
//   player->setRepeatMode(MoviePlayerController::RepeatMode::One);
//   player->setScalingMode(MoviePlayerController::ScalingMode::AspectFit);
//   player->play();
#pragma once

#include "platform/filmreader/film_reader.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

class SoundOutput;
class Timer;

class MoviePlayerController : public QObject {
    Q_OBJECT
public:
    enum class RepeatMode { None, One };
    enum class ScalingMode { None, AspectFit, AspectFill, Fill };
    enum class ControlStyle { None, Embedded, Fullscreen };
    enum class PlaybackState { Stopped, Playing, Paused };

    // Pictures decoded ahead of the one showing; bounds the memory a clip can take.
    static constexpr int kMaxQueuedPictures = 8;
    // The largest picture taken from a clip (a bigger one is refused as damaged).
    static constexpr int kMaxPictureSide = FilmReader::kMaxPictureSide;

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

    // Starts the clip, or resumes it where it was paused.
    void play();
    void pause();
    void stop();
    PlaybackState playbackState() const { return state_; }

    // Seconds from the clip's start: where it plays, or stands while paused.
    double currentPlaybackTime() const;
    // Goes on from `seconds` (clamped to the clip), playing or paused as before; a paused clip
    // shows the picture at its new place once it is decoded.
    void setCurrentPlaybackTime(double seconds);
    // The clip's length in seconds; 0 until durationAvailable.
    double duration() const { return durationMs_ / 1000.0; }
    // Whether the clip has sound that plays with it (known once the clip's header has been read).
    bool hasSound() const;

    // What has been shown so far (tests and diagnostics).
    int picturesShown() const { return picturesShown_; }
    int timesLooped() const { return timesLooped_; }
    QImage currentPicture() const { return current_; }
    // The clip could not be read or decoded.
    bool failed() const;

signals:
    void playbackStateDidChange();
    // The clip's length is known (once per clip).
    void durationAvailable();
    // The clip ended and will not start over.
    void playbackDidFinish();

private:
    struct Reader;
    class View;
    void onTick();
    void showPausedPicture();
    void startReader(qint64 fromMs);
    void retireReader();
    void feedSound(qint64 positionMs);
    qint64 positionMs() const;

    QUrl contentUrl_;
    QPointer<QWidget> view_;
    RepeatMode repeatMode_ = RepeatMode::None;
    ScalingMode scalingMode_ = ScalingMode::AspectFit;
    ControlStyle controlStyle_ = ControlStyle::Embedded;
    PlaybackState state_ = PlaybackState::Stopped;
    std::shared_ptr<Reader> reader_;
    std::unique_ptr<Timer> timer_;
    qint64 startedAt_ = 0;  // Clock::now() when the clip's time 0 was (or would have been) shown
    qint64 pausedAtMs_ = 0; // the position while paused
    qint64 heldMs_ = 0;     // the position at the last tick, where the clock waits for the worker
    qint64 durationMs_ = 0;
    std::unique_ptr<SoundOutput> sound_; // opened with the first sound of the clip
    qint64 soundNext_ = 0;               // the clip's sample the output takes next
    QImage current_;
    int picturesShown_ = 0;
    int timesLooped_ = 0;
    bool failed_ = false; // the last play could not read or decode the clip
};
