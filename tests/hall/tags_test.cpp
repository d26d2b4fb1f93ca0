// The tag list: wrapped rows of framed buttons from the server's tags.
#include "Luvo/NewMain/home/LuvoMoreCategoriesViewController.h"
#include "tests/hall/hall_fixture.h"

#include <QJsonArray>

using luvo::devserver::Reply;

namespace {

class TagsTest : public HallTest {};

TEST_F(TagsTest, RowsWrapAndATooWideFirstTagStartsTheSecondRow)
{
    // Each width gains 28, so 300 becomes 328, too wide for 320, and the tag drops from the first
    // row to y 56. Rows lie 45 apart, hence 101 for the second tag. The third starts 11 after it,
    // at 11 + 68 + 11 = 90.
    const auto frames = LuvoMoreCategoriesViewController::layoutFrames({300, 40, 40}, 320);
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(frames[0], QRectF(11, 56, 328, 32)); // the first row stays empty
    EXPECT_EQ(frames[1], QRectF(11, 101, 68, 32));
    EXPECT_EQ(frames[2], QRectF(90, 101, 68, 32));
    EXPECT_TRUE(LuvoMoreCategoriesViewController::layoutFrames({}, 320).isEmpty());
}

TEST_F(TagsTest, LaysOutTheServersTagsAndATapHandsOnItsTag)
{
    auto* screen = openScreen(new LuvoMoreCategoriesViewController);
    waitFor([&] { return screen->categories().size() == 12; });
    settle();
    screenshot("hall", "tags");
    EXPECT_EQ(requests(luvo::devserver::kFuncHotShotsCategory).first().parameter.value("more").toVariant().toInt(), 1);
    QVariantMap chosen;
    screen->onCategorySelected = [&](const QVariantMap& tag) { chosen = tag; };
    tap(QStringLiteral("category0"));
    EXPECT_EQ(chosen.value("tagName"), "唱歌");

    // An empty list: no buttons, a content height of 11.
    devServer().queueFuncReply(luvo::devserver::kFuncHotShotsCategory, Reply::success({{"tagList", QJsonArray{}}}));
    auto* empty = openScreen(new LuvoMoreCategoriesViewController);
    // The list is empty before the answer comes as well as after it, so the wait is on the content
    // height, and the reply has to be queued before this screen opens.
    waitFor([&] { return empty->scrollView()->contentSize().height() == 11; });
    EXPECT_TRUE(empty->categories().isEmpty());
}

} // namespace
