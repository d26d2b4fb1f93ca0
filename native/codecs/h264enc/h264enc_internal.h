// Internal state of the H.264 encoder, shared by its source files (not part of the interface).
//
// One context codes one stream. The frame control (h264enc.cpp) runs the slice loop
// (slice.cpp), which for every macroblock loads the source and neighbours, decides the modes
// (intra.cpp; inter.cpp for P slices), transforms and reconstructs (transform.cpp), writes the
// macroblock layer (cavlc.cpp, bitstream.cpp) and filters and stores the result (deblock.cpp).
#pragma once

#include "native/codecs/h264enc/h264enc.h"
#include "native/codecs/h264enc/h264enc_tables.h"

#include <cstdint>
#include <cstring>

namespace h264enc {

enum SliceType { kSliceP = 0, kSliceI = 2 };

// Macroblock types of the encoder (not the mb_type code numbers).
enum MbType {
    kMbI4x4 = 0,
    kMbI16x16 = 1,
    kMbP8x8 = 2,
    kMbP8x16 = 3,
    kMbP16x8 = 4,
    kMbP16x16 = 5,
    kMbPSkip = 6,
};
inline bool IsIntraType(int type)
{
    return type <= kMbI16x16;
}

// Neighbour flags of a macroblock: available (in the picture and the slice), available and
// inter, available and intra.
enum : uint32_t {
    kNbLeft = 1,
    kNbTop = 2,
    kNbTopRight = 4,
    kNbTopLeft = 8,
    kNbInterShift = 4,
    kNbIntraShift = 8,
};

// Intra 4x4 prediction modes and the 16x16 / chroma modes the encoder uses.
enum { kI16Vertical = 0, kI16Horizontal = 1, kI16Dc = 2 };
enum { kChromaDc = 0, kChromaHorizontal = 1, kChromaVertical = 2 };

// VUI flag bits of the SPS record.
enum : uint32_t {
    kVuiTiming = 1u << 4,
    kVuiNalHrd = 1u << 5,
    kVuiVclHrd = 1u << 6,
    kVuiPresent = 1u << 24,
};

constexpr int kNzUnavailable = 0x80; // neighbour count of a block outside the slice or picture
constexpr int kMaxLevel = 2063;      // largest |level| every CAVLC escape can carry

constexpr int kWindowLimit = 112;   // integer search range: 128 less a macroblock
constexpr int kVisitedRowWords = 4; // 64-bit words of the search's visited map per row

// Work-area geometry: the macroblock's reconstruction with one row of neighbours above (and
// four top-right pixels) and one column on the left.
constexpr int kRecStride = 32;
constexpr int kRecOrigin = kRecStride + 4;
constexpr int kRecStrideC = 16;
constexpr int kRecOriginC = kRecStrideC + 4;

// Big-endian bit writer over the RBSP buffer. Its four fields are its whole state: saving and
// restoring them rewinds it.
struct BitWriter {
    uint32_t acc;   // bits collect from the most significant end
    int32_t used;   // bits in acc (0..31)
    uint8_t* word;  // next 32-bit word to store
    uint8_t* start; // first byte of the buffer
};

struct Sps {
    uint8_t id;
    uint8_t log2MaxFrameNumMinus4;
    uint8_t pocType;
    uint8_t log2MaxPocLsbMinus4;
    int16_t cropRight;  // luma pixels
    int16_t cropBottom; // luma pixels
    uint32_t vuiFlags;
};

struct Pps {
    int32_t id;
    int32_t spsId;
    int16_t picInitQp;
    int16_t chromaQpIndexOffset;
};

// Rate-control record: a leaky bucket of the window's length and a complexity model that
// turns the bits allowed into a QP per frame and per macroblock row. Ratios marked 16.16 hold
// 65536 for 1.0; q2 values are (0.85 * 2^((QP - 12) / 6))^2 * 256.
constexpr int kRcHistory = 8;
constexpr int kRcMaxRows = 128;

struct RateControl {
    int32_t window;     // ms
    int64_t fullness;   // bits
    int32_t bufferSize; // bits
    int32_t bitRate;    // bit/s
    int32_t frameRate;
    int32_t bitsPerFrame;
    int32_t k; // 16.16: texture bits = k * complexity / q2
    int lastSliceType;
    int32_t q2;     // current q2 * 256
    int32_t ratioA; // 16.16: intra cost -> complexity
    int32_t ratioB; // 16.16: I-to-P complexity
    int32_t ratioC; // 16.16: I-to-P share of the bits
    int32_t pCount; // P frames planned since the last model refresh
    int32_t idrIntervalMinus1;

    // The frame being coded.
    int64_t revisedTarget;
    int64_t frameTarget;
    int64_t headerEstimate;
    int32_t headerBits;      // macroblock header bits of the frame so far
    int32_t drops;           // consecutive dropped frames
    int64_t frameComplexity; // sum of the macroblocks' cost estimates so far
    int64_t complexity;      // complexity carried from the last frame
    int64_t estimate;        // projected complexity of the frame
    int64_t smoothed;
    int64_t rowQ2Sum;
    int frameQp;
    int rowQp;
    int lowestRowQp;       // of the frame so far
    int ceiling;           // the highest QP the model picks now
    bool recoding;         // the frame's second coding, every row at the highest QP
    int64_t lastIntraBits; // of the last I frame coded or tried
    bool lastIntraDropped;
    bool lastPPaced; // the last P frame overflowed even at the highest QP: paced, some skipped
    uint32_t framesCoded;

    // Statistics of the last I and P frames.
    int64_t iQ2, iComplexity, iHeader, iTexture;
    bool iFlag;
    bool havePFrame;
    int64_t pQ2, pComplexity, pHeader;
    int64_t avgQ2, avgHeader, avgComplexity;

    struct Slot {
        int64_t q2, complexity, header, texture;
    } history[kRcHistory];
    int historyIndex;
    uint32_t historyMask;

    int64_t rowComplexity[kRcMaxRows]; // cumulative complexity at each row start, last frame
};

// QP-dependent values of the quantiser, recomputed when the macroblock QP or slice type changes.
struct QuantState {
    int qp;
    int qpc;
    int qp6, qpm;   // QP / 6, QP % 6
    int qpc6, qpcm; // QPc / 6, QPc % 6
    int thr;
    int lambda;
    int32_t lumaAcOffset;
    int32_t chromaAcOffset;
    int32_t lumaDcOffset; // intra 16x16 DC
    int32_t chromaDcOffset;
    int sliceType;
    bool coarse; // the frame's second coding (see SetQuantiser)
};

// Result of the intra decision of one macroblock.
struct IntraDecision {
    int i16Mode;
    int i16Sad;
    int i16Cost;
    int i4Cost; // 0xFFFF when the search was abandoned
    int i4SadSum;
    bool i4Complete;
};

// The macroblock being coded.
struct Macroblock {
    int x, y, addr;
    uint32_t nb;      // neighbour flags (slice availability, types)
    uint32_t nbIntra; // neighbours usable for intra prediction (constrained intra applied)
    int type;
    int cbpLuma;   // one bit per 8x8 quadrant
    int cbpChroma; // 0, 1 or 2
    int qp;        // quantiser QP
    int i16Mode;
    int chromaMode;
    int8_t i4Modes[16]; // decoding order
    // Inter partitions in coding order and their vector differences (quarter-pel), as the
    // macroblock layer writes them; partitionCount is 0 for intra and P_Skip.
    int partitionCount;
    int16_t mvd[4][2];
    uint32_t nzMask; // bits 0..15 luma, 16..23 chroma AC, 24/25 chroma DC, 27 intra 16x16 DC

    alignas(16) int16_t levels[16][16]; // luma levels in scan order (intra 16x16: AC at 1..15)
    alignas(16) int16_t lumaDc[16];     // intra 16x16 DC levels, scan order
    int lumaDcCount;
    alignas(16) int16_t chromaAc[8][16]; // Cb blocks 0..3 then Cr, AC at 1..15
    int16_t chromaDc[2][4];
    int chromaDcCount[2];

    // Non-zero counts and intra 4x4 modes with the neighbours: row 0 holds the blocks above,
    // column 0 the blocks to the left; entry (row r + 1, column c + 1) is block (c, r).
    uint8_t nzLuma[5 * 8];
    uint8_t nzChroma[2][3 * 8];
    int8_t modes[5 * 8];

    alignas(16) uint8_t src[16 * 16];
    alignas(16) uint8_t srcC[2][8 * 8];
    alignas(16) uint8_t rec[17 * kRecStride];
    alignas(16) uint8_t recC[2][9 * kRecStrideC];

    int64_t complexity; // cost estimate of the chosen decision, for the rate control
};

struct Picture {
    uint8_t* y; // luma origin (32 rows and columns into the padded plane)
    uint8_t* u; // chroma origins (16 rows and columns in)
    uint8_t* v;
};

} // namespace h264enc

struct H264EncContext {
    // Normalised parameters.
    int16_t width;
    int16_t height;
    uint8_t layout;
    uint8_t spsId;
    int16_t idrInterval;
    int16_t searchRange;
    uint8_t resendExponent;
    int8_t initialQp;
    uint8_t frameRate;
    int32_t bitRate;

    // Macroblock grid and pictures.
    int mbW, mbH, nMB;
    int w16, h16;
    int stride, strideC;
    uint8_t* pictureBlock[2];
    h264enc::Picture pictures[2];
    int current;     // index of the picture being coded; the other is the reference
    uint8_t* padded; // padded copy of an input whose size is not a multiple of 16

    // Input planes of the current frame.
    const uint8_t* inY;
    const uint8_t* inU; // I420: U plane; NV12/NV21: the interleaved plane
    const uint8_t* inV;
    int inStrideY, inStrideC;

    // Output.
    uint8_t* rbsp;
    int32_t rbspCapacity;
    int32_t* nalSizes;
    int32_t nalSizesCapacity;
    int32_t nalCount;
    uint8_t* out;
    int32_t outCapacity;
    int32_t outBytes;
    bool outOverflow;
    uint8_t* unitStart; // first RBSP byte of the unit being written
    int nalType;
    int nalRefIdc;
    h264enc::BitWriter bw;

    // Per-macroblock records of the current frame and per-column line buffers.
    int16_t* motion;      // (x, y) quarter-pel per 8x8 block, 2 * mbW blocks per row
    uint8_t* mbTypes;     // MbType per macroblock
    int8_t* mbQps;        // QP the loop filter uses
    uint8_t* mbCounts;    // 24 per macroblock: luma raster 4x4, Cb 2x2, Cr 2x2
    int8_t* mbModes;      // 16 intra 4x4 modes per macroblock, raster (2 when not intra 4x4)
    uint8_t* lineY[2];    // unfiltered bottom luma rows, by macroblock-row parity
    uint8_t* lineC[2][2]; // [parity][component] unfiltered bottom chroma rows
    // The integer search's visited positions, a bit each (a row of words per vertical offset
    // in the window): all clear between searches, each search clearing the words it set, so
    // none clears all of it.
    uint64_t visitedBits[h264enc::kVisitedRowWords * (2 * h264enc::kWindowLimit + 1)];

    h264enc::Sps sps;
    h264enc::Pps pps;
    h264enc::RateControl* rc;

    // Frame state.
    uint32_t frameCount;
    uint16_t framesSinceIdr;
    bool idrRequested; // an IDR frame asked for (parameters, a caller), not only due by the interval
    int frameNum;
    int pFrameNum; // frame_num the current frame has, or would have as a P frame
    uint16_t idrCounter;
    int idrPicId; // -1 for a non-IDR frame
    bool resend;
    bool constrainedIntra;          // in effect: the flag of the PPS the decoder has
    bool constrainedIntraRequested; // set through the parameter; takes effect with the next PPS
    int32_t maxSliceBits;
    int sliceType;

    // Slice state.
    int sliceFirstMb;
    int skipRun;
    // The bits a P frame's last coding may spend (its macroblocks paced against them and the
    // ones past their share skipped), or -1: no pacing.
    int64_t skipBudget;
    int32_t pacedSkips; // macroblocks the pacing skipped in the frame's last coding
    int qpPred;
    int rowQp;

    int i4Threshold; // adaptive threshold E of the intra 4x4 search
    h264enc::QuantState q;
    h264enc::Macroblock mb;
};

namespace h264enc {

// Memory (h264enc.cpp): 16-byte aligned, zeroed blocks from MMemAlloc.
void* AlignedAlloc(int64_t size);
void AlignedFree(void* block);

// Bit writer, NAL units and parameter sets (bitstream.cpp).
void WriterReset(H264EncContext* c);
int32_t WriterBitPosition(const BitWriter& bw);
void WriteTrailingBits(BitWriter& bw);
void PackUnit(H264EncContext* c);
void WriteParameterSets(H264EncContext* c);
void WriteSliceHeader(H264EncContext* c, int firstMb, int sliceQp);
void WriteSkipFrame(H264EncContext* c);

// Macroblock layer and CAVLC (cavlc.cpp).
void WriteMacroblock(H264EncContext* c);
void WriteResidualBlock(BitWriter& bw, const int16_t* levels, int maxCoeff, int totalCoeff, int nC);
// The same bits with a write per level and the suffix length worked out level by level.
void WriteResidualBlockPlain(BitWriter& bw, const int16_t* levels, int maxCoeff, int totalCoeff, int nC);
// One CAVLC level (level_prefix and level_suffix) for suffix lengths 0..6 and the codes every
// escape can carry: from a table of whole codes for the small ones, the plain form (a write
// for the prefix and one for the suffix) for the rest; both give the same bits.
void PutLevel(BitWriter& bw, int levelCode, int suffixLength);
void PutLevelPlain(BitWriter& bw, int levelCode, int suffixLength);

// Slices (slice.cpp).
// Codes the frame's slices; with stopOnOverflow set, stops at the first row start where the
// bits so far would overflow the buffer already (false: the coding is incomplete, to be thrown
// away).
bool CodeFrameSlices(H264EncContext* c, int frameQp, bool stopOnOverflow);
void SetQuantiser(H264EncContext* c, int qp);

// Decisions (intra.cpp, inter.cpp).
void DecideIntraMacroblock(H264EncContext* c, IntraDecision* result, int interCost);
void DecideChroma(H264EncContext* c);
void DecidePMacroblock(H264EncContext* c);
// Codes the macroblock as P_Skip, whatever it costs in quality.
void SkipPMacroblock(H264EncContext* c);
// Codes the macroblock as the intra decision chose; returns the chosen prediction's SAD.
int CodeIntraDecision(H264EncContext* c, const IntraDecision& d);

// Transform, quantisation and reconstruction (transform.cpp).
int QuantiseBlock(int16_t* coef, int16_t* levels, int qp6, int32_t offset, const uint16_t* mf, const uint8_t* v);
void ForwardTransform4x4(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int16_t* coef);
void ForwardTransform4x4C(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int16_t* coef);
int QuantiseBlockC(int16_t* coef, int16_t* levels, int qp6, int32_t offset, const uint16_t* mf, const uint8_t* v);
#ifdef __SSE2__
void ForwardTransform4x4Sse2(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int16_t* coef);
int QuantiseBlockSse2(int16_t* coef, int16_t* levels, int qp6, int32_t offset, const uint16_t* mf, const uint8_t* v);
// Needs SSSE3 (checked at run time before use).
int QuantiseBlockSsse3(int16_t* coef, int16_t* levels, int qp6, int32_t offset, const uint16_t* mf, const uint8_t* v);
#endif
void InverseTransformAdd4x4(const int16_t* coef, uint8_t* dst, int dstStride);
void InverseTransformAdd4x4C(const int16_t* coef, uint8_t* dst, int dstStride);
#ifdef __SSE2__
void InverseTransformAdd4x4Sse2(const int16_t* coef, uint8_t* dst, int dstStride);
#endif
void DcOnlyAdd4x4(int dc, uint8_t* dst, int dstStride);
void DcOnlyAdd4x4C(int dc, uint8_t* dst, int dstStride);
#ifdef __SSE2__
void DcOnlyAdd4x4Sse2(int dc, uint8_t* dst, int dstStride);
#endif
int CodeIntra4x4Block(H264EncContext* c, int block);
void CodeIntra16x16Luma(H264EncContext* c);
void CodeInterLuma(H264EncContext* c);
// The same with the blocks whose SAD against the prediction reaches the threshold given, as
// Sad4x4Mask16 finds them (a caller that has just found them).
void CodeInterLuma(H264EncContext* c, uint32_t todo);
void CodeChroma(H264EncContext* c);
// The intra 16x16 DCs (raster of blocks) through the 4x4 Hadamard transform, halved, and
// quantised with mf at qbits (offset the dead zone, below 1 << qbits), the levels held to
// kMaxLevel, in raster order.
void LumaDcLevelsC(const int32_t dc[16], int mf, int32_t offset, int qbits, int16_t levels[16]);
// The chroma DCs of both components (dc[comp * 4 + k]) through the 2x2 Hadamard transform and
// quantised with mf at qbits (offset the dead zone, below 1 << qbits), the levels held to
// kMaxLevel; returns bit
// comp * 4 + i set for each non-zero level.
uint32_t QuantiseChromaDcC(const int32_t dc[8], int mf, int32_t offset, int qbits, int16_t levels[8]);
// The levels of both components back through the 2x2 Hadamard transform and scaled: the DC
// each 4x4 block gets, ((f * scale) << shift) >> 5.
void DequantiseChromaDcC(const int16_t levels[8], int32_t scale, int shift, int32_t values[8]);
int PruneScore(const int16_t* levels, int first, int count);
int PruneScoreC(const int16_t* levels, int first, int count);
#ifdef __SSE2__
int PruneScoreSse2(const int16_t* levels, int first, int count);
#endif

// Intra predictors (intra.cpp).
void PredictIntra16x16(uint8_t* rec, int mode, uint32_t nbIntra);
void PredictChroma(uint8_t* rec, int mode, uint32_t nbIntra);

// Loop filter and store (deblock.cpp) and the edge kernels (deblock_kernels.cpp). A kernel
// filters one macroblock edge: `pix` at q0 of its first line, `vertical` for an edge between
// columns; bs[k] is the strength of lines 4k..4k+3 of luma (2k..2k+1 of chroma), 0 leaves
// them, 4 (the whole edge or none of it) selects the strong filter.
struct EdgeFilter {
    int alpha;
    int beta;
    int indexA;
};
void FilterLumaEdgeC(uint8_t* pix, int stride, bool vertical, const int bs[4], const EdgeFilter& e);
void FilterChromaEdgeC(uint8_t* pix, int stride, bool vertical, const int bs[4], const EdgeFilter& e);
#ifdef __SSE2__
void FilterLumaEdgeSse2(uint8_t* pix, int stride, bool vertical, const int bs[4], const EdgeFilter& e);
void FilterLumaEdgeAvx2(uint8_t* pix, int stride, bool vertical, const int bs[4], const EdgeFilter& e);
void FilterChromaEdgeSse2(uint8_t* pix, int stride, bool vertical, const int bs[4], const EdgeFilter& e);
void FilterChromaEdgesAvx2(uint8_t* u, uint8_t* v, int stride, bool vertical, const int bs[4], const EdgeFilter& e);
#endif
void FinishMacroblock(H264EncContext* c);
void ExtendBorders(H264EncContext* c, const Picture& picture);

// Rate control (ratecontrol.cpp).
bool RateControlInit(H264EncContext* c);
void RateControlRederive(H264EncContext* c);
int RateControlFrameQp(H264EncContext* c);
int RateControlRowQp(H264EncContext* c, int row);
// True when an IDR frame due by the interval alone had better wait: the last one was dropped and
// its bits would still overflow the buffer as it stands now (the frame is coded as a P frame
// instead).
bool RateControlPostponesIdr(const H264EncContext* c);
// True when the frame just coded would overflow the buffer and a row was coded below the
// highest QP: worth coding again at RateControlRecodeQp, which readies the second coding.
bool RateControlShouldRecode(const H264EncContext* c);
// True when the bits written so far would already overflow what the buffer may take, or when
// `addr` macroblocks into the frame (a quarter of it at least) the frame at the same rate would
// take more than half as much again as the buffer may, or (from the first row on, after the
// first frame, in a coding below the highest QP the model may pick) when it would even with the
// macroblocks left at that QP.
bool RateControlOverflows(const H264EncContext* c, int addr);
// True when a P frame is best paced from the start: the last P frame overflowed even at the
// highest QP, and its pacing skipped macroblocks.
bool RateControlStartsPaced(const H264EncContext* c);
int RateControlRecodeQp(H264EncContext* c);
// After the second coding of a P frame (`whole`: not stopped early): true when it would still
// overflow the buffer; then the bits a third coding may spend, from the writer position `start`
// on, go to *budget.
bool RateControlPacesP(const H264EncContext* c, bool whole, int64_t start, int64_t* budget);
bool RateControlEndFrame(H264EncContext* c); // true when the frame was dropped
void RateControlAddComplexity(H264EncContext* c, int64_t complexity);

// The Exp-Golomb and fixed-length writers, inline for the macroblock loop.
// n is 1..32 and value fits in n bits. The 32 bits above the pending ones are stored every
// time and the word pointer moves on only when they are complete, so the code lengths take no
// branch; an incomplete store lands on the word a later store (or the trailing bits) rewrites.
inline void PutBits(BitWriter& bw, int n, uint32_t value)
{
    const int total = bw.used + n; // 1..63
    const uint64_t all = (static_cast<uint64_t>(bw.acc) << 32) | (static_cast<uint64_t>(value) << (64 - total));
    const uint32_t top = static_cast<uint32_t>(all >> 32);
    // The buffer holds the word most significant byte first: one byte-swapped store.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const uint32_t bigEndian = __builtin_bswap32(top);
#else
    const uint32_t bigEndian = top;
#endif
    std::memcpy(bw.word, &bigEndian, 4);
    const int full = total >> 5; // 0 or 1
    bw.word += 4 * full;
    bw.acc = static_cast<uint32_t>(all >> (32 - 32 * full));
    bw.used = total & 31;
}

inline int BitLength(uint32_t v)
{
    return v == 0 ? 0 : 32 - __builtin_clz(v);
}

// The Exp-Golomb code of v as one or two calls put(length, bits), each at most 32 bits: the
// bit writer's and the macroblock writer's register-held word share it.
template <typename Put>
inline void PutUeWith(Put&& put, uint32_t v)
{
    const uint32_t v1 = v + 1;
    if (v1 == 0) { // v = 2^32 - 1 wraps; never passed
        return;
    }
    const int len = (__builtin_clz(v1) ^ 31) + 1; // BitLength, the highest bit taken directly
    if (2 * len - 1 <= 32) {
        put(2 * len - 1, v1);
    } else {
        put(2 * len - 33, 0u);
        put(32, v1);
    }
}

// The code number of a signed Exp-Golomb value.
inline uint32_t SeCodeNum(int32_t v)
{
    return v > 0 ? 2u * static_cast<uint32_t>(v) - 1 : 2u * static_cast<uint32_t>(-v);
}

inline void PutUe(BitWriter& bw, uint32_t v)
{
    PutUeWith([&bw](int length, uint32_t bits) { PutBits(bw, length, bits); }, v);
}

inline void PutSe(BitWriter& bw, int32_t v)
{
    PutUe(bw, SeCodeNum(v));
}

inline int Abs(int v)
{
    return v < 0 ? -v : v;
}

inline int Clip3(int lo, int hi, int v)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

inline uint8_t Clip255(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Length of the code PutSe writes for v: the unit of the motion search's vector costs.
inline int SeBits(int v)
{
    // 2 BitLength(|v|) + 1: 2 |v| + 1 is never zero and its highest bit is BitLength(|v|), so
    // the length comes from one bit scan without a test for zero.
    const uint32_t odd = 2u * static_cast<uint32_t>(Abs(v)) + 1u;
    return 2 * (__builtin_clz(odd) ^ 31) + 1;
}

// lambda x the bits of the vector difference (dx, dy) beyond the shortest code (that of a
// vector equal to its predictor), so a perfect prediction costs nothing and is not outbid by
// an intra mode's flat mode cost.
inline int VectorCost(int lambda, int dx, int dy)
{
    return lambda * (SeBits(dx) + SeBits(dy) - 2);
}

} // namespace h264enc
