// The flat interface: parameter normalisation, set/get codes, frame types and parameter-set
// placement, bounded output, and creation under failing allocations.
#include "native/codecs/h264enc/h264enc_internal.h"
#include "native/codecs/platform/mplatform.h"

#include "tests/h264enc/avc_decoder.h"
#include "tests/h264enc/nal_reader.h"
#include "tests/h264enc/test_pictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Baseline block that the tests alter one field at a time. Value-initialisation zeroes the fields
// not set here, and the interval of 8 puts the second regular IDR frame at index 8.
H264EncParams Params(int width = 176, int height = 144)
{
    H264EncParams p{};
    p.width = width;
    p.height = height;
    p.idrInterval = 8;
    p.frameRate = 15;
    p.bitRate = 500000;
    p.initialQp = 28;
    return p;
}

struct Encoded {
    int32_t rc;
    int idr;
    std::vector<NalUnit> units;
    std::vector<uint8_t> bytes;
};

// Owns one encoder context for a test's duration. The context is null when creation fails, which
// callers check through get(); destroying null only returns an error code.
class Encoder {
public:
    explicit Encoder(const H264EncParams& p) : m_params(p), m_enc(H264EncCreate(&p)) {}
    ~Encoder() { H264EncDestroy(m_enc); }
    H264EncContext* get() const { return m_enc; }

    // Encodes picture `index` and gathers what the call reported. `capacity` is only the limit
    // told to the encoder: the buffer behind it is always 1 MiB, so a tiny limit such as 100 tests
    // the bound itself.
    Encoded Frame(int index = 0, int capacity = 1 << 20)
    {
        std::vector<uint8_t> picture = MakePicture(Content::Mixed, m_params.width, m_params.height, index);
        Encoded e;
        e.bytes.resize(1 << 20);
        H264EncFrame frame{};
        frame.picture = picture.data();
        frame.output = e.bytes.data();
        frame.outputCapacity = capacity;
        e.rc = H264EncEncodeFrame(m_enc, &frame);
        e.idr = frame.idrFlag;
        // Trim to the reported length before splitting, so that the unused zero tail is not parsed
        // as part of the last unit.
        e.bytes.resize(frame.outputLength);
        e.units = SplitAnnexB(e.bytes.data(), e.bytes.size());
        // Checked for every frame of every test, refused ones included: the units found in the
        // bytes must match the encoder's own count.
        EXPECT_EQ(static_cast<int>(e.units.size()), frame.nalCount);
        return e;
    }

private:
    H264EncParams m_params;
    H264EncContext* m_enc;
};

// NAL type 7 is the sequence parameter set and 8 the picture parameter set; they count only when
// they lead the frame in that order.
bool HasParameterSets(const Encoded& e)
{
    return e.units.size() >= 2 && e.units[0].type == 7 && e.units[1].type == 8;
}

int32_t Get(H264EncContext* enc, int32_t id)
{
    // An improbable start value, so a getter that returns 0 without writing shows up in the
    // caller's comparison.
    int32_t v = -12345;
    EXPECT_EQ(H264EncGetParam(enc, id, &v), 0);
    return v;
}

TEST(H264EncCreate, NormalisesTheParameterBlock)
{
    struct Case {
        int32_t bitRate, frameRate;
        int32_t expectBitRate, expectFrameRate;
    };
    // Zero and negative bit rates have different defaults. The frame rate behaves as if only its
    // low byte counted: 300 is 256 + 44 and reads back as 44, while 256 leaves 0 and falls back to
    // 15, as 200 does.
    const Case cases[] = {
        {0, 15, 256000, 15},       {-1, 15, 300000, 15},      {500000, 0, 500000, 15},
        {500000, 256, 500000, 15}, {500000, 300, 500000, 44}, {500000, 200, 500000, 15},
    };
    for (const Case& c : cases) {
        H264EncParams p = Params();
        p.bitRate = c.bitRate;
        p.frameRate = c.frameRate;
        Encoder enc(p);
        ASSERT_NE(enc.get(), nullptr);
        EXPECT_EQ(Get(enc.get(), H264ENC_PARAM_BITRATE), c.expectBitRate) << c.bitRate;
        EXPECT_EQ(Get(enc.get(), H264ENC_PARAM_FPS), c.expectFrameRate) << c.frameRate;
    }
}

TEST(H264EncCreate, RejectsBadSizesAndUsesTheLow16Bits)
{
    struct Case {
        int32_t width, height;
        bool ok;
    };
    // A width of 2032 is accepted and 2033 refused. With only the low 16 bits used, 0x10000 + 176
    // is a width of 176, and 0x8000 is refused.
    const Case cases[] = {{0, 144, false},  {176, -16, false},          {2033, 144, false},  {176, 2048, false},
                          {2032, 16, true}, {0x10000 + 176, 144, true}, {0x8000, 144, false}};
    for (const Case& c : cases) {
        H264EncParams p = Params(c.width, c.height);
        // Created without the wrapper because null is an expected result here.
        H264EncContext* enc = H264EncCreate(&p);
        EXPECT_EQ(enc != nullptr, c.ok) << c.width << "x" << c.height;
        H264EncDestroy(enc);
    }
    EXPECT_EQ(H264EncCreate(nullptr), nullptr);
}

TEST(H264EncCreate, ClampsQpIntoTheSliceHeader)
{
    struct Case {
        int32_t qp, expect;
    };
    // The first frame's QP is the rate control's: half the initial QP's q2 (three QPs lower),
    // 18 when the initial QP is below 12, and never above 44.
    for (const Case& c : {Case{0, 18}, Case{60, 44}, Case{0x100 + 30, 27}, Case{-3, 18}}) {
        H264EncParams p = Params();
        // The low byte is what counts: 0x100 + 30 acts as 30 and gives 27, where clamping the full
        // 286 would have given 44.
        p.initialQp = c.qp;
        Encoder enc(p);
        const Encoded e = enc.Frame();
        // The first frame opens with the two parameter sets, so its slice is the third unit.
        ASSERT_EQ(e.units[2].type, 5);
        const std::vector<uint8_t> rbsp = UnitRbsp(e.units[2]);
        BitReader r(rbsp.data(), rbsp.size());
        // The QP can only be reached by consuming each earlier field at its exact width. The 8-bit
        // frame_num, and the absence of picture order count fields, follow from the encoder's
        // sequence parameter set; a change there shifts every later read.
        r.Ue();    // first_mb_in_slice
        r.Ue();    // slice_type
        r.Ue();    // pic_parameter_set_id
        r.Bits(8); // frame_num
        r.Ue();    // idr_pic_id
        r.Bits(2); // dec_ref_pic_marking
        // The slice codes its QP as a signed difference from the picture parameter set's initial
        // QP, 32 here: an expected 27 needs a difference of -5.
        EXPECT_EQ(32 + r.Se(), c.expect) << c.qp;
    }
}

TEST(H264EncEncodeFrame, PlacesIdrFramesAndParameterSets)
{
    H264EncParams p = Params();
    p.idrInterval = 1; // raised to 8 at creation
    Encoder enc(p);
    std::vector<int> idr;
    for (int i = 0; i < 10; ++i) {
        const Encoded e = enc.Frame(i);
        ASSERT_EQ(e.rc, 0);
        idr.push_back(e.idr);
        EXPECT_EQ(HasParameterSets(e), i == 0) << i;
        EXPECT_EQ(e.units.back().type, e.idr ? 5 : 1);
        // Both values are nonzero, so P frames are marked as references too.
        EXPECT_EQ(e.units.back().refIdc, e.idr ? 3 : 2);
    }
    // With the interval raised to 8, indices 0 and 8 are IDR; the one at 8 comes without parameter
    // sets.
    EXPECT_EQ(idr, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 1, 0}));

    // A forced IDR frame carries no parameter sets; a frame-rate change sends them again.
    ASSERT_EQ(H264EncSetParam(enc.get(), H264ENC_PARAM_FORCE_IDR, &idr[0]), 0);
    // This is the eleventh frame, two after the IDR at index 8, so the interval alone would not
    // make it IDR.
    Encoded e = enc.Frame();
    EXPECT_EQ(e.idr, 1);
    EXPECT_FALSE(HasParameterSets(e));
    int32_t fps = 25;
    ASSERT_EQ(H264EncSetParam(enc.get(), H264ENC_PARAM_FPS, &fps), 0);
    e = enc.Frame();
    EXPECT_EQ(e.idr, 1);
    EXPECT_TRUE(HasParameterSets(e));
    // Neither request lingers: the following frame is a P frame again.
    EXPECT_EQ(enc.Frame().idr, 0);
}

TEST(H264EncSetParam, ClampsTheIdrIntervalAndWritesItBack)
{
    struct Case {
        int32_t value, stored;
    };
    // Unlike creation, the setter does not raise small intervals to 8: 0 becomes 1 and 1 stays. A
    // negative value becomes 300. The result comes back through the caller's variable, as this id
    // cannot be read with the getter.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{-5, 300}, Case{300, 300}, Case{12, 12}}) {
        Encoder enc(Params());
        int32_t v = c.value;
        ASSERT_EQ(H264EncSetParam(enc.get(), H264ENC_PARAM_IDR_INTERVAL, &v), 0);
        EXPECT_EQ(v, c.stored) << c.value;
    }
    Encoder enc(Params());
    int32_t one = 1;
    H264EncSetParam(enc.get(), H264ENC_PARAM_IDR_INTERVAL, &one);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(enc.Frame(i).idr, 1);
    }
}

TEST(H264EncSetParam, MaxSliceSizeReadsBackInBytes)
{
    struct Case {
        int32_t value, readBack;
    };
    // Sizes below 256 are raised to it. At the top, 0x4000000 bytes would be 0x20000000 bits; the
    // cap of 0x1ffffff8 bits reads back as 0x3ffffff, one byte less.
    for (const Case& c :
         {Case{100, 256}, Case{255, 256}, Case{256, 256}, Case{1500, 1500}, Case{0x4000000, 0x1ffffff8 / 8}}) {
        Encoder enc(Params());
        int32_t v = c.value;
        ASSERT_EQ(H264EncSetParam(enc.get(), H264ENC_PARAM_MAX_SLICE, &v), 0);
        EXPECT_EQ(Get(enc.get(), H264ENC_PARAM_MAX_SLICE), c.readBack) << c.value;
    }
}

TEST(H264EncParam, RefusesBadArgumentsAndUnknownIds)
{
    Encoder enc(Params());
    int32_t v = 0;
    EXPECT_EQ(H264EncSetParam(nullptr, H264ENC_PARAM_FPS, &v), H264ENC_ERR_ARG);
    EXPECT_EQ(H264EncGetParam(nullptr, H264ENC_PARAM_FPS, &v), H264ENC_ERR_ARG);
    EXPECT_EQ(H264EncSetParam(enc.get(), H264ENC_PARAM_FPS, nullptr), H264ENC_ERR_ARG);
    EXPECT_EQ(H264EncEncodeFrame(nullptr, nullptr), H264ENC_ERR_ARG);
    EXPECT_EQ(H264EncEncodeFrame(enc.get(), nullptr), H264ENC_ERR_ARG);
    EXPECT_EQ(H264EncDestroy(nullptr), H264ENC_ERR_ARG);
    // Creation replaces an unusable frame rate with a default, but the setter refuses it.
    for (int32_t bad : {0, 31, -1}) {
        v = bad;
        EXPECT_EQ(H264EncSetParam(enc.get(), H264ENC_PARAM_FPS, &v), H264ENC_ERR_ARG);
    }
    v = 8000;
    EXPECT_EQ(H264EncSetParam(enc.get(), H264ENC_PARAM_BITRATE, &v), H264ENC_ERR_ARG);
    // A refused value leaves the earlier setting in force.
    EXPECT_EQ(Get(enc.get(), H264ENC_PARAM_FPS), 15);
    EXPECT_EQ(Get(enc.get(), H264ENC_PARAM_BITRATE), 500000);
    for (int32_t id : {0x1000, 0x100A, static_cast<int>(H264ENC_PARAM_HEADERS)}) {
        EXPECT_EQ(H264EncSetParam(enc.get(), id, &v), H264ENC_ERR_ID) << id;
    }
    for (int32_t id :
         {0x1000, 0x100A, static_cast<int>(H264ENC_PARAM_FORCE_IDR), static_cast<int>(H264ENC_PARAM_IDR_INTERVAL),
          static_cast<int>(H264ENC_PARAM_CONSTRAINED_INTRA), static_cast<int>(H264ENC_PARAM_VUI)}) {
        EXPECT_EQ(H264EncGetParam(enc.get(), id, &v), H264ENC_ERR_ID) << id;
    }
    // This id is accepted yet leaves the output untouched, so a caller must not rely on the
    // variable after a return of 0.
    v = 777;
    EXPECT_EQ(H264EncGetParam(enc.get(), H264ENC_PARAM_RC_WINDOW, &v), 0);
    EXPECT_EQ(v, 777); // nothing written
}

TEST(H264EncGetParam, HeadersAreTheParameterSetsOfTheStream)
{
    // A height of 180 is no multiple of 16, so the sequence parameter set must also describe
    // cropping.
    Encoder enc(Params(320, 180));
    uint8_t before[H264ENC_HEADERS_CAPACITY] = {};
    ASSERT_EQ(H264EncGetParam(enc.get(), H264ENC_PARAM_HEADERS, before), 0);
    const Encoded first = enc.Frame();
    uint8_t after[H264ENC_HEADERS_CAPACITY] = {};
    ASSERT_EQ(H264EncGetParam(enc.get(), H264ENC_PARAM_HEADERS, after), 0);
    ASSERT_GT(before[0], 8);
    // Byte 0 holds the length and the parameter sets follow it, hence the extra byte compared.
    EXPECT_EQ(0, std::memcmp(before, after, before[0] + 1));
    // The same bytes lead the first frame.
    const size_t headerBytes = first.units[0].size + first.units[1].size;
    // Unit sizes include their start codes, so the two add up to the whole header block.
    ASSERT_EQ(headerBytes, before[0]);
    EXPECT_EQ(0, std::memcmp(before + 1, first.bytes.data(), headerBytes));
    // Reading the headers between frames leaves the stream intact.
    EXPECT_EQ(enc.Frame(1).rc, 0);
}

TEST(H264EncEncodeFrame, AFrameThatDoesNotFitIsWithheldAndTheNextRestartsTheStream)
{
    Encoder enc(Params());
    AvcDecoder decoder;
    // The error text is shared by all decoders; taking it here keeps earlier tests' messages out
    // of the final check.
    AvcDecoder::TakeErrors();
    const Encoded tooSmall = enc.Frame(0, 100);
    EXPECT_EQ(tooSmall.rc, H264ENC_ERR_ARG);
    EXPECT_TRUE(tooSmall.bytes.empty());
    // The next frame is an IDR frame with the parameter sets the withheld one carried.
    const Encoded next = enc.Frame(1);
    ASSERT_EQ(next.rc, 0);
    EXPECT_EQ(next.idr, 1);
    EXPECT_TRUE(HasParameterSets(next));
    // The decoder never received frame 0, so getting one picture shows that this frame stands
    // alone.
    std::vector<DecodedPicture> pictures;
    ASSERT_TRUE(decoder.Decode(next.bytes.data(), next.bytes.size(), &pictures));
    EXPECT_EQ(pictures.size(), 1u);
    // A P frame that does not fit forces the next frame to IDR without parameter sets.
    ASSERT_EQ(enc.Frame(2).idr, 0);
    EXPECT_EQ(enc.Frame(3, 10).rc, H264ENC_ERR_ARG);
    // The parameter sets already went out with `next`, so the restart needs only the IDR.
    const Encoded restart = enc.Frame(4);
    EXPECT_EQ(restart.idr, 1);
    EXPECT_FALSE(HasParameterSets(restart));
    EXPECT_EQ(AvcDecoder::TakeErrors(), "");
}

// Fails the n-th heap allocation after installation.
struct FailNth {
    // Allocations to let through before the failing one: 0 fails the first, and a negative start
    // never reaches zero, so it only counts.
    int countdown;
    int calls = 0;
    static int Hook(void* user, int32_t)
    {
        auto* self = static_cast<FailNth*>(user);
        ++self->calls;
        // The decrement runs on every call, so a start of 2 sees 2, 1, 0 and fails the third
        // allocation only; later ones succeed.
        return self->countdown-- == 0 ? 1 : 0;
    }
};

TEST(H264EncCreate, ReturnsNullWhenAnyAllocationFails)
{
    // Count the allocations of a creation, then fail each one in turn (cropped size: the padded
    // copy is allocated too). LeakSanitizer builds check that nothing taken is kept.
    FailNth counter{-1};
    MMemSetFailHook(&FailNth::Hook, &counter);
    const H264EncParams p = Params(170, 130);
    H264EncContext* enc = H264EncCreate(&p);
    // Remove the hook before anything else can allocate, as it points at a local object.
    MMemSetFailHook(nullptr, nullptr);
    ASSERT_NE(enc, nullptr);
    H264EncDestroy(enc);
    // Guards against a hook that is barely called, which would leave the loop below with almost
    // nothing to test.
    ASSERT_GT(counter.calls, 10);
    for (int n = 0; n < counter.calls; ++n) {
        FailNth fail{n};
        MMemSetFailHook(&FailNth::Hook, &fail);
        H264EncContext* failed = H264EncCreate(&p);
        MMemSetFailHook(nullptr, nullptr);
        EXPECT_EQ(failed, nullptr) << "allocation " << n;
        // Does nothing for the expected null, but frees the context if a creation wrongly
        // succeeds.
        H264EncDestroy(failed);
    }
}

} // namespace

namespace {

// Walks the picture parameter set field by field up to constrained_intra_pred_flag. It holds only
// for a single slice group, since more would insert mapping fields after their count.
int PpsConstrainedIntraFlag(const NalUnit& pps)
{
    const std::vector<uint8_t> rbsp = UnitRbsp(pps);
    BitReader r(rbsp.data(), rbsp.size());
    r.Ue();    // pic_parameter_set_id
    r.Ue();    // seq_parameter_set_id
    r.Bits(2); // entropy coding, bottom field order
    r.Ue();    // num_slice_groups_minus1
    r.Ue();
    r.Ue();    // num_ref_idx defaults
    r.Bits(3); // weighted prediction
    r.Se();
    r.Se();
    r.Se();    // QP, QS, chroma offset
    r.Bits(1); // deblocking_filter_control_present_flag
    return static_cast<int>(r.Bits(1));
}

// Constrained intra prediction changes how the decoder forms intra predictions, so the encoder
// uses a new setting only from the frame whose parameter sets announce it.
TEST(H264EncSetParam, ConstrainedIntraTakesEffectWithTheNextParameterSets)
{
    Encoder enc(Params());
    ASSERT_EQ(PpsConstrainedIntraFlag(enc.Frame(0).units[1]), 0);
    int32_t on = 1;
    ASSERT_EQ(H264EncSetParam(enc.get(), H264ENC_PARAM_CONSTRAINED_INTRA, &on), 0);
    // This P frame carries no parameter sets, so the new setting must stay pending, both in the
    // context and in the headers read back.
    enc.Frame(1);
    EXPECT_FALSE(enc.get()->constrainedIntra);
    uint8_t headers[H264ENC_HEADERS_CAPACITY];
    ASSERT_EQ(H264EncGetParam(enc.get(), H264ENC_PARAM_HEADERS, headers), 0);
    // Skip the length byte; the second unit is the picture parameter set.
    const std::vector<NalUnit> units = SplitAnnexB(headers + 1, headers[0]);
    EXPECT_EQ(PpsConstrainedIntraFlag(units[1]), 0); // what the decoder holds
    // A changed frame rate makes the next frame an IDR with fresh parameter sets, which is what
    // lets the pending setting in.
    int32_t fps = 20;
    ASSERT_EQ(H264EncSetParam(enc.get(), H264ENC_PARAM_FPS, &fps), 0);
    const Encoded e = enc.Frame(2);
    ASSERT_TRUE(HasParameterSets(e));
    EXPECT_EQ(PpsConstrainedIntraFlag(e.units[1]), 1);
    EXPECT_TRUE(enc.get()->constrainedIntra);
}

} // namespace
