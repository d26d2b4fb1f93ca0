/*
 * Runs a camera feed and sends its pictures two ways: to the main thread, which converts them to
 * RGB for the preview, and to a worker of the global queue, which hands the NV12 bytes to the
 * output handler. Both share one copy of the pixels, since the feed's buffer need not outlast the
 * call. The input must be set before startRunning(). The handler's state is shared-owned, so a
 * worker may outlast the session.
 */
#include "platform/media/capture_session.h"

#include "platform/dispatch.h"
#include "platform/media/capture_sources.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

std::atomic<bool> gUsesSystemCamera{true};
std::atomic<bool> gHasFront{true};
std::atomic<bool> gHasBack{true};

uint8_t clampByte(int value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

// NV12 (video range, BT.601) to RGB32 for the preview.
QImage previewFromNv12(const uint8_t* nv12, int width, int height, bool mirrored)
{
    QImage image(width, height, QImage::Format_RGB32);
    const uint8_t* chroma = nv12 + size_t(width) * height;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uint8_t* luma = nv12 + size_t(y) * width;
        const uint8_t* pairs = chroma + size_t(y / 2) * width;
        for (int x = 0; x < width; ++x) {
            const int c = (luma[x] - 16) * 298;
            // One chroma row serves two luma rows, and one U, V pair serves two columns: x = 4 and
            // x = 5 both read bytes 4 and 5.
            const int u = pairs[x & ~1] - 128;
            const int v = pairs[(x & ~1) + 1] - 128;
            // Fixed point scaled by 256, with 128 added to round: luma 235 with neutral chroma
            // gives (219 * 298 + 128) >> 8 = 255, and luma 16 gives 0. Brighter luma overshoots
            // 255, hence the clamp.
            const int r = (c + 409 * v + 128) >> 8;
            const int g = (c - 100 * u - 208 * v + 128) >> 8;
            const int b = (c + 516 * u + 128) >> 8;
            row[mirrored ? width - 1 - x : x] = qRgb(clampByte(r), clampByte(g), clampByte(b));
        }
    }
    return image;
}

} // namespace

// --- Devices ---------------------------------------------------------------------------------------

std::shared_ptr<CameraDevice> CameraDevice::frontCamera()
{
    return gHasFront ? std::make_shared<CameraDevice>(Position::Front, false) : nullptr;
}

std::shared_ptr<CameraDevice> CameraDevice::backCamera()
{
    return gHasBack ? std::make_shared<CameraDevice>(Position::Back, true) : nullptr;
}

void CameraDevice::setAvailableCameras(bool front, bool back)
{
    gHasFront = front;
    gHasBack = back;
}

bool CameraDevice::lockForConfiguration()
{
    locked_ = true;
    return true;
}

void CameraDevice::unlockForConfiguration()
{
    locked_ = false;
}

void CameraDevice::setTorchMode(TorchMode mode)
{
    if (locked_ && isTorchModeSupported(mode))
        torchMode_ = mode;
}

// --- Session ---------------------------------------------------------------------------------------

// The handler and the picture on its way, shared with the workers that deliver.
struct CaptureSession::Output {
    std::mutex mutex; // held while the handler runs; clearing the handler waits for it
    OutputHandler handler;
    std::atomic<bool> busy{false};
};

void CaptureSession::setUsesSystemCamera(bool uses)
{
    gUsesSystemCamera = uses;
}

CaptureSession::CaptureSession(QObject* parent) : QObject(parent), output_(std::make_shared<Output>())
{}

CaptureSession::~CaptureSession()
{
    // The feed goes first so that no new picture arrives; clearing the handler then waits for a
    // call still running, so none happens after the session is gone.
    stopRunning();
    setOutputHandler(nullptr);
}

void CaptureSession::setSessionPreset(int, int)
{
    // The stand-in and the system camera both give 480 x 640 portrait pictures.
}

void CaptureSession::beginConfiguration()
{
    configuring_ = true;
}

void CaptureSession::commitConfiguration()
{
    configuring_ = false;
}

void CaptureSession::setInput(std::shared_ptr<CameraDevice> device)
{
    input_ = std::move(device);
}

void CaptureSession::setVideoMirrored(bool mirrored)
{
    mirrored_ = mirrored;
}

void CaptureSession::setVideoMinFrameDuration(int milliseconds)
{
    // At least 1, because startRunning() divides by it: 100 ms asks the feed for 10 pictures a
    // second. A change counts from the next start.
    minFrameMs_ = std::max(1, milliseconds);
}

void CaptureSession::setOutputHandler(OutputHandler handler)
{
    // The handler runs under this same non-recursive mutex, so it must not set or clear the
    // handler itself: that would deadlock.
    std::lock_guard<std::mutex> lock(output_->mutex);
    output_->handler = std::move(handler);
}

void CaptureSession::startRunning()
{
    if (running_ || !input_)
        return;
    // Set before the feed starts, because take() shows no preview while it is false.
    running_ = true;
    feed_ = std::make_unique<CameraFeed>([this](const MCameraFrame& picture) { take(picture); },
                                         gUsesSystemCamera.load(), this);
    feed_->start(1000 / minFrameMs_);
}

void CaptureSession::stopRunning()
{
    running_ = false;
    feed_.reset();
}

void CaptureSession::take(const MCameraFrame& picture)
{
    // The feed calls on the main thread (the stand-in) or on the camera's (a system camera).
    auto pixels = std::make_shared<std::vector<uint8_t>>(picture.pixels, picture.pixels + size_t(picture.width) *
                                                                                              picture.height * 3 / 2);
    const int width = picture.width;
    const int height = picture.height;
    const bool mirrored = mirrored_;
    QPointer<CaptureSession> self(this);
    // This may run after the session was stopped or destroyed, hence both tests. Mirroring touches
    // only the preview, not the handler's bytes.
    auto showPreview = [self, pixels, width, height, mirrored] {
        if (!self || !self->running_)
            return;
        self->preview_ = previewFromNv12(pixels->data(), width, height, mirrored);
        ++self->captured_;
        emit self->previewChanged();
    };
    if (Dispatch::isMainThread())
        showPreview();
    else
        Dispatch::main(showPreview);

    std::shared_ptr<Output> output = output_;
    // The exchange returns the old value: the first picture finds false and claims the slot; a
    // second one, before the worker finishes, finds true and goes to the preview only.
    if (output->busy.exchange(true))
        return; // the previous picture is still being handed on: this one is late
    Dispatch::global([output, pixels, width, height] {
        {
            std::lock_guard<std::mutex> lock(output->mutex);
            if (output->handler) {
                // The frame points into the shared copy, which is held for the length of this
                // task; a handler that keeps the picture must copy it.
                MCameraFrame frame{0, pixels->data(), 0, width, height};
                output->handler(frame);
            }
        }
        output->busy = false;
    });
}

// --- Preview ---------------------------------------------------------------------------------------

CapturePreviewView::CapturePreviewView(CaptureSession* session, QWidget* parent) : QWidget(parent), session_(session)
{
    // Qt then skips erasing the background, so paintEvent() must cover the whole view itself; its
    // black fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (session)
        connect(session, &CaptureSession::previewChanged, this, qOverload<>(&QWidget::update));
}

void CapturePreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!session_ || session_->previewImage().isNull())
        return;
    const QImage& image = session_->previewImage();
    // Scales until both sides are covered, then centres: 480 x 640 in a 300 x 300 view becomes 300
    // x 400 with its top at -50, losing 50 above and below.
    const QSizeF filled = QSizeF(image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(QPointF((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}
