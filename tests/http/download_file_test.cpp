// Streamed downloads into a file against the devserver: byte progress, the size cap (announced or
// not), a server that goes quiet mid-body, error statuses, and the file left as it was whenever a
// download fails.
#include "tests/support/devserver_fixture.h"

#include "Luvo/LuvoRequesHTTPMoble/Transport/HttpExchange.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>

using namespace luvo::devserver;
using namespace std::chrono_literals;

namespace {

// Each case registers handlers on the devserver, fills an HttpDownloadRequest and runs
// performHttpDownload, then compares the result with what is on disk. The request carries the
// limits, the progress callback and the cancel flag; the callback reports back into the test while
// the download is running. The target path and its ".part" neighbour are both checked, because a
// failed download must leave neither a changed target nor a leftover part. Bodies come from a
// fixed pattern, so lost or misplaced blocks show up in the comparison.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is (1792 + 1) & 0xff = 1.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// A file that cannot be opened gives "<missing>", which keeps it apart from one that exists but is
// empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class HttpDownloadTest : public DevServerTest {
protected:
    // The folder and what is in it are removed when the test object is destroyed, so cases do not
    // see each other's files.
    QTemporaryDir folder_;
    QString target() const { return folder_.filePath(QStringLiteral("pack.zip")); }
};

TEST_F(HttpDownloadTest, StreamsTheBodyIntoTheFileWithByteProgress)
{
    const QByteArray body = patterned(900 * 1024);
    devServer().handlePath("/zip/7/pack.zip", [body](const Request&) { return Reply::raw(body, "application/zip"); });
    QList<QPair<qint64, qint64>> reports;
    HttpDownloadRequest request;
    request.url = devServer().httpUrl("/zip/7/pack.zip").toString();
    request.filePath = target();
    request.progress = [&](qint64 received, qint64 expected) { reports.append({received, expected}); };

    const HttpDownloadResult result = performHttpDownload(request);

    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.bytes, body.size());
    EXPECT_EQ(readAll(target()), body);
    EXPECT_FALSE(QFile::exists(target() + ".part"));
    ASSERT_GT(reports.size(), 1) << "a body of this size arrives in several blocks";
    // The received count must grow with each report, so repeated or backward reports fail here.
    for (int i = 1; i < reports.size(); ++i)
        EXPECT_GT(reports[i].first, reports[i - 1].first);
    // The last report carries 900 * 1024 = 921600 as both numbers: the whole body received,
    // against the length expected.
    EXPECT_EQ(reports.last(), qMakePair(qint64(body.size()), qint64(body.size())));
}

TEST_F(HttpDownloadTest, FailuresLeaveTheOldFileAndNoPartialOne)
{
    const QByteArray body = patterned(64 * 1024);
    devServer().handlePath("/ok", [body](const Request&) { return Reply::raw(body, "application/zip"); });
    devServer().handlePath("/missing", [](const Request&) { return Reply::raw("nope", "text/plain", 404); });
    devServer().handlePath("/quiet", [body](const Request&) {
        Reply reply = Reply::raw(body, "application/zip");
        reply.stallAfterBytes = 1000;
        return reply;
    });
    devServer().handlePath("/dropped", [](const Request&) { return Reply::dropped(); });

    struct Case {
        const char* name;
        const char* path;
        qint64 maxBytes;
        int status; // of the final reply; 0 for a transport failure
    };
    // The body is 65536 bytes, far under the cap of 1 << 20 = 1048576, so only the row with a cap
    // of 1000 meets the limit. That row expects status 0 as well: a refusal over the length counts
    // as a transport failure.
    const Case cases[] = {
        {"error status", "/missing", 1 << 20, 404},
        {"announced length over the cap", "/ok", 1000, 0},
        {"server quiet mid-body", "/quiet", 1 << 20, 0},
        {"connection dropped", "/dropped", 1 << 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The old file is written afresh for each row, and the enclosing block closes it,
            // which flushes the text to disk before the download starts.
            QFile old(target());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old package");
        }
        HttpDownloadRequest request;
        request.url = devServer().httpUrl(c.path).toString();
        request.filePath = target();
        request.maxBytes = c.maxBytes;
        // The quiet server stops after 1000 bytes and sends no more, so this short limit is what
        // ends that row.
        request.idleTimeoutMs = 300;
        qint64 written = 0;
        request.progress = [&](qint64 received, qint64) { written = received; };

        const HttpDownloadResult result = performHttpDownload(request);

        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(result.status, c.status);
        // Progress stays at 0 if nothing was reported, and no row may report more bytes than its
        // cap.
        EXPECT_LE(written, c.maxBytes);
        EXPECT_EQ(readAll(target()), QByteArray("old package"));
        EXPECT_FALSE(QFile::exists(target() + ".part"));
    }
}

TEST_F(HttpDownloadTest, CancelledBeforeOrDuringEndsWithoutAFile)
{
    devServer().handlePath("/quiet", [](const Request&) {
        Reply reply = Reply::raw(patterned(4096), "application/zip");
        // Stopping at 100 of 4096 bytes means the body cannot be complete before the cancel takes
        // effect.
        reply.stallAfterBytes = 100;
        return reply;
    });
    HttpDownloadRequest request;
    request.url = devServer().httpUrl("/quiet").toString();
    request.filePath = target();
    request.cancelled = std::make_shared<std::atomic_bool>(false);
    // The first progress report sets the flag, so the cancel arrives in the middle of the
    // transfer.
    request.progress = [&](qint64, qint64) { request.cancelled->store(true); };

    const HttpDownloadResult during = performHttpDownload(request);
    EXPECT_FALSE(during.ok);
    // The flag is still set from the first run, so the same request now starts out cancelled.
    const HttpDownloadResult before = performHttpDownload(request);
    EXPECT_EQ(before.error, QStringLiteral("cancelled"));
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_FALSE(QFile::exists(target() + ".part"));
}
