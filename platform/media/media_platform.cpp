#include "platform/media/media_platform.h"

#include "native/src/publisher/cpublisherfactory.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/media/capture_sources.h"
#include "platform/media/qt_audio_device.h"
#include "platform/media/video_view.h"

#include <QImage>
#include <QPointer>

#include <memory>
#include <mutex>

namespace {

// What the player thread and the main thread share for one view: the newest picture, and
// whether a hand-over to the main queue is already on its way. The widget itself is only
// touched on the main thread.
struct ViewSlot {
    QPointer<VideoView> view;
    std::mutex mutex;
    QImage latest;
    bool posted = false;
};

struct ViewToken {
    std::shared_ptr<ViewSlot> slot;
};

} // namespace

QtMediaPlatform::QtMediaPlatform(std::function<IAudioDevice*()> makeDevice) : makeDevice_(std::move(makeDevice))
{}

IAudioDevice* QtMediaPlatform::CreateAudioDevice()
{
    return makeDevice_ ? makeDevice_() : CreateChosenAudioDevice();
}

void* QtMediaPlatform::RetainView(void* view)
{
    auto* widget = static_cast<VideoView*>(view);
    if (!widget) {
        return nullptr;
    }
    auto* token = new ViewToken{std::make_shared<ViewSlot>()};
    token->slot->view = widget;
    return token;
}

void QtMediaPlatform::ReleaseView(void* token)
{
    delete static_cast<ViewToken*>(token);
}

void QtMediaPlatform::PresentPicture(void* token, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    auto* viewToken = static_cast<ViewToken*>(token);
    if (!viewToken || !pixels) {
        return;
    }
    // Bytes B, G, R, x are QImage's RGB32 on a little-endian machine.
    QImage copy = QImage(pixels, width, height, pitch, QImage::Format_RGB32).copy();
    std::shared_ptr<ViewSlot> slot = viewToken->slot;
    {
        std::lock_guard<std::mutex> lock(slot->mutex);
        slot->latest = std::move(copy);
        if (slot->posted) {
            return; // the hand-over already queued takes this newer picture
        }
        slot->posted = true;
    }
    Dispatch::main([slot] {
        QImage image;
        {
            std::lock_guard<std::mutex> lock(slot->mutex);
            image = std::move(slot->latest);
            slot->latest = QImage();
            slot->posted = false;
        }
        if (slot->view && !image.isNull()) {
            slot->view->setImage(image);
        }
    });
}

void installMediaEngine(IMediaPlatform* platform)
{
    static std::unique_ptr<CMediaFactory> factory;
    factory = std::make_unique<CMediaFactory>(platform, [] { return CreateChosenMicrophone(); });
    MEngineSetFactory(factory.get());
    MMediaPlatformInstall(platform);
}

IAudioDevice* createSoundDevice()
{
    if (IMediaPlatform* platform = MMediaPlatformInstalled())
        return platform->CreateAudioDevice();
    if (Clock::isVirtual())
        return new CPacedAudioDevice;
    return CreateChosenAudioDevice();
}
