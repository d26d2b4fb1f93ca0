#include "native/src/player/amdisplay.h"

#include "native/codecs/platform/mplatform.h"
#include "native/src/player/mmediaplatform.h"

struct MOverlay {
    MOverlayRect rect;
    int32_t pixelFormat;
    uint8_t* pixels;
    void* view; // the platform's token for the retained view
    IMediaPlatform* platform;
};

MOverlay* MOverlayOpen(const MDisplayRecord* record, IMediaPlatform* platform)
{
    if (!record) {
        return nullptr;
    }
    const MOverlayRect rect{0, 0, record->right, record->bottom};
    return MOverlayCreate(record->view, &rect, platform);
}

MOverlay* MOverlayCreate(void* view, const MOverlayRect* rect, IMediaPlatform* platform)
{
    if (!view || !rect || !platform) {
        return nullptr;
    }
    const int64_t width = static_cast<int64_t>(rect->right) - rect->left;
    const int64_t height = static_cast<int64_t>(rect->bottom) - rect->top;
    // A surface of more than 64 megapixels is no phone's view.
    if (width <= 0 || height <= 0 || width * height > (int64_t{1} << 26)) {
        return nullptr;
    }
    auto* overlay = static_cast<MOverlay*>(MMemAlloc(nullptr, static_cast<int32_t>(sizeof(MOverlay))));
    if (!overlay) {
        return nullptr;
    }
    const int32_t bytes = static_cast<int32_t>(width * height * 4);
    overlay->pixels = static_cast<uint8_t*>(MMemAlloc(nullptr, bytes));
    overlay->view = overlay->pixels ? platform->RetainView(view) : nullptr;
    if (!overlay->view) {
        MMemFree(nullptr, overlay->pixels);
        MMemFree(nullptr, overlay);
        return nullptr;
    }
    MMemSet(overlay->pixels, 0, bytes);
    overlay->rect = *rect;
    overlay->pixelFormat = kMOverlayPixelFormat;
    overlay->platform = platform;
    return overlay;
}

int32_t MOverlayLock(MOverlay* overlay, MOverlaySurface* surface)
{
    if (!overlay || !surface) {
        return 2;
    }
    surface->width = overlay->rect.right - overlay->rect.left;
    surface->height = overlay->rect.bottom - overlay->rect.top;
    surface->pitch = surface->width * 4;
    surface->pixels = overlay->pixels;
    return 0;
}

int32_t MOverlayUnlock(MOverlay* overlay)
{
    if (!overlay) {
        return 2;
    }
    // The view's image takes the 32-bit surface as it is: no 24-bit copy is needed on this
    // platform.
    const int32_t width = overlay->rect.right - overlay->rect.left;
    const int32_t height = overlay->rect.bottom - overlay->rect.top;
    overlay->platform->PresentPicture(overlay->view, overlay->pixels, width, height, width * 4);
    return 0;
}

int32_t MOverlayPresent(MOverlay* overlay)
{
    return MOverlayUnlock(overlay);
}

int32_t MOverlayClose(MOverlay* overlay)
{
    MOverlayDestroy(overlay);
    return 0;
}

void MOverlayDestroy(MOverlay* overlay)
{
    if (!overlay) {
        return;
    }
    overlay->platform->ReleaseView(overlay->view);
    MMemFree(nullptr, overlay->pixels);
    MMemFree(nullptr, overlay);
}
