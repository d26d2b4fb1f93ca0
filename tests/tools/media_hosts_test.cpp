// Which addresses media may be fetched from: the configured media hosts only, by exact scheme,
// host and port, never with a user part.
#include "Luvo/CommonTools/LuvoTools.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaHosts, OnlyTheConfiguredSchemeHostAndPort)
{
    const ScopedSetting hosts(LuvoTools::kMediaHostsSetting,
                              "http://127.0.0.1:8080, https://img.example.com/, not a url");
    const struct {
        const char* url;
        bool allowed;
    } rows[] = {
        {"http://127.0.0.1:8080/upload/2026/a.jpg", true},
        {"http://127.0.0.1:8081/upload/2026/a.jpg", false}, // port
        {"http://127.0.0.1/a.jpg", false},                  // the default port is another
        {"https://127.0.0.1:8080/a.jpg", false},            // scheme
        {"http://127.0.0.2:8080/a.jpg", false},             // host
        {"https://img.example.com/x.png", true},
        {"https://img.example.com:443/x.png", true}, // the scheme's default, written out
        {"https://IMG.Example.com/x.png", true},     // host names know no case
        {"http://img.example.com/x.png", false},
        {"https://img.example.com:8443/x.png", false},
        {"https://img.example.com.evil.net/x.png", false},
        {"https://evil.net/img.example.com/x.png", false},
        {"http://user@127.0.0.1:8080/a.jpg", false},
        {"http://user:secret@127.0.0.1:8080/a.jpg", false},
        {"http://127.0.0.1:8080@evil.net/a.jpg", false},
        {"https://img.example.com@evil.net/x.png", false},
        {"ftp://127.0.0.1:8080/a.jpg", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http:/127.0.0.1:8080/a.jpg", false}, // a collapsed address is no address
        {"/upload/a.jpg", false},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(LuvoTools::isMediaHostUrl(QString::fromUtf8(row.url)), row.allowed) << row.url;
}

TEST(MediaHosts, NothingWithoutTheSetting)
{
    const ScopedSetting none(LuvoTools::kMediaHostsSetting, "");
    EXPECT_FALSE(LuvoTools::isMediaHostUrl("http://127.0.0.1:8080/a.jpg"));
}

} // namespace
