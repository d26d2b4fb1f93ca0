// Flat platform functions of the native media engine: millisecond tick, mutexes, events,
// threads, memory (heap and caller-laid-out fixed pools) and byte streams over a file or memory.
// Every codec and engine thread reaches the operating system only through these.
//
// Status codes: 0 success; 1 the system call failed (or an event wait timed out); 2 NULL handle.
// All functions may be called from any thread.
#pragma once

#include <cstdint>
#include <cstdio>

// ---- Tick ---------------------------------------------------------------------------------

// Time of day as the tick functions see it (seconds and microseconds, microseconds 0..999999).
struct MTimeOfDay {
    int64_t seconds;
    int64_t microseconds;
};

// A replacement for the system's time of day, so tests can drive every tick (this one and
// CMTimeGetTick) on a virtual clock. `user` is passed back unchanged.
typedef void (*MTimeSource)(void* user, MTimeOfDay* now);

// Installs a time source (NULL restores gettimeofday) and forgets the bases of both ticks, so
// the next MTimeGetTick and CMTimeGetTick calls return 0. Meant for tests; not thread-safe
// against concurrent tick calls.
void MTimeSetSource(MTimeSource source, void* user);

// Reads the current time of day through the installed source.
void MTimeNow(MTimeOfDay* now);

// Milliseconds since the first call (which returns 0), rounded to the nearest millisecond.
int32_t MTimeGetTick();

// ---- Mutex --------------------------------------------------------------------------------

struct MMutex; // opaque: one non-recursive POSIX mutex

MMutex* MMutexCreate();               // NULL when memory runs out
int32_t MMutexDestroy(MMutex* mutex); // 0; NULL ignored
int32_t MMutexLock(MMutex* mutex);    // 2 for NULL, else 0
int32_t MMutexUnlock(MMutex* mutex);  // 2 for NULL, else 0

// ---- Event --------------------------------------------------------------------------------

// An auto-reset event: a signal given while nobody waits stays pending until one wait with
// timeout -1 consumes it, so a waiter can never miss a signal that came just before it waited.
// Several signals before a wait collapse into one.
struct MEvent;

MEvent* MEventCreate();               // NULL when memory runs out
int32_t MEventDestroy(MEvent* event); // 0; NULL ignored
// timeout -1: blocks until signalled (consuming the signal) and returns 0 (1 on a failed call).
// Any other timeout returns 1 at once without waiting and without consuming a pending signal.
int32_t MEventWait(MEvent* event, int32_t timeout);
int32_t MEventSignal(MEvent* event); // wakes one waiter or leaves the signal pending; 2 for NULL
int32_t MEventReset(MEvent* event);  // 0; no effect

// ---- Thread -------------------------------------------------------------------------------

typedef int32_t (*MThreadFunc)(void* argument);
typedef void* MThreadHandle; // the POSIX thread id; NULL means no thread

// Starts a joinable thread running function(argument); NULL for a NULL function or failure.
MThreadHandle MThreadCreate(MThreadFunc function, void* argument);
int32_t MThreadSleep(MThreadHandle thread, int32_t milliseconds); // sleeps the calling thread
int32_t MThreadJoin(MThreadHandle thread);                        // 0; NULL ignored
int32_t MThreadResume(MThreadHandle thread);                      // 0; threads run from creation

// ---- Memory -------------------------------------------------------------------------------

// A fixed pool is a caller-supplied block laid out as headers {int32 payload size, int32 in-use}
// each followed by its payload; a header whose size is -1 ends the pool. Before first use the
// caller writes one free header covering the space and the -1 header at the end.
struct MMemPoolHeader {
    int32_t size;
    int32_t inUse;
};

// Test hook: called before every heap allocation; a non-zero result makes that allocation fail.
// NULL removes the hook.
typedef int (*MMemFailHook)(void* user, int32_t size);
void MMemSetFailHook(MMemFailHook hook, void* user);

void* MMemAlloc(void* pool, int32_t size); // heap with a NULL pool, else MMemPoolAlloc
void MMemFree(void* pool, void* block);    // NULL block allowed
void* MMemCalloc(void* context, int32_t count, int32_t size);
void* MMemRealloc(void* context, void* block, int32_t size);
void* MMemHeapAlloc(void* context, int32_t size);
void MMemHeapFree(void* context, void* block);
void* MMemPoolAlloc(void* pool, int32_t size); // first fit, sizes rounded up to 4
void MMemPoolFree(void* pool, void* block);    // merges with free neighbours

void* MMemSet(void* destination, int32_t byte, int32_t length);
void* MMemCpy(void* destination, const void* source, int32_t length);
void* MMemMove(void* destination, const void* source, int32_t length);
int32_t MMemCmp(const void* a, const void* b, int32_t length);
char* MStrCpy(char* destination, const char* source);

// ---- Streams ------------------------------------------------------------------------------

enum { MSTREAM_KIND_FILE = 1, MSTREAM_KIND_MEMORY = 2 };

struct MStreamChain; // block chain owned by a memory stream

struct MStream {
    void* data;          // FILE* for a file stream; current block's first byte for memory
    int32_t kind;        // MSTREAM_KIND_*
    int32_t blockLength; // bytes in the current block
    int32_t blockPos;    // read position inside the current block
    MStreamChain* chain; // NULL when the stream reads a caller's buffer
    int32_t totalLength; // the stream's length in bytes
};

// With a buffer: a read-only stream over the caller's bytes (which must outlive it). Without:
// a stream owning one zeroed block of `length` bytes (1..16383, else 16384). NULL when memory
// runs out.
MStream* MStreamOpenMem(const void* buffer, int32_t length);
// A read-only stream over a file; NULL when it cannot be opened or memory runs out.
MStream* MStreamOpenFile(const char* path);
int32_t MStreamRead(MStream* stream, void* buffer, int32_t length); // bytes read
// origin: 0 from the beginning, 1 from the end, 2 from the current position.
int32_t MStreamSeek(MStream* stream, int32_t origin, int32_t offset);
int32_t MStreamTell(MStream* stream);
int32_t MStreamClose(MStream* stream); // 1 when closed

int32_t MMemStreamRead(MStream* stream, void* buffer, int32_t length);
int32_t MMemStreamTell(MStream* stream);
int32_t MMemStreamSeek(MStream* stream, int32_t origin, int32_t offset); // 1 for a bad origin
void MMemStreamSetPos(MStream* stream, int32_t position);                // clamped to the length
int32_t MMemStreamClose(MStream* stream);
