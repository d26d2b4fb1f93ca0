/*
 * Turns NV12 pictures from the capture side into I420 pictures of the encoder's size. SetParam
 * passes a picture to OnFrame, which copies it into m_queue and returns; Run, on the worker
 * thread, crops and scales it into m_output and calls the bound encoder. Start has to come first,
 * and the first usable picture creates the queue, fixes the input size and starts the worker.
 * m_mutex covers queue set-up and acceptance, m_outputMutex the output picture.
 */
#include "native/src/publisher/cmv2dscamera.h"

#include "native/src/publisher/cthreadcodec.h"

#include <algorithm>
#include <cstring>

// Compares the aspect ratios by cross-multiplying in 64 bits, then trims the sides of a picture
// that is too wide, otherwise its top and bottom. For 1280x720 into 320x240, 307200 exceeds
// 230400, so the width becomes 720 * 320 / 240 = 960 and left becomes 160.
CropRect CropForOutput(int32_t width, int32_t height, int32_t outWidth, int32_t outHeight)
{
    CropRect r{0, 0, width, height};
    if (static_cast<int64_t>(width) * outHeight > static_cast<int64_t>(height) * outWidth) {
        // Even sizes and offsets keep the crop aligned with NV12's colour pairs, which each cover
        // 2x2 pixels.
        r.width = static_cast<int32_t>(static_cast<int64_t>(height) * outWidth / outHeight) & ~1;
        r.left = ((width - r.width) / 2) & ~1;
    } else {
        r.height = static_cast<int32_t>(static_cast<int64_t>(width) * outHeight / outWidth) & ~1;
        r.top = ((height - r.height) / 2) & ~1;
    }
    return r;
}

void CropScaleNv12ToI420(const uint8_t* nv12, int32_t width, int32_t height, const CropRect& crop, uint8_t* i420,
                         int32_t outWidth, int32_t outHeight)
{
    const uint8_t* luma = nv12;
    const uint8_t* chroma = nv12 + static_cast<size_t>(width) * height;
    uint8_t* y = i420;
    uint8_t* u = i420 + static_cast<size_t>(outWidth) * outHeight;
    uint8_t* v = u + static_cast<size_t>(outWidth / 2) * (outHeight / 2);
    const int64_t xStep = (static_cast<int64_t>(crop.width) << 16) / outWidth;
    const int64_t yStep = (static_cast<int64_t>(crop.height) << 16) / outHeight;
    for (int32_t oy = 0; oy < outHeight; ++oy) {
        const int64_t sy = oy * yStep;
        int32_t row = crop.top + static_cast<int32_t>(sy >> 16);
        uint32_t fy = static_cast<uint32_t>(sy & 0xFFFF);
        if (row >= crop.top + crop.height - 1) { // past the bottom: the last pair, full fraction
            row = crop.top + crop.height - 2;
            fy = 0x10000;
        }
        const uint8_t* r0 = luma + static_cast<size_t>(row) * width;
        const uint8_t* r1 = r0 + width;
        for (int32_t ox = 0; ox < outWidth; ++ox) {
            const int64_t sx = ox * xStep;
            int32_t col = crop.left + static_cast<int32_t>(sx >> 16);
            uint32_t fx = static_cast<uint32_t>(sx & 0xFFFF);
            // With 160 columns scaled to 320, ox 319 maps to column 159.5, so columns 158 and 159
            // are read with all the weight on 159 and nothing right of the crop is touched.
            if (col >= crop.left + crop.width - 1) {
                col = crop.left + crop.width - 2;
                fx = 0x10000;
            }
            const uint32_t top = r0[col] * (0x10000 - fx) + r0[col + 1] * fx;
            const uint32_t bottom = r1[col] * (0x10000 - fx) + r1[col + 1] * fx;
            // The four pixel weights add up to 1 << 32, so adding 1 << 31 rounds to nearest and
            // the shift leaves 0 to 255.
            const uint64_t value =
                (static_cast<uint64_t>(top) * (0x10000 - fy) + static_cast<uint64_t>(bottom) * fy + (1ull << 31)) >> 32;
            y[static_cast<size_t>(oy) * outWidth + ox] = static_cast<uint8_t>(value);
        }
    }
    for (int32_t oy = 0; oy < outHeight / 2; ++oy) {
        const int32_t row = (crop.top + static_cast<int32_t>((2 * oy * yStep) >> 16)) / 2;
        const uint8_t* src = chroma + static_cast<size_t>(row) * width;
        for (int32_t ox = 0; ox < outWidth / 2; ++ox) {
            // U and V bytes alternate in a colour row, so clearing the low bit lands on U with its
            // V next to it.
            const int32_t col = (crop.left + static_cast<int32_t>((2 * ox * xStep) >> 16)) & ~1;
            u[static_cast<size_t>(oy) * (outWidth / 2) + ox] = src[col];
            v[static_cast<size_t>(oy) * (outWidth / 2) + ox] = src[col + 1];
        }
    }
}

CMV2DSCamera::CMV2DSCamera() = default;

CMV2DSCamera::~CMV2DSCamera()
{
    // Run uses the queue and the output buffer, so the worker is stopped here, before the members
    // are destroyed; the base class destructor would run too late.
    CMThread::Stop();
    // A handle destroyed without a stop deletes the camera while the encode thread still has
    // it bound; the encode thread must not reach it afterwards.
    if (CThreadCodec* encoder = m_encoder.exchange(nullptr)) {
        encoder->CameraGone(this);
    }
}

void CMV2DSCamera::Bind(CThreadCodec* encoder)
{
    m_encoder = encoder;
}

int32_t CMV2DSCamera::Start()
{
    // Opens the gate in OnFrame; the thread waits for the first picture because the queue's unit
    // size depends on it.
    m_started = true;
    return 0;
}

int32_t CMV2DSCamera::SetParam(uint32_t id, void* value)
{
    const int32_t* number = static_cast<const int32_t*>(value);
    switch (id) {
    case kMParamCameraPicture: return value ? OnFrame(*static_cast<const MCameraFrame*>(value)) : 0;
    case kMParamCameraRotation:
        if (number && *number >= 0 && *number <= 3) {
            m_rotation = *number;
        } else {
            // A missing or out-of-range value steps to the next rotation, wrapping from 3 to 0.
            m_rotation = (m_rotation + 1) & 3;
        }
        BlankOutput();
        return 0;
    case kMParamCameraMirror:
        m_mirror = number && *number != 0;
        BlankOutput();
        return 0;
    case kMParamCameraCodecWord: m_codecWord = value ? *static_cast<const uint32_t*>(value) : 0; return 0;
    case kMParamCameraDropQueue: DropQueue(); return 0;
    case kMParamPublisherConfig:
    case 0x10000008:
    case 0x10000009: return 0;
    default: return 3;
    }
}

void CMV2DSCamera::BlankOutput()
{
    std::lock_guard lock(m_outputMutex);
    // Two thirds of an I420 picture are luma: 76800 of 115200 bytes at 320x240. Luma 16 with
    // chroma 128 is video black.
    const size_t luma = m_output.size() * 2 / 3;
    std::fill(m_output.begin(), m_output.begin() + static_cast<std::ptrdiff_t>(luma), uint8_t{16});
    std::fill(m_output.begin() + static_cast<std::ptrdiff_t>(luma), m_output.end(), uint8_t{128});
}

void CMV2DSCamera::DropQueue()
{
    // The queue is first in, first out: every picture accepted so far and not yet taken by the
    // worker is passed over when the worker reaches it.
    std::lock_guard lock(m_mutex);
    // Run compares its count of taken pictures with this mark: with 7 accepted and 4 taken, the
    // next 3 are dropped and the eighth is processed.
    m_dropUntil = m_accepted.load();
}

std::vector<uint8_t> CMV2DSCamera::OutputPicture()
{
    std::lock_guard lock(m_outputMutex);
    return m_output;
}

int32_t CMV2DSCamera::OnFrame(const MCameraFrame& frame)
{
    if (!m_started || !frame.pixels) {
        return 0;
    }
    std::lock_guard lock(m_mutex);
    if (!m_queueReady) {
        // The queue is sized by the first picture; smaller than the output cannot be scaled.
        if (frame.width < 2 || frame.height < 2 || (frame.width | frame.height) & 1 || frame.width > 4096 ||
            frame.height > 4096) {
            ++m_refused;
            return 0;
        }
        if (m_queue.Init(kQueueUnits, frame.width * frame.height * 3 / 2, 0) != 0) {
            ++m_refused;
            return 0;
        }
        m_queueReady = true;
        m_width = frame.width;
        m_height = frame.height;
        if (CMThread::Start() == 0) {
            ++m_refused;
            return 0;
        }
    }
    if (frame.width != m_width || frame.height != m_height) {
        ++m_refused;
        return 0;
    }
    CMQueueUnit* unit = m_queue.GetEmpty();
    // A full queue refuses the picture rather than making the capture thread wait for the encoder.
    if (!unit) {
        ++m_refused;
        return 0;
    }
    std::memcpy(unit->GetData(), frame.pixels, static_cast<size_t>(m_width) * m_height * 3 / 2);
    m_queue.Put(unit, 1);
    // Counted under the same lock as the Put, so DropQueue's mark matches what has been queued.
    ++m_accepted;
    return 0;
}

int32_t CMV2DSCamera::Run()
{
    while (!StopRequested()) {
        CMQueueUnit* unit = m_queue.PeekFilled();
        // The hold is read after the peek: a picture put after the hold began is never taken.
        if (unit && m_held) {
            m_queue.ReleaseFilled(unit, 0); // the peek's reference only; the picture stays
            unit = nullptr;
        }
        if (!unit) {
            // Polling in short sleeps lets the loop notice a stop request, or the end of a hold,
            // without a new picture arriving.
            Sleep(10);
            continue;
        }
        if (m_taken++ < m_dropUntil) {
            ++m_dropped;
            m_queue.ReleaseFilled(unit, 1);
            continue;
        }
        CThreadCodec* encoder = m_encoder;
        int32_t outW = kOutputWidth;
        int32_t outH = kOutputHeight;
        if (encoder && encoder->VideoFormat().width >= 2 && encoder->VideoFormat().height >= 2) {
            outW = encoder->VideoFormat().width & ~1;
            outH = encoder->VideoFormat().height & ~1;
        }
        {
            // Held through the encode as well, so BlankOutput cannot overwrite a picture while it
            // is being encoded.
            std::lock_guard lock(m_outputMutex);
            m_output.resize(static_cast<size_t>(outW) * outH * 3 / 2);
            CropScaleNv12ToI420(unit->GetData(), m_width, m_height, CropForOutput(m_width, m_height, outW, outH),
                                m_output.data(), outW, outH);
            ++m_processed;
            if (encoder) {
                encoder->EncodeI420(m_output.data());
            }
        }
        m_queue.ReleaseFilled(unit, 1);
    }
    return CMThread::Run();
}
