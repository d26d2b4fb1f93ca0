/*
 * Plays PCM through a QAudioSink that lives on the main thread, fed from a byte queue shared with
 * the writer. Write appends under the queue's mutex, the sink drains it through PullSource, and
 * Space and Queued tell the writer how full it is. Calls that touch the sink are handed to the
 * main thread through Dispatch. Open must succeed before Pause, Resume or SetVolume, since these
 * use the host it makes, and nothing is pulled until the first Resume starts the sink.
 */
#include "platform/media/qt_audio_device.h"

#include "platform/dispatch.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

constexpr qint64 kQueueBytes = 16384; // about 90 ms of stereo 44.1 kHz ahead of the sink

} // namespace

struct QtAudioDevice::Queue {
    std::mutex mutex;
    QByteArray bytes;
    std::atomic<int> volume{100};
};

// Pulled by the sink on the main thread; plays silence when the engine has nothing queued, so
// the sink never stalls.
class PullSource : public QIODevice {
public:
    explicit PullSource(std::shared_ptr<QtAudioDevice::Queue> queue) : queue_(std::move(queue)) {}
    // A live source has no end. Told one at an underrun (a held-up main thread), the sink asks the
    // sound server for a drain whose answer calls the sink back, and that answer can come once the
    // sink is gone.
    bool atEnd() const override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Asked for 4096 bytes with 1000 queued, this gives the 1000 and then 1024 zero bytes,
        // 2024 in all. The cap on the filler keeps sound that arrives a moment later from waiting
        // behind a long silence.
        std::lock_guard<std::mutex> lock(queue_->mutex);
        const qint64 n = std::min<qint64>(maxSize, queue_->bytes.size());
        std::memcpy(data, queue_->bytes.constData(), static_cast<size_t>(n));
        queue_->bytes.remove(0, static_cast<int>(n));
        const qint64 silence = std::min<qint64>(maxSize - n, 1024);
        std::memset(data + n, 0, static_cast<size_t>(silence));
        return n + silence;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }

private:
    std::shared_ptr<QtAudioDevice::Queue> queue_;
};

class QtAudioDevice::Host : public QObject {
public:
    Host(const QAudioDevice& device, const QAudioFormat& format, std::shared_ptr<Queue> queue)
        : sink(device, format), source(std::move(queue))
    {
        source.open(QIODevice::ReadOnly);
    }
    QAudioSink sink;
    PullSource source;
};

QtAudioDevice::QtAudioDevice(const QAudioDevice& device) : device_(device), queue_(std::make_shared<Queue>())
{}

QtAudioDevice::~QtAudioDevice()
{
    // The task gets the bare host pointer, not this, as it may run after the device is gone; the
    // host's own share of the queue keeps the queue alive.
    if (Host* host = host_) {
        Dispatch::main([host] {
            // Stopped before the delete because source is declared after sink and so is destroyed
            // first.
            host->sink.stop();
            delete host;
        });
    }
}

bool QtAudioDevice::Open(int32_t sampleRate, int32_t channels, int32_t bitsPerSample)
{
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!device_.isFormatSupported(format)) {
        return false;
    }
    // Waits for the main thread, so host_ is set before Open returns and the captured references
    // stay valid.
    Dispatch::mainSync([&] { host_ = new Host(device_, format, queue_); });
    return host_ != nullptr;
}

int32_t QtAudioDevice::Space()
{
    std::lock_guard<std::mutex> lock(queue_->mutex);
    return static_cast<int32_t>(std::max<qint64>(0, kQueueBytes - queue_->bytes.size()));
}

int32_t QtAudioDevice::Queued()
{
    // The bytes waiting for the sink (the sink's own buffer comes on top).
    std::lock_guard<std::mutex> lock(queue_->mutex);
    return static_cast<int32_t>(queue_->bytes.size());
}

void QtAudioDevice::Write(const uint8_t* pcm, int32_t bytes)
{
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->bytes.append(reinterpret_cast<const char*>(pcm), bytes);
}

void QtAudioDevice::Pause()
{
    Host* host = host_;
    Dispatch::main([host] { host->sink.suspend(); });
}

void QtAudioDevice::Resume()
{
    Host* host = host_;
    Dispatch::main([host] {
        // A sink not yet started is in StoppedState and needs its source; one that Pause suspended
        // carries on.
        if (host->sink.state() == QAudio::StoppedState) {
            host->sink.start(&host->source);
        } else {
            host->sink.resume();
        }
    });
}

void QtAudioDevice::Reset()
{
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->bytes.clear();
}

void QtAudioDevice::SetVolume(int32_t percent)
{
    // Kept as a percentage so Volume can answer without asking the sink, which takes a factor: 50
    // becomes 0.5.
    queue_->volume = percent;
    Host* host = host_;
    Dispatch::main([host, percent] { host->sink.setVolume(percent / 100.0); });
}

int32_t QtAudioDevice::Volume()
{
    return queue_->volume.load();
}

QAudioDevice chosenAudioOutput()
{
    const QString wanted = qEnvironmentVariable("LUVO_AUDIO_DEVICE");
    if (wanted.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return {};
    if (wanted.isEmpty())
        return QMediaDevices::defaultAudioOutput();
    // The first match wins: part of a description is enough, but an id must match in full.
    for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
        if (device.description().contains(wanted, Qt::CaseInsensitive) || QString::fromUtf8(device.id()) == wanted)
            return device;
    }
    return {};
}

IAudioDevice* CreateChosenAudioDevice()
{
    QAudioDevice chosen;
    Dispatch::mainSync([&] { chosen = chosenAudioOutput(); });
    if (chosen.isNull()) {
        return new CPacedAudioDevice;
    }
    return new QtAudioDevice(chosen);
}
