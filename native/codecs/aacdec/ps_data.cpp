// Parametric stereo data: ps_data() and the delta decoding of IID and ICC indices into one
// index set per parameter envelope, all brought to 20 stereo bands.
#include <cstring>

#include "native/codecs/aacdec/ps_internal.h"
#include "native/codecs/aacdec/sbr_frame.h"
#include "native/codecs/aacdec/sbr_tables.h"

namespace aacdec {

namespace {

const int32_t kBandsPerMode[3] = {10, 20, 34};
const int32_t kFixedEnvelopes[4] = {0, 1, 2, 4};

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void DeltaDecode(int32_t enable, int8_t* out, const int8_t* deltas, const int8_t* prev, int32_t timeDirection,
                 int32_t bands, int32_t stride, int32_t lo, int32_t hi)
{
    if (!enable) {
        std::memset(out, 0, 34);
        return;
    }
    if (timeDirection) {
        for (int32_t i = 0; i < bands; ++i) {
            out[i] = int8_t(Clamp(prev[i * stride] + deltas[i], lo, hi));
        }
    } else {
        out[0] = int8_t(Clamp(deltas[0], lo, hi));
        for (int32_t i = 1; i < bands; ++i) {
            out[i] = int8_t(Clamp(out[i - 1] + deltas[i], lo, hi));
        }
    }
    if (stride == 2) {
        for (int32_t i = 2 * bands - 1; i >= 0; --i) {
            out[i] = out[i / 2];
        }
    }
}

int32_t Div3(int32_t sum)
{
    return sum / 3;
}

} // namespace

void PsMap34To20(int8_t* b)
{
    int8_t r[20];
    r[0] = int8_t(Div3(2 * b[0] + b[1]));
    r[1] = int8_t(Div3(b[1] + 2 * b[2]));
    r[2] = int8_t(Div3(2 * b[3] + b[4]));
    r[3] = int8_t(Div3(b[4] + 2 * b[5]));
    r[4] = int8_t((b[6] + b[7]) / 2);
    r[5] = int8_t((b[8] + b[9]) / 2);
    r[6] = b[10];
    r[7] = b[11];
    r[8] = int8_t((b[12] + b[13]) / 2);
    r[9] = int8_t((b[14] + b[15]) / 2);
    r[10] = b[16];
    r[11] = b[17];
    r[12] = b[18];
    r[13] = b[19];
    r[14] = int8_t((b[20] + b[21]) / 2);
    r[15] = int8_t((b[22] + b[23]) / 2);
    r[16] = int8_t((b[24] + b[25]) / 2);
    r[17] = int8_t((b[26] + b[27]) / 2);
    r[18] = int8_t(((b[28] + b[29]) / 2 + (b[30] + b[31]) / 2) / 2);
    r[19] = int8_t((b[32] + b[33]) / 2);
    std::memcpy(b, r, 20);
}

int32_t PsParseData(PsState* ps, AACBitReader* reader, int32_t bitsAvailable)
{
    int32_t start = AACBitReaderBitsUsed(reader);
    if (AACBitReaderReadBit(reader)) {
        int32_t iidMode = ps->iidMode + 3 * ps->iidFine;
        int32_t iccMode = ps->iccMode;
        ps->enableIid = int32_t(AACBitReaderReadBit(reader));
        if (ps->enableIid) {
            iidMode = int32_t(AACBitReaderRead(reader, 3));
        }
        ps->enableIcc = int32_t(AACBitReaderReadBit(reader));
        if (ps->enableIcc) {
            iccMode = int32_t(AACBitReaderRead(reader, 3));
        }
        ps->enableExt = int32_t(AACBitReaderReadBit(reader));
        if (iidMode > 5 || iccMode > 5) {
            // Reserved modes: no band count exists for them. The data is skipped, and the
            // stream's PS data stays unused until a header with valid modes arrives.
            ps->dataPresent = 0;
            ps->headerSeen = 0;
            int32_t left = bitsAvailable - (AACBitReaderBitsUsed(reader) - start);
            while (left > 0) {
                int32_t n = left < 8 ? left : 8;
                AACBitReaderSkip(reader, n);
                left -= n;
            }
            return bitsAvailable;
        }
        ps->iidFine = iidMode >= 3 ? 1 : 0;
        ps->iidMode = iidMode % 3;
        ps->iccMode = iccMode % 3;
        ps->headerSeen = 1;
    }
    ps->frameClass = int32_t(AACBitReaderReadBit(reader));
    int32_t envIdx = int32_t(AACBitReaderRead(reader, 2));
    if (ps->frameClass) {
        ps->numEnv = envIdx + 1;
        for (int32_t e = 1; e <= ps->numEnv; ++e) {
            ps->border[e] = int32_t(AACBitReaderRead(reader, 5)) + 1;
        }
    } else {
        ps->numEnv = kFixedEnvelopes[envIdx];
    }
    if (ps->enableIid) {
        int32_t bands = kBandsPerMode[ps->iidMode];
        for (int32_t e = 0; e < ps->numEnv; ++e) {
            ps->iidDt[e] = int32_t(AACBitReaderReadBit(reader));
            const uint16_t* tree = ps->iidFine ? (ps->iidDt[e] ? kPsHuff_iid_fine_dt : kPsHuff_iid_fine_df)
                                               : (ps->iidDt[e] ? kPsHuff_iid_coarse_dt : kPsHuff_iid_coarse_df);
            for (int32_t b = 0; b < bands; ++b) {
                ps->iidDelta[e][b] = int8_t(SbrHuffDecode(tree, reader));
            }
        }
    }
    if (ps->enableIcc) {
        int32_t bands = kBandsPerMode[ps->iccMode];
        for (int32_t e = 0; e < ps->numEnv; ++e) {
            ps->iccDt[e] = int32_t(AACBitReaderReadBit(reader));
            const uint16_t* tree = ps->iccDt[e] ? kPsHuff_icc_dt : kPsHuff_icc_df;
            for (int32_t b = 0; b < bands; ++b) {
                ps->iccDelta[e][b] = int8_t(SbrHuffDecode(tree, reader));
            }
        }
    }
    if (ps->enableExt) {
        int32_t count = int32_t(AACBitReaderRead(reader, 4));
        if (count == 15) {
            count += int32_t(AACBitReaderRead(reader, 8));
        }
        for (int32_t i = 0; i < count; ++i) {
            AACBitReaderSkip(reader, 8);
        }
    }
    ps->dataPresent = ps->headerSeen;
    return AACBitReaderBitsUsed(reader) - start;
}

void PsDecodeParameters(PsState* ps)
{
    if (ps->dataPresent) {
        int32_t iidLimit = ps->iidFine ? 15 : 7;
        for (int32_t e = 0; e < ps->numEnv; ++e) {
            const int8_t* refIid = e == 0 ? ps->prevIid : ps->envIid[e - 1];
            const int8_t* refIcc = e == 0 ? ps->prevIcc : ps->envIcc[e - 1];
            int32_t iidStride = ps->iidMode == 0 ? 2 : 1;
            int32_t iccStride = ps->iccMode == 0 ? 2 : 1;
            DeltaDecode(ps->enableIid, ps->envIid[e], ps->iidDelta[e], refIid, ps->iidDt[e], kBandsPerMode[ps->iidMode],
                        iidStride, -iidLimit, iidLimit);
            DeltaDecode(ps->enableIcc, ps->envIcc[e], ps->iccDelta[e], refIcc, ps->iccDt[e], kBandsPerMode[ps->iccMode],
                        iccStride, 0, 7);
        }
    } else {
        ps->numEnv = 0;
    }
    if (ps->numEnv == 0) {
        ps->numEnv = 1;
        ps->frameClass = 0;
        if (ps->enableIid && ps->headerSeen) {
            std::memcpy(ps->envIid[0], ps->prevIid, 34);
        } else {
            std::memset(ps->envIid[0], 0, 34);
        }
        if (ps->enableIcc && ps->headerSeen) {
            std::memcpy(ps->envIcc[0], ps->prevIcc, 34);
        } else {
            std::memset(ps->envIcc[0], 0, 34);
        }
    }
    std::memcpy(ps->prevIid, ps->envIid[ps->numEnv - 1], 34);
    std::memcpy(ps->prevIcc, ps->envIcc[ps->numEnv - 1], 34);
    ps->dataPresent = 0;
    if (ps->frameClass) {
        ps->border[0] = 0;
        if (ps->border[ps->numEnv] < 32) {
            std::memcpy(ps->envIid[ps->numEnv], ps->envIid[ps->numEnv - 1], 34);
            std::memcpy(ps->envIcc[ps->numEnv], ps->envIcc[ps->numEnv - 1], 34);
            ++ps->numEnv;
            ps->border[ps->numEnv] = 32;
        }
        for (int32_t e = 1; e < ps->numEnv; ++e) {
            if (ps->border[e] > 32 - (ps->numEnv - e)) {
                ps->border[e] = 32 - (ps->numEnv - e);
            } else if (ps->border[e] < ps->border[e - 1] + 1) {
                ps->border[e] = ps->border[e - 1] + 1;
            }
        }
        ps->border[ps->numEnv] = 32;
    } else {
        for (int32_t e = 0; e < ps->numEnv; ++e) {
            ps->border[e] = 32 * e / ps->numEnv;
        }
        ps->border[ps->numEnv] = 32;
    }
    for (int32_t e = 0; e < ps->numEnv; ++e) {
        if (ps->iidMode == 2) {
            PsMap34To20(ps->envIid[e]);
        }
        if (ps->iccMode == 2) {
            PsMap34To20(ps->envIcc[e]);
        }
    }
}

} // namespace aacdec
