// The remote configuration's splash picture: the period, the cache named by the address's hash,
// the screen size, and what the splash screen shows.
#include "Luvo/App/LuvoSplashConfig.h"
#include "Luvo/App/LuvoSplashViewController.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/idle_wait.h"

#include "platform/uikit/image_view.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr qint64 kDay = 24 * 3600 * 1000LL;

QString hashedName(const QString& url, const QString& suffix = QStringLiteral(".png"))
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex()) + suffix;
}

} // namespace

class SplashTest : public ShellTest {
protected:
    QString url4() const { return server().httpUrl(QLatin1String(luvo::devserver::kSplashPicturePath)).toString(); }
    QString url35() const { return server().httpUrl(QLatin1String(luvo::devserver::kSplashPicture35Path)).toString(); }
    QString cachedPicture(const QString& url) const
    {
        return QDir(LuvoSplashConfig::splashFolder()).filePath(hashedName(url));
    }

    // Writes the cached configuration with a period relative to now.
    QString writeConfig(qint64 startFromNow, qint64 endFromNow)
    {
        const QJsonObject config{{"jy_splash_start", double(now() + startFromNow)},
                                 {"jy_splash_end", double(now() + endFromNow)},
                                 {"jy_splash_url_4.0", url4()},
                                 {"jy_splash_url_3.5", url35()},
                                 {"other", "ignored"}};
        const QString path = QDir(Sandbox::cachesPath()).filePath(QStringLiteral("config_i_zh_CN.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(config).toJson());
        return path;
    }
    void cache(const QString& url)
    {
        QDir().mkpath(LuvoSplashConfig::splashFolder());
        QFile::copy(luvo::devserver::DevServerOptions::defaultSeedDir() + QStringLiteral("/splash.png"),
                    cachedPicture(url));
    }
};

TEST_F(SplashTest, PeriodAndCacheDecideThePicture)
{
    const struct {
        const char* what;
        qint64 start, end;
        bool cached;
        bool shows;
        bool downloads;
        bool folderKept;
    } cases[] = {
        {"starts in a second", 1000, 30 * kDay, true, false, false, true},
        {"in the period, cached", -kDay, 30 * kDay, true, true, false, true},
        {"in the period, not cached yet", -kDay, 30 * kDay, false, false, true, true},
        {"ends exactly now", -kDay, 0, true, true, false, true},
        {"ended", -30 * kDay, -1000, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(LuvoSplashConfig::splashFolder()).removeRecursively();
        const int downloadsBefore = shell.splashPictureDownloads();
        const QString config = writeConfig(c.start, c.end);
        if (c.cached)
            cache(url4());
        const QString shown = LuvoSplashConfig::JsonParser(config, true);
        EXPECT_EQ(shown, c.shows ? cachedPicture(url4()) : QString());
        EXPECT_EQ(QFileInfo::exists(LuvoSplashConfig::splashFolder()), c.folderKept);
        if (c.downloads) {
            // Fetched for the next launch, under the hash of its address.
            ASSERT_TRUE(runUntil([&] { return QFileInfo::exists(cachedPicture(url4())); }));
            EXPECT_EQ(LuvoSplashConfig::JsonParser(config, true), cachedPicture(url4()));
        }
        settle();
        EXPECT_EQ(shell.splashPictureDownloads() - downloadsBefore, c.downloads ? 1 : 0);
    }
}

TEST_F(SplashTest, ScreenSizeChoosesTheAddress)
{
    const QString config = writeConfig(-kDay, kDay);
    cache(url4());
    cache(url35());
    EXPECT_EQ(LuvoSplashConfig::JsonParser(config, true), cachedPicture(url4()));
    EXPECT_EQ(LuvoSplashConfig::JsonParser(config, false), cachedPicture(url35()));
    EXPECT_NE(cachedPicture(url4()), cachedPicture(url35()));
}

TEST_F(SplashTest, NoUsableConfigurationShowsThePackageAnimation)
{
    const QString missing = QDir(Sandbox::cachesPath()).filePath(QStringLiteral("config_i_zh_CN.json"));
    EXPECT_TRUE(LuvoSplashConfig::JsonParser(QString()).isNull());
    EXPECT_TRUE(LuvoSplashConfig::JsonParser(missing).isNull());
    for (const QByteArray& text : {QByteArray("not json"), QByteArray("[1,2]"), QByteArray("{\"jy_splash_end\": 1}")}) {
        QFile file(missing);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
        file.close();
        EXPECT_TRUE(LuvoSplashConfig::JsonParser(missing).isNull()) << text.toStdString();
    }
}

TEST_F(SplashTest, SplashScreenShowsThePictureOrPlaysTheAnimationOnce)
{
    const QString config = writeConfig(-kDay, kDay);
    cache(url4());

    launch();
    auto* splash = qobject_cast<LuvoSplashViewController*>(rootViewController(keyWindow()));
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->strImgLocal(), cachedPicture(url4()));
    // The picture is read on the global queue and lands on the main queue.
    ASSERT_TRUE(runUntil([&] { return splash->imageView()->image() != nullptr; }));
    EXPECT_EQ(splash->imageView()->image()->size(), QSizeF(320, 568));
    screenshot(QStringLiteral("splash_picture"));

    // The launch fetches the configuration for the next one on the global queue: it has come back
    // (a busy machine may hold it past the picture) before the configuration goes.
    ASSERT_TRUE(runUntilIdle(20'000));
    QFile::remove(config);
    launch();
    splash = qobject_cast<LuvoSplashViewController*>(rootViewController(keyWindow()));
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->strImgLocal().isNull());
    EXPECT_EQ(viewFrame(splash->imageView()).height(), 568);
    EXPECT_TRUE(splash->imageView()->isAnimating());
    EXPECT_EQ(splash->imageView()->animationRepeatCount(), 1);
    screenshot(QStringLiteral("splash_animation_start"));
    advance(splash->imageView()->animationDuration());
    EXPECT_FALSE(splash->imageView()->isAnimating());
    screenshot(QStringLiteral("splash_animation_end"));
}
