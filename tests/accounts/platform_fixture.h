// The outside-platform suites: the accounts fixture with the devserver playing the platforms and
// the account links, a logged-in user (200001, whose phone is bound), a recorder of adapter events,
// and helpers that play the user in a platform's application.
#pragma once

#include "tests/accounts/accounts_fixture.h"

#include "devserver/areas/outside_platform_handlers.h"

#include <QStringList>

// Every event an adapter sends, as text: "authorized", "info <uuid>|<name>|<photo>|<gender>",
// "info nil", "cancelled", "unauthorized", "sent 1", "vip 0".
class RecordingAuthDelegate : public QObject, public OtherPlatformAuthDelegate {
public:
    QStringList events;
    std::optional<QVariantMap> lastInfo;

    void otherPlatformDidAutherized(OtherPlatformAuth*) override { events << QStringLiteral("authorized"); }
    void otherPlatformDidAutherizedWithUserInfo(OtherPlatformAuth*, const std::optional<QVariantMap>& info) override;
    void otherPlatformDidUnauthorized(OtherPlatformAuth*) override { events << QStringLiteral("unauthorized"); }
    void otherPlatformDidAuthCancelled(OtherPlatformAuth*) override { events << QStringLiteral("cancelled"); }
    void otherPlatformDidSendMsgCompleted(OtherPlatformAuth*, bool ok) override
    {
        events << QStringLiteral("sent %1").arg(ok);
    }
    void otherPlatformDidUpdateQQVipInfo(OtherPlatformAuth*, bool ok) override
    {
        events << QStringLiteral("vip %1").arg(ok);
    }
};

// The same, also hearing the account link: "bound" or "bind <message>".
class RecordingBindingDelegate : public QObject, public OtherPlatformBindingDelegate {
public:
    RecordingAuthDelegate inner;
    QStringList& events = inner.events;

    void otherPlatformDidAutherized(OtherPlatformAuth* a) override { inner.otherPlatformDidAutherized(a); }
    void otherPlatformDidAutherizedWithUserInfo(OtherPlatformAuth* a, const std::optional<QVariantMap>& i) override
    {
        inner.otherPlatformDidAutherizedWithUserInfo(a, i);
    }
    void otherPlatformDidUnauthorized(OtherPlatformAuth* a) override { inner.otherPlatformDidUnauthorized(a); }
    void otherPlatformDidAuthCancelled(OtherPlatformAuth* a) override { inner.otherPlatformDidAuthCancelled(a); }
    void otherPlatformDidSendMsgCompleted(OtherPlatformAuth* a, bool ok) override
    {
        inner.otherPlatformDidSendMsgCompleted(a, ok);
    }
    void otherPlatformDidBindCompleted(OtherPlatformAuth*, const QString& message) override
    {
        events << (message.isNull() ? QStringLiteral("bound") : QStringLiteral("bind ") + message);
    }
};

// What the process writes to its error stream (the diagnostics) while it lives.
class CapturedDiagnostics {
public:
    CapturedDiagnostics();
    ~CapturedDiagnostics();
    QString text() const;

private:
    int saved_ = -1;
    QString path_;
};

class PlatformTest : public AccountsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The user in the platform's application: allows (the platform's code comes back), or answers
    // with "cancel" / "denied"; the return link goes to the adapter as the shell hands it over.
    void answerWeibo(const QString& uid, const QString& error = {});
    void answerQQ(const QString& openId, const QString& error = {});
    void answerWeChat(const QString& openId, int errCode = 0);
    // Signs the adapter in all the way (a valid token afterwards).
    void signInWeibo(const QString& uid);
    void signInQQ(const QString& openId);
    // Lets replies come until `events` holds `count` entries, then the main queue drain.
    void waitForEvents(const QStringList& events, int count);

    luvo::devserver::OutsidePlatformService platforms{accounts};
    static constexpr int kUserId = 200001;
};
