// Bit writer, NAL unit packing with emulation prevention, parameter sets and slice headers.
#include "native/codecs/h264enc/h264enc_internal.h"

#include <cstring>
#include <iterator>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace h264enc {

namespace {

constexpr int kNalSps = 7;
constexpr int kNalPps = 8;
constexpr int kNalSlice = 1;

void WriteHrd(BitWriter& bw, int32_t bitRate, uint32_t cpbSizeMinus1)
{
    PutUe(bw, 0);      // cpb_cnt_minus1
    PutBits(bw, 4, 0); // bit_rate_scale
    PutBits(bw, 4, 0); // cpb_size_scale
    PutUe(bw, static_cast<uint32_t>(((bitRate + 32) >> 6) - 1));
    PutUe(bw, cpbSizeMinus1);
    PutBits(bw, 1, 1);  // cbr_flag
    PutBits(bw, 5, 15); // initial_cpb_removal_delay_length_minus1
    PutBits(bw, 5, 15); // cpb_removal_delay_length_minus1
    PutBits(bw, 5, 0);  // dpb_output_delay_length_minus1
    PutBits(bw, 5, 15); // time_offset_length
}

// The limits of the levels a baseline stream can declare (ITU-T H.264 table A-1). Level 1b is
// left out: it would take constraint_set3_flag, and a stream above level 1 goes to 1.1.
struct LevelLimits {
    uint8_t idc;
    int32_t maxMbPerSecond, maxFrameMbs, maxKbps, maxCpbKbits;
};
constexpr LevelLimits kLevels[] = {
    {10, 1485, 99, 64, 175},
    {11, 3000, 396, 192, 500},
    {12, 6000, 396, 384, 1000},
    {13, 11880, 396, 768, 2000},
    {20, 11880, 396, 2000, 2000},
    {21, 19800, 792, 4000, 4000},
    {22, 20250, 1620, 4000, 4000},
    {30, 40500, 1620, 10000, 10000},
    {31, 108000, 3600, 14000, 14000},
    {32, 216000, 5120, 20000, 20000},
    {40, 245760, 8192, 20000, 25000},
    {41, 245760, 8192, 50000, 62500},
    {42, 522240, 8704, 50000, 62500},
    {50, 589824, 22080, 135000, 135000},
    {51, 983040, 36864, 240000, 240000},
    {52, 2073600, 36864, 240000, 240000},
};

// The lowest level whose frame size, macroblock rate, bit rate and buffer hold this stream;
// 5.2 when none does (the stream is then beyond every level anyway).
uint8_t LevelIdc(const H264EncContext* c)
{
    const int64_t frameMbs = int64_t(c->mbW) * c->mbH;
    const int64_t mbPerSecond = frameMbs * c->frameRate;
    // The NAL HRD declares 1.2 times the buffer, and the NAL limits are 1200 bits per kbit.
    const int64_t cpbBits = int64_t(c->rc->bufferSize) * 6 / 5;
    for (const LevelLimits& level : kLevels) {
        // Neither side may exceed the square root of 8 times the frame limit.
        const int64_t maxSide2 = int64_t(level.maxFrameMbs) * 8;
        if (frameMbs <= level.maxFrameMbs && int64_t(c->mbW) * c->mbW <= maxSide2 &&
            int64_t(c->mbH) * c->mbH <= maxSide2 && mbPerSecond <= level.maxMbPerSecond &&
            int64_t(c->bitRate) <= int64_t(level.maxKbps) * 1000 && cpbBits <= int64_t(level.maxCpbKbits) * 1200) {
            return level.idc;
        }
    }
    return kLevels[std::size(kLevels) - 1].idc;
}

void WriteVui(H264EncContext* c)
{
    BitWriter& bw = c->bw;
    const uint32_t flags = c->sps.vuiFlags;
    PutBits(bw, 4, 0); // aspect ratio, overscan, video signal type, chroma location
    PutBits(bw, 1, (flags & kVuiTiming) ? 1 : 0);
    if (flags & kVuiTiming) {
        const uint32_t rate = c->frameRate;
        PutBits(bw, 32, (1000000u + rate / 2) / rate); // num_units_in_tick
        PutBits(bw, 32, 1000000u);                     // time_scale
        PutBits(bw, 1, 0);                             // fixed_frame_rate_flag
    }
    const int32_t bufferSize = c->rc->bufferSize;
    PutBits(bw, 1, (flags & kVuiNalHrd) ? 1 : 0);
    if (flags & kVuiNalHrd) {
        const uint32_t scaled = static_cast<uint32_t>((bufferSize + 8) * 1.2);
        WriteHrd(bw, c->bitRate, (scaled >> 4) - 1);
    }
    PutBits(bw, 1, (flags & kVuiVclHrd) ? 1 : 0);
    if (flags & kVuiVclHrd) {
        WriteHrd(bw, c->bitRate, static_cast<uint32_t>(((bufferSize + 8) >> 4) - 1));
    }
    if (flags & (kVuiNalHrd | kVuiVclHrd)) {
        PutBits(bw, 1, 0); // low_delay_hrd_flag
    }
    PutBits(bw, 1, 0); // pic_struct_present_flag
    PutBits(bw, 1, 0); // bitstream_restriction_flag
}

void WriteSps(H264EncContext* c)
{
    BitWriter& bw = c->bw;
    const Sps& sps = c->sps;
    // profile_idc 66 with constraint_set1_flag: the stream keeps to the constrained baseline
    // (no FMO, ASO or redundant slices), which hardware decoders ask for.
    PutBits(bw, 8, 66);
    PutBits(bw, 8, 0x40);
    PutBits(bw, 8, LevelIdc(c));
    PutUe(bw, sps.id);
    PutUe(bw, sps.log2MaxFrameNumMinus4);
    PutUe(bw, sps.pocType);
    PutUe(bw, 1);      // num_ref_frames
    PutBits(bw, 1, 0); // gaps_in_frame_num_value_allowed_flag
    PutUe(bw, static_cast<uint32_t>(c->mbW - 1));
    PutUe(bw, static_cast<uint32_t>(c->mbH - 1));
    PutBits(bw, 1, 1); // frame_mbs_only_flag
    PutBits(bw, 1, 1); // direct_8x8_inference_flag
    if (sps.cropRight != 0 || sps.cropBottom != 0) {
        PutBits(bw, 1, 1);
        PutUe(bw, 0);
        PutUe(bw, static_cast<uint32_t>(sps.cropRight >> 1));
        PutUe(bw, 0);
        PutUe(bw, static_cast<uint32_t>(sps.cropBottom >> 1));
    } else {
        PutBits(bw, 1, 0);
    }
    if (sps.vuiFlags & kVuiPresent) {
        PutBits(bw, 1, 1);
        WriteVui(c);
    } else {
        PutBits(bw, 1, 0);
    }
    WriteTrailingBits(bw);
}

void WritePps(H264EncContext* c)
{
    BitWriter& bw = c->bw;
    const Pps& pps = c->pps;
    PutUe(bw, static_cast<uint32_t>(pps.id));
    PutUe(bw, static_cast<uint32_t>(pps.spsId));
    PutBits(bw, 1, 0); // entropy_coding_mode_flag
    PutBits(bw, 1, 0); // bottom_field_pic_order_in_frame_present_flag
    PutUe(bw, 0);      // num_slice_groups_minus1
    PutUe(bw, 0);      // num_ref_idx_l0_default_active_minus1
    PutUe(bw, 0);      // num_ref_idx_l1_default_active_minus1
    PutBits(bw, 1, 0); // weighted_pred_flag
    PutBits(bw, 2, 0); // weighted_bipred_idc
    PutSe(bw, pps.picInitQp - 26);
    PutSe(bw, pps.picInitQp - 26); // pic_init_qs_minus26
    PutSe(bw, pps.chromaQpIndexOffset);
    PutBits(bw, 1, 0); // deblocking_filter_control_present_flag
    PutBits(bw, 1, c->constrainedIntra ? 1 : 0);
    PutBits(bw, 1, 0); // redundant_pic_cnt_present_flag
    WriteTrailingBits(bw);
}

} // namespace

void WriterReset(H264EncContext* c)
{
    c->bw.acc = 0;
    c->bw.used = 0;
    c->bw.word = c->rbsp;
    c->bw.start = c->rbsp;
    c->unitStart = c->rbsp;
}

int32_t WriterBitPosition(const BitWriter& bw)
{
    return bw.used + static_cast<int32_t>(8 * (bw.word - bw.start));
}

void WriteTrailingBits(BitWriter& bw)
{
    PutBits(bw, 1, 1);
    const int misalign = WriterBitPosition(bw) & 7;
    if (misalign) {
        PutBits(bw, 8 - misalign, 0);
    }
    // Store the partial word without advancing: the next unit continues inside it.
    bw.word[0] = static_cast<uint8_t>(bw.acc >> 24);
    bw.word[1] = static_cast<uint8_t>(bw.acc >> 16);
    bw.word[2] = static_cast<uint8_t>(bw.acc >> 8);
    bw.word[3] = static_cast<uint8_t>(bw.acc);
}

namespace {

// Where the first two zero bytes in a row start at or after p (the pair before end), or end:
// only after such a pair can an emulation prevention byte be due. Sixteen positions a step.
const uint8_t* NextZeroPair(const uint8_t* p, const uint8_t* end)
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; end - p >= 17; p += 16) {
        const __m128i here = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero);
        const __m128i next = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), zero);
        const int pairs = _mm_movemask_epi8(_mm_and_si128(here, next));
        if (pairs != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(pairs));
        }
    }
#endif
    for (; end - p >= 2; ++p) {
        if (p[0] == 0 && p[1] == 0) {
            return p;
        }
    }
    return end;
}

} // namespace

void PackUnit(H264EncContext* c)
{
    const uint8_t* rbsp = c->unitStart;
    const uint8_t* rbspEnd = c->bw.start + WriterBitPosition(c->bw) / 8;
    c->unitStart = const_cast<uint8_t*>(rbspEnd);
    if (c->outOverflow) {
        return;
    }
    const int64_t length = rbspEnd - rbsp;
    const int64_t room = static_cast<int64_t>(c->outCapacity) - c->outBytes;
    uint8_t* out = c->out + c->outBytes;
    uint8_t* const begin = out;
    // Emulation prevention adds at most one byte per two input bytes.
    const bool fits = room >= 5 + length + length / 2 + 1;
    const uint8_t* const outEnd = c->out + c->outCapacity;
    if (!fits && room < 5) {
        c->outOverflow = true;
        return;
    }
    out[0] = 0;
    out[1] = 0;
    out[2] = 0;
    out[3] = 1;
    out[4] = static_cast<uint8_t>(c->nalType | (c->nalRefIdc << 5));
    out += 5;
    int zeros = 0;
    if (fits) {
        // Room for the worst case: no check per byte, and the bytes up to the next two zeros in
        // a row (most of a slice, where such pairs are rare) go out as they are in one copy. A
        // zero alone in the stretch leaves no count behind: the byte after it is not zero.
        for (const uint8_t* p = rbsp; p < rbspEnd;) {
            if (zeros == 0) {
                const uint8_t* stop = NextZeroPair(p, rbspEnd);
                std::memcpy(out, p, static_cast<size_t>(stop - p));
                out += stop - p;
                p = stop;
                if (p == rbspEnd) {
                    break;
                }
            }
            const uint8_t byte = *p++;
            if (zeros == 2 && byte <= 3) {
                *out++ = 3;
                zeros = 0;
            }
            *out++ = byte;
            zeros = byte == 0 ? zeros + 1 : 0;
        }
    } else {
        for (const uint8_t* p = rbsp; p < rbspEnd; ++p) {
            const uint8_t byte = *p;
            if (outEnd - out < 2) {
                c->outOverflow = true;
                return;
            }
            if (zeros == 2 && byte <= 3) {
                *out++ = 3;
                zeros = 0;
            }
            *out++ = byte;
            zeros = byte == 0 ? zeros + 1 : 0;
        }
    }
    const int32_t total = static_cast<int32_t>(out - begin);
    c->outBytes += total;
    if (c->nalCount < c->nalSizesCapacity) {
        c->nalSizes[c->nalCount] = total;
    }
    ++c->nalCount;
}

void WriteParameterSets(H264EncContext* c)
{
    const int savedType = c->nalType;
    c->nalType = kNalSps;
    c->nalRefIdc = 3;
    WriteSps(c);
    PackUnit(c);
    c->nalType = kNalPps;
    WritePps(c);
    PackUnit(c);
    c->nalType = savedType;
}

void WriteSliceHeader(H264EncContext* c, int firstMb, int sliceQp)
{
    BitWriter& bw = c->bw;
    const bool idr = c->idrPicId >= 0;
    PutUe(bw, static_cast<uint32_t>(firstMb));
    PutUe(bw, static_cast<uint32_t>(c->sliceType));
    PutUe(bw, static_cast<uint32_t>(c->pps.id));
    PutBits(bw, 8, static_cast<uint32_t>(c->frameNum & 0xFF));
    if (idr) {
        PutUe(bw, static_cast<uint32_t>(c->idrPicId));
    }
    if (c->sliceType == kSliceP) {
        PutBits(bw, 1, 0); // num_ref_idx_active_override_flag
        PutBits(bw, 1, 0); // ref_pic_list_reordering_flag_l0
    }
    if (idr) {
        PutBits(bw, 1, 0); // no_output_of_prior_pics_flag
        PutBits(bw, 1, 0); // long_term_reference_flag
    } else {
        PutBits(bw, 1, 0); // adaptive_ref_pic_marking_mode_flag
    }
    PutSe(bw, sliceQp - c->pps.picInitQp);
}

void WriteSkipFrame(H264EncContext* c)
{
    WriterReset(c);
    c->outBytes = 0;
    c->outOverflow = false;
    c->nalCount = 0;
    c->nalType = kNalSlice;
    c->nalRefIdc = 2;
    c->sliceType = kSliceP;
    c->idrPicId = -1;
    WriteSliceHeader(c, 0, c->pps.picInitQp);
    PutUe(c->bw, static_cast<uint32_t>(c->nMB));
    WriteTrailingBits(c->bw);
    PackUnit(c);
}

} // namespace h264enc
