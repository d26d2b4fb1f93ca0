#include "tests/support/devserver_fixture.h"

#include "platform/settings.h"

#include <memory>

using luvo::devserver::DevServerOptions;

ScopedDevServer::ScopedDevServer(DevServerOptions options) : server_(std::move(options))
{
    if (!server_.start()) {
        ADD_FAILURE() << "devserver did not start: " << server_.errorString().toStdString();
        return;
    }
    const QString base = server_.httpUrl(QString()).toString();
    // The room-entry address is a base that the lookup's query is appended to directly.
    const QList<QPair<const char*, QString>> addresses = {
        {Settings::kWebUrl, base},
        {Settings::kApiUrl, base},
        {Settings::kPaymentUrl, base},
        {Settings::kRoomEntryUrl, base + QLatin1Char('/')},
    };
    for (const auto& [key, value] : addresses) {
        const QByteArray name = Settings::environmentName(QLatin1String(key)).toUtf8();
        savedEnvironment_.append({name, qEnvironmentVariableIsSet(name.constData()) ? qgetenv(name.constData())
                                                                                     : QByteArray()});
        qputenv(name.constData(), value.toUtf8());
    }
}

ScopedDevServer::~ScopedDevServer()
{
    server_.stop();
    for (const auto& [name, value] : savedEnvironment_) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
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
