#include "native/codecs/platform/cmptrlist.h"

#include "native/codecs/platform/mplatform.h"

#include <new>

// ---- CMPtrList ----------------------------------------------------------------------------

CMPtrList::CMPtrList() : m_head(nullptr), m_tail(nullptr), m_count(0)
{}

CMPtrList::~CMPtrList()
{
    // Runs the base FreeNode (virtual calls do not reach a subclass here); CMPtrListEx empties
    // itself in its own destructor first.
    RemoveAll();
}

CMPtrListNode* CMPtrList::AllocNode()
{
    return static_cast<CMPtrListNode*>(MMemAlloc(nullptr, sizeof(CMPtrListNode)));
}

void CMPtrList::FreeNode(CMPtrListNode* node)
{
    MMemFree(nullptr, node);
}

CMPtrListNode* CMPtrList::AddTail(void* data)
{
    CMPtrListNode* node = AllocNode();
    if (!node) {
        return nullptr;
    }
    node->prev = m_tail;
    node->next = nullptr;
    node->data = data;
    ++m_count;
    if (m_tail) {
        m_tail->next = node;
    } else {
        m_head = node;
    }
    m_tail = node;
    return node;
}

void* CMPtrList::RemoveHead()
{
    if (!m_head) {
        return nullptr;
    }
    CMPtrListNode* node = m_head;
    void* data = node->data;
    m_head = node->next;
    if (m_head) {
        m_head->prev = nullptr;
    } else {
        m_tail = nullptr;
    }
    node->next = nullptr;
    FreeNode(node);
    if (--m_count == 0) {
        RemoveAll();
    }
    return data;
}

void CMPtrList::RemoveAll()
{
    CMPtrListNode* node = m_head;
    while (node) {
        CMPtrListNode* next = node->next;
        FreeNode(node);
        if (node == m_tail) {
            break;
        }
        node = next;
    }
    m_head = nullptr;
    m_tail = nullptr;
    m_count = 0;
}

// ---- CMBlockPool --------------------------------------------------------------------------

CMBlockPool::CMBlockPool(int32_t elementSize, int32_t elementCount)
    : m_elementSize(elementSize),
      m_elementCount(elementCount),
      m_storage(nullptr),
      m_inUse(0),
      m_freeRing(nullptr),
      m_inUseFlags(nullptr),
      m_ringHead(0),
      m_next(nullptr)
{}

CMBlockPool::~CMBlockPool()
{
    delete m_next;
    MMemFree(nullptr, m_freeRing);
}

void* CMBlockPool::Alloc()
{
    if (!m_storage) {
        const int64_t bytes = static_cast<int64_t>(m_elementCount) * (m_elementSize + 8);
        if (m_elementCount < 1 || m_elementSize < 1 || bytes > INT32_MAX) {
            return nullptr;
        }
        auto* block = static_cast<uint8_t*>(MMemAlloc(nullptr, static_cast<int32_t>(bytes)));
        if (!block) {
            return nullptr;
        }
        m_freeRing = reinterpret_cast<int32_t*>(block);
        m_inUseFlags = m_freeRing + m_elementCount;
        m_storage = reinterpret_cast<uint8_t*>(m_inUseFlags + m_elementCount);
        MMemSet(m_inUseFlags, 0, static_cast<int32_t>(bytes) - m_elementCount * 4);
        for (int32_t i = 0; i < m_elementCount; ++i) {
            m_freeRing[i] = i;
        }
        m_ringHead = 0;
    }
    if (m_inUse < m_elementCount) {
        const int32_t index = m_freeRing[m_ringHead];
        m_inUseFlags[index] = 1;
        ++m_inUse;
        m_ringHead = (m_ringHead + 1) % m_elementCount;
        return m_storage + static_cast<int64_t>(index) * m_elementSize;
    }
    if (!m_next) {
        m_next = new (std::nothrow) CMBlockPool(m_elementSize, m_elementCount);
        if (!m_next) {
            return nullptr;
        }
    }
    return m_next->Alloc();
}

int32_t CMBlockPool::Free(void* address)
{
    const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(m_storage);
    const uintptr_t span = static_cast<uintptr_t>(m_elementCount) * static_cast<uintptr_t>(m_elementSize);
    if (!m_storage || offset >= span) {
        return m_next ? m_next->Free(address) : 0;
    }
    const int32_t index = static_cast<int32_t>(offset / static_cast<uintptr_t>(m_elementSize));
    if (offset % static_cast<uintptr_t>(m_elementSize) != 0 || m_inUse == 0 || !m_inUseFlags[index]) {
        return 0;
    }
    m_inUseFlags[index] = 0;
    // The slot just behind the last free index: freed elements queue up behind the free ones.
    m_freeRing[(m_ringHead + m_elementCount - m_inUse) % m_elementCount] = index;
    --m_inUse;
    return 1;
}

// ---- CMPtrListEx --------------------------------------------------------------------------

CMPtrListEx::CMPtrListEx(int32_t nodesPerBlock) : m_nodesPerBlock(nodesPerBlock), m_pool(nullptr)
{}

CMPtrListEx::~CMPtrListEx()
{
    RemoveAll();
    delete m_pool;
    m_pool = nullptr;
}

CMPtrListNode* CMPtrListEx::AllocNode()
{
    if (!m_pool) {
        m_pool = new (std::nothrow) CMBlockPool(sizeof(CMPtrListNode), m_nodesPerBlock);
        if (!m_pool) {
            return nullptr;
        }
    }
    return static_cast<CMPtrListNode*>(m_pool->Alloc());
}

void CMPtrListEx::FreeNode(CMPtrListNode* node)
{
    if (m_pool && node) {
        m_pool->Free(node);
    }
}
