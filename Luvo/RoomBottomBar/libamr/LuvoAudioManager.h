// The application's one recorder and player of voice messages, shared by the group chat and the
// news feed. Every change of what it does is posted as kAudioPlayerStatusNotification (no object;
// "status", "currentTime", "leftTime", "duration"), once at each change and every second while a
// sound plays. Main queue only.
#pragma once

#include "platform/clock.h"
#include "platform/media/audio_file_player.h"
#include "platform/media/audio_recorder.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

enum AudioStatus {
    AudioStatusPlaying = 0,  // started, and at each tick while playing
    AudioStatusPaused = 1,   // the player stays
    AudioStatusFinished = 2, // played to the end, or cannot be played
    AudioStatusDecodeError = 3,
    AudioStatusStopped = 4, // by a caller
    AudioStatusRecording = 5,
    AudioStatusRecordStopped = 6,
};

class LuvoAudioManager : public QObject, public AudioFilePlayerDelegate {
public:
    static LuvoAudioManager* shareInstance();
    // Drops the instance (at termination): the recorder and the player stop.
    static void releaseInstance();
    ~LuvoAudioManager() override;

    // A new recording in <caches>/audioMsg, 8 kHz mono 16-bit WAV; status 5 once it runs.
    void startRecord();
    // Seconds recorded so far; 0 without a recording.
    double timeOfRecord() const;
    // The recorded file (the caller's from now on), or a null text without a recording; status 6.
    // What the microphone still has on its way is not waited for: for a recording thrown away.
    QString stopRecord();
    // A recording kept: status 6 at once; then, once the file holds all that was said up to now
    // (the microphone's latency, two seconds at most, the event loop turning meanwhile),
    // `finished` with its path (the caller's from then on); before this returns when nothing is
    // on its way, and with a null text without a recording. When `context` is gone by then, the
    // file is removed instead.
    void stopRecord(QObject* context, std::function<void(const QString& wav)> finished);

    // Plays the file at `path`; a paused sound resumes instead (pass a null text for that).
    // False, after status 2, when there is no file to play. A file not decoded ahead is decoded
    // off the main queue: the status is playing from the call, and posted when the sound begins
    // (with its duration), or status 2 is posted when the file holds no sound.
    bool play(const QString& path);
    void pause();
    void stop();

    int getStatus() const { return playStatus; }
    // Where the sound being played stands, in seconds (what the device has played); 0 without one.
    double playingTime() const;
    // Posts the current state again (a view just shown draws itself from it).
    void postStatus();
    int playingAudioId() const { return _playingAudioId; }
    void setPlayingAudioId(int audioId) { _playingAudioId = audioId; }

    // The one place the status changes: posted first (with the player still in place), then, for
    // any status but playing and paused, the player released and the id cleared.
    void sendStatus(int status);

    void audioPlayerDidFinishPlayingSuccessfully(AudioFilePlayer* player, bool flag) override;
    void audioPlayerDecodeErrorDidOccurError(AudioFilePlayer* player, const QString& error) override;
    void audioPlayerDidBeginPlaying(AudioFilePlayer* player) override;
    void onPlayerTimerFired();

    // Where recordings go; made when missing.
    static QString recordingsFolder();

private:
    LuvoAudioManager() = default;
    // Posts playing and starts the ticks.
    void soundBegan();

    std::unique_ptr<AudioRecorder> recorder;
    std::vector<std::unique_ptr<AudioRecorder>> finishingRecorders; // kept, waiting for their last samples
    std::unique_ptr<AudioFilePlayer> player;
    std::unique_ptr<Timer> playerTimer;
    int playStatus = AudioStatusStopped;
    int _playingAudioId = 0;
};
