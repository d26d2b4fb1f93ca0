// Sharing: the one dispatcher hands each target its adapter and arguments (the room and the web
// page share through it too), waits for an unbound Sina Weibo account and reports SMS outcomes;
// a post's share texts (own or another's title) and its link on the share host (https unless the
// host is this machine), which opens the post's page on the devserver; the share sheet over the
// detail screen (screenshot in build/screenshots/news).
#include "Luvo/Common/LXActivity.h"
#include "Luvo/Common/LuvoScreenContext.h"
#include "Luvo/Common/LuvoShareViewController.h"
#include "Luvo/Common/LuvoWebEntryPoints.h"
#include "Luvo/Common/ShareTargetDispatcher.h"
#include "Luvo/News/LuvoNewsDetailViewController.h"
#include "Luvo/OpenSDK/LuvoWXAPI.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"
#include "tests/news/news_fixture.h"
#include "tests/support/fake_web_entry_points.h"
#include "tests/support/scoped_env.h"

#include "Luvo/Common/LuvoBaseViewController.h"
#include "Luvo/CommonTools/LocalizedFormat.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"
#include "platform/message_compose.h"
#include "platform/outside_platforms.h"
#include "platform/string_table.h"
#include "platform/uikit/navigation_controller.h"

#include <QUrlQuery>

#include <optional>

namespace {

struct SharingEntryPoints : FakeWebEntryPoints {
    LuvoWXAPI* weixin() const override { return weixin_.get(); }
    SinaWeiboAuth* sinaweibo() const override { return weibo_.get(); }
    TencentAuth* tencent() const override { return qq_.get(); }
    std::unique_ptr<LuvoWXAPI> weixin_ = std::make_unique<LuvoWXAPI>();
    std::unique_ptr<SinaWeiboAuth> weibo_ = std::make_unique<SinaWeiboAuth>();
    std::unique_ptr<TencentAuth> qq_ = std::make_unique<TencentAuth>(true);
};

struct BindingListener : QObject, OtherPlatformBindingDelegate {
    void otherPlatformDidBindCompleted(OtherPlatformAuth*, const QString&) override {}
};

} // namespace

class ShareTest : public NewsTest {
protected:
    void SetUp() override
    {
        NewsTest::SetUp();
        WeChatLibrary::reset();
        QQLibrary::reset();
        WeChatLibrary::setInstalled(true);
        QQLibrary::setInstalled(true, true);
        MessageCompose::setCanSendText(true);
        web.emplace(); // the adapters register with the libraries as they come

        screen = openScreen(new LuvoBaseViewController);
        app.nav = screen->navigationController();
    }
    ShareContent content() const
    {
        return ShareContent{"post text", "wechat text", "msg title", "screen title", "https://s.example/x?newsId=3",
                            nullptr};
    }
    ShareTargetDispatcher::Result dispatch(int index)
    {
        return ShareTargetDispatcher::dispatch(LuvoScreenContext::installed(), index, content(), screen->view(),
                                               &listener, screen, [this](const QString& text) { toasts << text; });
    }
    std::optional<SharingEntryPoints> web;
    BindingListener listener;
    LuvoBaseViewController* screen = nullptr;
    QStringList toasts;
};

TEST_F(ShareTest, EachTargetGetsItsAdapterAndArguments)
{
    using Result = ShareTargetDispatcher::Result;
    EXPECT_EQ(dispatch(0), Result::Done);
    EXPECT_EQ(dispatch(1), Result::Done);
    const auto sent = WeChatLibrary::sentMessages();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].scene, WeChatLibrary::kSceneSession);
    EXPECT_EQ(sent[1].scene, WeChatLibrary::kSceneTimeline);
    EXPECT_EQ(sent[0].message.description, "wechat text");
    EXPECT_EQ(sent[0].message.webpageUrl, "https://s.example/x?newsId=3");

    EXPECT_EQ(dispatch(2), Result::Done);
    ASSERT_EQ(QQLibrary::qzoneNews().size(), 1);
    EXPECT_EQ(QQLibrary::qzoneNews().last().title, "msg title");
    EXPECT_EQ(QQLibrary::qzoneNews().last().description, "post text");
    EXPECT_EQ(QQLibrary::qzoneNews().last().url, "https://s.example/x?newsId=3");

    EXPECT_EQ(dispatch(4), Result::Done);
    EXPECT_EQ(MessageCompose::openBody(),
              luvo_tools_detail::localizedFormat("%@（address%@）", {"post text", "https://s.example/x?newsId=3"}));
    MessageCompose::finish(MessageCompose::Result::Cancelled);
    EXPECT_EQ(ShareTargetDispatcher::lastShareIndex(), 4);

    // No bound Weibo account: nothing opens until the binding answers.
    ASSERT_FALSE(web->weibo_->isAuthValid());
    EXPECT_EQ(dispatch(3), Result::AwaitingBinding);
    settle();
    EXPECT_EQ(screen->navigationController()->topViewController(), screen);
    EXPECT_EQ(ShareTargetDispatcher::lastShareIndex(), 3);
    ShareTargetDispatcher::showShareViewController(LuvoScreenContext::installed(), content());
    auto* compose = qobject_cast<LuvoShareViewController*>(screen->navigationController()->topViewController());
    ASSERT_NE(compose, nullptr);
    EXPECT_EQ(compose->initSelBtnType(), 3);
}

TEST_F(ShareTest, SmsOutcomesAreToldAndACancelIsNot)
{
    struct Case {
        bool canSend;
        MessageCompose::Result result;
        QStringList expected;
    } cases[] = {
        {true, MessageCompose::Result::Sent, {localizedString("SMS sent successfully")}},
        {true, MessageCompose::Result::Failed, {localizedString("SMS sent failed")}},
        {true, MessageCompose::Result::Cancelled, {}},
        {false, MessageCompose::Result::Cancelled, {localizedString("Your device does not support SMS function")}},
    };
    for (const Case& c : cases) {
        toasts.clear();
        MessageCompose::setCanSendText(c.canSend);
        dispatch(ShareTargetDispatcher::kSms);
        if (c.canSend)
            EXPECT_TRUE(MessageCompose::finish(c.result));
        else
            EXPECT_TRUE(MessageCompose::openBody().isNull());
        settle();
        EXPECT_EQ(toasts, c.expected);
    }
}

TEST_F(ShareTest, APostSharesItsTextAnHttpsLinkAndWhoseItIs)
{
    QString error;
    ASSERT_TRUE(store->load({}, &error)) << qPrintable(error);
    const ScopedSetting host("share_url", "http://share.example:8080/ignored?x=1");
    struct Case {
        int newsId;
        const char* msgTitle;
    } cases[] = {{7050, "我的动态"}, {7026, "好友动态"}};
    for (const Case& c : cases) {
        auto* detail = new LuvoNewsDetailViewController(c.newsId, false);
        screen->navigationController()->pushViewController(detail, false);
        waitFor([&] { return detail->userIdBelong() != 0; });
        settle();
        EXPECT_EQ(detail->getShareMsgTitle(), localizedString(c.msgTitle));
        EXPECT_EQ(detail->getShareTitle(), localizedString("动态分享"));
        EXPECT_EQ(detail->getShareUrl(),
                  QStringLiteral("https://share.example:8080/extra/share_state?newsId=%1").arg(c.newsId));
        EXPECT_FALSE(detail->getShareText().isEmpty());
        EXPECT_TRUE(detail->formatPublishText().contains(detail->getShareUrl()));
        if (c.newsId == 7026) {
            detail->openShareSheet();
            waitFor([&] { return window->findChild<LXActivity*>("shareSheet") != nullptr; });
            settle();
            EXPECT_NE(detail->screenShotImage(), nullptr); // the post's picture goes along
            screenshot("news", "share-sheet");
            detail->didClickOnImageIndex(ShareTargetDispatcher::kQQZone);
            EXPECT_EQ(QQLibrary::qzoneNews().last().title, localizedString("好友动态"));
            EXPECT_EQ(detail->screenShotImage(), nullptr); // released after the hand-off
        }
        screen->navigationController()->popToRootViewController(false);
        settle();
    }
}

TEST_F(ShareTest, TheLinkIsHttpsBeyondThisMachineAndOpensThePostsPage)
{
    QString error;
    ASSERT_TRUE(store->load({}, &error)) << qPrintable(error);
    constexpr int kOwnPost = 7050; // "第一次发动态 <你好>" with a picture
    auto* detail = new LuvoNewsDetailViewController(kOwnPost, false);
    screen->navigationController()->pushViewController(detail, false);
    waitFor([&] { return detail->userIdBelong() != 0; });
    settle();

    struct Case {
        const char* setting;
        const char* origin;
    } cases[] = {
        {"http://share.example:8080/ignored?x=1", "https://share.example:8080"},
        {"https://share.example", "https://share.example"},
        {"http://127.0.0.1.share.example", "https://127.0.0.1.share.example"}, // only looks local
        {"ftp://127.0.0.1:2121", "https://127.0.0.1:2121"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://LOCALHOST:8080", "http://localhost:8080"},
        {"http://[::1]:8080", "http://[::1]:8080"},
    };
    for (const Case& c : cases) {
        const ScopedSetting host("share_url", c.setting);
        EXPECT_EQ(detail->getShareUrl(), QStringLiteral("%1/extra/share_state?newsId=%2").arg(c.origin).arg(kOwnPost))
            << c.setting;
    }

    // The link a friend receives opens the post's page on the local server, the user's text as text.
    const ScopedSetting local("share_url", devServer().httpUrl(QString()).toString());
    detail->didClickOnImageIndex(ShareTargetDispatcher::kWeixinSession);
    ASSERT_FALSE(WeChatLibrary::sentMessages().isEmpty());
    const QString link = WeChatLibrary::sentMessages().last().message.webpageUrl;
    EXPECT_EQ(link, detail->getShareUrl());
    const QString page = HttpSyncRequest::requestURLWithParameter(link, std::nullopt);
    EXPECT_TRUE(page.contains(QStringLiteral("<p id=\"content\">第一次发动态 &lt;你好&gt;</p>"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<p id=\"author\">Luvo Fan</p>"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("src=\"/storage/seed/news/picture-2.jpg\""))) << page.toStdString();
    QString missing = link;
    missing.replace(QStringLiteral("newsId=%1").arg(kOwnPost), QStringLiteral("newsId=1"));
    EXPECT_EQ(HttpSyncRequest::requestStateCodeWithURLAndParam(missing, std::nullopt), 404);
}
