// Heap and fixed-pool memory, and the memory fill/copy/compare functions.
#include "native/codecs/platform/mplatform.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// The hook and its argument are separate atomics, so the order in which they are written and read
// matters.
struct FailHookSlot {
    std::atomic<MMemFailHook> hook{nullptr};
    std::atomic<void*> user{nullptr};
};
FailHookSlot g_failHook;

bool AllocationRefused(int32_t size)
{
    MMemFailHook hook = g_failHook.hook.load(std::memory_order_acquire);
    // A negative size is refused before the hook is asked; cast to size_t it would become a huge
    // request. Zero is passed on to the allocator.
    return size < 0 || (hook && hook(g_failHook.user.load(std::memory_order_relaxed), size) != 0);
}

constexpr int32_t kHeaderSize = static_cast<int32_t>(sizeof(MMemPoolHeader));
constexpr int32_t kEndMark = -1;
// Smallest payload worth splitting off; a smaller rest stays with the allocated block.
constexpr int32_t kMinSplitRemainder = 32;

// Pool headers may sit at any 4-byte offset of the caller's block; read and write them as bytes.
MMemPoolHeader ReadHeader(const uint8_t* at)
{
    MMemPoolHeader h;
    std::memcpy(&h, at, sizeof h);
    return h;
}

void WriteHeader(uint8_t* at, MMemPoolHeader h)
{
    std::memcpy(at, &h, sizeof h);
}

} // namespace

void MMemSetFailHook(MMemFailHook hook, void* user)
{
    // The argument is stored first and the hook released after it, so an allocation that loads the
    // new hook with acquire also sees its argument.
    g_failHook.user.store(user, std::memory_order_relaxed);
    g_failHook.hook.store(hook, std::memory_order_release);
}

void* MMemAlloc(void* pool, int32_t size)
{
    if (pool) {
        return MMemPoolAlloc(pool, size);
    }
    return MMemHeapAlloc(nullptr, size);
}

void MMemFree(void* pool, void* block)
{
    if (pool) {
        MMemPoolFree(pool, block);
        return;
    }
    std::free(block);
}

void* MMemCalloc(void* context, int32_t count, int32_t size)
{
    // The hook is told the size of one element, not the total: 10 elements of 8 bytes are reported
    // as 8.
    if (count < 0 || AllocationRefused(size)) {
        return nullptr;
    }
    return std::calloc(static_cast<size_t>(count), static_cast<size_t>(size));
}

// On a NULL result for a refused or failed request the old block is untouched and still belongs to
// the caller.
void* MMemRealloc(void* context, void* block, int32_t size)
{
    if (AllocationRefused(size)) {
        return nullptr;
    }
    return std::realloc(block, static_cast<size_t>(size));
}

void* MMemHeapAlloc(void* context, int32_t size)
{
    if (AllocationRefused(size)) {
        return nullptr;
    }
    return std::malloc(static_cast<size_t>(size));
}

void MMemHeapFree(void* context, void* block)
{
    std::free(block);
}

void* MMemPoolAlloc(void* pool, int32_t size)
{
    if (!pool || size == 0) {
        return nullptr;
    }
    // Rounds up to a multiple of 4, which keeps the following headers on 4-byte offsets: 10
    // becomes 12, and 12 stays 12.
    const int32_t request = (size + 3) & ~3;
    auto* at = static_cast<uint8_t*>(pool);
    for (;;) {
        MMemPoolHeader h = ReadHeader(at);
        if (h.size == kEndMark) {
            return nullptr;
        }
        if (h.inUse || h.size < request) {
            at += kHeaderSize + h.size;
            continue;
        }
        // Splitting costs one 8-byte header. A request of 12 from a free block of 100 leaves 80,
        // so a free header of 80 is written 20 bytes on; from a block of 48 only 28 would be left,
        // so the caller gets all 48.
        const int32_t remainder = h.size - request - kHeaderSize;
        if (remainder >= kMinSplitRemainder) {
            WriteHeader(at + kHeaderSize + request, MMemPoolHeader{remainder, 0});
            h.size = request;
        }
        h.inUse = 1;
        WriteHeader(at, h);
        return at + kHeaderSize;
    }
}

void MMemPoolFree(void* pool, void* block)
{
    if (!pool || !block) {
        return;
    }
    auto* at = static_cast<uint8_t*>(pool);
    // Headers only lead forward, so the walk remembers the block before the current one for the
    // backward merge.
    uint8_t* previous = nullptr;
    for (;;) {
        MMemPoolHeader h = ReadHeader(at);
        if (h.size == kEndMark) {
            return; // not a block of this pool
        }
        if (at + kHeaderSize == block) {
            h.inUse = 0;
            uint8_t* next = at + kHeaderSize + h.size;
            const MMemPoolHeader following = ReadHeader(next);
            // The end header must be ruled out first, since its size of -1 is a mark and not a
            // length.
            if (following.size != kEndMark && !following.inUse) {
                h.size += following.size + kHeaderSize;
            }
            WriteHeader(at, h);
            if (previous) {
                MMemPoolHeader p = ReadHeader(previous);
                if (!p.inUse) {
                    // The freed block's size already includes a merged follower, so all three can
                    // become one. Each merge also regains a header: 12 and 80 join to 12 + 80 + 8
                    // = 100.
                    p.size += h.size + kHeaderSize;
                    WriteHeader(previous, p);
                }
            }
            return;
        }
        previous = at;
        at += kHeaderSize + h.size;
    }
}

void* MMemSet(void* destination, int32_t byte, int32_t length)
{
    return std::memset(destination, byte, static_cast<size_t>(length));
}

// The two ranges must not overlap; MMemMove handles those that do.
void* MMemCpy(void* destination, const void* source, int32_t length)
{
    return std::memcpy(destination, source, static_cast<size_t>(length));
}

void* MMemMove(void* destination, const void* source, int32_t length)
{
    return std::memmove(destination, source, static_cast<size_t>(length));
}

int32_t MMemCmp(const void* a, const void* b, int32_t length)
{
    return std::memcmp(a, b, static_cast<size_t>(length));
}

// The destination must have room for the source and its terminating zero.
char* MStrCpy(char* destination, const char* source)
{
    return std::strcpy(destination, source);
}
