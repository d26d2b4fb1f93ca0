// QMF banks of the SBR stage: the 32-band analysis of the core output into the QMF work matrix,
// the 64-band (or, at the core rate, 32-band) synthesis back to 16-bit PCM, and the short
// complex DFT kernels both reduce their modulation to. Complex (high-quality) and real
// (low-power) paths; every value is a 32-bit mantissa under the SbrScaleInfo exponents.
#pragma once

#include <cstdint>

#include "native/codecs/aacdec/sbr_internal.h"

namespace aacdec {

struct PsState;

// ---- Transform kernels ------------------------------------------------------------------------

// Forward complex DFT in place, natural order, no scaling, saturating sums; Q15 twiddles whose
// products keep bits 47..16 of the exact two-product sum, doubled with saturation.
// Contiguous layout: sample k in words 2k (re) and 2k + 1 (im).
void QmfFft16(int32_t* buffer);
// size 32 (scratch: 64 words) or 16; any other size leaves the buffer alone.
void QmfFftContiguous(int32_t size, int32_t* buffer, int32_t* scratch);
// Interleaved layout: sample k in words 4k (re) and 4k + 2 (im); the odd words belong to a
// second sequence and are never touched. size 32 or 16 (scratch: 2 * size words).
void QmfFftInterleaved(int32_t size, int32_t* buffer, int32_t* scratch);

// Complex DCT-IV of n = 32 or 64 interleaved (re, im) values in place:
//   re'[k] = sum re[j] cos(pi/n (j + 1/2)(k + 1/2)),  im'[k] = sum im[j] sin(pi/n (j + 1/2)(k + 1/2)),
// through two n/2-point DFTs. scratch: unused (the DFTs work on the stack).
void SbrQmfDct4(int32_t* data, int32_t n, int32_t* scratch);
// The real synthesis transform of n = 32 or 64 real values x[k] into the 2n values
//   v[j] = 128 sum x[k] cos(pi/2n (2k + 1)(j - n/2)),  j = 0..2n-1,
// a DCT-II through one n/2-point DFT. data: n values in, 2n values out. scratch: unused.
void SbrQmfDctReal(int32_t* data, int32_t n, int32_t* scratch);

// ---- Analysis ---------------------------------------------------------------------------------

struct SbrQmfAnalysis {
    int16_t bandsComputed; // kx: the complex rotation and the OR cover bands 0..bandsComputed-1
    const int16_t* window; // 320 Q15 taps, oldest sample first
    int32_t* scratch;      // 64 words of the shared work area
    const int16_t* rotCos; // 32 entries: cos((6k + 3) pi / 256)
    const int16_t* rotSin; // sin((6k + 3) pi / 256)
};

// 32 bands and slots, kx bands computed (the driver narrows bandsComputed to each frame's kx);
// reset computes all 32 again.
void SbrQmfAnalysisInit(SbrQmfAnalysis* analysis, int32_t* scratch, int32_t kx);
void SbrQmfAnalysisReset(SbrQmfAnalysis* analysis);

// Splits the 1024 samples of pcmFrame (preceded in memory by 288 samples of history) into 32
// slots written from matrixSlot6 on (64 words per slot when real, else 128; bands 32..63
// cleared), copies the last 288 samples in front of the frame for the next call, and returns
// the OR of the output magnitudes (complex: bands firstBand..bandsComputed-1 only).
// Output exponent: -8 (complex) or -10 (real).
int32_t SbrQmfAnalyse(int16_t* pcmFrame, int32_t* matrixSlot6, SbrQmfAnalysis* analysis, int32_t real);

// ---- Synthesis --------------------------------------------------------------------------------

constexpr int kSbrSynthBufferValues = 2432; // 4864 bytes per channel

struct SbrQmfSynthesis {
    int16_t bands;     // N: 64, or 32 at the core rate
    int16_t lowBands;  // kx: bands below it use the low-band exponents
    int16_t highLimit; // k2: bands from it up are silent
    int16_t slotPos;   // p: the slot's V values go to buffer[20N - 2N + 2N p]
    int32_t* scratch;  // 64 words of the shared work area
    int16_t* buffer;   // kSbrSynthBufferValues, V in reverse time order
};

// Sets up a bank of 64 or 32 bands over buffer (kSbrSynthBufferValues, cleared here); low band
// count 0 and upper limit N; scale->synthExp = -6.
void SbrQmfSynthesisInit(SbrQmfSynthesis* synthesis, int32_t bands, int16_t* buffer, int32_t* scratch,
                         SbrScaleInfo* scale);
// Clears the buffer and slot position, low band count 0, upper limit N, synthExp = -6.
void SbrQmfSynthesisReset(SbrQmfSynthesis* synthesis, SbrScaleInfo* scale);

// Modes of the per-frame synthesis.
constexpr int32_t kSbrSynthComplex = 0;
constexpr int32_t kSbrSynthReal = 1;
constexpr int32_t kSbrSynthStereo = 2; // complex with parametric stereo

// Synthesises matrix slots 0..31 into 32 * N samples of pcmFrame. Modes 0 and 1 take bands
// below kx at prevLowExp (slots 0..5) or lowExp and the rest at highExp; mode 2 runs
// parametric stereo per slot (the left channel is synthesised here, the right one stays in the
// matrix slot) and takes every band at outExp.
void SbrSynthesizeFrame64(int32_t* matrix, SbrScaleInfo* scale, int16_t* pcmFrame, SbrQmfSynthesis* synthesis,
                          PsState* ps, int32_t mode);
void SbrSynthesizeFrame32(int32_t* matrix, SbrScaleInfo* scale, int16_t* pcmFrame, SbrQmfSynthesis* synthesis,
                          PsState* ps, int32_t mode);

} // namespace aacdec
