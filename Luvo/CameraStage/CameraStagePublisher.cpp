#include "Luvo/CameraStage/CameraStagePublisher.h"

#include "platform/dispatch.h"

#include <utility>

namespace {

constexpr int kFrameIntervalMs = 100; // 10 pictures a second

} // namespace

MPublisherConfig cameraStagePublisherConfig(const char* url)
{
    MPublisherConfig config{};
    config.captureWidth = 288;
    config.captureHeight = 352;
    config.encodeWidth = 320;
    config.encodeHeight = 240;
    config.frameRate = 10;
    config.videoBitRate = 200000;
    config.audioInputParam = -1;
    config.cameraParam = -1;
    config.sampleRate = 44100;
    config.channels = 2;
    config.audioBitRate = 40000;
    config.url = url;
    return config;
}

// Shared with the engine's callback: whom to tell (cleared on the main thread when the publisher
// goes) and whether a report is already on its way.
struct CameraStagePublisher::Token {
    std::function<void()> soundDropped; // main thread only
    std::atomic<bool> posted{false};
    std::weak_ptr<Token> self;
};

CameraStagePublisher::CameraStagePublisher(std::function<void()> soundDropped)
    : session_(std::make_unique<CaptureSession>()), token_(std::make_shared<Token>())
{
    token_->soundDropped = std::move(soundDropped);
    token_->self = token_;
}

CameraStagePublisher::~CameraStagePublisher()
{
    token_->soundDropped = nullptr;
    stopCapture();
    stop();
}

const std::shared_ptr<CameraDevice>& CameraStagePublisher::camera(bool back)
{
    std::shared_ptr<CameraDevice>& kept = back ? back_ : front_;
    if (!kept)
        kept = back ? CameraDevice::backCamera() : CameraDevice::frontCamera();
    return kept;
}

std::shared_ptr<CameraDevice> CameraStagePublisher::startCapture()
{
    const std::shared_ptr<CameraDevice> front = camera(false);
    const std::shared_ptr<CameraDevice> back = camera(true);
    const std::shared_ptr<CameraDevice> chosen = front ? front : back;
    if (!chosen)
        return nullptr;
    session_->setOutputHandler([this](const MCameraFrame& picture) { captureOutput(picture); });
    session_->setSessionPreset(640, 480);
    useCamera(chosen);
    session_->startRunning();
    return chosen;
}

void CameraStagePublisher::useCamera(const std::shared_ptr<CameraDevice>& device)
{
    session_->setInput(device);
    session_->setVideoMirrored(device && device == front_);
    session_->setVideoMinFrameDuration(kFrameIntervalMs);
}

void CameraStagePublisher::setBackTorch(bool on)
{
    if (!back_)
        return;
    back_->lockForConfiguration();
    back_->setTorchMode(on ? CameraDevice::TorchMode::On : CameraDevice::TorchMode::Off);
    back_->unlockForConfiguration();
}

void CameraStagePublisher::stopCapture()
{
    session_->setOutputHandler(nullptr);
    session_->stopRunning();
}

void CameraStagePublisher::captureOutput(const MCameraFrame& picture)
{
    std::lock_guard<std::mutex> lock(handleMutex_);
    if (!handle_)
        return; // before the push address, or after a stop
    MCameraFrame frame = picture;
    MPublisherSetCameraParam(handle_, kMParamCameraPicture, &frame);
    ++picturesHandedIn_;
}

MEngineHandle* CameraStagePublisher::handle() const
{
    std::lock_guard<std::mutex> lock(handleMutex_);
    return handle_;
}

void CameraStagePublisher::start(const QString& url)
{
    stop();
    url_ = url;
    urlBytes_ = url.toUtf8();
    token_->posted = false;
    MEngineHandle* handle = MPublisherCreate(&CameraStagePublisher::onEngineEvent, token_.get(), nullptr);
    if (!handle)
        return;
    MPublisherConfig config = cameraStagePublisherConfig(urlBytes_.constData());
    MPublisherConfigure(handle, &config);
    MPublisherStartCapture(handle);
    {
        std::lock_guard<std::mutex> lock(handleMutex_);
        handle_ = handle;
    }
    MPublisherStart(handle);
}

void CameraStagePublisher::stop()
{
    MEngineHandle* handle = nullptr;
    {
        // A picture being handed in holds the lock: the handle is taken away only after it.
        std::lock_guard<std::mutex> lock(handleMutex_);
        handle = std::exchange(handle_, nullptr);
    }
    if (!handle)
        return;
    MPublisherStop(handle);
    MPublisherDestroy(handle);
}

void CameraStagePublisher::pause()
{
    {
        std::lock_guard<std::mutex> lock(handleMutex_);
        if (handle_)
            MPublisherStop(handle_);
    }
    session_->stopRunning();
}

void CameraStagePublisher::resume()
{
    token_->posted = false;
    session_->startRunning();
    std::lock_guard<std::mutex> lock(handleMutex_);
    if (handle_)
        MPublisherStart(handle_); // the same handle, to the stored address
}

int32_t CameraStagePublisher::onEngineEvent(int32_t code, void*, int32_t, void* user, void*)
{
    if (code != kMEngineEventSoundDropped || !user)
        return 0;
    auto* token = static_cast<Token*>(user);
    if (token->posted.exchange(true))
        return 0; // a report is already on its way or being answered
    // The token outlives the handle (the publisher destroys the handle first); the posted call keeps
    // it alive and looks at whom to tell only on the main thread.
    std::shared_ptr<Token> keep = token->self.lock();
    if (!keep)
        return 0;
    Dispatch::main([keep] {
        if (keep->soundDropped)
            keep->soundDropped();
    });
    return 0;
}
