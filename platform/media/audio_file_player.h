// A player of one sound file, in the manner of the platform's audio player: made for a file,
// prepared (the file decoded), played, paused and stopped, with a delegate told when the sound
// ends or cannot be decoded further. It plays on the LUVO_AUDIO_DEVICE output through Qt
// Multimedia; without an output device, and on the virtual clock, it plays into a stand-in that
// takes the sound at its real pace on the platform clock. Main thread only.
#pragma once

#include "platform/clock.h"
#include "platform/media/audio_file_decoder.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class AudioFilePlayer;
class QAudioSink;
class QBuffer;

class AudioFilePlayerDelegate {
public:
    virtual ~AudioFilePlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlayingSuccessfully(AudioFilePlayer*, bool) {}
    virtual void audioPlayerDecodeErrorDidOccurError(AudioFilePlayer*, const QString&) {}
};

class AudioFilePlayer : public QObject {
public:
    // Nothing when `path` is not a file.
    static std::unique_ptr<AudioFilePlayer> initWithContentsOfFile(const QString& path);
    ~AudioFilePlayer() override;

    // Held, not owned; the owner outlives its player.
    void setDelegate(AudioFilePlayerDelegate* delegate) { delegate_ = delegate; }
    void setVolume(float volume);

    // Decodes the file; false when it holds no sound we can play.
    bool prepareToPlay();
    // Starts or resumes; prepares first when needed.
    bool play();
    void pause();
    void stop();
    bool isPlaying() const { return playing_; }

    double currentTime() const; // seconds
    // Goes on from `seconds` (clamped to the sound), playing or paused as before.
    void setCurrentTime(double seconds);
    double duration() const { return sound_.duration(); }
    const QString& path() const { return path_; }

private:
    explicit AudioFilePlayer(QString path);
    qint64 positionMs() const;
    qint64 durationMs() const { return qint64(duration() * 1000); }
    void scheduleEnd();
    void ended(bool decodeError);

    QString path_;
    AudioFilePlayerDelegate* delegate_ = nullptr;
    bool prepared_ = false;
    bool playing_ = false;
    float volume_ = 1;
    DecodedSound sound_;
    // Where the sound stood when it last started or stopped, and the clock then.
    qint64 baseMs_ = 0;
    qint64 startedAtMs_ = 0;
    TaskHandle end_;
    // The device output; without one the clock alone paces the sound.
    std::unique_ptr<QBuffer> bytes_;
    std::unique_ptr<QAudioSink> sink_;
};
