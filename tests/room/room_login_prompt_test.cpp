// The guest's login panel alone, on a plain screen through a port the test answers: the minute
// after entry, and what keeps the panel away when the minute is up (a login, the room going, the
// application out of sight).
#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/Room/RoomLoginPrompt.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/screen_test_kit.h"

namespace {

constexpr qint64 kMinute = 60'000;

// The room as the panel sees it: a screen, whether the room is going, whether the application is
// in sight.
class FakeLoginPromptPort : public RoomLoginPromptPort {
public:
    explicit FakeLoginPromptPort(LuvoBaseViewController& screen) : screen_(screen) {}
    LuvoBaseViewController& screen() override { return screen_; }
    bool isExiting() const override { return exiting; }
    bool isApplicationActive() const override { return active; }

    bool exiting = false;
    bool active = true;

private:
    LuvoBaseViewController& screen_;
};

struct PromptRow {
    const char* name;
    bool loggedInMeanwhile;
    bool roomGoing;
    bool outOfSight; // the application in the background when the minute is up
    bool shows;
};

void PrintTo(const PromptRow& row, std::ostream* out)
{
    *out << row.name;
}

class RoomLoginPromptTest : public ScreenTest, public ::testing::WithParamInterface<PromptRow> {
protected:
    FakeEntryPoints app;
};

TEST_P(RoomLoginPromptTest, ThePanelShowsAfterTheMinuteOnlyForAGuestStillInTheRoom)
{
    const PromptRow& row = GetParam();
    app.logined = false;
    auto* screen = openScreen(new LuvoBaseViewController);
    FakeLoginPromptPort port(*screen);
    RoomLoginPrompt prompt(port);
    prompt.startTimer(kMinute);
    settle(kMinute - 1'000);
    EXPECT_EQ(prompt.panel(), nullptr);
    EXPECT_TRUE(prompt.isPending());
    app.logined = row.loggedInMeanwhile;
    port.exiting = row.roomGoing;
    port.active = !row.outOfSight;
    settle(2'000);
    EXPECT_FALSE(prompt.isPending());
    EXPECT_EQ(prompt.panel() != nullptr, row.shows);
    EXPECT_EQ(showing(QStringLiteral("roomLoginButton")), row.shows);
    if (!row.shows)
        return;
    // A tap on its login button takes it away, and only once it has slid out.
    tap(QStringLiteral("roomLoginButton"));
    settle(1'000);
    EXPECT_EQ(prompt.panel(), nullptr);
    EXPECT_FALSE(showing(QStringLiteral("roomLoginButton")));
}

INSTANTIATE_TEST_SUITE_P(Guests, RoomLoginPromptTest,
                         ::testing::Values(PromptRow{"guest", false, false, false, true},
                                           PromptRow{"logged_in_meanwhile", true, false, false, false},
                                           PromptRow{"room_going", false, true, false, false},
                                           PromptRow{"application_in_the_background", false, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
