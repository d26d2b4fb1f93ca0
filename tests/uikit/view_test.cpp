#include "platform/uikit/animation.h"
#include "platform/uikit/autoresizing.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/touch.h"
#include "tests/uikit/uikit_fixture.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

namespace {

using ViewTest = UIKitTest;

TEST_F(ViewTest, FramesKeepTheirFractionsAndRoundToPixels)
{
    View parent(QRectF(0, 0, 320, 100));
    auto* line = new View(QRectF(0, 51.4, 320, 0.6));
    addSubview(&parent, line);
    EXPECT_EQ(viewFrame(line), QRectF(0, 51.4, 320, 0.6));
    EXPECT_EQ(line->geometry(), QRect(0, 51, 320, 1));
    setViewCenter(line, {160, 10});
    EXPECT_EQ(viewFrame(line), QRectF(0, 9.7, 320, 0.6));
    // A move through Qt's own API wins.
    line->move(5, 6);
    EXPECT_EQ(viewFrame(line).topLeft(), QPointF(5, 6));
}

TEST_F(ViewTest, AFrameAndBoundsOriginGoWithTheirView)
{
    // A widget made just after another was deleted often takes its address; it starts with nothing
    // of the old one.
    for (int i = 0; i < 8; ++i) {
        auto* gone = new QWidget;
        setViewFrame(gone, {0, 0.4, 10, 10.6});
        setViewBoundsOrigin(gone, {0, 30});
        delete gone;
        auto* next = new QWidget;
        next->setGeometry(0, 0, 10, 11); // where the old frame put its widget
        EXPECT_EQ(viewFrame(next), QRectF(0, 0, 10, 11));
        EXPECT_EQ(viewBounds(next), QRectF(0, 0, 10, 11));
        delete next;
    }
}

TEST_F(ViewTest, SubviewIndexesCountFromTheBackAndTagsAreFound)
{
    View parent;
    auto* a = new View;
    auto* b = new View;
    auto* c = new View;
    addSubview(&parent, a);
    addSubview(&parent, b);
    insertSubviewAtIndex(&parent, c, 1);
    EXPECT_EQ(subviews(&parent), (QList<QWidget*>{a, c, b}));
    bringSubviewToFront(&parent, a);
    EXPECT_EQ(subviews(&parent), (QList<QWidget*>{c, b, a}));
    insertSubviewBelowSubview(&parent, a, c);
    EXPECT_EQ(subviews(&parent), (QList<QWidget*>{a, c, b}));
    setViewTag(b, 1001);
    auto* deep = new View;
    setViewTag(deep, 1000);
    addSubview(c, deep);
    EXPECT_EQ(viewWithTag(&parent, 1001), b);
    EXPECT_EQ(viewWithTag(&parent, 1000), deep);
    EXPECT_EQ(superview(deep), c);
}

TEST_F(ViewTest, RemovedViewsGoUnlessHeld)
{
    View parent;
    QPointer<View> dropped = new View;
    QPointer<View> held = new View;
    QPointer<View> readded = new View;
    for (View* v : {dropped.data(), held.data(), readded.data()})
        addSubview(&parent, v);
    setViewHidden(held, true);
    Retained<View> keep(held.data());
    removeFromSuperview(dropped);
    removeFromSuperview(held);
    removeFromSuperview(readded);
    addSubview(&parent, readded);
    drainMainQueue();
    EXPECT_TRUE(dropped.isNull());
    ASSERT_FALSE(held.isNull());
    EXPECT_FALSE(readded.isNull());
    EXPECT_TRUE(isViewHidden(held)) << "the hidden flag travels with the view";
    addSubview(&parent, held);
    EXPECT_TRUE(isViewHidden(held));
    removeFromSuperview(held);
    keep.reset(nullptr);
    drainMainQueue();
    EXPECT_TRUE(held.isNull());
}

TEST_F(ViewTest, AViewWithoutASuperviewOpensNoWindowOfItsOwn)
{
    // A spinner started before it is placed (as the progress box does) must not become a window:
    // that would take the activation from the application's window.
    const auto windowsBefore = QGuiApplication::topLevelWindows().size();
    auto* spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge);
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_FALSE(isViewHidden(spinner));
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windowsBefore);
    View parent;
    parent.show();
    addSubview(&parent, spinner);
    EXPECT_TRUE(spinner->isVisible());
    auto* hidden = new View;
    setViewHidden(hidden, true);
    addSubview(&parent, hidden);
    EXPECT_FALSE(hidden->isVisible());
}

TEST_F(ViewTest, AnimationsChangeTheModelAtOnceAndDrawOnTheClock)
{
    View parent(QRectF(0, 0, 320, 568));
    auto* box = new View(QRectF(0, 568, 320, 100));
    addSubview(&parent, box);
    bool finished = false;
    ViewAnimation::animateWithDuration(
        300,
        [&] {
            setViewFrame(box, {0, 468, 320, 100});
        },
        [&](bool) { finished = true; });
    EXPECT_EQ(viewFrame(box).top(), 468) << "the model value is there at once";
    EXPECT_EQ(box->geometry().top(), 568) << "what is drawn has not moved yet";
    advance(150);
    EXPECT_GT(box->geometry().top(), 468);
    EXPECT_LT(box->geometry().top(), 568);
    EXPECT_FALSE(finished);
    advance(150);
    EXPECT_TRUE(finished);
    EXPECT_EQ(box->geometry().top(), 468);
    EXPECT_EQ(ViewAnimation::runningCount(), 0);
}

TEST_F(ViewTest, AFrameSetOutsideAnAnimationTakesOverFromIt)
{
    View parent(QRectF(0, 0, 320, 568));
    auto* marker = new View(QRectF(0, 34, 40, 2));
    addSubview(&parent, marker);
    ViewAnimation::animateWithDuration(250, [&] { setViewFrame(marker, {100, 34, 40, 2}); });
    advance(100);
    setViewFrame(marker, {100, 28, 40, 2}); // the bar got lower meanwhile
    advance(300);
    EXPECT_EQ(viewFrame(marker), QRectF(100, 28, 40, 2));
    EXPECT_EQ(marker->geometry(), QRect(100, 28, 40, 2)) << "the old animation's end must not come back";
}

TEST_F(ViewTest, SubviewsWithAMaskFollowTheirSuperviewsSize)
{
    // A screen built at 320 x 568 and then placed at 300 x 504 (under a bar, narrower).
    struct Case {
        const char* name;
        unsigned mask;
        QRectF before;
        QRectF after;
    };
    const Case cases[] = {
        {"no mask keeps its frame", kAutoresizingNone, {0, 0, 320, 568}, {0, 0, 320, 568}},
        {"a list fills the screen", kAutoresizingFlexibleSize, {0, 0, 320, 568}, {0, 0, 300, 504}},
        {"a list under a header", kAutoresizingFlexibleSize, {0, 40, 320, 528}, {0, 40, 300, 464}},
        {"a bottom bar stays at the bottom",
         kAutoresizingFlexibleWidth | kAutoresizingFlexibleTopMargin,
         {0, 518, 320, 50},
         {0, 454, 300, 50}},
        {"a right button keeps its right margin",
         kAutoresizingFlexibleLeftMargin,
         {260, 10, 50, 30},
         {240, 10, 50, 30}},
        {"centred: both margins share the change",
         kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin | kAutoresizingFlexibleTopMargin |
             kAutoresizingFlexibleBottomMargin,
         {110, 234, 100, 100},
         {100, 202, 100, 100}},
        {"height and bottom margin share in proportion",
         kAutoresizingFlexibleHeight | kAutoresizingFlexibleBottomMargin,
         {0, 0, 320, 426},
         {0, 0, 320, 378}},
        {"nothing to shrink never goes below zero", kAutoresizingFlexibleHeight, {0, 500, 320, 40}, {0, 500, 320, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View parent(QRectF(0, 0, 320, 568));
        auto* child = new View(c.before);
        setAutoresizingMask(child, c.mask);
        addSubview(&parent, child);
        setViewFrame(&parent, {0, 64, 300, 504});
        EXPECT_EQ(viewFrame(child), c.after);
        // Back to the full size the change is undone (where nothing was cut at zero).
        if (c.after.height() > 0) {
            setViewFrame(&parent, {0, 0, 320, 568});
            EXPECT_EQ(viewFrame(child), c.before);
        }
    }
}

TEST_F(ViewTest, AutoresizingReachesDownTheTreeAndMovesWithAnAnimation)
{
    View parent(QRectF(0, 0, 320, 568));
    auto* list = new ScrollView(QRectF(0, 0, 320, 568));
    setAutoresizingMask(list, kAutoresizingFlexibleSize);
    addSubview(&parent, list);
    list->setContentSize({320, 1000});
    list->setContentOffset({0, 200});
    // A subview of a scroll view keeps its content coordinates while the offset shifts the widget.
    auto* footer = new View(QRectF(0, 518, 320, 50));
    setAutoresizingMask(footer, kAutoresizingFlexibleTopMargin);
    addSubview(list, footer);
    auto* fixed = new View(QRectF(0, 0, 320, 40));
    addSubview(list, fixed);

    ViewAnimation::animateWithDuration(300, [&] { setViewFrame(&parent, {0, 0, 320, 504}); });
    EXPECT_EQ(viewFrame(list), QRectF(0, 0, 320, 504));
    EXPECT_EQ(viewFrame(footer), QRectF(0, 454, 320, 50));
    EXPECT_EQ(viewFrame(fixed), QRectF(0, 0, 320, 40));
    EXPECT_EQ(list->geometry().height(), 568) << "drawn at the old size until the animation moves it";
    advance(300);
    EXPECT_EQ(list->geometry(), QRect(0, 0, 320, 504));
    EXPECT_EQ(footer->geometry(), QRect(0, 254, 320, 50));
    EXPECT_EQ(list->maximumContentOffset().y(), 1000 - 504);
}

TEST_F(ViewTest, TouchesReachTheTopmostViewThatTakesThem)
{
    int taps = 0;
    auto* button = new Button({10, 100, 100, 40});
    button->setObjectName("go");
    button->addTarget(nullptr, [&](Button*) { ++taps; });
    addSubview(window->rootView(), button);
    ASSERT_TRUE(Touch::tap(window, QString("go")));
    EXPECT_EQ(taps, 1);

    // An overlay that takes no touches lets them through; one that does, keeps them.
    auto* overlay = new View(QRectF(0, 0, 320, 568));
    addSubview(window->rootView(), overlay);
    setUserInteractionEnabled(overlay, false);
    Touch::tap(button);
    EXPECT_EQ(taps, 2);
    setUserInteractionEnabled(overlay, true);
    Touch::tap(window, QPointF(60, 120));
    EXPECT_EQ(taps, 2);
    setViewHidden(overlay, true);
    Touch::tap(window, QPointF(60, 120));
    EXPECT_EQ(taps, 3);
    button->setEnabled(false);
    Touch::tap(window, QPointF(60, 120));
    EXPECT_EQ(taps, 3);
}

TEST_F(ViewTest, AFrameAnimationInsideAScrollingViewEndsWhereItsFrameSays)
{
    ScrollView scroll(QRectF(0, 0, 320, 40));
    scroll.setContentSize({900, 40});
    auto* bar = new View(QRectF(0, 37, 40, 3));
    addSubview(&scroll, bar);
    ViewAnimation::animateWithDuration(250, [&] { setViewFrame(bar, {400, 37, 40, 3}); });
    scroll.setContentOffset({220, 0}, true); // the content scrolls while the bar slides
    advance(400);
    EXPECT_EQ(viewFrame(bar), QRectF(400, 37, 40, 3));
    EXPECT_EQ(bar->geometry(), QRect(180, 37, 40, 3)) << "drawn at its frame, less the offset";
}

TEST_F(ViewTest, ScrollOffsetShiftsSubviewsButNotTheirFrames)
{
    ScrollView scroll(QRectF(0, 0, 320, 200));
    scroll.setContentSize({320, 1000});
    auto* child = new View(QRectF(0, 300, 320, 50));
    addSubview(&scroll, child);
    scroll.setContentOffset({0, 250});
    EXPECT_EQ(viewFrame(child), QRectF(0, 300, 320, 50));
    EXPECT_EQ(child->geometry().top(), 50);
    auto* later = new View(QRectF(0, 400, 320, 50));
    addSubview(&scroll, later);
    EXPECT_EQ(later->geometry().top(), 150);
    EXPECT_EQ(viewBounds(&scroll), QRectF(0, 250, 320, 200));
    EXPECT_EQ(scroll.maximumContentOffset(), QPointF(0, 800));
}

TEST_F(ViewTest, ImageViewFramesFollowTheClock)
{
    std::vector<ImagePtr> frames;
    for (int i = 0; i < 4; ++i) {
        QImage pixel(1, 1, QImage::Format_ARGB32);
        pixel.fill(QColor(i, 0, 0));
        frames.push_back(Image::create(pixel));
    }
    ImageView view(QRectF(0, 0, 10, 10));
    view.setAnimationImages(frames);
    view.setAnimationDuration(400);
    view.startAnimating();
    EXPECT_EQ(view.currentImage(), frames[0]);
    advance(250);
    EXPECT_EQ(view.currentImage(), frames[2]);
    advance(200);
    EXPECT_EQ(view.currentImage(), frames[0]) << "the second cycle";
    view.stopAnimating();
    EXPECT_FALSE(view.isAnimating());

    view.addRotationAnimation("spin", -2 * M_PI, 700);
    advance(350);
    EXPECT_NEAR(view.currentRotation(), -M_PI, 1e-9);
    advance(700);
    EXPECT_NEAR(view.currentRotation(), -3 * M_PI, 1e-9) << "cumulative";
    view.removeAnimationForKey("spin");
    EXPECT_EQ(view.currentRotation(), 0);
}

TEST_F(ViewTest, AnimatedGifPlaysItsFramesWithTheirDelays)
{
    // 2 x 2 pixels: red for 0.2 s, then blue for 0.3 s, looping.
    const QByteArray gif =
        QByteArray::fromHex("47494638396102000200f10000ff00000000ff00000000000021ff0b4e45545343415045322e300301000000"
                            "21f90400140000002c0000000002000200000204044110050021f904001e0000002c00000000020002000002"
                            "040cc33005003b");
    ImageView view(QRectF(0, 0, 4, 4));
    ASSERT_TRUE(view.setGifData(gif));
    ASSERT_EQ(view.gifFrameCount(), 2);
    const QRgb first = view.currentImage()->bitmap().pixel(0, 0);
    advance(150); // the first frame lasts 0.2 s
    EXPECT_EQ(view.currentImage()->bitmap().pixel(0, 0), first);
    advance(100);
    EXPECT_NE(view.currentImage()->bitmap().pixel(0, 0), first);
    EXPECT_FALSE(view.setGifData("not a gif"));
}

// A label keeps its lines shaped between paints; what it paints must stay what drawing each line
// into its box with QPainter::drawText paints, pixel for pixel, whatever the alignment, the
// eliding, the script or the number of lines.
TEST_F(ViewTest, LabelsPaintTheirLinesAsDrawTextDoes)
{
    struct Case {
        const char* name;
        QString text;
        Qt::Alignment alignment;
        int lines;
        QStringList expected; // the lines drawn, before eliding
        QRectF frame;
        qreal fontSize;
    };
    const QString longName = QStringLiteral("A very long nickname that never fits");
    const Case cases[] = {
        {"left", QStringLiteral("luvofan"), Qt::AlignLeft, 1, {QStringLiteral("luvofan")}, {0, 0, 80, 15}, 13},
        {"right, small", QStringLiteral("小鹿"), Qt::AlignRight, 1, {QStringLiteral("小鹿")}, {0, 0, 60, 16}, 11},
        {"right, small, odd", QStringLiteral("小鹿"), Qt::AlignRight, 1, {QStringLiteral("小鹿")}, {0, 0, 60, 15}, 11},
        {"left, 12", QStringLiteral("小鹿 Aria"), Qt::AlignLeft, 1, {QStringLiteral("小鹿 Aria")}, {0, 0, 60, 14}, 12},
        {"right, 10, hall tile",
         QStringLiteral("小鹿"),
         Qt::AlignRight,
         1,
         {QStringLiteral("小鹿")},
         {0, 0, 97, 14},
         10},
        {"left, 10", QStringLiteral("小鹿 Aria"), Qt::AlignLeft, 1, {QStringLiteral("小鹿 Aria")}, {0, 0, 60, 17}, 10},
        {"centred", QStringLiteral("luvofan"), Qt::AlignHCenter, 1, {QStringLiteral("luvofan")}, {0, 0, 80, 15}, 13},
        {"right", QStringLiteral("luvofan"), Qt::AlignRight, 1, {QStringLiteral("luvofan")}, {0, 0, 81, 17}, 13},
        {"elided and centred", longName, Qt::AlignHCenter, 1, {longName}, {0, 0, 80, 15}, 13},
        {"han script",
         QStringLiteral("早上好，主播"),
         Qt::AlignHCenter,
         1,
         {QStringLiteral("早上好，主播")},
         {0, 0, 70, 20},
         14},
        {"two lines, centred block",
         QStringLiteral("早上好\nsecond line"),
         Qt::AlignLeft,
         0,
         {QStringLiteral("早上好"), QStringLiteral("second line")},
         {0, 0, 120, 60},
         17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* label = new Label(c.frame);
        setViewBackgroundColor(label, Qt::transparent);
        label->setFont(systemFontOfSize(c.fontSize));
        label->setTextAlignment(c.alignment);
        label->setNumberOfLines(c.lines);
        label->setTextColor(Qt::black);
        label->setText(c.text);
        QImage drawn(c.frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        label->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        label->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren); // kept lines, drawn again

        // The same lines drawn twice with drawText into their boxes, the block centred.
        const QFont font = systemFontOfSize(c.fontSize);
        const QFontMetricsF metrics(font);
        const qreal spacing = metrics.lineSpacing();
        const qreal width = c.frame.width();
        QImage expected(drawn.size(), drawn.format());
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int pass = 0; pass < 2; ++pass) {
            qreal y = (c.frame.height() - std::min(c.expected.size() * spacing, c.frame.height())) / 2;
            for (const QString& line : c.expected) {
                painter.drawText(QRectF(0, y, width, spacing), int(c.alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                                 metrics.elidedText(line, Qt::ElideRight, width));
                y += spacing;
            }
        }
        painter.end();
        EXPECT_EQ(drawn, expected);
        delete label;
    }
}

// A one-line label set to shrink draws a text too wide for it in the largest size of its font that
// fits, not below its minimum; what does not fit even there is cut. Off, or without a minimum, the
// text keeps the label's font and is cut.
TEST_F(ViewTest, AShrinkingLabelDrawsItsTextInTheLargestSizeThatFits)
{
    struct Case {
        const char* name;
        QString text;
        bool adjusts;
        qreal minimum;
        bool whole;     // the text drawn whole, not cut
        bool shrunk;    // in a size below the label's
        bool atMinimum; // in the minimum size
    };
    const Case cases[] = {
        {"fits as it is", QStringLiteral("9"), true, 14, true, false, false},
        {"two digits shrink", QStringLiteral("10"), true, 14, true, true, false},
        {"wider ones", QStringLiteral("99"), true, 14, true, true, false},
        {"too wide at the minimum", QStringLiteral("12345"), true, 14, false, true, true},
        {"shrinking off", QStringLiteral("10"), false, 14, false, false, false},
        {"no minimum", QStringLiteral("10"), true, 0, false, false, false},
    };
    const QRectF frame(0, 0, 25, 65);
    const qreal size = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* label = new Label(frame);
        setViewBackgroundColor(label, Qt::transparent);
        label->setFont(systemFontOfSize(size));
        label->setTextAlignment(Qt::AlignHCenter);
        label->setTextColor(Qt::black);
        label->setAdjustsFontSizeToFitWidth(c.adjusts);
        label->setMinimumFontSize(c.minimum);
        label->setText(c.text);

        const QFont font = label->drawnFont();
        const qreal drawnSize = font.pixelSize();
        EXPECT_EQ(label->font(), systemFontOfSize(size)) << "the label's own font stays";
        EXPECT_EQ(label->drawnLines().size(), 1);
        const QString line = label->drawnLines().value(0);
        EXPECT_EQ(line == c.text, c.whole) << line.toStdString();
        EXPECT_LE(textWidth(line, font), frame.width());
        EXPECT_EQ(drawnSize < size, c.shrunk) << drawnSize;
        EXPECT_EQ(drawnSize == c.minimum, c.atMinimum) << drawnSize;
        EXPECT_GE(drawnSize, c.adjusts && c.minimum > 0 ? c.minimum : size);
        if (c.shrunk && !c.atMinimum) {
            // The largest that fits: one size up is too wide.
            EXPECT_GT(textWidth(c.text, systemFontOfSize(drawnSize + 1)), frame.width());
        }

        // Painted in that size, centred as drawText would centre it.
        QImage drawn(frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        label->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage expected(drawn.size(), drawn.format());
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const qreal spacing = QFontMetricsF(font).lineSpacing();
        painter.drawText(QRectF(0, (frame.height() - spacing) / 2, frame.width(), spacing),
                         int(Qt::AlignHCenter | Qt::AlignVCenter) | Qt::TextSingleLine, line);
        painter.end();
        EXPECT_EQ(drawn, expected);
        delete label;
    }
}

} // namespace
