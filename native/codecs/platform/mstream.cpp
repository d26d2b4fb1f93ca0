// Byte streams over a buffered file or over memory (a caller's buffer or an owned block chain).
#include "native/codecs/platform/mplatform.h"

#include <cstring>

// A chain node is {length, next} followed directly by its bytes.
struct MStreamNode {
    // Counts only the bytes behind the node, not the node header itself. Tell and SetPos add these
    // lengths up to turn a place in a block into a place in the whole stream.
    int32_t length;
    MStreamNode* next;
};

// One allocation holds the control record, then the first node, then the first node's bytes.
struct MStreamChain {
    MStreamNode* first;
    // The node being read. It has to move together with the stream's data, blockLength and
    // blockPos, which mirror this node so that the read loop need not look it up.
    MStreamNode* current;
};

namespace {

constexpr int32_t kDefaultBlock = 16384;

// Adding 1 to a node pointer steps over one whole header, which lands on the first payload byte.
uint8_t* NodeBytes(MStreamNode* node)
{
    return reinterpret_cast<uint8_t*>(node + 1);
}

// Clearing matters to the callers: a null chain is what marks a memory stream as borrowing its
// buffer, and blockPos has to start at 0.
MStream* NewStreamRecord()
{
    auto* s = static_cast<MStream*>(MMemAlloc(nullptr, sizeof(MStream)));
    if (s) {
        MMemSet(s, 0, sizeof(MStream));
    }
    return s;
}

} // namespace

// With a buffer the stream only borrows it, so the caller must keep it alive until the close, and
// chain stays null. Without one the stream owns a single zeroed block.
MStream* MStreamOpenMem(const void* buffer, int32_t length)
{
    MStream* s = NewStreamRecord();
    if (!s) {
        return nullptr;
    }
    s->kind = MSTREAM_KIND_MEMORY;
    if (buffer) {
        s->data = const_cast<void*>(buffer);
        s->blockLength = length;
        s->totalLength = length;
        return s;
    }
    // Lengths from 1 to 16383 are taken as asked; zero, negative and larger ones get a block of
    // 16384 bytes. A request for 500 gives 500, one for 0 gives 16384, and totalLength reports the
    // size really used.
    const int32_t block = (length >= 1 && length <= kDefaultBlock - 1) ? length : kDefaultBlock;
    const int32_t bytes = static_cast<int32_t>(sizeof(MStreamChain) + sizeof(MStreamNode)) + block;
    auto* chain = static_cast<MStreamChain*>(MMemAlloc(nullptr, bytes));
    if (!chain) {
        MMemFree(nullptr, s);
        return nullptr;
    }
    // The whole block is cleared, not only the chain's head: nothing writes into the block, so
    // its bytes would otherwise be whatever the heap held before.
    MMemSet(chain, 0, bytes);
    // The node lies inside the chain's own allocation, so it must not be freed separately;
    // MMemStreamClose relies on this.
    auto* node = reinterpret_cast<MStreamNode*>(chain + 1);
    node->length = block;
    node->next = nullptr;
    chain->first = node;
    chain->current = node;
    s->chain = chain;
    s->data = NodeBytes(node);
    s->blockLength = block;
    s->totalLength = block;
    return s;
}

MStream* MStreamOpenFile(const char* path)
{
    if (!path) {
        return nullptr;
    }
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return nullptr;
    }
    MStream* s = NewStreamRecord();
    if (!s) {
        std::fclose(file);
        return nullptr;
    }
    s->kind = MSTREAM_KIND_FILE;
    s->data = file;
    // Measuring moves the file position, so it is put back to the start before the stream is
    // handed out. If the seek to the end fails, totalLength stays 0 and the stream can still be
    // read.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        s->totalLength = static_cast<int32_t>(std::ftell(file));
        std::fseek(file, 0, SEEK_SET);
    }
    return s;
}

int32_t MStreamRead(MStream* stream, void* buffer, int32_t length)
{
    if (!stream) {
        return 0;
    }
    switch (stream->kind) {
    case MSTREAM_KIND_FILE:
        if (length <= 0) {
            return 0;
        }
        // A short count means end of file or a read error; the two are not told apart here.
        return static_cast<int32_t>(
            std::fread(buffer, 1, static_cast<size_t>(length), static_cast<FILE*>(stream->data)));
    case MSTREAM_KIND_MEMORY: return MMemStreamRead(stream, buffer, length);
    default: return 0;
    }
}

int32_t MStreamSeek(MStream* stream, int32_t origin, int32_t offset)
{
    if (!stream) {
        return 0;
    }
    switch (stream->kind) {
    case MSTREAM_KIND_FILE: {
        // Indexed by origin: 0 is the start, 1 the end and 2 the current position. MMemStreamSeek
        // uses the same numbering, which differs from the usual order of the C constants.
        static const int kWhence[] = {SEEK_SET, SEEK_END, SEEK_CUR};
        if (origin < 0 || origin > 2) {
            return -1;
        }
        return std::fseek(static_cast<FILE*>(stream->data), offset, kWhence[origin]);
    }
    case MSTREAM_KIND_MEMORY: return MMemStreamSeek(stream, origin, offset);
    default: return 0;
    }
}

int32_t MStreamTell(MStream* stream)
{
    if (!stream) {
        return 0;
    }
    switch (stream->kind) {
    case MSTREAM_KIND_FILE: return static_cast<int32_t>(std::ftell(static_cast<FILE*>(stream->data)));
    case MSTREAM_KIND_MEMORY: return MMemStreamTell(stream);
    default: return 0;
    }
}

int32_t MStreamClose(MStream* stream)
{
    if (!stream) {
        return 0;
    }
    switch (stream->kind) {
    case MSTREAM_KIND_MEMORY: return MMemStreamClose(stream);
    case MSTREAM_KIND_FILE: {
        // The record is freed even when fclose fails, so the stream is gone whichever value comes
        // back: 1 for success, 0 for failure.
        const int rc = std::fclose(static_cast<FILE*>(stream->data));
        MMemFree(nullptr, stream);
        return rc == 0 ? 1 : 0;
    }
    default: return 0;
    }
}

int32_t MMemStreamRead(MStream* stream, void* buffer, int32_t length)
{
    if (length <= 0) {
        return 0;
    }
    // Only a chain is clamped up front, by its total across blocks. A borrowed buffer is one
    // block, so the loop below stops by itself when that block runs out.
    if (stream->chain) {
        const int32_t left = stream->totalLength - MMemStreamTell(stream);
        if (length > left) {
            length = left;
        }
        if (length <= 0) {
            return 0;
        }
    }
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t copied = 0;
    for (;;) {
        // Each pass either copies from the current block or steps to the next one. With 10 bytes
        // wanted and 4 left in the block, the first pass copies 4, the second moves to the next
        // node and the third copies 6.
        const int32_t inBlock = stream->blockLength - stream->blockPos;
        if (inBlock > 0) {
            const int32_t n = length - copied < inBlock ? length - copied : inBlock;
            MMemCpy(out + copied, static_cast<uint8_t*>(stream->data) + stream->blockPos, n);
            stream->blockPos += n;
            copied += n;
            if (copied == length) {
                break;
            }
            continue;
        }
        if (!stream->chain || !stream->chain->current->next) {
            break;
        }
        MStreamNode* next = stream->chain->current->next;
        stream->chain->current = next;
        stream->data = NodeBytes(next);
        stream->blockLength = next->length;
        stream->blockPos = 0;
    }
    return copied;
}

// The current node is found by comparing its bytes with stream->data, and the lengths before it
// are added up. With blocks of 100 and 50 bytes and blockPos 20 in the second, the result is 120.
int32_t MMemStreamTell(MStream* stream)
{
    if (!stream->chain) {
        return stream->blockPos;
    }
    MStreamNode* node = stream->chain->first;
    if (!node) {
        return 0;
    }
    int32_t before = 0;
    while (node && NodeBytes(node) != stream->data) {
        before += node->length;
        node = node->next;
    }
    return before + stream->blockPos;
}

int32_t MMemStreamSeek(MStream* stream, int32_t origin, int32_t offset)
{
    // The sum is formed in 64 bits so that a large offset cannot overflow before it is clamped to
    // 0..totalLength. In a 100-byte stream, origin 1 with offset -10 gives 90, and offset 5 gives
    // 100.
    int64_t position;
    switch (origin) {
    case 0: position = offset; break;
    case 1: position = static_cast<int64_t>(stream->totalLength) + offset; break;
    case 2: position = static_cast<int64_t>(MMemStreamTell(stream)) + offset; break;
    default: return 1;
    }
    if (position < 0) {
        position = 0;
    }
    if (position > stream->totalLength) {
        position = stream->totalLength;
    }
    MMemStreamSetPos(stream, static_cast<int32_t>(position));
    return 0;
}

void MMemStreamSetPos(MStream* stream, int32_t position)
{
    if (position < 0) {
        position = 0;
    }
    if (position > stream->totalLength) {
        position = stream->totalLength;
    }
    if (!stream->chain) {
        stream->blockPos = position;
        return;
    }
    for (MStreamNode* node = stream->chain->first; node; node = node->next) {
        // A position on a boundary stays at the end of the earlier block, and the next read steps
        // on from there. With blocks of 100 and 50, position 100 is the end of the first block and
        // 120 is byte 20 of the second.
        if (position <= node->length) {
            stream->chain->current = node;
            stream->data = NodeBytes(node);
            stream->blockLength = node->length;
            stream->blockPos = position;
            return;
        }
        position -= node->length;
    }
}

int32_t MMemStreamClose(MStream* stream)
{
    if (stream->chain) {
        // Freeing starts at the second node because the first one goes with the chain's
        // allocation. A borrowed buffer has no chain and is left to its owner.
        MStreamNode* node = stream->chain->first ? stream->chain->first->next : nullptr;
        while (node) {
            MStreamNode* next = node->next;
            MMemFree(nullptr, node);
            node = next;
        }
        MMemFree(nullptr, stream->chain);
    }
    MMemFree(nullptr, stream);
    return 1;
}
