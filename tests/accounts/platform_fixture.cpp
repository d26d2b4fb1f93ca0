#include "tests/accounts/platform_fixture.h"

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "platform/settings.h"

#include <QFile>

#include <cstdio>
#include <unistd.h>

using luvo::devserver::Platform;

CapturedDiagnostics::CapturedDiagnostics() : path_(sandboxPath() + QStringLiteral("/diagnostics.txt"))
{
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    FILE* file = std::fopen(path_.toLocal8Bit().constData(), "w");
    if (file) {
        dup2(fileno(file), STDERR_FILENO);
        std::fclose(file);
    }
}

CapturedDiagnostics::~CapturedDiagnostics()
{
    std::fflush(stderr);
    if (saved_ >= 0) {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
}

QString CapturedDiagnostics::text() const
{
    std::fflush(stderr);
    QFile file(path_);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

void RecordingAuthDelegate::otherPlatformDidAutherizedWithUserInfo(OtherPlatformAuth*,
                                                                   const std::optional<QVariantMap>& info)
{
    lastInfo = info;
    if (!info) {
        events << QStringLiteral("info nil");
        return;
    }
    events << QStringLiteral("info %1|%2|%3|%4")
                  .arg(info->value("uuid").toString(), info->value("name").toString(), info->value("photo").toString(),
                       info->value("gender").toString());
}

void PlatformTest::SetUp()
{
    AccountsTest::SetUp();
    WeiboLibrary::reset();
    QQLibrary::reset();
    WeChatLibrary::reset();
    QQLibrary::setInstalled(true, true);
    WeChatLibrary::registerApp(Settings::string("weixin_app_id"));
    WeChatLibrary::setInstalled(true);
    platforms.install(server());
    account->user->userId = kUserId;
    account->user->token = QStringLiteral("dev-token-200001");
    app->me = account->user;
    setCurrentUserProvider([] { return CurrentUserCredentials{kUserId, QStringLiteral("dev-token-200001")}; });
}

void PlatformTest::TearDown()
{
    setCurrentUserProvider(nullptr);
    WeiboLibrary::reset();
    QQLibrary::reset();
    WeChatLibrary::reset();
    AccountsTest::TearDown();
}

void PlatformTest::answerWeibo(const QString& uid, const QString& error)
{
    const auto pending = WeiboLibrary::pendingAuthorize();
    ASSERT_TRUE(pending.has_value());
    const QString code = error.isEmpty() ? platforms.issueCode(Platform::SinaWeibo, uid) : QString();
    account->sinaweibo->handleOpenURL(WeiboLibrary::responseUrl(pending->appKey, code, pending->state, error));
}

void PlatformTest::answerQQ(const QString& openId, const QString& error)
{
    const auto pending = QQLibrary::pendingAuthorize();
    ASSERT_TRUE(pending.has_value());
    const QString code = error.isEmpty() ? platforms.issueCode(Platform::QQ, openId) : QString();
    account->tencent->handleOpenURL(QQLibrary::responseUrl(pending->appId, code, pending->state, error));
}

void PlatformTest::answerWeChat(const QString& openId, int errCode)
{
    const QString state = account->weixinAuth->weixin()->pendingAuthState();
    const QString code = errCode == 0 ? platforms.issueCode(Platform::WeChat, openId) : QString();
    account->weixinAuth->handleOpenURL(
        WeChatLibrary::responseUrl(WeChatLibrary::Response::Kind::Auth, errCode, code, state));
}

void PlatformTest::signInWeibo(const QString& uid)
{
    account->sinaweibo->authorize();
    answerWeibo(uid);
    waitFor([&] { return !account->sinaweibo->getNickName().isEmpty(); });
    drainMainQueue();
}

void PlatformTest::signInQQ(const QString& openId)
{
    account->tencent->authorize();
    answerQQ(openId);
    waitFor([&] { return !account->tencent->getNickName().isEmpty(); });
    drainMainQueue();
}

void PlatformTest::waitForEvents(const QStringList& events, int count)
{
    waitFor([&] { return events.size() >= count; });
    drainMainQueue();
}
