// Pointer lists, the block pool's chaining and first-in first-out reuse, and the pooled unit
// queue (its codes, failed allocations, and a producer/consumer run meant for ThreadSanitizer).
#include "native/codecs/platform/cmptrlist.h"
#include "native/codecs/platform/cmqueuebuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

TEST(CMPtrList, KeepsFirstInFirstOutOrder)
{
    for (bool pooled : {false, true}) {
        CMPtrListEx ex(4);
        CMPtrList plain;
        CMPtrList& list = pooled ? static_cast<CMPtrList&>(ex) : plain;
        int values[10];
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(list.RemoveHead(), nullptr);
        for (int& v : values) {
            ASSERT_NE(list.AddTail(&v), nullptr);
        }
        EXPECT_EQ(list.GetCount(), 10);
        EXPECT_EQ(*list.GetHead(), &values[0]);
        for (int& v : values) {
            EXPECT_EQ(list.RemoveHead(), &v);
        }
        EXPECT_TRUE(list.IsEmpty());
        list.AddTail(&values[3]);
        list.RemoveAll();
        EXPECT_TRUE(list.IsEmpty());
    }
}

TEST(CMBlockPool, ChainsASecondPoolAndReturnsElementsToTheirOwnPool)
{
    constexpr int32_t kSize = 24;
    CMBlockPool pool(kSize, 256);
    std::vector<uint8_t*> first;
    for (int i = 0; i < 256; ++i) {
        first.push_back(static_cast<uint8_t*>(pool.Alloc()));
        ASSERT_NE(first.back(), nullptr);
    }
    for (int i = 1; i < 256; ++i) {
        EXPECT_EQ(first[i] - first[i - 1], kSize); // one storage block, in index order
    }
    auto* extra = static_cast<uint8_t*>(pool.Alloc()); // the 257th
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(extra < first.front() || extra >= first.back() + kSize);

    // One element past the first pool's storage is not the first pool's.
    uint8_t* pastEnd = first.back() + kSize;
    if (pastEnd != extra) {
        EXPECT_EQ(pool.Free(pastEnd), 0);
    }
    EXPECT_EQ(pool.Free(first[3] + 1), 0); // not on an element boundary
    EXPECT_EQ(pool.Free(extra), 1);        // found in the second pool
    EXPECT_EQ(pool.Free(extra), 0);        // no longer live
    // The first pool is still full; the second hands out its never-used elements before the
    // one just freed.
    EXPECT_EQ(pool.Alloc(), extra + kSize);
}

TEST(CMBlockPool, ReusesFreedElementsInTheOrderTheyWereFreed)
{
    CMBlockPool pool(8, 256);
    std::vector<void*> nodes;
    for (int i = 0; i < 256; ++i) {
        nodes.push_back(pool.Alloc());
    }
    EXPECT_EQ(pool.Free(nodes[5]), 1);
    EXPECT_EQ(pool.Free(nodes[9]), 1);
    EXPECT_EQ(pool.Alloc(), nodes[5]);
    EXPECT_EQ(pool.Alloc(), nodes[9]);
}

TEST(CMPtrListEx, TakesThe257thNodeFromASecondPool)
{
    CMPtrListEx list(256);
    int value = 0;
    std::vector<CMPtrListNode*> nodes;
    for (int i = 0; i < 257; ++i) {
        nodes.push_back(list.AddTail(&value));
        ASSERT_NE(nodes.back(), nullptr);
    }
    EXPECT_TRUE(nodes[256] < nodes[0] || nodes[256] > nodes[255]);
    for (int i = 0; i < 257; ++i) {
        list.RemoveHead();
    }
    // Freed nodes come back first-in, first-out.
    EXPECT_EQ(list.AddTail(&value), nodes[0]);
}

// ---- CMQueueBuffer ------------------------------------------------------------------------

TEST(CMQueueBuffer, InitChecksArgumentsAndAlignsEveryUnit)
{
    CMQueueBuffer queue;
    EXPECT_EQ(queue.Init(0, 100, 1), 2);
    EXPECT_EQ(queue.Init(10, 0, 1), 2);
    for (int32_t perUnit : {0, 1}) {
        ASSERT_EQ(queue.Init(10, 100, perUnit), 0);
        EXPECT_EQ(queue.GetUnitCount(), 10);
        std::vector<CMQueueUnit*> units;
        while (CMQueueUnit* unit = queue.GetEmpty()) {
            units.push_back(unit);
        }
        ASSERT_EQ(units.size(), 10u);
        for (CMQueueUnit* unit : units) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(unit->GetData()) % 16, 0u);
            EXPECT_LE(unit->GetData() - unit->GetBuffer(), 15);
            EXPECT_GE(unit->GetData() - unit->GetBuffer(), 0);
            EXPECT_EQ(unit->GetSize(), 100);
            std::memset(unit->GetData(), 0x5A, 100); // the whole size is usable
        }
        for (CMQueueUnit* unit : units) {
            EXPECT_EQ(queue.Put(unit, 0), 0);
        }
    }
    EXPECT_EQ(queue.Put(nullptr, 1), 2);
    EXPECT_EQ(queue.Uninit(), 0);
    EXPECT_EQ(queue.GetEmpty(), nullptr);
}

TEST(CMQueueBuffer, PeekAndReleaseFollowTheReferenceCount)
{
    CMQueueBuffer queue;
    ASSERT_EQ(queue.Init(3, 16, 0), 0);
    CMQueueUnit* a = queue.GetEmpty();
    CMQueueUnit* b = queue.GetEmpty();
    EXPECT_EQ(queue.PeekFilled(), nullptr);
    EXPECT_EQ(queue.ReleaseFilled(a, 1), 2); // filled list empty
    ASSERT_EQ(queue.Put(a, 1), 0);
    ASSERT_EQ(queue.Put(b, 1), 0);

    EXPECT_EQ(queue.PeekFilled(), a);
    EXPECT_EQ(queue.PeekFilled(), a);
    EXPECT_EQ(queue.ReleaseFilled(b, 1), 2); // not the head
    EXPECT_EQ(queue.ReleaseFilled(nullptr, 1), 2);
    EXPECT_EQ(queue.ReleaseFilled(a, 1), 5); // still held once
    EXPECT_EQ(queue.PeekFilled(), a);        // stays at the head
    EXPECT_EQ(queue.ReleaseFilled(a, 0), 0); // drops a reference, stays in place
    EXPECT_EQ(queue.ReleaseFilled(a, 1), 0); // last reference: recycled
    EXPECT_EQ(queue.PeekFilled(), b);
    EXPECT_EQ(queue.ReleaseFilled(b, 1), 0);

    // Empty list order: the unit never taken, then a, then b.
    CMQueueUnit* c = queue.GetEmpty();
    EXPECT_NE(c, a);
    EXPECT_EQ(queue.GetEmpty(), a);
    EXPECT_EQ(queue.GetEmpty(), b);
    EXPECT_EQ(queue.GetEmpty(), nullptr);
}

// Fails the n-th heap allocation (counting from 0) after installation.
struct FailNth {
    int countdown;
    static int Hook(void* user, int32_t) { return static_cast<FailNth*>(user)->countdown-- == 0 ? 1 : 0; }
};

TEST(CMQueueBuffer, OutOfMemoryAtAnyStepLeavesTheQueueEmpty)
{
    for (int32_t perUnit : {0, 1}) {
        // Allocations: unit table, buffer(s), then the pool of the empty list's nodes.
        const int steps = perUnit ? 6 : 3;
        for (int failAt = 0; failAt < steps; ++failAt) {
            CMQueueBuffer queue;
            FailNth fail{failAt};
            MMemSetFailHook(&FailNth::Hook, &fail);
            const int32_t rc = queue.Init(4, 64, perUnit);
            MMemSetFailHook(nullptr, nullptr);
            EXPECT_EQ(rc, 3) << "perUnit " << perUnit << " failAt " << failAt;
            EXPECT_EQ(queue.GetUnitCount(), 0);
            EXPECT_EQ(queue.GetEmpty(), nullptr);
            EXPECT_EQ(queue.Init(4, 64, perUnit), 0); // recovers afterwards
        }
    }
}

TEST(CMQueueBuffer, PutReportsWhenNoListNodeCanBeHad)
{
    CMQueueBuffer queue;
    ASSERT_EQ(queue.Init(1, 8, 0), 0);
    CMQueueUnit* unit = queue.GetEmpty();
    MMemSetFailHook([](void*, int32_t) { return 1; }, nullptr);
    const int32_t rc = queue.Put(unit, 1); // the filled list's first node pool is refused
    MMemSetFailHook(nullptr, nullptr);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(queue.PeekFilled(), nullptr);
    EXPECT_EQ(queue.Put(unit, 1), 0);
}

// One producer and one consumer hand every unit over in order; run under ThreadSanitizer to
// check that the queue's lock covers the lists and that unit contents change hands cleanly.
TEST(CMQueueBuffer, ProducerAndConsumerThreadsHandOverUnitsInOrder)
{
    constexpr int kMessages = 20000;
    CMQueueBuffer queue;
    ASSERT_EQ(queue.Init(8, 64, 1), 0);
    std::thread producer([&] {
        for (int i = 0; i < kMessages;) {
            CMQueueUnit* unit = queue.GetEmpty();
            if (!unit) {
                std::this_thread::yield();
                continue;
            }
            std::memcpy(unit->GetData(), &i, sizeof i);
            ASSERT_EQ(queue.Put(unit, 1), 0);
            ++i;
        }
    });
    int expected = 0;
    bool inOrder = true;
    while (expected < kMessages) {
        CMQueueUnit* unit = queue.PeekFilled();
        if (!unit) {
            std::this_thread::yield();
            continue;
        }
        int value;
        std::memcpy(&value, unit->GetData(), sizeof value);
        inOrder = inOrder && value == expected;
        ++expected;
        ASSERT_EQ(queue.ReleaseFilled(unit, 1), 0);
    }
    producer.join();
    EXPECT_TRUE(inOrder);
}

} // namespace
