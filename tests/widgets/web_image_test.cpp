/*
 * Checks how pictures are fetched, decoded and handed to views. Some tests replace the source with
 * a function that maps an address to a local file; others read files directly or fetch from a
 * local development server. Requests return before the picture is there, the work goes on away
 * from the main thread, and answers come back through the main queue. To prove that something did
 * not happen, tests therefore wait for the global queue first and drain the main queue second.
 */
#include "Luvo/Common/LuvoAttentionListCell.h"
#include "Luvo/Common/WebImage.h"
#include "platform/dispatch_download.h"

#include "devserver/devserver.h"
#include "tests/support/devserver_fixture.h"
#include "tests/widgets/widgets_fixture.h"

#include <QBuffer>
#include <QDir>

#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace {

QByteArray png(const QColor& colour, QSize size = {64, 64})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QColor shownColour(const ImagePtr& image)
{
    // The pictures made here have a single colour, so one pixel stands for the whole. No picture
    // gives an invalid colour, which the tests compare with a default QColor.
    return image ? QColor(image->bitmap().pixel(0, 0)) : QColor();
}

class WebImageTest : public WidgetsTest {
protected:
    void TearDown() override
    {
        // The source is set on the class, not on a test, so one left in place would go on serving
        // later tests, also those that fetch from a server.
        WebImage::setSource(nullptr);
        WidgetsTest::TearDown();
    }
    // A file in the sandbox holding `bytes`.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = sandboxPath() + "/" + name;
        QFile out(path);
        // An ASSERT would not compile in a function that returns a value. The file is flushed and
        // closed when `out` goes out of scope, before the caller gets to use the path.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
};

TEST_F(WebImageTest, AReusedRowNeverShowsThePreviousRowsLatePicture)
{
    // The first row's picture is held back until the row has been reused for another user.
    std::promise<void> release;
    // Shared, because the source below captures it by copy and a plain future cannot be copied.
    std::shared_future<void> released = release.get_future().share();
    const QString red = file("red.png", png(Qt::red)), blue = file("blue.png", png(Qt::blue));
    // Atomic because the source runs on worker threads. On the main thread its wait would block
    // the very code that releases it.
    std::atomic<int> fetched{0};
    WebImage::setSource([=, &fetched](const QString& url) {
        if (url == "http://pictures.test/first.png")
            released.wait();
        ++fetched;
        return url.endsWith("first.png") ? red : blue;
    });

    LuvoAttentionListCell* cell = LuvoAttentionListCell::loadFromNib();
    addSubview(root, cell);
    UserInfo first, second;
    first.gender = 1;
    first.portrait_path_128 = "http://pictures.test/first.png";
    second.gender = 2;
    second.portrait_path_128 = "http://pictures.test/second.png";
    cell->settingCellContent(first);
    EXPECT_EQ(cell->headIconButton()->imageForState()->bitmap(), Image::imageNamed("man")->bitmap())
        << "placeholder meanwhile";
    cell->settingCellContent(second);
    EXPECT_EQ(cell->headIconButton()->imageForState()->bitmap(), Image::imageNamed("wommen")->bitmap());
    ASSERT_TRUE(runUntil([&] { return shownColour(cell->headIconButton()->imageForState()) == QColor(Qt::blue); }));

    // The order matters: release the worker, wait for the global queue, then drain the main queue,
    // where the late answer would reach the button.
    release.set_value();
    ASSERT_TRUE(Dispatch::waitForGlobal(5000));
    drainMainQueue();
    // Shows that the held picture was fetched after all; otherwise blue could merely mean that red
    // had not come yet.
    EXPECT_EQ(fetched, 2);
    EXPECT_EQ(shownColour(cell->headIconButton()->imageForState()), QColor(Qt::blue));
}

TEST_F(WebImageTest, ViewsGoneOrCancelledGetNothingAndBadFilesLeaveThePlaceholder)
{
    const QString red = file("red.png", png(Qt::red));
    const QString junk = file("junk.png", "not a picture");
    // A valid picture of 5000 * 4000 = 20 million pixels, refused for its size alone.
    const QString huge = file("huge.png", png(Qt::green, {5000, 4000}));
    WebImage::setSource([=](const QString& url) {
        return url == "red" ? red : url == "junk" ? junk : url == "huge" ? huge : QString();
    });
    const ImagePtr placeholder = Image::imageNamed("man");
    auto* gone = new ImageView(QRectF(0, 0, 45, 45));
    ImageView cancelled, junkView, hugeView, missing, empty;
    WebImage::setImageWithURL(gone, "red", placeholder);
    delete gone;
    WebImage::setImageWithURL(&cancelled, "red", placeholder);
    WebImage::cancelCurrentImageLoad(&cancelled);
    WebImage::setImageWithURL(&junkView, "junk", placeholder);
    WebImage::setImageWithURL(&hugeView, "huge", placeholder);
    WebImage::setImageWithURL(&missing, "nowhere", placeholder);
    WebImage::setImageWithURL(&empty, "", placeholder);
    ASSERT_TRUE(Dispatch::waitForGlobal(10000));
    drainMainQueue();
    // Compares with the very placeholder that was set, not with its pixels.
    for (ImageView* view : {&cancelled, &junkView, &hugeView, &missing, &empty})
        EXPECT_EQ(view->image(), placeholder);
}

// Pictures already downloaded (gift icons, splash, share pictures) are read with the loader's bounds,
// never on the main thread, and answered there only while their owner lives.
TEST_F(WebImageTest, DownloadedFilesAreReadOffTheMainThreadWithinTheirBounds)
{
    const QString red = file("red.png", png(Qt::red));
    // 1200 * 1000 = 1.2 million pixels lies between the two bounds: too many for an icon, few
    // enough for a picture.
    const QString bigIcon = file("big-icon.png", png(Qt::green, {1200, 1000}));
    const QString huge = file("huge.png", png(Qt::green, {5000, 4000}));
    const QString junk = file("junk.png", "not a picture");
    struct Row {
        const char* name;
        QString path;
        qint64 maxPixels;
        QColor shown; // invalid: nothing
    };
    const Row rows[] = {
        {"a picture", red, WebImage::kMaxPixels, Qt::red},
        {"an icon", red, WebImage::kMaxIconPixels, Qt::red},
        {"a picture past the icon bound", bigIcon, WebImage::kMaxIconPixels, {}},
        {"the same as a picture", bigIcon, WebImage::kMaxPixels, Qt::green},
        {"past every bound", huge, WebImage::kMaxPixels, {}},
        {"not a picture", junk, WebImage::kMaxPixels, {}},
        {"no file", sandboxPath() + "/none.png", WebImage::kMaxPixels, {}},
        {"no path", QString(), WebImage::kMaxPixels, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QObject owner;
        // Tells "no answer yet" from "answered without a picture". Unreadable files and empty
        // paths are answered too, with null, and the wait below relies on that.
        std::optional<ImagePtr> answer;
        WebImage::imageWithContentsOfFileAsync(
            &owner, row.path, [&](const ImagePtr& image) { answer = image; }, row.maxPixels);
        EXPECT_FALSE(answer.has_value()) << "read on the caller's thread";
        ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(shownColour(*answer), row.shown);
    }
    // An owner gone first hears nothing.
    bool heard = false;
    auto* gone = new QObject;
    WebImage::imageWithContentsOfFileAsync(gone, red, [&](const ImagePtr&) { heard = true; });
    delete gone;
    ASSERT_TRUE(Dispatch::waitForGlobal(5000));
    drainMainQueue();
    EXPECT_FALSE(heard);
}

TEST_F(WebImageTest, PicturesComeThroughTheDownloadCache)
{
    ScopedDevServer server;
    server->handlePath("/portraits/7.png", [](const luvo::devserver::Request&) {
        return luvo::devserver::Reply::raw(png(QColor(96, 184, 234)), "image/png");
    });
    const QString url = server->httpUrl("/portraits/7.png").toString();
    ImageView view(QRectF(0, 0, 45, 45));
    Button button(QRectF(0, 0, 45, 45));
    WebImage::setImageWithURL(&view, url, Image::imageNamed("man"));
    // No placeholder is given here, so the highlighted picture stays null until the download ends.
    WebImage::setImageWithURL(&button, url, {}, ControlStateHighlighted);
    EXPECT_EQ(button.imageForState(ControlStateHighlighted), nullptr);
    ASSERT_TRUE(runUntil([&] {
        return shownColour(view.image()) == QColor(96, 184, 234) &&
               shownColour(button.imageForState(ControlStateHighlighted)) == QColor(96, 184, 234);
    }));
    EXPECT_EQ(view.image()->size(), QSizeF(64, 64));
    EXPECT_EQ(QDir(Sandbox::cachesPath() + "/DownloadCache").entryList(QDir::Files).size() >= 1, true);
}

// A picture host that sends a few bytes and then nothing holds each transfer until its time-out.
// Eighty such pictures from each of a few such hosts hold neither the global queue's workers
// (decoding, sound, files wait there) nor the pictures of other hosts.
TEST_F(WebImageTest, SlowHostsHoldUpNeitherOtherWorkNorOtherHosts)
{
    constexpr int kPictures = 80;
    for (const int hosts : {1, 3}) {
        SCOPED_TRACE(testing::Message() << hosts << " slow hosts");
        std::vector<std::unique_ptr<ScopedDevServer>> slow;
        for (int h = 0; h < hosts; ++h) {
            slow.push_back(std::make_unique<ScopedDevServer>());
            for (int i = 0; i < kPictures; ++i) {
                (*slow.back())->handlePath(QStringLiteral("/slow/%1.png").arg(i), [](const luvo::devserver::Request&) {
                    luvo::devserver::Reply reply = luvo::devserver::Reply::raw(png(Qt::red), "image/png");
                    // Sixteen bytes are too few for any PNG, so the transfer starts and then hangs
                    // without failing.
                    reply.stallAfterBytes = 16;
                    return reply;
                });
            }
        }
        ScopedDevServer fast;
        fast->handlePath(QStringLiteral("/portrait.png"), [](const luvo::devserver::Request&) {
            return luvo::devserver::Reply::raw(png(Qt::blue), "image/png");
        });
        QObject owner;
        int slowAnswers = 0;
        for (const auto& server : slow) {
            for (int i = 0; i < kPictures; ++i) {
                // Counts answers with or without a picture, so failed transfers are counted at the
                // end of the round too.
                WebImage::imageWithURLAsync(&owner,
                                            (*server)->httpUrl(QStringLiteral("/slow/%1.png").arg(i)).toString(), {},
                                            ImageLoader::kPictureLimits, [&](const ImagePtr&) { ++slowAnswers; });
            }
        }
        const auto slowAsked = [&] {
            qsizetype asked = 0;
            for (const auto& server : slow)
                asked += (*server)->requests().size();
            return asked;
        };
        // Makes sure slow requests are under way before the two probes start. The count is a
        // total, so one slow host may account for all of it.
        ASSERT_TRUE(runUntil([&] { return slowAsked() >= hosts; }));
        std::atomic<bool> ran{false};
        // First probe: a plain job, which could not run if stalled transfers held all the workers.
        // The portrait from the fast host is the second.
        Dispatch::global([&ran] { ran = true; });
        ImagePtr portrait;
        WebImage::imageWithURLAsync(&owner, fast->httpUrl(QStringLiteral("/portrait.png")).toString(), {},
                                    ImageLoader::kPictureLimits, [&](const ImagePtr& image) { portrait = image; });
        ASSERT_TRUE(runUntil([&] { return ran && portrait; }))
            << "ran " << ran << " portrait " << bool(portrait) << " slow " << slowAsked() << " fast "
            << fast->requests().size();
        EXPECT_EQ(shownColour(portrait), QColor(Qt::blue));
        EXPECT_EQ(slowAnswers, 0) << "the global work waited for slow transfers to end";
        // Of the 80 pictures wanted from a slow host, those beyond the limit are still waiting on
        // this side and have not reached the server.
        for (const auto& server : slow)
            EXPECT_LE((*server)->requests().size(), kDownloadsPerHost);
        // The slow hosts go away: their transfers fail and their pictures are not shown.
        for (const auto& server : slow)
            (*server)->stop();
        // The callbacks write to slowAnswers by reference, so the round must not end before they
        // have come: 80 answers for one host, 240 for three, including pictures whose transfer had
        // not started.
        ASSERT_TRUE(Dispatch::waitForGlobal(30'000));
        drainMainQueue();
        EXPECT_EQ(slowAnswers, kPictures * hosts);
    }
}

} // namespace
