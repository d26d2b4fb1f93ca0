// The share sheet's grid and panel sizes, the compose screen's text limit and send, the share
// address, and the WeChat wrapper's messages and login answers.
#include "Luvo/Common/LXActivity.h"
#include "Luvo/Common/LuvoShareViewController.h"
#include "Luvo/Common/LuvoWebViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "devserver/areas/outside_platform_handlers.h"
#include "platform/outside_platforms.h"
#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/navigation_controller.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/screen_test_kit.h"
#include "tests/webpage/web_fixture.h"

namespace {

// Members are built from top to bottom and destroyed in reverse. So platforms comes first, to
// reset the platform libraries before the adapters in web are made and again after they are gone,
// and accounts precedes weiboServer, which takes it in its initializer.
class ShareTest : public ScreenTest {
protected:
    void SetUp() override
    {
        // The base class runs first, so app receives the window as it stands after that set-up.
        ScreenTest::SetUp();
        app.window = window;
    }

    void TearDown() override
    {
        // The provider installed by startPlatforms is a global hook that would otherwise outlast
        // this test and log the next one in.
        setCurrentUserProvider(nullptr);
        ScreenTest::TearDown();
    }

    // The devserver playing Sina Weibo and the account server, for a logged-in user.
    void startPlatforms()
    {
        // The server exists from this call on; in a test that skips startPlatforms the pointer
        // stays null.
        server = std::make_unique<ScopedDevServer>();
        accounts.install(server->server());
        weiboServer.install(server->server());
        setCurrentUserProvider([] { return CurrentUserCredentials{200001, QStringLiteral("dev-token-200001")}; });
    }
    // The user allows the Sina Weibo login the adapter asked for.
    void allowWeibo()
    {
        const auto pending = WeiboLibrary::pendingAuthorize();
        // A failed assertion here leaves this helper, not the test that called it, which runs on
        // without a login.
        ASSERT_TRUE(pending.has_value());
        const QString code = weiboServer.issueCode(luvo::devserver::Platform::SinaWeibo, "1900000001");
        // The answer repeats the app key and state of the pending request, next to a code the
        // server has just issued. The login is not finished on return, so callers wait for its
        // effect, such as a nickname or the next screen.
        web.weibo->handleOpenURL(WeiboLibrary::responseUrl(pending->appKey, code, pending->state));
    }

    OutsidePlatformsReset platforms;
    WebFakeEntryPoints app;
    FakeWebEntryPoints web;
    std::unique_ptr<ScopedDevServer> server;
    luvo::devserver::AccountService accounts;
    luvo::devserver::OutsidePlatformService weiboServer{accounts};
};

// Keeps choices and cancels apart, so a test can tell a sheet that closed without a word from one
// that reported something.
class RecordingSheetDelegate : public QObject, public LXActivityDelegate {
public:
    QList<int> chosen;
    int cancelled = 0;
    void didClickOnImageIndex(int index) override { chosen << index; }
    void didClickOnCancelButton() override { ++cancelled; }
};

TEST_F(ShareTest, SheetGridFollowsTheInstalledClients)
{
    struct Case {
        bool weChat;
        bool qq;
        QString title;
        QList<int> indexes;
        // May be shorter than indexes: the loop compares as many frames as are listed, so the
        // titled case checks just its first button.
        QList<QRectF> buttons; // in panel coordinates, in index order
        qreal height;          // the panel, cancel button included
    };
    // Cells are 95 apart across and 85 down, three to a row, under a top margin of 35 or, with a
    // title, 15 + 19 + 15 = 49. Two targets fill one row: 85 + 35 + 46 = 166. Five need two rows:
    // 170 + 35 + 46 = 251. Four with a title also need two: 49 + 170 + 46 = 265.
    const QList<Case> cases = {
        {false, false, {}, {3, 4}, {{40, 35, 50, 50}, {135, 35, 50, 50}}, 85 + 35 + 46},
        {true,
         true,
         {},
         {0, 1, 2, 3, 4},
         {{40, 35, 50, 50}, {135, 35, 50, 50}, {230, 35, 50, 50}, {40, 120, 50, 50}, {135, 120, 50, 50}},
         2 * 85 + 35 + 46},
        {true, false, "Share", {0, 1, 3, 4}, {{40, 15 + 19 + 15, 50, 50}}, 15 + 19 + 15 + 2 * 85 + 46},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.indexes.size());
        // WeChat brings indexes 0 and 1 and QQ brings 2, while 3 and 4 are expected whatever is
        // installed. Both flags are set on every pass because the libraries keep them between
        // passes.
        WeChatLibrary::setInstalled(c.weChat);
        QQLibrary::setInstalled(c.qq, false);
        RecordingSheetDelegate delegate;
        auto* sheet = new LXActivity(c.title, &delegate, localizedString("Cancel"));
        sheet->showInView(window);
        settle();
        QList<int> shown;
        for (const LXActivity::Target& target : LXActivity::availableTargets())
            shown << target.index;
        EXPECT_EQ(shown, c.indexes);
        for (int i = 0; i < c.buttons.size(); ++i) {
            const auto* button = sheet->findChild<Button*>(QStringLiteral("shareButton%1").arg(c.indexes[i]));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(viewFrame(button), c.buttons[i]) << c.indexes[i];
        }
        EXPECT_EQ(sheet->LXActivityHeight(), c.height);
        // The panel sits on the bottom edge of the 320 by 568 window; with two targets its top is
        // at 568 - 166 = 402.
        EXPECT_EQ(viewFrame(sheet->backGroundView()), QRectF(0, 568 - c.height, 320, c.height));
        if (c.indexes.size() == 5)
            screenshot("webpage", "share_sheet");
        // The last target reports its own index, whatever its place in the grid.
        tap(QStringLiteral("shareButton%1").arg(c.indexes.last()));
        settle();
        // In the titled case index 4 stands in the fourth cell because QQ's 2 is missing, so a
        // sheet that reported cell positions would answer 3 here.
        EXPECT_EQ(delegate.chosen, QList<int>{c.indexes.last()});
        // The choice must also take the sheet down, or the next pass would find the old buttons by
        // the same names.
        EXPECT_EQ(window->findChild<LXActivity*>(), nullptr);
    }
}

TEST_F(ShareTest, CoverCancelsQuietlyAndThePanelSwallowsTaps)
{
    RecordingSheetDelegate delegate;
    auto* sheet = new LXActivity({}, &delegate, localizedString("Cancel"));
    sheet->showInView(window);
    settle();
    const QRectF panel = viewFrame(sheet->backGroundView());
    // With no client installed and no title, the two buttons start 35 below the panel's top and
    // end at x = 185, so this point hits neither.
    tap(QPointF(300, panel.top() + 5)); // the panel's empty corner
    settle();
    ASSERT_NE(window->findChild<LXActivity*>(), nullptr);
    tap(QPointF(160, 100)); // the dimmed cover
    settle();
    EXPECT_EQ(window->findChild<LXActivity*>(), nullptr);
    EXPECT_TRUE(delegate.chosen.isEmpty());
    // Closing by the cover is not reported as a cancel; a delegate that has to know of it gets no
    // call.
    EXPECT_EQ(delegate.cancelled, 0);
}

// The address is cut at the userid parameter together with the ? or & before it, and what follows
// goes too: in the first case x=1 is lost along with userid=5. An address without the parameter
// comes back unchanged.
TEST_F(ShareTest, ShareAddressDropsTheUserPart)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"http://w/act?userid=5&x=1", "http://w/act"},
        {"http://w/act?a=1&userid=5", "http://w/act?a=1"},
        {"http://w/act?a=1", "http://w/act?a=1"},
    };
    for (const auto& [start, shared] : cases) {
        LuvoWebViewController page("t", start);
        EXPECT_EQ(page.getShareUrl(), shared) << start.toStdString();
    }
}

TEST_F(ShareTest, ComposeLimitsTheTextAndSendsItWithTheAddress)
{
    startPlatforms();
    web.weibo->authorize();
    allowWeibo();
    // The nickname arrives after the login answer was handled, so it marks the point from which
    // the compose screen can start with Sina Weibo selected.
    waitFor([&] { return !web.weibo->getNickName().isEmpty(); });
    auto* root = openScreen(new ViewController);
    app.nav = root->navigationController();
    auto* compose = new LuvoShareViewController;
    compose->setInitSelBtnType(LuvoShareViewController::kSinaWeiboType);
    compose->setStrTitle(localizedString("活动分享"));
    // An empty text before the push leaves the text view empty, so the typing below counts from
    // zero.
    compose->setMsgText("");
    const QString url = "http://127.0.0.1:8080/act/" + QString(40 - 26, u'x');
    // The fixed part has 26 characters and 14 are added. The expected limit of 96 belongs to an
    // address of exactly 40, so a change to the address must keep this length.
    ASSERT_EQ(url.size(), 40);
    compose->setMsgUrl(url);
    QImage shot(200, 100, QImage::Format_ARGB32);
    shot.fill(QColor(96, 184, 234));
    compose->setScreenShotImage(Image::create(shot));
    app.nav->pushViewController(compose, false);
    settle();
    EXPECT_EQ(compose->textLimitedLength(), 96);

    type(QString(90, u'a'));
    // 90 + 7 = 97 is one over the limit, and none of the seven characters gets in, although six
    // would fit.
    type(QString(7, u'b')); // would pass the limit: refused whole
    auto* text = window->findChild<TextView*>("shareTextView");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QString(90, u'a'));
    // 90 + 6 = 96 is accepted, so the limit itself is still allowed.
    type(QString(6, u'c'));
    EXPECT_EQ(text->text().size(), 96);
    screenshot("webpage", "compose");

    // With the view emptied and a message text set, the post below shows that the page's text is
    // sent when the user has typed nothing.
    text->setText(QString());
    compose->setMsgText("The page's own text");
    ASSERT_TRUE(window->findChild<Button*>("sinaWeiboButton")->isSelected());
    tap("sinaWeiboButton"); // unselects
    ASSERT_FALSE(window->findChild<Button*>("sinaWeiboButton")->isSelected());
    // No platform is selected, so the send must end without a post; the short wait gives a wrong
    // one time to arrive.
    compose->onSendBtnClicked();
    settle(100);
    EXPECT_TRUE(weiboServer.posts().isEmpty());
    settle(3000);           // the toast goes
    tap("sinaWeiboButton"); // selects again: the login is valid
    settle();
    ASSERT_TRUE(window->findChild<Button*>("sinaWeiboButton")->isSelected());
    // A failed post keeps the screen; a sent one leaves it.
    server->server().queuePathReply("/2/statuses/upload.json", luvo::devserver::Reply::raw("busy", "text/plain", 503));
    // The queued 503 answers this first send in place of the Weibo handler, so a request is
    // counted but no post is recorded.
    compose->onSendBtnClicked();
    waitFor([&] { return server->server().requestsForPath("/2/statuses/upload.json").size() == 1; });
    settle();
    EXPECT_EQ(app.nav->topViewController(), compose);
    // The queued reply is used up, so the same button press now reaches the handler, with text and
    // picture still in place from the failed attempt.
    compose->onSendBtnClicked();
    waitFor([&] { return weiboServer.posts().size() == 1; });
    EXPECT_EQ(weiboServer.posts()[0].text, "The page's own text（地址：" + url + "）");
    EXPECT_TRUE(weiboServer.posts()[0].hasPicture);
    waitFor([&] { return app.nav->topViewController() == root; });
}

// Scene 0 has the app's name as title and the text as description; scene 1 has the text as title
// and leaves the description empty. Both go out as web page messages, not as plain text.
TEST_F(ShareTest, WeChatTitlesEachSceneItsOwnWay)
{
    WeChatLibrary::setInstalled(true);
    const ImagePtr picture = Image::create(QImage(400, 200, QImage::Format_ARGB32));
    ASSERT_TRUE(web.wx->sendMessageToWXWithTextUrlImageScene("Come and see", "http://w/a", picture, 0));
    ASSERT_TRUE(web.wx->sendMessageToWXWithTextUrlImageScene("Come and see", "http://w/a", nullptr, 1));
    const auto sent = WeChatLibrary::sentMessages();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].scene, 0);
    EXPECT_EQ(sent[0].message.title, localizedString("Lutaro"));
    EXPECT_EQ(sent[0].message.description, "Come and see");
    // The 400 by 200 picture becomes a square of 180, so the thumbnail doesn't keep the
    // proportions of its source. A null picture, as in the second message, leaves the thumbnail
    // null and the message is still sent.
    EXPECT_EQ(sent[0].message.thumbnail.size(), QSize(180, 180));
    EXPECT_EQ(sent[1].scene, 1);
    EXPECT_EQ(sent[1].message.title, "Come and see");
    EXPECT_TRUE(sent[1].message.description.isEmpty());
    EXPECT_TRUE(sent[1].message.thumbnail.isNull());
    for (const auto& message : sent) {
        EXPECT_FALSE(message.bText);
        EXPECT_EQ(message.message.webpageUrl, "http://w/a");
    }
}

// Writes both kinds of answer into one list, so their order and any surplus call show up in a
// single comparison.
class RecordingWXDelegate : public QObject, public LuvoWXAPIDelegate {
public:
    QStringList heard;
    void didWXSendMessageCompleted(const WeChatLibrary::Response& r) override
    {
        heard << QString("send %1").arg(r.errCode);
    }
    void didWXAuthCompleted(const WeChatLibrary::Response& r) override { heard << "auth " + r.code; }
};

TEST_F(ShareTest, WeChatLoginAnswersMustCarryTheStateAskedWith)
{
    WeChatLibrary::setInstalled(true);
    RecordingWXDelegate delegate;
    web.wx->setDelegate(&delegate);
    ASSERT_TRUE(web.wx->sendAuthRequest());
    const QString first = web.wx->pendingAuthState();
    ASSERT_TRUE(web.wx->sendAuthRequest());
    const QString state = web.wx->pendingAuthState();
    // A second request replaces the state of the first, which makes an answer to the earlier one
    // out of date.
    EXPECT_NE(first, state);
    EXPECT_EQ(state.size(), 32);
    EXPECT_EQ(WeChatLibrary::sentAuthRequests().last().scope, "snsapi_userinfo");

    using Kind = WeChatLibrary::Response::Kind;
    // The result says that the address was one for WeChat, not that the answer was accepted:
    // wrong, old and repeated states all return true and are dropped without telling the delegate.
    EXPECT_TRUE(web.wx->handleOpenURL(WeChatLibrary::responseUrl(Kind::Auth, 0, "forged", "123")));
    EXPECT_TRUE(web.wx->handleOpenURL(WeChatLibrary::responseUrl(Kind::Auth, 0, "stale", first)));
    EXPECT_TRUE(web.wx->handleOpenURL(WeChatLibrary::responseUrl(Kind::Pay, 0))); // no handler: dropped
    EXPECT_TRUE(web.wx->handleOpenURL(WeChatLibrary::responseUrl(Kind::Auth, 0, "good", state)));
    // The state was used up by the answer before, so the same one doesn't count twice.
    EXPECT_TRUE(web.wx->handleOpenURL(WeChatLibrary::responseUrl(Kind::Auth, 0, "again", state)));
    // Answers to a sent message carry no state and reach the delegate with their error code, here
    // -2.
    EXPECT_TRUE(web.wx->handleOpenURL(WeChatLibrary::responseUrl(Kind::SendMessage, -2)));
    EXPECT_FALSE(web.wx->handleOpenURL(QUrl("other://resp?kind=send")));
    EXPECT_EQ(delegate.heard, (QStringList{"auth good", "send -2"}));
}

TEST_F(ShareTest, WebPageSharesThroughTheChosenTarget)
{
    WeChatLibrary::setInstalled(true);
    // The fixture's reset turns text messages off, so the SMS part needs this.
    MessageCompose::setCanSendText(true);
    startPlatforms();
    auto* root = openScreen(new ViewController);
    app.nav = root->navigationController();
    auto* page = new LuvoWebViewController("t", "http://127.0.0.1:1/act?userid=5", "Come", "http://127.0.0.1:1/p.png");
    // A picture the cache answers.
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // The fake cache answers this path for any address, so the picture address given to the page
    // is not fetched. The file has to exist before the first share.
    web.picturePath = sandboxPath() + "/p.png";
    ASSERT_TRUE(picture.save(web.picturePath));
    // The sheet shows once the picture was read (off the main thread).
    const auto share = [&](const char* button) {
        page->onShareBtnClicked();
        waitFor([&] {
            auto* shown = window->findChild<Button*>(QLatin1String(button));
            return shown && shown->isVisible();
        });
        // A visible button may still be moving; a tap before it rests could miss it.
        settle(); // the sheet rises
        tap(QLatin1String(button));
    };

    // WeChat timeline, with the picture.
    share("shareButton1");
    ASSERT_EQ(WeChatLibrary::sentMessages().size(), 1);
    EXPECT_EQ(WeChatLibrary::sentMessages()[0].scene, 1);
    EXPECT_FALSE(WeChatLibrary::sentMessages()[0].message.thumbnail.isNull());
    EXPECT_EQ(LuvoWebViewController::lastShareIndex(), 1);
    // The page lets go of the picture once the share is done, so the next share has to read it
    // again.
    EXPECT_EQ(page->cachedImage(), nullptr);

    // Sina Weibo without a login: the bind alert, the picture kept; bound, the compose screen.
    settle();
    share("shareButton3");
    ASSERT_NE(topAlert(), nullptr);
    // The choice is not finished while the alert is up; a picture dropped here would be missing
    // from the compose screen after the login.
    EXPECT_NE(page->cachedImage(), nullptr);
    tapAlertButton(OtherPlatformAuth::kBindButtonIndex);
    allowWeibo();
    // The page opens the compose screen by itself when the login ends, with no second choice in
    // the sheet.
    waitFor([&] { return qobject_cast<LuvoShareViewController*>(app.nav->topViewController()) != nullptr; });
    settle();
    auto* compose = qobject_cast<LuvoShareViewController*>(app.nav->topViewController());
    ASSERT_NE(compose, nullptr);
    // The address has already lost its userid part, as getShareUrl leaves it.
    EXPECT_EQ(compose->msgUrl(), "http://127.0.0.1:1/act");
    EXPECT_EQ(compose->initSelBtnType(), 3);
    EXPECT_NE(compose->screenShotImage(), nullptr);
    // The compose screen holds the picture now, and the page has given up its own.
    EXPECT_EQ(page->cachedImage(), nullptr);
    app.nav->popViewController(false);
    settle();

    // SMS: the body is the text with the address.
    share("shareButton4");
    EXPECT_EQ(MessageCompose::openBody(), "Come（地址：http://127.0.0.1:1/act）");
    // The page was never pushed onto app.nav, so the test has to free it.
    delete page;
}

} // namespace
