// AVX2 forms of the busiest kernels of the search and its refinement, the mode decisions, the
// quantiser and the residual pruning. They run when the CPU has AVX2 and give the same results
// as the plain C forms (the kernel tests compare them); the SSE2 forms stay for other CPUs.
#pragma once

#include <atomic>
#include <cstdint>

namespace h264enc {

struct VisitTable;
struct Edge4x4;
struct BlockQuant;

extern std::atomic<bool> gAvx2Kernels;

inline bool UseAvx2()
{
    return gAvx2Kernels.load(std::memory_order_relaxed);
}

// Turns the AVX2 forms off, or back on where the CPU has AVX2 (the tests code streams both
// ways). Returns whether they are on.
bool SetAvx2Kernels(bool on);

// Whether the macroblock layer's writer runs in its form built for BMI1, BMI2 and LZCNT (shifts
// by a register count without the flags, leading zero counts): with the AVX2 forms on and a CPU
// that has the three. The same source either way, so the same bits.
bool UseBmiWriter();

#ifdef __SSE2__
void CheckerQuadrantsAvx2(const uint8_t* src, const uint8_t* ref, int stride, int quad[4]);
// The source's side of CheckerQuadrantsAvx2 for a search that weighs many references against
// one source: its checkerboard pixels packed once (128 bytes, 32-byte aligned), then the SADs
// from them.
void CheckerPackAvx2(const uint8_t* src, uint8_t* packed);
// CheckerVisitsC from the packed source: its four registers loaded once for all the visits.
void CheckerVisitsPackedAvx2(const uint8_t* packed, const uint8_t* ref, int stride, VisitTable& t, int first, int n,
                             int* sums);
// RefineHalfC for 16-byte rows (h even) but for the diagonals: axes[k] = half[k] for the four
// axis positions.
int RefineAxes16Avx2(const uint8_t* src, const uint8_t* ref, int stride, int h, uint8_t* d, int axes[4]);
// RefineHalfC for 8-byte rows (h even).
int RefineHalf8Avx2(const uint8_t* src, const uint8_t* ref, int stride, int h, uint8_t* d, int half[8]);
// HalfSadPairC for 16-byte rows.
void HalfSadPairAvx2(const uint8_t* d, int h, const uint8_t* const a[2], const uint8_t* const b[2], int stride,
                     int sad[2]);
// HalfSadC for 16-byte rows (h even), two rows a register.
int HalfSad16Avx2(const uint8_t* d, int h, const uint8_t* a, const uint8_t* b, int stride);
int DoubledDifferenceAvx2(const uint8_t* src, const uint8_t* ref, int stride, int w, int h, uint8_t* d);
int CheapestVisitAvx2(const VisitTable& t, int count, int quadMask, int px, int py, int lambda, int* cost);
void QuadrantFloorsAvx2(const VisitTable& t, int count, int floors[8]);
int ActivityAvx2(const uint8_t* src);
void ResidualSums4x4Grid16Avx2(const uint8_t* src, const uint8_t* pred, int predStride, int32_t sum[16]);
int QuantiseBlockAvx2(int16_t* coef, int16_t* levels, int qp6, int32_t offset, const uint16_t* mf, const uint8_t* v);
void InverseTransformAdd4x4Avx2(const int16_t* coef, uint8_t* dst, int dstStride);
// InverseTransformAddBlocksC.
void InverseTransformAddBlocksAvx2(uint32_t blocks, const int16_t (*coef)[16], uint8_t* dst, int dstStride,
                                   const uint16_t* offsets);
// LumaDcLevelsC: the columns' transform between the rows' registers, the rows' within them.
void LumaDcLevelsAvx2(const int32_t dc[16], int mf, int32_t offset, int qbits, int16_t levels[16]);
// InverseLumaDcC: the columns' transform between the rows' registers, the rows' within them.
uint32_t InverseLumaDcAvx2(const int16_t levels[16], int qp, int32_t dcOut[16]);
// QuantiseChromaDcC and DequantiseChromaDcC, both components in one register.
uint32_t QuantiseChromaDcAvx2(const int32_t dc[8], int mf, int32_t offset, int qbits, int16_t levels[8]);
void DequantiseChromaDcAvx2(const int16_t levels[8], int32_t scale, int shift, int32_t values[8]);
void ForwardTransform4x4Avx2(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int16_t* coef);
// ForwardTransform4x4 then QuantiseBlock, the coefficients kept in registers between them.
int TransformQuantise4x4Avx2(const uint8_t* src, int srcStride, const uint8_t* pred, int predStride, int16_t* coef,
                             int16_t* levels, int qp6, int32_t offset, const uint16_t* mf, const uint8_t* v);
// Predict4x4C and Approximate4x4C as byte shuffles of the edge and of its pair averages and
// three-tap filters; the second gives the SAD of the stand-in against a 4x4 block of `src`
// (rows 16 bytes apart) instead of the prediction.
// Gradient4x4C as weighted sums of the block's sixteen halved pixels, both in one register.
void Gradient4x4Avx2(const uint8_t* src, int* gx, int* gy);
// CheckerSadLeft16C: a row pair's prediction is one 16-bit word of the left column repeated.
int CheckerSadLeft16Avx2(const uint8_t* src, const uint8_t* left, int leftStride);
void Predict4x4Avx2(int mode, const Edge4x4& e, uint8_t* out);
int Approximate4x4SadAvx2(int mode, const Edge4x4& e, const uint8_t* src);
// PredictCode4x4C; needs POPCNT as well.
int PredictCode4x4Avx2(int mode, const Edge4x4& e, const uint8_t* src, uint8_t* rec, int16_t* levels,
                       const BlockQuant& q);
// TransformQuantiseBlocksC; needs POPCNT as well.
uint32_t TransformQuantiseBlocksAvx2(uint32_t blocks, const uint8_t* src, int srcStride, const uint16_t* srcOffsets,
                                     const uint8_t* pred, int predStride, const uint16_t* predOffsets,
                                     int16_t (*coef)[16], int16_t (*levels)[16], uint8_t* counts, bool acOnly, int qp6,
                                     int32_t offset, const uint16_t* mf, const uint8_t* v);
// Sad4x4Mask16C and ChromaSadSumsC.
uint32_t Sad4x4Mask16Avx2(const uint8_t* src, const uint8_t* pred, int predStride, int threshold);
uint32_t ChromaSadSumsAvx2(const uint8_t* src, const uint8_t* predCb, const uint8_t* predCr, int predStride,
                           int threshold, int32_t dc[8], int32_t* bound);
#endif

} // namespace h264enc
