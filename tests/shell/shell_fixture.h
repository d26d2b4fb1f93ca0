// The shell's tests: virtual time, the devserver with the start-up replies, a fresh key window and
// one application delegate per test.
#pragma once

#include "Luvo/App/LuvoAppDelegate.h"

#include "devserver/areas/shell_handlers.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include <QImage>
#include <QUrl>

#include <memory>
#include <vector>

class ShellTest : public VirtualClockTest {
protected:
    void SetUp() override;
    void TearDown() override;

    luvo::devserver::DevServer& server() const { return devServer_->server(); }
    // Makes the delegate (a fresh one replaces the last) and launches it with `options`.
    LuvoAppDelegate& launch(const QVariantMap& options = {});
    LuvoAppDelegate& makeDelegate();
    // A stored login as the login screens leave it.
    static void storeLogin();
    // Waits for the global queue and what it hands back to the main queue.
    static void settle();
    // Writes what the window shows to build/screenshots/shell/<name>.png and returns it.
    static QImage screenshot(const QString& name);

    std::unique_ptr<ScopedDevServer> devServer_;
    luvo::devserver::ShellService shell;
    std::unique_ptr<LuvoAppDelegate> delegate;
    std::vector<QUrl> openedUrls; // what the application handed to the URL opener
};
