// Shows decoded I420 pictures: converts each into the overlay's 32-bit surface (scaled into the
// drawing rectangle) and presents it.
#pragma once

#include "native/codecs/platform/cmthread.h"
#include "native/src/player/amdisplay.h"

#include <cstdint>

struct ImgConvHandle;
struct MPicture;
class IMediaPlatform;

enum : uint32_t {
    kRenderParamWords = 11,
    kRenderParamPause = 4199,
    kRenderParamRotation = 0x80002008,
};

class CMV2VideoRenderer {
public:
    explicit CMV2VideoRenderer(IMediaPlatform* platform);
    ~CMV2VideoRenderer();
    CMV2VideoRenderer(const CMV2VideoRenderer&) = delete;
    CMV2VideoRenderer& operator=(const CMV2VideoRenderer&) = delete;

    // 0, or 1 when the overlay cannot be made; a second Open changes nothing.
    int32_t Open(const MDisplayRecord* record, int32_t width, int32_t height, int32_t renderMode);
    // Drops the converter so the next Draw rebuilds it for the new rectangle and rotation
    // (type 1, 2, 3: codes 3, 6, 5; else 0).
    int32_t Start(const MOverlayRect* rect, int32_t startValue, int32_t rotationType);
    int32_t SetParam(uint32_t id, const void* value);
    // 0 (also with nothing to draw into), 3 when no converter can be made, or the overlay's
    // error.
    int32_t Draw(const MPicture* picture, int32_t sourceFormat);
    int32_t Close();

    bool IsOpen() const { return m_overlay != nullptr; }

private:
    int32_t CreateConverter(const MPicture* picture, int32_t sourceFormat);
    void DestroyConverter();

    IMediaPlatform* m_platform;
    MOverlay* m_overlay = nullptr;
    void* m_view = nullptr;
    ImgConvHandle* m_converter = nullptr;
    int32_t m_rotation = 0;
    int32_t m_startValue = 1;
    MOverlayRect m_rect{};
    int32_t m_renderMode = 0;
    int32_t m_paused = 0;
    int32_t m_words[2] = {};
    int32_t m_rotationParam = 0;
    int32_t m_converterWidth = 0; // the picture size the converter was made for
    int32_t m_converterHeight = 0;
    CMMutex m_mutex;
};
