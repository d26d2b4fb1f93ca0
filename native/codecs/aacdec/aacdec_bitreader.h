// MSB-first bit reader over a byte buffer in memory. Two big-endian words are kept in hand, so
// a read of up to 32 bits costs at most one refill. Past the end of the data it supplies at most
// one word of zero bits, then becomes exhausted: bitsLeft -1, every read 0, skips do nothing.
// It never touches a byte outside [start, end).
#pragma once

#include <cstdint>

struct AACBitReader {
    uint32_t current;  // word being read; its unread bits are the low bitsLeft bits
    uint32_t next;     // the following word, already loaded
    uint32_t tail;     // last 1..3 bytes that do not fill a word, left-aligned (else 0)
    int16_t bitsLeft;  // unread bits in current; -1 once exhausted
    uint16_t exhausted;
    const uint8_t* readPointer;  // where the word after next is loaded from
    const uint8_t* start;
    const uint8_t* end;
};

int32_t AACBitReaderInit(AACBitReader* reader, const uint8_t* data, int32_t length);
uint32_t AACBitReaderRead(AACBitReader* reader, int32_t n);  // 0 <= n <= 32
uint32_t AACBitReaderReadBit(AACBitReader* reader);
void AACBitReaderSkip(AACBitReader* reader, int32_t n);  // n <= 32
void AACBitReaderAlign(AACBitReader* reader);
// Bits taken since Init, capped at 8 * length (reaching the cap marks the reader exhausted).
int32_t AACBitReaderBitsUsed(AACBitReader* reader);
void AACBitReaderRefill(AACBitReader* reader, int32_t n);
// The next n bits (n <= 32) without moving; 0 once exhausted.
uint32_t AACBitReaderPeek(const AACBitReader* reader, int32_t n);

// True once a read has run past the end of the data.
inline bool AACBitReaderFailed(const AACBitReader* reader) {
    return reader->exhausted != 0 || reader->bitsLeft < 0;
}
