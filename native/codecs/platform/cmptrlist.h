// Doubly linked lists of untyped pointers, and the fixed-size element pool that CMPtrListEx takes
// its nodes from. No locking: callers serialise access.
#pragma once

#include <cstdint>

struct CMPtrListNode {
    CMPtrListNode* next;
    CMPtrListNode* prev;
    void* data;
};

// A list whose nodes come from the heap (AllocNode / FreeNode may be overridden).
class CMPtrList {
public:
    CMPtrList();
    virtual ~CMPtrList();
    CMPtrList(const CMPtrList&) = delete;
    CMPtrList& operator=(const CMPtrList&) = delete;

    bool IsEmpty() const { return m_count == 0; }
    int32_t GetCount() const { return m_count; }
    // Address of the head node's data pointer; test IsEmpty first (an empty list has no head).
    void** GetHead() { return &m_head->data; }
    CMPtrListNode* AddTail(void* data); // the new node, or NULL when no node could be had
    void* RemoveHead();                 // the head's data, or NULL for an empty list
    void RemoveAll();

protected:
    virtual CMPtrListNode* AllocNode();
    virtual void FreeNode(CMPtrListNode* node);

private:
    CMPtrListNode* m_head;
    CMPtrListNode* m_tail;
    int32_t m_count;
};

// Fixed-size elements from one allocation; when full it chains a further pool of the same shape.
// Freed elements are reused first-in, first-out. Memory is returned only on destruction.
class CMBlockPool {
public:
    CMBlockPool(int32_t elementSize, int32_t elementCount);
    ~CMBlockPool();
    CMBlockPool(const CMBlockPool&) = delete;
    CMBlockPool& operator=(const CMBlockPool&) = delete;

    void* Alloc(); // NULL when memory runs out
    // 1 when the element was returned (here or further down the chain), 0 when the address is
    // not a live element.
    int32_t Free(void* address);

private:
    int32_t m_elementSize;
    int32_t m_elementCount;
    uint8_t* m_storage; // NULL until first use
    int32_t m_inUse;
    int32_t* m_freeRing; // free element indices; start of the one allocation
    int32_t* m_inUseFlags;
    int32_t m_ringHead;
    CMBlockPool* m_next;
};

// A list whose nodes come from a CMBlockPool made on first use.
class CMPtrListEx : public CMPtrList {
public:
    explicit CMPtrListEx(int32_t nodesPerBlock);
    ~CMPtrListEx() override;

protected:
    CMPtrListNode* AllocNode() override;
    void FreeNode(CMPtrListNode* node) override;

private:
    int32_t m_nodesPerBlock;
    CMBlockPool* m_pool;
};
