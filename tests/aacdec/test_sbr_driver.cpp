// SBR frame driver: lost data, two channels with one single payload, stereo to mono, CRC.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/aacdec/ps_internal.h"
#include "native/codecs/aacdec/sbr_decoder.h"
#include "native/codecs/aacdec/sbr_frame.h"
#include "native/codecs/aacdec/sbr_hfgen.h"
#include "native/codecs/aacdec/sbr_internal.h"
#include "native/codecs/aacdec/sbr_tables.h"
#include "tests/aacdec/sbr_test_support.h"

namespace aacdec {
namespace {

// ---- Frame driver -----------------------------------------------------------------------------

// Parametric stereo that meets a block without SBR data still writes channel 1.
TEST(SbrDriver, ParametricStereoFrameWithoutDataWritesTheRightChannel) {
    SbrDecoder* sbr = SbrCreate(24000, 0);
    ASSERT_NE(nullptr, sbr);
    sbr->psActive = 1;
    std::vector<int16_t> left(2048), right(2048, 0x5A5A);
    for (int n = 0; n < 1024; ++n) {
        left[n] = int16_t(std::lround(6000 * std::sin(2 * M_PI * 440 * n / 24000.0)));
    }
    SbrPayloadList empty{};
    int frames = 3;
    int channels = 0;
    for (int f = 0; f < frames; ++f) {
        std::fill(right.begin(), right.end(), int16_t(0x5A5A));
        channels = SbrDecodeBlock(sbr, &empty, left.data(), right.data(), 1);
    }
    EXPECT_EQ(2, channels);
    int stale = 0;
    for (int16_t v : right) {
        stale += v == 0x5A5A;
    }
    EXPECT_EQ(0, stale);
    SbrFree(sbr);
}

// An SBR payload (the bits after extension_type) with the default header at 44.1 kHz and one
// FIXFIX envelope of a single channel element.
BitWriter SinglePayload() {
    BitWriter w;
    w.PutBits("1");                 // bs_header_flag
    w.Put(0b1111101100000000, 16);  // amp 1, start 15, stop 6, xover 0, defaults
    w.PutBits("0");                 // bs_data_extra
    w.PutBits("00" "001");          // FIXFIX, one envelope, high resolution
    w.PutBits("0" "0");             // df_env, df_noise
    SbrHeader h;
    SbrInitHeader(&h, 44100);
    SbrFreqTables t{};
    SbrDeriveFreqTables(&h, &t);
    for (int i = 0; i < t.nNoise; ++i) {
        w.PutBits("00");  // invf
    }
    w.Put(20, 7);  // first envelope value (1.5 dB: a single FIXFIX envelope)
    for (int i = 1; i < t.nHigh; ++i) {
        w.PutBits("00");  // 0 in f_env_1_5dB
    }
    w.Put(10, 5);  // first noise value
    for (int i = 1; i < t.nNoise; ++i) {
        w.PutBits("0");  // 0 in f_env_3_0dB
    }
    w.PutBits("0" "0");  // no harmonics, no extension
    return w;
}

SbrPayloadList OnePayload(const BitWriter& body, int type) {
    SbrPayloadList list{};
    list.count = 1;
    SbrPayload& e = list.entries[0];
    e.elementType = 0;
    e.extensionType = uint16_t(type);
    // The payload's first byte keeps the 4 bits after extension_type in its low half.
    BitWriter w;
    w.Put(0, 4);
    for (int i = 0; i < body.bits; ++i) {
        w.Put((body.bytes[i / 8] >> (7 - i % 8)) & 1, 1);
    }
    e.byteCount = uint16_t(w.bytes.size());
    std::memcpy(e.data, w.bytes.data(), w.bytes.size());
    return list;
}

// A two-channel block whose only payload is a single channel element: channel 0 gets its SBR
// data, channel 1 its own core upsampled; neither reads the other's samples.
TEST(SbrDriver, TwoChannelsWithOneSinglePayload) {
    SbrDecoder* sbr = SbrCreate(22050, 0);
    ASSERT_NE(nullptr, sbr);
    SbrPayloadList list = OnePayload(SinglePayload(), 13);
    std::vector<int16_t> left(2048), right(2048);
    double rightEnergy = 0;
    for (int f = 0; f < 4; ++f) {
        for (int n = 0; n < 1024; ++n) {
            left[n] = int16_t(std::lround(6000 * std::sin(2 * M_PI * 440 * (n + 1024 * f) / 22050.0)));
            right[n] = int16_t(std::lround(3000 * std::sin(2 * M_PI * 1000 * (n + 1024 * f) / 22050.0)));
        }
        EXPECT_EQ(2, SbrDecodeBlock(sbr, &list, left.data(), right.data(), 2));
        EXPECT_EQ(2, sbr->header.state);
        if (f == 3) {
            for (int16_t v : right) {
                rightEnergy += double(v) * v;
            }
        }
    }
    // The right channel is its own 3000-amplitude tone: mean square 4.5e6.
    EXPECT_NEAR(4.5e6, rightEnergy / 2048, 0.5e6);
    SbrFree(sbr);
}

// A stereo stream that turns mono: channel 1's tail is not dropped but fades out through
// channel 0 (here channel 0 was silent and channel 1 a tone).
TEST(SbrDriver, StereoToMonoKeepsTheRightChannelsTail) {
    SbrDecoder* sbr = SbrCreate(22050, 0);
    ASSERT_NE(nullptr, sbr);
    SbrPayloadList empty{};
    std::vector<int16_t> left(2048), right(2048);
    for (int f = 0; f < 3; ++f) {
        std::fill(left.begin(), left.end(), int16_t(0));
        for (int n = 0; n < 1024; ++n) {
            right[n] = int16_t(std::lround(8000 * std::sin(2 * M_PI * 500 * (n + 1024 * f) / 22050.0)));
        }
        ASSERT_EQ(2, SbrDecodeBlock(sbr, &empty, left.data(), right.data(), 2));
    }
    std::fill(left.begin(), left.end(), int16_t(0));
    ASSERT_EQ(1, SbrDecodeBlock(sbr, &empty, left.data(), nullptr, 1));
    double tail = 0;
    for (int n = 0; n < 512; ++n) {
        tail += double(left[n]) * left[n];
    }
    EXPECT_GT(tail / 512, 1e6);  // about half the tone's amplitude
    SbrFree(sbr);
}

// EXT_SBR_DATA_CRC: the payload counts only when its 10-bit CRC matches.
TEST(SbrDriver, CrcProtectedPayloads) {
    BitWriter body = SinglePayload();
    BitWriter w;
    w.Put(0, 10);  // CRC placeholder
    for (int i = 0; i < body.bits; ++i) {
        w.Put((body.bytes[i / 8] >> (7 - i % 8)) & 1, 1);
    }
    SbrPayloadList list = OnePayload(w, 14);
    SbrPayload& e = list.entries[0];
    // The CRC covers every payload bit after it, the final padding included.
    AACBitReader r;
    AACBitReaderInit(&r, e.data, e.byteCount);
    AACBitReaderSkip(&r, 14);
    uint32_t crc = SbrCrc(&r, 8 * e.byteCount - 14);
    for (bool good : {true, false}) {
        uint32_t value = good ? crc : crc ^ 1;
        for (int i = 0; i < 10; ++i) {
            int bit = 4 + i;
            uint8_t mask = uint8_t(0x80 >> (bit % 8));
            e.data[bit / 8] = uint8_t((e.data[bit / 8] & ~mask) | (((value >> (9 - i)) & 1) ? mask : 0));
        }
        SbrDecoder* sbr = SbrCreate(22050, 0);
        std::vector<int16_t> left(2048, 0);
        SbrDecodeBlock(sbr, &list, left.data(), nullptr, 1);
        EXPECT_EQ(good ? 2 : 0, sbr->header.state) << good;
        SbrFree(sbr);
    }
    // A generator check: one 1 bit gives the polynomial itself.
    BitWriter one;
    one.PutBits("1");
    AACBitReader rr = Reader(one);
    EXPECT_EQ(0x233u, SbrCrc(&rr, 1));
}

}  // namespace
}  // namespace aacdec
