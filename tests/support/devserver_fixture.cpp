#include "tests/support/devserver_fixture.h"

#include "devserver/areas/upload_handlers.h"
#include "platform/settings.h"

#include <memory>

using luvo::devserver::DevServerOptions;

namespace {

// Every test's server checks that each change its services make is named for the state keeper (the
// check mode): a change a service forgets to name fails the test that made it, naming the record.
DevServerOptions checked(DevServerOptions options)
{
    if (!options.keptCheck)
        options.keptCheck = [](const QString& difference) { ADD_FAILURE() << difference.toStdString(); };
    return options;
}

} // namespace

ScopedDevServer::ScopedDevServer(DevServerOptions options) : server_(checked(std::move(options)))
{
    if (!server_.start()) {
        ADD_FAILURE() << "devserver did not start: " << server_.errorString().toStdString();
        return;
    }
    const QString base = server_.httpUrl(QString()).toString();
    addresses_.emplace_back(Settings::kWebUrl, base);
    addresses_.emplace_back(Settings::kApiUrl, base);
    addresses_.emplace_back(Settings::kPaymentUrl, base);
    // The room-entry address is a base that the lookup's query is appended to directly.
    addresses_.emplace_back(Settings::kRoomEntryUrl, base + QLatin1Char('/'));
    // Uploads go to its storage service; pictures and media come from its address alone.
    addresses_.emplace_back(Settings::kUploadUrl, base + QLatin1String(luvo::devserver::kStorageUploadPath));
    addresses_.emplace_back(QStringLiteral("media_hosts"), base);
    // The outside platforms' web interfaces and the partners' pages are served here too.
    for (const char* key : {"weixin_api_url", "sinaweibo_api_url", "qq_api_url", "partner_web_url"})
        addresses_.emplace_back(QLatin1String(key), base);
}

ScopedDevServer::~ScopedDevServer()
{
    server_.stop();
    addresses_.clear();
}

DevServerOptions ScopedDevServer::defaultOptions()
{
    DevServerOptions options;
    options.seedDir = DevServerOptions::defaultSeedDir();
    return options;
}

void DevServerTest::SetUp()
{
    devServer_ = std::make_unique<ScopedDevServer>(devServerOptions());
}

void DevServerTest::TearDown()
{
    devServer_.reset();
}
