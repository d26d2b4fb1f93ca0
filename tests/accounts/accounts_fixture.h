// The account screens' tests: the devserver with its account server, the application's entry
// points faked (one list of calls, in order), a local store of remembered logins, and the
// outside-platform objects the login screen talks to.
#pragma once

#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "Luvo/LoginRegistration/AutoLoginDelegate.h"
#include "Luvo/OpenSDK/KuaiBoAuth.h"
#include "Luvo/OpenSDK/OtherPlatformAuth.h"
#include "Luvo/OpenSDK/SinaWeiboAuth.h"
#include "Luvo/OpenSDK/TencentAuth.h"
#include "Luvo/OpenSDK/WeiXinAuth.h"

#include "devserver/areas/account_handlers.h"
#include "platform/coredata/managed_object_context.h"
#include "platform/string_table.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/screen_test_kit.h"

#include <memory>
#include <optional>

class LuvoLoginViewController;
class MeInfo;

class FakeAccountEntryPoints : public LuvoAccountEntryPoints {
public:
    explicit FakeAccountEntryPoints(QStringList* calls);
    ~FakeAccountEntryPoints() override;

    std::shared_ptr<MeInfo> userDetailInfo() const override { return user; }
    void setUserDetailInfo(std::shared_ptr<MeInfo> info) override;
    void registerRemoteNotification() override { *calls << "registerRemoteNotification"; }
    void updateUserView() override { *calls << "updateUserView"; }
    void xmppLogin() override { *calls << "xmppLogin"; }
    void emojManagerLogin() override { *calls << "emojManagerLogin"; }
    OtherPlatformAuth* otherPlatformAuth(OtherPlatform which) const override;
    ManagedObjectContext* managedObjectContext() override { return store.get(); }

    QStringList* calls;
    std::shared_ptr<MeInfo> user;
    std::unique_ptr<ManagedObjectContext> store;
    std::unique_ptr<TencentAuth> tencent = std::make_unique<TencentAuth>(false);
    std::unique_ptr<WeiXinAuth> weixinAuth = std::make_unique<WeiXinAuth>();
    std::unique_ptr<SinaWeiboAuth> sinaweibo = std::make_unique<SinaWeiboAuth>();
    std::unique_ptr<KuaiBoAuth> kuaibo = std::make_unique<KuaiBoAuth>();
    std::unique_ptr<KuaiWanAuth> kuaiwan = std::make_unique<KuaiWanAuth>();
};

// Records what a silent login answers.
class RecordingAutoLogin : public QObject, public AutoLoginDelegate {
public:
    void autoLoginDidCompleted(bool success) override { answers << success; }
    QList<bool> answers;
};

class AccountsTest : public ScreenTest {
protected:
    void SetUp() override;
    void TearDown() override;

    luvo::devserver::DevServer& server() { return devServer_->server(); }
    QList<luvo::devserver::Request> loginRequests(const char* funcTag) { return server().requestsForFunc(funcTag); }

    // A stored login as an account login leaves it.
    void storeAccountLogin(int type, const QString& name, const QString& password);
    // Runs a silent login to its end; the delegate's answers.
    QList<bool> silentLogin();
    // Opens the login form, types the name and password and taps Login; waits until the reply has
    // been handled (the screen went or a toast shows).
    LuvoLoginViewController* loginWithForm(const QString& name, const QString& password);
    // Whether a label showing `text`, as the user's language shows it, is on screen (toasts).
    bool showsText(const QString& text) const;
    // The stored login's keys.
    static int storedType();
    static QString storedCredential();

    std::unique_ptr<ScopedDevServer> devServer_;
    luvo::devserver::AccountService accounts;
    std::unique_ptr<FakeEntryPoints> app;
    std::unique_ptr<FakeAccountEntryPoints> account;
};
