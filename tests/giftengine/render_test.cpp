// Each gift scene drawn offscreen through GLES2 and compared with its golden image.
// LUVO_UPDATE_GOLDEN=1 rewrites the golden images instead of comparing.
#include "tests/giftengine/SamWriter.h"
#include "tests/giftengine/TestSupport.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftParticleScene.h"
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSWFScene.h"
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSequenceScene.h"
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftShapeScene.h"
#include "native/src/giftengine/scene/GlesRenderer.h"
#include "native/src/giftengine/scene/Random.h"
#include "native/src/giftengine/scene/Texture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace giftengine_test;
using scene2d::Director;

namespace {

constexpr int kWidth = 180, kHeight = 320;

class RenderTest : public EngineTest {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        gles = scene2d::GlesRenderer::create(kWidth, kHeight, &error).release();
        if (!gles)
            std::fprintf(stderr, "no GLES2: %s\n", error.c_str());
    }
    static void TearDownTestSuite()
    {
        delete gles;
        gles = nullptr;
    }
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NE(gles, nullptr);
        Director::instance().setDesignResolutionSize({float(kWidth), float(kHeight)});
        Director::instance().setRenderer(gles);
    }
    // Runs the scene for `steps` steps of 1/24 s and compares the last frame with the golden.
    void expectGolden(scene2d::Scene* scene, int steps, const std::string& name, bool goldenSource = true)
    {
        ASSERT_NE(scene, nullptr);
        Director::instance().runWithScene(scene);
        run(steps, 1.0f / 24);
        const scene2d::Image frame = gles->readPixels();
        const char* source = std::getenv("LUVO_SOURCE_DIR");
        const std::string golden = std::string(source ? source : ".") + "/tests/giftengine/golden/" + name + ".png";
        if (std::getenv("LUVO_UPDATE_GOLDEN") && goldenSource) {
            ASSERT_TRUE(scene2d::writePng(golden, frame));
            return;
        }
        std::ifstream in(golden, std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
        auto expected = scene2d::decodePng(bytes);
        ASSERT_TRUE(expected.has_value()) << golden;
        const auto verdict = imagesClose(frame, *expected, 16, 0.001);
        if (!verdict)
            scene2d::writePng("/tmp/giftengine-" + name + "-actual.png", frame);
        EXPECT_TRUE(verdict) << name << " (actual frame in /tmp/giftengine-" << name << "-actual.png)";
        // Something must have been drawn at all.
        size_t opaque = 0;
        for (size_t i = 3; i < frame.rgba.size(); i += 4)
            opaque += frame.rgba[i] > 0;
        EXPECT_GT(opaque, 100u);
    }

    static scene2d::GlesRenderer* gles;
};

scene2d::GlesRenderer* RenderTest::gles = nullptr;

TEST_F(RenderTest, ContextIsHeadless)
{
    EXPECT_FALSE(gles->platform().empty());
    EXPECT_FALSE(gles->glRenderer().empty());
    std::printf("GLES2 through %s on %s\n", gles->platform().c_str(), gles->glRenderer().c_str());
}

TEST_F(RenderTest, ParticleScene)
{
    const uint8_t orange[4] = {255, 140, 20, 255};
    const std::string image = writePngFile(package, "star.png", makeDiscImage(32, 32, orange));
    scene2d::randomSource().seed(42);
    expectGolden(createParticleScene(image.c_str(), 1), 25, "particle");
}

TEST_F(RenderTest, SequenceScene)
{
    const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 200, 0, 255}, {0, 80, 255, 255}, {255, 255, 0, 255}};
    scene2d::Image sheet{288, 176, std::vector<uint8_t>(288 * 176 * 4, 0)};
    // A block of colour with its top-left quarter inverted, so that orientation shows.
    auto paint = [&](int x0, int y0, int w, int h, const uint8_t* rgba) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const bool mark = (x - x0) < w / 3 && (y - y0) < h / 3;
                for (int c = 0; c < 4; ++c)
                    sheet.rgba[(size_t(y) * 288 + size_t(x)) * 4 + size_t(c)] = mark && c < 3 ? 255 - rgba[c] : rgba[c];
            }
    };
    paint(0, 0, 96, 80, colours[0]);
    paint(96, 0, 96, 80, colours[1]);
    // Frame c is 96 × 80 but stored turned a quarter clockwise: its top-left corner lands at
    // the stored block's top-right.
    paint(192, 0, 80, 96, colours[2]);
    for (int y = 0; y < 32; ++y)
        for (int x = 192; x < 272; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t& v = sheet.rgba[(size_t(y) * 288 + size_t(x)) * 4 + size_t(c)];
                v = x >= 272 - 27 ? uint8_t(255 - colours[2][c]) : colours[2][c];
            }
    paint(0, 96, 96, 80, colours[3]);
    writePngFile(package, "seq/sheet.png", sheet);
    package.write(
        "seq/sheet.plist",
        sheetPlist({{"a", 0, 0, 96, 80}, {"b", 96, 0, 96, 80}, {"c", 192, 0, 96, 80, true}, {"d", 0, 96, 96, 80}},
                   "sheet.png"));
    const std::string path = package.write(
        "seq/anim.xml", "<root><plist>sheet.plist</plist><animation><name>untitle0</name><delay>0.1</delay>"
                        "<spriteFrame>a</spriteFrame><spriteFrame>b</spriteFrame><spriteFrame>c</spriteFrame>"
                        "<spriteFrame>d</spriteFrame></animation></root>");
    // 0.25 s in: the third frame, the turned one, upright on screen with its mark top left.
    expectGolden(createSequenceScene(path.c_str(), 1), 8, "sequence");
}

TEST_F(RenderTest, ShapeScene)
{
    const uint8_t pink[4] = {255, 60, 140, 255};
    const std::string image = writePngFile(package, "icon.png", makeDiscImage(24, 24, pink));
    std::string points = "<shape><points leftWidth=\"0\">";
    for (int i = 0; i < 40; ++i) {
        const double t = 2 * M_PI * i / 40;
        const double x = 16 * std::pow(std::sin(t), 3),
                     y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t);
        points +=
            "<point x=\"" + std::to_string(int(402 + x * 12)) + "\" y=\"" + std::to_string(int(230 - y * 12)) + "\"/>";
    }
    package.write("xin.xml", points + "</points></shape>");
    scene2d::randomSource().seed(3);
    // 2 s in: still flying, eased.
    expectGolden(createShapeScene(image.c_str(), 99, nullptr), 49, "shape");
}

// A 24-frame file: a disc circling, a square that turns and fades in, both 64 pixels.
SamFile swfFile()
{
    SamFile file;
    file.width = 640 * 20, file.height = 640 * 20;
    file.images = {{"disc.png", 64, 64}, {"square.png", 64, 64}};
    file.frames.resize(24);
    file.frames[0].adds = {SamAdd::of(1, 0), SamAdd::of(2, 1)};
    file.frames[0].label = "mixed";
    for (int f = 0; f < 24; ++f) {
        const float a = float(f) / 24 * 6.2832f;
        SamMove disc = SamMove::to(1, 288 + 150 * std::cos(a), 200 + 100 * std::sin(a));
        SamMove square = SamMove::to(2, 300, 120);
        square.flags |= 0x40;
        square.angle = int16_t(f * 60);
        square.color(255, 255, 255, uint8_t(80 + f * 7));
        file.frames[size_t(f)].moves = {disc, square};
    }
    return file;
}

TEST_F(RenderTest, SwfSceneWithSeparateImagesAndWithASheetLookTheSame)
{
    const uint8_t cyan[4] = {0, 220, 255, 255}, violet[4] = {160, 60, 255, 255};
    const auto disc = makeDiscImage(64, 64, cyan), square = makeSolidImage(64, 64, violet);
    writePngFile(package, "swf/disc.png", disc);
    writePngFile(package, "swf/square.png", square);
    const std::string path = package.write("swf/gift.sam", swfFile().bytes());
    // 0.4 s in: frame 9.6, between two whole frames.
    expectGolden(createSwfScene(path.c_str(), 1), 11, "swf");
    Director::instance().purge();

    // Padded like real sheets, so that filtering never reaches the neighbour.
    scene2d::Image sheet{144, 80, std::vector<uint8_t>(144 * 80 * 4, 0)};
    for (int y = 0; y < 64; ++y) {
        std::memcpy(&sheet.rgba[(size_t(y + 8) * 144 + 4) * 4], &disc.rgba[size_t(y) * 64 * 4], 64 * 4);
        std::memcpy(&sheet.rgba[(size_t(y + 8) * 144 + 76) * 4], &square.rgba[size_t(y) * 64 * 4], 64 * 4);
    }
    writePngFile(package, "sheet/gift.png", sheet);
    package.write("sheet/gift.plist",
                  sheetPlist({{"disc.png", 4, 8, 64, 64}, {"square.png", 76, 8, 64, 64}}, "gift.png"));
    const std::string sheetPath = package.write("sheet/gift.sam", swfFile().bytes());
    expectGolden(createSwfScene(sheetPath.c_str(), 1), 11, "swf", false);
}

// Small images are drawn out of one shared texture. Each must still filter and clamp as its own
// texture would: a quad whose coordinates run past its image (-1..2) shows the image's edge
// colours out to its sides, never the image placed beside it in the shared texture, and a quad
// inside its image shows its own colours.
TEST_F(RenderTest, SmallImagesClampToTheirOwnEdges)
{
    const uint8_t red[4] = {255, 0, 0, 255};
    scene2d::Image halves = makeSolidImage(8, 8, red);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = &halves.rgba[size_t(y * 8 + x) * 4];
            p[0] = 0, p[1] = x < 4 ? 200 : 0, p[2] = x < 4 ? 0 : 200;
        }
    auto* neighbour = new scene2d::Texture2D(makeSolidImage(8, 8, red));
    auto* image = new scene2d::Texture2D(halves);
    auto quad = [](float x0, float y0, float x1, float y1, float u0, float u1) {
        scene2d::Quad q;
        q.tl = {x0, y1, 0, {}, u0, 0};
        q.bl = {x0, y0, 0, {}, u0, 1};
        q.tr = {x1, y1, 0, {}, u1, 0};
        q.br = {x1, y0, 0, {}, u1, 1};
        return q;
    };
    struct Case {
        float u0, u1;
        const char* what;
    };
    for (const Case& c : {Case{0, 1, "inside its image"}, Case{-1, 2, "past its image"}}) {
        gles->beginFrame({float(kWidth), float(kHeight)});
        const scene2d::Quad first = quad(0, 0, 16, 16, 0, 1), second = quad(20, 100, 140, 140, c.u0, c.u1);
        gles->drawQuads(neighbour, &first, 1, {});
        gles->drawQuads(image, &second, 1, {});
        gles->endFrame();
        const scene2d::Image frame = gles->readPixels();
        const int row = kHeight - 120;
        for (int x : {21, 40, 120, 138}) {
            const uint8_t* p = &frame.rgba[size_t(row * kWidth + x) * 4];
            const bool left = x < 80;
            EXPECT_EQ(0, int(p[0])) << c.what << " x " << x;
            EXPECT_EQ(left ? 200 : 0, int(p[1])) << c.what << " x " << x;
            EXPECT_EQ(left ? 0 : 200, int(p[2])) << c.what << " x " << x;
        }
    }
    image->release();
    neighbour->release();
}

// A host that keeps its copy of the frame reads back only what changed: after every frame the
// copy is the whole frame as readPixels gives it, and the part read is the old and the new place
// of a small square moving across, not the whole frame.
TEST_F(RenderTest, ChangedPixelsKeepACopyOfTheWholeFrame)
{
    const uint8_t green[4] = {0, 200, 0, 255};
    auto* square = new scene2d::Texture2D(makeSolidImage(8, 8, green));
    struct Step {
        float x0, y0, x1, y1; // the square in points; empty: nothing drawn
        const char* what;
    };
    const Step steps[] = {{10, 10, 40, 40, "first square"},
                          {60, 80, 90, 110, "moved"},
                          {60, 80, 90, 110, "still"},
                          {0, 0, 0, 0, "gone"},
                          {-10, -10, 20, 20, "past the corner"},
                          {0, 0, 0, 0, "gone again"},
                          {170, 300, 200, 340, "past the far corner"}};
    scene2d::Image kept; // nothing read yet: made clear, and what is not clear is read
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        gles->beginFrame({float(kWidth), float(kHeight)});
        if (step.x1 > step.x0) {
            scene2d::Quad q;
            q.tl = {step.x0, step.y1, 0, {}, 0, 0};
            q.bl = {step.x0, step.y0, 0, {}, 0, 1};
            q.tr = {step.x1, step.y1, 0, {}, 1, 0};
            q.br = {step.x1, step.y0, 0, {}, 1, 1};
            gles->drawQuads(square, &q, 1, {});
        }
        gles->endFrame();
        const scene2d::PixelRect read = gles->readChangedPixels(kept);
        const scene2d::Image whole = gles->readPixels();
        ASSERT_EQ(kept.width, whole.width);
        ASSERT_EQ(kept.height, whole.height);
        EXPECT_TRUE(kept.rgba == whole.rgba);
        EXPECT_LT(read.width * read.height, kWidth * kHeight / 4)
            << read.x << "," << read.y << " " << read.width << "x" << read.height;
    }
    // Nothing drawn and nothing cleared since the last read: nothing to read.
    EXPECT_TRUE(gles->readChangedPixels(kept).empty());
    square->release();
}

} // namespace
