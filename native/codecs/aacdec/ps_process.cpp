// Parametric stereo processing (being rebuilt on the block exponents; stubs for now).
#include <cstring>

#include "native/codecs/aacdec/ps_internal.h"

namespace aacdec {

int32_t PsInit(PsState* ps, void* workBuffer, int32_t keep) {
    (void)workBuffer;
    (void)keep;
    std::memset(ps, 0, sizeof(PsState));
    return 0;
}
void PsFree(PsState* ps) { ps->block = nullptr; }
void PsRescaleDelays(PsState* ps, SbrScaleInfo* scale) { (void)ps; (void)scale; }
void PsUpdateMixing(PsState* ps, int32_t e, int32_t N) { (void)ps; (void)e; (void)N; }
void PsProcessSlot(PsState* ps, int32_t* slot, int32_t* outSlot, const SbrScaleInfo* scale,
                   int32_t j, int32_t kx) {
    (void)ps; (void)slot; (void)outSlot; (void)scale; (void)j; (void)kx;
}
int32_t PsSinCos(int32_t theta) { (void)theta; return 0; }
void PsTransientEnergies(const int32_t* hybrid, const int32_t* slot, int32_t N, int32_t* powers) {
    (void)hybrid; (void)slot; (void)N; std::memset(powers, 0, 20 * sizeof(int32_t));
}
void PsHybridAnalysis(const int32_t* slotSamples, int32_t* hybridOut, PsHybridState* state,
                      int32_t shift) {
    (void)slotSamples; (void)hybridOut; (void)state; (void)shift;
}
void PsHybridSynthesis(const int32_t* hybrid, int32_t* qmfOut) { (void)hybrid; (void)qmfOut; }
int32_t SbrHeadroom32(const int32_t* v, int32_t n) { (void)v; (void)n; return 0; }
int32_t SbrHeadroom16(const int16_t* v, int32_t n) { (void)v; (void)n; return 0; }
void SbrShiftBlock32(int32_t* v, int32_t n, int32_t s) { (void)v; (void)n; (void)s; }
void SbrShiftBlock16(int16_t* v, int32_t n, int32_t s) { (void)v; (void)n; (void)s; }

}  // namespace aacdec
