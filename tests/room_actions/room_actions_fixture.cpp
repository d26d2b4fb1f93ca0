/*
 * Builds the devserver's account and room action services around each test and keeps the signed-in
 * user the same on both sides. signInAs fills the app's current user first and then copies its
 * token and nickname into the server's account, so the two agree.
 */
#include "tests/room_actions/room_actions_fixture.h"

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "platform/uikit/progress.h"

void RoomActionsFixture::SetUp()
{
    RoomScreenFixture::SetUp();
    accounts.emplace();
    actions.emplace(*accounts);
    actions->install(dev());
    signInAs(kViewer);
}

void RoomActionsFixture::TearDown()
{
    // The room screen goes first, while its handlers still exist. The services follow in reverse
    // order, because actions was built on accounts.
    RoomScreenFixture::TearDown();
    actions.reset();
    accounts.reset();
}

void RoomActionsFixture::signInAs(int userId, int followCount, int richLevel, int mysType)
{
    signIn(userId);
    app.me->token = QStringLiteral("tk-%1").arg(userId);
    app.me->nickname = QStringLiteral("观众&%1").arg(userId);
    app.me->followCount = followCount;
    app.me->richLevel = richLevel;
    app.me->mysType = mysType;
    app.me->phoneNum = QStringLiteral("13800000000");
    web.me = app.me;
    luvo::devserver::DevAccount account;
    account.userId = userId;
    account.username = QStringLiteral("user%1").arg(userId);
    account.token = app.me->token;
    account.user.insert(QStringLiteral("nickname"), app.me->nickname);
    account.user.insert(QStringLiteral("mysType"), mysType);
    accounts->withAccounts([&](std::vector<luvo::devserver::DevAccount>& all, int&) {
        // Signing in again with the same id replaces the account instead of adding a second one.
        std::erase_if(all, [&](const luvo::devserver::DevAccount& a) { return a.userId == userId; });
        all.push_back(account);
    });
}

QString RoomActionsFixture::toast() const
{
    const QList<ProgressHUD*> huds = window->findChildren<ProgressHUD*>();
    // Searches from the last child back and skips huds without text; with none left the result is
    // empty.
    for (auto it = huds.rbegin(); it != huds.rend(); ++it) {
        if (!(*it)->detailsLabelText().isEmpty())
            return (*it)->detailsLabelText();
    }
    return {};
}
