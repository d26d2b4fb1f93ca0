// SBR HF generation: patches of low bands copied upwards, the per-band predictors and the
// chirp factors.
#pragma once

#include <cstdint>

#include "native/codecs/aacdec/sbr_internal.h"

namespace aacdec {

struct SbrPatch {
    int16_t sourceStart, sourceEnd, targetStart, shift, numBands;
};
struct SbrPatchSet {
    int32_t numPatches;
    int32_t minSource;
    int32_t maxSourceEnd;
    SbrPatch patches[6];
};

int32_t SbrBuildPatches(SbrPatchSet* set, const SbrFreqTables* tables, uint32_t outRate);

}  // namespace aacdec
