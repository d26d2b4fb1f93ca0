// A player of one sound file, in the manner of the platform's audio player: made for a file,
// prepared (the file decoded), played, paused and stopped, with a delegate told when the sound
// begins, ends or cannot be decoded further. The file is decoded on the global queue (unless it
// was decoded ahead): a play() meanwhile returns at once, and the sound begins once it is in. It
// plays on the LUVO_AUDIO_DEVICE output through Qt Multimedia, and there the device keeps the
// time: the sound begins when the device starts playing it (a sound server may take a while to
// start a stream), its position is what the device has played, and it ends when the device has
// played it all, not at a time counted from play(). Without an output device, and on the virtual
// clock, it plays into a stand-in that takes the sound at its real pace on the platform clock.
// Main thread only.
#pragma once

#include "platform/clock.h"
#include "platform/media/audio_file_decoder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class AudioFilePlayer;
class QAudioSink;
class QIODevice;
class QTimer;

class AudioFilePlayerDelegate {
public:
    virtual ~AudioFilePlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlayingSuccessfully(AudioFilePlayer*, bool) {}
    virtual void audioPlayerDecodeErrorDidOccurError(AudioFilePlayer*, const QString&) {}
    // A play() that waited for the decoding or for the device: the sound has begun now. (One that
    // found the sound ready on the stand-in began within the call.) A sound that turns out not to
    // be playable ends instead, with audioPlayerDidFinishPlayingSuccessfully(player, false).
    virtual void audioPlayerDidBeginPlaying(AudioFilePlayer*) {}
};

class AudioFilePlayer : public QObject {
public:
    // Nothing when `path` is not a file.
    static std::unique_ptr<AudioFilePlayer> initWithContentsOfFile(const QString& path);
    ~AudioFilePlayer() override;

    // Held, not owned; the owner outlives its player.
    void setDelegate(AudioFilePlayerDelegate* delegate) { delegate_ = delegate; }
    void setVolume(float volume);

    // Takes the sound decoded ahead, or starts decoding the file on the global queue; false once
    // the file is known to hold no sound we can play.
    bool prepareToPlay();
    // True while the file is being decoded.
    bool isPreparing() const { return decoding_; }
    // Starts or resumes; prepares first when needed. While the file is being decoded, or the
    // device is yet to start, it returns true at once and the sound begins later (the delegate is
    // told), unless paused or stopped first.
    bool play();
    void pause();
    void stop();
    // The sound is under way (begun, not paused or ended).
    bool isPlaying() const { return playing_ && !awaitingDevice_; }

    double currentTime() const; // seconds
    // Goes on from `seconds` (clamped to the sound), playing or paused as before.
    void setCurrentTime(double seconds);
    // 0 until the sound is in.
    double duration() const { return sound_ ? sound_->duration() : 0; }
    const QString& path() const { return path_; }

private:
    explicit AudioFilePlayer(QString path);
    qint64 positionMs() const;
    qint64 durationMs() const { return qint64(duration() * 1000); }
    qint64 msOfBytes(qint64 bytes) const;
    // The device's bytes not yet played.
    qint64 deviceQueued() const;
    // The device has taken all there is to read (the sound and the silence after it).
    bool allHandedToDevice() const;
    void scheduleEnd();
    // With a device: whether it has begun, played to the end or to the decoding error.
    void followDevice();
    void ended(bool decodeError);
    void decoded(std::shared_ptr<const DecodedSound> sound);
    void adopt(std::shared_ptr<const DecodedSound> sound);

    QString path_;
    AudioFilePlayerDelegate* delegate_ = nullptr;
    bool prepared_ = false;
    bool decoding_ = false;
    bool unplayable_ = false;
    bool playWhenDecoded_ = false;
    bool playing_ = false;
    bool awaitingDevice_ = false; // playing, the device not yet sounding
    float volume_ = 1;
    std::shared_ptr<const DecodedSound> sound_;
    // Where the sound stood when it last started or stopped, and the clock then.
    qint64 baseMs_ = 0;
    qint64 startedAtMs_ = 0;
    TaskHandle end_;
    // The device output; without one the clock alone paces the sound. The sink owns the bytes it
    // reads (holding the samples) and the poll timer; the player stops it as it goes and releases
    // it at the next turn of the event loop, since the player may go inside one of the output's own
    // calls (a poll, the end) and the output must never be destroyed in those.
    QAudioSink* sink_ = nullptr;
    QIODevice* bytes_ = nullptr;
    // Where the device's start put the sound (milliseconds) and the buffer (bytes).
    qint64 deviceBaseMs_ = 0;
    qint64 deviceStartByte_ = 0;
    QTimer* devicePoll_ = nullptr;
    // The device's last position and the real time since it last moved.
    qint64 lastDevicePositionMs_ = -1;
    QElapsedTimer sinceDeviceProgress_;
};
