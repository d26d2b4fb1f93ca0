// Screens built at the whole screen's size in viewDidLoad and shown under the navigation bar: each
// lays its list (or its form) out to the height it is given, so what lies at its end can be
// scrolled to and touched (the news screens have their own case in the news suite).
#include "Luvo/Common/LuvoAreaViewController.h"
#include "Luvo/Family/LuvoFamilyDetailsViewController.h"
#include "Luvo/Family/LuvoFamilyLeadersViewController.h"
#include "Luvo/Family/LuvoFamilyListViewController.h"
#include "Luvo/Family/LuvoFamilyRankingViewController.h"
#include "Luvo/GroupChat/LuvoAddGroupViewController.h"
#include "Luvo/GroupChat/LuvoGroupCreateViewController.h"
#include "Luvo/GroupChat/LuvoGroupMemberViewController.h"
#include "Luvo/GroupChat/LuvoGroupSearchResultViewController.h"
#include "Luvo/GroupChat/LuvoGroupSelectViewController.h"
#include "Luvo/GroupChat/LuvoMyGroupViewController.h"
#include "Luvo/GroupChat/LuvoXMPPManager/LuvoXMPPMsg.h"
#include "Luvo/Login&Registration/LuvoUnicomOrderViewController.h"
#include "Luvo/LuvoBaseViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoTaskListViewController.h"
#include "Luvo/NameCard/LuvoFansAndFollowsViewController.h"
#include "Luvo/NameCard/LuvoMeViewController.h"
#include "Luvo/NameCard/LuvoMyFollowController.h"
#include "Luvo/NewMain/home/LuvoAreaSelectionViewController.h"
#include "Luvo/NewMain/home/LuvoCompetitionAreaViewController.h"
#include "Luvo/NewMain/home/LuvoCompetitionRankingViewController.h"
#include "Luvo/NewMain/home/LuvoForecastViewController.h"
#include "Luvo/NewMain/home/LuvoMoreCategoriesViewController.h"
#include "Luvo/NewMain/home/LuvoSearchViewController.h"
#include "Luvo/NewMain/home/LuvoSignUpViewController.h"
#include "Luvo/NewMain/home/LuvoStarLevelViewController.h"
#include "Luvo/RankingViewController.h"
#include "Luvo/RoomSeats/LuvoTACarViewController.h"
#include "Luvo/Setting/LuvoAnimSettingViewController.h"
#include "Luvo/Setting/LuvoDynamicMessageViewController.h"
#include "Luvo/Setting/LuvoUserMessageListViewController.h"
#include "Luvo/roomMore/LuvoFansRankViewController.h"
#include "Luvo/roomMore/LuvoGiftRankViewController.h"
#include "Luvo/roomMore/LuvoVODViewController.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/idle_wait.h"
#include "tests/support/reach.h"
#include "tests/support/screen_test_kit.h"

#include <functional>
#include <memory>

namespace {

class ReachTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        server = std::make_unique<ScopedDevServer>();
        app.me = std::make_shared<MeInfo>();
        app.me->userId = 200001;
        app.me->token = QStringLiteral("dev-token-200001");
        app.window = window;
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        server.reset();
    }

    std::unique_ptr<ScopedDevServer> server;
    FakeEntryPoints app;
};

struct Case {
    const char* name;
    std::function<ViewController*()> make;
    // The view that stretches when the screen is no list (a form's content); else its list.
    const char* stretched = nullptr;
    // Saved as build/screenshots/reach/<shot>.png once scrolled to the end.
    const char* shot = nullptr;
};

TEST_F(ReachTest, PushedUnderTheBarEachScreensListEndsInsideTheWindow)
{
    const Case cases[] = {
        {"more categories", [] { return new LuvoMoreCategoriesViewController; }},
        {"forecast", [] { return new LuvoForecastViewController; }},
        {"contest ranking", [] { return new LuvoCompetitionRankingViewController; }},
        {"star level", [] { return new LuvoStarLevelViewController; }},
        {"contest areas", [] { return new LuvoCompetitionAreaViewController; }},
        {"area selection", [] { return new LuvoAreaSelectionViewController; }},
        {"sign up", [] { return new LuvoSignUpViewController; }, nullptr, "sign_up_end"},
        {"search", [] { return new LuvoSearchViewController; }},
        {"task list", [] { return new LuvoTaskListViewController; }, nullptr, "task_list_end"},
        {"dynamic messages", [] { return new LuvoDynamicMessageViewController(1, 0); }},
        {"user messages", [] { return new LuvoUserMessageListViewController; }},
        {"animation settings", [] { return new LuvoAnimSettingViewController; }, nullptr, "animation_settings_end"},
        {"me", [] { return new LuvoMeViewController; }, nullptr, "me_end"},
        {"fans", [] { return new LuvoFansAndFollowsViewController(200001, 0); }},
        {"my follows", [] { return new LuvoMyFollowController; }},
        {"gift ranking", [] { return new LuvoGiftRankViewController(200001); }},
        {"films", [] { return new LuvoVODViewController; }},
        {"fans ranking", [] { return new LuvoFansRankViewController; }},
        {"cars", [] { return new LuvoTACarViewController; }},
        {"group search result",
         [] {
             return new LuvoGroupSearchResultViewController(QStringLiteral("1"),
                                                            std::make_shared<LuvoXMPPSearchGroupMsg>());
         }},
        {"group members", [] { return new LuvoGroupMemberViewController; }},
        {"my groups", [] { return new LuvoMyGroupViewController; }},
        {"group select", [] { return new LuvoGroupSelectViewController({}); }},
        {"unicom order", [] { return new LuvoUnicomOrderViewController; }},
        {"area", [] { return new LuvoAreaViewController; }},
        {"rankings", [] { return new RankingViewController; }},
        {"family ranking", [] { return new LuvoFamilyRankingViewController; }},
        {"family details", [] { return new LuvoFamilyDetailsViewController; }},
        {"family leaders", [] { return new LuvoFamilyLeadersViewController; }},
        {"family list", [] { return new LuvoFamilyListViewController; }},
        {"add group", [] { return new LuvoAddGroupViewController; }, "addGroupBackground"},
        {"group create", [] { return new LuvoGroupCreateViewController; }, "createContent"},
    };
    auto* root = openScreen(new LuvoBaseViewController);
    NavigationController* nav = root->navigationController();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewController* screen = c.make();
        nav->pushViewController(screen, true);
        settle();
        // Replies are in (the loading overlay has gone) and what they showed has settled.
        ASSERT_TRUE(runUntilIdle());
        settle();
        ASSERT_EQ(nav->topViewController(), screen);
        if (c.stretched) {
            auto* stretched = screen->view()->findChild<QWidget*>(QLatin1String(c.stretched));
            ASSERT_NE(stretched, nullptr);
            EXPECT_TRUE(bottomIsReachable(stretched));
        } else {
            ScrollView* list = mainList(screen->view());
            ASSERT_NE(list, nullptr);
            scrollToEnd(list);
            settle(0);
            EXPECT_TRUE(bottomIsReachable(list));
        }
        if (c.shot)
            screenshot(QStringLiteral("reach"), QLatin1String(c.shot));
        nav->popViewController(false);
        settle();
    }
}

} // namespace
