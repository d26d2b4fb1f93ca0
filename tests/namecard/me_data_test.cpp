// The Me tab's invisible switch without widgets, against the devserver: the server's answer, a
// refusal and no answer, and nothing at all once the tab has gone.
#include "Luvo/NameCard/LuvoMeDataSource.h"
#include "tests/namecard/namecard_fixture.h"

#include "platform/dispatch.h"

#include <memory>
#include <optional>

using luvo::devserver::Reply;
using namespace std::chrono_literals;

TEST_F(NameCardTest, TheInvisibleSwitchAnswersWhetherTheServerTookIt)
{
    const struct {
        const char* name;
        std::optional<Reply> reply;
        bool ok;
    } cases[] = {
        {"switched", std::nullopt, true},
        {"switched back", std::nullopt, true},
        {"refused", Reply::error(200, 9, "no"), false},
        {"unanswered", Reply::dropped(), false},
    };
    logInAs(kNightowl);
    LuvoMeDataSource source;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply)
            devServer().queueFuncReply(QStringLiteral("10005057"), *c.reply);
        std::optional<bool> answered;
        source.switchInvisible([&](bool ok) { answered = ok; });
        waitFor([&] { return answered.has_value(); });
        EXPECT_EQ(*answered, c.ok);
    }
    EXPECT_EQ(requests("10005057").size(), 4);

    // A source that has gone answers nothing.
    devServer().queueFuncReply(QStringLiteral("10005057"), Reply::success().after(300ms));
    bool called = false;
    auto gone = std::make_unique<LuvoMeDataSource>();
    gone->switchInvisible([&](bool) { called = true; });
    waitFor([&] { return requests("10005057").size() == 5; });
    gone.reset();
    ASSERT_TRUE(Dispatch::waitForGlobal(5000));
    drainMainQueue();
    EXPECT_FALSE(called);
}
