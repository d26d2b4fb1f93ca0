#include "tests/accounts/accounts_fixture.h"

#include "Luvo/LoginRegistration/LuvoLoginViewController.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Request/HttpRequestEncoder.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"

#include "platform/bundle.h"
#include "platform/string_table.h"
#include "platform/uikit/label.h"
#include "platform/uikit/text_input.h"

#include <QFile>

FakeAccountEntryPoints::FakeAccountEntryPoints(QStringList* calls) : calls(calls), user(std::make_shared<MeInfo>())
{
    QFile model(Bundle::pathForResource(QStringLiteral("Model"), QStringLiteral("momd")));
    // EXPECT is used because the fatal ASSERT macros return from the function, which a constructor
    // does not allow.
    EXPECT_TRUE(model.open(QIODevice::ReadOnly));
    QString error;
    store = ManagedObjectContext::open(sandboxPath() + QStringLiteral("/logins.sqlite"),
                                       QString::fromUtf8(model.readAll()), &error);
    EXPECT_TRUE(store) << error.toStdString();
    install(this);
    // As the application delegate does: requests speak for the user record held here.
    setCurrentUserProvider([this] {
        // Read anew at each call, so a changed user takes effect at once. With no user the
        // credentials are empty.
        return user ? CurrentUserCredentials{user->userId, user->token} : CurrentUserCredentials{};
    });
}

FakeAccountEntryPoints::~FakeAccountEntryPoints()
{
    // The provider captured this object, so it must be removed before the object goes.
    setCurrentUserProvider({});
    install(nullptr);
}

void FakeAccountEntryPoints::setUserDetailInfo(std::shared_ptr<MeInfo> info)
{
    *calls << QStringLiteral("setUserDetailInfo %1").arg(info ? info->userId : -1);
    // The call is logged before the record is replaced, with -1 standing for no user.
    user = std::move(info);
}

OtherPlatformAuth* FakeAccountEntryPoints::otherPlatformAuth(OtherPlatform which) const
{
    switch (which) {
    case kTencent: return tencent.get();
    case kWeiXin: return weixinAuth.get();
    case kSinaWeibo: return sinaweibo.get();
    case kKuaiBo: return kuaibo.get();
    case kKuaiWan: return kuaiwan.get();
    }
    // Reached for a value outside the listed platforms. The pointers returned above stay owned by
    // this object.
    return nullptr;
}

void AccountsTest::SetUp()
{
    ScreenTest::SetUp();
    devServer_ = std::make_unique<ScopedDevServer>();
    accounts.install(server());
    app = std::make_unique<FakeEntryPoints>();
    app->window = window;
    account = std::make_unique<FakeAccountEntryPoints>(&app->calls);
}

void AccountsTest::TearDown()
{
    account.reset();
    app.reset();
    devServer_.reset();
    ScreenTest::TearDown();
}

void AccountsTest::storeAccountLogin(int type, const QString& name, const QString& password)
{
    // The login type goes to the user defaults and the encoded name and password to the secret
    // store, under the keys that storedType and storedCredential read back.
    UserDefaults::standardUserDefaults().setIntegerForKey(type, QStringLiteral("otherLoginType"));
    SecretStore::shared().setStringForKey(HttpRequestEncoder::encodeUserNameAndPassword(name, password),
                                          QStringLiteral("LoginUserInfo"));
}

QList<bool> AccountsTest::silentLogin()
{
    RecordingAutoLogin recorder;
    auto* login = new LuvoLoginViewController(&recorder);
    login->setDelegate(&recorder);
    login->autoLogin();
    const bool answered = runUntil([&] { return !recorder.answers.isEmpty(); });
    // A second answer would come on the same turns; let them run.
    drainMainQueue();
    // Checked after the drain, so a timeout is reported while the caller still receives the
    // answers gathered, and a duplicate shows up as a list longer than one.
    EXPECT_TRUE(answered);
    return recorder.answers;
}

LuvoLoginViewController* AccountsTest::loginWithForm(const QString& name, const QString& password)
{
    auto* screen = openScreen(new LuvoLoginViewController);
    TextField* field = screen->visibleAccountField();
    field->setText(name);
    screen->pswordLabel()->setText(password);
    // Runs the screen's edit handler by hand with the field just filled in, before the button is
    // tapped.
    screen->textFieldEditchange(field);
    const qsizetype before = server().requestCount();
    tap(QStringLiteral("loginButton"));
    // Waiting for the loading view alone could end before the request was even sent, so the
    // request count must also have grown since the tap.
    waitFor([&] { return server().requestCount() > before && !screen->loadingView(); });
    return screen;
}

bool AccountsTest::showsText(const QString& text) const
{
    // Compares with the localized form, so callers pass the untranslated key. A label that has the
    // text but is hidden does not count.
    const QString shown = localizedString(text);
    for (Label* label : window->findChildren<Label*>()) {
        if (label->text() == shown && label->isVisible())
            return true;
    }
    return false;
}

int AccountsTest::storedType()
{
    return int(UserDefaults::standardUserDefaults().integerForKey(QStringLiteral("otherLoginType")));
}

QString AccountsTest::storedCredential()
{
    return SecretStore::shared().stringForKey(QStringLiteral("LoginUserInfo"));
}
