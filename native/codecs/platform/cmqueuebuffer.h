// A fixed set of pre-allocated byte buffers that circulate between an empty list and a filled
// list, so a producer thread and a consumer thread hand buffers over without allocating.
//
// Producer: GetEmpty, write into GetData(), Put(unit, 1) (or Put(unit, 0) to give it back unused).
// Consumer: PeekFilled, read, ReleaseFilled(unit, 1). The filled list is first-in, first-out:
// only its head can be peeked or released.
#pragma once

#include "native/codecs/platform/cmptrlist.h"
#include "native/codecs/platform/cmthread.h"

#include <cstdint>

class CMQueueUnit {
public:
    CMQueueUnit() = default;
    virtual ~CMQueueUnit() = default;

    uint8_t* GetData() const { return m_data; }  // 16-byte aligned; NULL without a buffer
    uint8_t* GetBuffer() const { return m_raw; } // start of the unit's allocation
    int32_t GetSize() const { return m_size; }   // usable bytes from GetData()

    static void operator delete(void* p); // units live in MMemAlloc memory

private:
    friend class CMQueueBuffer;
    uint8_t* m_raw = nullptr;
    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_refCount = 0; // guarded by the queue's mutex
};

// Every operation takes the queue's mutex; unit contents are owned by whoever holds the unit.
class CMQueueBuffer {
public:
    CMQueueBuffer();
    virtual ~CMQueueBuffer();
    CMQueueBuffer(const CMQueueBuffer&) = delete;
    CMQueueBuffer& operator=(const CMQueueBuffer&) = delete;

    // count units of unitSize usable bytes, from one heap block (perUnitAllocation 0) or one
    // block per unit. 0 ok; 2 bad count or size; 3 out of memory (the queue is left empty);
    // 1 lock failure. Releases any units made before.
    int32_t Init(int32_t count, int32_t unitSize, int32_t perUnitAllocation);
    int32_t Uninit(); // 0, or 1 on lock failure; units held by callers become invalid

    CMQueueUnit* GetEmpty(); // NULL when none is free
    // To the filled list (filled != 0) or back to the empty list. 0 ok; 2 NULL unit; 1 when no
    // list node could be had (the unit stays with the caller).
    int32_t Put(CMQueueUnit* unit, int32_t filled);
    CMQueueUnit* PeekFilled(); // oldest filled unit with one more reference, or NULL
    // 2 when the unit is NULL or not the filled head. Drops one reference; with recycle, 5 while
    // references remain, else the unit moves to the empty list. 0 otherwise.
    int32_t ReleaseFilled(CMQueueUnit* unit, int32_t recycle);

    int32_t GetUnitCount() const { return m_unitCount; }

private:
    void FreeUnitsLocked();

    CMQueueUnit* m_units; // one table of m_unitCount units
    int32_t m_unitCount;
    CMPtrListEx m_filled;
    CMPtrListEx m_empty;
    int32_t m_perUnitAllocation;
    CMMutex m_mutex;
};
