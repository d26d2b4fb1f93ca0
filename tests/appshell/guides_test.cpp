// The first-run guides over the root: the app guide's three pages, then the hall's newcomer steps.
#include "platform/uikit/image_view.h"
#include "platform/uikit/label.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/scroll_view.h"
#include "tests/appshell/shell_fixture.h"

namespace {

class GuidesTest : public ShellTest {
protected:
    Label* hallTitle()
    {
        auto* hall = qobject_cast<NavigationController*>(root()->viewControllers().at(0));
        return hall ? hall->navigationBar()->titleLabel() : nullptr;
    }
    // The pixels of `image` inside `area` (in the image's points) that are not see-through.
    static int strokesWithin(const Image& image, const QRectF& area)
    {
        const QImage& bitmap = image.bitmap();
        const QRect pixels = QRectF(area.topLeft() * image.scale(), area.size() * image.scale()).toAlignedRect();
        int strokes = 0;
        for (int y = std::max(0, pixels.top()); y <= std::min(bitmap.height() - 1, pixels.bottom()); ++y)
            for (int x = std::max(0, pixels.left()); x <= std::min(bitmap.width() - 1, pixels.right()); ++x)
                strokes += qAlpha(bitmap.pixel(x, y)) > 0;
        return strokes;
    }
    void SetUp() override
    {
        ShellTest::SetUp();
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setBoolForKey(false, "V40APPGuide");
        defaults.setBoolForKey(false, "V40NewerGuide");
    }
};

TEST_F(GuidesTest, TheAppGuidePagesThenTheNewcomerStepsEachShowTheirPicture)
{
    launch();
    auto* pages = window->findChild<ScrollView*>(QStringLiteral("appGuide"));
    ASSERT_NE(pages, nullptr);
    const QRectF screen = viewBounds(window->rootView());
    for (int page = 0; page < 3; ++page) {
        pages->setContentOffset(QPointF(page * screen.width(), 0));
        settle();
        screenshot("appshell", QStringLiteral("guide_app_%1").arg(page));
    }
    tap("appGuideEnd");
    settle();
    EXPECT_EQ(window->findChild<ScrollView*>(QStringLiteral("appGuide")), nullptr);
    ASSERT_NE(hallTitle(), nullptr);

    // Each step's picture stands whole inside the mask; the last tap ends the guide for good.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        auto* mask = window->findChild<QWidget*>(QStringLiteral("newerGuide"));
        ASSERT_NE(mask, nullptr);
        ASSERT_FALSE(isViewHidden(mask));
        auto* picture = mask->findChild<ImageView*>();
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(picture->image(), nullptr);
        EXPECT_TRUE(viewBounds(mask).contains(viewFrame(picture))) << step;
        // The hall's title reads through the mask: no stroke of the step's picture lies over it.
        const QRectF picturePlace = convertRect(viewBounds(picture), picture, window);
        const QRectF titlePlace = convertRect(viewBounds(hallTitle()), hallTitle(), window);
        EXPECT_EQ(strokesWithin(*picture->image(), titlePlace.translated(-picturePlace.topLeft())), 0)
            << "step " << step << " draws over the title " << hallTitle()->text().toStdString();
        screenshot("appshell", QStringLiteral("guide_newcomer_%1").arg(step));
        tap("newerGuide");
        settle();
    }
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("newerGuide")), nullptr);
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("V40NewerGuide"));
}

// A tool that wants the hall (a screenshot for the documentation) launches a newcomer past both
// guides; they stay unseen, so the newcomer's next launch shows them.
TEST_F(GuidesTest, ALaunchThatSkipsTheGuidesShowsTheHallAndTheNextLaunchTheGuides)
{
    launch({{QLatin1String(kLaunchOptionsSkipGuidesKey), true}});
    EXPECT_EQ(window->findChild<ScrollView*>(QStringLiteral("appGuide")), nullptr);
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("newerGuide")), nullptr);
    EXPECT_FALSE(root()->isGuiding());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("V40APPGuide"));
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey("V40NewerGuide"));
    screenshot("appshell", QStringLiteral("guides_skipped"));

    launch();
    EXPECT_NE(window->findChild<ScrollView*>(QStringLiteral("appGuide")), nullptr);
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("newerGuide")), nullptr);
}

} // namespace
