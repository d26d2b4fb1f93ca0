// The bounded picture loader: header limits before any decoding (a GIF's logical screen, a PNG's
// declared size, an animation's frames times their size), scaling to the size shown, the memory
// cache by key and size, shared decodes, and a GIF view that waits while it is off the screen.
#include "platform/uikit/image_loader.h"
#include "platform/uikit/image_view.h"
#include "tests/support/hostile_pictures.h"
#include "tests/uikit/uikit_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

namespace {

// 2 x 2 pixels, two frames: red for 0.2 s, then blue for 0.3 s, looping (95 bytes).
const QByteArray kTwoFrameGif =
    QByteArray::fromHex("47494638396102000200f10000ff00000000ff00000000000021ff0b4e45545343415045322e300301000000"
                        "21f90400140000002c0000000002000200000204044110050021f904001e0000002c00000000020002000002"
                        "040cc33005003b");

// The same two tiny frames drawn on a logical screen of `side` x `side`: every decoder of GIFs
// paints each frame on the whole screen, so 95 bytes cost side * side * 4 bytes a frame.
QByteArray gifOnScreen(int side)
{
    QByteArray gif = kTwoFrameGif;
    gif[6] = char(side & 0xff);
    gif[7] = char(side >> 8);
    gif[8] = char(side & 0xff);
    gif[9] = char(side >> 8);
    return gif;
}

using HostilePictures::pngBomb;

QByteArray png(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = sandboxPath() + "/" + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

class ImageLoaderTest : public UIKitTest {
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        ImageLoader::clearCache();
        ImageLoader::setCacheLimit(ImageLoader::kDefaultCacheBytes);
    }
    void TearDown() override
    {
        ImageLoader::clearCache();
        ImageLoader::setCacheLimit(ImageLoader::kDefaultCacheBytes);
        UIKitTest::TearDown();
    }
};

TEST_F(ImageLoaderTest, HeadersPastTheLimitsAreRefusedBeforeAnyPixelIsDecoded)
{
    const struct {
        const char* name;
        QByteArray bytes;
        ImageLoader::Limits limits;
        bool still; // decodeData gives a picture
        int frames; // decodeAnimationData's frames (0: refused)
    } rows[] = {
        {"a small GIF", kTwoFrameGif, ImageLoader::kStickerLimits, true, 2},
        {"95 bytes on a 5600 x 5600 screen", gifOnScreen(5600), ImageLoader::kPictureLimits, false, 0},
        {"95 bytes on a 65535 x 65535 screen", gifOnScreen(65535), ImageLoader::kPictureLimits, false, 0},
        {"a 1000 x 1000 screen, sticker limits", gifOnScreen(1000), ImageLoader::kStickerLimits, false, 0},
        {"two frames of 100 x 100 where one is paid for", gifOnScreen(100),
         [] {
             ImageLoader::Limits one = ImageLoader::kPictureLimits;
             one.maxAnimationPixels = 100 * 100;
             return one;
         }(),
         true, 1},
        {"a PNG declaring 6000 x 6000", pngBomb(6000), ImageLoader::kPictureLimits, false, 0},
        {"a PNG of 2000 x 2000, icon limits", pngBomb(2000), ImageLoader::kIconLimits, false, 0},
        {"a PNG of 500 x 500, icon limits", pngBomb(500), ImageLoader::kIconLimits, true, 1},
        {"not a picture", QByteArray("GIF8 but nothing"), ImageLoader::kPictureLimits, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const quint64 before = ImageLoader::decodeCount();
        const ImagePtr still = ImageLoader::decodeData(row.bytes, {}, row.limits);
        EXPECT_EQ(still != nullptr, row.still);
        const ImageAnimationPtr animation = ImageLoader::decodeAnimationData(row.bytes, {}, row.limits);
        EXPECT_EQ(animation ? int(animation->frames.size()) : 0, row.frames);
        if (!row.still && row.frames == 0) {
            EXPECT_EQ(ImageLoader::decodeCount(), before) << "refused by its header alone";
        }
    }
    // The size a header declares is the screen a GIF is drawn on, not its frames' size.
    EXPECT_EQ(ImageLoader::sizeOfFile(writeFile("bomb.gif", gifOnScreen(5600))), QSize(5600, 5600));
    EXPECT_EQ(ImageLoader::sizeOfFile(writeFile("small.gif", kTwoFrameGif)), QSize(2, 2));
}

TEST_F(ImageLoaderTest, PicturesAreDecodedAtTheSizeShownKeepingTheirProportions)
{
    const QString path = writeFile("photo.png", png(400, 300));
    const struct {
        QSize fit;
        QSize expected;
    } rows[] = {
        {{100, 100}, {100, 75}},
        {{1000, 1000}, {400, 300}}, // never enlarged
        {{}, {400, 300}},           // no bound: its own size
        {{40, 90}, {40, 30}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fit.width());
        const ImagePtr image = ImageLoader::decodeFile(path, row.fit);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->bitmap().size(), row.expected);
    }
    EXPECT_EQ(ImageLoader::pixelsForPoints({50, 50.2}), QSize(100, 101));
    const ImageAnimationPtr frames = ImageLoader::decodeAnimationData(gifOnScreen(300), QSize(60, 60));
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->frames.front()->bitmap().size(), QSize(60, 60));
    EXPECT_EQ(frames->delaysMs, (std::vector<qint64>{200, 300}));
}

TEST_F(ImageLoaderTest, OneDecodePerKeyAndSizeKeptWithinTheCachesBytes)
{
    const QString path = writeFile("photo.png", png(400, 300));
    QObject owner;
    const quint64 before = ImageLoader::decodeCount();
    std::vector<ImagePtr> landed;
    // Twelve rows asking at once share one decode.
    for (int i = 0; i < 12; ++i)
        ImageLoader::imageWithContentsOfFileAsync(&owner, path, {200, 200}, ImageLoader::kPictureLimits,
                                                  [&landed](const ImagePtr& image) { landed.push_back(image); });
    EXPECT_TRUE(landed.empty()) << "decoded off the main thread";
    ASSERT_TRUE(runUntil([&] { return landed.size() == 12; }));
    EXPECT_EQ(ImageLoader::decodeCount() - before, 1u);
    EXPECT_EQ(landed.front()->bitmap().size(), QSize(200, 150));
    // Shown again: from the cache, in the call when asked so.
    ImagePtr again;
    ImageLoader::imageWithContentsOfFileAsync(&owner, path, {200, 200}, ImageLoader::kPictureLimits,
                                              [&again](const ImagePtr& image) { again = image; });
    EXPECT_EQ(again, nullptr) << "answers come on the next turn";
    ASSERT_TRUE(runUntil([&] { return again != nullptr; }));
    EXPECT_EQ(again, landed.front());
    ImageLoader::Request request = ImageLoader::fileRequest(path, {200, 200}, ImageLoader::kPictureLimits);
    request.cachedInTheCall = true;
    ImagePtr atOnce;
    ImageLoader::loadImage(&owner, request, [&atOnce](const ImagePtr& image) { atOnce = image; });
    EXPECT_EQ(atOnce, landed.front());
    EXPECT_EQ(ImageLoader::decodeCount() - before, 1u);
    EXPECT_EQ(ImageLoader::cacheCost(), 200 * 150 * 4);
    // Another size is another picture; the cache keeps within its bytes, the oldest going first.
    ImageLoader::setCacheLimit(200 * 150 * 4 + 100 * 75 * 4);
    for (const QSize fit : {QSize(100, 100), QSize(40, 40)}) {
        ImagePtr other;
        ImageLoader::imageWithContentsOfFileAsync(&owner, path, fit, ImageLoader::kPictureLimits,
                                                  [&other](const ImagePtr& image) { other = image; });
        ASSERT_TRUE(runUntil([&] { return other != nullptr; }));
    }
    EXPECT_LE(ImageLoader::cacheCost(), 200 * 150 * 4 + 100 * 75 * 4);
    EXPECT_EQ(ImageLoader::cacheCost(), 100 * 75 * 4 + 40 * 30 * 4);
    EXPECT_EQ(ImageLoader::decodeCount() - before, 3u);
    // A file replaced in place is decoded again.
    writeFile("photo.png", png(300, 300));
    ImagePtr replaced;
    ImageLoader::imageWithContentsOfFileAsync(&owner, path, {40, 40}, ImageLoader::kPictureLimits,
                                              [&replaced](const ImagePtr& image) { replaced = image; });
    ASSERT_TRUE(runUntil([&] { return replaced != nullptr; }));
    EXPECT_EQ(replaced->bitmap().size(), QSize(40, 40));
}

TEST_F(ImageLoaderTest, AGifViewWaitsOnItsFrameWhileStoppedAndGoesOnWhenStarted)
{
    ImageView view(QRectF(0, 0, 4, 4), window);
    view.show();
    ASSERT_TRUE(view.setGifAnimation(ImageLoader::decodeAnimationData(kTwoFrameGif)));
    EXPECT_TRUE(view.isAnimating());
    const QRgb red = view.currentImage()->bitmap().pixel(0, 0);
    advance(150);
    view.stopAnimating();
    EXPECT_FALSE(view.isAnimating());
    advance(1000);
    EXPECT_EQ(view.currentImage()->bitmap().pixel(0, 0), red) << "off the screen it waits";
    view.startAnimating();
    advance(100); // 0.25 s into the cycle: the second frame
    EXPECT_NE(view.currentImage()->bitmap().pixel(0, 0), red);
    // A GIF that lands while the view is stopped waits on its first frame.
    view.stopAnimating();
    ASSERT_TRUE(view.setGifData(kTwoFrameGif));
    advance(250);
    EXPECT_EQ(view.currentImage()->bitmap().pixel(0, 0), red);
    EXPECT_FALSE(view.isAnimating());
}

} // namespace
