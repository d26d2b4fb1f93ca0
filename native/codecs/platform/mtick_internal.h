// Shared by the two millisecond ticks (MTimeGetTick and CMTimeGetTick), which keep separate bases.
#pragma once

#include <atomic>
#include <cstdint>

struct MTickBase {
    static constexpr int64_t kUnset = INT64_MIN;
    std::atomic<int64_t> packed{kUnset}; // base time of day in microseconds, or kUnset
};

// Milliseconds since the base; the first call sets the base and returns 0.
int64_t MTickBaseElapsed(MTickBase* base);
void MTickBaseForget(MTickBase* base);
// Forgets CMTimeGetTick's base (defined beside it).
void MTickForgetClassBase();
