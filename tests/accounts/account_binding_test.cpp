// The account links: the bind reply table, the list merged with the tokens this device holds, and
// what a failed link or a successful unlink does to the adapter's token.

#include "tests/accounts/platform_fixture.h"

#include "Luvo/OpenSDK/AccountBindingManager.h"
#include "platform/clock.h"
#include "platform/secret_store.h"

using luvo::devserver::Reply;

namespace {

// A null string from bindMessage means success. It is turned into a word of its own so that the
// tables below can tell it from any message.
QString bindMessageFor(int type, std::optional<int> code)
{
    const QString m = AccountBindingManager::bindMessage(type, code);
    return m.isNull() ? QStringLiteral("bound") : m;
}

} // namespace

// Some codes count as success or "already bound" for one platform and as a plain failure for the
// other: 1140103 is a success for type 1 and a failure for type 2. A reply with no code at all is
// a failure too.
TEST_F(PlatformTest, BindRepliesMeanDifferentThingsPerPlatform)
{
    const QString failed = localizedString("Failed to bind");
    struct Case {
        std::optional<int> code;
        QString qq, weibo;
    };
    const Case cases[] = {
        {0, "bound", "bound"},
        {1140103, "bound", failed},
        {1150103, failed, "bound"},
        {1140102, localizedString("QQ already binded"), failed},
        {1150102, failed, localizedString("Sina Weibo already binded")},
        {30001006, failed, failed},
        {std::nullopt, failed, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.value_or(-1));
        EXPECT_EQ(bindMessageFor(1, c.code), c.qq);
        EXPECT_EQ(bindMessageFor(2, c.code), c.weibo);
        EXPECT_EQ(bindMessageFor(-4, c.code), failed); // no such link
    }
}

// The second field of a row is its state: 1 unbound, 2 bound, 3 bound without a token here, 4
// bound with an expired token. The token matters only for the QQ row; the phone row follows the
// list alone.
TEST_F(PlatformTest, BindingRowsMergeTheListWithTheTokensHere)
{
    const qint64 now = Clock::now();
    enum Token { None, Valid, Expired, EndsNow };
    auto adapter = [now](TencentAuth& qq, Token token) {
        if (token == None)
            return;
        qq.tencentOAuth()->accessToken = "t";
        qq.tencentOAuth()->openId = "o";
        // EndsNow sets the expiry exactly to the sampled time, the boundary between valid and
        // expired, and the table expects such a link to be shown as unbound.
        qq.tencentOAuth()->expirationDate = token == Valid ? now + 60'000 : token == Expired ? now - 1 : now;
    };
    const QVariantMap qqEntry{{"type", 1}, {"nickname", "QQ nick"}};
    // The phone number arrives as an integer too large for 32 bits and must come out as text.
    const QVariantMap phoneEntry{{"type", -4}, {"phoneNum", 13800138000LL}};
    const QVariantMap unknownEntry{{"type", 7}, {"nickname", "other"}};
    struct Case {
        const char* name;
        QVariantList list;
        Token token;
        BindingInfo qqRow;
        BindingInfo phoneRow;
    };
    const QString unbound = localizedString("Unbound");
    const Case cases[] = {
        {"nothing bound", {}, Valid, {1, 1, unbound}, {-4, 1, unbound}},
        {"bound with a valid token", {qqEntry}, Valid, {1, 2, "QQ nick"}, {-4, 1, unbound}},
        {"bound, no token", {qqEntry}, None, {1, 3, localizedString("authorization unavailable")}, {-4, 1, unbound}},
        {"bound, token expired",
         {qqEntry},
         Expired,
         {1, 4, localizedString("authorization expired")},
         {-4, 1, unbound}},
        {"bound, token neither expired nor valid", {qqEntry}, EndsNow, {1, 1, unbound}, {-4, 1, unbound}},
        {"phone and an unknown type", {phoneEntry, unknownEntry}, None, {1, 1, unbound}, {-4, 2, "13800138000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh adapter for each case keeps the previous case's token from leaking in.
        TencentAuth qq(false);
        adapter(qq, c.token);
        const QList<BindingInfo> rows = AccountBindingManager::bindingRows(c.list, &qq, nullptr);
        // The rows are fixed at three whatever the list holds, so an unknown type adds none. Type
        // 2 is never listed here and stays unbound.
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0], c.qqRow);
        EXPECT_EQ(rows[1], (BindingInfo{2, 1, unbound}));
        EXPECT_EQ(rows[2], c.phoneRow);
    }
}

TEST_F(PlatformTest, AFailedLinkLogsTheAdapterOutAndAnUnlinkToo)
{
    RecordingBindingDelegate delegate;
    account->tencent->setDelegate(&delegate);
    // Another account holds this QQ account already.
    platforms.setLink(200002, 1, "OPENID1", "Someone");
    signInQQ("OPENID1");
    waitForEvents(delegate.events, 4);
    // The order matters: the adapter drops its token before the delegate hears why the link
    // failed, so a screen that reacts to the message already sees the adapter logged out.
    EXPECT_EQ(delegate.events, (QStringList{"authorized", "info OPENID1|QQ OPENID||0", "unauthorized",
                                            "bind " + localizedString("QQ already binded")}));
    EXPECT_FALSE(account->tencent->isAuthorized());

    // Linked for real, then listed, then unlinked: the token goes with the link.
    delegate.events.clear();
    platforms.setLink(200002, 1, "", "");
    signInQQ("OPENID1");
    waitForEvents(delegate.events, 3);
    EXPECT_EQ(delegate.events.last(), "bound");
    std::optional<QList<BindingInfo>> rows;
    AccountBindingManager::getBindAccount([&](const auto& r, auto) { rows = r; });
    waitFor([&] { return rows.has_value(); });
    // Stops the test here if the list is missing or short, since the lines below index into it.
    ASSERT_TRUE(rows && rows->size() == 3);
    EXPECT_EQ((*rows)[0], (BindingInfo{1, 2, "QQ OPENID"}));
    EXPECT_EQ((*rows)[2], (BindingInfo{-4, 2, "13800138000"}));

    std::optional<bool> unbound;
    // The queued refusal is used up by one request, so the second unlink further down gets the
    // account server's real answer.
    server().queueFuncReply(luvo::devserver::kFuncUnbindQQ, Reply::error(200, 1, "no"));
    AccountBindingManager::unbindAccountCompletion(1, [&](bool ok) { unbound = ok; });
    waitFor([&] { return unbound.has_value(); });
    EXPECT_FALSE(*unbound);
    EXPECT_TRUE(account->tencent->isAuthValid()); // a failed unlink keeps the token
    // Cleared so that the next wait cannot be satisfied by the first unlink's answer.
    unbound.reset();
    AccountBindingManager::unbindAccountCompletion(1, [&](bool ok) { unbound = ok; });
    waitFor([&] { return unbound.has_value(); });
    EXPECT_TRUE(*unbound);
    EXPECT_FALSE(account->tencent->isAuthorized());
    EXPECT_FALSE(platforms.links(kUserId).contains("qq"));

    // A list that cannot be had is nullopt.
    rows.reset();
    // Rows would be empty both before the callback and after a failed one, so a separate flag
    // tells when the answer has come.
    bool answered = false;
    server().queueFuncReply(luvo::devserver::kFuncGetBindAccount, Reply::dropped());
    AccountBindingManager::getBindAccount([&](const auto& r, auto) {
        rows = r;
        answered = true;
    });
    waitFor([&] { return answered; });
    EXPECT_FALSE(rows.has_value());
}
