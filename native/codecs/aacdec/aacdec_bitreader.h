// MSB-first bit reader over a byte buffer in memory. Two big-endian words are kept in hand, so
// a read of up to 32 bits costs at most one refill. Past the end of the data it supplies at most
// one word of zero bits, then becomes exhausted: bitsLeft -1, every read 0, skips do nothing.
// It never touches a byte outside [start, end).
#pragma once

#include <cstdint>

struct AACBitReader {
    uint32_t current; // word being read; its unread bits are the low bitsLeft bits
    uint32_t next;    // the following word, already loaded
    uint32_t tail;    // last 1..3 bytes that do not fill a word, left-aligned (else 0)
    int16_t bitsLeft; // unread bits in current; -1 once exhausted
    uint16_t exhausted;
    const uint8_t* readPointer; // where the word after next is loaded from
    const uint8_t* start;
    const uint8_t* end;
};

int32_t AACBitReaderInit(AACBitReader* reader, const uint8_t* data, int32_t length);
// Called after n bits were taken across the end of current: current <- next, load the next word.
void AACBitReaderRefill(AACBitReader* reader, int32_t n);
void AACBitReaderAlign(AACBitReader* reader);
// Bits taken since Init, capped at 8 * length (reaching the cap marks the reader exhausted).
int32_t AACBitReaderBitsUsed(AACBitReader* reader);

namespace aacdec_bits {
// The top n bits of a word (n 0..32).
inline uint32_t TopBits(uint32_t word, int32_t n)
{
    return n == 0 ? 0 : word >> (32 - n);
}
// The low n bits of a word (n 0..32).
inline uint32_t LowBits(uint32_t word, int32_t n)
{
    return n >= 32 ? word : word & ((uint32_t(1) << n) - 1);
}
} // namespace aacdec_bits

// The next n bits (0 <= n <= 32) as an unsigned number; 0 once exhausted.
inline uint32_t AACBitReaderRead(AACBitReader* reader, int32_t n)
{
    using namespace aacdec_bits;
    int32_t left = reader->bitsLeft;
    if (n <= 0 || left < 0) {
        return 0;
    }
    if (left > n) {
        reader->bitsLeft = int16_t(left - n);
        return LowBits(reader->current >> (left - n), n);
    }
    uint32_t value =
        left == n ? LowBits(reader->current, n)
                  : (left == 0 ? 0 : LowBits(reader->current, left) << (n - left)) | TopBits(reader->next, n - left);
    AACBitReaderRefill(reader, n);
    return value;
}

inline uint32_t AACBitReaderReadBit(AACBitReader* reader)
{
    int32_t left = reader->bitsLeft;
    if (left > 0) {
        reader->bitsLeft = int16_t(left - 1);
        return (reader->current >> (left - 1)) & 1;
    }
    if (left < 0) {
        return 0;
    }
    uint32_t bit = reader->next >> 31;
    AACBitReaderRefill(reader, 1);
    return bit;
}

// The next n bits (n <= 32) without moving; 0 once exhausted.
inline uint32_t AACBitReaderPeek(const AACBitReader* reader, int32_t n)
{
    using namespace aacdec_bits;
    int32_t left = reader->bitsLeft;
    if (n <= 0 || left < 0) {
        return 0;
    }
    if (left >= n) {
        return LowBits(reader->current >> (left - n), n);
    }
    return (left == 0 ? 0 : LowBits(reader->current, left) << (n - left)) | TopBits(reader->next, n - left);
}

// Moves on by n bits (n <= 32); nothing once exhausted.
inline void AACBitReaderSkip(AACBitReader* reader, int32_t n)
{
    if (reader->bitsLeft < 0 || n <= 0) {
        return;
    }
    if (reader->bitsLeft <= n) {
        AACBitReaderRefill(reader, n);
    } else {
        reader->bitsLeft = int16_t(reader->bitsLeft - n);
    }
}

// True once a read has run past the end of the data.
inline bool AACBitReaderFailed(const AACBitReader* reader)
{
    return reader->exhausted != 0 || reader->bitsLeft < 0;
}
