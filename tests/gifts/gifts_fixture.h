// The gift screens against the devserver with its gift data (the versioned list, the pictures,
// the ranking), a stand-in for the application's entry points, virtual time.
#pragma once

#include "Luvo/RoomGifts/GiftResourceManager.h"
#include "devserver/areas/gift_handlers.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/screen_test_kit.h"

#include <memory>

class GiftsTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        GiftResourceManager::releaseInstance();
        server = std::make_unique<ScopedDevServer>();
        QString error;
        ASSERT_TRUE(gifts.load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error)) << qPrintable(error);
        gifts.install(server->server());
        app.window = window;
    }
    void TearDown() override
    {
        GiftResourceManager::releaseInstance();
        ScreenTest::TearDown();
        server.reset();
    }

    luvo::devserver::DevServer& devServer() { return server->server(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server->server().port()); }
    // A seed gift's picture address: file is "icon.png", "small.png" or "anim.gif".
    QString pictureUrl(int giftId, const QString& file) const
    {
        return base() + QStringLiteral("/CDN/output/gift/%1/").arg(giftId) + file;
    }

    FakeEntryPoints app;
    std::unique_ptr<ScopedDevServer> server;
    luvo::devserver::GiftService gifts;
};
