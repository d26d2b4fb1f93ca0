// libyuv as the outside judge: conversions that only move samples must equal libyuv byte for
// byte; colour conversions must stay within a small difference on smooth pictures.
#include <gtest/gtest.h>
#include <libyuv.h>

#include "native/codecs/imgconv/imgconv_simd.h"
#include "tests/imgconv/test_picture.h"

namespace imgconv_test {
namespace {

// Largest difference of one 8-bit colour component between our output and libyuv's on smooth
// pictures: both round BT.601 differently (libyuv keeps 6 coefficient bits), and the renderer
// takes chroma from the nearest sample where libyuv filters it.
constexpr int kColourTolerance = 3;
// Wider than the unscaled bound because interpolation differs as well: libyuv scales the YUV
// planes first and converts the result to RGB, while our side does both in one conversion.
constexpr int kScaledColourTolerance = 10;

// Runs each judge test twice, with SIMD off and on, so plain and vector code answer to the same
// outside reference.
class JudgeTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ImgConvSetSimdEnabled(GetParam()); }
    // Also runs after a fatal assertion, so a failing plain run does not leave SIMD off for later
    // tests in the process.
    void TearDown() override { ImgConvSetSimdEnabled(true); }
};

// The generator gives readable suffixes; test names must stay unique, so a further parameter value
// would need its own suffix.
INSTANTIATE_TEST_SUITE_P(Paths, JudgeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Vector" : "Plain"; });

// I420 planes of a picture, as libyuv takes them.
struct I420View {
    uint8_t* y;
    int ys;
    uint8_t* u;
    int us;
    uint8_t* v;
    int vs;
};

// Takes a non-const picture because libyuv writes through these pointers, which are valid only as
// long as the picture lives.
I420View View(Picture& p)
{
    return {p.Planes()[0], p.Pitches()[0], p.Planes()[1], p.Pitches()[1], p.Planes()[2], p.Pitches()[2]};
}

TEST_P(JudgeTest, Nv21ToI420MatchesLibyuvInEveryMode)
{
    for (const int32_t mode :
         {kImgConvModeSplit, kImgConvModeAnyAlignment, kImgConvModeEvenAlignment, kImgConvModeAlign4}) {
        // 62 x 46 is no multiple of 4 and has odd chroma planes of 31 x 23, so remainders of rows
        // and columns are covered too.
        for (const auto& [w, h] : {std::pair{480, 640}, std::pair{64, 48}, std::pair{62, 46}}) {
            Picture src(kImgConvNv21, w, h);
            src.FillRandom(w + h);
            Picture ours(kImgConvI420, w, h), theirs(kImgConvI420, w, h);
            ASSERT_EQ(kImgConvOk, Convert(ours, src, Options(0, mode)));
            I420View t = View(theirs);
            // libyuv wants the start of the interleaved chroma. In NV21 the first byte is a V, so
            // that is plane pointer 2, with the pitch of the one shared plane; the NV12 call in
            // the next test passes pointer 1 for the same reason.
            libyuv::NV21ToI420(src.ConstPlanes()[0], src.Pitches()[0], src.ConstPlanes()[2], src.Pitches()[1], t.y,
                               t.ys, t.u, t.us, t.v, t.vs, w, h);
            EXPECT_TRUE(ours.SameContent(theirs)) << "mode " << mode << " " << w << "x" << h;
            EXPECT_TRUE(ours.GuardsIntact());
        }
    }
}

TEST_P(JudgeTest, OtherLayoutCopiesMatchLibyuv)
{
    // NV12 reaches the fallback (the copy family takes NV21 only); odd sizes split into strips.
    const int w = 35, h = 21;
    Picture nv12(kImgConvNv12, w, h);
    nv12.FillRandom(4);
    Picture ours(kImgConvI420, w, h), theirs(kImgConvI420, w, h);
    ASSERT_EQ(kImgConvOk, Convert(ours, nv12, Options()));
    I420View t = View(theirs);
    libyuv::NV12ToI420(nv12.ConstPlanes()[0], nv12.Pitches()[0], nv12.ConstPlanes()[1], nv12.Pitches()[1], t.y, t.ys,
                       t.u, t.us, t.v, t.vs, w, h);
    EXPECT_TRUE(ours.SameContent(theirs));

    Picture i420(kImgConvI420, w, h), copy(kImgConvI420, w, h), reference(kImgConvI420, w, h);
    i420.FillRandom(5);
    ASSERT_EQ(kImgConvOk, Convert(copy, i420, Options()));
    I420View r = View(reference);
    libyuv::I420Copy(i420.ConstPlanes()[0], i420.Pitches()[0], i420.ConstPlanes()[1], i420.Pitches()[1],
                     i420.ConstPlanes()[2], i420.Pitches()[2], r.y, r.ys, r.u, r.us, r.v, r.vs, w, h);
    EXPECT_TRUE(copy.SameContent(reference));
    EXPECT_TRUE(copy.GuardsIntact());

    // Packed YUYV from I420 over a rectangle with odd edges: border strips and interior agree.
    Picture yuyv(kImgConvYuyv, 32, 16), full(kImgConvYuyv, 32, 16);
    Picture small(kImgConvI420, 32, 16);
    small.FillRandom(6);
    // Both side edges cut through a macro-pixel: column 3 is the second pixel of pair 1, and
    // column 28, the last one inside, is the first pixel of pair 14.
    const ImgConvRect rect{3, 1, 29, 15};
    ASSERT_EQ(kImgConvOk, Convert(yuyv, small, Options(), &rect));
    libyuv::I420ToYUY2(small.ConstPlanes()[0], small.Pitches()[0], small.ConstPlanes()[1], small.Pitches()[1],
                       small.ConstPlanes()[2], small.Pitches()[2], full.Planes()[0], full.Pitches()[0], 32, 16);
    // libyuv converted the full picture, so the two can agree inside the rectangle only. Chroma is
    // indexed by x / 2 but by the full y, since packed YUYV stores chroma in each row; the cut
    // pairs 1 and 14 are compared as well.
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x) {
            ASSERT_EQ(full.Y(x, y), yuyv.Y(x, y));
            ASSERT_EQ(full.U(x / 2, y), yuyv.U(x / 2, y));
            ASSERT_EQ(full.V(x / 2, y), yuyv.V(x / 2, y));
        }
}

TEST_P(JudgeTest, Nv21RotatedToI420MatchesLibyuv)
{
    // The camera's portrait path: transpose with vertical flip is a quarter turn anticlockwise.
    const int w = 640, h = 480;
    Picture src(kImgConvNv21, w, h);
    src.FillRandom(7);
    // A quarter turn exchanges width and height. Destination pixel (0, 0) shows source pixel (639,
    // 0), the top right corner, which libyuv counts as 270 degrees clockwise.
    Picture ours(kImgConvI420, h, w), theirs(kImgConvI420, h, w);
    ASSERT_EQ(kImgConvOk, Convert(ours, src, Options(kImgConvTranspose | kImgConvFlipVertical)));
    I420View t = View(theirs);
    // NV12ToI420Rotate reads U first; NV21 gives V first, so swap the destination chroma planes.
    libyuv::NV12ToI420Rotate(src.ConstPlanes()[0], src.Pitches()[0], src.ConstPlanes()[2], src.Pitches()[1], t.y, t.ys,
                             t.v, t.vs, t.u, t.us, w, h, libyuv::kRotate270);
    EXPECT_TRUE(ours.SameContent(theirs));
    EXPECT_TRUE(ours.GuardsIntact());
}

TEST_P(JudgeTest, I420RotationsAndMirrorMatchLibyuv)
{
    struct Case {
        int32_t orientation;
        libyuv::RotationMode rotation;
    };
    // The flip acts on the transposed picture. A transpose leaves the top left corner in place;
    // the horizontal flip then moves it to the top right, a 90 degree turn clockwise, and the
    // vertical flip to the bottom left, which is 270.
    for (const Case c : {Case{kImgConvTranspose | kImgConvFlipHorizontal, libyuv::kRotate90},
                         Case{kImgConvFlipHorizontal | kImgConvFlipVertical, libyuv::kRotate180},
                         Case{kImgConvTranspose | kImgConvFlipVertical, libyuv::kRotate270}}) {
        for (const auto& [w, h] : {std::pair{640, 480}, std::pair{34, 18}}) {
            Picture src(kImgConvI420, w, h);
            src.FillRandom(c.orientation);
            // The half turn has no transpose bit and keeps the source's size; the other two
            // exchange width and height. 34 x 18 adds odd chroma planes of 17 x 9.
            const bool quarter = c.orientation & kImgConvTranspose;
            Picture ours(kImgConvI420, quarter ? h : w, quarter ? w : h),
                theirs(ours.format(), ours.width(), ours.height());
            ASSERT_EQ(kImgConvOk, Convert(ours, src, Options(c.orientation)));
            I420View t = View(theirs);
            libyuv::I420Rotate(src.ConstPlanes()[0], src.Pitches()[0], src.ConstPlanes()[1], src.Pitches()[1],
                               src.ConstPlanes()[2], src.Pitches()[2], t.y, t.ys, t.u, t.us, t.v, t.vs, w, h,
                               c.rotation);
            EXPECT_TRUE(ours.SameContent(theirs)) << "orientation " << c.orientation << " " << w << "x" << h;
            EXPECT_TRUE(ours.GuardsIntact());
        }
    }
    // A plain mirror is no rotation, so it is checked apart from the table, with an odd chroma
    // width of 33.
    Picture src(kImgConvI420, 66, 40);
    src.FillRandom(3);
    Picture ours(kImgConvI420, 66, 40), theirs(kImgConvI420, 66, 40);
    ASSERT_EQ(kImgConvOk, Convert(ours, src, Options(kImgConvFlipHorizontal)));
    I420View t = View(theirs);
    libyuv::I420Mirror(src.ConstPlanes()[0], src.Pitches()[0], src.ConstPlanes()[1], src.Pitches()[1],
                       src.ConstPlanes()[2], src.Pitches()[2], t.y, t.ys, t.u, t.us, t.v, t.vs, 66, 40);
    EXPECT_TRUE(ours.SameContent(theirs));
}

TEST_P(JudgeTest, I420ToSemiPlanarAndYuyvMatchLibyuv)
{
    const int w = 96, h = 64;
    Picture src(kImgConvI420, w, h);
    src.FillRandom(11);
    for (const int32_t format : {kImgConvNv12, kImgConvNv21}) {
        Picture ours(format, w, h), theirs(format, w, h);
        ASSERT_EQ(kImgConvOk, Convert(ours, src, Options()));
        // Origin() is the first chroma byte whichever of U and V comes first, so one pointer
        // serves both formats. The two libyuv functions share a signature, which lets the
        // conditional below choose between them.
        uint8_t* chroma = theirs.Storage()[1].Origin();
        const int pitch = theirs.Storage()[1].pitch;
        (format == kImgConvNv12 ? libyuv::I420ToNV12 : libyuv::I420ToNV21)(
            src.ConstPlanes()[0], src.Pitches()[0], src.ConstPlanes()[1], src.Pitches()[1], src.ConstPlanes()[2],
            src.Pitches()[2], theirs.Planes()[0], theirs.Pitches()[0], chroma, pitch, w, h);
        EXPECT_TRUE(ours.SameContent(theirs)) << FormatName(format);
    }
    Picture ours(kImgConvYuyv, w, h), theirs(kImgConvYuyv, w, h);
    ASSERT_EQ(kImgConvOk, Convert(ours, src, Options()));
    libyuv::I420ToYUY2(src.ConstPlanes()[0], src.Pitches()[0], src.ConstPlanes()[1], src.Pitches()[1],
                       src.ConstPlanes()[2], src.Pitches()[2], theirs.Planes()[0], theirs.Pitches()[0], w, h);
    EXPECT_TRUE(ours.SameContent(theirs));
}

TEST_P(JudgeTest, I420ToRgb32StaysCloseToLibyuv)
{
    const int w = 640, h = 480;
    Picture src(kImgConvI420, w, h);
    // Smooth content is essential: where neighbouring chroma samples differ widely, taking the
    // nearest one and filtering them would drift far apart.
    src.FillSmooth(5);
    Picture ours(kImgConvRgb32, w, h), theirs(kImgConvRgb32, w, h);
    ImgConvOptions o = Options(0, kImgConvModeSplit, 2);
    o.fit = kImgConvFitInside;
    ASSERT_EQ(kImgConvOk, Convert(ours, src, o));
    libyuv::I420ToARGB(src.ConstPlanes()[0], src.Pitches()[0], src.ConstPlanes()[1], src.Pitches()[1],
                       src.ConstPlanes()[2], src.Pitches()[2], theirs.Planes()[0], theirs.Pitches()[0], w, h);
    EXPECT_LE(MaxDifference(ours, theirs, 0, 0, w, h), kColourTolerance);
    // libyuv writes 255 as alpha where our output must hold 0, so byte 3 gets an exact check of
    // its own.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(0, ours.Pixel(x, y)[3]);

    // The red-low layout holds the same colours with red and blue exchanged.
    Picture low(kImgConvBgr32, w, h);
    ASSERT_EQ(kImgConvOk, Convert(low, src, o));
    // Samples a grid instead of each pixel; the odd steps 7 and 5 reach even and odd rows and
    // columns alike.
    for (int32_t y = 0; y < h; y += 7)
        for (int32_t x = 0; x < w; x += 5) {
            ASSERT_EQ(ours.Pixel(x, y)[0], low.Pixel(x, y)[2]);
            ASSERT_EQ(ours.Pixel(x, y)[2], low.Pixel(x, y)[0]);
        }
}

TEST_P(JudgeTest, RendererScalingStaysCloseToLibyuv)
{
    const int w = 640, h = 480;
    Picture src(kImgConvI420, w, h);
    src.FillSmooth(9);
    // One reduction to half size and one enlargement by 1.5, where source positions fall between
    // pixels.
    for (const auto& [dw, dh] : {std::pair{320, 240}, std::pair{960, 720}}) {
        Picture ours(kImgConvRgb32, dw, dh), theirs(kImgConvRgb32, dw, dh);
        Picture scaled(kImgConvI420, dw, dh);
        ImgConvOptions o = Options(0, kImgConvModeSplit, 2);
        o.fit = kImgConvFitInside;
        ASSERT_EQ(kImgConvOk, Convert(ours, src, o));
        I420View t = View(scaled);
        libyuv::I420Scale(src.ConstPlanes()[0], src.Pitches()[0], src.ConstPlanes()[1], src.Pitches()[1],
                          src.ConstPlanes()[2], src.Pitches()[2], w, h, t.y, t.ys, t.u, t.us, t.v, t.vs, dw, dh,
                          libyuv::kFilterBilinear);
        // Reads the planes libyuv has just scaled, through the same view, so the scaling has to
        // come first.
        libyuv::I420ToARGB(t.y, t.ys, t.u, t.us, t.v, t.vs, theirs.Planes()[0], theirs.Pitches()[0], dw, dh);
        // libyuv clamps its filter differently at the picture's last row and column.
        EXPECT_LE(MaxDifference(ours, theirs, 0, 0, dw - 2, dh - 2), kScaledColourTolerance) << dw << "x" << dh;
        EXPECT_TRUE(ours.GuardsIntact());
    }
}

} // namespace
} // namespace imgconv_test
