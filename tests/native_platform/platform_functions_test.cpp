// Flat platform functions: tick arithmetic, handle codes, the event's kept signal, fixed pools,
// the failing-allocator hook and memory/file streams.
#include "native/codecs/platform/mcpu.h"
#include "native/codecs/platform/mplatform.h"

#include "tests/native_platform/fake_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

TEST(MTimeGetTick, RoundsToNearestMillisecondFromTheFirstCall)
{
    struct Case {
        int64_t baseSec, baseUs, nowSec, nowUs;
        int32_t expected;
    };
    const Case cases[] = {
        {10, 0, 10, 499, 0},
        {10, 0, 10, 500, 1},
        {10, 0, 11, 500000, 1500},
        // 1000 + (-999000 + 500) / 1000, truncated toward zero.
        {10, 999000, 11, 0, 2},
    };
    for (const Case& c : cases) {
        FakeTime time(c.baseSec, c.baseUs);
        time.Install();
        EXPECT_EQ(MTimeGetTick(), 0);
        time.Set(c.nowSec, c.nowUs);
        EXPECT_EQ(MTimeGetTick(), c.expected) << c.baseSec << "." << c.baseUs;
    }
}

TEST(MMutexAndEvent, NullHandlesGiveTwo)
{
    EXPECT_EQ(MMutexLock(nullptr), 2);
    EXPECT_EQ(MMutexUnlock(nullptr), 2);
    EXPECT_EQ(MEventSignal(nullptr), 2);
    EXPECT_EQ(MEventWait(nullptr, -1), 2);
    EXPECT_EQ(MMutexDestroy(nullptr), 0);
    EXPECT_EQ(MEventDestroy(nullptr), 0);
    EXPECT_EQ(MThreadJoin(nullptr), 0);
    EXPECT_EQ(MThreadCreate(nullptr, nullptr), nullptr);
}

TEST(MEvent, FiniteTimeoutReturnsAtOnceAndSignalIsKeptUntilWaited)
{
    MEvent* event = MEventCreate();
    ASSERT_NE(event, nullptr);
    ASSERT_EQ(MEventSignal(event), 0);
    EXPECT_EQ(MEventWait(event, 1), 1);
    EXPECT_EQ(MEventWait(event, 0), 1);
    // The signal came before anybody waited; it is still there for the blocking wait.
    EXPECT_EQ(MEventWait(event, -1), 0);
    EXPECT_EQ(MEventReset(event), 0);
    MEventDestroy(event);
}

TEST(MEvent, WakesAThreadWaitingBeforeTheSignal)
{
    MEvent* event = MEventCreate();
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = MEventWait(event, -1); });
    MEventSignal(event);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    MEventDestroy(event);
}

TEST(MThread, RunsTheFunctionUntilJoined)
{
    struct Arg {
        int value = 0;
    } arg;
    MThreadHandle thread = MThreadCreate(
        [](void* p) -> int32_t {
            static_cast<Arg*>(p)->value = 42;
            return 0;
        },
        &arg);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(MThreadJoin(thread), 0);
    EXPECT_EQ(arg.value, 42);
}

// ---- Fixed pool ---------------------------------------------------------------------------

// Lays out a pool of `payload` bytes: one free header and the end mark.
std::vector<uint8_t> MakePool(int32_t payload)
{
    std::vector<uint8_t> pool(payload + 2 * sizeof(MMemPoolHeader));
    MMemPoolHeader free{payload, 0};
    MMemPoolHeader end{-1, 0};
    std::memcpy(pool.data(), &free, sizeof free);
    std::memcpy(pool.data() + sizeof free + payload, &end, sizeof end);
    return pool;
}

MMemPoolHeader HeaderBefore(const void* block)
{
    MMemPoolHeader h;
    std::memcpy(&h, static_cast<const uint8_t*>(block) - sizeof h, sizeof h);
    return h;
}

TEST(MMemPool, RoundsRequestsAndSplitsOnlyWithRoomForA32ByteRemainder)
{
    struct Case {
        int32_t freeSize, request, allocated; // allocated: payload size the block gets
        bool split;
    };
    const Case cases[] = {
        {48, 5, 8, true}, // 5 -> 8, remainder 48 - 8 - 8 = 32
        {48, 8, 8, true},
        {48, 12, 48, false}, // remainder 28 stays inside
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pool = MakePool(c.freeSize);
        void* block = MMemAlloc(pool.data(), c.request);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block, pool.data() + sizeof(MMemPoolHeader));
        MMemPoolHeader h = HeaderBefore(block);
        EXPECT_EQ(h.size, c.allocated);
        EXPECT_EQ(h.inUse, 1);
        if (c.split) {
            MMemPoolHeader rest;
            std::memcpy(&rest, static_cast<uint8_t*>(block) + c.allocated, sizeof rest);
            EXPECT_EQ(rest.size, c.freeSize - c.allocated - 8);
            EXPECT_EQ(rest.inUse, 0);
        }
    }
    std::vector<uint8_t> pool = MakePool(48);
    EXPECT_EQ(MMemPoolAlloc(pool.data(), 0), nullptr);
    EXPECT_EQ(MMemPoolAlloc(nullptr, 8), nullptr);
    EXPECT_EQ(MMemPoolAlloc(pool.data(), 52), nullptr);
}

TEST(MMemPool, FreeingNeighboursInEitherOrderMergesThem)
{
    for (bool firstThenSecond : {true, false}) {
        std::vector<uint8_t> pool = MakePool(200);
        void* a = MMemAlloc(pool.data(), 40);
        void* b = MMemAlloc(pool.data(), 40);
        void* c = MMemAlloc(pool.data(), 40); // keeps b's right neighbour in use
        ASSERT_TRUE(a && b && c);
        MMemFree(pool.data(), firstThenSecond ? a : b);
        MMemFree(pool.data(), firstThenSecond ? b : a);
        MMemPoolHeader merged = HeaderBefore(a);
        EXPECT_EQ(merged.inUse, 0);
        EXPECT_EQ(merged.size, 40 + 40 + 8);
        // The merged block serves a request of the combined size at the same place.
        EXPECT_EQ(MMemAlloc(pool.data(), 88), a);
        // Freeing everything gives one block covering the whole pool again.
        MMemFree(pool.data(), a);
        MMemFree(pool.data(), c);
        EXPECT_EQ(HeaderBefore(a).size, 200);
    }
}

TEST(MMemPool, IgnoresBlocksItDoesNotHold)
{
    std::vector<uint8_t> pool = MakePool(64);
    void* a = MMemAlloc(pool.data(), 8);
    int outside = 0;
    MMemPoolFree(pool.data(), &outside);
    MMemPoolFree(pool.data(), nullptr);
    EXPECT_EQ(HeaderBefore(a).inUse, 1);
}

// ---- Failing allocator hook ---------------------------------------------------------------

TEST(MMemFailHook, RefusesHeapAllocationsWhileInstalled)
{
    int calls = 0;
    MMemSetFailHook(
        [](void* user, int32_t) {
            ++*static_cast<int*>(user);
            return 1;
        },
        &calls);
    EXPECT_EQ(MMemAlloc(nullptr, 16), nullptr);
    EXPECT_EQ(MMemHeapAlloc(nullptr, 16), nullptr);
    EXPECT_EQ(MMemCalloc(nullptr, 2, 16), nullptr);
    EXPECT_EQ(MMutexCreate(), nullptr);
    EXPECT_EQ(MEventCreate(), nullptr);
    EXPECT_EQ(MStreamOpenMem(nullptr, 10), nullptr);
    EXPECT_GE(calls, 6);
    MMemSetFailHook(nullptr, nullptr);
    void* p = MMemAlloc(nullptr, 16);
    EXPECT_NE(p, nullptr);
    MMemFree(nullptr, p);
}

// ---- Streams ------------------------------------------------------------------------------

TEST(MMemStream, ReadsAndSeeksOverACallersBuffer)
{
    const uint8_t bytes[4] = {1, 2, 3, 4};
    MStream* s = MStreamOpenMem(bytes, 4);
    ASSERT_NE(s, nullptr);
    uint8_t out[10] = {};
    EXPECT_EQ(MStreamRead(s, out, 10), 4);
    EXPECT_EQ(0, std::memcmp(out, bytes, 4));
    EXPECT_EQ(MStreamRead(s, out, 10), 0);
    EXPECT_EQ(MStreamRead(s, out, -1), 0);

    EXPECT_EQ(MMemStreamSeek(s, 1, -1), 0);
    EXPECT_EQ(MStreamTell(s), 3);
    EXPECT_EQ(MMemStreamSeek(s, 3, 0), 1); // unknown origin: nothing moves
    EXPECT_EQ(MStreamTell(s), 3);
    EXPECT_EQ(MStreamSeek(s, 0, 100), 0); // past the end lands at the end
    EXPECT_EQ(MStreamTell(s), 4);
    EXPECT_EQ(MStreamSeek(s, 2, -3), 0); // from the current position
    EXPECT_EQ(MStreamTell(s), 1);
    EXPECT_EQ(MStreamSeek(s, 0, -5), 0); // before the start lands at the start
    EXPECT_EQ(MStreamTell(s), 0);
    EXPECT_EQ(MStreamRead(s, out, 2), 2);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(MStreamClose(s), 1);
}

TEST(MMemStream, OwnedChainTakesTheGivenLengthOr16384)
{
    struct Case {
        int32_t asked, block;
    };
    const Case cases[] = {{0, 16384}, {100000, 16384}, {1, 1}, {16383, 16383}, {16384, 16384}, {-3, 16384}};
    for (const Case& c : cases) {
        MStream* s = MStreamOpenMem(nullptr, c.asked);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, MSTREAM_KIND_MEMORY);
        EXPECT_NE(s->chain, nullptr);
        EXPECT_EQ(s->totalLength, c.block) << c.asked;
        EXPECT_EQ(s->blockLength, c.block);
        std::vector<uint8_t> out(c.block + 10, 0xAA);
        EXPECT_EQ(MStreamRead(s, out.data(), c.block + 10), c.block);
        EXPECT_EQ(out[0], 0); // an owned block starts zeroed
        EXPECT_EQ(MStreamTell(s), c.block);
        EXPECT_EQ(MStreamSeek(s, 1, -1), 0);
        EXPECT_EQ(MStreamTell(s), c.block - 1);
        EXPECT_EQ(MStreamRead(s, out.data(), 5), 1);
        EXPECT_EQ(MStreamClose(s), 1);
    }
}

TEST(MFileStream, ReadsSeeksAndTellsThroughTheBufferedFile)
{
    char path[] = "/tmp/mstream_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "0123456789";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    MStream* s = MStreamOpenFile(path);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, MSTREAM_KIND_FILE);
    EXPECT_EQ(s->totalLength, 10);
    char out[4] = {};
    EXPECT_EQ(MStreamRead(s, out, 3), 3);
    EXPECT_EQ(std::string(out, 3), "012");
    EXPECT_EQ(MStreamSeek(s, 1, -2), 0); // origin 1 is the end
    EXPECT_EQ(MStreamTell(s), 8);
    EXPECT_EQ(MStreamSeek(s, 2, -8), 0); // origin 2 is the current position
    EXPECT_EQ(MStreamTell(s), 0);
    EXPECT_EQ(MStreamClose(s), 1);
    std::remove(path);
    EXPECT_EQ(MStreamOpenFile("/nonexistent/dir/file"), nullptr);
}

TEST(MStream, UnknownKindReadsNothingAndIsNotClosed)
{
    MStream s{};
    s.kind = 7;
    char out[4];
    EXPECT_EQ(MStreamRead(&s, out, 4), 0);
    EXPECT_EQ(MStreamSeek(&s, 0, 1), 0);
    EXPECT_EQ(MStreamTell(&s), 0);
    EXPECT_EQ(MStreamClose(&s), 0);
}

#if defined(__x86_64__) || defined(__i386__)
// LZCNT's encoding is BSR's with a REP prefix: a CPU without LZCNT runs it as BSR, which gives the
// index of the highest set bit (0 for 1) where LZCNT counts the leading zeros (31 for 1). Running it
// answers independently of both CPUID and the kernel's flags list, which omits "abm" on some hosts.
bool LzcntRuns()
{
    unsigned in = 1, out = 0;
    __asm__ volatile("lzcntl %1, %0" : "=r"(out) : "r"(in) : "cc");
    return out == 31;
}
#else
bool LzcntRuns()
{
    return false;
}
#endif

// The codecs pick their vector kernels by these answers; the kernel would fault on a CPU
// without the feature, and a missed feature costs the fast path. The kernel's own flags list is
// the independent word, but for LZCNT, which it does not always list: that one runs.
TEST(MCpuHas, AgreesWithTheKernelsCpuFlags)
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, flags;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) == 0) {
            flags = " " + line.substr(line.find(':') + 1) + " ";
            break;
        }
    }
    if (flags.empty()) {
        GTEST_SKIP() << "no CPU flags in /proc/cpuinfo";
    }
    const bool ssse3 = flags.find(" ssse3 ") != std::string::npos;
    const bool avx2 = flags.find(" avx2 ") != std::string::npos;
    const bool bmiLzcnt =
        flags.find(" bmi1 ") != std::string::npos && flags.find(" bmi2 ") != std::string::npos && LzcntRuns();
    EXPECT_EQ(MCpuHas(kMCpuSsse3), ssse3);
    EXPECT_EQ(MCpuHas(kMCpuAvx2), avx2);
    EXPECT_EQ(MCpuHas(kMCpuBmiLzcnt), bmiLzcnt);
    EXPECT_EQ(MCpuHas(kMCpuSsse3 | kMCpuAvx2), ssse3 && avx2);
    EXPECT_TRUE(MCpuHas(0));
}

} // namespace
