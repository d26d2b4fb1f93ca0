#include "native/src/player/cmv2videorenderer.h"

#include "native/codecs/imgconv/imgconv.h"
#include "native/src/codecwrap/imv2codec.h"

CMV2VideoRenderer::CMV2VideoRenderer(IMediaPlatform* platform) : m_platform(platform)
{}

CMV2VideoRenderer::~CMV2VideoRenderer()
{
    Close();
}

int32_t CMV2VideoRenderer::Open(const MDisplayRecord* record, int32_t width, int32_t height, int32_t renderMode)
{
    m_mutex.Lock();
    int32_t result = 0;
    if (!m_overlay) {
        m_view = record ? record->view : nullptr;
        m_rect = {0, 0, width, height};
        m_renderMode = renderMode;
        m_overlay = MOverlayOpen(record, m_platform);
        m_paused = 0;
        result = m_overlay ? 0 : 1;
    }
    m_mutex.Unlock();
    return result;
}

int32_t CMV2VideoRenderer::Start(const MOverlayRect* rect, int32_t startValue, int32_t rotationType)
{
    m_mutex.Lock();
    DestroyConverter();
    if (rect) {
        m_rect = *rect;
    }
    m_startValue = startValue;
    m_rotation = rotationType == 1 ? 3 : rotationType == 2 ? 6 : rotationType == 3 ? 5 : 0;
    m_mutex.Unlock();
    return 0;
}

int32_t CMV2VideoRenderer::SetParam(uint32_t id, const void* value)
{
    m_mutex.Lock();
    int32_t result = 0;
    switch (id) {
    case kRenderParamWords:
        m_words[0] = value ? static_cast<const int32_t*>(value)[0] : 0;
        m_words[1] = value ? static_cast<const int32_t*>(value)[1] : 0;
        break;
    case kRenderParamPause: m_paused = value ? *static_cast<const int32_t*>(value) : 0; break;
    case kRenderParamRotation:
        m_rotationParam = value ? *static_cast<const int32_t*>(value) : 0;
        DestroyConverter();
        break;
    default: result = 3;
    }
    m_mutex.Unlock();
    return result;
}

void CMV2VideoRenderer::DestroyConverter()
{
    ImgConvDestroy(m_converter);
    m_converter = nullptr;
}

int32_t CMV2VideoRenderer::CreateConverter(const MPicture* picture, int32_t sourceFormat)
{
    if (m_converter || picture->width <= 0 || picture->height <= 0) {
        return 2;
    }
    // Even sizes: the 4:2:0 kernels work on pixel pairs.
    const ImgConvImage destination{kImgConvRgb32, (m_rect.right - m_rect.left) & ~1, (m_rect.bottom - m_rect.top) & ~1,
                                   nullptr};
    const ImgConvImage source{sourceFormat, picture->width, picture->height, nullptr};
    if (destination.width <= 0 || destination.height <= 0) {
        return 3;
    }
    ImgConvOptions options{};
    options.filter = 2;
    options.orientation = m_rotation;
    options.bandHeight = m_renderMode == 1 ? 5 : 3;
    options.mode = kImgConvModeSplit;
    options.fit = kImgConvFitInside;
    if (ImgConvCreate(&destination, &source, &options, &m_converter) != kImgConvOk) {
        m_converter = nullptr;
        return 3;
    }
    m_converterWidth = picture->width;
    m_converterHeight = picture->height;
    return 0;
}

int32_t CMV2VideoRenderer::Draw(const MPicture* picture, int32_t sourceFormat)
{
    if (!picture) {
        return 0;
    }
    m_mutex.Lock();
    if (!m_overlay || m_paused) {
        m_mutex.Unlock();
        return 0;
    }
    // A stream that changes its picture size needs a converter for the new size.
    if (m_converter && (picture->width != m_converterWidth || picture->height != m_converterHeight)) {
        DestroyConverter();
    }
    if (!m_converter && CreateConverter(picture, sourceFormat) != 0) {
        m_mutex.Unlock();
        return 3;
    }
    MOverlaySurface surface{};
    const int32_t locked = MOverlayLock(m_overlay, &surface);
    if (locked != 0 || !surface.pixels) {
        m_mutex.Unlock();
        return locked;
    }
    // The drawing rectangle must lie on the surface.
    if (m_rect.left < 0 || m_rect.top < 0 || m_rect.right > surface.width || m_rect.bottom > surface.height) {
        m_mutex.Unlock();
        return 0;
    }
    uint8_t* const destination[3] = {surface.pixels + m_rect.top * surface.pitch + m_rect.left * 4, nullptr, nullptr};
    const int32_t destinationPitch[3] = {surface.pitch, 0, 0};
    const ImgConvRect area{0, 0, (m_rect.right - m_rect.left) & ~1, (m_rect.bottom - m_rect.top) & ~1};
    const uint8_t* const source[3] = {picture->luma, picture->u, picture->v};
    const int32_t sourcePitch[3] = {picture->lumaStride, picture->chromaStride, picture->chromaStride};
    ImgConvProcess(m_converter, destination, &area, destinationPitch, source, sourcePitch);
    const int32_t presented = MOverlayPresent(m_overlay);
    m_mutex.Unlock();
    return presented;
}

int32_t CMV2VideoRenderer::Close()
{
    m_mutex.Lock();
    DestroyConverter();
    MOverlayClose(m_overlay);
    m_overlay = nullptr;
    m_mutex.Unlock();
    return 0;
}
