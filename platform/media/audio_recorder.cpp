#include "platform/media/audio_recorder.h"

#include "platform/clock.h"

#include <QAudioSource>
#include <QDeadlineTimer>
#include <QFile>
#include <QMediaDevices>
#include <QtEndian>

#include <cmath>
#include <numbers>
#include <utility>

namespace {

// The microphone's buffer, how long a recording kept waits for the samples said before the
// release, and how often it looks for them meanwhile.
constexpr int kSourceBufferMs = 20;
constexpr int kReleaseWaitMs = 2000;
constexpr int kPollMs = 5;

// The platform's "unspecified audio file error".
constexpr uint32_t kFileErrorCode = uint32_t('w') << 24 | uint32_t('h') << 16 | uint32_t('t') << 8 | uint32_t('?');

// A RIFF header with a LIST chunk before the samples, as platform recorders write one.
QByteArray wavHeader(const AudioRecorder::Settings& settings, quint32 dataBytes)
{
    auto le16 = [](QByteArray& out, quint16 v) {
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&v), 2);
    };
    auto le32 = [](QByteArray& out, quint32 v) {
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&v), 4);
    };
    const QByteArray info("INFOISFT\x05\0\0\0Luvo\0", 17);
    QByteArray header("RIFF");
    le32(header, 4 + 24 + 8 + 18 + 8 + dataBytes);
    header += "WAVEfmt ";
    le32(header, 16);
    le16(header, 1);
    le16(header, quint16(settings.channels));
    le32(header, quint32(settings.sampleRate));
    le32(header, quint32(settings.sampleRate * settings.channels * 2));
    le16(header, quint16(settings.channels * 2));
    le16(header, 16);
    header += "LIST";
    le32(header, quint32(info.size()));
    header += info + '\0'; // odd size, padded
    header += "data";
    le32(header, dataBytes);
    return header;
}

// The stand-in: a 440 Hz tone for as long as it records, written when it stops.
class ToneRecorder : public AudioRecorder {
public:
    using AudioRecorder::AudioRecorder;
    bool record() override
    {
        if (!recording_) {
            recording_ = true;
            startedAtMs_ = Clock::now();
        }
        return true;
    }
    void stop() override
    {
        if (!recording_)
            return;
        const qint64 samples = qint64(currentTime() * settings_.sampleRate);
        recording_ = false;
        std::vector<int16_t> tone(std::size_t(samples) * settings_.channels);
        for (qint64 i = 0; i < samples; ++i) {
            const auto value =
                int16_t(std::lround(6000 * std::sin(2 * std::numbers::pi * 440 * i / settings_.sampleRate)));
            for (int c = 0; c < settings_.channels; ++c)
                tone[std::size_t(i) * settings_.channels + c] = value;
        }
        writeSamples(tone.data(), tone.size());
        finishFile();
    }
    bool isRecording() const override { return recording_; }
    double currentTime() const override
    {
        return recording_ ? (Clock::now() - startedAtMs_) / 1000.0 : double(samplesWritten()) / settings_.sampleRate;
    }

private:
    bool recording_ = false;
    qint64 startedAtMs_ = 0;
};

// The microphone, its samples mixed to the settings' channels and taken to their rate. Its length
// is the time it has recorded on the clock, not the samples come so far: a source hands its samples
// over in blocks of its own size (a sound server's source may keep two seconds of latency, and
// deliver each block whole), so counting them would step in blocks. The file is made as long as
// that time when it stops: samples a source delivered ahead of it are dropped. Those still under
// way in its latency at the release are what was said last, so a recording kept waits for them, a
// short while at most, the event loop turning; what has not come by then is silence.
class MicrophoneRecorder : public AudioRecorder {
public:
    MicrophoneRecorder(QString path, const Settings& settings, const QAudioDevice& device)
        : AudioRecorder(std::move(path), settings), device_(device)
    {}
    bool record() override
    {
        if (source_)
            return true;
        format_ = device_.preferredFormat();
        source_ = std::make_unique<QAudioSource>(device_, format_);
        // A short buffer keeps the source's latency, and so the wait at the stop, short.
        source_->setBufferSize(format_.bytesForDuration(kSourceBufferMs * 1000));
        input_ = source_->start();
        if (!input_) {
            source_.reset();
            return false;
        }
        connect(input_, &QIODevice::readyRead, this, [this] { take(input_->readAll()); });
        // From the moment the source runs: its first sample is this moment's.
        startedAtMs_ = Clock::now();
        return true;
    }
    void stop() override
    {
        if (!source_)
            return;
        if (!finishing_)
            frames_ = framesUntilNow();
        complete();
    }
    void finish(std::function<void()> finished) override
    {
        if (!source_ || finishing_) {
            AudioRecorder::finish(std::move(finished));
            return;
        }
        frames_ = framesUntilNow();
        finishing_ = true;
        finished_ = std::move(finished);
        deadline_ = QDeadlineTimer(kReleaseWaitMs);
        // The source's own thread fills it meanwhile; the wait is for a device, not the
        // application's time, and bounded, so a source that stalls or went away ends it too.
        if (!takeUntilDone())
            poll_ = std::make_unique<Timer>(kPollMs, true, this, [this] { takeUntilDone(); });
    }
    bool isRecording() const override { return source_ && !finishing_; }
    double currentTime() const override
    {
        return isRecording() ? (Clock::now() - startedAtMs_) / 1000.0 : double(frames_) / settings_.sampleRate;
    }

private:
    qint64 framesUntilNow() const { return (Clock::now() - startedAtMs_) * settings_.sampleRate / 1000; }
    // Takes what has come; completes the file, and says so, once all it waits for has come (or no
    // more will).
    bool takeUntilDone()
    {
        take(input_->readAll());
        if (taken_ < frames_ && !deadline_.hasExpired() && source_->state() != QAudio::StoppedState)
            return false;
        const std::function<void()> finished = std::exchange(finished_, nullptr);
        complete();
        if (finished)
            finished();
        return true;
    }
    void complete()
    {
        poll_.reset();
        finishing_ = false;
        finished_ = nullptr;
        source_->stop();
        source_.reset();
        input_ = nullptr;
        fitSamples(frames_);
        finishFile();
    }
    void take(const QByteArray& bytes)
    {
        const int frameBytes = format_.bytesPerFrame();
        const int inChannels = format_.channelCount();
        if (frameBytes <= 0 || inChannels <= 0)
            return;
        const double step = double(format_.sampleRate()) / settings_.sampleRate;
        std::vector<int16_t> out;
        const qsizetype frames = bytes.size() / frameBytes;
        for (qsizetype i = 0; i < frames; ++i, inPosition_ += 1) {
            // Nearest-sample rate change: speech at 8 kHz needs no better.
            if (inPosition_ < nextOut_)
                continue;
            nextOut_ += step;
            const char* frame = bytes.constData() + i * frameBytes;
            double sum = 0;
            for (int c = 0; c < inChannels; ++c)
                sum += format_.normalizedSampleValue(frame + c * format_.bytesPerSample());
            const auto value = int16_t(std::clamp(sum / inChannels, -1.0, 1.0) * 32767);
            for (int c = 0; c < settings_.channels; ++c)
                out.push_back(value);
        }
        // Counted as taken whether the file could keep them or not (a full disk): the wait is for
        // the source.
        taken_ += qint64(out.size()) / settings_.channels;
        writeSamples(out.data(), out.size());
    }

    QAudioDevice device_;
    QAudioFormat format_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* input_ = nullptr;
    double inPosition_ = 0;
    double nextOut_ = 0;
    qint64 startedAtMs_ = 0;
    qint64 taken_ = 0;  // frames at the settings' rate taken from the source
    qint64 frames_ = 0; // the recording's length, fixed when it stops
    bool finishing_ = false;
    QDeadlineTimer deadline_;
    std::function<void()> finished_;
    std::unique_ptr<Timer> poll_;
};

} // namespace

struct AudioRecorder::File {
    QFile file;
};

std::unique_ptr<AudioRecorder> AudioRecorder::initWithPath(const QString& path, const Settings& settings)
{
    Settings checked = settings;
    checked.channels = std::clamp(settings.channels, 1, 2);
    checked.bitsPerSample = 16;
    checked.sampleRate = std::clamp(settings.sampleRate, 8000, 48000);
    if (!Clock::isVirtual() && qEnvironmentVariable("LUVO_AUDIO_DEVICE").compare("none", Qt::CaseInsensitive) != 0) {
        const QAudioDevice microphone = QMediaDevices::defaultAudioInput();
        if (!microphone.isNull())
            return std::make_unique<MicrophoneRecorder>(path, checked, microphone);
    }
    return std::unique_ptr<AudioRecorder>(new ToneRecorder(path, checked));
}

AudioRecorder::AudioRecorder(QString path, const Settings& settings) : path_(std::move(path)), settings_(settings)
{}

AudioRecorder::~AudioRecorder() = default;

void AudioRecorder::finish(std::function<void()> finished)
{
    stop();
    if (finished)
        finished();
}

bool AudioRecorder::prepareToRecord()
{
    if (file_)
        return true;
    auto file = std::make_unique<File>();
    file->file.setFileName(path_);
    if (!file->file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file->file.write(wavHeader(settings_, 0)) < 0) {
        errorDescription_ = file->file.errorString();
        errorCode_ = kFileErrorCode;
        return false;
    }
    file_ = std::move(file);
    return true;
}

bool AudioRecorder::writeSamples(const int16_t* samples, std::size_t count)
{
    if (!file_ || !file_->file.isOpen())
        return false;
    QByteArray bytes(qsizetype(count * 2), Qt::Uninitialized);
    for (std::size_t i = 0; i < count; ++i)
        qToLittleEndian(samples[i], bytes.data() + 2 * i);
    if (file_->file.write(bytes) != bytes.size())
        return false;
    samplesWritten_ += qint64(count) / settings_.channels;
    return true;
}

void AudioRecorder::fitSamples(qint64 frames)
{
    if (!file_ || !file_->file.isOpen() || frames < 0)
        return;
    if (frames > samplesWritten_) {
        const std::vector<int16_t> silence(std::size_t(frames - samplesWritten_) * settings_.channels, 0);
        writeSamples(silence.data(), silence.size());
    } else if (frames < samplesWritten_) {
        const qint64 dataStart = wavHeader(settings_, 0).size();
        file_->file.resize(dataStart + frames * settings_.channels * 2);
        file_->file.seek(file_->file.size());
        samplesWritten_ = frames;
    }
}

void AudioRecorder::finishFile()
{
    if (!file_ || !file_->file.isOpen())
        return;
    const quint32 dataBytes = quint32(samplesWritten_ * settings_.channels * 2);
    file_->file.seek(0);
    file_->file.write(wavHeader(settings_, dataBytes));
    file_->file.close();
}
