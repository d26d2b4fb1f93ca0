// The whole application against every service of the devserver, as `make run` serves it, with the
// seed user's stored login, on a virtual clock that starts at the real time (the devserver dates
// its shows and sales by the real clock, the application by its own), reached through the window
// as a finger would: what shows, named views, the pages' own text.
#pragma once

#include "Luvo/App/LuvoAppDelegate.h"
#include "devserver/install_all.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screen_test_kit.h"

#include <QPointF>
#include <QStringList>

#include <memory>
#include <optional>

class HDVideoViewController;
class LuvoWebViewController;
class NavigationController;
class ViewController;

namespace pagestest {

inline constexpr int kReplyMs = 30'000;  // pages and chat pages start Chromium
inline constexpr int kSeedUser = 200001; // luvofan
inline constexpr qint64 kSeedBalance = 1200;

class PagesTest : public ScreenTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The login stored for the next launch (the seed user's unless a test stores another).
    static void storeLogin(const char* userName, const char* password);
    // Launches with the stored login and waits for the hall's tiles.
    void launch();
    // The view named `name` that shows (a stack under the one on top keeps its own, hidden).
    // The stack on top: the selected tab's, or what was presented over it.
    NavigationController* nav() const;
    ViewController* topScreen() const;
    // Waits for a screen of type T on top of the stack on top.
    template <class T>
    T* waitForTop()
    {
        T* screen = nullptr;
        runUntil(
            [&] {
                settle(100);
                screen = qobject_cast<T*>(topScreen());
                return screen != nullptr;
            },
            kReplyMs);
        return screen;
    }
    // The page on top once it has loaded.
    LuvoWebViewController* waitForPage();
    // Taps the viewer's buy-ticket button until the ticket page comes, and returns it loaded.
    LuvoWebViewController* openTicketPage(HDVideoViewController* viewer);
    // What `script` answers in the page once `accept` takes it (the last answer when it never does).
    QString waitForScript(LuvoWebViewController* page, const QString& script,
                          const std::function<bool(const QString&)>& accept);
    QString waitForText(LuvoWebViewController* page, const QString& selector, const QString& expected);
    // Clicks the element as a finger's tap on it would.
    void clickInPage(LuvoWebViewController* page, const QString& selector);
    std::shared_ptr<MeInfo> me() const { return app->userDetailInfo(); }

    std::unique_ptr<ScopedDevServer> server;
    std::unique_ptr<luvo::devserver::InstalledServices> services;
    std::optional<ScopedSetting> mobileWeb;
    std::unique_ptr<LuvoAppDelegate> app;
};

} // namespace pagestest
