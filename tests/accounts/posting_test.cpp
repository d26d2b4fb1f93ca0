// Posting through the adapters: Sina Weibo statuses, QZone link messages with their preview,
// Tencent Weibo posts, and the QQ VIP report.

#include "tests/accounts/platform_fixture.h"

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "platform/secret_store.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

#include <QJsonDocument>

using luvo::devserver::Platform;
using luvo::devserver::Reply;

namespace {

ImagePtr picture()
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor(96, 184, 234));
    return Image::create(image);
}

} // namespace

TEST_F(PlatformTest, WeiboStatusesTurnTheTopicTagIntoMentions)
{
    signInWeibo("1900000001");
    RecordingAuthDelegate delegate;
    account->sinaweibo->setDelegate(&delegate);
    struct Case {
        QString text;
        bool withPicture;
        QString posted;
        QString path;
    };
    const Case cases[] = {
        {"plain text", false, "plain text", "statuses/update.json"},
        {"#Lutaro#live#Lutaro#", true, " @Lutaro live @Lutaro ", "statuses/upload.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        delegate.events.clear();
        account->sinaweibo->sendMessageTextAndImage(c.text, c.withPicture ? picture() : nullptr);
        waitForEvents(delegate.events, 1);
        EXPECT_EQ(delegate.events, QStringList{"sent 1"});
        const auto post = platforms.posts().last();
        EXPECT_EQ(post.text, c.posted);
        EXPECT_EQ(post.path, c.path);
        EXPECT_EQ(post.hasPicture, c.withPicture);
    }

    // A refused post is NO; a token the platform no longer takes is NO once, and forgotten.
    delegate.events.clear();
    server().queuePathReply("/2/statuses/update.json", Reply::json({{"error_code", 20019}, {"error", "repeat"}}, 400));
    account->sinaweibo->sendMessageTextAndImage("again", nullptr);
    waitForEvents(delegate.events, 1);
    platforms.expireTokens(Platform::SinaWeibo);
    account->sinaweibo->sendMessageTextAndImage("late", nullptr);
    waitForEvents(delegate.events, 2);
    settle(100);
    drainMainQueue();
    EXPECT_EQ(delegate.events, (QStringList{"sent 0", "sent 0"}));
    EXPECT_TRUE(SecretStore::shared().stringForKey("SinaWeiboAuthData").isNull());
}

TEST_F(PlatformTest, QZoneSharesPreviewTheUploadedPictureOnly)
{
    signInQQ("OPENID1");
    auto* parent = openScreen(new ViewController)->view();
    struct Case {
        const char* name;
        bool withPicture;
        std::optional<Reply> upload; // a scripted upload reply
        int result;
        bool previewUrl;
        bool toast;
    };
    const Case cases[] = {
        {"no picture", false, std::nullopt, QQLibrary::kSendSucceed, false, false},
        {"uploaded", true, std::nullopt, QQLibrary::kSendSucceed, true, false},
        {"upload failed", true, Reply::json({{"ret", -1}}), QQLibrary::kSendSucceed, false, false},
        {"handed over for later", false, std::nullopt, QQLibrary::kSendLater, false, false},
        {"refused", false, std::nullopt, QQLibrary::kSendFailed, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settle(4000); // earlier toasts go
        QQLibrary::setQZoneResult(c.result);
        if (c.upload)
            server().queuePathReply("/photo/upload_pic", *c.upload);
        const qsizetype before = QQLibrary::qzoneNews().size();
        account->tencent->sendQQZoneMessageTextTitleUrlImageInParentView("desc", "title", "http://w/a",
                                                                         c.withPicture ? picture() : nullptr, parent);
        waitFor([&] { return QQLibrary::qzoneNews().size() == before + 1; });
        drainMainQueue();
        const QQLibrary::QZoneNews news = QQLibrary::qzoneNews().last();
        EXPECT_EQ(news.url, "http://w/a");
        EXPECT_EQ(news.title, "title");
        EXPECT_EQ(news.description, "desc");
        EXPECT_TRUE(news.previewImageData.isEmpty()); // never the local picture
        EXPECT_EQ(!news.previewImageUrl.isEmpty(), c.previewUrl);
        EXPECT_EQ(showsText(localizedString("Share Failed")), c.toast);
    }
}

TEST_F(PlatformTest, TencentWeiboPostsAreYesOnlyWhenBothCodesAreZero)
{
    RecordingAuthDelegate delegate;
    account->tencent->setDelegate(&delegate);
    // Without a session the client refuses to send: NO at once.
    account->tencent->sendTencentWeiboMessageTextAndImage("before signing in", nullptr);
    EXPECT_EQ(delegate.events, QStringList{"sent 0"});

    signInQQ("OPENID1");
    account->tencent->setDelegate(&delegate);
    struct Case {
        const char* name;
        bool withPicture;
        std::optional<Reply> reply; // a scripted reply
        bool sent;
        QString path;
    };
    const Case cases[] = {
        {"plain", false, std::nullopt, true, "t/add_t"},
        {"with a picture", true, std::nullopt, true, "t/add_pic_t"},
        {"a detailed refusal", false, Reply::json({{"ret", 0}, {"errcode", 13}, {"msg", "repeated"}}), false, {}},
        {"a refusal", false, Reply::json({{"ret", 3}, {"errcode", 0}, {"msg", "busy"}}), false, {}},
        {"no detailed code", false, Reply::json({{"ret", 0}}), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.events.clear();
        if (c.reply)
            server().queuePathReply(c.withPicture ? "/t/add_pic_t" : "/t/add_t", *c.reply);
        const qsizetype before = platforms.posts().size();
        account->tencent->sendTencentWeiboMessageTextAndImage(QStringLiteral("来看直播"),
                                                              c.withPicture ? picture() : nullptr);
        waitForEvents(delegate.events, 1);
        EXPECT_EQ(delegate.events, QStringList{c.sent ? "sent 1" : "sent 0"});
        if (c.sent) {
            ASSERT_EQ(platforms.posts().size(), before + 1);
            const auto post = platforms.posts().last();
            EXPECT_EQ(post.path, c.path);
            EXPECT_EQ(post.text, QStringLiteral("来看直播"));
            EXPECT_EQ(post.hasPicture, c.withPicture);
            EXPECT_EQ(post.userId, "OPENID1");
        }
    }
    // A token the platform no longer takes: NO.
    delegate.events.clear();
    platforms.expireTokens(Platform::QQ);
    account->tencent->sendTencentWeiboMessageTextAndImage("late", nullptr);
    waitForEvents(delegate.events, 1);
    EXPECT_EQ(delegate.events, QStringList{"sent 0"});
}

TEST_F(PlatformTest, QQVipReportTakesTheLatestOfFourExpiries)
{
    struct Case {
        const char* name;
        QJsonObject vip;
        bool result;
        double reported; // 0: nothing reported
    };
    const Case cases[] = {
        {"all zero", {}, false, 0},
        {"largest wins",
         {{"qq_vip_end", 1800000000},
          {"qq_year_vip_end", 1900000000},
          {"qq_haohua_end", 1700000000},
          {"qq_zuanhuang_end", 1850000000}},
         true,
         1900000000},
        {"one field", {{"qq_zuanhuang_end", 1750000000}}, true, 1750000000},
    };
    signInQQ("OPENID1");
    RecordingAuthDelegate delegate;
    account->tencent->setDelegate(&delegate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject reply = c.vip;
        reply.insert("ret", 0);
        server().queuePathReply("/user/get_vip_rich_info", Reply::json(reply));
        delegate.events.clear();
        account->user->qqVipExpireTime = 0;
        const qsizetype reports = platforms.vipReports().size();
        account->tencent->updateQQVipInfo();
        waitForEvents(delegate.events, 1);
        EXPECT_EQ(delegate.events, QStringList{QStringLiteral("vip %1").arg(c.result)});
        EXPECT_EQ(account->user->qqVipExpireTime, c.reported);
        if (c.reported > 0) {
            waitFor([&] { return platforms.vipReports().size() == reports + 1; });
            EXPECT_EQ(platforms.vipReports().last(), (std::pair{kUserId, c.reported}));
        } else {
            settle(100);
            EXPECT_EQ(platforms.vipReports().size(), reports);
        }
    }
    // A refused reply is NO.
    delegate.events.clear();
    server().queuePathReply("/user/get_vip_rich_info", Reply::json({{"ret", 100014}}));
    account->tencent->updateQQVipInfo();
    waitForEvents(delegate.events, 1);
    EXPECT_EQ(delegate.events, QStringList{"vip 0"});
}
