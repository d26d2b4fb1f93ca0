// Hand-built raw data blocks for tests: a bit writer and the syntax pieces the tests need.
#pragma once

#include <cstdint>
#include <vector>

#include "native/codecs/aacdec/aacdec_tables.h"
#include "tests/aacdec/reference_codecs.h"

namespace aactest {

class BitWriter {
public:
    void Put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            PutBit((value >> i) & 1);
        }
    }
    void PutBit(uint32_t bit)
    {
        if (used_ % 8 == 0) {
            bytes_.push_back(0);
        }
        if (bit) {
            bytes_.back() |= uint8_t(0x80 >> (used_ % 8));
        }
        ++used_;
    }
    // A run of '0' and '1' characters, first to last.
    void PutBits(const char* bits)
    {
        for (; *bits; ++bits) {
            PutBit(*bits == '1');
        }
    }
    void Align()
    {
        while (used_ % 8 != 0) {
            PutBit(0);
        }
    }
    size_t bits() const { return used_; }
    const Bytes& bytes() const { return bytes_; } // the last byte's unwritten bits are 0
    Bytes Finish()
    {
        Align();
        return bytes_;
    }

private:
    Bytes bytes_;
    size_t used_ = 0;
};

struct Codeword {
    uint32_t code;
    int length;
};

// The codeword of the scale-factor difference (-60..60), found by walking the decoder's tree.
inline Codeword ScalefactorCodeword(int difference)
{
    struct Walk {
        static bool Find(int position, uint32_t code, int length, int target, Codeword* out)
        {
            uint16_t entry = aacdec::kScalefactorTree[position];
            if (entry < 256) {
                if (entry == target) {
                    *out = {code, length};
                    return true;
                }
                return false;
            }
            return Find(position + (entry & 0xFF), code << 1, length + 1, target, out) ||
                   Find(position + (entry >> 8), (code << 1) | 1, length + 1, target, out);
        }
    };
    Codeword c{0, 0};
    uint16_t root = aacdec::kScalefactorTree[0];
    if (!Walk::Find(root & 0xFF, 0, 1, difference + 60, &c)) {
        Walk::Find(root >> 8, 1, 1, difference + 60, &c);
    }
    return c;
}

// One spectral codebook entry in the decoder's canonical order, with its codeword.
struct SpectralEntry {
    Codeword codeword;
    int values[4];
    int count; // 4 or 2
    int signBits;
};

inline std::vector<SpectralEntry> SpectralEntries(int codebook)
{
    const aacdec::SpectralCodebook& book = aacdec::kSpectralCodebooks[codebook - 1];
    std::vector<SpectralEntry> entries;
    uint32_t code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < book.count[length - 1]; ++i, ++code, ++index) {
            uint16_t symbol = aacdec::kSpectralSymbols[book.firstSymbol + index];
            SpectralEntry e{{code, length}, {0, 0, 0, 0}, codebook <= 4 ? 4 : 2, 0};
            auto field = [](uint32_t v, int width) { return int32_t(v << (32 - width)) >> (32 - width); };
            if (codebook <= 4) {
                e.signBits = (symbol >> 12) & 7;
                for (int k = 0; k < 4; ++k) {
                    e.values[k] = field((symbol >> (9 - 3 * k)) & 7, 3);
                }
            } else if (codebook <= 10) {
                e.signBits = (symbol >> 10) & 3;
                e.values[0] = field((symbol >> 5) & 31, 5);
                e.values[1] = field(symbol & 31, 5);
            } else {
                e.signBits = (symbol >> 12) & 3;
                e.values[0] = (symbol >> 6) & 63;
                e.values[1] = symbol & 63;
            }
            entries.push_back(e);
        }
        code <<= 1;
    }
    return entries;
}

inline void PutCodeword(BitWriter& w, const Codeword& c)
{
    w.Put(c.code, c.length);
}

// ics_info of a long window (only long, sine).
inline void PutIcsInfoLong(BitWriter& w, int maxSfb, int sequence = 0, int shape = 0)
{
    w.Put(0, 1);
    w.Put(uint32_t(sequence), 2);
    w.Put(uint32_t(shape), 1);
    w.Put(uint32_t(maxSfb), 6);
    w.Put(0, 1); // predictor_data_present
}

inline void PutIcsInfoShort(BitWriter& w, int maxSfb, int grouping, int shape = 0)
{
    w.Put(0, 1);
    w.Put(2, 2);
    w.Put(uint32_t(shape), 1);
    w.Put(uint32_t(maxSfb), 4);
    w.Put(uint32_t(grouping), 7);
}

// One section of a long-window ICS.
inline void PutSectionLong(BitWriter& w, int codebook, int length)
{
    w.Put(uint32_t(codebook), 4);
    while (length >= 31) {
        w.Put(31, 5);
        length -= 31;
    }
    w.Put(uint32_t(length), 5);
}

// pulse, TNS and gain control all absent.
inline void PutNoTools(BitWriter& w)
{
    w.Put(0, 3);
}

// A single channel element with no bands: silence.
inline void PutSilentSce(BitWriter& w)
{
    w.Put(0, 3);
    w.Put(0, 4);
    w.Put(100, 8);
    PutIcsInfoLong(w, 0);
    PutNoTools(w);
}

// A mono silent frame: a silent single channel element, then the end element.
inline Bytes SilentMonoFrame()
{
    BitWriter w;
    PutSilentSce(w);
    w.Put(7, 3);
    return w.Finish();
}

} // namespace aactest
