#include "tests/shell/shell_fixture.h"

#include "Luvo/App/SharedManagers.h"

#include "platform/secret_store.h"
#include "platform/uikit/view_controller.h"
#include "platform/url_opener.h"
#include "platform/window.h"

#include <QDir>

void ShellTest::SetUp()
{
    VirtualClockTest::SetUp();
    resetKeyWindow();
    keyWindow()->show();
    devServer_ = std::make_unique<ScopedDevServer>();
    shell.install(server(), now());
    UrlOpener::setHandler([this](const QUrl& url) {
        openedUrls.push_back(url);
        return true;
    });
}

void ShellTest::TearDown()
{
    settle();
    delegate.reset();
    GiftResourceManager::releaseInstance();
    InAppPurchaseManager::releaseInstance();
    UrlOpener::setHandler({});
    resetKeyWindow();
    drainMainQueue();
    devServer_.reset();
    VirtualClockTest::TearDown();
}

LuvoAppDelegate& ShellTest::makeDelegate()
{
    delegate.reset();
    delegate = std::make_unique<LuvoAppDelegate>();
    return *delegate;
}

LuvoAppDelegate& ShellTest::launch(const QVariantMap& options)
{
    makeDelegate().applicationDidFinishLaunchingWithOptions(options);
    return *delegate;
}

void ShellTest::storeLogin()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setIntegerForKey(-2, QStringLiteral("otherLoginType"));
    defaults.setObjectForKey(QStringLiteral("alice"), QStringLiteral("username"));
    SecretStore::shared().setStringForKey(QStringLiteral("scrambled-credentials"), QStringLiteral("LoginUserInfo"));
}

void ShellTest::settle()
{
    for (int i = 0; i < 3; ++i) {
        Dispatch::waitForGlobal(10000);
        drainMainQueue();
    }
}

QImage ShellTest::screenshot(const QString& name)
{
    const QString dir = QStringLiteral(LUVO_SCREENSHOT_DIR "/shell");
    QDir().mkpath(dir);
    QImage image = keyWindow()->snapshot();
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}
