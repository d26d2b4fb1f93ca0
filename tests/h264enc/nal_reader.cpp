/*
 * Cuts an Annex-B stream into units, strips their emulation bytes and decodes Exp-Golomb fields
 * from the result. Units point into the caller's buffer, which must outlive them, while UnitRbsp
 * returns its own copy for BitReader to walk.
 */
#include "tests/h264enc/nal_reader.h"

std::vector<NalUnit> SplitAnnexB(const uint8_t* data, size_t size)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 <= size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) {
            starts.push_back(i);
            i += 3;
        }
    }
    std::vector<NalUnit> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : size;
        NalUnit unit{data + starts[k], end - starts[k], 0, 0};
        // A start code with nothing after it keeps type and refIdc at 0. Otherwise a header of
        // 0x67 gives type 7 and refIdc 3.
        if (unit.size > 4) {
            unit.type = data[starts[k] + 4] & 0x1F;
            unit.refIdc = (data[starts[k] + 4] >> 5) & 3;
        }
        units.push_back(unit);
    }
    return units;
}

std::vector<uint8_t> UnitRbsp(const NalUnit& unit)
{
    std::vector<uint8_t> rbsp;
    int zeros = 0;
    for (size_t i = 5; i < unit.size; ++i) {
        const uint8_t byte = unit.data[i];
        // 00 00 03 01 becomes 00 00 01; the dropped 3 also restarts the zero count.
        if (zeros == 2 && byte == 3) {
            zeros = 0;
            continue;
        }
        rbsp.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return rbsp;
}

size_t RbspSize(const NalUnit& unit)
{
    return UnitRbsp(unit).size();
}

int FirstMbInSlice(const NalUnit& unit)
{
    const std::vector<uint8_t> rbsp = UnitRbsp(unit);
    BitReader reader(rbsp.data(), rbsp.size());
    return static_cast<int>(reader.Ue());
}

uint32_t BitReader::Bits(int n)
{
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        const size_t byte = m_pos >> 3;
        // Bits come most significant first, and reads past the end yield zeros while the position
        // still advances.
        const uint32_t bit = byte < m_size ? (m_data[byte] >> (7 - (m_pos & 7))) & 1 : 0;
        value = (value << 1) | bit;
        ++m_pos;
    }
    return value;
}

uint32_t BitReader::Ue()
{
    int zeros = 0;
    // The cap ends the loop when exhausted data keeps returning zeros.
    while (Bits(1) == 0 && zeros < 32) {
        ++zeros;
    }
    if (zeros == 0) {
        return 0;
    }
    const uint64_t rest = zeros > 31 ? (static_cast<uint64_t>(Bits(zeros - 31)) << 31) | Bits(31) : Bits(zeros);
    // For 00101, two zeros and a rest of 1 give 3 + 1 = 4.
    return static_cast<uint32_t>((1ull << zeros) - 1 + rest);
}

int32_t BitReader::Se()
{
    const uint32_t k = Ue();
    // Odd codes are positive and even ones negative or zero: 3 gives 2, 4 gives -2.
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
}
