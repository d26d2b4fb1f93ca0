// Rate-control record. The model that aims each frame and row at the target bit rate is not
// built yet: frames and rows are coded at the initial QP, no frame is dropped, and only the
// buffer size the HRD parameters announce is derived.
#include "native/codecs/h264enc/h264enc_internal.h"

#include "native/codecs/platform/mplatform.h"

namespace h264enc {

bool RateControlInit(H264EncContext* c)
{
    auto* rc = static_cast<RateControl*>(AlignedAlloc(sizeof(RateControl)));
    if (!rc) {
        return false;
    }
    c->rc = rc;
    rc->window = 800;
    rc->bitRate = c->bitRate;
    rc->frameRate = c->frameRate;
    rc->ratioA = 3 * 65536;
    rc->frameQp = c->initialQp;
    RateControlRederive(c);
    return true;
}

void RateControlRederive(H264EncContext* c)
{
    RateControl* rc = c->rc;
    rc->idrIntervalMinus1 = c->idrInterval - 1;
    rc->bitRate = c->bitRate;
    rc->frameRate = c->frameRate;
    rc->bitsPerFrame = (rc->bitRate + rc->frameRate / 2) / rc->frameRate;
    rc->bufferSize = (rc->bitRate >> 8) * (rc->window >> 2);
}

int RateControlFrameQp(H264EncContext* c)
{
    RateControl* rc = c->rc;
    rc->frameComplexity = 0;
    rc->headerBits = 0;
    rc->frameQp = c->initialQp;
    return rc->frameQp;
}

int RateControlRowQp(H264EncContext* c, int row)
{
    return c->rc->frameQp;
}

bool RateControlEndFrame(H264EncContext* c)
{
    return false;
}

void RateControlAddComplexity(H264EncContext* c, int64_t complexity)
{
    c->rc->frameComplexity += complexity;
}

}  // namespace h264enc
