// PCM output stage: 5.1 down-mix, then mono or interleaved stereo at the decoded rate or
// resampled down by linear interpolation into the caller's buffer (any byte alignment).
#include <cstring>

#include "native/codecs/aacdec/aacdec_fixedpoint.h"
#include "native/codecs/aacdec/aacdec_internal.h"

using namespace aacdec;

namespace {

// The gain in Q31, so multiplying by it and shifting right by 31 scales a sample.
constexpr int64_t kCentreGain = 0x5A82799A;  // sqrt(1/2) in Q31
// The inverse of 1 + 2 * sqrt(1/2), the sum of the weights in one down-mixed output. With 32767 in
// front, centre and surround the sum is 32767 + 23170 + 23170 = 79107, which scales back to 32767.
constexpr int64_t kDownmixGain = 0x3504F334; // sqrt(2) - 1 in Q31

// Adding half a unit before the shift rounds to the nearest integer.
inline int32_t RoundQ31(int64_t x, int64_t k)
{
    return int32_t((x * k + (int64_t(1) << 30)) >> 31);
}

// Copies bytewise because p may be odd, and moves the caller's pointer on. Only the low 16 bits
// are kept, so values must already be in the int16 range.
inline void Store(uint8_t*& p, int32_t v)
{
    int16_t s = int16_t(v);
    std::memcpy(p, &s, 2);
    p += 2;
}

// f is the distance from a to b in 1/128, 0..127. For a = 100, b = 200, f = 32 this gives (12800 +
// 3200 + 64) >> 7 = 125.
int32_t Interpolate(int32_t a, int32_t b, int32_t f)
{
    return Saturate16((a * 128 + (b - a) * f + 64) >> 7);
}

// Takes left + right sums and halves them with one more bit of shift. Sums 300 and 500 at f = 64
// give (38400 + 12800 + 128) >> 8 = 200.
int32_t InterpolateSum(int32_t a, int32_t b, int32_t f)
{
    return Saturate16((a * 128 + (b - a) * f + 128) >> 8);
}

bool WantsStereo(int32_t requested)
{
    return requested == 0 || requested == 2;
}

// Steps through the input in 1/128 samples: p >> 7 is the input sample before the output position,
// p & 127 the fraction. With n = 4, ratio 192 and phase 0, outputs fall at 0 and 1.5; p ends at
// 384, four samples are released and the phase becomes -128, so the next frame starts exactly on
// the saved sample 3.
int32_t Resample(const int16_t* left, const int16_t* right, uint8_t** position, AACDecOutputStage* stage, int32_t n,
                 int32_t bytesFree)
{
    bool stereoIn = stage->streamChannels >= 2;
    if (stereoIn && right == nullptr) {
        return 0;
    }
    // A mono stream asked for as stereo gets each sample twice, as without resampling.
    bool stereoOut = stereoIn ? WantsStereo(stage->requestedChannels) : stage->requestedChannels == 2;
    bool average = stereoIn && !stereoOut;
    int32_t bytesPerOutput = stereoOut ? 4 : 2;
    int32_t p = stage->phase;
    // Without a saved sample there is nothing to interpolate from before index 0.
    if (!stage->hasPrevious && p < 0) {
        p = 0;
    }
    uint8_t* out = *position;
    int32_t i = p >> 7;
    // Both neighbours must lie in this frame, and a whole output (both channels for stereo) must
    // fit.
    while (i + 1 <= n - 1 && bytesFree >= bytesPerOutput) {
        int32_t f = p & 127;
        int32_t l0 = i < 0 ? stage->previous[0] : left[i];
        int32_t l1 = left[i + 1];
        if (!stereoIn) {
            int32_t v = Interpolate(l0, l1, f);
            Store(out, v);
            if (stereoOut) {
                Store(out, v);
            }
        } else {
            int32_t r0 = i < 0 ? stage->previous[1] : right[i];
            int32_t r1 = right[i + 1];
            if (average) {
                Store(out, InterpolateSum(l0 + r0, l1 + r1, f));
            } else {
                Store(out, Interpolate(l0, l1, f));
                Store(out, Interpolate(r0, r1, f));
            }
        }
        bytesFree -= bytesPerOutput;
        p += int32_t(stage->ratio);
        i = p >> 7;
    }
    *position = out;
    // Release the input samples the next output no longer needs; at the frame's end that is
    // all of them, and the position carries over into the next frame.
    int32_t released = i + 1 > n - 1 ? n : (i > 0 ? i : 0);
    // When the buffer fills at i <= 0 nothing is released, although an output may have been
    // written; the phase saved below still records that step.
    if (released > 0) {
        stage->previous[0] = left[released - 1];
        stage->previous[1] = stereoIn ? right[released - 1] : 0;
        stage->hasPrevious = 1;
        p -= 128 * released;
    }
    stage->phase = p;
    return released;
}

} // namespace

// The ratio and the channel settings stay as configured.
void AACDecResetOutputStage(AACDecOutputStage* stage)
{
    stage->phase = 0;
    stage->previous[0] = 0;
    stage->previous[1] = 0;
    stage->hasPrevious = 0;
}

// For six channels the mix overwrites the front left and right buffers, so it must run once per
// decoded frame. The map gives centre, left, right and the two surrounds; the sixth entry is not
// read.
void AACDecChannelPointers(AACDecCore* core, int16_t** left, int16_t** right, int32_t samples)
{
    int32_t channels = core->channelsDecoded;
    if (channels <= 1) {
        *left = ChannelPcm(core, 0);
        *right = nullptr;
        return;
    }
    if (channels != 6) {
        *left = ChannelPcm(core, 0);
        *right = ChannelPcm(core, 1);
        return;
    }
    const uint8_t* map = core->channelMap;
    const int16_t* c = ChannelPcm(core, map[0] % kChannelBuffers);
    int16_t* l = ChannelPcm(core, map[1] % kChannelBuffers);
    int16_t* r = ChannelPcm(core, map[2] % kChannelBuffers);
    const int16_t* ls = ChannelPcm(core, map[3] % kChannelBuffers);
    const int16_t* rs = ChannelPcm(core, map[4] % kChannelBuffers);
    for (int32_t i = 0; i < samples; ++i) {
        int32_t centre = RoundQ31(c[i], kCentreGain);
        int32_t outL = RoundQ31(int64_t(l[i]) + centre + RoundQ31(ls[i], kCentreGain), kDownmixGain);
        int32_t outR = RoundQ31(int64_t(r[i]) + centre + RoundQ31(rs[i], kCentreGain), kDownmixGain);
        l[i] = Saturate16(outL);
        r[i] = Saturate16(outR);
    }
    *left = l;
    *right = r;
}

// The count returned may be below samples when the buffer fills, and the caller then passes the
// rest again. A return at the checks for missing input leaves *position untouched.
int32_t AACDecWriteOutput(AACDecCore*, const int16_t* left, const int16_t* right, uint8_t** position,
                          AACDecOutputStage* stage, int32_t samples, int32_t bytesFree)
{
    if (left == nullptr || samples <= 0 || bytesFree <= 0) {
        return 0;
    }
    if (stage->ratio > 128) {
        return Resample(left, right, position, stage, samples, bytesFree);
    }
    uint8_t* out = *position;
    int32_t count;
    if (stage->streamChannels <= 1) {
        if (stage->requestedChannels == 2) {
            // Counts whole pairs: 4098 free bytes take 1024 pairs and leave 2 bytes unused.
            count = samples < bytesFree / 4 ? samples : bytesFree / 4;
            for (int32_t i = 0; i < count; ++i) {
                Store(out, left[i]);
                Store(out, left[i]);
            }
        } else {
            count = samples < bytesFree / 2 ? samples : bytesFree / 2;
            std::memcpy(out, left, size_t(count) * 2);
            out += 2 * count;
        }
    } else {
        if (right == nullptr) {
            return 0;
        }
        if (WantsStereo(stage->requestedChannels)) {
            count = samples < bytesFree / 4 ? samples : bytesFree / 4;
            for (int32_t i = 0; i < count; ++i) {
                Store(out, left[i]);
                Store(out, right[i]);
            }
        } else {
            count = samples < bytesFree / 2 ? samples : bytesFree / 2;
            for (int32_t i = 0; i < count; ++i) {
                // Summed in 32 bits, so two full-scale samples do not overflow; the division
                // rounds toward zero.
                Store(out, (int32_t(left[i]) + right[i]) / 2);
            }
        }
    }
    *position = out;
    return count;
}
