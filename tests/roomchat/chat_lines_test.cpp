// Each chat line kind's fragment, byte for byte, with the clock's zone pinned to UTC; the escaping of
// outside texts and of page call arguments; the page's tap addresses.
#include "Luvo/RoomChat/ChatWebViewManager.h"
#include "Luvo/RoomFeature/ChatLineHtml.h"
#include "platform/string_table.h"
#include "tests/support/luvo_test.h"
#include "tests/support/scoped_env.h"

#include <QJsonDocument>
#include <QUrl>

namespace {

// Checks the HTML fragments the room chat writes and the addresses its page reports back. Each
// golden row pairs a builder, which feeds a frame or plain values to ChatLineHtml, with the exact
// string expected, and one loop runs them all with user 7 as Me. The expected strings share kGrey,
// kMys, from() and to(), so a change to the common markup is made there, while markup that differs
// is spelled out in its row. The later tests cover escaping, tap parsing and the web site's links,
// with the web_url setting overridden for a scope.
constexpr qint64 kMe = 7;
// Leaves its div open; each row that starts with it ends in its own closing tag. Lines in another
// colour spell out their opening.
const QString kGrey = QStringLiteral("<div class='android_item_div' style='font-size:15px;color:#474747'>");

// JSON that does not parse gives an empty map, so a typo in a row shows up as a wrong fragment and
// not as a parse error.
QVariantMap frame(const char* json)
{
    return QJsonDocument::fromJson(json).toVariant().toMap();
}

// The name is filled in last: chained arg() calls replace the lowest marker left, so a percent
// sign in a name cannot catch a later value.
QString from(qint64 mys, qint64 id, const QString& name)
{
    return QStringLiteral("<a href='javascript:' class='android_from person' isMys='%1' android_user_id='%2'>%3</a>")
        .arg(mys)
        .arg(id)
        .arg(name);
}

// Differs from from() only in the class. Links without an isMys attribute, as in the subtitle and
// system alert rows, are written out in full instead.
QString to(qint64 mys, qint64 id, const QString& name)
{
    return QStringLiteral("<a href='javascript:' class='android_to person' isMys='%1' android_user_id='%2'>%3</a>")
        .arg(mys)
        .arg(id)
        .arg(name);
}

// Stands in front of a mystery person's link, not inside it, so the rows add it before from() or
// to().
const QString kMys = QStringLiteral("<img src='x_icon.png' width='16' height='16'/>");

// A line as the room's chat builds it for Me, and the fragment it must be, byte for byte.
struct Row {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; all they need comes
    // through the html argument or is written in the row.
    QString (*build)(const ChatLineHtml&);
    QString expected;
};
// 1700000000000 ms is 22:13 UTC.
const Row kGoldenRows[] = {
    {"chat to everyone",
     [](const ChatLineHtml& html) {
         // A dUserId of -1 means nobody is addressed, so the line has no "对" part. The seconds of
         // the time are dropped, and [x_01good] becomes the picture 01good.gif.
         return html.chat(
             frame(R"({"i":1700000000000,"sUserId":12,"sNickname":"Ann","dUserId":-1,"content":"hi [x_01good]"})"));
     },
     kGrey + "22:13 " + from(0, 12, "Ann") +
         "说：<span class='android_content'>hi <img src='01good.gif'/></span></div>"},
    {"chat by Me, crowned, whispered to a mystery person",
     [](const ChatLineHtml& html) {
         // The time comes from giveTime here, 60000 ms after the first row's, hence 22:14. The
         // sender's id equals Me, so "我" replaces the nickname; chatType 2 gives the whisper
         // wording and the red text. [x_1ab] has one digit where [x_01good] has two, and stays as
         // text.
         return html.chat(frame(
             R"({"giveTime":1700000060000,"sUserId":7,"sNickname":"self","dUserId":9,"dIsMys":1,"dNickname":"Bo","chatType":2,"fansListRank":1,"content":"[x_1ab]"})"));
     },
     kGrey + "22:14 <img src='crown.png' height='25'/>" + from(0, 7, "我") + "对" + kMys + to(1, 9, "Bo") +
         "悄悄说：<span class='android_content' style='color:#FF0000'>[x_1ab]</span></div>"},
    {"chat from a mystery person, no time",
     [](const ChatLineHtml& html) {
         // Without a time the space after it goes too. A dUserId of 0 counts as nobody, just like
         // -1.
         return html.chat(frame(R"({"sUserId":3,"sIsMys":1,"sNickname":"X","dUserId":0,"content":"ok"})"));
     },
     kGrey + kMys + from(1, 3, "X") + "说：<span class='android_content'>ok</span></div>"},
    {"gift",
     [](const ChatLineHtml& html) {
         // The icon's address is an argument of its own, not part of the frame. Me is replaced by
         // "我" on the receiving side as well.
         return html.gift(
             frame(
                 R"({"i":1700000000000,"sUserId":12,"sNickname":"Ann","dUserId":7,"dNickname":"Host","giftCount":3,"unit":"朵"})"),
             "http://cdn/12s.png");
     },
     kGrey + "22:13 " + from(0, 12, "Ann") + "送给" + to(0, 7, "我") +
         "<span class='android_content'>3朵<img src='http://cdn/12s.png'/></span></div>"},
    {"subtitle",
     [](const ChatLineHtml& html) {
         return html.subtitle(frame(R"({"sUserId":5,"sNickname":"Host","content":"welcome"})"));
     },
     kGrey + "<a href='javascript:' class='android_from person' android_user_id='5'>Host</a>说：<span "
             "class='android_content'>welcome</span></div>"},
    {"system alert",
     [](const ChatLineHtml& html) {
         // The content follows the colon directly, without the android_content span that the chat
         // and subtitle lines have.
         return html.systemAlert(
             frame(R"({"sUserId":1,"sNickname":"Adm","dUserId":2,"dNickname":"Bad","content":"stop"})"));
     },
     "<div class='android_item_div' style='font-size:15px;color:#FF0000'>【露塔罗】<a href='javascript:' "
     "class='android_from person' android_user_id='1'>Adm</a>警告<a href='javascript:' class='android_to person' "
     "android_user_id='2'>Bad</a>:stop</div>"},
    {"sunshine",
     [](const ChatLineHtml& html) { return html.sunShine(frame(R"({"userId":12,"nickname":"Ann","count":5})")); },
     kGrey + from(0, 12, "Ann") +
         "送出<span class='android_content'>5个阳光<img src='sun_colorful.png' width='22' "
         "height='22'/></span></div>"},
    {"sunshine award",
     [](const ChatLineHtml& html) {
         return html.sunShineAward(frame(R"({"userId":7,"nickname":"self","money":100})"));
     },
     kGrey + "【送阳光赢秀币】恭喜" + from(0, 7, "我") + "获得<span class='information'>100秀币</span>奖励</div>"},
    {"red packet result",
     [](const ChatLineHtml& html) {
         // The roles are turned round in this frame: the d person grabbed the packet and gets the
         // android_from link, the s person gave it and gets android_to.
         return html.redPaperResult(frame(
             R"({"dUserId":4,"dNickname":"Grab","sUserId":5,"sNickname":"Rich","giftCount":2,"unit":"个","giftName":"Rose"})"));
     },
     "<div class='android_item_div' style='font-size:15px;color:#7CB945'>【系统通知】恭喜<a href='javascript:' "
     "class='android_from person' android_user_id='4'>Grab</a>抢中红包大亨<a href='javascript:' class='android_to "
     "person' android_user_id='5'>Rich</a>的2个Rose</div>"},
    {"new red packet, generous",
     [](const ChatLineHtml& html) {
         // 100000 coins are enough for the grandest wording even with a single packet, so the
         // amount is judged before the number. The spaces around the name belong inside the link,
         // and none follows the time.
         return html.freshRedPaper(
             frame(R"({"i":1700000000000,"sUserId":5,"sNickname":"Rich","moneyCount":100000,"redCount":1})"),
             "red.png");
     },
     kGrey + "22:13<a href='javascript:' class='android_to person' android_user_id='5'> Rich </a>豪气冲天<img "
             "src='red.png' width='25' height='25'/></div>"},
    {"new red packet, many",
     [](const ChatLineHtml& html) {
         // One coin below the first limit, so the number of packets decides, and 20 is just enough
         // for the middle wording.
         return html.freshRedPaper(frame(R"({"sUserId":5,"sNickname":"Rich","moneyCount":99999,"redCount":20})"),
                                   "red.png");
     },
     kGrey + "<a href='javascript:' class='android_to person' android_user_id='5'> Rich </a>爱心泛滥<img "
             "src='red.png' width='25' height='25'/></div>"},
    {"new red packet, few",
     [](const ChatLineHtml& html) {
         // One packet fewer than the row above, which gives the last wording. Together the three
         // rows fix the limits at 100000 coins and 20 packets.
         return html.freshRedPaper(frame(R"({"sUserId":5,"sNickname":"Rich","moneyCount":99999,"redCount":19})"),
                                   "red.png");
     },
     kGrey + "<a href='javascript:' class='android_to person' android_user_id='5'> Rich </a>大发好心<img "
             "src='red.png' width='25' height='25'/></div>"},
    {"entry by car of a super VIP",
     [](const ChatLineHtml& html) {
         // Both VIP flags are set but only the super VIP's badge, vip-1.png, is written. The car's
         // name and picture go inside the content span, before the words for entering.
         return html.userIn(frame(
             R"({"i":1700000000000,"userInfo":{"userId":8,"nickname":"Car","isSuperVip":true,"isVip":true},"carInfo":{"name":"Jeep","carPhotoUrl":"http://cdn/c.png"}})"));
     },
     kGrey + "22:13 <img src='vip-1.png' width='30' height='14'/><a href='javascript:' class='android_who person' "
             "isMys='0' android_user_id='8'>Car</a><span class='android_content'>开着Jeep<img "
             "src='http://cdn/c.png' height='50'/>进入房间</span></div>"},
    {"entry of my mystery self",
     [](const ChatLineHtml& html) {
         // The link carries originalId 7, not the userId 90001 of the disguise. The name stays
         // "神秘人" although the original id is Me, so the line does not turn it into "我".
         return html.userIn(frame(R"({"userInfo":{"userId":90001,"originalId":7,"isMys":1,"nickname":"神秘人"}})"));
     },
     kGrey + kMys +
         "<a href='javascript:' class='android_who person' isMys='1' android_user_id='7'>神秘人</a><span "
         "class='android_content'>进入房间</span></div>"},
    {"entry of a gift star",
     [](const ChatLineHtml& html) {
         // The gift star's badge and title take the place of the VIP badge: isVip is set too, yet
         // no vip-2.png appears.
         return html.userIn(frame(R"({"userInfo":{"userId":8,"nickname":"S","isGiftStar":true,"isVip":true}})"));
     },
     kGrey + "<img src='room_star.png' width='25' height='25'/><span "
             "style='font-size:15px;color:#ffae00'>礼物之星</span><a href='javascript:' class='android_who person' "
             "isMys='0' android_user_id='8'>S</a><span class='android_content'>进入房间</span></div>"},
    {"award",
     [](const ChatLineHtml& html) {
         // isVip alone gives vip-2.png. The quoted name is catalogName and giftName joined, "幸运"
         // and "星"; winType is the multiple and count the value in coins.
         return html.award(frame(
             R"({"i":1700000000000,"userInfo":{"userId":8,"nickname":"W","isVip":true},"gift":{"catalogName":"幸运","giftName":"星"},"winType":500,"count":5000})"));
     },
     kGrey + "22:13 恭喜<img src='vip-2.png' width='30' height='14'/>" + from(0, 8, "W") +
         "喜中<span class='information'>“幸运星”500</span>倍大奖，价值<span "
         "class='information'>5000</span>秀币，已发放至库存。</div>"},
    {"lucky star",
     [](const ChatLineHtml& html) {
         // The key is nickName with a capital N in this frame, unlike the nickname of the award
         // and entry frames.
         return html.luckyStar(frame(R"({"userId":8,"nickName":"L","giftName":"Star"})"), "s.png");
     },
     kGrey + "幸运通知：恭喜<a href='javascript:' class='android_from person' "
             "android_user_id='8'>L</a>抢中幸运礼物Star<img src='s.png'/></div>"},
    {"silence",
     [](const ChatLineHtml& html) {
         // Takes two people instead of a frame, each as mystery flag, id and name: first the one
         // silenced, then the one who did it. The second link has no isMys attribute.
         return html.silence({1, 11, "M"}, {0, 7, "self"});
     },
     kGrey + kMys + from(1, 11, "M") +
         "被<a href='javascript:' class='android_to person' android_user_id='7'>我</a><span "
         "class='android_content'>禁言</span></div>"},
    {"kick for one minute",
     [](const ChatLineHtml& html) {
         // The last argument is the length in minutes; 1 is named in the text, while the 60 of the
         // next row is not.
         return html.kick({0, 11, "K"}, {0, 5, "Adm"}, 1);
     },
     kGrey + from(0, 11, "K") +
         "被<a href='javascript:' class='android_to person' android_user_id='5'>Adm</a><span "
         "class='android_content'>踢出房间1分钟</span></div>"},
    {"kick for an hour",
     [](const ChatLineHtml& html) {
         return html.kick({0, 11, "K"}, {0, 5, "Adm"}, 60);
     },
     kGrey + from(0, 11, "K") +
         "被<a href='javascript:' class='android_to person' android_user_id='5'>Adm</a><span "
         "class='android_content'>踢出房间</span></div>"},
    {"notice with badges and a link",
     [](const ChatLineHtml& html) {
         // Only the first {vip0} becomes a badge; the repeated one stays as text. Double quotes
         // come out as the entity of a single quote, and the notice code is computed from the raw
         // text, before any of these replacements.
         return html.notice(QStringLiteral("say \"hi\" {vip0}{vip0}{vip1}"), QStringLiteral("Go"));
     },
     QStringLiteral("<div class='android_item_div' style='font-size:15px;color:#7CB945'><span "
                    "class='android_content'>say &#39;hi&#39; <img src='vip-1.png' width='30' "
                    "height='14'/>{vip0}<img src='vip-2.png' width='30' height='14'/></span>"
                    "<a class='android_notice notice' style='font-size:15px;color:#4496FC' "
                    "android_notice_code='%1' href='javascript:'>&nbsp;Go</a></div>")
         .arg(ChatLineHtml::noticeCode(QStringLiteral("say \"hi\" {vip0}{vip0}{vip1}")))},
};

TEST(ChatLines, GoldenFragmentPerLineKind)
{
    // One builder serves all rows, and the rows get it as const, so no row can influence the next.
    const ChatLineHtml html(kMe, QTimeZone::utc());
    for (const Row& row : kGoldenRows) {
        SCOPED_TRACE(row.name);
        // Compared as std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(row.build(html).toStdString(), row.expected.toStdString());
    }
}

TEST(ChatLines, OutsideTextsAreEscapedBeforeEmoticons)
{
    ChatLineHtml html(kMe, QTimeZone::utc());
    // Besides markup the nickname holds "%2", which a later arg() call would take for a marker and
    // fill. It has to come out unchanged.
    const QVariantMap hostile{
        {"sUserId", 12},
        {"sNickname", "<img src=x onerror=alert(1)>%2"},
        {"content", "a & b \"q\" 'x' </script>[x_02up]"},
    };
    const QString line = html.chat(hostile);
    EXPECT_TRUE(line.contains("&lt;img src=x onerror=alert(1)&gt;%2</a>")) << line.toStdString();
    // The text's own markup is escaped while the emoticon's img tag is intact. With the order
    // reversed, that tag would be escaped as well and show as text.
    EXPECT_TRUE(line.contains("a &amp; b &quot;q&quot; &#39;x&#39; &lt;/script&gt;<img src='02up.gif'/>"))
        << line.toStdString();
    // A gift name or unit cannot open an attribute either.
    const QString gift = html.gift(QVariantMap{{"unit", "'><b>"}}, QStringLiteral("i.png' onerror='x"));
    EXPECT_FALSE(gift.contains("<b>"));
    // The quote in the icon's address becomes an entity, so it cannot end the src attribute and
    // start an onerror one.
    EXPECT_TRUE(gift.contains("<img src='i.png&#39; onerror=&#39;x'/>"));
}

TEST(ChatLines, CallArgumentsKeepTheirQuotes)
{
    // The literal holds one backslash, two double quotes and a line break. As entities they cannot
    // end a quoted argument or break its line, and HTML decoding turns them back into the same
    // characters.
    EXPECT_EQ(ChatLineHtml::escapeCallArgument(QStringLiteral("a\\b \"c\"\nd")),
              QStringLiteral("a&#92;b &quot;c&quot;&#10;d"));
}

TEST(ChatTaps, AddressesThePageReports)
{
    struct Row {
        const char* address;
        ChatTap::Kind kind;
        int userId;
        const char* nickname;
        bool isMys;
        int event;
    };
    // A user's address holds the mystery flag, "|" or "_", the id, a colon and the percent-encoded
    // name. Only the flag 1 means a mystery person; 2 does not. Without the name part the address
    // is refused, and a notice puts its number into event.
    const Row rows[] = {
        {"file:///Luvo_Chat_appendItem:1|123:%E4%B8%AD", ChatTap::Kind::User, 123, "中", true, 0},
        {"file:///Luvo_Chat_appendItem:0_45:Ann%20B", ChatTap::Kind::User, 45, "Ann B", false, 0},
        {"file:///Luvo_Chat_appendItem:2_45:x", ChatTap::Kind::User, 45, "x", false, 0},
        {"file:///Luvo_Chat_appendItem:1|123", ChatTap::Kind::None, 0, "", false, 0},
        {"file:///Luvo_Chat_appendNotice:42", ChatTap::Kind::Notice, 0, "", false, 42},
        {"file:///index.html", ChatTap::Kind::None, 0, "", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        const ChatTap tap = ChatWebViewManager::parseTap(QString::fromUtf8(row.address));
        // All fields are compared for each kind, so a refused address may not leave half-read
        // values: "1|123" must give user 0, not 123.
        EXPECT_EQ(tap.kind, row.kind);
        EXPECT_EQ(tap.userId, row.userId);
        EXPECT_EQ(tap.nickname, QString::fromUtf8(row.nickname));
        EXPECT_EQ(tap.isMys, row.isMys);
        EXPECT_EQ(tap.event, row.event);
    }
}

// The guest's welcome from the host links its "log in" to the web site's login address, one of the
// fixed links the page reports; without a web site the word stays plain.
TEST(ChatLines, TheHostsWhisperToAGuestLinksToTheLogin)
{
    // Made before web_url is set and used under both settings, so notice() has to read the setting
    // at each call and not keep it from construction.
    ChatLineHtml html(kMe, QTimeZone::utc());
    const QString whisper = localizedString(QStringLiteral("The anchor whispers to you: log in to chat with me"));
    // Head and tail are the same with and without a web site; only the word between them changes
    // from a link to plain text.
    const QString head = QStringLiteral("<div class='android_item_div' style='font-size:15px;color:#7CB945'><span "
                                        "class='android_content'>主播对你悄悄说：");
    const QString tail = QStringLiteral("后就可以和我聊天啦</span></div>");
    {
        // Lives until the closing brace, so this address is no longer in force when the empty one
        // is set below. Its trailing slash must not be doubled in the link.
        const ScopedSetting web("web_url", "http://127.0.0.1:8080/");
        const QString link = QStringLiteral("<a class='android_login login' style='color:#4496FC' "
                                            "href='http://127.0.0.1:8080/loginFromRoom'>登录</a>");
        EXPECT_EQ(html.notice(whisper).toStdString(), (head + link + tail).toStdString());
        // 2 is the place of /loginFromRoom in the list of the next test.
        EXPECT_EQ(ChatWebViewManager::fixedLinkEvent(QUrl("http://127.0.0.1:8080/loginFromRoom")), 2);
    }
    const ScopedSetting none("web_url", "");
    EXPECT_EQ(html.notice(whisper).toStdString(), (head + "登录" + tail).toStdString());
}

TEST(ChatTaps, TheSixFixedLinksOfTheWebSite)
{
    const ScopedSetting web("web_url", "http://127.0.0.1:8080/");
    // The order matters: a path's index is the event number it must give, from 0 for /payFromRoom
    // to 5 for /share.
    const char* const paths[] = {"/payFromRoom",     "/registerFromRoom", "/loginFromRoom",
                                 "/buyPropFromRoom", "/extra/ticket",     "/share"};
    for (int event = 0; event < 6; ++event)
        EXPECT_EQ(ChatWebViewManager::fixedLinkEvent(QUrl(QStringLiteral("http://127.0.0.1:8080") + paths[event])),
                  event);
    // The path has to match as a whole: /share is event 5, but a longer path that begins with it
    // gives -1.
    EXPECT_EQ(ChatWebViewManager::fixedLinkEvent(QUrl("http://127.0.0.1:8080/share/x")), -1);
    // A known path is not enough; on a host other than the one in web_url it gives -1 too.
    EXPECT_EQ(ChatWebViewManager::fixedLinkEvent(QUrl("http://evil/payFromRoom")), -1);
}

} // namespace
