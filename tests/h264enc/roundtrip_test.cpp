// The real decoder as the judge: libavcodec must decode every stream without error, and every
// decoded picture must equal the encoder's own reconstruction bit for bit.
#include "native/codecs/h264enc/h264enc.h"

#include "tests/h264enc/avc_decoder.h"
#include "tests/h264enc/nal_reader.h"
#include "tests/h264enc/test_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct RoundTripCase {
    const char* name;
    int width, height;
    Content content;
    int qp; // initial QP: the rate control codes the first frame three lower, within 18..44
    bool constrainedIntra;
    int maxSliceBytes; // 0: the default (512 bytes)
    int layout;
    int frames;
    int idrInterval; // 0: the creation default
};

std::ostream& operator<<(std::ostream& os, const RoundTripCase& c)
{
    return os << c.name;
}

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The top-left width x height of a decoded picture, as packed I420.
std::vector<uint8_t> Crop(const DecodedPicture& pic, int width, int height)
{
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    const int pcw = (pic.width + 1) / 2, pch = (pic.height + 1) / 2;
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y) {
        out.insert(out.end(), pic.i420.begin() + y * pic.width, pic.i420.begin() + y * pic.width + width);
    }
    for (int plane = 0; plane < 2; ++plane) {
        const size_t base = static_cast<size_t>(pic.width) * pic.height + plane * pcw * pch;
        for (int y = 0; y < ch; ++y) {
            out.insert(out.end(), pic.i420.begin() + base + y * pcw, pic.i420.begin() + base + y * pcw + cw);
        }
    }
    return out;
}

// An encoder set up as the case says; `maxSliceBits`: the slice limit it then keeps.
void OpenEncoder(const RoundTripCase& tc, H264EncContext** encoder, int32_t* maxSliceBits)
{
    H264EncParams params{};
    params.width = tc.width;
    params.height = tc.height;
    params.idrInterval = 8;
    params.frameRate = 15;
    params.initialQp = tc.qp;
    params.layout = tc.layout;
    H264EncContext* enc = *encoder = H264EncCreate(&params);
    ASSERT_NE(enc, nullptr);
    if (tc.constrainedIntra) {
        int32_t on = 1;
        ASSERT_EQ(H264EncSetParam(enc, H264ENC_PARAM_CONSTRAINED_INTRA, &on), 0);
    }
    *maxSliceBits = H264ENC_DEFAULT_MAX_SLICE * 8;
    if (tc.maxSliceBytes) {
        int32_t bytes = tc.maxSliceBytes;
        ASSERT_EQ(H264EncSetParam(enc, H264ENC_PARAM_MAX_SLICE, &bytes), 0);
        ASSERT_EQ(H264EncGetParam(enc, H264ENC_PARAM_MAX_SLICE, &bytes), 0);
        *maxSliceBits = bytes * 8;
    }
    if (tc.idrInterval) {
        int32_t interval = tc.idrInterval;
        ASSERT_EQ(H264EncSetParam(enc, H264ENC_PARAM_IDR_INTERVAL, &interval), 0);
    }
}

// The NAL size table describes the output, and every slice keeps to the size limit; `slices`: how
// many the frame has.
void CheckSlices(const RoundTripCase& tc, const H264EncFrame& frame, int32_t maxSliceBits, int f, int* slices)
{
    const int mbW = (tc.width + 15) / 16;
    const std::vector<NalUnit> units = SplitAnnexB(frame.output, frame.outputLength);
    ASSERT_EQ(static_cast<int>(units.size()), frame.nalCount);
    *slices = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(static_cast<int32_t>(units[i].size), frame.nalSizes[i]);
        if (units[i].type != 1 && units[i].type != 5) {
            continue;
        }
        ++*slices;
        const int first = FirstMbInSlice(units[i]);
        const int next = i + 1 < units.size() ? FirstMbInSlice(units[i + 1]) : mbW * ((tc.height + 15) / 16);
        if (next - first > 1) {
            EXPECT_LE(RbspSize(units[i]) * 8, maxSliceBits + 200 + 8) << "frame " << f << " slice at " << first;
        }
    }
}

// libavcodec decodes the frame to exactly our reconstruction.
void CheckDecoded(AvcDecoder& decoder, const RoundTripCase& tc, const H264EncFrame& frame,
                  const std::vector<uint8_t>& recon, int f)
{
    std::vector<DecodedPicture> decoded;
    ASSERT_TRUE(decoder.Decode(frame.output, frame.outputLength, &decoded)) << AvcDecoder::TakeErrors();
    ASSERT_EQ(decoded.size(), 1u) << "frame " << f;
    // Cropping works in pairs of pixels: an odd size decodes one column or row larger.
    ASSERT_EQ(decoded[0].width, (tc.width + 1) & ~1);
    ASSERT_EQ(decoded[0].height, (tc.height + 1) & ~1);
    const std::vector<uint8_t> shown = Crop(decoded[0], tc.width, tc.height);
    size_t firstDifference = recon.size();
    for (size_t i = 0; i < recon.size(); ++i) {
        if (recon[i] != shown[i]) {
            firstDifference = i;
            break;
        }
    }
    ASSERT_EQ(firstDifference, recon.size())
        << "frame " << f << ": decoded picture differs at byte " << firstDifference;
}

TEST_P(RoundTrip, DecodedPicturesEqualTheReconstruction)
{
    const RoundTripCase& tc = GetParam();
    H264EncContext* enc = nullptr;
    int32_t maxSliceBits = 0;
    ASSERT_NO_FATAL_FAILURE(OpenEncoder(tc, &enc, &maxSliceBits));

    AvcDecoder decoder;
    AvcDecoder::TakeErrors();
    std::vector<uint8_t> out(4 << 20);
    std::vector<uint8_t> recon(tc.width * tc.height + 2 * ((tc.width + 1) / 2) * ((tc.height + 1) / 2));
    int maxSlicesPerFrame = 0;
    for (int f = 0; f < tc.frames; ++f) {
        std::vector<uint8_t> picture = MakePicture(tc.content, tc.width, tc.height, f);
        if (tc.layout != H264ENC_LAYOUT_I420) {
            picture = ToInterleaved(picture, tc.width, tc.height, tc.layout == H264ENC_LAYOUT_NV21);
        }
        H264EncFrame frame{};
        frame.picture = picture.data();
        frame.output = out.data();
        frame.outputCapacity = static_cast<int32_t>(out.size());
        ASSERT_EQ(H264EncEncodeFrame(enc, &frame), 0);
        ASSERT_EQ(H264EncGetReconstruction(enc, recon.data()), 0);
        int slices = 0;
        ASSERT_NO_FATAL_FAILURE(CheckSlices(tc, frame, maxSliceBits, f, &slices));
        maxSlicesPerFrame = std::max(maxSlicesPerFrame, slices);
        ASSERT_NO_FATAL_FAILURE(CheckDecoded(decoder, tc, frame, recon, f));
    }
    EXPECT_EQ(AvcDecoder::TakeErrors(), "");
    if (tc.maxSliceBytes) {
        EXPECT_GT(maxSlicesPerFrame, 3) << "the small slice limit should split frames";
    }
    H264EncDestroy(enc);
}

const RoundTripCase kCases[] = {
    {"Flat176x144Qp26", 176, 144, Content::Flat, 26, false, 0, H264ENC_LAYOUT_I420, 2, 0},
    {"Noise176x144Qp6", 176, 144, Content::Noise, 6, false, 0, H264ENC_LAYOUT_I420, 1, 0},
    {"Noise176x144Qp20", 176, 144, Content::Noise, 20, false, 0, H264ENC_LAYOUT_I420, 1, 0},
    {"Noise176x144Qp36", 176, 144, Content::Noise, 36, false, 0, H264ENC_LAYOUT_I420, 1, 0},
    {"Noise176x144Qp50", 176, 144, Content::Noise, 50, false, 0, H264ENC_LAYOUT_I420, 1, 0},
    {"Edges320x180Qp28", 320, 180, Content::Edges, 28, false, 0, H264ENC_LAYOUT_I420, 2, 0},
    {"Edges320x180Qp16", 320, 180, Content::Edges, 16, false, 0, H264ENC_LAYOUT_I420, 1, 0},
    {"Mixed170x130Qp24", 170, 130, Content::Mixed, 24, false, 0, H264ENC_LAYOUT_I420, 2, 0},
    {"Mixed170x130Qp40", 170, 130, Content::Mixed, 40, false, 0, H264ENC_LAYOUT_I420, 1, 0},
    {"Gradient176x144Qp8", 176, 144, Content::Gradient, 8, false, 0, H264ENC_LAYOUT_I420, 2, 0},
    {"Gradient176x144Qp11", 176, 144, Content::Gradient, 11, false, 0, H264ENC_LAYOUT_I420, 1, 0},
    {"Mixed320x240Qp12Slices", 320, 240, Content::Mixed, 12, false, 0, H264ENC_LAYOUT_I420, 1, 0},
    {"Noise320x240Qp30SmallSlices", 320, 240, Content::Noise, 30, false, 300, H264ENC_LAYOUT_I420, 1, 0},
    {"Edges320x240Qp20ConstrainedSmallSlices", 320, 240, Content::Edges, 20, true, 100, H264ENC_LAYOUT_I420, 1, 0},
    {"Mixed176x144Qp26Constrained", 176, 144, Content::Mixed, 26, true, 0, H264ENC_LAYOUT_I420, 1, 0},
    {"Gradient176x144Nv12", 176, 144, Content::Gradient, 26, false, 0, H264ENC_LAYOUT_NV12, 1, 0},
    {"Edges176x144Nv21", 176, 144, Content::Edges, 26, false, 0, H264ENC_LAYOUT_NV21, 1, 0},
    {"Mixed170x130Nv12Cropped", 170, 130, Content::Mixed, 26, false, 0, H264ENC_LAYOUT_NV12, 1, 0},
    {"Mixed171x131OddI420", 171, 131, Content::Mixed, 26, false, 0, H264ENC_LAYOUT_I420, 1, 0},
    {"Edges99x67OddNv21", 99, 67, Content::Edges, 26, false, 0, H264ENC_LAYOUT_NV21, 1, 0},
    {"Mixed160x96PFrames", 160, 96, Content::Mixed, 30, false, 0, H264ENC_LAYOUT_I420, 6, 4},
    {"Edges160x96PFramesConstrainedSlices", 160, 96, Content::Edges, 22, true, 120, H264ENC_LAYOUT_I420, 3, 2},
};

INSTANTIATE_TEST_SUITE_P(Streams, RoundTrip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

// Odd sizes: the chroma planes are (w + 1) / 2 x (h + 1) / 2 and V follows U; the decoded
// planes must follow the source planes closely (a wrongly placed plane would not).
TEST(RoundTripOddSizes, ChromaPlanesAreReadWhereTheyLie)
{
    for (int layout : {H264ENC_LAYOUT_I420, H264ENC_LAYOUT_NV12}) {
        const int w = 171, h = 131;
        H264EncParams params{};
        params.width = w;
        params.height = h;
        params.initialQp = 20;
        params.layout = layout;
        H264EncContext* enc = H264EncCreate(&params);
        ASSERT_NE(enc, nullptr);
        const std::vector<uint8_t> source = MakePicture(Content::Gradient, w, h, 0);
        const std::vector<uint8_t> input = layout == H264ENC_LAYOUT_I420 ? source : ToInterleaved(source, w, h, false);
        std::vector<uint8_t> out(1 << 20);
        H264EncFrame frame{};
        frame.picture = input.data();
        frame.output = out.data();
        frame.outputCapacity = static_cast<int32_t>(out.size());
        ASSERT_EQ(H264EncEncodeFrame(enc, &frame), 0);
        H264EncDestroy(enc);
        AvcDecoder decoder;
        std::vector<DecodedPicture> decoded;
        ASSERT_TRUE(decoder.Decode(out.data(), frame.outputLength, &decoded));
        ASSERT_EQ(decoded.size(), 1u);
        const std::vector<uint8_t> shown = Crop(decoded[0], w, h);
        const size_t luma = static_cast<size_t>(w) * h;
        const size_t chroma = static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
        const size_t planeStart[3] = {0, luma, luma + chroma};
        const size_t planeSize[3] = {luma, chroma, chroma};
        for (int plane = 0; plane < 3; ++plane) {
            double error = 0;
            for (size_t i = 0; i < planeSize[plane]; ++i) {
                error += std::abs(shown[planeStart[plane] + i] - source[planeStart[plane] + i]);
            }
            EXPECT_LT(error / planeSize[plane], 3.0) << "layout " << layout << " plane " << plane;
        }
    }
}

} // namespace

namespace {

// A macroblock that alone exceeds the slice limit still forms a slice of its own: noise at the
// lowest QP the rate control gives (18) under the smallest limit (256 bytes) makes one
// macroblock per slice, each larger than the limit, and the stream still decodes to the
// reconstruction.
TEST(RoundTripSlices, AMacroblockLargerThanTheLimitFormsASliceOfItsOwn)
{
    const int w = 48, h = 32;
    H264EncParams params{};
    params.width = w;
    params.height = h;
    params.initialQp = 6;
    H264EncContext* enc = H264EncCreate(&params);
    ASSERT_NE(enc, nullptr);
    int32_t bytes = 1; // below 256: the smallest limit, 2048 bits
    ASSERT_EQ(H264EncSetParam(enc, H264ENC_PARAM_MAX_SLICE, &bytes), 0);
    const std::vector<uint8_t> picture = MakePicture(Content::Noise, w, h, 0);
    std::vector<uint8_t> out(1 << 20);
    H264EncFrame frame{};
    frame.picture = picture.data();
    frame.output = out.data();
    frame.outputCapacity = static_cast<int32_t>(out.size());
    ASSERT_EQ(H264EncEncodeFrame(enc, &frame), 0);
    std::vector<uint8_t> recon(w * h * 3 / 2);
    ASSERT_EQ(H264EncGetReconstruction(enc, recon.data()), 0);
    H264EncDestroy(enc);

    const std::vector<NalUnit> units = SplitAnnexB(out.data(), frame.outputLength);
    const int nMB = (w / 16) * (h / 16);
    ASSERT_EQ(static_cast<int>(units.size()), 2 + nMB); // SPS, PPS, one slice per macroblock
    for (int mb = 0; mb < nMB; ++mb) {
        EXPECT_EQ(FirstMbInSlice(units[2 + mb]), mb);
        EXPECT_GT(RbspSize(units[2 + mb]) * 8, 2048u + 200u) << "macroblock " << mb;
    }
    AvcDecoder decoder;
    std::vector<DecodedPicture> decoded;
    ASSERT_TRUE(decoder.Decode(out.data(), frame.outputLength, &decoded)) << AvcDecoder::TakeErrors();
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_TRUE(Crop(decoded[0], w, h) == recon);
}

} // namespace
