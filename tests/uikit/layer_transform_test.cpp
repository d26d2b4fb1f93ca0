/*
 * Checks how a view's layer transform and its container's perspective decide where the view is
 * drawn, while the view's own frame stays as it was set. One test compares projected corner points
 * with scales worked out by hand; the other reads pixels of a window snapshot before and after a
 * transformed tile moves to a plain parent. The perspective divides by 1 - 0.001 z, so a positive
 * z is nearer and looks larger.
 */
#include "platform/uikit/layer_transform.h"
#include "tests/uikit/uikit_fixture.h"

#include <cmath>

namespace {

using LayerTransformTest = UIKitTest;

// Makes w equal to 1 - 0.001 z and leaves x and y alone. A layer at z = -100 gets w = 1.1, so 100
// points shrink to about 90.9; at z = 0 the size is kept.
QMatrix4x4 perspective()
{
    QMatrix4x4 m;
    m(3, 2) = -0.001f;
    return m;
}

// Corners 0 and 1 make the top edge, 2 and 3 the bottom one. The absolute value makes the
// direction in which an edge runs irrelevant. With four corners, from may be at most 2.
qreal edgeWidth(const QPolygonF& quad, int from)
{
    return std::abs(quad[from + 1].x() - quad[from].x());
}

TEST_F(LayerTransformTest, SublayersProjectThroughTheirTransformAndThePerspective)
{
    // A 100 x 20 row centred in a 200 x 200 container.
    struct Case {
        const char* name;
        qreal z;
        qreal rotation;
        qreal topWidth, bottomWidth, height; // of the projected quad; height 0: edge on
    };
    const qreal a = M_PI / 3;
    // Turned by -a the top edge comes 10 sin a nearer, the bottom goes as far away.
    const qreal nearScale = 1 / (1 - 0.001 * 10 * std::sin(a));
    const qreal farScale = 1 / (1 + 0.001 * 10 * std::sin(a));
    // At 60 degrees the top edge is 8.66 points nearer, so it is 100 / 0.99134 = 100.87 wide and
    // the bottom 100 / 1.00866 = 99.14. Each half is 5 points high before its scale is applied.
    const Case cases[] = {
        {"flat", 0, 0, 100, 100, 20},
        {"pushed back 100", -100, 0, 100 / 1.1, 100 / 1.1, 20 / 1.1},
        {"turned", 0, -a, 100 * nearScale, 100 * farScale, 10 * std::cos(a) * (nearScale + farScale)},
        {"edge on", 0, -M_PI / 2, 100 * (1 / 0.99), 100 * (1 / 1.01), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PerspectiveView container(QRectF(0, 0, 200, 200));
        container.setSublayerTransform(perspective());
        auto* row = new View(QRectF(50, 90, 100, 20));
        addSubview(&container, row);
        setLayerZPosition(row, c.z);
        setLayerTransform(row, rotationAboutX(c.rotation));
        const QPolygonF quad = container.projectedQuad(row);
        ASSERT_EQ(quad.size(), 4);
        EXPECT_NEAR(edgeWidth(quad, 0), c.topWidth, 1e-3);
        EXPECT_NEAR(edgeWidth(quad, 2), c.bottomWidth, 1e-3);
        EXPECT_NEAR(quad[3].y() - quad[0].y(), c.height, 1e-3);
        EXPECT_NEAR((quad[0].x() + quad[1].x()) / 2, 100, 1e-3) << "stays centred across";
        EXPECT_EQ(viewFrame(row), QRectF(50, 90, 100, 20)) << "the frame is not touched";
    }
    // A layer behind the viewer is not drawn at all.
    PerspectiveView container(QRectF(0, 0, 200, 200));
    container.setSublayerTransform(perspective());
    auto* row = new View(QRectF(50, 90, 100, 20));
    addSubview(&container, row);
    // Here w comes to 1 - 0.001 * 1000, about zero, so there is no finite projection and the quad
    // must be empty.
    setLayerZPosition(row, 1000);
    EXPECT_TRUE(container.projectedQuad(row).isEmpty());
}

TEST_F(LayerTransformTest, SubviewsShowOnlyWhereTheirLayersAreUntilTakenOut)
{
    auto* root = new View(QRectF(0, 0, 320, 568));
    setViewBackgroundColor(root, Qt::white);
    window->setRootView(root);
    auto* container = new PerspectiveView(QRectF(0, 0, 200, 200));
    addSubview(root, container);
    auto* tile = new View(QRectF(0, 0, 100, 100));
    setViewBackgroundColor(tile, Qt::red);
    auto* inner = new View(QRectF(60, 60, 40, 40)); // painted with its tile only
    setViewBackgroundColor(inner, Qt::blue);
    addSubview(tile, inner);
    addSubview(container, tile);
    // Puts the tile's layer at 100..200 both ways, and the inner view, at 60..100 in the tile, at
    // 160..200. The pixel at 80, 80 is where the inner view would show if the frame still counted.
    QMatrix4x4 moved;
    moved.translate(100, 100, 0);
    setLayerTransform(tile, moved);

    QImage shot = window->snapshot();
    EXPECT_EQ(QColor(shot.pixel(20, 20)), QColor(Qt::white)) << "nothing where the frame is";
    EXPECT_EQ(QColor(shot.pixel(120, 120)), QColor(Qt::red)) << "the tile where its layer is";
    EXPECT_EQ(QColor(shot.pixel(180, 180)), QColor(Qt::blue)) << "its subviews travel with it";
    EXPECT_EQ(QColor(shot.pixel(80, 80)), QColor(Qt::white));
    EXPECT_TRUE(tile->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the container takes the touches";

    // Moved into a plain view, it paints itself again, subviews included.
    auto* plain = new View(QRectF(0, 300, 200, 200));
    addSubview(root, plain);
    addSubview(plain, tile);
    shot = window->snapshot();
    // The tile still carries its translation, yet a plain parent shows it at its frame: 20, 320 is
    // 20, 20 in the tile, and 80, 380 falls in the inner view.
    EXPECT_EQ(QColor(shot.pixel(20, 320)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(80, 380)), QColor(Qt::blue));
}

} // namespace
