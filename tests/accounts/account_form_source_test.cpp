// The account dialogs' data source against the devserver's account server, without widgets: what
// it stores after each reply, and nothing at all once its dialog is gone.
#include "tests/accounts/accounts_fixture.h"

#include "Luvo/LoginRegistration/LuvoAccountFormSource.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/LuvoStoredLogin.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoRequest.h"

#include "platform/secret_store.h"
#include "platform/user_defaults.h"

#include <optional>

using namespace luvo::devserver;
using namespace std::chrono_literals;

namespace {

// Starts each test with a logged-in user whose name and password are also in the stores, so the
// tests can see whether a reply changed them. The base SetUp has to run first, because it creates
// the account object filled in here.
class AccountFormSourceTest : public AccountsTest {
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        // The seed account, logged in as the login screen leaves it.
        account->user->userId = 200001;
        account->user->token = QStringLiteral("dev-token-200001");
        storeAccountLogin(-2, QStringLiteral("luvofan"), QStringLiteral("luvo2026"));
        UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("luvofan"), QStringLiteral("UserIdentity"));
    }
};

} // namespace

TEST_F(AccountFormSourceTest, RenameStoresOnlyWhatTheServerTook)
{
    struct Case {
        const char* name;
        std::optional<Reply> reply; // none: the account server answers
        int tagCode;
        QString storedName;
    };
    const Case cases[] = {
        {"name taken", Reply::error(200, 1410007, "taken"), 1410007, "luvofan"},
        {"dropped connection", Reply::dropped(), LuvoRequest::kNoReply, "luvofan"},
        {"renamed", std::nullopt, 0, "luvostar"},
    };
    // One source serves the cases in order, and the successful rename comes last because it
    // changes the stored name that the failing cases expect to find untouched.
    LuvoAccountFormSource source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reply)
            server().queueFuncReply(kFuncResetLoginName, *c.reply);
        std::optional<int> answered;
        source.resetLoginName(QStringLiteral("luvofan"), QStringLiteral("luvostar"), QStringLiteral("luvo2026"),
                              [&](int tagCode) { answered = tagCode; });
        waitFor([&] { return answered.has_value(); });
        EXPECT_EQ(*answered, c.tagCode);
        EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("UserIdentity")), c.storedName);
        // The stored credential encodes name and password together, so a rename has to rewrite it
        // along with the saved name; otherwise the two would disagree.
        EXPECT_EQ(storedCredential(), HttpRequestEncoder::encodeUserNameAndPassword(c.storedName, "luvo2026"));
    }
    // Each request spoke for the logged-in user, filled in by the call.
    for (const Request& sent : server().requestsForFunc(kFuncResetLoginName))
        EXPECT_EQ(sent.parameter.value("userId").toInt(), 200001);
}

TEST_F(AccountFormSourceTest, NothingIsStoredOrToldOnceTheDialogIsGone)
{
    server().queueFuncReply(kFuncSetPassword, Reply::success().after(300ms));
    // Held by pointer so that it can be destroyed while its request is still in flight.
    auto source = std::make_unique<LuvoAccountFormSource>();
    int answers = 0;
    source->setPassword(QStringLiteral("fresh2026"), [&](bool) { ++answers; });
    // The request must have reached the server before the source goes; otherwise the test could
    // pass without any reply ever being due.
    waitFor([&] { return server().requestsForFunc(kFuncSetPassword).size() == 1; });
    source.reset();
    // Lets the background work finish and then runs what it posted to the main queue, so a late
    // reply has had its chance to call back before the count is checked.
    ASSERT_TRUE(Dispatch::waitForGlobal(5000));
    drainMainQueue();
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(storedCredential(), HttpRequestEncoder::encodeUserNameAndPassword("luvofan", "luvo2026"));
}
