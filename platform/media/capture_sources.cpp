#include "platform/media/capture_sources.h"

#include "native/src/publisher/ctonemicrophone.h"
#include "native/src/publisher/testpattern.h"
#include "platform/clock.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCamera>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <cstring>

namespace {

// The generated picture is portrait, as the screens hand camera pictures in.
constexpr int32_t kGeneratedWidth = 480;
constexpr int32_t kGeneratedHeight = 640;

uint8_t Clamp(int value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

// RGB32 rows (0xffRRGGBB) to NV12 with the video range of BT.601; chroma from each 2 x 2 block.
void Rgb32ToNv12(const QImage& image, Nv12Picture* out)
{
    const int32_t width = out->width;
    const int32_t height = out->height;
    uint8_t* luma = out->pixels.data();
    uint8_t* chroma = luma + size_t(width) * height;
    // Works on 2 x 2 blocks and reads row y + 1 and column x + 1, so width and height must be even
    // and the image at least that large.
    for (int32_t y = 0; y < height; y += 2) {
        const auto* row0 = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* row1 = reinterpret_cast<const QRgb*>(image.constScanLine(y + 1));
        for (int32_t x = 0; x < width; x += 2) {
            int sumR = 0, sumG = 0, sumB = 0;
            for (const QRgb* row : {row0, row1}) {
                for (int32_t dx = 0; dx < 2; ++dx) {
                    const int r = qRed(row[x + dx]), g = qGreen(row[x + dx]), b = qBlue(row[x + dx]);
                    // The comparison adds 1 for the lower row of the block. White gives ((220 *
                    // 255 + 128) >> 8) + 16 = 235 and black gives 16, the ends of the video range.
                    luma[size_t(y + (row == row1)) * width + x + dx] =
                        Clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
                    sumR += r;
                    sumG += g;
                    sumB += b;
                }
            }
            const int r = sumR / 4, g = sumG / 4, b = sumB / 4;
            uint8_t* pair = chroma + size_t(y / 2) * width + x;
            // The weights of each chroma formula sum to zero, so any grey gives 128; pure blue
            // gives U = ((112 * 255 + 128) >> 8) + 128 = 240.
            pair[0] = Clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
            pair[1] = Clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
        }
    }
}

} // namespace

bool ConvertToNv12(const QVideoFrame& source, Nv12Picture* out)
{
    QVideoFrame frame = source;
    // Clearing the lowest bit rounds down to even: 641 becomes 640. A side of 1 becomes 0 and is
    // refused below.
    out->width = frame.width() & ~1;
    out->height = frame.height() & ~1;
    if (out->width <= 0 || out->height <= 0) {
        return false;
    }
    // A full luma plane plus half as much chroma: 480 x 640 needs 307200 + 153600 = 460800 bytes.
    out->pixels.resize(size_t(out->width) * out->height * 3 / 2);
    if (frame.pixelFormat() == QVideoFrameFormat::Format_NV12) {
        if (!frame.map(QVideoFrame::ReadOnly)) {
            return false;
        }
        uint8_t* to = out->pixels.data();
        for (int plane = 0; plane < 2; ++plane) {
            const uchar* from = frame.bits(plane);
            const int rows = plane == 0 ? out->height : out->height / 2;
            for (int row = 0; row < rows; ++row, to += out->width) {
                // The source steps by its own line length, which may include padding, while the
                // target steps by the width alone. The chroma plane has half the rows but the same
                // row width, as U and V alternate.
                std::memcpy(to, from + size_t(row) * frame.bytesPerLine(plane), size_t(out->width));
            }
        }
        frame.unmap();
        return true;
    }
    const QImage image = frame.toImage().convertToFormat(QImage::Format_RGB32);
    // Also catches a failed conversion, which yields an empty image; the converter would otherwise
    // read past its rows.
    if (image.width() < out->width || image.height() < out->height) {
        return false;
    }
    Rgb32ToNv12(image, out);
    return true;
}

// ---- Camera ---------------------------------------------------------------------------------

CameraFeed::CameraFeed(Sink sink, bool useDevices, QObject* parent)
    : QObject(parent), sink_(std::move(sink)), useDevices_(useDevices)
{}

CameraFeed::~CameraFeed()
{
    stop();
}

bool CameraFeed::start(int32_t framesPerSecond)
{
    stop();
    if (useDevices_ && !QMediaDevices::videoInputs().isEmpty()) {
        session_ = new QMediaCaptureSession(this);
        camera_ = new QCamera(QMediaDevices::defaultVideoInput(), this);
        videoSink_ = new QVideoSink(this);
        session_->setCamera(camera_);
        session_->setVideoSink(videoSink_);
        // The sink reports on the thread the camera delivers on; each picture is converted there.
        connect(
            videoSink_, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) {
                Nv12Picture picture;
                if (ConvertToNv12(frame, &picture)) {
                    deliver(picture);
                }
            },
            Qt::DirectConnection);
        camera_->start();
        // A camera not yet active but without an error counts as started; only a reported error
        // leads to the generated picture.
        if (camera_->isActive() || camera_->error() == QCamera::NoError) {
            return true;
        }
        stop(); // the camera refused: the generated picture instead
    }
    generated_.width = kGeneratedWidth;
    generated_.height = kGeneratedHeight;
    generated_.pixels.resize(size_t(kGeneratedWidth) * kGeneratedHeight * 3 / 2);
    frameNumber_ = 0;
    // The clamp keeps the division valid and the interval between 16 and 1000 ms: 10 pictures a
    // second gives 100 ms, and 0 is treated as 1.
    timer_ = std::make_unique<Timer>(1000 / std::clamp(framesPerSecond, 1, 60), true, this, [this] {
        FillTestPattern(generated_.pixels.data(), generated_.width, generated_.height, frameNumber_++);
        deliver(generated_);
    });
    return true;
}

void CameraFeed::stop()
{
    // Ends whichever source was in use. The camera stops before its objects are deleted, and the
    // cleared pointers make a second stop() harmless and usesCamera() false.
    timer_.reset();
    if (camera_) {
        camera_->stop();
    }
    delete session_;
    delete videoSink_;
    delete camera_;
    session_ = nullptr;
    videoSink_ = nullptr;
    camera_ = nullptr;
}

void CameraFeed::deliver(const Nv12Picture& picture)
{
    // The frame only borrows the pixels: a converted picture is a local of the caller and the
    // generated one is redrawn in place, so the sink must copy what it keeps. The cast is there
    // because the frame's pointer is not const.
    MCameraFrame frame{0, const_cast<uint8_t*>(picture.pixels.data()), 0, picture.width, picture.height};
    sink_(frame);
}

CameraFeed::Sink CameraFeed::publisherSink(MEngineHandle* handle)
{
    // Captures the bare handle without owning it, so the feed must be stopped before the handle is
    // destroyed.
    return [handle](const MCameraFrame& frame) {
        MPublisherSetCameraParam(handle, kMParamCameraPicture, const_cast<MCameraFrame*>(&frame));
    };
}

// ---- Microphone -----------------------------------------------------------------------------

bool HasMicrophone()
{
    return !QMediaDevices::audioInputs().isEmpty();
}

// Owns the QAudioSource on the capture thread and hands what it reads to the sink.
class QtMicrophone::Capture : public QObject {
public:
    bool start(IMicrophoneSink* sink, int32_t sampleRate, int32_t channels)
    {
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull() || !device.isFormatSupported(format)) {
            return false;
        }
        source_ = std::make_unique<QAudioSource>(device, format);
        QIODevice* input = source_->start();
        if (!input) {
            source_.reset();
            return false;
        }
        // With this object as context the reads run on the capture thread, and so does the sink's
        // OnPcm().
        connect(input, &QIODevice::readyRead, this, [sink, input] {
            const QByteArray pcm = input->readAll();
            if (!pcm.isEmpty()) {
                sink->OnPcm(reinterpret_cast<const uint8_t*>(pcm.constData()), int32_t(pcm.size()));
            }
        });
        return true;
    }

    void stop()
    {
        if (source_) {
            source_->stop();
            source_.reset();
        }
    }

private:
    std::unique_ptr<QAudioSource> source_;
};

QtMicrophone::QtMicrophone() = default;

QtMicrophone::~QtMicrophone()
{
    Stop();
}

bool QtMicrophone::Start(IMicrophoneSink* sink, int32_t sampleRate, int32_t channels)
{
    Stop();
    thread_ = std::make_unique<QThread>();
    // Created without a parent, since Qt cannot move an object with a parent to another thread. It
    // is deleted through the finished signal, not by this class.
    capture_ = new Capture;
    capture_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, capture_, &QObject::deleteLater);
    thread_->start();
    bool started = false;
    // Blocking makes it valid to capture locals by reference and to read the result next. It also
    // means Start() and Stop() must not be called from the capture thread, for instance inside
    // OnPcm(), or they deadlock.
    QMetaObject::invokeMethod(
        capture_, [&] { started = capture_->start(sink, sampleRate, channels); }, Qt::BlockingQueuedConnection);
    if (started) {
        return true;
    }
    // The input cannot take the format (or vanished): the room still hears something.
    Stop();
    tone_ = std::make_unique<CToneMicrophone>();
    return tone_->Start(sink, sampleRate, channels);
}

void QtMicrophone::Stop()
{
    if (tone_) {
        tone_->Stop();
        tone_.reset();
    }
    if (!thread_) {
        return;
    }
    // The audio source must be stopped and destroyed on the thread it lives on, so this comes
    // before quit() ends that thread's event loop.
    QMetaObject::invokeMethod(
        capture_, [this] { capture_->stop(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    // Waits until the thread has finished, when the capture object is deleted too; only then may
    // the thread object and the pointer go.
    thread_->wait();
    thread_.reset();
    capture_ = nullptr;
}

std::unique_ptr<IMicrophone> CreateChosenMicrophone()
{
    if (HasMicrophone()) {
        return std::make_unique<QtMicrophone>();
    }
    return std::make_unique<CToneMicrophone>();
}
