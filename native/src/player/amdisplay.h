// The display overlay: a 32-bit surface the renderer converts pictures into, shown by handing a
// copy to the platform view on the main queue.
#pragma once

#include <cstdint>

class IMediaPlatform;

// What the player copies from the screen at open.
struct MDisplayRecord {
    void* view;
    int32_t left, top, right, bottom;
    int32_t renderMode;
};

struct MOverlayRect {
    int32_t left, top, right, bottom;
};

struct MOverlaySurface {
    int32_t width;
    int32_t height;
    int32_t pitch;   // bytes per row: width * 4
    uint8_t* pixels; // bytes B, G, R, A
};

enum : int32_t { kMOverlayPixelFormat = 36 };

struct MOverlay;

// {0, 0, right, bottom} of the record on its view.
MOverlay* MOverlayOpen(const MDisplayRecord* record, IMediaPlatform* platform);
// Null for a null view or rectangle, an empty rectangle, a view the platform cannot draw into,
// or no memory. The surface starts zero-filled.
MOverlay* MOverlayCreate(void* view, const MOverlayRect* rect, IMediaPlatform* platform);
int32_t MOverlayLock(MOverlay* overlay, MOverlaySurface* surface); // 2 for a null overlay
int32_t MOverlayUnlock(MOverlay* overlay);                         // hands the surface to the view
int32_t MOverlayPresent(MOverlay* overlay);                        // MOverlayUnlock
int32_t MOverlayClose(MOverlay* overlay);                          // MOverlayDestroy
void MOverlayDestroy(MOverlay* overlay);
