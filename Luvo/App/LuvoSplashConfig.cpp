// The remote configuration's splash picture: which one shows now, and its cache.
#include "Luvo/App/LuvoSplashConfig.h"

#include "Luvo/CommonTools/LuvoTools.h"
#include "Luvo/LuvoRequesHTTPMoble/JSON/JSONMapping.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/sandbox.h"
#include "platform/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

// A configuration larger than this is not a splash configuration.
constexpr qint64 kMaxConfigurationBytes = 256 * 1024;
constexpr qint64 kMaxSplashPictureBytes = 8 * 1024 * 1024;

// The cached picture's name: the SHA-256 of the whole address, so no text of the address reaches
// the file system, with the address's extension when it is a plain short one.
QString splashFileName(const QString& url)
{
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QString suffix = QFileInfo(QUrl(url).path()).suffix();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    return plain.match(suffix).hasMatch() ? name + QLatin1Char('.') + suffix.toLower() : name;
}

void downloadSplashPicture(const QString& url, const QString& file)
{
    Dispatch::global([url, file] {
        HttpExchangeRequest request;
        request.url = url;
        request.maxReplyBytes = kMaxSplashPictureBytes;
        const HttpExchangeResult result = performHttpExchange(request);
        if (result.transportOk && result.status == 200 && !result.body.isEmpty())
            writeFileAtomically(file, result.body);
    });
}

} // namespace

QString LuvoSplashConfig::splashFolder()
{
    return QDir(Sandbox::cachesPath()).filePath(QStringLiteral("splash"));
}

QString LuvoSplashConfig::assetUrl()
{
    const QString asset = Settings::string(QStringLiteral("asset_url"));
    return asset.isEmpty() ? Settings::webUrl() : asset;
}

QString LuvoSplashConfig::jsonProfileUrl()
{
    return hostUrl(assetUrl(), "/share/mobile/config/config_i_zh_CN.json");
}

QString LuvoSplashConfig::JsonParser(const QString& path)
{
    return JsonParser(path, LuvoTools::isInch4());
}

QString LuvoSplashConfig::JsonParser(const QString& path, bool inch4)
{
    if (path.isNull())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxConfigurationBytes)
        return {};
    const QVariant json = JSONValue(QString::fromUtf8(file.readAll()));
    if (json.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap config = json.toMap();

    const double start = jsonDouble(config.value(QStringLiteral("jy_splash_start")));
    const double end = jsonDouble(config.value(QStringLiteral("jy_splash_end")));
    const double now = double(Clock::now()) / 1000.0;
    const QVariant urlValue =
        config.value(inch4 ? QStringLiteral("jy_splash_url_4.0") : QStringLiteral("jy_splash_url_3.5"));

    QDir dir(splashFolder());
    if (!dir.exists())
        QDir().mkdir(dir.path());
    if (now > end / 1000) {
        dir.removeRecursively();
        return {};
    }
    // Without an address for this screen there is nothing to look for.
    if (urlValue.typeId() != QMetaType::QString || urlValue.toString().isEmpty())
        return {};
    const QString url = urlValue.toString();
    const QString picture = dir.filePath(splashFileName(url));
    if (QFileInfo::exists(picture))
        return start / 1000 <= now ? picture : QString();
    downloadSplashPicture(url, picture);
    return {};
}
