// The news screens are built at the whole screen's size and shown under the navigation bar: each
// list follows the height it is given, so its last rows can be scrolled to and touched (hot shots,
// whose list shows once its tiles are in, has its case with them).
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Common/LuvoNoticeView.h"
#include "Luvo/News/LuvoMyNewsViewController.h"
#include "Luvo/News/LuvoNewsDetailViewController.h"
#include "Luvo/News/LuvoRelatedNewsViewController.h"
#include "Luvo/News/LuvoRewardTop20ViewController.h"
#include "Luvo/RoomBottomBar/libamr/LuvoAudioManager.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/news/news_fixture.h"
#include "tests/support/idle_wait.h"
#include "tests/support/reach.h"

#include <functional>

namespace {

class NewsReachTest : public NewsTest {
protected:
    void TearDown() override
    {
        LuvoAudioManager::releaseInstance();
        NewsTest::TearDown();
    }
};

TEST_F(NewsReachTest, PushedUnderTheBarEachListEndsInsideTheWindow)
{
    QString error;
    ASSERT_TRUE(store->load({}, &error)) << qPrintable(error);
    app.window = window;
    const struct {
        const char* name;
        std::function<ViewController*()> make;
    } cases[] = {
        {"my posts", [] { return new LuvoMyNewsViewController; }},
        {"related posts", [] { return new LuvoRelatedNewsViewController; }},
        {"post detail", [] { return new LuvoNewsDetailViewController(7025, false); }},
        {"post rewards", [] { return new LuvoRewardTop20ViewController(7025); }},
    };
    auto* root = openScreen(new LuvoBaseViewController);
    NavigationController* nav = root->navigationController();
    app.nav = nav;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewController* screen = c.make();
        nav->pushViewController(screen, true);
        settle();
        // Replies are in (the loading overlay has gone) and what they showed has settled.
        ASSERT_TRUE(runUntilIdle());
        settle();
        ASSERT_EQ(nav->topViewController(), screen);
        ScrollView* list = mainList(screen->view());
        ASSERT_NE(list, nullptr);
        scrollToEnd(list);
        settle(0);
        EXPECT_TRUE(bottomIsReachable(list));
        nav->popViewController(false);
        settle();
    }
}

} // namespace
