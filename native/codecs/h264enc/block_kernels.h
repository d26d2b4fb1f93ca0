// 4x4 block kernels of the mode decisions and the residual coding, each in a plain C form and,
// on x86, an SSE2 form that gives the same results (the kernel tests compare them). The
// unsuffixed names pick the fastest form the build has.
#pragma once

#include <cstdint>

namespace h264enc {

// SAD of two 4x4 blocks.
int Sad4x4C(const uint8_t* a, int aStride, const uint8_t* b, int bStride);
// SAD of two 4x4 blocks and the sum of their signed differences a - b (the block's DC).
int SadSum4x4C(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int* sum);

#ifdef __SSE2__
int Sad4x4Sse2(const uint8_t* a, int aStride, const uint8_t* b, int bStride);
int SadSum4x4Sse2(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int* sum);
#define H264ENC_BLOCK_KERNEL(name) name##Sse2
#else
#define H264ENC_BLOCK_KERNEL(name) name##C
#endif

inline int Sad4x4(const uint8_t* a, int aStride, const uint8_t* b, int bStride)
{
    return H264ENC_BLOCK_KERNEL(Sad4x4)(a, aStride, b, bStride);
}

inline int SadSum4x4(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int* sum)
{
    return H264ENC_BLOCK_KERNEL(SadSum4x4)(a, aStride, b, bStride, sum);
}

#undef H264ENC_BLOCK_KERNEL

}  // namespace h264enc
