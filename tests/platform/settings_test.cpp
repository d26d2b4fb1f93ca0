// Settings, sandbox paths, the string table, reachability and the diagnostic lines.
#include "tests/support/luvo_test.h"
#include "tests/support/scoped_env.h"

#include "platform/bundle.h"
#include "platform/diagnostics.h"
#include "platform/string_table.h"

#include <QDir>

namespace {

TEST(Settings, InformationListWithEnvironmentOverrides)
{
    EXPECT_GT(Settings::storeId(), 0);
    EXPECT_FALSE(Settings::shortVersion().isEmpty());
    EXPECT_GT(Settings::bundleVersion(), 0);
    for (const char* key :
         {Settings::kWebUrl, Settings::kApiUrl, Settings::kPaymentUrl, Settings::kRoomEntryUrl, Settings::kUploadUrl})
        EXPECT_TRUE(Settings::string(key).startsWith("http://")) << key;

    EXPECT_EQ(Settings::environmentName("api_url"), "LUVO_SETTING_API_URL");
    EXPECT_EQ(Settings::environmentName("CFBundleVersion"), "LUVO_SETTING_CFBUNDLEVERSION");
    {
        const ScopedEnv api("LUVO_SETTING_API_URL", "http://127.0.0.1:18080");
        const ScopedEnv store("LUVO_SETTING_STOREID", "519");
        const ScopedEnv extra("LUVO_SETTING_NOT_IN_FILE", "x");
        EXPECT_EQ(Settings::apiUrl(), "http://127.0.0.1:18080");
        EXPECT_EQ(Settings::storeId(), 519);
        EXPECT_EQ(Settings::string("not_in_file"), "x");
    }
    EXPECT_NE(Settings::apiUrl(), "http://127.0.0.1:18080");
    EXPECT_FALSE(Settings::value("not_in_file").isValid());
    EXPECT_TRUE(Settings::string("not_in_file").isNull());
}

TEST(Settings, PackageMovesWithLuvoResources)
{
    const QString resources = sandboxPath() + "/package";
    QDir().mkpath(resources);
    QFile info(resources + "/Info.json");
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(R"({"StoreID": 501, "api_url": "http://example.test:8080"})");
    info.close();
    QFile strings(resources + "/Localizable.json");
    ASSERT_TRUE(strings.open(QIODevice::WriteOnly));
    strings.write(R"({"Cancel": "Abbrechen", "odd": 5})");
    strings.close();

    const ScopedEnv env("LUVO_RESOURCES", resources);
    EXPECT_EQ(Bundle::resourcePath(), resources);
    EXPECT_EQ(Bundle::pathForResource("Info", "json"), resources + "/Info.json");
    QFile outside(sandboxPath() + "/secret.txt"); // beside the package, not in it
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    EXPECT_TRUE(Bundle::pathForResource("../secret", "txt").isNull());
    EXPECT_TRUE(Bundle::pathForResource("missing", "png").isNull());
    EXPECT_EQ(Settings::storeId(), 501);
    EXPECT_EQ(Settings::apiUrl(), "http://example.test:8080");
    EXPECT_EQ(localizedString("Cancel"), "Abbrechen");
    EXPECT_EQ(localizedString("odd"), "odd"); // not a text: the key stands
    EXPECT_EQ(localizedString("Unknown key %d"), "Unknown key %d");
}

TEST(StringTable, ShippedTableWithFallbackToTheKey)
{
    EXPECT_NE(localizedString("Cancel"), "Cancel");
    EXPECT_EQ(localizedString("A key nobody translated"), "A key nobody translated");
    EXPECT_EQ(StringTable::lookup("Cancel", "NoSuchTable"), "Cancel");
}

TEST(Sandbox, FoldersLiveUnderLuvoHome)
{
    const QString home = qEnvironmentVariable("LUVO_HOME");
    EXPECT_EQ(Sandbox::homePath(), home);
    EXPECT_EQ(Sandbox::documentsPath(), home + "/Documents");
    EXPECT_EQ(Sandbox::cachesPath(), home + "/Library/Caches");
    EXPECT_EQ(Sandbox::tmpPath(), home + "/tmp");
    for (const QString& dir : {Sandbox::documentsPath(), Sandbox::cachesPath(), Sandbox::tmpPath()})
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    EXPECT_EQ(UserDefaults::standardUserDefaults().filePath(), home + "/Library/Preferences/defaults.json");
}

TEST(Reachability, StartsOnWiFiAndAnnouncesChanges)
{
    EXPECT_EQ(Reachability::currentStatus(), NetworkStatus::ReachableViaWiFi);
    QObject observer;
    std::vector<int> seen;
    NotificationCenter::defaultCenter().addObserver(
        &observer, kReachabilityChangedNotification,
        [&](const Notification& n) { seen.push_back(n.userInfo["status"].toInt()); });
    Reachability::setStatus(NetworkStatus::ReachableViaWWAN);
    EXPECT_TRUE(Reachability::isInternetReachable());
    EXPECT_FALSE(Reachability::isLocalWiFiReachable());
    Reachability::setStatus(NetworkStatus::ReachableViaWWAN); // no change, no notice
    Reachability::setStatus(NetworkStatus::NotReachable);
    EXPECT_FALSE(Reachability::isInternetReachable());
    EXPECT_EQ(seen, (std::vector<int>{2, 0}));
}

TEST(Diagnostics, ThreeLinesNamingThePlace)
{
    testing::internal::CaptureStderr();
    LUVO_LOG(QStringLiteral("http request failed"));
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, testing::MatchesRegex("<settings_test\\.cpp : [0-9]+> .*ThreeLinesNamingThePlace.*\n"
                                           "http request failed\n-------\n"));
}

} // namespace
