/*
 * Builds one HTML line of the room chat per call, from a frame's fields or from records of
 * persons. Each builder opens a coloured div, adds what its kind needs (time, badges, person
 * links, wording) and closes the div. Outside text goes through escape() before it is joined to
 * markup, and emoticon pictures are put in after that. The state shared by the builders is the
 * current user's id, which turns a name into "Me", and the time zone of the clock. The finished
 * fragment can then go through escapeCallArgument() to be quoted in a script call.
 */
#include "Luvo/RoomFeature/ChatLineHtml.h"

#include "Luvo/CommonTools/LuvoEmoticons.h"
#include "platform/epoch_time.h"
#include "platform/settings.h"
#include "platform/string_table.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

namespace {

// A line that starts with one of these divs has to end with a closing div. Attributes are in
// single quotes throughout, because escapeCallArgument() rewrites double quotes and would break a
// tag that used them as delimiters.
const QString kGreyDiv = QStringLiteral("<div class='android_item_div' style='font-size:15px;color:#474747'>");
const QString kGreenDiv = QStringLiteral("<div class='android_item_div' style='font-size:15px;color:#7CB945'>");
const QString kRedDiv = QStringLiteral("<div class='android_item_div' style='font-size:15px;color:#FF0000'>");
const QString kMysIcon = QStringLiteral("<img src='x_icon.png' width='16' height='16'/>");
const QString kEndDiv = QStringLiteral("</div>");

// A missing key or a value that is no number reads as 0. So an absent flag counts as off and an
// absent user id as nobody, with no check in the builders.
qint64 number(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toLongLong();
}

// A missing key gives an empty string, so the line is still built, with a gap where the text would
// be.
QString text(const QVariantMap& map, const char* key)
{
    return map.value(QLatin1String(key)).toString();
}

// The key is decoded as UTF-8 because some keys are Chinese text. The result is not escaped:
// callers escape it, except where the localized format itself carries tags.
QString tr(const char* key)
{
    return localizedString(QString::fromUtf8(key));
}

// Fills "%@" and "%d" of a format in order of appearance.
QString fill(const QString& format, const QStringList& args)
{
    // One pass over the format, so an argument that itself contains "%@" is copied as it is and
    // never filled. "%d%@%@" with 3, "pcs" and "Rose" gives "3pcsRose". Should the format have
    // more places than arguments, the extra ones become empty.
    QString out;
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        // The bounds test keeps a "%" at the very end as plain text; a "%" before any other
        // character is copied too.
        if (format[i] == u'%' && i + 1 < format.size() && (format[i + 1] == u'@' || format[i + 1] == u'd')) {
            out += args.value(next++);
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// The name must come already escaped. It is filled in last, since chained arg() calls search the
// text again: a nickname containing "%2" would otherwise swallow the user id.
QString personLink(const char* cls, qint64 userId, const QString& escapedName)
{
    return QStringLiteral("<a href='javascript:' class='%1 person' android_user_id='%2'>%3</a>")
        .arg(QLatin1String(cls))
        .arg(userId)
        .arg(escapedName);
}

// Same as personLink() with the isMys flag as an extra attribute; the name is again the last
// argument for the same reason.
QString personLinkWithFlag(const char* cls, qint64 isMys, qint64 userId, const QString& escapedName)
{
    return QStringLiteral("<a href='javascript:' class='%1 person' isMys='%2' android_user_id='%3'>%4</a>")
        .arg(QLatin1String(cls))
        .arg(isMys)
        .arg(userId)
        .arg(escapedName);
}

} // namespace

ChatLineHtml::ChatLineHtml(qint64 myUserId, const QTimeZone& zone) : myUserId_(myUserId), zone_(zone)
{}

QString ChatLineHtml::escape(const QString& text)
{
    // toHtmlEscaped() leaves the apostrophe alone, yet the attributes here are delimited by it, so
    // it is replaced as well: "O'Neil" becomes "O&#39;Neil". The replacement has to come second,
    // or its own ampersand would be escaped again. Calling this twice on a text shows the entities
    // to the reader.
    return text.toHtmlEscaped().replace(u'\'', QLatin1String("&#39;"));
}

QString ChatLineHtml::replaceEmoticons(const QString& escapedText)
{
    // The room's page sizes the pictures itself.
    return LuvoEmoticons::replaceNetworkCodes(escapedText, QStringLiteral("<img src='\\1.gif'/>"));
}

QString ChatLineHtml::escapeCallArgument(const QString& fragment)
{
    // The replacements are character references, which the script's string leaves alone and the
    // HTML parser turns back into the characters: a\b travels as a&#92;b and shows as a\b. None of
    // them contains a character that a later step replaces, so their order is free.
    QString out = fragment;
    out.replace(u'\\', QLatin1String("&#92;"));
    out.replace(u'"', QLatin1String("&quot;"));
    // A line break would end the script's string; the page shows it as a space either way.
    out.replace(u'\n', QLatin1String("&#10;"));
    out.replace(u'\r', QLatin1String("&#13;"));
    // The Unicode line and paragraph separators also count as line ends in older JavaScript string
    // literals.
    out.replace(QChar(0x2028), QLatin1String("&#8232;"));
    out.replace(QChar(0x2029), QLatin1String("&#8233;"));
    return out;
}

QString ChatLineHtml::messageTime(const QVariantMap& frame) const
{
    // A missing or unreadable value converts to 0. The test is written as "not greater than 0" so
    // that negative values and NaN are refused along with it, first for "i" and then for
    // "giveTime".
    double ms = frame.value(QStringLiteral("i")).toDouble();
    if (!(ms > 0))
        ms = frame.value(QStringLiteral("giveTime")).toDouble();
    if (!(ms > 0))
        return {};
    return QDateTime::fromMSecsSinceEpoch(epochMs(ms), zone_).toString(QStringLiteral("HH:mm"));
}

QString ChatLineHtml::timePrefix(const QVariantMap& frame, bool withSpace) const
{
    // A frame without a time gives no prefix at all, so the line does not start with a stray
    // space.
    const QString time = messageTime(frame);
    if (time.isNull())
        return {};
    return withSpace ? time + u' ' : time;
}

QString ChatLineHtml::nameOrMe(qint64 userId, const QString& nickname) const
{
    // Id 0 stands for a guest and for a frame without an id; without the first test a guest would
    // see such persons as "Me". The result is already escaped on both paths, so callers pass it
    // straight to a link.
    if (userId != 0 && userId == myUserId_)
        return escape(tr("Me"));
    return escape(nickname);
}

QString ChatLineHtml::chat(const QVariantMap& f) const
{
    // The first rank changes two places: the crown before the name here and the red content
    // further down.
    const bool crowned = number(f, "fansListRank") == 1;
    QString html = kGreyDiv + timePrefix(f);
    if (crowned)
        html += QStringLiteral("<img src='crown.png' height='25'/>");
    if (number(f, "sIsMys") == 1)
        html += kMysIcon;
    html += personLinkWithFlag("android_from", number(f, "sIsMys"), number(f, "sUserId"),
                               nameOrMe(number(f, "sUserId"), text(f, "sNickname")));
    // A chat to the whole room has no recipient: a missing dUserId reads as 0 and the line goes on
    // directly with the wording for "said".
    if (number(f, "dUserId") >= 1) {
        html += escape(tr("Right"));
        if (number(f, "dIsMys") == 1)
            html += kMysIcon;
        html += personLinkWithFlag("android_to", number(f, "dIsMys"), number(f, "dUserId"),
                                   nameOrMe(number(f, "dUserId"), text(f, "dNickname")));
    }
    html += escape(number(f, "chatType") == 2 ? tr("Whispered:") : tr("Said:"));
    // Escaping comes first, since doing it after the emoticons would turn their img tags into
    // visible text.
    const QString content = replaceEmoticons(escape(text(f, "content")));
    html += crowned ? QStringLiteral("<span class='android_content' style='color:#FF0000'>%1</span>").arg(content)
                    : QStringLiteral("<span class='android_content'>%1</span>").arg(content);
    return html + kEndDiv;
}

QString ChatLineHtml::gift(const QVariantMap& f, const QString& icon) const
{
    // Unlike chat(), this line writes the recipient without testing the id, so the frame is
    // expected to name both persons.
    QString html = kGreyDiv + timePrefix(f);
    if (number(f, "sIsMys") == 1)
        html += kMysIcon;
    html += personLinkWithFlag("android_from", number(f, "sIsMys"), number(f, "sUserId"),
                               nameOrMe(number(f, "sUserId"), text(f, "sNickname")));
    html += escape(tr("Give"));
    if (number(f, "dIsMys") == 1)
        html += kMysIcon;
    html += personLinkWithFlag("android_to", number(f, "dIsMys"), number(f, "dUserId"),
                               nameOrMe(number(f, "dUserId"), text(f, "dNickname")));
    // The count is filled in first, then unit and icon together in one arg() call, so a "%3"
    // inside the unit is not taken for the icon's place.
    html += QStringLiteral("<span class='android_content'>%1%2<img src='%3'/></span>")
                .arg(number(f, "giftCount"))
                .arg(escape(text(f, "unit")), escape(icon));
    return html + kEndDiv;
}

QString ChatLineHtml::subtitle(const QVariantMap& f) const
{
    // No time, no emoticon pictures and no "Me" here: the nickname is shown as sent, even for the
    // current user.
    return kGreyDiv + personLink("android_from", number(f, "sUserId"), escape(text(f, "sNickname"))) +
           QStringLiteral("%1<span class='android_content'>%2</span></div>")
               .arg(escape(tr("Said:")), escape(text(f, "content")));
}

QString ChatLineHtml::systemAlert(const QVariantMap& f) const
{
    // The system's name in brackets, the first person, the warning word, the second person, then
    // the content. Both names stay nicknames, and emoticon codes remain text.
    return kRedDiv + QStringLiteral("【%1】").arg(escape(tr("Lutaro"))) +
           personLink("android_from", number(f, "sUserId"), escape(text(f, "sNickname"))) + escape(tr("Warning")) +
           personLink("android_to", number(f, "dUserId"), escape(text(f, "dNickname"))) + QStringLiteral(":") +
           escape(text(f, "content")) + kEndDiv;
}

QString ChatLineHtml::sunShine(const QVariantMap& f) const
{
    // The person is read from "userId" and "nickname", but the flag from "sIsMys"; this frame
    // mixes both namings, so the keys can't be unified with those of chat().
    QString html = kGreyDiv;
    if (number(f, "sIsMys") == 1)
        html += kMysIcon;
    html += personLinkWithFlag("android_from", number(f, "sIsMys"), number(f, "userId"),
                               nameOrMe(number(f, "userId"), text(f, "nickname")));
    html += QStringLiteral("送出");
    html +=
        QStringLiteral("<span class='android_content'>%1%2<img src='sun_colorful.png' width='22' height='22'/></span>")
            .arg(number(f, "count"))
            .arg(QStringLiteral("个阳光"));
    return html + kEndDiv;
}

QString ChatLineHtml::sunShineAward(const QVariantMap& f) const
{
    // The link's flag is fixed at 0, so this line never marks the person, whatever the frame says.
    return kGreyDiv + QStringLiteral("【送阳光赢秀币】") + escape(tr("Congratulation")) +
           personLinkWithFlag("android_from", 0, number(f, "userId"),
                              nameOrMe(number(f, "userId"), text(f, "nickname"))) +
           QStringLiteral("获得") +
           QStringLiteral("<span class='information'>%1%2</span>").arg(number(f, "money")).arg(escape(tr("Money"))) +
           QStringLiteral("奖励") + kEndDiv;
}

QString ChatLineHtml::redPaperResult(const QVariantMap& f) const
{
    // The "d" person is the one who won and comes first; the "s" person is the one whose packet it
    // was. The localized format is escaped before filling, which leaves its "%" codes intact, and
    // the texts are escaped one by one, so nothing is escaped twice.
    return kGreenDiv + QStringLiteral("【%1】").arg(escape(tr("System Informs"))) + escape(tr("Congratulation")) +
           personLink("android_from", number(f, "dUserId"), escape(text(f, "dNickname"))) + QStringLiteral("抢中") +
           QStringLiteral("红包大亨") + personLink("android_to", number(f, "sUserId"), escape(text(f, "sNickname"))) +
           QStringLiteral("的") +
           fill(escape(tr("%d%@%@")),
                {QString::number(number(f, "giftCount")), escape(text(f, "unit")), escape(text(f, "giftName"))}) +
           kEndDiv;
}

QString ChatLineHtml::freshRedPaper(const QVariantMap& f, const QString& icon) const
{
    QString word;
    // The amount is tested before the number of packets. 150000 in 5 packets takes the first word,
    // 99999 in 20 packets the second, and 500 in 5 packets the last.
    if (number(f, "moneyCount") >= 100000)
        word = QStringLiteral("豪气冲天");
    else if (number(f, "redCount") >= 20)
        word = QStringLiteral("爱心泛滥");
    else
        word = QStringLiteral("大发好心");
    // The time is asked for without its space because the link's text begins with one.
    return kGreyDiv + timePrefix(f, false) +
           QStringLiteral("<a href='javascript:' class='android_to person' android_user_id='%1'> %2 </a>")
               .arg(number(f, "sUserId"))
               .arg(nameOrMe(number(f, "sUserId"), text(f, "sNickname"))) +
           word + QStringLiteral("<img src='%1' width='25' height='25'/>").arg(escape(icon)) + kEndDiv;
}

QString ChatLineHtml::userIn(const QVariantMap& f) const
{
    // The person sits in a nested map. If it is missing, an empty map results, giving id 0, no
    // badge and an empty name.
    const QVariantMap user = f.value(QStringLiteral("userInfo")).toMap();
    qint64 userId = number(user, "userId");
    QString html = kGreyDiv + timePrefix(f);
    if (number(user, "isMys") == 1) {
        html += kMysIcon;
        // When the flagged entry's "originalId" is the current user's, the link carries the user's
        // own id instead of the frame's. The test against 0 keeps a guest from matching an
        // "originalId" of 0. The name shown stays the frame's nickname.
        if (user.contains(QStringLiteral("originalId")) && number(user, "originalId") == myUserId_ && myUserId_ != 0)
            userId = myUserId_;
    } else if (user.value(QStringLiteral("isGiftStar")).toBool()) {
        // The localized text carries its own tags and so can't be escaped. At most one badge is
        // shown, in the order of this chain: a gift star who is also a VIP gets the star alone.
        html += fill(tr("<img src='%@' width='25' height='25'/><span style='font-size:15px;color:#ffae00'>Gifts "
                        "Star</span>"),
                     {QStringLiteral("room_star.png")});
    } else if (user.value(QStringLiteral("isSuperVip")).toBool()) {
        html += QStringLiteral("<img src='vip-1.png' width='30' height='14'/>");
    } else if (user.value(QStringLiteral("isVip")).toBool()) {
        html += QStringLiteral("<img src='vip-2.png' width='30' height='14'/>");
    }
    html += personLinkWithFlag("android_who", number(user, "isMys"), userId, escape(text(user, "nickname")));
    const QVariantMap car = f.value(QStringLiteral("carInfo")).toMap();
    // With a car the format contains an img tag, so the name and picture address are escaped
    // instead of the whole; without one the plain wording is escaped.
    const QString entering = !car.isEmpty() ? fill(tr("Driving %@<img src='%@' height='50'/>into the room"),
                                                   {escape(text(car, "name")), escape(text(car, "carPhotoUrl"))})
                                            : escape(tr("Into the room"));
    html += QStringLiteral("<span class='android_content'>%1</span>").arg(entering);
    return html + kEndDiv;
}

QString ChatLineHtml::award(const QVariantMap& f) const
{
    const QVariantMap user = f.value(QStringLiteral("userInfo")).toMap();
    const QVariantMap giftInfo = f.value(QStringLiteral("gift")).toMap();
    QString html = kGreyDiv + timePrefix(f) + escape(tr("Congratulation"));
    // The same order of badges as in userIn(), but without the gift star.
    if (number(user, "isMys") == 1)
        html += kMysIcon;
    else if (user.value(QStringLiteral("isSuperVip")).toBool())
        html += QStringLiteral("<img src='vip-1.png' width='30' height='14'/>");
    else if (user.value(QStringLiteral("isVip")).toBool())
        html += QStringLiteral("<img src='vip-2.png' width='30' height='14'/>");
    html += personLinkWithFlag("android_from", number(user, "isMys"), number(user, "userId"),
                               nameOrMe(number(user, "userId"), text(user, "nickname")));
    html += escape(tr("Xizhong"));
    // The multiple is turned into a string so that the three values go into a single arg() call,
    // where a "%" code inside a catalogue or gift name is not filled again.
    html += QStringLiteral("<span class='information'>“%1%2”%3</span>")
                .arg(escape(text(giftInfo, "catalogName")), escape(text(giftInfo, "giftName")),
                     QString::number(number(f, "winType")));
    html += QStringLiteral("倍大奖，价值");
    html += QStringLiteral("<span class='information'>%1</span>").arg(number(f, "count"));
    html += escape(tr("Money")) + QStringLiteral("，已发放至库存。");
    return html + kEndDiv;
}

QString ChatLineHtml::luckyStar(const QVariantMap& f, const QString& icon) const
{
    // This frame spells its key "nickName", with a capital N, unlike the "nickname" of the other
    // kinds. The name is not replaced by "Me".
    return kGreyDiv + escape(tr("Lucky Notification")) + escape(tr("Congratulation")) +
           personLink("android_from", number(f, "userId"), escape(text(f, "nickName"))) + QStringLiteral("抢中") +
           escape(tr("Lucky Gift")) + escape(text(f, "giftName")) +
           QStringLiteral("<img src='%1'/>").arg(escape(icon)) + kEndDiv;
}

QString ChatLineHtml::silence(const ChatPerson& silenced, const ChatPerson& by) const
{
    // The silenced person comes first, with badge and flag; the one who did it gets a plain link
    // without the flag attribute. Either may become "Me". Records carry no time, so the line has
    // none.
    QString html = kGreyDiv;
    if (silenced.isMys == 1)
        html += kMysIcon;
    html += personLinkWithFlag("android_from", silenced.isMys, silenced.userId,
                               nameOrMe(silenced.userId, silenced.nickname));
    html += escape(tr("Bei")) + personLink("android_to", by.userId, nameOrMe(by.userId, by.nickname));
    return html + QStringLiteral("<span class='android_content'>%1</span>").arg(escape(tr("Gag"))) + kEndDiv;
}

QString ChatLineHtml::kick(const ChatPerson& kicked, const ChatPerson& by, int minutes) const
{
    QString html = kGreyDiv;
    if (kicked.isMys == 1)
        html += kMysIcon;
    html += personLinkWithFlag("android_from", kicked.isMys, kicked.userId, nameOrMe(kicked.userId, kicked.nickname));
    html += escape(tr("Bei")) + personLink("android_to", by.userId, nameOrMe(by.userId, by.nickname));
    // Exactly 1 minute names the duration; any other value, such as 0 or 30, gives the general
    // wording. The result is plain text at this point and is escaped once when placed.
    const QString what =
        minutes == 1 ? fill(tr("Kicked out for %d Min"), {QStringLiteral("1")}) : tr("Kicked out of the room");
    return html + QStringLiteral("<span class='android_content'>%1</span>").arg(escape(what)) + kEndDiv;
}

int ChatLineHtml::noticeCode(const QString& text)
{
    // The fixed seed makes equal texts give equal codes, so a tapped link's number can be compared
    // with that of a known text. The mask keeps the low 31 bits, giving 0 to 2147483647, which
    // fits an int without a sign. Two different texts may still share a code.
    return int(qHash(text, 0) & 0x7fffffff);
}

QString ChatLineHtml::loginLink()
{
    QString base = Settings::string(QString::fromLatin1(Settings::kWebUrl));
    // Trailing slashes go, however many, so that exactly one stands before the path added below.
    while (base.endsWith(u'/'))
        base.chop(1);
    const QString word = escape(tr("登录"));
    // Without a configured web address the word appears as plain text rather than as a link that
    // leads nowhere.
    if (base.isEmpty())
        return word;
    return QStringLiteral("<a class='android_login login' style='color:#4496FC' href='%1'>%2</a>")
        .arg(escape(base + QStringLiteral("/loginFromRoom")), word);
}

QString ChatLineHtml::notice(const QString& text, const QString& addition) const
{
    // Double quotes become apostrophes before escaping. Braces pass through escape() unchanged, so
    // the marks can still be found afterwards, when tags may be inserted without being escaped.
    QString body = escape(QString(text).replace(u'"', u'\''));
    const qsizetype vip0 = body.indexOf(QLatin1String("{vip0}"));
    // The first occurrence of a mark is replaced and further ones stay as text. The length given
    // must match the mark: 6 characters for "{vip0}", 7 for "{login}".
    if (vip0 >= 0)
        body.replace(vip0, 6, QStringLiteral("<img src='vip-1.png' width='30' height='14'/>"));
    const qsizetype vip1 = body.indexOf(QLatin1String("{vip1}"));
    if (vip1 >= 0)
        body.replace(vip1, 6, QStringLiteral("<img src='vip-2.png' width='30' height='14'/>"));
    // The guest's welcome carries the web site's login address, which the page turns into the
    // login prompt.
    const qsizetype login = body.indexOf(QLatin1String("{login}"));
    if (login >= 0)
        body.replace(login, 7, loginLink());
    QString html = kGreenDiv + QStringLiteral("<span class='android_content'>%1</span>").arg(body);
    // The test is for null, not empty: an empty but non-null addition still adds a link. The code
    // is taken from the text as passed in, before quotes and marks are replaced, so a caller can
    // compute the same number from its own text.
    if (!addition.isNull())
        html += QStringLiteral("<a class='android_notice notice' style='font-size:15px;color:#4496FC' "
                               "android_notice_code='%1' href='javascript:'>&nbsp;%2</a>")
                    .arg(noticeCode(text))
                    .arg(escape(addition));
    return html + kEndDiv;
}
