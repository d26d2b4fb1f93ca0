// The first-run guides over the root: the app guide's three pages, then the hall's newcomer steps.
#include "platform/uikit/image_view.h"
#include "platform/uikit/scroll_view.h"
#include "tests/appshell/shell_fixture.h"

namespace {

class GuidesTest : public ShellTest {
protected:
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
