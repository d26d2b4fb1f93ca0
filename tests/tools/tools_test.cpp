// Network and device state, platform versions, cameras, links, queries, paths, the city list and
// hashing.
#include "tests/support/luvo_test.h"
#include "tests/support/scoped_env.h"
#include "tests/tools/tools_test_support.h"

#include "Luvo/CommonTools/LuvoTools.h"

#include <QFileInfo>

namespace {

TEST(DeviceState, NetworkState)
{
    struct Case {
        NetworkStatus status;
        int state;
        bool connected;
        bool fastData;
    };
    const Case cases[] = {
        {NetworkStatus::ReachableViaWiFi, 1, true, true},
        {NetworkStatus::ReachableViaWWAN, 2, true, true},
        {NetworkStatus::NotReachable, 0, false, false},
    };
    for (const auto& c : cases) {
        Reachability::setStatus(c.status);
        EXPECT_EQ(LuvoTools::checkNetworkState(), c.state);
        EXPECT_EQ(LuvoTools::isNetworkConnection(), c.connected);
        EXPECT_EQ(LuvoTools::is3GWifi(), c.fastData);
    }
    EXPECT_TRUE(LuvoTools::isInch4());
}

TEST(DeviceState, PlatformVersions)
{
    struct Case {
        const char* version;
        bool ios5, ios5OrLower, ios5OrHigher, ios6, ios7, ios8OrHigher;
    };
    const Case cases[] = {
        {"751.49", false, true, false, false, false, false}, {"881.0", true, true, true, false, false, false},
        {"890.9", true, true, true, false, false, false}, // floored to 890
        {"891.0", false, false, true, true, false, false},   {"993.0", false, false, true, true, false, false},
        {"1047.20", false, false, true, true, true, false},  {"1047.25", false, false, true, true, true, false},
        {"1048.0", false, false, true, false, true, true},
    };
    for (const auto& c : cases) {
        const ScopedSetting version("NSFoundationVersionNumber", c.version);
        EXPECT_EQ(LuvoTools::isIOS5(), c.ios5) << c.version;
        EXPECT_EQ(LuvoTools::isIOS5orLower(), c.ios5OrLower) << c.version;
        EXPECT_EQ(LuvoTools::isIOS5orHigher(), c.ios5OrHigher) << c.version;
        EXPECT_EQ(LuvoTools::isIOS6(), c.ios6) << c.version;
        EXPECT_EQ(LuvoTools::isIOS7(), c.ios7) << c.version;
        EXPECT_EQ(LuvoTools::isIOS7orHigher(), c.ios7) << c.version;
        EXPECT_EQ(LuvoTools::isIOS8orHigher(), c.ios8OrHigher) << c.version;
    }
    // Without a setting the stand-in is a current platform.
    EXPECT_TRUE(LuvoTools::isIOS7orHigher());
    EXPECT_TRUE(LuvoTools::isIOS8orHigher());
}

TEST(DeviceState, Cameras)
{
    EXPECT_EQ(LuvoTools::getFrontCameraDevice(), nullptr); // no camera here
    EXPECT_EQ(LuvoTools::getBackCameraDevice(), nullptr);

    auto make = [](const char* id, CaptureDevice::Position position) {
        return std::make_shared<const CaptureDevice>(CaptureDevice{id, id, position});
    };
    const auto back = make("back", CaptureDevice::Position::Back);
    const auto front = make("front", CaptureDevice::Position::Front);
    CaptureDevice::setVideoDevices({make("external", CaptureDevice::Position::Unspecified), back, front,
                                    make("front2", CaptureDevice::Position::Front)});
    EXPECT_EQ(LuvoTools::getFrontCameraDevice(), front);
    EXPECT_EQ(LuvoTools::getBackCameraDevice(), back);
    CaptureDevice::setVideoDevices({});
}

TEST(Links, RoomAndContestIds)
{
    const ScopedSetting web(Settings::kWebUrl, "http://web.example:8080/");
    const ScopedSetting share("share_url", "http://share.example");
    const std::pair<const char*, int> rooms[] = {
        {"http://web.example:8080/m/?roomid=123&x=1", 123},
        {"http://web.example:8080/456", 456},
        {"http://web.example:8080/abc", 0},
        {"http://web.example:8080/m/?matchid=9", 0},
        {"http://web.example:8080/m/?roomid=99999999999", 2147483647},
        {"http://web.example:8080/-12", -12},
        {"http://share.example/m/?roomid=5", 0},
        {"https://web.example:8080/5", 0},
        {"", 0},
    };
    for (const auto& [url, id] : rooms)
        EXPECT_EQ(LuvoTools::parseRoomIdFromUrl(QString::fromLatin1(url)), id) << url;

    const std::pair<const char*, int> matches[] = {
        {"http://web.example:8080/m/?matchid=77", 77},
        {"http://share.example/m/?matchid=78&from=share", 78},
        {"http://share.example/m/?roomid=78", 0},
        {"http://web.example:8080/78", 0},
    };
    for (const auto& [url, id] : matches)
        EXPECT_EQ(LuvoTools::parseMatchIdFromUrl(QString::fromLatin1(url)), id) << url;
}

TEST(Links, QueryParsing)
{
    const auto query = LuvoTools::parseQueryFromUrl("http://h.example/p?a=1&&b=%E4%B8%AD;c");
    ASSERT_TRUE(query);
    EXPECT_EQ(*query, (QVariantMap{{"a", "1"}, {"b", QString::fromUtf8("中")}}));

    EXPECT_FALSE(LuvoTools::parseQueryFromUrl("http://h.example/p"));
    EXPECT_FALSE(LuvoTools::parseQueryFromUrl("http://h.example/p q?a=1")); // no URL
    EXPECT_EQ(LuvoTools::parseQueryFromUrl("http://h.example/p?"), QVariantMap());
    // Pairs that are not exactly key=value, or whose escapes are not UTF-8, are left out; a later
    // key replaces an earlier one; '+' is no blank.
    EXPECT_EQ(LuvoTools::parseQueryFromUrl("luvo://x?a==1&b=%FF&c=1&c=2;;d=x+y&e=#frag"),
              (QVariantMap{{"c", "2"}, {"d", "x+y"}, {"e", ""}}));
}

TEST(Links, RestoresCollapsedScheme)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http:/up.example/a.png", "http://up.example/a.png"},
        {"http://up.example/a.png", "http://up.example/a.png"},
        {"https:/up.example/a.png", "https:/up.example/a.png"},
        {"http:/", "http://"},
        {"ftp:/x", "ftp:/x"},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(LuvoTools::fixIOS5NSStringBug(QString::fromLatin1(url)), QString::fromLatin1(expected)) << url;
}

TEST(Paths, CacheFiles)
{
    const QString caches = Sandbox::cachesPath();
    EXPECT_EQ(LuvoTools::getMp4FilePath(), caches + "/tmp.mp4");
    EXPECT_EQ(LuvoTools::getJsonProfilePath(), caches + "/config_i_zh_CN.json");
}

TEST(Paths, CityNames)
{
    // The packaged list.
    EXPECT_EQ(LuvoTools::getCityByCityId(11), QString::fromUtf8("北京")); // a province
    EXPECT_EQ(LuvoTools::getCityByCityId(440100), QString::fromUtf8("广州"));
    EXPECT_TRUE(LuvoTools::getCityByCityId(0).isNull());
    EXPECT_TRUE(LuvoTools::getCityByCityId(-1).isNull());
    EXPECT_TRUE(LuvoTools::getCityByCityId(1).isNull());

    // The user's first language picks its own list when the package has one.
    ScopedResources resources({{"city.json", R"([{"id": 5, "parent_id": 0, "name": "Base"}])"},
                               {"de.lproj/city.json", R"([{"id": 5, "parent_id": 0, "name": "Stadt"}])"}});
    auto& defaults = UserDefaults::standardUserDefaults();
    EXPECT_EQ(LuvoTools::getCityByCityId(5), "Base");
    defaults.setObjectForKey(QVariantList{"de", "en"}, "AppleLanguages");
    EXPECT_EQ(LuvoTools::getCityByCityId(5), "Stadt");
    defaults.setObjectForKey(QVariantList{"fr"}, "AppleLanguages");
    EXPECT_EQ(LuvoTools::getCityByCityId(5), "Base");
    defaults.setObjectForKey(QVariantList{"../de.lproj"}, "AppleLanguages");
    EXPECT_EQ(LuvoTools::getCityByCityId(5), "Base");
}

TEST(Hashing, Md5Hex)
{
    EXPECT_EQ(LuvoTools::md5HexDigest(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(LuvoTools::md5HexDigest("The quick brown fox jumps over the lazy dog"),
              "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(LuvoTools::md5HexDigest(QString::fromUtf8("中")), "aed1dfbc31703955e64806b799b67645");
}

} // namespace
