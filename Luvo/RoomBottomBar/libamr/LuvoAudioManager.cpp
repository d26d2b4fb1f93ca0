/*
 * Records voice messages to WAV files and plays sound files, with one current recorder and one
 * current player at a time. sendStatus stores a status, posts it and then tears down what that
 * status no longer needs: the tick timer, the player and the playing id. The player reports back
 * through the delegate methods, so the end of a sound, a decode error and a caller's stop all end
 * in sendStatus. A recorder told to finish moves to finishingRecorders, so a new recording can
 * start while the old one still collects its last samples.
 */
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"

#include "platform/diagnostics.h"
#include "platform/media/audio_session.h"
#include "platform/notification_center.h"
#include "platform/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

LuvoAudioManager* gInstance = nullptr;

// Seconds from 1970 to the platform's reference date, 1 January 2001.
constexpr qint64 kReferenceDateSeconds = 978'307'200;

// Takes the four bytes highest first, so 0x666D743F reads "fmt?". Bytes outside 0x20 to 0x7E
// become dots, which makes 0 read "....".
QString fourCharCode(uint32_t code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        text += QChar::fromLatin1(c >= 0x20 && c < 0x7F ? c : '.');
    }
    return text;
}

} // namespace

LuvoAudioManager* LuvoAudioManager::shareInstance()
{
    if (!gInstance)
        gInstance = new LuvoAudioManager;
    return gInstance;
}

void LuvoAudioManager::releaseInstance()
{
    delete gInstance;
    gInstance = nullptr;
}

LuvoAudioManager::~LuvoAudioManager()
{
    playerTimer.reset();
    if (recorder)
        recorder->stop();
    // Never handed over: no one would send or remove them.
    for (const auto& finishing : finishingRecorders) {
        finishing->stop();
        QFile::remove(finishing->path());
    }
    // The delegate goes before the stop, so nothing the player reports while stopping reaches a
    // manager that is being destroyed.
    if (player) {
        player->setDelegate(nullptr);
        player->stop();
    }
}

QString LuvoAudioManager::recordingsFolder()
{
    const QString folder = Sandbox::cachesPath() + QStringLiteral("/audioMsg");
    QDir().mkpath(folder);
    return folder;
}

void LuvoAudioManager::startRecord()
{
    AudioSession::setCategory(AudioSession::Category::PlayAndRecord);
    AudioSession::setOverrideCategoryDefaultToSpeaker(1);
    AudioSession::setActive(true);

    // Named by the seconds since the reference date; a second recording within the same second
    // gets its own name, so it never replaces a file its caller still holds.
    const QString stem = recordingsFolder() + u'/' + QString::number(Clock::now() / 1000 - kReferenceDateSeconds);
    // In the 60th second after the reference date the names tried are 60.wav, 60-1.wav, 60-2.wav
    // and so on, until one is free.
    QString path = stem + QStringLiteral(".wav");
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = stem + u'-' + QString::number(n) + QStringLiteral(".wav");

    if (recorder)
        recorder->stop();
    recorder = AudioRecorder::initWithPath(path, {8000, 1, 16});
    if (recorder->prepareToRecord() && recorder->record()) {
        // This status also releases the player, so a sound that was playing ends once the
        // recording runs. A failed start posts nothing and leaves the player alone.
        sendStatus(AudioStatusRecording);
        return;
    }
    LUVO_LOG(QStringLiteral("Error: %1 [%2])").arg(recorder->errorDescription(), fourCharCode(recorder->errorCode())));
    recorder.reset();
}

double LuvoAudioManager::timeOfRecord() const
{
    return recorder && recorder->isRecording() ? recorder->currentTime() : 0;
}

QString LuvoAudioManager::stopRecord()
{
    if (!recorder)
        return {};
    const QString path = recorder->path();
    sendStatus(AudioStatusRecordStopped);
    recorder->stop();
    recorder.reset();
    return path;
}

void LuvoAudioManager::stopRecord(QObject* context, std::function<void(const QString& wav)> finished)
{
    if (!recorder) {
        finished(QString());
        return;
    }
    sendStatus(AudioStatusRecordStopped);
    AudioRecorder* kept = recorder.get();
    // Moved before finish is called, because finish may call back before it returns and the
    // callback looks the recorder up in this list.
    finishingRecorders.push_back(std::move(recorder));
    // Noted now, since a QPointer that is null later cannot tell a context that was destroyed from
    // one that was never given.
    const bool bound = context != nullptr;
    kept->finish([this, kept, bound, receiver = QPointer<QObject>(context), finished = std::move(finished)] {
        const QString path = kept->path();
        const auto at = std::find_if(finishingRecorders.begin(), finishingRecorders.end(),
                                     [kept](const auto& finishing) { return finishing.get() == kept; });
        // It is calling this: it goes at the next turn of the event loop.
        at->release()->deleteLater();
        // The entry is already empty after release, so erasing it does not delete the recorder.
        finishingRecorders.erase(at);
        if (bound && !receiver)
            QFile::remove(path);
        else
            finished(path);
    });
}

bool LuvoAudioManager::play(const QString& path)
{
    // With a player in place `path` is not looked at: the sound resumes. To play another file, the
    // current one must have ended or been stopped first.
    if (!player) {
        player = AudioFilePlayer::initWithContentsOfFile(path);
        if (player)
            player->setDelegate(this);
    }
    if (player && player->prepareToPlay()) {
        player->setVolume(1.0f);
        if (player->play()) {
            if (player->isPlaying())
                soundBegan();
            else
                playStatus = AudioStatusPlaying; // posted once the decoded sound begins
            return true;
        }
    }
    sendStatus(AudioStatusFinished);
    return false;
}

void LuvoAudioManager::soundBegan()
{
    sendStatus(AudioStatusPlaying);
    // Assigning replaces an earlier timer, so a resumed sound has one tick a second, not two.
    playerTimer = std::make_unique<Timer>(1000, true, this, [this] { onPlayerTimerFired(); });
}

void LuvoAudioManager::audioPlayerDidBeginPlaying(AudioFilePlayer*)
{
    soundBegan();
}

void LuvoAudioManager::pause()
{
    sendStatus(AudioStatusPaused);
}

void LuvoAudioManager::stop()
{
    sendStatus(AudioStatusStopped);
}

double LuvoAudioManager::playingTime() const
{
    return player ? player->currentTime() : 0;
}

void LuvoAudioManager::postStatus()
{
    const double current = player ? player->currentTime() : 0;
    // Without a player all three times are 0. For a 12 s sound at 4.5 s, leftTime is 7.5.
    const double duration = player ? player->duration() : 0;
    NotificationCenter::defaultCenter().post(
        kAudioPlayerStatusNotification,
        {{"status", playStatus}, {"currentTime", current}, {"leftTime", duration - current}, {"duration", duration}});
}

void LuvoAudioManager::sendStatus(int status)
{
    // Stored before posting, so an observer that calls getStatus sees the status it is being told
    // of.
    playStatus = status;
    postStatus();
    if (status == AudioStatusPlaying)
        return;
    playerTimer.reset();
    if (status == AudioStatusPaused) {
        if (player)
            player->pause();
        return;
    }
    // Cleared after the post, so observers can still read which message has just ended.
    _playingAudioId = 0;
    if (player) {
        // Often called from the player's own calls (its end, its poll of the device): it goes at
        // the next turn of the event loop, silent from now on.
        AudioFilePlayer* done = player.release();
        done->setDelegate(nullptr);
        done->stop();
        done->deleteLater();
    }
}

void LuvoAudioManager::audioPlayerDidFinishPlayingSuccessfully(AudioFilePlayer*, bool)
{
    sendStatus(AudioStatusFinished);
}

void LuvoAudioManager::audioPlayerDecodeErrorDidOccurError(AudioFilePlayer*, const QString&)
{
    sendStatus(AudioStatusDecodeError);
}

void LuvoAudioManager::onPlayerTimerFired()
{
    sendStatus(AudioStatusPlaying);
}
