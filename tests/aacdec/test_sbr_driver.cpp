// SBR decoder instance, channel frame processing and frame driver over a core-like work area
// and channel block: creation and reset, payload loss and CRC, channel-count transitions,
// parametric stereo, and the block exponents across frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/aacdec/sbr_decoder.h"
#include "native/codecs/aacdec/sbr_tables.h"
#include "native/codecs/platform/mplatform.h"
#include "tests/aacdec/sbr_test_support.h"

namespace aacdec {
namespace {

// The memory the AAC core hands over: its work area (SBR borrows around byte 6144) and six
// channel buffers of 2336 samples whose frames start 288 samples in.
struct CoreMemory {
    std::vector<uint8_t> work = std::vector<uint8_t>(kWorkAreaBytes, 0);
    std::vector<uint8_t> block = std::vector<uint8_t>(6 * kChannelBufferBytes, 0);
    uint8_t* W() { return work.data() + kWorkUserOffset; }
    int16_t* Frame(int c)
    {
        return reinterpret_cast<int16_t*>(block.data() + c * kChannelBufferBytes + kChannelLeadBytes);
    }
    // 1024 core samples of a tone starting at sample `start` of the stream.
    void Tone(int c, double amplitude, double hz, double rate, int start)
    {
        for (int n = 0; n < 1024; ++n) {
            Frame(c)[n] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * (n + start) / rate)));
        }
    }
    void Silence(int c) { std::memset(Frame(c), 0, 2048 * 2); }
    void Fill(int c, int16_t v) { std::fill(Frame(c), Frame(c) + 2048, v); }
};

// Path from the root of a Huffman tree to the leaf of value v ("" when there is none).
bool HuffPath(const uint16_t* tree, int node, int v, std::string* path)
{
    for (int bit = 0; bit < 2; ++bit) {
        int child = int8_t(bit ? tree[node] & 0xFF : tree[node] >> 8);
        path->push_back(char('0' + bit));
        if (child < 0 ? child + 64 == v : HuffPath(tree, child, v, path)) {
            return true;
        }
        path->pop_back();
    }
    return false;
}
void PutHuff(BitWriter* w, const uint16_t* tree, int v)
{
    std::string path;
    ASSERT_TRUE(HuffPath(tree, 0, v, &path)) << v;
    w->PutBits(path.c_str());
}

void PutBody(BitWriter* w, const BitWriter& body)
{
    for (size_t i = 0; i < body.bits(); ++i) {
        w->PutBit((body.bytes()[i / 8] >> (7 - i % 8)) & 1);
    }
}

// ps_data() with one fixed envelope, 10-band coarse IID all at iid and ICC all 0.
BitWriter PsData(int iid)
{
    BitWriter w;
    w.PutBits("1"
              "1"
              "000"
              "1"
              "000"
              "0"); // header: IID mode 0, ICC mode 0, no extension
    w.PutBits("0"
              "01"); // fixed frame, one envelope
    w.PutBits("0");  // IID in frequency direction
    PutHuff(&w, kPsHuff_iid_coarse_df, iid);
    for (int b = 1; b < 10; ++b) {
        PutHuff(&w, kPsHuff_iid_coarse_df, 0);
    }
    w.PutBits("0"); // ICC in frequency direction
    for (int b = 0; b < 10; ++b) {
        PutHuff(&w, kPsHuff_icc_df, 0);
    }
    return w;
}

// sbr_single_channel_element() with the default header (start 15, stop 6) at rate, one FIXFIX
// envelope at `level` and a noise floor at `noise`, optionally with parametric stereo.
BitWriter SinglePayload(uint32_t rate, int level = 40, int noise = 10, const BitWriter* ps = nullptr,
                        bool header = true, bool timeCoded = false, int start = 15)
{
    SbrHeader h;
    SbrInitHeader(&h, rate);
    h.startFreq = int16_t(start);
    SbrFreqTables t{};
    EXPECT_EQ(0, SbrDeriveFreqTables(&h, &t));
    BitWriter w;
    if (header) {
        w.PutBits("1");
        w.Put(0x8000 | uint32_t(start) << 11 | 6 << 7, 16); // amp 1, stop 6, xover 0, no extras
    } else {
        w.PutBits("0");
    }
    w.PutBits("0"); // bs_data_extra
    w.PutBits("00"
              "001"); // FIXFIX, one envelope, high resolution
    w.PutBits(timeCoded ? "1" : "0");
    w.PutBits("0"); // df_noise
    for (int i = 0; i < t.nNoise; ++i) {
        w.PutBits("00"); // invf
    }
    if (timeCoded) {
        for (int i = 0; i < t.nHigh; ++i) {
            PutHuff(&w, kSbrHuff_t_env_1_5dB, 0);
        }
    } else {
        w.Put(uint32_t(level), 7); // 1.5 dB steps: a single FIXFIX envelope
        for (int i = 1; i < t.nHigh; ++i) {
            PutHuff(&w, kSbrHuff_f_env_1_5dB, 0);
        }
    }
    w.Put(uint32_t(noise), 5);
    for (int i = 1; i < t.nNoise; ++i) {
        PutHuff(&w, kSbrHuff_f_env_3_0dB, 0);
    }
    w.PutBits("0"); // no sinusoids
    if (ps == nullptr) {
        w.PutBits("0");
    } else {
        int bytes = (2 + int(ps->bits()) + 7) / 8;
        w.PutBits("1");
        w.Put(uint32_t(bytes), 4);
        w.PutBits("10"); // EXTENSION_ID_PS
        PutBody(&w, *ps);
        w.Put(0, bytes * 8 - 2 - int(ps->bits()));
    }
    return w;
}

// A payload list entry as the core stores it: the 4 bits after extension_type in the low half
// of the first byte, then the payload; extraBytes of padding make it too long.
void AddPayload(SbrPayloadList* list, const BitWriter& body, int type, int elementType = 0, int extraBytes = 0)
{
    SbrPayload& e = list->entries[list->count++];
    e = SbrPayload{};
    e.elementType = uint16_t(elementType);
    e.extensionType = uint16_t(type);
    BitWriter w;
    w.Put(0, 4);
    PutBody(&w, body);
    e.byteCount = uint16_t(w.bytes().size() + extraBytes);
    std::memcpy(e.data, w.bytes().data(), w.bytes().size());
}

SbrPayloadList Payloads(const BitWriter& body, int type = 13, int extraBytes = 0)
{
    SbrPayloadList list{};
    AddPayload(&list, body, type, 0, extraBytes);
    return list;
}

double Energy(const int16_t* x, int n)
{
    double e = 0;
    for (int i = 0; i < n; ++i) {
        e += double(x[i]) * x[i];
    }
    return e / n;
}

// Mean power of x in [lowHz, highHz) by a direct DFT over a Hann window.
double BandPower(const int16_t* x, int n, double rate, double lowHz, double highHz)
{
    double sum = 0;
    for (int k = int(lowHz * n / rate); k < int(highHz * n / rate); ++k) {
        double re = 0, im = 0;
        for (int i = 0; i < n; ++i) {
            double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / n);
            re += w * x[i] * std::cos(2 * M_PI * k * i / n);
            im -= w * x[i] * std::sin(2 * M_PI * k * i / n);
        }
        sum += re * re + im * im;
    }
    return sum;
}

int Count(const int16_t* x, int n, int16_t v)
{
    int c = 0;
    for (int i = 0; i < n; ++i) {
        c += x[i] == v;
    }
    return c;
}

struct Decoder {
    CoreMemory mem;
    SbrDecoder* sbr;
    explicit Decoder(uint32_t coreRate = 22050, int probe = 0)
        : sbr(SbrDecoderCreate(mem.W(), coreRate, 1024, 0, 0, probe))
    {}
    ~Decoder() { SbrDecoderFree(sbr); }
    int Run(const SbrPayloadList& list, int channels)
    {
        aacdec::SbrDecodeFrame(sbr, &list, mem.Frame(0), &channels, 0);
        return channels;
    }
};

// ---- Instance ---------------------------------------------------------------------------------

// Probing parses only: nothing is borrowed from the core, no PS block is taken, no sample
// changes, and the parametric-stereo extension still shows as channel mode 3.
TEST(SbrInstance, ProbeModeParsesWithoutBorrowing)
{
    CoreMemory mem;
    std::fill(mem.work.begin(), mem.work.end(), uint8_t(0xA5));
    mem.Tone(0, 5000, 440, 22050, 0);
    const std::vector<uint8_t> work = mem.work, block = mem.block;
    SbrDecoder* sbr = SbrDecoderCreate(mem.W(), 22050, 1024, 0, 0, 1);
    ASSERT_NE(nullptr, sbr);
    EXPECT_EQ(nullptr, sbr->matrix);
    EXPECT_EQ(nullptr, sbr->savedSlots[0]);
    EXPECT_EQ(nullptr, sbr->savedSlots[1]);
    EXPECT_EQ(nullptr, sbr->ps.block);
    BitWriter ps = PsData(0);
    SbrPayloadList list = Payloads(SinglePayload(44100, 40, 10, &ps));
    int channels = 1;
    EXPECT_EQ(0, aacdec::SbrDecodeFrame(sbr, &list, mem.Frame(0), &channels, 1));
    EXPECT_EQ(3, sbr->header.channelMode);
    EXPECT_EQ(1, channels);
    EXPECT_EQ(work, mem.work);
    EXPECT_EQ(block, mem.block);
    EXPECT_EQ(0, SbrDecoderReset(sbr, 22050, 1024, 0));
    EXPECT_EQ(work, mem.work);
    SbrDecoderFree(sbr);
    SbrDecoderFree(nullptr);
    EXPECT_EQ(0, SbrDecoderReset(nullptr, 22050, 1024, 0));
}

int FailPsBlock(void*, int32_t size)
{
    return size == kPsBlockBytes;
}

// Without the 1024-byte PS block creation fails; of the core's work area only the borrowed
// 9216 bytes from W - 6144 were touched (cleared).
TEST(SbrInstance, CreationWithoutThePsBlockFails)
{
    CoreMemory mem;
    std::fill(mem.work.begin(), mem.work.end(), uint8_t(0xA5));
    MMemSetFailHook(FailPsBlock, nullptr);
    SbrDecoder* sbr = SbrDecoderCreate(mem.W(), 22050, 1024, 0, 0, 0);
    MMemSetFailHook(nullptr, nullptr);
    EXPECT_EQ(nullptr, sbr);
    for (int i = 0; i < kWorkAreaBytes; ++i) {
        bool borrowed = i >= kWorkUserOffset - 6144 && i < kWorkUserOffset + 3072;
        ASSERT_EQ(borrowed ? 0 : 0xA5, mem.work[i]) << i;
    }
}

// A reset after frames of 64-band synthesis: banks, saved slots and exponents as created.
TEST(SbrInstance, ResetClearsTheBanksAndExponents)
{
    Decoder d;
    SbrPayloadList list = Payloads(SinglePayload(44100));
    for (int f = 0; f < 3; ++f) {
        d.mem.Tone(0, 8000, 1000, 22050, 1024 * f);
        d.Run(list, 1);
    }
    ASSERT_EQ(2, d.sbr->header.state);
    SbrDecoderReset(d.sbr, 22050, 1024, 0);
    EXPECT_EQ(0, d.sbr->header.state);
    for (const SbrChannel& ch : d.sbr->channel) {
        EXPECT_EQ(64, ch.synthesis.bands);
        EXPECT_EQ(-6, ch.scale.synthExp);
        EXPECT_EQ(31, ch.scale.prevLowExp);
        EXPECT_EQ(31, ch.scale.prevHighExp);
        EXPECT_EQ(31, ch.scale.highExp);
        EXPECT_EQ(0, ch.synthesis.slotPos);
        EXPECT_EQ(kSbrSynthBufferValues, Count(ch.synthesis.buffer, kSbrSynthBufferValues, 0));
        EXPECT_EQ(16, ch.prev->prevEndBorder);
        EXPECT_EQ(0, ch.prev->prevKx);
    }
    const uint8_t* borrowed = d.mem.W() - 6144;
    EXPECT_EQ(6144, std::count(borrowed, borrowed + 6144, uint8_t(0)));
}

// ---- Frame driver ---------------------------------------------------------------------------

// A block without payloads while SBR runs: the frame is concealed from the previous envelopes
// (the high band stays), and the channel count decides the pair flag (channel 1 is written).
TEST(SbrDriver, EmptyPayloadListConceals)
{
    for (int channels : {1, 2}) {
        Decoder d;
        SbrPayloadList list{};
        AddPayload(&list, SinglePayload(44100), 13, 0);
        if (channels == 2) {
            AddPayload(&list, SinglePayload(44100), 13, 0);
        }
        for (int f = 0; f < 3; ++f) {
            d.mem.Tone(0, 8000, 1000, 22050, 1024 * f);
            d.mem.Tone(1, 8000, 1000, 22050, 1024 * f);
            ASSERT_EQ(channels, d.Run(list, channels));
        }
        const double highBefore = BandPower(d.mem.Frame(0), 2048, 44100, 11300, 12500);
        SbrPayloadList empty{};
        d.mem.Tone(0, 8000, 1000, 22050, 3072);
        d.mem.Tone(1, 8000, 1000, 22050, 3072);
        d.mem.Fill(1, 0x5A5A);
        d.mem.Tone(1, 8000, 1000, 22050, 3072);
        EXPECT_EQ(channels, d.Run(empty, channels));
        EXPECT_EQ(1, d.sbr->header.frameError) << channels;
        EXPECT_EQ(2, d.sbr->header.state) << channels;
        const double highAfter = BandPower(d.mem.Frame(0), 2048, 44100, 11300, 12500);
        EXPECT_GT(highBefore, 0) << channels;
        EXPECT_NEAR(highBefore, highAfter, highBefore * 0.8) << channels;
        if (channels == 2) {
            EXPECT_EQ(0, Count(d.mem.Frame(1), 2048, 0x5A5A));
        }
    }
}

// An EXT_SBR_DATA_CRC payload with its CRC field set to crc (or to the right CRC when crc < 0).
SbrPayloadList CrcPayload(const BitWriter& body, int crc = -1)
{
    BitWriter w;
    w.Put(0, 10);
    PutBody(&w, body);
    SbrPayloadList list = Payloads(w, 14);
    SbrPayload& e = list.entries[0];
    if (crc < 0) {
        AACBitReader r;
        AACBitReaderInit(&r, e.data, e.byteCount);
        AACBitReaderSkip(&r, 14);
        crc = 0;
        for (int i = 0; i < 8 * e.byteCount - 14; ++i) {
            int bit = int(AACBitReaderReadBit(&r));
            crc = (((crc >> 9) & 1) != bit ? (crc << 1) ^ 0x233 : crc << 1) & 0x3FF;
        }
    }
    for (int i = 0; i < 10; ++i) {
        int bit = 4 + i;
        uint8_t mask = uint8_t(0x80 >> (bit % 8));
        e.data[bit / 8] = uint8_t((e.data[bit / 8] & ~mask) | (((crc >> (9 - i)) & 1) ? mask : 0));
    }
    return list;
}

int RightCrc(const BitWriter& body)
{
    SbrPayloadList l = CrcPayload(body);
    const uint8_t* d = l.entries[0].data;
    return ((d[0] & 15) << 6) | (d[1] >> 2);
}

// EXT_SBR_DATA_CRC: the payload counts only when its 10-bit CRC over the rest matches; a
// one-byte payload has no room for it and counts as bad.
TEST(SbrDriver, CrcProtectedPayloads)
{
    BitWriter body = SinglePayload(44100);
    const int crc = RightCrc(body);
    struct Case {
        const char* name;
        int crc;
        int byteCount; // 0: as built
        int state;
    };
    for (const Case& c : {Case{"good", crc, 0, 2}, Case{"bad", crc ^ 1, 0, 0}, Case{"one byte", crc, 1, 0}}) {
        SbrPayloadList l = CrcPayload(body, c.crc);
        if (c.byteCount != 0) {
            l.entries[0].byteCount = uint16_t(c.byteCount);
        }
        Decoder d;
        d.mem.Tone(0, 5000, 440, 22050, 0);
        d.Run(l, 1);
        EXPECT_EQ(c.state, d.sbr->header.state) << c.name;
        EXPECT_EQ(c.state == 2 ? 0 : 1, d.sbr->header.frameError) << c.name;
    }
    // The generator: one 1 bit after a CRC field of 0x233; the reader stays behind the field.
    BitWriter one;
    one.Put(0x233, 10);
    one.PutBits("1");
    AACBitReader rr = Reader(one);
    EXPECT_EQ(1, SbrCheckCrc(&rr, 1));
    EXPECT_EQ(10, AACBitReaderBitsUsed(&rr));
}

// A payload that fails its CRC changes nothing: the header it carries is not applied.
TEST(SbrDriver, CorruptPayloadKeepsTheHeader)
{
    Decoder d;
    d.mem.Tone(0, 5000, 440, 22050, 0);
    d.Run(CrcPayload(SinglePayload(44100)), 1);
    ASSERT_EQ(2, d.sbr->header.state);
    ASSERT_EQ(32, d.sbr->tables->kx);
    BitWriter other = SinglePayload(44100, 40, 10, nullptr, true, false, 5);
    d.Run(CrcPayload(other, RightCrc(other) ^ 0x200), 1);
    EXPECT_EQ(15, d.sbr->header.startFreq);
    EXPECT_EQ(32, d.sbr->tables->kx);
    EXPECT_EQ(1, d.sbr->header.frameError);
    d.Run(CrcPayload(other), 1);
    EXPECT_EQ(5, d.sbr->header.startFreq);
    EXPECT_GT(32, d.sbr->tables->kx);
}

// A payload that leaves bytes unread, or reads past its end, is bad.
TEST(SbrDriver, PayloadMustBeConsumedToTheLastByte)
{
    struct Case {
        int extraBytes;
        int state;
    };
    for (Case c : {Case{0, 2}, Case{1, 0}, Case{-1, 0}}) {
        Decoder d;
        BitWriter body = SinglePayload(44100);
        SbrPayloadList list = Payloads(body, 13, c.extraBytes);
        d.Run(list, 1);
        EXPECT_EQ(c.state, d.sbr->header.state) << c.extraBytes;
    }
}

// Two single channel payloads in a two-channel block: the second fills channel 1's data and
// both channels are regenerated.
TEST(SbrDriver, TwoSinglePayloadsAreProcessedAsAPair)
{
    Decoder d;
    SbrPayloadList list{};
    AddPayload(&list, SinglePayload(44100, 40), 13);
    AddPayload(&list, SinglePayload(44100, 50), 13);
    for (int f = 0; f < 3; ++f) {
        d.mem.Tone(0, 8000, 1000, 22050, 1024 * f);
        d.mem.Tone(1, 8000, 1000, 22050, 1024 * f);
        ASSERT_EQ(2, d.Run(list, 2));
    }
    EXPECT_EQ(2, d.sbr->header.state);
    EXPECT_EQ(0, d.sbr->header.frameError);
    const double high0 = BandPower(d.mem.Frame(0), 2048, 44100, 11300, 12500);
    const double high1 = BandPower(d.mem.Frame(1), 2048, 44100, 11300, 12500);
    // 10 steps of 1.5 dB more energy in channel 1's envelope.
    EXPECT_GT(high0, 0);
    EXPECT_NEAR(15.0, 10 * std::log10(high1 / high0), 3.0);
}

// A two-channel block whose only payload is a single channel element: each channel works on
// its own samples; channel 1 is its own core upsampled, nothing of it reaches channel 0.
TEST(SbrDriver, TwoChannelsWithOneSinglePayloadKeepTheirOwnSamples)
{
    Decoder d;
    SbrPayloadList list = Payloads(SinglePayload(44100));
    for (int f = 0; f < 4; ++f) {
        d.mem.Silence(0);
        d.mem.Tone(1, 6000, 1000, 22050, 1024 * f);
        ASSERT_EQ(2, d.Run(list, 2));
        ASSERT_EQ(2, d.sbr->header.state);
    }
    EXPECT_LT(BandPower(d.mem.Frame(0), 2048, 44100, 500, 1500),
              1e-6 * BandPower(d.mem.Frame(1), 2048, 44100, 500, 1500));
    // Channel 1's own 6000-amplitude tone: mean square 1.8e7.
    EXPECT_NEAR(1.8e7, Energy(d.mem.Frame(1), 2048), 0.2e7);
}

// A mono stream with parametric stereo comes out as two channels, channel 1 the right one: IID
// +7 puts the sound left, -7 right.
TEST(SbrDriver, MonoParametricStereoWritesTheRightChannel)
{
    for (int iid : {7, -7}) {
        Decoder d;
        BitWriter ps = PsData(iid);
        SbrPayloadList list = Payloads(SinglePayload(44100, 40, 10, &ps));
        int channels = 1;
        for (int f = 0; f < 4; ++f) {
            d.mem.Tone(0, 8000, 1000, 22050, 1024 * f);
            d.mem.Fill(1, 0x5A5A);
            channels = d.Run(list, 1);
        }
        EXPECT_EQ(2, channels);
        EXPECT_EQ(3, d.sbr->header.channelMode);
        EXPECT_EQ(0, Count(d.mem.Frame(1), 2048, 0x5A5A));
        const double left = Energy(d.mem.Frame(0), 2048), right = Energy(d.mem.Frame(1), 2048);
        EXPECT_GT(left, 0);
        EXPECT_GT(right, 0);
        // Coarse IID 7 is 25 dB.
        EXPECT_NEAR(iid > 0 ? 25 : -25, 10 * std::log10(left / right), 3) << iid;
    }
}

// A parametric-stereo frame without usable SBR data: channel 1 is written all the same (the
// mono synthesis), never left with stale samples.
TEST(SbrDriver, ParametricStereoWithoutSbrDataWritesChannel1)
{
    Decoder d;
    BitWriter ps = PsData(0);
    SbrPayloadList bad = Payloads(SinglePayload(44100, 40, 10, &ps), 13, 1);
    d.mem.Tone(0, 8000, 1000, 22050, 0);
    d.mem.Fill(1, 0x5A5A);
    EXPECT_EQ(2, d.Run(bad, 1));
    EXPECT_NE(2, d.sbr->header.state);
    EXPECT_EQ(0, std::memcmp(d.mem.Frame(0), d.mem.Frame(1), 2048 * 2));
    EXPECT_GT(Energy(d.mem.Frame(1), 2048), 0);
}

// A stereo stream that turns mono: channel 1's tail is not dropped but fades out through
// channel 0 (here channel 0 was silent and channel 1 a tone).
TEST(SbrDriver, StereoToMonoMergesChannel1IntoChannel0)
{
    Decoder d;
    SbrPayloadList empty{};
    for (int f = 0; f < 3; ++f) {
        d.mem.Silence(0);
        d.mem.Tone(1, 8000, 500, 22050, 1024 * f);
        ASSERT_EQ(2, d.Run(empty, 2));
    }
    EXPECT_EQ(2, d.sbr->header.channelMode);
    d.mem.Silence(0);
    SbrPayloadList mono = Payloads(SinglePayload(44100));
    ASSERT_EQ(1, d.Run(mono, 1));
    // About half the tone's amplitude at the start of the frame.
    EXPECT_GT(Energy(d.mem.Frame(0), 512), 1e6);
    const uint8_t* saved1 = reinterpret_cast<const uint8_t*>(d.sbr->savedSlots[1]);
    EXPECT_EQ(kSbrSavedSlotBytes, std::count(saved1, saved1 + kSbrSavedSlotBytes, uint8_t(0)));
}

// After the merge, further mono frames of a stream whose header still says stereo (no header
// yet) are not merged again: channel 1's state is stale by then, and folding it in each frame
// would halve channel 0's bank every frame.
TEST(SbrDriver, StereoToMonoMergesOnce)
{
    Decoder d;
    SbrPayloadList empty{};
    int f = 0;
    for (; f < 3; ++f) {
        d.mem.Tone(0, 8000, 1000, 22050, 1024 * f);
        d.mem.Tone(1, 8000, 1000, 22050, 1024 * f);
        ASSERT_EQ(2, d.Run(empty, 2));
    }
    SbrPayloadList mono = Payloads(SinglePayload(44100, 40, 10, nullptr, false));
    for (; f < 8; ++f) {
        d.mem.Tone(0, 8000, 1000, 22050, 1024 * f);
        ASSERT_EQ(1, d.Run(mono, 1));
        ASSERT_EQ(2, d.sbr->header.channelMode);
        if (f >= 5) {
            EXPECT_NEAR(3.2e7, Energy(d.mem.Frame(0), 2048), 0.1e7) << f;
        }
    }
}

// ---- Channel frame processing ---------------------------------------------------------------

// Silence: the analysis OR is 0, lowExp rises by 31 and the output stays silent.
TEST(SbrChannelProcessing, SilentFrameRaisesLowExpBy31)
{
    for (int channels : {1, 2}) {
        Decoder d;
        SbrPayloadList empty{};
        d.mem.Fill(0, 0x1234);
        d.mem.Silence(0);
        d.Run(empty, channels);
        EXPECT_EQ((channels == 1 ? -8 : -10) + 31, d.sbr->channel[0].scale.lowExp) << channels;
        EXPECT_EQ(2048, Count(d.mem.Frame(0), 2048, 0)) << channels;
    }
}

// Without SBR data a frame is the core signal through the banks at twice the rate, on both
// paths: the same tone at the same level, nothing above the core band.
TEST(SbrChannelProcessing, FrameWithoutDataIsTheCoreSignalUpsampled)
{
    for (int channels : {1, 2}) {
        Decoder d;
        SbrPayloadList empty{};
        for (int f = 0; f < 4; ++f) {
            d.mem.Tone(0, 8000, 1000, 22050, 1024 * f);
            d.mem.Tone(1, 8000, 1000, 22050, 1024 * f);
            d.Run(empty, channels);
        }
        for (int c = 0; c < channels; ++c) {
            const int16_t* out = d.mem.Frame(c);
            EXPECT_NEAR(3.2e7, Energy(out, 2048), 0.1e7) << channels << " " << c;
            const double tone = BandPower(out, 2048, 44100, 900, 1100);
            EXPECT_LT(BandPower(out, 2048, 44100, 11500, 20000), tone * 1e-6) << channels << " " << c;
        }
    }
}

// A frame without SBR data still leaves its last two slots as the generator's history, and its
// saved slots under the one exponent they were made with, so the first regenerated frame after
// a run of such frames neither predicts from stale samples nor reads them at a stale exponent.
TEST(SbrChannelProcessing, FrameWithoutDataKeepsTheGeneratorHistory)
{
    Decoder d;
    SbrPayloadList empty{};
    for (int f = 0; f < 2; ++f) {
        d.mem.Tone(0, 8000, 1000, 22050, 1024 * f);
        d.Run(empty, 1);
    }
    const SbrChannel& ch = d.sbr->channel[0];
    const int32_t* m = ch.savedSlots; // channel 0's matrix starts at its saved slots
    EXPECT_EQ(ch.scale.lowExp, ch.scale.prevLowExp);
    EXPECT_EQ(ch.scale.lowExp, ch.scale.prevHighExp); // one exponent for the whole frame
    int nonZero = 0;
    for (int k = 0; k < 2; ++k) {
        for (int b = 0; b < 32; ++b) {
            ASSERT_EQ(m[(30 + k) * 128 + 2 * b], ch.hfgen.history->re[k][b]) << k << " " << b;
            ASSERT_EQ(m[(30 + k) * 128 + 2 * b + 1], ch.hfgen.history->im[k][b]) << k << " " << b;
            nonZero += ch.hfgen.history->re[k][b] != 0;
        }
    }
    EXPECT_GT(nonZero, 0);
}

// kx grows from 16 to 20 with the previous frame's last envelope ending at SBR slot 18: bands
// 16..19 of saved slots 4 and 5 are cleared; the rest of bands 0..19 keeps its values under
// the low-band exponent, which drops when the moved block has no room to reach it.
TEST(SbrChannelProcessing, KxGrowthRealignsTheSavedSlots)
{
    for (int lowPower : {0, 1}) {
        for (int lowExp : {22, 40}) {
            Decoder d;
            SbrChannel* ch = &d.sbr->channel[0];
            SbrPrevFrame prev{};
            prev.prevEndBorder = 18;
            prev.prevKx = 16;
            const int words = SbrSlotWords(lowPower), per = lowPower ? 1 : 2;
            std::vector<int32_t> m(kSbrMatrixSlots * words, 0);
            auto at = [&](int slot, int band, int part) -> int32_t& { return m[slot * words + band * per + part]; };
            ch->scale.prevLowExp = int16_t(lowExp);
            ch->scale.prevHighExp = 10;
            for (int s = 0; s < 6; ++s) {
                for (int b = 0; b < 64; ++b) {
                    for (int p = 0; p < per; ++p) {
                        at(s, b, p) = b < 16 ? 3 << 20 : s < 4 ? -5 << 12 : 999;
                    }
                }
            }
            SbrRealignSavedSlots(ch, m.data(), &prev, 20, 16, lowPower);
            EXPECT_EQ(lowExp == 22 ? 22 : 26, ch->scale.prevLowExp) << lowExp;
            const double lowScale = std::ldexp(1.0, -ch->scale.prevLowExp);
            for (int s = 0; s < 6; ++s) {
                for (int b = 0; b < 20; ++b) {
                    for (int p = 0; p < per; ++p) {
                        double want = b < 16 ? std::ldexp(3.0, 20 - lowExp) : s < 4 ? -20.0 : 0;
                        ASSERT_DOUBLE_EQ(want, at(s, b, p) * lowScale) << s << " " << b;
                    }
                }
                for (int b = 20; b < 64 && s < 4; ++b) {
                    ASSERT_EQ(-5 << 12, at(s, b, 0)); // the regenerated band stays
                }
            }
        }
    }
}

// The first regenerated frame after a reset (prevKx 0) realigns nothing; a frame after kx 16
// clears bands 16..31 of the saved slots (the previous frame's last envelope ended at 16).
TEST(SbrChannelProcessing, NoRealignmentAfterReset)
{
    for (int prevKx : {0, 16}) {
        Decoder d;
        SbrPayloadList list = Payloads(SinglePayload(44100));
        d.mem.Tone(0, 8000, 1000, 22050, 0);
        d.Run(list, 1);
        ASSERT_EQ(2, d.sbr->header.state);
        SbrChannel* ch = &d.sbr->channel[1];
        ch->prev->prevKx = int16_t(prevKx);
        ch->prev->prevEndBorder = 16;
        int32_t* saved = ch->savedSlots;
        for (int i = 0; i < 6 * 64; ++i) {
            saved[i] = 1000 + i;
        }
        ch->savedLowPower = 1;
        d.mem.Tone(1, 8000, 1000, 22050, 0);
        SbrProcessChannel(ch, d.mem.Frame(1), d.sbr->matrix, &d.sbr->header, d.sbr->tables, &d.sbr->data[0], ch->prev,
                          nullptr, nullptr, nullptr, kSbrProcessValidData | kSbrProcessSecond, 1);
        const int32_t* m = d.sbr->matrix;
        for (int s = 0; s < 6; ++s) {
            for (int b = 0; b < 32; ++b) {
                int32_t want = prevKx == 0 || b < 16 ? 1000 + s * 64 + b : 0;
                ASSERT_EQ(want, m[s * 64 + b]) << prevKx << " " << s << " " << b;
            }
        }
    }
}

} // namespace
} // namespace aacdec
