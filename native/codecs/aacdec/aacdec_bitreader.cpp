/*
 * Fills and advances the two-word window from which the header's inline readers take their bits.
 * Init must come first; it loads both words and sets the odd bytes at the end aside as the tail.
 * The readers call the refill when they use up the current word, and the refill decides when the
 * data has ended. The position is not stored but worked out from readPointer and bitsLeft, so both
 * must move in step.
 */
#include "native/codecs/aacdec/aacdec_bitreader.h"

namespace {

uint32_t LoadBigEndian(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Bytes p[0..count) left-aligned in a word.
uint32_t LoadPartial(const uint8_t* p, int32_t count)
{
    uint32_t word = 0;
    for (int32_t i = 0; i < 4; ++i) {
        word = (word << 8) | (i < count ? p[i] : 0);
    }
    return word;
}

} // namespace

int32_t AACBitReaderInit(AACBitReader* reader, const uint8_t* data, int32_t length)
{
    if (reader == nullptr || data == nullptr || length <= 0) {
        return -1;
    }
    reader->start = data;
    reader->end = data + length;
    reader->exhausted = 0;
    reader->tail = 0;
    if (length >= 8) {
        // The first word takes the bytes up to the next 4-byte boundary so that every later
        // load is a whole aligned word.
        int32_t lead = int32_t(4 - (reinterpret_cast<uintptr_t>(data) & 3));
        uint32_t first = 0;
        for (int32_t i = 0; i < lead; ++i) {
            first = (first << 8) | data[i];
        }
        reader->current = first;
        // For an address one past a boundary, lead is 3 and 24 bits are held; an aligned address
        // gives lead 4 and a full word.
        reader->bitsLeft = int16_t(8 * lead);
        reader->next = LoadBigEndian(data + lead);
        int32_t remaining = length - lead - 4;
        int32_t tailBytes = remaining & 3;
        if (tailBytes != 0) {
            reader->tail = LoadPartial(reader->end - tailBytes, tailBytes);
        }
        reader->readPointer = data + lead + 4;
    } else if (length >= 5) {
        reader->current = LoadBigEndian(data);
        reader->bitsLeft = 32;
        reader->next = LoadPartial(data + 4, length - 4);
        reader->readPointer = data + 8;
    } else {
        uint32_t word = 0;
        for (int32_t i = 0; i < length; ++i) {
            word = (word << 8) | data[i];
        }
        reader->current = word;
        reader->bitsLeft = int16_t(8 * length);
        reader->next = 0;
        // Four bytes past the end makes the used count start at 0 and the first refill mark the
        // reader exhausted.
        reader->readPointer = data + length + 4;
    }
    return 0;
}

// n includes the bits taken from the old next word: with 5 left and 12 read, 25 remain.
void AACBitReaderRefill(AACBitReader* reader, int32_t n)
{
    reader->current = reader->next;
    if (reader->exhausted) {
        reader->bitsLeft = -1;
        reader->next = 0;
        return;
    }
    // Compare as integers: readPointer runs up to a few bytes past end.
    intptr_t remain = reinterpret_cast<intptr_t>(reader->end) - reinterpret_cast<intptr_t>(reader->readPointer);
    if (remain >= 4) {
        reader->next = LoadBigEndian(reader->readPointer);
    } else if (remain >= 1) {
        reader->next = reader->tail;
    } else if (remain < -3) {
        reader->bitsLeft = 0;
        reader->exhausted = 1;
        reader->next = 0;
        return;
    } else {
        reader->next = 0; // one word of zero bits after the data
    }
    reader->readPointer += 4;
    reader->bitsLeft = int16_t(reader->bitsLeft + 32 - n);
}

void AACBitReaderAlign(AACBitReader* reader)
{
    if (reader->bitsLeft > 0) {
        AACBitReaderSkip(reader, reader->bitsLeft & 7);
    }
}

int32_t AACBitReaderBitsUsed(AACBitReader* reader)
{
    // Subtracts what is loaded but unread: bitsLeft in current and the 32 bits of next.
    int64_t used = int64_t(reader->readPointer - reader->start) * 8 - reader->bitsLeft - 32;
    int64_t cap = int64_t(reader->end - reader->start) * 8;
    if (used >= cap) {
        reader->exhausted = 1;
        return int32_t(cap);
    }
    return int32_t(used);
}
