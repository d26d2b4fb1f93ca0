// The download cache: conditional requests on every call, the copy kept when the server says
// it is current, the fallback to the copy when the server cannot be reached, and file names
// that owe nothing to the URL's text.
#include "tests/support/devserver_fixture.h"
#include "tests/support/luvo_test.h"

#include "devserver/areas/extra_handlers_http.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/DownloadCache.h"
#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpSyncRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

using namespace luvo::devserver;

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class DownloadCacheTest : public DevServerTest {
protected:
    void SetUp() override
    {
        DevServerTest::SetUp();
        file.set("patch v1", "\"v1\"", "Sat, 12 Dec 2026 08:00:00 GMT");
        devServer().handlePath("/res/patch.zip", file.handler());
        url = devServer().httpUrl("/res/patch.zip").toString() + "?user=../../etc/passwd";
    }

    ConditionalFile file;
    QString url;
};

TEST_F(DownloadCacheTest, UnchangedResourceKeepsItsPathWithoutABody)
{
    const QString first = HttpSyncRequest::downloadToCacheWithUrl(url);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(contentsOf(first), "patch v1");

    const QString second = HttpSyncRequest::downloadToCacheWithUrl(url);
    EXPECT_EQ(second, first);
    EXPECT_EQ(file.bodiesSent(), 1);
    const QList<Request> requests = devServer().requestsForPath("/res/patch.zip");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].hasHeader("If-None-Match"));
    EXPECT_EQ(requests[1].header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(requests[1].header("If-Modified-Since"), "Sat, 12 Dec 2026 08:00:00 GMT");
    EXPECT_EQ(requests[1].status, 304);

    // A changed resource replaces the copy at the same place.
    file.set("patch v2", "\"v2\"", "Sat, 12 Dec 2026 09:00:00 GMT");
    EXPECT_EQ(HttpSyncRequest::downloadToCacheWithUrl(url), first);
    EXPECT_EQ(contentsOf(first), "patch v2");
}

TEST_F(DownloadCacheTest, FileNamesAreHashesOfTheUrl)
{
    const QString path = HttpSyncRequest::downloadToCacheWithUrl(url);
    ASSERT_FALSE(path.isNull());
    const QDir folder = QFileInfo(path).dir();
    EXPECT_EQ(folder.absolutePath(), QDir(Sandbox::cachesPath() + "/DownloadCache").absolutePath());
    const QRegularExpression hashName("^[0-9a-f]{64}\\.(data|meta)$");
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(hashName.match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(QDir(Sandbox::cachesPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"DownloadCache"});
}

TEST_F(DownloadCacheTest, ErrorStatusKeepsTheGoodCopy)
{
    const QString path = HttpSyncRequest::downloadToCacheWithUrl(url);
    devServer().queuePathReply("/res/patch.zip", Reply::raw("<html>oops</html>", "text/html", 500));
    EXPECT_EQ(HttpSyncRequest::downloadToCacheWithUrl(url), path);
    EXPECT_EQ(contentsOf(path), "patch v1");
    // Nothing cached yet and an error status: no copy to give.
    devServer().queuePathReply("/res/other", Reply::raw("missing", "text/plain", 404));
    EXPECT_TRUE(HttpSyncRequest::downloadToCacheWithUrl(devServer().httpUrl("/res/other").toString()).isNull());
}

TEST_F(DownloadCacheTest, ServerDownGivesTheCachedCopy)
{
    const QString path = HttpSyncRequest::downloadToCacheWithUrl(url);
    ASSERT_FALSE(path.isNull());
    const QString neverFetched = devServer().httpUrl("/res/never").toString();
    devServer().stop();
    EXPECT_EQ(HttpSyncRequest::downloadToCacheWithUrl(url), path);
    EXPECT_EQ(contentsOf(path), "patch v1");
    EXPECT_TRUE(HttpSyncRequest::downloadToCacheWithUrl(neverFetched).isNull());
}

TEST_F(DownloadCacheTest, CopyAndValidatorsSurviveARestart)
{
    const QString folder = Sandbox::cachesPath() + "/DownloadCache";
    const QString path = DownloadCache(folder).download(url);
    ASSERT_FALSE(path.isNull());
    // A new process knows nothing but the folder: the copy and its validators come from disk.
    const DownloadCache afterRestart(folder);
    EXPECT_EQ(afterRestart.pathForUrl(url), path);
    EXPECT_EQ(afterRestart.download(url), path);
    EXPECT_EQ(devServer().requestsForPath("/res/patch.zip").last().status, 304);
    EXPECT_EQ(file.bodiesSent(), 1);
}

// A small cache: copies used least recently go once the folder passes its total (a current copy's
// check counts as a use), and a reply past the file limit is not kept at all.
TEST_F(DownloadCacheTest, TotalLimitDropsTheLeastRecentlyUsedCopiesAndFileLimitRefuses)
{
    const QString folder = Sandbox::cachesPath() + "/Small";
    const DownloadCache cache(folder, 2500, 1200);
    QMap<QString, QString> urls;
    for (const char* name : {"b", "c", "d", "big"}) {
        const QString path = QStringLiteral("/res/%1").arg(name);
        const QByteArray body(QLatin1String(name) == "big" ? 1300 : 1000, name[0]);
        devServer().handlePath(path, [body](const Request&) { return Reply::raw(body, "application/octet-stream"); });
        urls[name] = devServer().httpUrl(path).toString();
    }
    ASSERT_FALSE(cache.download(url).isNull());
    for (const char* name : {"b", "c"})
        ASSERT_FALSE(cache.download(urls[name]).isNull()) << name;
    EXPECT_EQ(cache.download(url), cache.pathForUrl(url)); // current: used again
    EXPECT_EQ(devServer().requestsForPath("/res/patch.zip").last().status, 304);
    ASSERT_FALSE(cache.download(urls["d"]).isNull());

    EXPECT_FALSE(QFileInfo::exists(cache.pathForUrl(urls["b"])));
    for (const QString& kept : {url, urls["c"], urls["d"]})
        EXPECT_TRUE(QFileInfo::exists(cache.pathForUrl(kept))) << kept.toStdString();
    qint64 total = 0;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files))
        total += entry.size();
    EXPECT_LE(total, 2500);
    EXPECT_EQ(QDir(folder).entryList({"*.meta"}, QDir::Files).size(), 3); // b's validators went with it

    EXPECT_TRUE(cache.download(urls["big"]).isNull());
    EXPECT_FALSE(QFileInfo::exists(cache.pathForUrl(urls["big"])));
}
