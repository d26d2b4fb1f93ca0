// The decoding interface: return codes for bad input, pending output through small buffers,
// the output shapes and rates, several raw data blocks per ADTS frame, resampling across frame
// ends, refused upsampling, and reads of stream bytes that stay bounded.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "native/codecs/aacdec/aacdec_internal.h"
#include "native/codecs/platform/mplatform.h"
#include "tests/aacdec/crafted_frames.h"
#include "tests/aacdec/our_decoder.h"
#include "tests/aacdec/reference_codecs.h"

namespace aactest {
namespace {

// One encoded signal: the bare access units, the config the encoder gave with them, and the rate
// and channel count that Adts() writes into each header.
struct Stream {
    std::vector<Bytes> raw;
    Bytes asc;
    int rate;
    int channels;
    std::vector<Bytes> Adts() const
    {
        std::vector<Bytes> frames;
        for (const Bytes& b : raw) {
            frames.push_back(AddAdtsHeader(b, rate, channels));
        }
        return frames;
    }
};

// Encodes a signal lasting 24 frames of 1024 samples once per rate and channel count, and hands
// out the cached result afterwards. An empty raw list marks an entry that has not been filled yet.
// References into a std::map survive later insertions, so a test may hold one stream while it asks
// for another.
const Stream& Encoded(int rate, int channels)
{
    static std::map<std::pair<int, int>, Stream> cache;
    Stream& s = cache[{rate, channels}];
    if (s.raw.empty()) {
        EncodeOptions o;
        o.sampleRate = rate;
        o.channels = channels;
        o.bitrate = 48000 * channels;
        s.raw = EncodeWithLibav(MakeSignal(rate, channels, 24 * 1024.0 / rate, 3), o, &s.asc);
        s.rate = rate;
        s.channels = channels;
    }
    return s;
}

// Decodes a whole byte stream through an output buffer of `capacity` bytes starting `offset`
// bytes into its allocation, calling again as the interface asks.
Pcm DecodeThrough(const AACDecStreamInfo& info, const Bytes& data, int capacity, int offset,
                  const AACDecOutputSpec* spec = nullptr, std::vector<int>* codes = nullptr)
{
    AACDecHandle h = AACDecOpen(&info, spec);
    EXPECT_NE(nullptr, h);
    // The output pointer starts at storage + offset, so an odd offset hands the decoder an address
    // that is not aligned for 16-bit samples.
    std::vector<uint8_t> storage(static_cast<size_t>(capacity + offset));
    Bytes out;
    size_t pos = 0;
    int32_t frames = 0;
    // The bound turns a decoder that stops making progress into a wrong result instead of a test
    // that hangs.
    for (int guard = 0; guard < 1000000; ++guard) {
        AACDecInput in{data.data() + pos, int32_t(data.size() - pos), 0};
        AACDecOutput o{storage.data() + offset, capacity, 0};
        int code = AACDecDecode(h, &in, &o, &frames);
        if (codes != nullptr) {
            codes->push_back(code);
        }
        out.insert(out.end(), storage.begin() + offset, storage.begin() + offset + o.written);
        pos += size_t(in.consumed);
        // Pending output keeps the loop going even when the input is used up. Otherwise it ends at
        // the end of the data, or when a call neither took nor gave anything. A call that writes
        // but consumes nothing must not end it, because a frame of several blocks is consumed only
        // with its last block.
        if (code != AACDEC_OUTPUT_PENDING && (pos >= data.size() || (in.consumed == 0 && o.written == 0))) {
            break;
        }
    }
    AACDecClose(h);
    // Bytes are gathered over the calls and turned into samples only here, so the result does not
    // depend on where one call's output ended.
    Pcm pcm(out.size() / 2);
    std::memcpy(pcm.data(), out.data(), pcm.size() * 2);
    return pcm;
}

// ---- Return codes -------------------------------------------------------------------------------

int DecodeOnce(AACDecHandle h, const Bytes& data, int32_t* consumed, int capacity = 1 << 16)
{
    // The default capacity of 65536 bytes is far more than one stereo frame needs (1024 * 2 * 2 =
    // 4096), so one call can deliver a frame whole. The frame counter is dropped.
    std::vector<uint8_t> out(static_cast<size_t>(capacity));
    AACDecInput in{data.data(), int32_t(data.size()), 0};
    AACDecOutput o{out.data(), capacity, 0};
    int32_t frames = 0;
    int code = AACDecDecode(h, &in, &o, &frames);
    *consumed = in.consumed;
    return code;
}

// A raw mono frame from a writer callback, with the end element appended.
template <typename Fn>
Bytes MonoFrame(Fn body)
{
    // The body may write any elements, not just a single channel: the tests with channel pairs
    // build their frames here too.
    BitWriter w;
    body(w);
    w.Put(7, 3);
    return w.Finish();
}

// Single channel element header up to and including ics_info.
void PutSceLong(BitWriter& w, int maxSfb, int gain = 100)
{
    w.Put(0, 3);
    w.Put(0, 4);
    w.Put(uint32_t(gain), 8);
    PutIcsInfoLong(w, maxSfb);
}

// The last entry of codebook 11 coding the pair (first, second), or none.
const SpectralEntry* Book11Pair(int first, int second)
{
    // The table is static, so the pointers handed out stay valid between calls. A pair that is not
    // in the book gives null, which callers have to rule out before they use the codeword.
    static const std::vector<SpectralEntry> book11 = SpectralEntries(11);
    const SpectralEntry* found = nullptr;
    for (const SpectralEntry& e : book11) {
        if (e.values[0] == first && e.values[1] == second) {
            found = &e;
        }
    }
    return found;
}

// Raw mono frames the decoder refuses, each with the code it answers and whether it steps over the
// frame.
struct BadInputCase {
    const char* name;
    // A lambda without captures converts to this plain function pointer. The body runs only when
    // the test builds the frame, not when the table is initialised.
    void (*body)(BitWriter&);
    int code;
    bool consumesFrame;
};
const BadInputCase kBadInput[] = {
    {"fill and end only",
     [](BitWriter& w) {
         // A fill element of one byte is followed directly by the end element, so the frame holds
         // no channel at all and gives nothing to decode.
         w.Put(6, 3);
         w.Put(1, 4);
         w.Put(0, 8);
     },
     AACDEC_FAILED, true},
    {"gain control",
     [](BitWriter& w) {
         // With max_sfb 0 there are no sections or scale factors to write. The two zero bits
         // switch off pulse data and TNS, and the next bit announces gain control.
         PutSceLong(w, 0);
         w.Put(0, 2);
         w.Put(1, 1);
     },
     AACDEC_FRAME_ERROR, true},
    {"prediction",
     [](BitWriter& w) {
         // The ics_info is written by hand here to reach its last bit: reserved bit, window
         // sequence, window shape, max_sfb of 0, and then the prediction flag set to 1.
         w.Put(0, 3);
         w.Put(0, 4);
         w.Put(100, 8);
         w.Put(0, 1);
         w.Put(0, 2);
         w.Put(0, 1);
         w.Put(0, 6);
         w.Put(1, 1);
     },
     AACDEC_FAILED, true},
    {"max_sfb above the bands", [](BitWriter& w) { PutSceLong(w, 50); }, AACDEC_FAILED, true},
    {"scale factor above 255",
     [](BitWriter& w) {
         // The global gain of 250 plus a difference of 10 makes a scale factor of 260, past the
         // 8-bit range.
         PutSceLong(w, 1, 250);
         PutSectionLong(w, 1, 1);
         PutCodeword(w, ScalefactorCodeword(10));
         PutNoTools(w);
     },
     AACDEC_FAILED, true},
    {"sections past 119 bands",
     [](BitWriter& w) {
         // A 5-bit section length of 31 means "add 31 and read another", so four of them carry the
         // section to 124, well past the max_sfb of 40, before the closing 0 ends it.
         PutSceLong(w, 40);
         w.Put(1, 4);
         for (int i = 0; i < 4; ++i) {
             w.Put(31, 5); // 124 bands and counting
         }
         w.Put(0, 5);
     },
     AACDEC_FAILED, true},
    {"escape prefix of nine",
     [](BitWriter& w) {
         // An escape is a run of ones, a zero, and then prefix + 4 bits. Eight ones is the longest
         // legal run and reaches 8191; nine ones with 13 zero bits would stand for 2^13 = 8192,
         // the first value out of range.
         PutSceLong(w, 1);
         PutSectionLong(w, 11, 1);
         PutCodeword(w, ScalefactorCodeword(0));
         PutNoTools(w);
         // The dereference relies on the null checks at the top of the test, which run before this
         // body is called.
         PutCodeword(w, Book11Pair(16, 0)->codeword);
         w.PutBit(0); // sign
         for (int i = 0; i < 9; ++i) {
             w.PutBit(1);
         }
         w.PutBit(0);
         w.Put(0, 13);
         PutCodeword(w, Book11Pair(0, 0)->codeword);
     },
     AACDEC_FAILED, true},
    {"pulse data in short windows",
     [](BitWriter& w) {
         w.Put(0, 3);
         w.Put(0, 4);
         w.Put(100, 8);
         // Seven set grouping bits join the eight short windows into one group, so a single
         // section and a single scale factor serve them all. Section lengths take 3 bits in short
         // windows instead of 5.
         PutIcsInfoShort(w, 1, 0x7F);
         w.Put(1, 4);
         w.Put(1, 3); // one group: codebook 1 for band 0
         PutCodeword(w, ScalefactorCodeword(0));
         w.Put(1, 1);
         // Pulse count and start band share these 8 bits; a count field of 0 stands for one pulse,
         // whose offset and amplitude are the 9 bits that follow.
         w.Put(0, 8);
         w.Put(0, 9); // pulse data
         w.Put(0, 2);
         // Band 0 has four coefficients in each short window, so one codeword of four values is
         // needed for each of the eight windows.
         for (int i = 0; i < 8; ++i) {
             PutCodeword(w, SpectralEntries(1)[0].codeword);
         }
     },
     AACDEC_FAILED, true},
    {"four channel pairs",
     [](BitWriter& w) {
         // Each pair has its own tag and no common window, so both of its channels carry their own
         // gain and ics_info. Together the pairs ask for eight channels.
         for (int i = 0; i < 4; ++i) {
             w.Put(1, 3);
             w.Put(uint32_t(i), 4);
             w.Put(0, 1);
             for (int c = 0; c < 2; ++c) {
                 w.Put(100, 8);
                 PutIcsInfoLong(w, 0);
                 PutNoTools(w);
             }
         }
     },
     AACDEC_FRAME_ERROR, true},
};

// Each case gets a fresh decoder, so the state left by one refused frame cannot change the answer
// to the next. The same handle must then accept a silent frame, which shows that the error does
// not stick.
TEST(DecodeCodes, TableOfBadInput)
{
    // The escape case dereferences both entries while its frame is being built, so a missing one
    // has to stop the test before the loop.
    ASSERT_NE(nullptr, Book11Pair(16, 0));
    ASSERT_NE(nullptr, Book11Pair(0, 0));
    for (const BadInputCase& c : kBadInput) {
        const Bytes frame = MonoFrame(c.body);
        AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_RAW, 44100, 1);
        AACDecHandle h = AACDecOpen(&info, nullptr);
        int32_t consumed = -1;
        EXPECT_EQ(c.code, DecodeOnce(h, frame, &consumed)) << c.name;
        // The step has to be at least one byte, or a caller would loop on the same bad frame, and
        // no longer than the frame, or it would eat into the next one.
        if (c.consumesFrame) {
            EXPECT_GE(consumed, 1) << c.name;
            EXPECT_LE(consumed, int(frame.size())) << c.name;
        }
        // The decoder goes on with the next good frame.
        EXPECT_EQ(AACDEC_OK, DecodeOnce(h, SilentMonoFrame(), &consumed)) << c.name;
        AACDecClose(h);
    }
}

TEST(DecodeCodes, ElementKindChangingBetweenFramesFails)
{
    // A channel pair with two silent channels: valid in itself, so the later failure comes from
    // the change of element and not from the contents.
    Bytes pair = MonoFrame([](BitWriter& w) {
        w.Put(1, 3);
        w.Put(0, 4);
        w.Put(0, 1);
        for (int c = 0; c < 2; ++c) {
            w.Put(100, 8);
            PutIcsInfoLong(w, 0);
            PutNoTools(w);
        }
    });
    AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_RAW, 44100, 2);
    AACDecHandle h = AACDecOpen(&info, nullptr);
    int32_t consumed = 0;
    // The mono frame decodes although the stream was described as two channels, and it fixes the
    // first element's kind for the frames after it.
    EXPECT_EQ(AACDEC_OK, DecodeOnce(h, SilentMonoFrame(), &consumed));
    EXPECT_EQ(AACDEC_FAILED, DecodeOnce(h, pair, &consumed)); // a pair where a single channel was
    AACDecClose(h);
}

TEST(DecodeCodes, GarbageTruncationAndStreamsThatCannotOpen)
{
    const Stream& s = Encoded(44100, 2);
    std::vector<Bytes> adts = s.Adts();
    AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_ADTS, 44100, 2);
    AACDecHandle h = AACDecOpen(&info, nullptr);
    int32_t consumed = 0;

    Bytes garbage(2000);
    // The fixed seed gives the same bytes on each run.
    std::mt19937 rng(1);
    for (uint8_t& b : garbage) {
        b = uint8_t(rng() % 0xF0); // never 0xFF: no sync anywhere
    }
    EXPECT_EQ(AACDEC_NO_SYNC, DecodeOnce(h, garbage, &consumed));
    // The search gives up after 768 of the 2000 bytes, so one call does a bounded amount of work
    // and the caller comes back with the rest.
    EXPECT_EQ(768, consumed);

    // The header of this half frame is whole and announces more bytes than are there. Nothing is
    // consumed, so the caller can offer the same bytes again with the rest appended.
    Bytes half(adts[3].begin(), adts[3].begin() + long(adts[3].size() / 2));
    EXPECT_EQ(AACDEC_NEED_INPUT, DecodeOnce(h, half, &consumed));
    EXPECT_EQ(0, consumed);

    // Here the half frame comes after 100 bytes without a sync. The call succeeds after skipping
    // them and stops at the header, where the next call can wait for more input.
    Bytes skipThenShort(100, 0x11);
    skipThenShort.insert(skipThenShort.end(), half.begin(), half.end());
    EXPECT_EQ(AACDEC_OK, DecodeOnce(h, skipThenShort, &consumed)); // the skipped bytes only
    EXPECT_EQ(100, consumed);

    // The partial attempts above must leave no trace: the same frame offered whole decodes and is
    // consumed to its last byte.
    EXPECT_EQ(AACDEC_OK, DecodeOnce(h, adts[3], &consumed));
    EXPECT_EQ(int(adts[3].size()), consumed);

    // Six bytes are one short of an ADTS header, so the length cannot be read. The answer is a
    // missing sync, not a call for more input, and the bytes stay unconsumed.
    Bytes tiny(adts[4].begin(), adts[4].begin() + 6);
    EXPECT_EQ(AACDEC_NO_SYNC, DecodeOnce(h, tiny, &consumed));
    EXPECT_EQ(0, consumed);

    std::vector<uint8_t> out(64);
    AACDecInput in{adts[5].data(), int32_t(adts[5].size()), 0};
    AACDecOutput o{out.data(), 64, 0};
    int32_t frames = 0;
    // Each pointer is null in turn while the others are good, so every check has to exist on its
    // own.
    EXPECT_EQ(AACDEC_FAILED, AACDecDecode(nullptr, &in, &o, &frames));
    EXPECT_EQ(AACDEC_FAILED, AACDecDecode(h, nullptr, &o, &frames));
    EXPECT_EQ(AACDEC_FAILED, AACDecDecode(h, &in, nullptr, &frames));
    EXPECT_EQ(AACDEC_FAILED, AACDecDecode(h, &in, &o, nullptr));
    EXPECT_EQ(-1, AACDecReset(nullptr));
    EXPECT_EQ(0, AACDecReset(h));
    AACDecClose(h);
    AACDecClose(nullptr);

    struct Open {
        uint32_t objectType;
        uint32_t rate;
        int channels;
        bool opens;
    };
    // The refused rows differ from a good stream in one property each: the object type, a channel
    // count one past 64, and a rate that is not one of the standard ones. The last row sits
    // exactly on the limit of 64 channels.
    for (const Open& c : {Open{4, 44100, 2, false}, Open{2, 44100, 65, false}, Open{2, 44000, 2, false},
                          Open{1, 44100, 2, true}, Open{5, 44100, 64, true}}) {
        AACDecStreamInfo i = PlainInfo(AACDEC_HEADER_RAW, int(c.rate), c.channels);
        i.objectType = c.objectType;
        AACDecHandle opened = AACDecOpen(&i, nullptr);
        EXPECT_EQ(c.opens, opened != nullptr) << c.objectType << " " << c.rate << " " << c.channels;
        // For the refused rows this closes a null handle, which the interface accepts.
        AACDecClose(opened);
    }
    EXPECT_EQ(nullptr, AACDecOpen(nullptr, nullptr));
}

TEST(DecodeCodes, FrameCounterRestartsAfterReset)
{
    const Stream& s = Encoded(44100, 2);
    std::vector<Bytes> adts = s.Adts();
    AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_ADTS, 44100, 2);
    AACDecHandle h = AACDecOpen(&info, nullptr);
    std::vector<uint8_t> out(1 << 16);
    int32_t frames = -1;
    for (int i = 0; i < 3; ++i) {
        AACDecInput in{adts[i].data(), int32_t(adts[i].size()), 0};
        AACDecOutput o{out.data(), int32_t(out.size()), 0};
        AACDecDecode(h, &in, &o, &frames);
    }
    // The counter runs over the life of the handle and does not restart with each call: three
    // calls of one frame each leave it at 3.
    EXPECT_EQ(3, frames);
    AACDecReset(h);
    AACDecInput in{adts[3].data(), int32_t(adts[3].size()), 0};
    AACDecOutput o{out.data(), int32_t(out.size()), 0};
    AACDecDecode(h, &in, &o, &frames);
    // The reset puts the count back to 0, so the first frame after it counts as 1.
    EXPECT_EQ(1, frames);
    AACDecClose(h);
}

// ---- Output buffers -------------------------------------------------------------------------------

TEST(Output, SmallAndOddBuffersGiveTheSameSamplesAsOneLargeBuffer)
{
    const Stream& s = Encoded(44100, 2);
    Bytes all = Concat(s.Adts());
    AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_ADTS, 44100, 2);
    Pcm reference = DecodeThrough(info, all, 1 << 20, 0);
    // Each access unit yields 1024 samples for each of two channels, 2048 values. This pins the
    // length of the reference before the other runs are compared with it.
    ASSERT_EQ(s.raw.size() * 2048, reference.size());
    // A stereo sample pair takes 4 bytes, so 9 or 37 cannot be filled evenly, while 4095, 4096 and
    // 4097 lie around the size of one decoded frame. Offsets 1 and 3 add unaligned addresses.
    for (int capacity : {9, 12, 37, 1000, 4095, 4096, 4097}) {
        for (int offset : {0, 1, 3}) {
            EXPECT_EQ(reference, DecodeThrough(info, all, capacity, offset))
                << "capacity " << capacity << " offset " << offset;
        }
    }
    // Mono into 2-byte steps.
    const Stream& m = Encoded(22050, 1);
    Bytes mono = Concat(m.Adts());
    AACDecStreamInfo monoInfo = PlainInfo(AACDEC_HEADER_ADTS, 22050, 1);
    // Five bytes hold two mono samples with one byte left over, here at an odd address.
    EXPECT_EQ(DecodeThrough(monoInfo, mono, 1 << 20, 0), DecodeThrough(monoInfo, mono, 5, 1));
}

TEST(Output, PendingSamplesComeFirstAndUseNoInput)
{
    const Stream& s = Encoded(44100, 2);
    std::vector<Bytes> adts = s.Adts();
    AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_ADTS, 44100, 2);
    AACDecHandle h = AACDecOpen(&info, nullptr);
    std::vector<uint8_t> out(1000);
    int32_t frames = 0;
    AACDecInput in{adts[0].data(), int32_t(adts[0].size()), 0};
    AACDecOutput o{out.data(), 1000, 0};
    // The frame decodes to 4096 bytes but only 1000 fit. Its input is consumed at once all the
    // same, so the caller must not offer these bytes again while it collects the rest.
    EXPECT_EQ(AACDEC_OUTPUT_PENDING, AACDecDecode(h, &in, &o, &frames));
    EXPECT_EQ(int32_t(adts[0].size()), in.consumed);
    EXPECT_EQ(1000, o.written);
    int delivered = o.written;
    int code;
    // Empty input is enough to drain the rest: three more calls of 1000 bytes are still pending,
    // and a last one delivers the remaining 96 and answers OK.
    do {
        AACDecInput empty{nullptr, 0, 0};
        AACDecOutput more{out.data(), 1000, 0};
        code = AACDecDecode(h, &empty, &more, &frames);
        EXPECT_EQ(0, empty.consumed);
        delivered += more.written;
    } while (code == AACDEC_OUTPUT_PENDING);
    EXPECT_EQ(AACDEC_OK, code);
    EXPECT_EQ(4096, delivered);
    // Pending samples go out before the next frame is decoded in the same call.
    AACDecInput first{adts[1].data(), int32_t(adts[1].size()), 0};
    AACDecOutput small{out.data(), 1000, 0};
    EXPECT_EQ(AACDEC_OUTPUT_PENDING, AACDecDecode(h, &first, &small, &frames));
    std::vector<uint8_t> big(1 << 16);
    AACDecInput next{adts[2].data(), int32_t(adts[2].size()), 0};
    AACDecOutput large{big.data(), int32_t(big.size()), 0};
    EXPECT_EQ(AACDEC_OK, AACDecDecode(h, &next, &large, &frames));
    EXPECT_EQ(int32_t(adts[2].size()), next.consumed);
    // The 3096 bytes left from the frame before go out first, then the 4096 of the new one, both
    // in one call.
    EXPECT_EQ(4096 - 1000 + 4096, large.written);
    AACDecInput empty{nullptr, 0, 0};
    AACDecOutput none{out.data(), 1000, 0};
    // With nothing pending and no input the call is not an error; it simply writes nothing.
    EXPECT_EQ(AACDEC_OK, AACDecDecode(h, &empty, &none, &frames));
    EXPECT_EQ(0, none.written);
    AACDecClose(h);
}

TEST(Output, ChannelShapes)
{
    const Stream& m = Encoded(22050, 1);
    Bytes mono = Concat(m.Adts());
    AACDecStreamInfo monoInfo = PlainInfo(AACDEC_HEADER_ADTS, 22050, 1);
    Pcm asMono = DecodeThrough(monoInfo, mono, 1 << 20, 0);
    // The spec gives channels and then rate. A rate of 0 leaves the decoded rate alone, so the
    // output is exactly twice the size of the mono one.
    AACDecOutputSpec twice{2, 0};
    Pcm asStereo = DecodeThrough(monoInfo, mono, 1 << 20, 0, &twice);
    ASSERT_EQ(asMono.size() * 2, asStereo.size());
    for (size_t i = 0; i < asMono.size(); ++i) {
        ASSERT_EQ(asMono[i], asStereo[2 * i]);
        ASSERT_EQ(asMono[i], asStereo[2 * i + 1]);
    }
    // A mono stream described as two channels comes out as two equal channels.
    AACDecStreamInfo monoAsTwo = PlainInfo(AACDEC_HEADER_ADTS, 22050, 2);
    EXPECT_EQ(asStereo, DecodeThrough(monoAsTwo, mono, 1 << 20, 0));

    const Stream& s = Encoded(44100, 2);
    Bytes stereo = Concat(s.Adts());
    AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_ADTS, 44100, 2);
    Pcm both = DecodeThrough(info, stereo, 1 << 20, 0);
    AACDecOutputSpec one{1, 0};
    Pcm averaged = DecodeThrough(info, stereo, 1 << 20, 0, &one);
    ASSERT_EQ(both.size() / 2, averaged.size());
    int negativeOdd = 0;
    for (size_t i = 0; i < averaged.size(); ++i) {
        // The sum is formed in int, so two full-scale samples cannot overflow before they are
        // halved.
        int sum = both[2 * i] + both[2 * i + 1];
        ASSERT_EQ(sum / 2, averaged[i]); // truncated towards zero: -3 and -2 give -2
        // Only negative odd sums tell truncation from a shift that rounds down: -5 / 2 is -2,
        // while -5 >> 1 is -3. The count proves that the signal contains enough of them for the
        // comparison to mean something.
        negativeOdd += sum < 0 && sum % 2 != 0;
    }
    EXPECT_GT(negativeOdd, 100);
}

// Fills the core's channel buffers by hand and calls the downmix directly, with no stream
// involved. Only channel 0, the centre, carries a signal, so what arrives on either side is the
// centre's weight alone.
TEST(Output, FiveOneDownmixOfTheCentre)
{
    AACDecCore* core = AACDecCreateCore();
    ASSERT_EQ(0, AACDecAllocBuffers(core, 2));
    core->channelsDecoded = 6;
    for (int c = 0; c < 6; ++c) {
        core->channelMap[c] = uint8_t(c);
        for (int i = 0; i < 1024; ++i) {
            ChannelPcm(core, c)[i] = int16_t(c == 0 ? 10000 : 0);
        }
    }
    int16_t* left = nullptr;
    int16_t* right = nullptr;
    AACDecChannelPointers(core, &left, &right, 1024);
    EXPECT_EQ(2929, left[0]); // 10000 * 0.7071 * 0.4142
    // The left side is checked at the first sample and the right side at the last, so the mix has
    // to cover the whole frame on both.
    EXPECT_EQ(2929, right[1023]);
    AACDecFreeCore(core);
}

// ---- Rates ----------------------------------------------------------------------------------

TEST(Rates, HalfRateTakesEveryOtherSample)
{
    const Stream& s = Encoded(48000, 2);
    Bytes all = Concat(s.Adts());
    AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_ADTS, 48000, 2);
    Pcm full = DecodeThrough(info, all, 1 << 20, 0);
    AACDecOutputSpec half{2, 24000};
    Pcm halved = DecodeThrough(info, all, 1 << 20, 0, &half);
    ASSERT_EQ(full.size() / 2, halved.size());
    for (size_t i = 0; i < halved.size() / 2; ++i) {
        // Samples are interleaved, so output pair i comes from input pair 2i: for i = 3, values 12
        // and 13 go to 6 and 7. The match is exact, so no filtering or interpolation takes place
        // at this ratio.
        ASSERT_EQ(full[4 * i], halved[2 * i]);
        ASSERT_EQ(full[4 * i + 1], halved[2 * i + 1]);
    }
}

// Resampling runs on across frame ends: the output is one linear interpolation of the whole
// decoded signal, so the rate is exact and frame ends leave no seams.
TEST(Rates, ResamplingIsContinuousAcrossFrames)
{
    const Stream& s = Encoded(44100, 1);
    Bytes all = Concat(s.Adts());
    AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_ADTS, 44100, 1);
    Pcm full = DecodeThrough(info, all, 1 << 20, 0);
    AACDecOutputSpec spec{1, 8000};
    // The small capacity cuts the output into many calls, which must not change a single sample.
    for (int capacity : {1 << 20, 50}) {
        Pcm out = DecodeThrough(info, all, capacity, 0, &spec);
        // The step between outputs is counted in 128ths of an input sample and rounded: 44100 *
        // 128 / 8000 = 705.6 becomes 706, about 5.52 input samples.
        uint32_t ratio = (8000 / 2 + 44100u * 128) / 8000;
        // Outputs are made as long as their position does not pass the last input sample. For 1024
        // inputs that would be 1023 * 128 / 706 = 185 steps, plus the output at position 0, so
        // 186.
        size_t expectedCount = (full.size() - 1) * 128 / ratio + 1;
        ASSERT_EQ(expectedCount, out.size());
        for (size_t k = 0; k < out.size(); ++k) {
            uint64_t p = uint64_t(k) * ratio;
            // The upper bits of the position select the input sample and the lower seven the
            // weight: output 3 lies at 2118, which is sample 16 and 70/128 of the way to sample
            // 17.
            size_t i = size_t(p >> 7);
            int f = int(p & 127);
            int a = full[i];
            int b = full[i + 1];
            // Adding 64 rounds to nearest before the shift. Between 100 and 200 with a weight of
            // 70 this gives (12800 + 7000 + 64) >> 7 = 155.
            int v = (a * 128 + (b - a) * f + 64) >> 7;
            ASSERT_EQ(v, out[k]) << "output " << k << " capacity " << capacity;
        }
    }
}

// A mono stream asked for as stereo is stereo whether or not it is resampled.
TEST(Rates, MonoAskedAsStereoStaysStereoWhenResampled)
{
    const Stream& s = Encoded(44100, 1);
    Bytes all = Concat(s.Adts());
    AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_ADTS, 44100, 1);
    AACDecOutputSpec monoHalf{1, 22050};
    AACDecOutputSpec stereoHalf{2, 22050};
    Pcm mono = DecodeThrough(info, all, 1 << 20, 0, &monoHalf);
    Pcm stereo = DecodeThrough(info, all, 1 << 20, 0, &stereoHalf);
    ASSERT_EQ(mono.size() * 2, stereo.size());
    for (size_t i = 0; i < mono.size(); ++i) {
        ASSERT_EQ(mono[i], stereo[2 * i]);
        ASSERT_EQ(mono[i], stereo[2 * i + 1]);
    }
}

// A rate above the described one makes the open fail, while asking for exactly that rate is
// accepted.
TEST(Rates, AboveTheDecodedRateIsRefused)
{
    AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_ADTS, 44100, 2);
    AACDecOutputSpec above{2, 48000};
    EXPECT_EQ(nullptr, AACDecOpen(&info, &above));
    AACDecOutputSpec same{2, 44100};
    AACDecHandle h = AACDecOpen(&info, &same);
    EXPECT_NE(nullptr, h);
    AACDecClose(h);
    // SBR assumed (22050 core) asked for at the core rate: delivered at the core rate.
    const Stream& s = Encoded(22050, 2);
    Bytes all = Concat(s.Adts());
    AACDecStreamInfo assumed = PlainInfo(AACDEC_HEADER_ADTS, 44100, 2);
    // The info describes the rate after SBR, 44100, although the ADTS headers say 22050. Asking
    // for 22050 must then give the same samples as decoding the stream with no SBR assumed.
    assumed.sbrFlags = AACDEC_SBR_IMPLICIT;
    AACDecOutputSpec core{2, 22050};
    EXPECT_EQ(DecodeThrough(PlainInfo(AACDEC_HEADER_ADTS, 22050, 2), all, 1 << 20, 0),
              DecodeThrough(assumed, all, 1 << 20, 0, &core));
}

// When the SBR instance cannot be made, the stream goes on with SBR off: each frame is the
// core's 1024 samples at the core rate, never 2048 announced with half of them unmade.
TEST(Rates, SbrThatCannotStartLeavesTheCore)
{
    Demuxed d;
    ASSERT_TRUE(Demux(FixturePath("heaac_v1_44k_stereo.aac"), &d));
    AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_ADTS, 44100, 2);
    info.sbrFlags = AACDEC_SBR_IMPLICIT;
    AACDecHandle h = AACDecOpen(&info, nullptr);
    ASSERT_NE(nullptr, h);
    // From here on every allocation fails except the per-channel records the first frame takes.
    MMemSetFailHook(
        [](void*, int32_t size) {
            // A non-zero answer makes the allocation fail. Requests are told apart by size alone,
            // so only those the size of the two per-channel records go through.
            return int(size != int32_t(sizeof(AACDecIcs)) && size != int32_t(sizeof(AACDecTnsData)));
        },
        nullptr);
    std::vector<uint8_t> out(1 << 16);
    int32_t frames = 0;
    std::vector<size_t> sizes;
    std::vector<int> codes;
    for (const Bytes& p : d.packets) {
        AACDecInput in{p.data(), int32_t(p.size()), 0};
        AACDecOutput o{out.data(), int32_t(out.size()), 0};
        codes.push_back(AACDecDecode(h, &in, &o, &frames));
        sizes.push_back(size_t(o.written));
        EXPECT_EQ(int32_t(p.size()), in.consumed);
    }
    // The hook is global, so it has to be removed before the decoder is closed and before other
    // tests allocate. The codes and sizes are stored and compared afterwards.
    MMemSetFailHook(nullptr, nullptr);
    AACDecClose(h);
    for (size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(AACDEC_OK, codes[i]) << i;
        // 1024 samples, two channels and two bytes each make 4096 bytes; a frame doubled by SBR
        // would be 8192.
        EXPECT_EQ(1024u * 2 * 2, sizes[i]) << i;
    }
}

// ---- Several raw data blocks per ADTS frame -------------------------------------------------------

// An ADTS frame of several raw data blocks; with CRC, the header carries the later blocks'
// positions and each block of a multi-block frame its own CRC.
Bytes MultiBlockFrame(const std::vector<Bytes>& blocks, int rate, int channels, bool crc)
{
    bool blockCrc = crc && blocks.size() > 1;
    // The fixed header is 7 bytes. With CRC it grows by a 2-byte position for each block after the
    // first and by the 2-byte CRC itself: four blocks make 7 + 6 + 2 = 15.
    size_t header = crc ? 7 + 2 * (blocks.size() - 1) + 2 : 7;
    size_t length = header;
    for (const Bytes& b : blocks) {
        length += b.size() + (blockCrc ? 2 : 0);
    }
    int index = SamplingIndex(rate);
    // The 13-bit frame length is spread over three bytes as 2, 8 and 3 bits: a length of 1003 is
    // stored as 0, 125 and 3. It counts the header as well as the blocks. The last two bits hold
    // the number of blocks minus one.
    Bytes f = {0xFF,
               uint8_t(crc ? 0xF0 : 0xF1),
               uint8_t((1 << 6) | (index << 2) | (channels >> 2)),
               uint8_t(((channels & 3) << 6) | (length >> 11)),
               uint8_t((length >> 3) & 0xFF),
               uint8_t(((length & 7) << 5) | 0x1F),
               uint8_t(0xFC | (blocks.size() - 1))};
    if (crc) {
        size_t position = 0;
        for (size_t i = 1; i < blocks.size(); ++i) {
            // Positions count from the start of the first block and include the CRC that follows
            // each one. Blocks of 100, 120 and 90 bytes before the last give 102, 224 and 316.
            position += blocks[i - 1].size() + 2;
            f.push_back(uint8_t(position >> 8));
            f.push_back(uint8_t(position));
        }
        f.push_back(0x12); // CRCs are read, not checked
        f.push_back(0x34);
    }
    for (const Bytes& b : blocks) {
        f.insert(f.end(), b.begin(), b.end());
        if (blockCrc) {
            f.push_back(0x56);
            f.push_back(0x78);
        }
    }
    return f;
}

TEST(MultiBlockAdts, EveryBlockIsDecoded)
{
    const Stream& s = Encoded(44100, 2);
    Bytes single = Concat(s.Adts());
    AACDecStreamInfo info = PlainInfo(AACDEC_HEADER_ADTS, 44100, 2);
    Pcm expected = DecodeThrough(info, single, 1 << 20, 0);
    std::vector<Bytes> withCrc;
    for (const Bytes& block : s.raw) {
        // A frame of one block with CRC has a 9-byte header and no CRC after the block, and it
        // must decode just like the frame without any.
        withCrc.push_back(MultiBlockFrame({block}, 44100, 2, true));
    }
    EXPECT_EQ(expected, DecodeThrough(info, Concat(withCrc), 1 << 20, 0));
    for (bool crc : {false, true}) {
        std::vector<Bytes> frames;
        // Blocks are taken in fours and a remainder at the end is left out, so the result may be
        // shorter than the full decode and is compared with its beginning.
        for (size_t i = 0; i + 4 <= s.raw.size(); i += 4) {
            frames.push_back(MultiBlockFrame({s.raw[i], s.raw[i + 1], s.raw[i + 2], s.raw[i + 3]}, 44100, 2, crc));
        }
        Bytes multi = Concat(frames);
        Pcm blocks = DecodeThrough(info, multi, 1 << 20, 0);
        ASSERT_EQ(expected.size() / s.raw.size() * frames.size() * 4, blocks.size()) << crc;
        EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(), expected.begin())) << crc;
        // One frame per call with a one-block buffer: the frame is consumed with its last block.
        std::vector<int> codes;
        // A 4096-byte buffer holds exactly one stereo block, so each call can deliver one without
        // leaving output pending.
        EXPECT_EQ(blocks, DecodeThrough(info, multi, 4096, 0, nullptr, &codes));
        AACDecHandle h = AACDecOpen(&info, nullptr);
        std::vector<uint8_t> out(4096);
        int32_t n = 0;
        std::vector<int> consumed;
        for (int call = 0; call < 4; ++call) {
            // The same whole frame is offered on each call. The decoder remembers which block
            // comes next and reports 0 consumed until the fourth, so the caller must not move on
            // in between.
            AACDecInput in{frames[0].data(), int32_t(frames[0].size()), 0};
            AACDecOutput o{out.data(), 4096, 0};
            EXPECT_EQ(AACDEC_OK, AACDecDecode(h, &in, &o, &n));
            consumed.push_back(in.consumed);
        }
        EXPECT_EQ((std::vector<int>{0, 0, 0, int(frames[0].size())}), consumed);
        AACDecClose(h);
    }
}

// ---- Reads of stream bytes stay bounded ----------------------------------------------------------

// A program config with 45 channel pairs places channels up to position 89, past the 64 of the
// channel map; those channels get no position and nothing else in the core is touched.
TEST(BoundedInput, ProgramConfigPositionsPastTheChannelMap)
{
    AACDecCore* core = AACDecCreateCore();
    core->headerKind = AACDEC_HEADER_RAW;
    core->samplingFrequencyIndex = 4;
    ASSERT_EQ(0, AACDecAllocBuffers(core, 2));
    core->programConfig = static_cast<AACDecProgramConfig*>(MMemAlloc(nullptr, sizeof(AACDecProgramConfig)));
    MMemSet(core->programConfig, 0, sizeof(AACDecProgramConfig));
    // Each entry is the position of a pair's first channel; the second takes the one after it. The
    // map ends at 63, so the pair at 88 is wholly outside and the pair at 63 has only its first
    // channel inside.
    core->programConfig->pairPosition[0] = 0;
    core->programConfig->pairPosition[1] = 88;
    core->programConfig->pairPosition[2] = 63;
    Bytes frame = MonoFrame([](BitWriter& w) {
        // The tag written here picks the pairPosition entry for the pair.
        for (int tag : {0, 1, 2}) {
            w.Put(1, 3);
            w.Put(uint32_t(tag), 4);
            w.Put(0, 1);
            for (int c = 0; c < 2; ++c) {
                w.Put(100, 8);
                PutIcsInfoLong(w, 0);
                PutNoTools(w);
            }
        }
    });
    uint8_t kindsBefore[kMaxElements];
    std::memcpy(kindsBefore, core->elementKind, sizeof(kindsBefore));
    AACDecFrameResult result;
    EXPECT_EQ(AACDEC_FRAME_OK, AACDecDecodeFrame(core, &result, frame.data(), int32_t(frame.size())));
    // Channels without a position are still decoded and counted, so three pairs give six.
    EXPECT_EQ(6, core->channelsDecoded);
    EXPECT_EQ(0, core->channelMap[0]);
    EXPECT_EQ(1, core->channelMap[1]);
    // Channels are numbered in the order of decoding, so the third pair holds channels 4 and 5.
    EXPECT_EQ(4, core->channelMap[63]); // position 64 of that pair is off the map
    // The three pairs use elements 0 to 2. The element kinds after those must keep the values
    // copied before the call, which would show a stray write past the map.
    for (int e = 3; e < kMaxElements; ++e) {
        EXPECT_EQ(kindsBefore[e], core->elementKind[e]) << e;
    }
    AACDecFreeCore(core);
}

// The exclusion chain of dynamic range info stops with its payload, not at the end of the data.
TEST(BoundedInput, DynamicRangeExclusionChainStopsAtThePayload)
{
    BitWriter w;
    w.Put(11, 4); // extension type: dynamic range
    w.Put(0, 1);  // no PCE tag
    w.Put(1, 1);  // excluded channels
    for (int group = 0; group < 40; ++group) {
        w.Put(0x7F, 7);
        w.Put(1, 1); // and another group, forever
    }
    Bytes bytes = w.Finish();
    AACBitReader r;
    AACBitReaderInit(&r, bytes.data(), int32_t(bytes.size()));
    AACDecDrcInfo drc;
    AACDecResetDrc(&drc);
    // The payload is 4 bytes, 32 bits. Type and flags take 6 of them and each group 8, so three
    // groups end at bit 30 and a fourth does not fit.
    AACDecReadExtensionPayload(&r, &drc, 4);
    // Three groups of seven channels fit the payload's four bytes; the chain ends there.
    for (int c = 0; c < kMaxChannels; ++c) {
        EXPECT_EQ(c < 21 ? 1 : 0, drc.excludeMask[c]) << c;
    }
    // The chain runs on for 40 groups in the data, so a reader that ignored the payload length
    // would use at least 320 bits.
    EXPECT_LT(AACBitReaderBitsUsed(&r), 40 * 8);
}

TEST(BoundedInput, DynamicRangeShiftsSaturate)
{
    AACDecDrcInfo drc;
    AACDecResetDrc(&drc);
    drc.present = 1;
    drc.dynRngCtl[0] = 127;
    drc.progRefLevel = 127; // 174 / 24: a shift of 7 and a fraction
    AACDecIcs ics{};
    ics.headroom = 31;
    std::vector<int32_t> x(1024);
    for (int i = 0; i < 1024; ++i) {
        // Signs alternate and magnitudes run from full scale down to 19 bits below it, so that
        // large and small samples of both signs meet the same gain. Even indices are positive.
        x[i] = (i % 2 ? -1 : 1) * (0x7FFFFFFF >> (i % 20));
    }
    AACDecApplyDrc(&drc, &ics, x.data());
    EXPECT_EQ(0x7FFFFFFF, x[0]);
    // The negative limit may be -0x7FFFFFFF or one lower, and both count as saturated. The sample
    // started at only half of full scale.
    EXPECT_LE(x[1], -0x7FFFFFFF);
    // The boost uses up the 31 bits of headroom, and the count has to stop at 0 instead of going
    // negative.
    EXPECT_EQ(0, ics.headroom);
}

} // namespace
} // namespace aactest
