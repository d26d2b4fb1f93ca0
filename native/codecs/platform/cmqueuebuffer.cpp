/*
 * Circulates a fixed table of units between an empty and a filled pointer list, with one mutex
 * guarding the table, both lists and the reference counts. Init attaches storage to each unit and
 * queues it as empty; GetEmpty takes a unit off its list, so until Put it belongs to the caller
 * alone. PeekFilled instead leaves the unit at the head and counts a reference, which
 * ReleaseFilled must drop before the unit can be recycled.
 */
#include "native/codecs/platform/cmqueuebuffer.h"

#include "native/codecs/platform/mplatform.h"

#include <new>

namespace {

constexpr int32_t kNodesPerBlock = 256;
constexpr int32_t kAlignment = 16;

uint8_t* AlignUp16(uint8_t* p)
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + kAlignment - 1) &
                                      ~static_cast<uintptr_t>(kAlignment - 1));
}

// Holds the queue's mutex for one scope; `ok` is false when it could not be taken.
class QueueLock {
public:
    explicit QueueLock(CMMutex& mutex) : m_mutex(mutex), m_ok(mutex.Lock() == 0) {}
    ~QueueLock()
    {
        if (m_ok) {
            m_mutex.Unlock();
        }
    }
    bool ok() const { return m_ok; }

private:
    CMMutex& m_mutex;
    bool m_ok;
};

} // namespace

void CMQueueUnit::operator delete(void* p)
{
    MMemFree(nullptr, p);
}

CMQueueBuffer::CMQueueBuffer()
    : m_units(nullptr), m_unitCount(0), m_filled(kNodesPerBlock), m_empty(kNodesPerBlock), m_perUnitAllocation(0)
{}

CMQueueBuffer::~CMQueueBuffer()
{
    Uninit();
}

int32_t CMQueueBuffer::Init(int32_t count, int32_t unitSize, int32_t perUnitAllocation)
{
    if (count < 1 || unitSize < 1) {
        return 2;
    }
    // Must run before the lock below is taken: Uninit locks the same non-recursive mutex, so
    // calling it later would deadlock.
    const int32_t uninit = Uninit();
    if (uninit != 0) {
        return uninit;
    }
    QueueLock lock(m_mutex);
    if (!lock.ok()) {
        return 1;
    }
    m_perUnitAllocation = perUnitAllocation;
    // The 16 spare bytes let AlignUp16 move the start up by as much as 15 and still leave unitSize
    // bytes. With unitSize 100 a unit takes 116 bytes; a raw address ending in hex 4 moves up 12,
    // leaving 104.
    const int64_t unitBytes = static_cast<int64_t>(unitSize) + kAlignment;
    const int64_t tableBytes = static_cast<int64_t>(count) * sizeof(CMQueueUnit);
    if (tableBytes > INT32_MAX || (!perUnitAllocation && unitBytes * count > INT32_MAX) || unitBytes > INT32_MAX) {
        m_perUnitAllocation = 0;
        return 3;
    }
    auto* table = static_cast<CMQueueUnit*>(MMemAlloc(nullptr, static_cast<int32_t>(tableBytes)));
    if (!table) {
        m_perUnitAllocation = 0;
        return 3;
    }
    // Constructing every unit first sets each m_raw to null, so after a failure partway through
    // the allocations FreeUnitsLocked can walk the whole table, freeing null for units not
    // reached.
    for (int32_t i = 0; i < count; ++i) {
        new (&table[i]) CMQueueUnit();
    }
    m_units = table;
    m_unitCount = count;

    bool ok = true;
    if (!perUnitAllocation) {
        auto* block = static_cast<uint8_t*>(MMemHeapAlloc(nullptr, static_cast<int32_t>(unitBytes * count)));
        ok = block != nullptr;
        for (int32_t i = 0; ok && i < count; ++i) {
            table[i].m_raw = block + i * unitBytes;
        }
    } else {
        for (int32_t i = 0; ok && i < count; ++i) {
            table[i].m_raw = static_cast<uint8_t*>(MMemHeapAlloc(nullptr, static_cast<int32_t>(unitBytes)));
            ok = table[i].m_raw != nullptr;
        }
    }
    for (int32_t i = 0; ok && i < count; ++i) {
        table[i].m_data = AlignUp16(table[i].m_raw);
        table[i].m_size = unitSize;
        ok = m_empty.AddTail(&table[i]) != nullptr;
    }
    if (!ok) {
        FreeUnitsLocked();
        return 3;
    }
    return 0;
}

int32_t CMQueueBuffer::Uninit()
{
    QueueLock lock(m_mutex);
    if (!lock.ok()) {
        return 1;
    }
    FreeUnitsLocked();
    return 0;
}

void CMQueueBuffer::FreeUnitsLocked()
{
    // The lists are emptied before the table goes, because their nodes point into it.
    m_filled.RemoveAll();
    m_empty.RemoveAll();
    if (m_units) {
        if (m_perUnitAllocation) {
            for (int32_t i = 0; i < m_unitCount; ++i) {
                MMemHeapFree(nullptr, m_units[i].m_raw);
            }
        } else {
            // Unit 0 starts at offset 0 of the shared block, so its m_raw is the one pointer that
            // may be freed here.
            MMemHeapFree(nullptr, m_units[0].m_raw);
        }
        for (int32_t i = 0; i < m_unitCount; ++i) {
            m_units[i].~CMQueueUnit();
        }
        MMemFree(nullptr, m_units);
    }
    m_units = nullptr;
    m_unitCount = 0;
    m_perUnitAllocation = 0;
}

CMQueueUnit* CMQueueBuffer::GetEmpty()
{
    QueueLock lock(m_mutex);
    if (!lock.ok()) {
        return nullptr;
    }
    return static_cast<CMQueueUnit*>(m_empty.RemoveHead());
}

int32_t CMQueueBuffer::Put(CMQueueUnit* unit, int32_t filled)
{
    if (!unit) {
        return 2;
    }
    QueueLock lock(m_mutex);
    if (!lock.ok()) {
        return 1;
    }
    CMPtrListEx& list = filled ? m_filled : m_empty;
    return list.AddTail(unit) ? 0 : 1;
}

CMQueueUnit* CMQueueBuffer::PeekFilled()
{
    QueueLock lock(m_mutex);
    if (!lock.ok() || m_filled.IsEmpty()) {
        return nullptr;
    }
    auto* unit = static_cast<CMQueueUnit*>(*m_filled.GetHead());
    // The unit stays at the head, so a second peek returns the same one and needs its own
    // ReleaseFilled.
    ++unit->m_refCount;
    return unit;
}

int32_t CMQueueBuffer::ReleaseFilled(CMQueueUnit* unit, int32_t recycle)
{
    QueueLock lock(m_mutex);
    if (!lock.ok()) {
        return 1;
    }
    if (!unit || m_filled.IsEmpty() || *m_filled.GetHead() != unit) {
        return 2;
    }
    // Stopping at 0 lets a head that was never peeked be recycled too.
    if (unit->m_refCount > 0) {
        --unit->m_refCount;
    }
    if (recycle) {
        // After two peeks the count is 2: the first recycling release lowers it to 1 and returns
        // 5, the second reaches 0 and moves the unit.
        if (unit->m_refCount > 0) {
            return 5;
        }
        m_filled.RemoveHead();
        if (!m_empty.AddTail(unit)) {
            return 1;
        }
    }
    return 0;
}
