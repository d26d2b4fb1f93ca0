#include "platform/media/audio_file_player.h"

#include "platform/media/qt_audio_device.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// How often the device's progress is read while it plays; and what it may hold ahead of what it
// has played, so that it starts promptly and a pause or a stop silences it at once.
constexpr int kDevicePollMs = 20;
constexpr int kDeviceBufferMs = 100;
// A device that plays nothing for this long (lost, or stuck) ends the sound, so its listeners are
// not left waiting for an end that never comes.
constexpr qint64 kDeviceStallMs = 5000;

// The samples as the device output reads them, then a little silence; held for as long as the
// output keeps this device (its child).
// - After an underrun the sound server plays again only once it holds a buffer's worth, so a last
//   piece shorter than that would wait there: the silence behind it pushes it out. The player ends
//   the sound where its samples end, not where the silence does.
// - It never says it is at its end: the output answers an end met in an underrun with a drain of
//   its stream, whose answer calls the output back on the sound server's thread, and that answer
//   can come once the output is gone (a memory fault seen on a loaded machine).
class SoundBytes final : public QIODevice {
public:
    SoundBytes(std::shared_ptr<const DecodedSound> sound, qint64 silenceBytes, QObject* parent)
        : QIODevice(parent),
          sound_(std::move(sound)),
          soundBytes_(qint64(sound_->pcm.size()) * 2),
          size_(soundBytes_ + silenceBytes)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 size() const override { return size_; }
    bool atEnd() const override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 at = pos();
        const qint64 n = std::clamp<qint64>(size_ - at, 0, maxSize);
        const qint64 fromSound = std::clamp<qint64>(soundBytes_ - at, 0, n);
        if (fromSound > 0)
            std::memcpy(data, reinterpret_cast<const char*>(sound_->pcm.data()) + at, size_t(fromSound));
        std::memset(data + fromSound, 0, size_t(n - fromSound));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const std::shared_ptr<const DecodedSound> sound_;
    const qint64 soundBytes_;
    const qint64 size_;
};

} // namespace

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
    if (sink_) {
        devicePoll_->stop();
        sink_->stop();
        sink_->deleteLater();
    }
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
    // On a device the sound begins when the device starts playing it (followDevice tells).
    if (play && this->play() && isPlaying() && delegate_)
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
    sink_ = new QAudioSink(device, format);
    sink_->setVolume(volume_);
    sink_->setBufferSize(qsizetype(format.bytesForDuration(kDeviceBufferMs * 1000)));
    bytes_ = new SoundBytes(sound_, 2 * format.bytesForDuration(kDeviceBufferMs * 1000), sink_);
    devicePoll_ = new QTimer(sink_);
    devicePoll_->setInterval(kDevicePollMs);
    QObject::connect(devicePoll_, &QTimer::timeout, this, [this] { followDevice(); });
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
            deviceBaseMs_ = baseMs_;
            deviceStartByte_ = bytes_->pos();
            sink_->start(bytes_);
        }
        if (sink_->error() != QAudio::NoError && sink_->error() != QAudio::UnderrunError)
            return false;
        // The device says when the sound begins and ends.
        playing_ = true;
        awaitingDevice_ = true;
        lastDevicePositionMs_ = -1;
        sinceDeviceProgress_.start();
        devicePoll_->start();
        return true;
    }
    playing_ = true;
    startedAtMs_ = Clock::now();
    scheduleEnd();
    return true;
}

qint64 AudioFilePlayer::msOfBytes(qint64 bytes) const
{
    return bytes * 1000 / (qint64(sound_->sampleRate) * sound_->channels * 2);
}

qint64 AudioFilePlayer::deviceQueued() const
{
    return std::max<qint64>(0, sink_->bufferSize() - sink_->bytesFree());
}

bool AudioFilePlayer::allHandedToDevice() const
{
    return bytes_->pos() >= bytes_->size();
}

void AudioFilePlayer::followDevice()
{
    if (!playing_ || !sink_)
        return;
    const qint64 position = positionMs();
    if (awaitingDevice_ && (position > deviceBaseMs_ || (allHandedToDevice() && deviceQueued() == 0))) {
        awaitingDevice_ = false;
        // The delegate may release this player.
        const QPointer<AudioFilePlayer> alive(this);
        if (delegate_)
            delegate_->audioPlayerDidBeginPlaying(this);
        if (!alive || !playing_)
            return;
    }
    if (position != lastDevicePositionMs_) {
        lastDevicePositionMs_ = position;
        sinceDeviceProgress_.restart();
    }
    if (sound_->decodeErrorAtMs >= 0 && position >= sound_->decodeErrorAtMs)
        ended(true);
    else if (position >= durationMs() || (allHandedToDevice() && deviceQueued() == 0) ||
             sinceDeviceProgress_.elapsed() > kDeviceStallMs ||
             (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError))
        ended(false);
}

void AudioFilePlayer::pause()
{
    playWhenDecoded_ = false;
    if (!playing_)
        return;
    baseMs_ = positionMs();
    playing_ = false;
    awaitingDevice_ = false;
    end_.cancel();
    if (sink_) {
        devicePoll_->stop();
        sink_->suspend();
    }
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
    awaitingDevice_ = false;
    if (sink_) {
        devicePoll_->stop();
        sink_->stop(); // the next start reads from the new place
    }
    baseMs_ = std::clamp<qint64>(qint64(seconds * 1000), 0, durationMs());
    if (wasPlaying)
        play();
}

qint64 AudioFilePlayer::positionMs() const
{
    if (!playing_)
        return baseMs_;
    // The device's: what it has taken from the sound less what it holds unplayed.
    if (sink_)
        return std::min(durationMs(), deviceBaseMs_ + msOfBytes(std::max<qint64>(0, bytes_->pos() - deviceStartByte_ -
                                                                                        deviceQueued())));
    return std::min(durationMs(), baseMs_ + (Clock::now() - startedAtMs_));
}

// On the stand-in the clock decides when the sound is over.
void AudioFilePlayer::scheduleEnd()
{
    end_.cancel();
    const bool breaks = sound_->decodeErrorAtMs >= 0;
    const qint64 stopAt = breaks ? sound_->decodeErrorAtMs : durationMs();
    end_ = Clock::after(std::max<qint64>(0, stopAt - positionMs()), this, [this, breaks] { ended(breaks); });
}

void AudioFilePlayer::ended(bool decodeError)
{
    baseMs_ = decodeError ? positionMs() : durationMs();
    playing_ = false;
    awaitingDevice_ = false;
    if (sink_) {
        devicePoll_->stop();
        sink_->stop();
    }
    // The delegate may release this player.
    AudioFilePlayerDelegate* delegate = delegate_;
    if (!delegate)
        return;
    if (decodeError)
        delegate->audioPlayerDecodeErrorDidOccurError(this, QStringLiteral("the sound could not be decoded further"));
    else
        delegate->audioPlayerDidFinishPlayingSuccessfully(this, true);
}
