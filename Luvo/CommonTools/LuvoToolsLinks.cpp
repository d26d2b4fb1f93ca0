// Store links, room and contest links, URL queries, standard paths, the city list, hashing and the sample
// splash configuration.
#include "Luvo/CommonTools/LuvoTools.h"

#include "Luvo/CommonTools/StringAdditions.h"
#include "Luvo/LuvoRequesHTTPMoble/Models/HallRecords.h"

#include "platform/bundle.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/md5.h"
#include "platform/sandbox.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <climits>

namespace {

// The share host: the web host the shared pages live on (contest links point there).
constexpr const char* kShareUrlSetting = "share_url";

// "http://host[:port]" of a configured server address, without a trailing slash; null when the
// setting is missing.
QString linkBase(const QString& configured)
{
    if (configured.isEmpty())
        return {};
    QString base = configured;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

// The platform's integer reading of a text: leading blanks, an optional sign, then the leading
// digits (0 when there are none); values beyond the int range saturate.
int leadingInteger(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // The cap is one above INT_MAX because that is the magnitude of INT_MIN. Capping at each
        // digit also keeps the next multiplication by ten far inside 64 bits.
        if (value > qint64(INT_MAX) + 1)
            value = qint64(INT_MAX) + 1; // saturated; further digits change nothing
    }
    // For "-2147483648" the value is INT_MAX + 1, whose negation does not fit the int cast, so
    // INT_MIN is returned directly. Smaller magnitudes can be negated as they are.
    if (negative)
        return value > qint64(INT_MAX) ? INT_MIN : int(-value);
    return value > INT_MAX ? INT_MAX : int(value);
}

// The integer after the first of `prefixes` that begins `url`; 0 without a match.
int idAfterPrefix(const QString& url, const QStringList& prefixes)
{
    // The first matching prefix decides, even when no digits follow it and the result is 0, so
    // longer prefixes must come before shorter ones that also match.
    for (const QString& prefix : prefixes) {
        if (!prefix.isEmpty() && url.startsWith(prefix))
            return leadingInteger(QStringView(url).mid(prefix.size()));
    }
    return 0;
}

// Scheme, host and port of an http(s) address without a user part; nullopt for anything else.
struct Origin {
    // Scheme and host are stored in lower case by originOf, so the member-wise comparison ignores
    // letter case.
    QString scheme, host;
    int port = -1;
    bool operator==(const Origin&) const = default;
};
std::optional<Origin> originOf(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The extra look for an @ in the authority refuses addresses that carry the separator with an
    // empty user part, which the userInfo test alone would let through.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty() || url.authority(QUrl::FullyEncoded).contains(u'@'))
        return std::nullopt;
    return Origin{scheme, url.host().toLower(), url.port(scheme == u"https" ? 443 : 80)};
}

// The caches folder, or a folder in it, created when missing (without intermediate folders;
// a failure shows later, when the file is used).
QString ensureFolder(const QString& path)
{
    // The result is ignored on purpose: mkdir also reports failure when the folder already exists,
    // which is the normal case after the first call.
    QDir().mkdir(path);
    return path;
}

} // namespace

QUrl LuvoTools::appStoreUrl(AppStorePage page)
{
    const int id = int(Settings::integer(QStringLiteral("app_store_id")));
    QString path;
    switch (page) {
    case AppStorePage::SoftwareUpdate:
        path = QStringLiteral("/WebObjects/MZStore.woa/wa/viewSoftwareUpdate?id=%1&mt=8").arg(id);
        break;
    case AppStorePage::Software: path = QStringLiteral("/WebObjects/MZStore.woa/wa/viewSoftware?id=%1").arg(id); break;
    case AppStorePage::UserReviews:
        path = QStringLiteral("/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=%1").arg(id);
        break;
    case AppStorePage::App: path = QStringLiteral("/app/id%1").arg(id); break;
    }
    // The host setting is placed directly between scheme and path, so it must hold neither a
    // scheme nor a trailing slash; each path above brings its own leading slash.
    return QUrl(QStringLiteral("itms-apps://") + Settings::string(QStringLiteral("app_store_host")) + path);
}

int LuvoTools::parseRoomIdFromUrl(const QString& url)
{
    const QString web = linkBase(Settings::webUrl());
    if (web.isEmpty())
        return 0;
    return idAfterPrefix(url, {web + QStringLiteral("/m/?roomid="), web + QStringLiteral("/")});
}

int LuvoTools::parseMatchIdFromUrl(const QString& url)
{
    const QString web = linkBase(Settings::webUrl());
    const QString share = linkBase(Settings::string(QString::fromLatin1(kShareUrlSetting)));
    // An unset address adds no prefix; otherwise the bare path would be compared as if it were a
    // full link. With neither address set the list is empty and the result is 0.
    QStringList prefixes;
    if (!web.isEmpty())
        prefixes << web + QStringLiteral("/m/?matchid=");
    if (!share.isEmpty())
        prefixes << share + QStringLiteral("/m/?matchid=");
    return idAfterPrefix(url, prefixes);
}

bool LuvoTools::isMediaHostUrl(const QString& url)
{
    const std::optional<Origin> origin = originOf(url);
    // This return is also needed for the comparison below: two empty optionals are equal, so an
    // unreadable url would otherwise match an unreadable entry in the host list.
    if (!origin)
        return false;
    const QVariant configured = Settings::value(QString::fromLatin1(kMediaHostsSetting));
    // The setting may be a list or one comma-separated text. Blanks around an entry do no harm
    // because originOf trims them, and each entry must be a full http(s) address, as a bare host
    // name has no scheme and never matches.
    const QStringList hosts = configured.typeId() == QMetaType::QVariantList
                                  ? configured.toStringList()
                                  : configured.toString().split(u',', Qt::SkipEmptyParts);
    return std::any_of(hosts.begin(), hosts.end(), [&](const QString& host) { return originOf(host) == origin; });
}

std::optional<QVariantMap> LuvoTools::parseQueryFromUrl(const QString& url)
{
    // No query gives nullopt, while a query without usable pairs gives an empty map, so callers
    // can tell the two apart.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.hasQuery())
        return std::nullopt;
    // The query is split while still encoded, so an escaped separator such as %26 or %3D stays
    // inside its key or value until that piece is decoded.
    const QString query = parsed.query(QUrl::FullyEncoded);
    QVariantMap entries;
    qsizetype position = 0;
    while (position < query.size()) {
        qsizetype end = position;
        while (end < query.size() && query[end] != u'&' && query[end] != u';')
            ++end;
        const QStringList parts = query.mid(position, end - position).split(u'=');
        // A piece needs exactly one equals sign: "a" and "a=b=c" are both dropped. A repeated key
        // keeps its last value, so "a=1&&b=2;a=3" yields a=3 and b=2.
        if (parts.size() == 2) {
            const QString key = StringAdditions::URLDecodedString(parts[0]);
            const QString value = StringAdditions::URLDecodedString(parts[1]);
            // A pair whose escapes are not UTF-8 is dropped like any other malformed pair.
            if (!key.isNull() && !value.isNull())
                entries.insert(key, value);
        }
        position = end;
        // Skipping a whole run of separators keeps empty pieces out and always moves the position
        // past the one that ended this piece.
        while (position < query.size() && (query[position] == u'&' || query[position] == u';'))
            ++position;
    }
    return entries;
}

QString LuvoTools::fixIOS5NSStringBug(const QString& url)
{
    if (url.startsWith(QLatin1String("http:/")) && !url.startsWith(QLatin1String("http://")))
        return QStringLiteral("http://") + url.mid(6);
    return url;
}

QString LuvoTools::getMp4FilePath()
{
    // The file name is fixed, so all callers share one path and a new file there replaces the
    // previous one.
    return ensureFolder(Sandbox::cachesPath()) + QStringLiteral("/tmp.mp4");
}

QString LuvoTools::getJsonProfilePath()
{
    return ensureFolder(Sandbox::cachesPath()) + QStringLiteral("/config_i_zh_CN.json");
}

QList<std::shared_ptr<CityInfo>> LuvoTools::getCityList()
{
    constexpr qint64 kMaxCityFileBytes = 1024 * 1024;
    // The language names a folder of the package: a plain name only, never a path.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    QString path;
    const QVariantList languages = UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("AppleLanguages"));
    if (!languages.isEmpty()) {
        const QString language = languages.first().toString();
        if (plainName.match(language).hasMatch())
            path = Bundle::pathForResource(language + QStringLiteral(".lproj/city"), QStringLiteral("json"));
    }
    // The general list is used when no language is set, when its name is refused by the pattern,
    // or when the package has no list for it.
    if (path.isNull())
        path = Bundle::pathForResource(QStringLiteral("city"), QStringLiteral("json"));
    QList<std::shared_ptr<CityInfo>> cities;
    QFile file(path);
    // A file that is absent, unreadable or over the limit gives an empty list, as does text that
    // is not a JSON array.
    if (path.isNull() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxCityFileBytes)
        return cities;
    // Ids may be written as numbers or as text, so 12 and "12" both give 12. Anything else becomes
    // 0, which getCityByCityId does not look up.
    const auto number = [](const QJsonValue& value) {
        return value.isDouble() ? value.toInt() : value.toString().toInt();
    };
    for (const QJsonValue& item : QJsonDocument::fromJson(file.read(kMaxCityFileBytes)).array()) {
        const QJsonObject object = item.toObject();
        auto city = std::make_shared<CityInfo>();
        city->cityId = number(object.value(QLatin1String("id")));
        city->parentId = number(object.value(QLatin1String("parent_id")));
        city->name = object.value(QLatin1String("name")).toString();
        cities.append(std::move(city));
    }
    return cities;
}

QString LuvoTools::getCityByCityId(int cityId)
{
    if (cityId > 0) {
        // The list is read and parsed again on each call, so look-ups in a loop should hold on to
        // one getCityList result. With duplicate ids the first entry wins.
        for (const auto& city : getCityList()) {
            if (city->cityId == cityId)
                return city->name;
        }
    }
    // Ids of zero or below and unknown ids both end here, with a log line and a null name.
    LUVO_LOG(QStringLiteral("cityId Error: %1").arg(cityId));
    return {};
}

QString LuvoTools::md5HexDigest(const QString& text)
{
    // The digest covers the UTF-8 bytes, so a digest to compare with must be made from the same
    // encoding.
    return QString::fromLatin1(md5Hex(text.toUtf8()));
}

void LuvoTools::formatJsonStartMonthStartDateEndMonthEndDate(const QString& prefix, int startMonth, int startDate,
                                                             int endMonth, int endDate)
{
    // Both days are taken in the current local year, so 29 February is refused unless this is a
    // leap year.
    const int year = QDateTime::fromMSecsSinceEpoch(Clock::now(), Qt::LocalTime).date().year();
    const QDate startDay(year, startMonth, startDate);
    const QDate endDay(year, endMonth, endDate);
    if (!startDay.isValid() || !endDay.isValid()) {
        LUVO_LOG(QStringLiteral("no such day this year"));
        return;
    }
    const qint64 start = QDateTime(startDay, QTime(0, 0, 0), Qt::LocalTime).toSecsSinceEpoch();
    // The end is the last second of its day, so the closing day counts in full; the same start and
    // end day spans 23:59:59.
    const qint64 end = QDateTime(endDay, QTime(23, 59, 59), Qt::LocalTime).toSecsSinceEpoch();
    const QString pictures = linkBase(Settings::webUrl()) + QStringLiteral("/Share/mobile/guide/ios/") + prefix;
    QJsonObject config;
    config.insert(QStringLiteral("jy_splash_url_3.5"), pictures + QStringLiteral("35.jpg"));
    config.insert(QStringLiteral("jy_splash_url_4.0"), pictures + QStringLiteral("40.jpg"));
    // Milliseconds: whole seconds followed by "000".
    config.insert(QStringLiteral("jy_splash_start"), start * 1000);
    config.insert(QStringLiteral("jy_splash_end"), end * 1000);
    // The configuration is only logged; nothing is stored or returned.
    LUVO_LOG(QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Indented)));
}
