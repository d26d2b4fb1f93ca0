// Playing ".sam" files: frame timing on a fixed step, section ends and the listener,
// interpolation, and how objects reach the renderer (one batch with a sheet, one strip each
// without, more objects than one batch holds).
#include "tests/giftengine/SamWriter.h"
#include "tests/giftengine/TestSupport.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/SuperAnimNode.h"
#include "native/src/giftengine/scene/MessageBox.h"

#include <cmath>

using namespace giftengine_test;
using namespace SuperAnim;
using scene2d::Director;
using scene2d::RecordingRenderer;

namespace {

struct RecordingListener : SuperAnimNodeListener {
    void sectionFinished(int ownerId, const std::string& name) override
    {
        calls.push_back({ownerId, name});
        if (onFinish)
            onFinish(name);
    }
    std::vector<std::pair<int, std::string>> calls;
    std::function<void(const std::string&)> onFinish;
};

class SamPlaybackTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        const uint8_t green[4] = {0, 255, 0, 255};
        writePngFile(package, "a.png", makeSolidImage(10, 6, green));
        writePngFile(package, "b.png", makeSolidImage(4, 4, green));
    }
    // A 60-frame file of two images with sections "mixed" (0-29) and "audio1" (30-59); object 1
    // moves 10 pixels right per frame.
    SamFile sectionsFile()
    {
        SamFile file;
        file.fps = 24;
        file.width = 200 * 20, file.height = 100 * 20;
        file.images = {{"a.png", 10, 6}, {"b.png", 4, 4}};
        file.frames.resize(60);
        file.frames[0].adds = {SamAdd::of(1, 0)};
        for (int f = 0; f < 60; ++f)
            file.frames[size_t(f)].moves = {SamMove::to(1, float(f * 10), 50)};
        file.frames[0].label = "mixed";
        file.frames[30].label = "audio1";
        return file;
    }
    // A node for the file on a running scene.
    SuperAnimNode* play(const SamFile& file, SuperAnimNodeListener* listener, const std::string& name = "gift.sam")
    {
        const std::string path = package.write(name, file.bytes());
        SuperAnimNode* node = createSuperAnimNode(path, 7, listener);
        if (!node)
            return nullptr;
        scene2d::Scene* scene = scene2d::Scene::create();
        scene->addChild(node);
        Director::instance().runWithScene(scene);
        return node;
    }
};

TEST(AdvanceFrameTest, ReportsOnlyWholeFramesPastTheSection)
{
    struct Case {
        int sectionLast;
        bool reportsAtSix;
    };
    for (const Case& c : {Case{5, true}, Case{6, false}, Case{10, false}}) {
        SCOPED_TRACE(c.sectionLast);
        animationHandler handler;
        handler.valid = true;
        handler.rate = 24;
        handler.currentFrame = 5.0f;
        handler.sectionLastFrame = c.sectionLast;
        EXPECT_FALSE(advanceFrame(handler, 0.03f));
        EXPECT_NEAR(handler.currentFrame, 5.72f, 1e-5);
        EXPECT_EQ(advanceFrame(handler, 0.02f), c.reportsAtSix);
        EXPECT_NEAR(handler.currentFrame, 6.2f, 1e-5);
    }
    animationHandler invalid;
    invalid.rate = 24;
    EXPECT_FALSE(advanceFrame(invalid, 10));
    EXPECT_EQ(invalid.currentFrame, 0);
}

TEST_F(SamPlaybackTest, ListenerHearsTheSectionEndAtItsFirstFramePast)
{
    RecordingListener listener;
    SuperAnimNode* node = play(sectionsFile(), &listener);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->playState(), 0);
    ASSERT_TRUE(node->startSection("mixed"));
    EXPECT_EQ(node->playState(), 1);
    // 0.0625 s at 24 fps is exactly 1.5 frames. The first step reports no elapsed time.
    run(1, 0.0625f);
    EXPECT_EQ(Director::instance().lastDeltaTime(), 0);
    run(19, 0.0625f); // frame 28.5
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_FLOAT_EQ(node->handler().currentFrame, 28.5f);
    run(1, 0.0625f); // frame 30
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0], (std::pair<int, std::string>{7, "mixed"}));
    // Nobody started another section: the node holds the section's last frame.
    EXPECT_FLOAT_EQ(node->handler().currentFrame, 29);
    run(5, 0.0625f);
    EXPECT_FLOAT_EQ(node->handler().currentFrame, 29);
}

TEST_F(SamPlaybackTest, ListenerChainsSectionsAndAFailedStartStopsTheNode)
{
    RecordingListener listener;
    SuperAnimNode* node = play(sectionsFile(), &listener);
    ASSERT_NE(node, nullptr);
    listener.onFinish = [&](const std::string& name) {
        node->startSection(name == "mixed" ? "audio1" : "no such section");
    };
    ASSERT_TRUE(node->startSection("mixed"));
    // Each section start makes the next step report no time: 1 + 20 steps per section.
    run(42, 0.0625f);
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[1].second, "audio1");
    EXPECT_FALSE(node->handler().valid);
    const float frozen = node->handler().currentFrame;
    run(3, 0.0625f);
    EXPECT_EQ(node->handler().currentFrame, frozen);
    EXPECT_TRUE(recorder.calls().empty() ||
                recorder.calls().back().primitive != RecordingRenderer::Primitive::TriangleStrip);
}

TEST_F(SamPlaybackTest, InterpolatesPositionAndColourBetweenWholeFrames)
{
    SamFile file = sectionsFile();
    file.frames[3].moves[0].color(100, 0, 200, 255);
    file.frames[4].moves[0].color(200, 100, 0, 55);
    // Object 2 changes image between frames 3 and 4: no blending across that change.
    file.frames[3].adds = {SamAdd::of(2, 0)};
    file.frames[3].moves.push_back(SamMove::to(2, 0, 0));
    file.frames[4].adds = {SamAdd::of(2, 1)};
    file.frames[4].moves.push_back(SamMove::to(2, 100, 100));
    const std::string path = package.write("gift.sam", file.bytes());
    animationHandler handler = openHandler(path);
    ASSERT_TRUE(handler.startSection("mixed"));
    handler.currentFrame = 3.25f;

    SuperAnimObjDrawInfo info;
    BeginIterateAnimObjDrawInfo();
    ASSERT_TRUE(IterateAnimObjDrawInfo(handler, info));
    EXPECT_EQ(info.spriteId, package.file("a.png"));
    // 0.75 × 30 + 0.25 × 40, then the image's own half size (5, 3) on top.
    EXPECT_FLOAT_EQ(info.transform.m[0][2], 32.5f + 5);
    EXPECT_FLOAT_EQ(info.transform.m[1][2], 50 + 3);
    EXPECT_EQ(info.color, (SuperAnimColor{125, 25, 150, 205}));
    ASSERT_TRUE(IterateAnimObjDrawInfo(handler, info));
    EXPECT_FLOAT_EQ(info.transform.m[0][2], 0 + 5); // frame 3's own place
    EXPECT_FALSE(IterateAnimObjDrawInfo(handler, info));
    EXPECT_FALSE(IterateAnimObjDrawInfo(handler, info)); // needs a new Begin
}

TEST_F(SamPlaybackTest, DrawsEachObjectAsAStripWithoutASheet)
{
    SamFile file = sectionsFile();
    file.frames[0].adds.push_back(SamAdd::of(2, 1));
    RecordingListener listener;
    SuperAnimNode* node = play(file, &listener);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->usesSheet());
    node->setPosition(160, 100);
    ASSERT_TRUE(node->startSection("mixed"));
    run(1, 0.0625f);
    ASSERT_EQ(recorder.calls().size(), 2u);
    const auto& strip = recorder.calls()[0];
    EXPECT_EQ(strip.primitive, RecordingRenderer::Primitive::TriangleStrip);
    EXPECT_EQ(strip.blend, scene2d::kBlendPremultiplied);
    ASSERT_EQ(strip.vertices.size(), 4u);
    // The node is 200 × 100 around its position; the file's y axis runs down from its top.
    // Object 1 at (0, 50) draws image a (10 × 6) with its top-left corner there.
    const scene2d::Vertex& topLeft = strip.vertices[0];
    EXPECT_FLOAT_EQ(topLeft.x, 160 - 100 + 0);
    EXPECT_FLOAT_EQ(topLeft.y, 100 + 50 - 50);
    const scene2d::Vertex& bottomRight = strip.vertices[3];
    EXPECT_FLOAT_EQ(bottomRight.x, 160 - 100 + 10);
    EXPECT_FLOAT_EQ(bottomRight.y, 100 + 50 - 50 - 6);
    EXPECT_EQ(topLeft.color, (scene2d::Color4B{255, 255, 255, 255}));
}

TEST_F(SamPlaybackTest, SheetDrawsAFrameInOneCallAndSplitsOversizedFrames)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    writePngFile(package, "gift.png", makeSolidImage(16, 8, white));
    package.write("gift.plist", sheetPlist({{"a.png", 0, 0, 10, 6}, {"b.png", 10, 0, 4, 4}}, "gift.png"));
    // 710 objects by frame 2 (adds come at most 255 to a frame); 682 fill one 4096-vertex batch.
    SamFile file;
    file.images = {{"a.png", 10, 6}, {"b.png", 4, 4}};
    file.frames.resize(3);
    int id = 0;
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < (f < 2 ? 255 : 200); ++i)
            file.frames[size_t(f)].adds.push_back(SamAdd::of(id++, i % 2));
    file.frames[0].label = "mixed";
    RecordingListener listener;
    SuperAnimNode* node = play(file, &listener);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->usesSheet());
    ASSERT_TRUE(node->startSection("mixed"));
    run(1, 0);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0].primitive, RecordingRenderer::Primitive::Triangles);
    EXPECT_EQ(recorder.calls()[0].vertices.size(), 255u * 6);

    run(1, 2.0f / 24); // frame 2
    ASSERT_EQ(recorder.calls().size(), 2u);
    EXPECT_EQ(recorder.calls()[0].vertices.size(), 682u * 6);
    EXPECT_EQ(recorder.calls()[1].vertices.size(), (710u - 682u) * 6);
    // Every vertex carries the sheet's texture coordinates of its image.
    EXPECT_EQ(recorder.calls()[1].textureSerial, recorder.calls()[0].textureSerial);
}

TEST_F(SamPlaybackTest, UnreadableFileShowsTheMessageAndMakesNoNode)
{
    RecordingListener listener;
    EXPECT_EQ(createSuperAnimNode(package.file("absent.sam"), 0, &listener), nullptr);
    ASSERT_FALSE(scene2d::shownMessages().empty());
    EXPECT_EQ(scene2d::shownMessages().back().text, "Can't load the SuperAnim " + package.file("absent.sam") + ".");
    EXPECT_EQ(scene2d::shownMessages().back().title, "Error");
}

} // namespace
