#include "platform/media/audio_file_player.h"

#include "platform/media/qt_audio_device.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QFileInfo>

#include <utility>

std::unique_ptr<AudioFilePlayer> AudioFilePlayer::initWithContentsOfFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    return std::unique_ptr<AudioFilePlayer>(new AudioFilePlayer(path));
}

AudioFilePlayer::AudioFilePlayer(QString path) : path_(std::move(path))
{}

AudioFilePlayer::~AudioFilePlayer()
{
    end_.cancel();
    if (sink_)
        sink_->stop();
}

void AudioFilePlayer::setVolume(float volume)
{
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (sink_)
        sink_->setVolume(volume_);
}

bool AudioFilePlayer::prepareToPlay()
{
    if (prepared_ || decoding_)
        return true;
    if (unplayable_)
        return false;
    // Fetched sounds were decoded on the global queue already; others are decoded there now.
    DecodedSound ahead = soundDecodedAhead(path_);
    if (ahead.ok) {
        adopt(std::make_shared<const DecodedSound>(std::move(ahead)));
        return true;
    }
    decoding_ = true;
    decodeSoundFileLater(path_, this, [this](std::shared_ptr<const DecodedSound> sound) { decoded(std::move(sound)); });
    return true;
}

void AudioFilePlayer::decoded(std::shared_ptr<const DecodedSound> sound)
{
    decoding_ = false;
    const bool play = std::exchange(playWhenDecoded_, false);
    if (!sound->ok) {
        unplayable_ = true;
        // The delegate may release this player.
        if (play && delegate_)
            delegate_->audioPlayerDidFinishPlayingSuccessfully(this, false);
        return;
    }
    adopt(std::move(sound));
    if (play && this->play() && delegate_)
        delegate_->audioPlayerDidBeginPlaying(this);
}

void AudioFilePlayer::adopt(std::shared_ptr<const DecodedSound> sound)
{
    sound_ = std::move(sound);
    prepared_ = true;
    if (Clock::isVirtual())
        return;
    const QAudioDevice device = chosenAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(sound_->sampleRate);
    format.setChannelCount(sound_->channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return; // the stand-in keeps the pace
    bytes_ = std::make_unique<QBuffer>();
    // The buffer reads the samples where they are; the player holds them as long as it.
    bytes_->setData(
        QByteArray::fromRawData(reinterpret_cast<const char*>(sound_->pcm.data()), qsizetype(sound_->pcm.size() * 2)));
    bytes_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->setVolume(volume_);
}

bool AudioFilePlayer::play()
{
    if (!prepareToPlay())
        return false;
    if (!prepared_) {
        playWhenDecoded_ = true;
        return true;
    }
    if (playing_)
        return true;
    if (positionMs() >= durationMs())
        baseMs_ = 0; // played to the end before: from the start again
    if (sink_) {
        if (sink_->state() == QAudio::SuspendedState) {
            sink_->resume();
        } else {
            bytes_->seek(qint64(baseMs_ * sound_->sampleRate / 1000) * sound_->channels * 2);
            sink_->start(bytes_.get());
        }
        if (sink_->error() != QAudio::NoError)
            return false;
    }
    playing_ = true;
    startedAtMs_ = Clock::now();
    scheduleEnd();
    return true;
}

void AudioFilePlayer::pause()
{
    playWhenDecoded_ = false;
    if (!playing_)
        return;
    baseMs_ = positionMs();
    playing_ = false;
    end_.cancel();
    if (sink_)
        sink_->suspend();
}

void AudioFilePlayer::stop()
{
    pause();
    if (sink_)
        sink_->stop();
}

double AudioFilePlayer::currentTime() const
{
    return positionMs() / 1000.0;
}

void AudioFilePlayer::setCurrentTime(double seconds)
{
    const bool wasPlaying = playing_;
    end_.cancel();
    playing_ = false;
    if (sink_)
        sink_->stop(); // the next start reads from the new place
    baseMs_ = std::clamp<qint64>(qint64(seconds * 1000), 0, durationMs());
    if (wasPlaying)
        play();
}

qint64 AudioFilePlayer::positionMs() const
{
    if (!playing_)
        return baseMs_;
    return std::min(durationMs(), baseMs_ + (Clock::now() - startedAtMs_));
}

// The clock decides when the sound is over, device or not, so the end comes at the same moment
// in tests and on a machine whose device drains late.
void AudioFilePlayer::scheduleEnd()
{
    end_.cancel();
    const bool breaks = sound_->decodeErrorAtMs >= 0;
    const qint64 stopAt = breaks ? sound_->decodeErrorAtMs : durationMs();
    end_ = Clock::after(std::max<qint64>(0, stopAt - positionMs()), this, [this, breaks] { ended(breaks); });
}

void AudioFilePlayer::ended(bool decodeError)
{
    baseMs_ = positionMs();
    playing_ = false;
    if (sink_)
        sink_->stop();
    // The delegate may release this player.
    AudioFilePlayerDelegate* delegate = delegate_;
    if (!delegate)
        return;
    if (decodeError)
        delegate->audioPlayerDecodeErrorDidOccurError(this, QStringLiteral("the sound could not be decoded further"));
    else
        delegate->audioPlayerDidFinishPlayingSuccessfully(this, true);
}
