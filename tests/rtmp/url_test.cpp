// URL set-up: what lands in the link record, and what is refused.
#include "src/librtmp/rtmp_internal.h"
#include "src/librtmp/rtmp_uv.h"
#include "tests/rtmp/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct UrlCase {
    const char* name;
    std::string url;
    bool ok;
    std::string host, app, playpath, tcUrl, flashVer;
    uint16_t port;
    int32_t flags;
    std::string extras; // hex of the encoded "conn" items
};
void PrintTo(const UrlCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string Hex(const std::string& bytes)
{
    std::string out;
    char buffer[4];
    for (char c : bytes) {
        snprintf(buffer, sizeof buffer, "%02x", static_cast<uint8_t>(c));
        out += buffer;
    }
    return out;
}

UrlCase Refused(const char* name, const char* url)
{
    return {name, url, false, "", "", "", "", "", 0, 0, ""};
}

class SetupUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(SetupUrl, FillsTheLink)
{
    const UrlCase& c = GetParam();
    RtmpContext context;
    context.Init(nullptr, nullptr);
    ASSERT_EQ(context.SetupURL(c.url.c_str()), c.ok);
    if (!c.ok) {
        return;
    }
    const RtmpLink& link = context.Link();
    EXPECT_EQ(link.host, c.host);
    EXPECT_EQ(link.port, c.port);
    EXPECT_EQ(link.app, c.app);
    EXPECT_EQ(link.playpath, c.playpath);
    EXPECT_EQ(link.tcUrl, c.tcUrl);
    EXPECT_EQ(link.flashVer, c.flashVer);
    EXPECT_EQ(link.flags, c.flags);
    EXPECT_EQ(Hex(link.extras), c.extras);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetupUrl,
    testing::Values(UrlCase{"Plain", "rtmp://host/live/room1", true, "host", "live", "room1", "rtmp://host:1935/live",
                            "", 1935, 0, ""},
                    UrlCase{"ExplicitPort", "rtmp://10.0.0.2:1940/live/room1", true, "10.0.0.2", "live", "room1",
                            "rtmp://10.0.0.2:1940/live", "", 1940, 0, ""},
                    UrlCase{"TlsSchemeOnlyChoosesThePort", "rtmps://host/live/s", true, "host", "live", "s",
                            "rtmps://host:443/live", "", 443, 0, ""},
                    UrlCase{"TunnelledSchemeOnlyChoosesThePort", "rtmpt://host/live/s", true, "host", "live", "s",
                            "rtmpt://host:80/live", "", 80, 0, ""},
                    UrlCase{"Options",
                            "rtmp://host/live/s  live=yes flashver=FMLE\\203.0 tcUrl=rtmp://edge/live app=other", true,
                            "host", "other", "s", "rtmp://edge/live", "FMLE 3.0", 1935, kRtmpLinkLive, ""},
                    UrlCase{"ConnectItems", "rtmp://host/live/s conn=B:1 conn=S:hi conn=N:2", true, "host", "live", "s",
                            "rtmp://host:1935/live", "", 1935, 0,
                            "0101"
                            "020002"
                            "6869"
                            "004000000000000000"},
                    UrlCase{"FalseBooleanLeavesTheFlag", "rtmp://host/live/s live=0", true, "host", "live", "s",
                            "rtmp://host:1935/live", "", 1935, 0, ""},
                    Refused("NoScheme", "host/live/s"), Refused("UnknownOption", "rtmp://host/live/s colour=red"),
                    Refused("OptionWithoutValue", "rtmp://host/live/s live"),
                    Refused("ShortEscape", "rtmp://host/live/s flashver=ab\\4"),
                    Refused("NonHexEscape", "rtmp://host/live/s flashver=\\zz")),
    [](const testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

TEST(RtmpParseUrl, FillsInPortAndTcUrl)
{
    RtmpUrlParts parts;
    ASSERT_TRUE(RtmpParseUrl("rtmp://1.2.3.4/live/abc", &parts));
    EXPECT_EQ(parts.host, "1.2.3.4");
    EXPECT_EQ(parts.port, 1935);
    EXPECT_EQ(parts.app, "live");
    EXPECT_EQ(parts.playpath, "abc");
    EXPECT_EQ(parts.tcUrl, "rtmp://1.2.3.4:1935/live");
    EXPECT_FALSE(RtmpParseUrl("not a url", &parts));
    EXPECT_FALSE(RtmpParseUrl(nullptr, &parts));
}

TEST(RtmpSetupStream, DefaultsTheFlashVersionAndMarksLive)
{
    RtmpUrlParts parts;
    ASSERT_TRUE(RtmpParseUrl("rtmp://host/live/abc", &parts));
    RtmpContext context;
    context.Init(nullptr, nullptr);
    context.SetupStream(parts, true, 5);
    EXPECT_EQ(context.Link().flashVer, kRtmpDefaultFlashVersion);
    EXPECT_EQ(context.Link().flags & kRtmpLinkLive, kRtmpLinkLive);
    EXPECT_EQ(context.Link().timeout, 5);
    EXPECT_EQ(context.Link().tcUrl, "rtmp://host:1935/live");
}

TEST(RtmpSecureToken, DecryptsWhatXxteaEncrypted)
{
    for (const std::string& plain : {std::string("12345678"), std::string("a secure token!!")}) {
        const std::string key = "#ed%h0#w@1";
        EXPECT_EQ(RtmpDecodeSecureToken(key, rtmptest::XxteaEncryptHex(key, plain)), plain);
    }
    EXPECT_EQ(RtmpDecodeSecureToken("key", ""), "");
}

} // namespace
