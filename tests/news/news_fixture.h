// The news feed against the devserver's uploads and news store on the virtual clock, as luvofan
// (user 200001, not a host), with a stand-in for the application's entry points.
#pragma once

#include "Luvo/LuvoRequesHTTPMoble/Models/UserRecords.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "devserver/areas/account_handlers.h"
#include "devserver/areas/news_store_handlers.h"
#include "devserver/areas/upload_handlers.h"
#include "tests/support/devserver_fixture.h"
#include "tests/support/fake_entry_points.h"
#include "tests/support/screen_test_kit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <memory>
#include <optional>

class NewsTest : public ScreenTest {
protected:
    static constexpr int kMe = 200001;

    void SetUp() override
    {
        ScreenTest::SetUp();
        // The storage refuses upload policies that expired by its wall clock.
        Clock::useVirtualTime(QDateTime::currentMSecsSinceEpoch());
        server = std::make_unique<ScopedDevServer>();
        uploads.emplace(accounts);
        QString error;
        ASSERT_TRUE(uploads->load(&error)) << qPrintable(error);
        uploads->install(server->server());
        store.emplace(accounts);
        store->install(server->server());
        setCurrentUserProvider([] { return CurrentUserCredentials{kMe, QStringLiteral("dev-token-200001")}; });
        app.me = std::make_shared<MeInfo>();
        app.me->userId = kMe;
        app.me->token = QStringLiteral("dev-token-200001");
    }
    void TearDown() override
    {
        setCurrentUserProvider({});
        server.reset();
        ScreenTest::TearDown();
    }

    luvo::devserver::DevServer& devServer() { return server->server(); }
    QList<luvo::devserver::Request> requests(const char* funcTag) const
    {
        return server->server().requestsForFunc(QLatin1String(funcTag));
    }
    // A file in the sandbox's caches with these bytes.
    static QString cacheFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = sandboxPath() + QStringLiteral("/Library/Caches/") + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    std::unique_ptr<ScopedDevServer> server;
    luvo::devserver::AccountService accounts;
    std::optional<luvo::devserver::UploadService> uploads;
    std::optional<luvo::devserver::NewsStore> store;
    FakeEntryPoints app;
};
