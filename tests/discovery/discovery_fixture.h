// The discovery screens against the devserver with its hall and news data, on virtual time: a
// logged-in user (id 7) unless the test says otherwise, a stand-in for the application's entry
// points, and a store of viewed rooms in the sandbox.
#pragma once

#include "Luvo/Common/LuvoAccountEntryPoints.h"
#include "devserver/areas/news_handlers.h"
#include "platform/bundle.h"
#include "platform/coredata/managed_object_context.h"
#include "tests/hall/hall_fixture.h"
#include "tests/support/idle_wait.h"

#include <QFile>

// Only the store of viewed rooms is asked for.
class StoreEntryPoints : public LuvoAccountEntryPoints {
public:
    StoreEntryPoints()
    {
        QFile model(Bundle::pathForResource(QStringLiteral("Model"), QStringLiteral("momd")));
        EXPECT_TRUE(model.open(QIODevice::ReadOnly));
        QString error;
        store = ManagedObjectContext::open(sandboxPath() + QStringLiteral("/rooms.sqlite"),
                                           QString::fromUtf8(model.readAll()), &error);
        EXPECT_TRUE(store) << error.toStdString();
        install(this);
    }
    ~StoreEntryPoints() override { install(nullptr); }
    std::shared_ptr<MeInfo> userDetailInfo() const override { return nullptr; }
    void setUserDetailInfo(std::shared_ptr<MeInfo>) override {}
    void registerRemoteNotification() override {}
    void updateUserView() override {}
    void xmppLogin() override {}
    void emojManagerLogin() override {}
    OtherPlatformAuth* otherPlatformAuth(OtherPlatform) const override { return nullptr; }
    ManagedObjectContext* managedObjectContext() override { return store.get(); }

    std::unique_ptr<ManagedObjectContext> store;
};

class DiscoveryTest : public HallTest {
protected:
    void SetUp() override
    {
        HallTest::SetUp();
        QString error;
        ASSERT_TRUE(news.load(luvo::devserver::DevServerOptions::defaultSeedDir(), &error)) << qPrintable(error);
        news.install(server->server());
        store = std::make_unique<StoreEntryPoints>();
        app.me = std::make_shared<MeInfo>();
        app.me->userId = 7;
        app.me->nickname = QStringLiteral("luvofan");
        logIn();
    }
    void TearDown() override
    {
        store.reset();
        HallTest::TearDown();
    }
    // The requests of `funcTag` so far, by one argument.
    QList<int> intArguments(const char* funcTag, const char* key) const
    {
        QList<int> values;
        for (const auto& request : requests(funcTag))
            values << request.parameter.value(QLatin1String(key)).toVariant().toInt();
        return values;
    }
    // Lets replies, pushes and animations settle.
    void settleAll()
    {
        EXPECT_TRUE(runUntilIdle());
        settle();
    }

    luvo::devserver::NewsService news;
    std::unique_ptr<StoreEntryPoints> store;
};
