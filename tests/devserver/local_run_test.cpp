// The devserver as `make run` starts it (the executable, its arguments, the settings scripts/run-local
// points the application at): the application's own uploads of a picture and of a voice file end
// in files served back byte for byte.
#include "tests/devserver/http_client.h"

#include "tests/support/luvo_test.h"
#include "tests/support/scoped_env.h"

#include "devserver/areas/upload_handlers.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/CurrentUser.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/LuvoUploadTools.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <list>
#include <optional>

using namespace luvo::devserver;

namespace {

class LocalRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The storage service checks a policy's expiry on its own clock: virtual time starts now.
        Clock::useVirtualTime(QDateTime::currentMSecsSinceEpoch());
        server.start(QStringLiteral(LUVO_DEVSERVER_EXECUTABLE),
                     {"--port", "0", "--demo", "--quiet", "--uploads", sandboxPath() + "/uploads"});
        ASSERT_TRUE(server.waitForStarted(10'000));
        QByteArray line;
        ASSERT_TRUE(runUntil(
            [&] {
                line += server.readAllStandardOutput();
                return line.contains('\n') || server.state() == QProcess::NotRunning;
            },
            10'000))
            << server.readAllStandardError().constData();
        const quint16 port = quint16(line.trimmed().split(' ').value(1).mid(5).toUInt());
        ASSERT_NE(port, 0) << line.constData();
        base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        // As scripts/run-local exports them.
        for (const char* key : {"api_url", "payment_url", "web_url", "media_hosts"})
            settings.emplace_back(QLatin1String(key), base);
        settings.emplace_back(QLatin1String("upload_url"), base + QLatin1String(kStorageUploadPath));
        // The executable gives the seed's accounts tokens of their own: the fan signs in first.
        const QJsonObject fan = signIn(QUrl(base + QLatin1String(kMainEntrancePath)), QStringLiteral("luvofan"),
                                       QStringLiteral("luvo2026"));
        const QString token = fan.value(QLatin1String("token")).toString();
        ASSERT_FALSE(token.isEmpty());
        setCurrentUserProvider([token] { return CurrentUserCredentials{200001, token}; });
    }

    void TearDown() override
    {
        setCurrentUserProvider({});
        settings.clear();
        server.kill();
        server.waitForFinished(10'000);
        Clock::useRealTime();
    }

    QByteArray fetch(const QString& url) const
    {
        const HttpResult result = httpRequest(QUrl(url));
        return result.status == 200 ? result.body : QByteArray();
    }

    QProcess server;
    QString base;
    std::list<ScopedSetting> settings;
};

TEST_F(LocalRunTest, TakesAPictureAndAVoiceFileAndServesThemBack)
{
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter(&image).fillRect(8, 8, 16, 12, Qt::yellow);
    std::optional<QStringList> picture;
    bool failed = false;
    QObject owner;
    LuvoUploadTools::uyUploadPic(
        &owner, image, 0, [&] { failed = true; }, {},
        [&](int pictureId, const QString& picUrl, const QString& thumbUrl) {
            picture = QStringList{QString::number(pictureId), picUrl, thumbUrl};
        },
        [&] { failed = true; });
    ASSERT_TRUE(runUntil([&] { return picture || failed; }, 20'000));
    ASSERT_TRUE(picture) << "the picture upload failed";
    EXPECT_GT((*picture)[0].toInt(), 0);
    // The client joins domain and key as a path; the stored file is at the key under the domain.
    const auto onServer = [&](const QString& joined) {
        const qsizetype at = joined.indexOf(QLatin1String(kStoredFilesPrefix));
        return at < 0 ? QString() : base + joined.sliced(at);
    };
    QByteArray jpeg; // the client sends the picture as JPEG of quality 80
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    EXPECT_EQ(fetch(onServer((*picture)[1])), jpeg);
    EXPECT_EQ(fetch(onServer((*picture)[2])), jpeg); // the thumbnail

    // A voice file: AMR header and half a second of frames.
    QByteArray voice("#!AMR\n");
    for (int frame = 0; frame < 25; ++frame) {
        voice += char(0x3C);
        for (int i = 0; i < 31; ++i)
            voice += char((frame * 31 + i) * 37);
    }
    std::optional<QString> voiceUrl;
    LuvoUploadTools::uyUploadNewsFile(
        &owner, voice, 1, QStringLiteral(".amr"), {},
        [&](const QString& domain, const QString& path) { voiceUrl = domain + path; }, [&] { failed = true; });
    ASSERT_TRUE(runUntil([&] { return voiceUrl || failed; }, 20'000));
    ASSERT_TRUE(voiceUrl) << "the voice upload failed";
    EXPECT_TRUE(voiceUrl->startsWith(base + kStoredFilesPrefix)) << voiceUrl->toStdString();
    EXPECT_EQ(fetch(*voiceUrl), voice);
}

} // namespace
