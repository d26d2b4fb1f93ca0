// Small Annex-B and RBSP readers for checking the encoder's output in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct NalUnit {
    const uint8_t* data; // at the 00 00 00 01 start code
    size_t size;         // start code included
    int type;
    int refIdc;
};

// Splits a stream of units that all begin with 00 00 00 01.
std::vector<NalUnit> SplitAnnexB(const uint8_t* data, size_t size);

// The unit's RBSP: payload after the header byte with emulation prevention bytes removed.
std::vector<uint8_t> UnitRbsp(const NalUnit& unit);
size_t RbspSize(const NalUnit& unit);
int FirstMbInSlice(const NalUnit& unit);

class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint32_t Bits(int n);
    uint32_t Ue();
    int32_t Se();
    size_t Position() const { return m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
