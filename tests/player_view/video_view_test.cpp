// A published stream played through the player handles on the Qt platform: the pictures reach
// the video view on the main thread, and the view shows them.
#include "native/src/engine/mengineobjects.h"
#include "platform/media/media_platform.h"
#include "platform/media/video_view.h"
#include "tests/support/luvo_test.h"
#include "tests/support/rtmp_server.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QThread>

#include <atomic>

namespace {

using namespace std::chrono_literals;

TEST(VideoView, PicturesOfAPlayedStreamArriveOnTheMainThread)
{
    luvotest::ScopedRtmpServer server;
    ASSERT_TRUE(server.ok()) << server.errorLog();
    luvotest::StreamPublisher publisher;
    const std::string url = server.url("live", "view");
    ASSERT_TRUE(publisher.start(luvotest::StreamPublisher::testPattern(4.0), url));

    // No sound hardware is assumed: the device is the silent stand-in.
    QtMediaPlatform platform([] { return new CPacedAudioDevice; });
    installMediaEngine(&platform);
    VideoView view;
    view.resize(320, 240);
    view.show();
    std::atomic<bool> offMain{false};
    QObject::connect(&view, &VideoView::imageChanged, [&] { offMain = offMain || !Dispatch::isMainThread(); });

    MEngineHandle* handle = MPlayerCreate(nullptr);
    ASSERT_NE(handle, nullptr);
    MPlayerOpenParams params{};
    params.view = &view;
    params.right = 320;
    params.bottom = 240;
    qsnprintf(params.url, sizeof params.url, "%s", url.c_str());
    ASSERT_EQ(MPlayerOpen(handle, &params), 0);
    ASSERT_EQ(MPlayerStart(handle), 0);
    EXPECT_TRUE(runUntil([&] { return view.picturesShown() >= 25; }, 15000)) << view.picturesShown();
    EXPECT_FALSE(offMain.load());

    const QImage shown = view.image();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(320, 240));
    // The test pattern's colour bars: far from a black or flat picture.
    EXPECT_NE(shown.pixel(40, 40), shown.pixel(280, 40));
    const QString dir = QString::fromUtf8(qgetenv("LUVO_SOURCE_DIR")) + "/build/screenshots/player";
    QDir().mkpath(dir);
    EXPECT_TRUE(view.grab().save(dir + "/video_view.png"));

    EXPECT_EQ(MPlayerStop(handle), 0);
    EXPECT_EQ(MPlayerDestroy(handle), 0);
    // Pictures posted before the stop reach a view that is still there; none after it is gone.
    drainMainQueue();
    MEngineSetFactory(nullptr);
}

} // namespace
