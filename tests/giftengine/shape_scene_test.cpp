// The shape scene: point files by count, the two point formats and their rejections, the
// canvas fit, where copies start, and their flight to the figure.
#include "tests/giftengine/TestSupport.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftShapeScene.h"
#include "native/src/giftengine/scene/Random.h"
#include "native/src/giftengine/scene/Sprite.h"

#include <cmath>

using namespace giftengine_test;
using scene2d::Director;

namespace {

// Each test gets a fresh fixture, so the icon is written anew, and `image` holds the path that the
// scene's entry points take.
class ShapeSceneTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        const uint8_t pink[4] = {255, 80, 160, 255};
        image = writePngFile(package, "icon.png", makeDiscImage(16, 16, pink));
    }
    std::string image;
};

// Coordinates and leftWidth are ints because the reader refuses fractions. An empty list gives a
// points element without point children, which still counts as a valid file of zero points.
std::string pointsXml(int leftWidth, const std::vector<std::pair<int, int>>& points)
{
    std::string text = "<?xml version=\"1.0\"?>\n<shape>\n  <points leftWidth=\"" + std::to_string(leftWidth) + "\">\n";
    for (auto [x, y] : points)
        text += "    <point x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/>\n";
    return text + "  </points>\n</shape>\n";
}

TEST_F(ShapeSceneTest, PointFileByCount)
{
    // Only exact counts have a file: 51 gives an empty name, not the file for 50.
    const std::pair<int, const char*> table[] = {
        {50, "v.xml"},  {99, "xin.xml"},     {100, "xiaolian.xml"}, {300, "love.xml"}, {520, "v520.xml"},
        {999, "x.xml"}, {1314, "v1314.xml"}, {3344, "v3344.xml"},   {1, ""},           {51, ""}};
    for (auto [count, name] : table)
        EXPECT_EQ(GiftShapeScene::pointFileForCount(count), name) << count;

    package.write("xin.xml", pointsXml(0, {{1, 2}, {3, 4}}));
    GiftShapeScene layer;
    EXPECT_TRUE(layer.loadPointsForCount(99));
    EXPECT_EQ(layer.targetPoints.size(), 2u);
    EXPECT_FALSE(layer.loadPointsForCount(50)); // no v.xml in the package
    EXPECT_FALSE(layer.loadPointsForCount(7));
    // With no file name passed, the count picks the file; 7 has none, so the caller gets null
    // rather than an empty scene.
    EXPECT_EQ(createShapeScene(image.c_str(), 7, nullptr), nullptr);
}

TEST_F(ShapeSceneTest, CanvasFitTable)
{
    struct Case {
        float w, h, scale, offsetX, offsetY;
    };
    // The 805 × 500 canvas shrinks to fit but is not enlarged beyond 1, and is centred with its
    // scaled size cut to whole units. For 640 × 1136 the scale is 640/805, the height 500 × 0.795
    // = 397.5 becomes 397, and offsetY is (1136 - 397) / 2 = 369.5.
    const Case cases[] = {
        {1136, 640, 1.0f, 165.5f, 70.0f},
        {640, 1136, 640.0f / 805, 0, (1136 - 397) / 2.0f},
        {320, 568, 320.0f / 805, 0, (568 - 198) / 2.0f},
        {805, 400, 0.8f, (805 - 644) / 2.0f, 0},
        {805, 500, 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Director::instance().setDesignResolutionSize({c.w, c.h});
        GiftShapeScene layer;
        // Canvas y runs down and window y runs up, so (0, 0) must come out at the top, offsetY +
        // 500 × scale, and (805, 500) at offsetY. fitToCanvas rewrites the points in place.
        layer.targetPoints = {{0, 0}, {805, 500}};
        layer.fitToCanvas();
        EXPECT_FLOAT_EQ(layer.canvasScale, c.scale);
        EXPECT_FLOAT_EQ(layer.canvasOffsetX, c.offsetX);
        EXPECT_FLOAT_EQ(layer.canvasOffsetY, c.offsetY);
        // The canvas's top-left corner and bottom-right corner in window coordinates.
        EXPECT_FLOAT_EQ(layer.targetPoints[0].x, c.offsetX);
        EXPECT_FLOAT_EQ(layer.targetPoints[0].y, c.offsetY + 500 * c.scale);
        EXPECT_FLOAT_EQ(layer.targetPoints[1].x, c.offsetX + 805 * c.scale);
        EXPECT_FLOAT_EQ(layer.targetPoints[1].y, c.offsetY);
    }
}

TEST_F(ShapeSceneTest, XmlPointsAreShiftedByLeftWidth)
{
    package.write("p.xml", pointsXml(100, {{100, 0}, {150, 20}}));
    GiftShapeScene layer;
    // loadPointsXml alone leaves canvas coordinates: x loses leftWidth, 150 - 100 = 50, while y is
    // neither shifted nor flipped.
    ASSERT_TRUE(layer.loadPointsXml("p.xml"));
    ASSERT_EQ(layer.targetPoints.size(), 2u);
    EXPECT_EQ(layer.targetPoints[0], (scene2d::Vec2{0, 0})); // x = leftWidth: the left edge
    EXPECT_EQ(layer.targetPoints[1], (scene2d::Vec2{50, 20}));
}

TEST_F(ShapeSceneTest, PointFilesAcceptedAndRejected)
{
    struct Case {
        const char* name;
        const char* text;
        bool accepted;
        size_t points;
    };
    // One bad point rejects the whole file. In XML, points must be the root's first child,
    // leftWidth must be a whole number, and children other than point are skipped. In JSON the
    // root must be an array of objects with integer x and y in either order; 3.0 is refused and
    // other keys are ignored.
    const Case cases[] = {
        {"zero.xml", "<a><points leftWidth=\"3\"/></a>", true, 0},
        {"other.xml", "<a><points leftWidth=\"0\"><dot x=\"1\" y=\"1\"/><point x=\"2\" y=\"2\"/></points></a>", true,
         1},
        {"nochild.xml", "<a/>", false, 0},
        {"wrongfirst.xml", "<a><dots leftWidth=\"0\"/><points leftWidth=\"0\"/></a>", false, 0},
        {"noleft.xml", "<a><points><point x=\"1\" y=\"1\"/></points></a>", false, 0},
        {"badleft.xml", "<a><points leftWidth=\"wide\"/></a>", false, 0},
        {"noy.xml", "<a><points leftWidth=\"0\"><point x=\"1\"/></points></a>", false, 0},
        {"realx.xml", "<a><points leftWidth=\"0\"><point x=\"1.5\" y=\"1\"/></points></a>", false, 0},
        {"broken.xml", "<a><points leftWidth=\"0\">", false, 0},
        {"entity.xml",
         "<!DOCTYPE a [<!ENTITY leak SYSTEM \"file:///etc/hostname\">]><a><points leftWidth=\"0\">"
         "<point x=\"&leak;\" y=\"1\"/></points></a>",
         false, 0},
        {"empty.json", "[]", true, 0},
        {"ints.json", "[{\"x\": 3, \"y\": 4, \"note\": \"ok\"}, {\"y\": -1, \"x\": 0}]", true, 2},
        {"real.json", "[{\"x\": 3.0, \"y\": 4}]", false, 0},
        {"string.json", "[{\"x\": \"3\", \"y\": 4}]", false, 0},
        {"noy.json", "[{\"x\": 3}]", false, 0},
        {"notobject.json", "[[3, 4]]", false, 0},
        {"object.json", "{\"x\": 3, \"y\": 4}", false, 0},
        {"broken.json", "[{\"x\": 3, ", false, 0},
        {"upper.JSON", "[{\"x\": 3, \"y\": 4}]", false, 0}, // only ".json" selects the JSON reader
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        package.write(c.name, c.text);
        GiftShapeScene layer;
        Director::instance().setDesignResolutionSize({805, 500});
        const bool accepted = layer.initWithImage(image.c_str(), 0, c.name);
        EXPECT_EQ(accepted, c.accepted);
        // The number of points is compared only for accepted files; what a rejected one leaves in
        // targetPoints is left open.
        if (accepted) {
            EXPECT_EQ(layer.targetPoints.size(), c.points);
        }
    }
    EXPECT_EQ(createShapeScene(image.c_str(), 0, "absent.json"), nullptr);
}

TEST_F(ShapeSceneTest, CopiesStartOutsideTheirQuarterOfTheCanvas)
{
    Director::instance().setDesignResolutionSize({1136, 640});
    GiftShapeScene layer;
    layer.targetPoints.assign(8, {400, 250});
    layer.fitToCanvas();
    scene2d::randomSource().seed(1);
    layer.placeEdgeStarts();
    const float ox = layer.canvasOffsetX, oy = layer.canvasOffsetY, k = layer.canvasScale;
    // Copies are dealt to the sides by index. With 8 copies the first three quarters end at
    // indices 2, 4 and 6 inclusive, so the left gets three and the bottom only one.
    const char* sides[] = {"left", "left", "left", "top", "top", "right", "right", "bottom"};
    ASSERT_EQ(layer.startPoints.size(), 8u);
    // A second source with the same seed replays the draws, so the checks hold only while
    // placeEdgeStarts takes one draw per copy, in index order.
    scene2d::RandomSource replay(1);
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const scene2d::Vec2 p = layer.startPoints[i];
        const std::string side = sides[i];
        // Dividing by 2^31 gives a fraction u from 0 to 1. In this window the scale is 1 and the
        // offsets are 165.5 and 70, so left copies start at x between 130.5 and -69.5, and right
        // ones between 970.5 and 1170.5.
        const float u = float(double(replay.next()) / 2147483648.0);
        if (side == "left") {
            EXPECT_FLOAT_EQ(p.x, ox - k * (200 * u + 35));
        }
        if (side == "top") {
            EXPECT_FLOAT_EQ(p.y, oy + k * (200 * u + 535));
        }
        if (side == "right") {
            EXPECT_FLOAT_EQ(p.x, ox + k * (200 * u + 805));
        }
        if (side == "bottom") {
            EXPECT_FLOAT_EQ(p.y, oy - u * k * 200);
        }
    }
}

TEST_F(ShapeSceneTest, CopiesEaseIntoTheFigureInThreeSeconds)
{
    package.write("xin.xml", pointsXml(0, {{0, 0}, {805, 500}, {400, 250}, {10, 490}}));
    scene2d::Scene* scene = createShapeScene(image.c_str(), 99, nullptr);
    ASSERT_NE(scene, nullptr);
    auto* layer = static_cast<GiftShapeScene*>(scene->children().at(0));
    auto* batch = dynamic_cast<scene2d::SpriteBatchNode*>(layer->children().at(0));
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(batch->children().size(), 4u);
    // The batch's children keep the order of the points, so child 1 pairs with startPoints[1] and
    // targetPoints[1].
    auto* sprite = static_cast<scene2d::Sprite*>(batch->children()[1]);
    EXPECT_FLOAT_EQ(sprite->scaleX(), 0.5f); // 320 / 640, whatever the canvas scale
    const scene2d::Vec2 start = layer->startPoints[1], target = layer->targetPoints[1];
    EXPECT_EQ(sprite->position(), start);

    Director::instance().runWithScene(scene);
    run(2, 0.25f); // enter, then the actions' first step at t = 0
    EXPECT_EQ(sprite->position(), start);
    run(6, 0.25f); // 1.5 s: t = 0.5, eased to 0.5^1.5
    // This is about 0.354: halfway through the time, the copy has covered only some 35% of its
    // path.
    const float eased = std::pow(0.5f, 1.5f);
    EXPECT_NEAR(sprite->position().x, start.x + (target.x - start.x) * eased, 1e-3);
    EXPECT_NEAR(sprite->position().y, start.y + (target.y - start.y) * eased, 1e-3);
    // All four copies go in one draw call of the image's texture.
    ASSERT_EQ(recorder.calls().size(), 2u); // the colour layer, then the batch
    // Four copies with four corners each.
    EXPECT_EQ(recorder.calls()[1].vertices.size(), 16u);
    // Two more seconds bring the flight to 3.5 s, past its three, so the copy sits exactly on its
    // target and the finished action is gone.
    run(8, 0.25f);
    EXPECT_EQ(sprite->position(), target);
    EXPECT_EQ(sprite->numberOfRunningActions(), 0u);
}

} // namespace
