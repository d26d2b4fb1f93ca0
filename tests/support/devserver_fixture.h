// The devserver for tests: started in-process on a free loopback port with the seed data of
// the source tree, with the application's server settings pointed at it, and stopped again.
//
//   class GiftListTest : public DevServerTest {};
//   TEST_F(GiftListTest, AsksOnce) {
//       devServer().queueFuncReply("10009002", Reply::success({{"giftList", QJsonArray()}}));
//       ... run the code under test ...
//       ASSERT_TRUE(runUntil([&] { return devServer().requestsForFunc("10009002").size() == 1; }));
//   }
//
// A fixture that already derives from another base holds a ScopedDevServer member instead.
#pragma once

#include "devserver/devserver.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>

// Starts the server in its constructor and stops it in its destructor. While it runs, the
// settings web_url, api_url, payment_url, room_entry_url, upload_url and media_hosts (and the
// outside platforms' addresses) point at it (through their environment overrides, restored afterwards). Any failure to start is
// a test failure, and so is a change a service makes without naming it for the state keeper (the
// check mode, DevServerOptions::keptCheck, unless the options set their own).
class ScopedDevServer {
public:
    explicit ScopedDevServer(luvo::devserver::DevServerOptions options = defaultOptions());
    ~ScopedDevServer();
    ScopedDevServer(const ScopedDevServer&) = delete;
    ScopedDevServer& operator=(const ScopedDevServer&) = delete;

    // The source tree's seed data, default limits.
    static luvo::devserver::DevServerOptions defaultOptions();

    luvo::devserver::DevServer& server() { return server_; }
    luvo::devserver::DevServer* operator->() { return &server_; }

private:
    luvo::devserver::DevServer server_;
    std::list<ScopedSetting> addresses_; // set once the server runs
};

class DevServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Override to start with other options (limits, another seed folder, none).
    virtual luvo::devserver::DevServerOptions devServerOptions() const { return ScopedDevServer::defaultOptions(); }

    luvo::devserver::DevServer& devServer() { return devServer_->server(); }

private:
    std::unique_ptr<ScopedDevServer> devServer_;
};
