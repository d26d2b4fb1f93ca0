// Encoder interface: creation and parameter normalisation, parameters, frame type decision,
// input preparation and the layout of one call's output.
#include "native/codecs/h264enc/h264enc_internal.h"

#include "native/codecs/platform/mplatform.h"

#include <new>

using namespace h264enc;

namespace h264enc {

void* AlignedAlloc(int64_t size)
{
    if (size < 0 || size > INT32_MAX - 16) {
        return nullptr;
    }
    auto* raw = static_cast<uint8_t*>(MMemAlloc(nullptr, static_cast<int32_t>(size + 16)));
    if (!raw) {
        return nullptr;
    }
    // Always move up (a full 16 when already aligned) so the distance fits in the byte before.
    const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (address + 16) & ~static_cast<uintptr_t>(15);
    auto* block = reinterpret_cast<uint8_t*>(aligned);
    block[-1] = static_cast<uint8_t>(aligned - address);
    MMemSet(block, 0, static_cast<int32_t>(size));
    return block;
}

void AlignedFree(void* block)
{
    if (block) {
        auto* p = static_cast<uint8_t*>(block);
        MMemFree(nullptr, p - p[-1]);
    }
}

} // namespace h264enc

namespace {

constexpr int kMaxMbDimension = 127; // macroblock counts are kept in a signed byte
// Upper bound of one macroblock's bits (every level at its longest escape), in bytes, and the
// slice header and alignment per slice: the RBSP buffer holds a whole frame at any content.
constexpr int64_t kMaxMacroblockBytes = 2048;
constexpr int64_t kMaxSliceOverheadBytes = 16;

void FreeContext(H264EncContext* c)
{
    AlignedFree(c->rc);
    AlignedFree(c->pictureBlock[0]);
    AlignedFree(c->pictureBlock[1]);
    AlignedFree(c->padded);
    AlignedFree(c->rbsp);
    AlignedFree(c->nalSizes);
    AlignedFree(c->motion);
    AlignedFree(c->mbTypes);
    AlignedFree(c->mbQps);
    AlignedFree(c->mbCounts);
    AlignedFree(c->mbModes);
    for (int i = 0; i < 2; ++i) {
        AlignedFree(c->lineY[i] ? c->lineY[i] - 16 : nullptr);
        AlignedFree(c->lineC[i][0] ? c->lineC[i][0] - 16 : nullptr);
        AlignedFree(c->lineC[i][1] ? c->lineC[i][1] - 16 : nullptr);
    }
    AlignedFree(c);
}

bool AllocateBuffers(H264EncContext* c)
{
    const int64_t pictureBytes = static_cast<int64_t>(c->stride) * (c->h16 + 64) * 3 / 2;
    for (int i = 0; i < 2; ++i) {
        c->pictureBlock[i] = static_cast<uint8_t*>(AlignedAlloc(pictureBytes));
        if (!c->pictureBlock[i]) {
            return false;
        }
        uint8_t* block = c->pictureBlock[i];
        const int64_t lumaBytes = static_cast<int64_t>(c->stride) * (c->h16 + 64);
        const int64_t chromaBytes = static_cast<int64_t>(c->strideC) * (c->h16 + 64) / 2;
        c->pictures[i].y = block + 32 * c->stride + 32;
        c->pictures[i].u = block + lumaBytes + 16 * c->strideC + 16;
        c->pictures[i].v = block + lumaBytes + chromaBytes + 16 * c->strideC + 16;
    }
    if (c->width % 16 != 0 || c->height % 16 != 0) {
        c->padded = static_cast<uint8_t*>(AlignedAlloc(static_cast<int64_t>(c->w16) * c->h16 * 3 / 2));
        if (!c->padded) {
            return false;
        }
    }
    const int64_t rbspBytes = c->nMB * (kMaxMacroblockBytes + kMaxSliceOverheadBytes) + 1024;
    const int64_t minimum = static_cast<int64_t>(c->w16) * c->h16 + 256;
    c->rbspCapacity = static_cast<int32_t>(rbspBytes > minimum ? rbspBytes : minimum);
    c->rbsp = static_cast<uint8_t*>(AlignedAlloc(c->rbspCapacity + 8));
    // One slice per macroblock at most, plus the two parameter sets.
    c->nalSizesCapacity = c->nMB + 2;
    c->nalSizes = static_cast<int32_t*>(AlignedAlloc(static_cast<int64_t>(c->nalSizesCapacity) * 4));
    c->motion = static_cast<int16_t*>(AlignedAlloc(static_cast<int64_t>(4 * c->nMB) * 2 * 2));
    c->mbTypes = static_cast<uint8_t*>(AlignedAlloc(c->nMB));
    c->mbQps = static_cast<int8_t*>(AlignedAlloc(c->nMB));
    c->mbCounts = static_cast<uint8_t*>(AlignedAlloc(static_cast<int64_t>(c->nMB) * 24));
    c->mbModes = static_cast<int8_t*>(AlignedAlloc(static_cast<int64_t>(c->nMB) * 16));
    if (!c->rbsp || !c->nalSizes || !c->motion || !c->mbTypes || !c->mbQps || !c->mbCounts || !c->mbModes) {
        return false;
    }
    // Line buffers keep 16 bytes of margin on both sides for the corner and top-right reads.
    for (int i = 0; i < 2; ++i) {
        auto* y = static_cast<uint8_t*>(AlignedAlloc(c->w16 + 32));
        c->lineY[i] = y ? y + 16 : nullptr;
        for (int comp = 0; comp < 2; ++comp) {
            auto* ch = static_cast<uint8_t*>(AlignedAlloc(c->w16 / 2 + 32));
            c->lineC[i][comp] = ch ? ch + 16 : nullptr;
        }
        if (!c->lineY[i] || !c->lineC[i][0] || !c->lineC[i][1]) {
            return false;
        }
    }
    return RateControlInit(c);
}

// Copies a plane of `width` x `height` samples into `w` x `h`, repeating the last column and
// row. `unit` is the sample size in bytes (2 for interleaved chroma pairs).
void PadPlane(const uint8_t* src, int srcStride, int width, int height, uint8_t* dst, int w, int h, int unit)
{
    for (int r = 0; r < h; ++r) {
        const uint8_t* in = src + (r < height ? r : height - 1) * srcStride;
        uint8_t* out = dst + r * w * unit;
        MMemCpy(out, in, width * unit);
        for (int x = width; x < w; ++x) {
            MMemCpy(out + x * unit, in + (width - 1) * unit, unit);
        }
    }
}

void PrepareInput(H264EncContext* c, const uint8_t* picture)
{
    const int w = c->width;
    const int h = c->height;
    const bool interleaved = c->layout != H264ENC_LAYOUT_I420;
    if (w % 16 == 0 && h % 16 == 0) {
        c->inY = picture;
        c->inStrideY = w;
        c->inU = picture + w * h;
        c->inV = c->inU + w * h / 4;
        c->inStrideC = interleaved ? w : w / 2;
        return;
    }
    // Chroma of odd sizes has (w + 1) / 2 samples per row and (h + 1) / 2 rows; the V plane
    // follows the U plane of that size.
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    uint8_t* y = c->padded;
    uint8_t* chroma = c->padded + c->w16 * c->h16;
    PadPlane(picture, w, w, h, y, c->w16, c->h16, 1);
    const uint8_t* srcU = picture + w * h;
    if (interleaved) {
        PadPlane(srcU, 2 * cw, cw, ch, chroma, c->w16 / 2, c->h16 / 2, 2);
        c->inStrideC = c->w16;
        c->inU = chroma;
        c->inV = chroma;
    } else {
        uint8_t* v = chroma + (c->w16 / 2) * (c->h16 / 2);
        PadPlane(srcU, cw, cw, ch, chroma, c->w16 / 2, c->h16 / 2, 1);
        PadPlane(srcU + cw * ch, cw, cw, ch, v, c->w16 / 2, c->h16 / 2, 1);
        c->inStrideC = c->w16 / 2;
        c->inU = chroma;
        c->inV = v;
    }
    c->inY = y;
    c->inStrideY = c->w16;
}

void ForceIdr(H264EncContext* c)
{
    c->framesSinceIdr = static_cast<uint16_t>(c->idrInterval);
    c->idrRequested = true;
}

} // namespace

H264EncContext* H264EncCreate(const H264EncParams* params)
{
    if (!params) {
        return nullptr;
    }
    const int16_t width = static_cast<int16_t>(params->width & 0xFFFF);
    const int16_t height = static_cast<int16_t>(params->height & 0xFFFF);
    if (width <= 0 || height <= 0 || (width + 15) / 16 > kMaxMbDimension || (height + 15) / 16 > kMaxMbDimension) {
        return nullptr;
    }
    auto* c = static_cast<H264EncContext*>(AlignedAlloc(sizeof(H264EncContext)));
    if (!c) {
        return nullptr;
    }
    c->width = width;
    c->height = height;
    uint32_t layout = static_cast<uint32_t>(params->layout);
    layout = layout == 0 ? 1u : (layout > 3 ? 3u : layout);
    c->layout = static_cast<uint8_t>(layout);
    c->bitRate = params->bitRate == 0 ? 256000 : params->bitRate;
    const int8_t frameRate = static_cast<int8_t>(params->frameRate & 0xFF);
    int qp = static_cast<int8_t>(params->initialQp & 0xFF);
    qp = qp < 6 ? 6 : (qp > 50 ? 50 : qp);
    c->initialQp = static_cast<int8_t>(qp);
    const int16_t idrInterval = static_cast<int16_t>(params->idrInterval & 0xFFFF);
    c->idrInterval = idrInterval < 8 ? 8 : idrInterval;
    if (c->bitRate <= 0) {
        c->bitRate = 300000;
    }
    c->frameRate = static_cast<uint8_t>(frameRate <= 0 ? 15 : frameRate);
    c->spsId = 0;
    c->searchRange = 128;
    c->resendExponent = 16;

    c->mbW = (width + 15) / 16;
    c->mbH = (height + 15) / 16;
    c->nMB = c->mbW * c->mbH;
    c->w16 = 16 * c->mbW;
    c->h16 = 16 * c->mbH;
    c->stride = c->w16 + 64;
    c->strideC = c->stride / 2;

    c->sps.id = 0;
    c->sps.log2MaxFrameNumMinus4 = 4;
    c->sps.pocType = 2;
    c->sps.log2MaxPocLsbMinus4 = 4;
    c->sps.cropRight = static_cast<int16_t>(c->w16 - width);
    c->sps.cropBottom = static_cast<int16_t>(c->h16 - height);
    c->pps.id = 0;
    c->pps.spsId = 0;
    c->pps.picInitQp = 32;
    c->pps.chromaQpIndexOffset = 1;

    c->maxSliceBits = H264ENC_DEFAULT_MAX_SLICE * 8;
    c->idrPicId = -1;
    c->i4Threshold = 100;
    c->skipBudget = -1;
    c->q.qp = -1;
    c->sliceType = kSliceI;
    if (!AllocateBuffers(c)) {
        FreeContext(c);
        return nullptr;
    }
    return c;
}

int32_t H264EncDestroy(H264EncContext* context)
{
    if (!context) {
        return H264ENC_ERR_ARG;
    }
    FreeContext(context);
    return H264ENC_OK;
}

int32_t H264EncEncodeFrame(H264EncContext* c, H264EncFrame* frame)
{
    if (!c || !frame || !frame->picture || !frame->output) {
        return H264ENC_ERR_ARG;
    }
    c->out = frame->output;
    c->outCapacity = frame->outputCapacity > 0 ? frame->outputCapacity : 0;
    c->outBytes = 0;
    c->outOverflow = false;
    c->nalCount = 0;
    WriterReset(c);

    if ((c->frameCount & ((1u << c->resendExponent) - 1)) == 0) {
        c->resend = true;
    }
    // An IDR frame due by the interval alone waits while the buffer could not take one; one
    // that was asked for does not.
    const bool idr =
        c->resend || c->idrRequested || (c->framesSinceIdr >= c->idrInterval && !RateControlPostponesIdr(c));
    c->pFrameNum = c->frameNum;
    if (idr) {
        c->framesSinceIdr = 0;
        c->frameNum = 0;
        c->sliceType = kSliceI;
        c->nalType = 5;
        c->nalRefIdc = 3;
        c->idrPicId = c->idrCounter++;
    } else {
        c->sliceType = kSliceP;
        c->nalType = 1;
        c->nalRefIdc = 2;
        c->idrPicId = -1;
    }
    const int frameQp = RateControlFrameQp(c);
    bool sentHeaders = false;
    if (idr && c->resend) {
        c->constrainedIntra = c->constrainedIntraRequested;
        WriteParameterSets(c);
        c->nalRefIdc = 3;
        c->resend = false;
        sentHeaders = true;
    }
    PrepareInput(c, frame->picture);
    if (!idr) {
        ExtendBorders(c, c->pictures[1 - c->current]);
    }
    // A frame that would overflow the buffer is coded once more at the highest QP before the
    // rate control gives it up: a coarse picture is worth more than a repeated one.
    const BitWriter writerBefore = c->bw;
    uint8_t* const unitBefore = c->unitStart;
    const int32_t bytesBefore = c->outBytes;
    const int32_t nalsBefore = c->nalCount;
    const bool overflowBefore = c->outOverflow;
    auto restart = [&] {
        c->bw = writerBefore;
        c->unitStart = unitBefore;
        c->outBytes = bytesBefore;
        c->nalCount = nalsBefore;
        c->outOverflow = overflowBefore;
    };
    // A coding that is bound to be thrown away stops as soon as it is, or as soon as its rate so
    // far would make it half as large again as the buffer can take: the first one always (an overflowing frame is coded
    // again), the second one of a P frame (coded a third time); an I frame's second coding runs
    // to its end, as its size decides when the next one comes. A P frame after one whose pacing
    // skipped macroblocks is paced at once.
    const bool pacedFirst = RateControlStartsPaced(c);
    const bool whole = !pacedFirst && CodeFrameSlices(c, frameQp, true);
    if (!whole || RateControlShouldRecode(c)) {
        restart();
        const bool coarseWhole = !pacedFirst && CodeFrameSlices(c, RateControlRecodeQp(c), c->sliceType == kSliceP);
        // A P frame that overflows even so is coded a third time with its macroblocks paced
        // against what the buffer can take, the ones past their share skipped: part of a
        // picture is worth more than a repeated one.
        int64_t budget = 0;
        if (RateControlPacesP(c, coarseWhole, WriterBitPosition(writerBefore), &budget)) {
            restart();
            c->skipBudget = budget;
            c->pacedSkips = 0;
            CodeFrameSlices(c, RateControlRecodeQp(c), false);
        }
    }
    const bool dropped = RateControlEndFrame(c);
    c->skipBudget = -1;
    if (!dropped) {
        c->idrRequested = c->idrRequested && !idr;
        c->current = 1 - c->current;
    } else if (sentHeaders) {
        c->resend = true; // the parameter sets went out with the dropped frame's bits
    }
    c->frameNum = (c->frameNum + 1) & 0xFF;
    ++c->framesSinceIdr;
    ++c->frameCount;

    if (c->outOverflow) {
        // The caller cannot send this frame: restart the stream at the next frame.
        frame->outputLength = 0;
        frame->idrFlag = 0;
        frame->nalCount = 0;
        frame->nalSizes = c->nalSizes;
        ForceIdr(c);
        if (sentHeaders) {
            c->resend = true;
        }
        return H264ENC_ERR_ARG;
    }
    frame->outputLength = c->outBytes;
    frame->idrFlag = idr && !dropped ? 1 : 0;
    frame->nalCount = c->nalCount;
    frame->nalSizes = c->nalSizes;
    return H264ENC_OK;
}

int32_t H264EncSetParam(H264EncContext* c, int32_t id, void* value)
{
    if (!c || !value) {
        return H264ENC_ERR_ARG;
    }
    int32_t* v = static_cast<int32_t*>(value);
    switch (id) {
    case H264ENC_PARAM_FPS:
        if (*v < 1 || *v > 30) {
            return H264ENC_ERR_ARG;
        }
        c->frameRate = static_cast<uint8_t>(*v);
        RateControlRederive(c);
        c->sps.vuiFlags |= kVuiTiming;
        c->resend = true;
        ForceIdr(c);
        return H264ENC_OK;
    case H264ENC_PARAM_BITRATE:
        if (*v <= 8000) {
            return H264ENC_ERR_ARG;
        }
        c->bitRate = *v;
        RateControlRederive(c);
        c->sps.vuiFlags |= kVuiNalHrd | kVuiVclHrd;
        c->resend = true;
        ForceIdr(c);
        return H264ENC_OK;
    case H264ENC_PARAM_RC_WINDOW: {
        int32_t w = *v < 200 ? 200 : (*v > 2000 ? 2000 : *v);
        while (w * c->frameRate < 2000) {
            w += 10;
        }
        c->rc->window = w;
        RateControlRederive(c);
        return H264ENC_OK;
    }
    case H264ENC_PARAM_MAX_SLICE:
        c->maxSliceBits = *v < 256 ? 2048 : (*v >= 0x4000000 ? 0x1ffffff8 : *v * 8);
        return H264ENC_OK;
    case H264ENC_PARAM_FORCE_IDR: ForceIdr(c); return H264ENC_OK;
    case H264ENC_PARAM_IDR_INTERVAL: {
        const uint32_t u = static_cast<uint32_t>(*v);
        const int32_t interval = u >= 300 ? 300 : (u <= 1 ? 1 : static_cast<int32_t>(u));
        *v = interval;
        c->idrInterval = static_cast<int16_t>(interval);
        if (c->framesSinceIdr > interval) {
            c->framesSinceIdr = static_cast<uint16_t>(interval);
        }
        RateControlRederive(c);
        return H264ENC_OK;
    }
    case H264ENC_PARAM_CONSTRAINED_INTRA:
        // Intra prediction must follow the PPS the decoder holds, so the new flag is used from
        // the frame that carries the next parameter sets on.
        c->constrainedIntraRequested = (*static_cast<uint8_t*>(value)) != 0;
        return H264ENC_OK;
    case H264ENC_PARAM_VUI:
        if (*v) {
            c->sps.vuiFlags |= kVuiPresent | kVuiTiming;
        } else {
            c->sps.vuiFlags &= ~kVuiPresent;
            c->sps.vuiFlags |= kVuiTiming;
        }
        c->resend = true;
        ForceIdr(c);
        return H264ENC_OK;
    default: return H264ENC_ERR_ID;
    }
}

int32_t H264EncGetParam(H264EncContext* c, int32_t id, void* value)
{
    if (!c) {
        return H264ENC_ERR_ARG;
    }
    if (id < H264ENC_PARAM_FPS || id > H264ENC_PARAM_VUI) {
        return H264ENC_ERR_ID;
    }
    if (!value) {
        return H264ENC_ERR_ARG;
    }
    int32_t* v = static_cast<int32_t*>(value);
    switch (id) {
    case H264ENC_PARAM_FPS: *v = c->frameRate; return H264ENC_OK;
    case H264ENC_PARAM_BITRATE: *v = c->bitRate; return H264ENC_OK;
    case H264ENC_PARAM_RC_WINDOW: return H264ENC_OK;
    case H264ENC_PARAM_MAX_SLICE: *v = c->maxSliceBits / 8; return H264ENC_OK;
    case H264ENC_PARAM_HEADERS: {
        auto* bytes = static_cast<uint8_t*>(value);
        c->out = bytes + 1;
        c->outCapacity = H264ENC_HEADERS_CAPACITY - 1;
        c->outBytes = 0;
        c->outOverflow = false;
        c->nalCount = 0;
        WriterReset(c);
        WriteParameterSets(c);
        if (c->outOverflow) {
            return H264ENC_ERR_ARG;
        }
        bytes[0] = static_cast<uint8_t>(c->outBytes & 0xFF);
        return H264ENC_OK;
    }
    default: return H264ENC_ERR_ID;
    }
}

int32_t H264EncGetReconstruction(H264EncContext* c, uint8_t* i420)
{
    if (!c || !i420 || c->frameCount == 0) {
        return H264ENC_ERR_ARG;
    }
    const Picture& ref = c->pictures[1 - c->current];
    const int w = c->width;
    const int h = c->height;
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    for (int r = 0; r < h; ++r) {
        MMemCpy(i420 + r * w, ref.y + r * c->stride, w);
    }
    uint8_t* u = i420 + w * h;
    uint8_t* v = u + cw * ch;
    for (int r = 0; r < ch; ++r) {
        MMemCpy(u + r * cw, ref.u + r * c->strideC, cw);
        MMemCpy(v + r * cw, ref.v + r * c->strideC, cw);
    }
    return H264ENC_OK;
}
