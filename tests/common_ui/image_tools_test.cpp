/*
 * Tests the picture helpers: finding the file for a name, fitting and scaling, thumbnails,
 * turning, cutting, overlaying, greying, recompressing and one-colour images. The loader tests
 * write small files into a temporary folder and tell by the width which one was read. The others
 * build bitmaps of a few pixels and read single pixels back, so expected values can be worked out
 * by hand. Bitmap sizes are in pixels and size() is in points; the two differ by the image's
 * scale.
 */
#include "tests/common_ui/common_ui_fixture.h"
#include "tests/support/scoped_env.h"

#include <QTemporaryDir>

namespace {

QImage solid(int w, int h, const QColor& color)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// One pixel per column, each its own colour.
QImage columns(const std::vector<QColor>& colors, int h = 1)
{
    QImage image(int(colors.size()), h, QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < h; ++y)
            image.setPixelColor(x, y, colors[size_t(x)]);
    return image;
}

QColor at(const ImagePtr& image, int x, int y)
{
    return image->bitmap().pixelColor(x, y);
}

// Drawing turned pictures interpolates: colours within a step or two.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2 && std::abs(a.alpha() - b.alpha()) <= 2;
}

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kWhite(255, 255, 255);
// What an undrawn pixel of a canvas reads back as: no colour and no alpha.
const QColor kClear(0, 0, 0, 0);

// Gives each test a package folder of its own and points LUVO_RESOURCES at it, which is where the
// loader looks for files.
class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(package.isValid());
        // Sizes tell the files apart: the plain file of a name is 2 pixels wide, its "@2x" file 4.
        write("both.png", 2);
        write("both@2x.png", 4);
        write("plain.png", 2);
        write("double@2x.png", 4);
        write("photo.jpg", 2, "JPEG");
        write("photo@2x.jpg", 4, "JPEG");
        write("still.jpg", 2, "JPEG");
        write("still@2x.png", 4);
        write("icon@2x.png", 4);
        // A decoy: a loader that added @2x to icon@2x would pick this one and give 8 pixels
        // instead of 4.
        write("icon@2x@2x.png", 8);
    }

    void write(const QString& name, int width, const char* format = "PNG")
    {
        // A failed assertion here leaves write and not SetUp, so the remaining files are still
        // written.
        ASSERT_TRUE(solid(width, 2, kRed).save(package.filePath(name), format));
    }

    QTemporaryDir package;
    // Declared after package because its initialiser needs the path; it is also destroyed first,
    // while the folder still exists.
    const ScopedEnv resources{"LUVO_RESOURCES", package.path()};
};

TEST_F(ImageLoaderTest, PrefersTheDoubleFileAndNeverGuessesAnotherExtension)
{
    struct Case {
        const char* name;
        int width; // 0: nothing
        qreal scale;
    };
    const Case cases[] = {
        {"both", 4, 2},      // plain and @2x: the @2x file
        {"both.png", 4, 2},  // the same with its extension
        {"plain", 2, 1},     // only the plain file
        {"double", 4, 2},    // only the @2x file
        {"neither", 0, 0},   // no file at all
        {"photo.jpg", 4, 2}, // a JPEG name looks for the JPEG @2x file first
        {"still.jpg", 2, 1}, // ...and never takes the PNG one
        {"icon@2x", 4, 2},   // a name ending in @2x is that very file, no second @2x
        {"missing@2x", 0, 0}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImagePtr image = ImageTools::imageNamed(c.name);
        if (c.width == 0) {
            EXPECT_EQ(image, nullptr);
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->bitmap().width(), c.width);
        EXPECT_EQ(image->scale(), c.scale);
    }
}

TEST_F(ImageLoaderTest, ReplacesThePlatformLoaderAndReadsTheFileEveryTime)
{
    // This fixture is not CommonUITest, so the loader is put in by hand and taken out again at the
    // end for the tests that follow.
    ImageTools::installNamedLoader();
    const ImagePtr first = Image::imageNamed("plain");
    ASSERT_NE(first, nullptr);
    write("plain.png", 3);
    const ImagePtr second = Image::imageNamed("plain");
    ASSERT_NE(second, nullptr);
    // first is still held, so a new image cannot land on its address; different pointers therefore
    // mean that a second image was made.
    EXPECT_NE(first, second);
    EXPECT_EQ(second->bitmap().width(), 3) << "no named-image cache";
    EXPECT_EQ(second->size(), QSizeF(3, 2));
    Image::setNamedLoader(nullptr);
}

TEST(ImageTools, FitsSizesIntoABound)
{
    struct Case {
        QSizeF original, expected;
    };
    const QSizeF bound(100, 100);
    // The smaller of the two ratios wins and does not go above 1: 200 by 100 gives min(0.5, 1) =
    // 0.5, hence 100 by 50, while 50 by 40 is not enlarged. A zero side gives an empty size.
    const Case cases[] = {
        {{50, 40}, {50, 40}},    // smaller on both sides: unchanged
        {{200, 100}, {100, 50}}, // wider
        {{100, 200}, {50, 100}}, // taller
        {{100, 100}, {100, 100}}, {{0, 50}, {0, 0}}, {{50, 0}, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageTools::fitSizeForBoundSizeToOriginalSize(bound, c.original), c.expected) << c.original.width();
    EXPECT_EQ(ImageTools::fitSizeForBoundSizeToOriginalSize({0, 100}, {50, 40}), QSizeF(0, 0));
    EXPECT_EQ(ImageTools::fitSizeForBoundSizeToOriginalSize({100, 50}, {100, 50}), QSizeF(100, 50))
        << "a tie takes the width";
}

TEST(ImageTools, ScalesOnWholePixelsAndProportionally)
{
    // Fitted into a taller target: centred with transparent rows above and below.
    const Image wide(solid(4, 2, kRed));
    // The factor is min(4 / 4, 4 / 2) = 1, so the picture stays 4 by 2 and the two spare rows are
    // split: row 0 clear, rows 1 and 2 red, row 3 clear.
    const ImagePtr fitted = ImageTools::imageScaledToSize(wide, {4, 4});
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted->bitmap().size(), QSize(4, 4));
    EXPECT_EQ(fitted->scale(), 1);
    EXPECT_EQ(at(fitted, 0, 0), kClear);
    EXPECT_EQ(at(fitted, 0, 1), kRed);
    EXPECT_EQ(at(fitted, 3, 2), kRed);
    EXPECT_EQ(at(fitted, 3, 3), kClear);

    // Filling a square from a 4 x 1 strip cuts the overflow on both sides.
    const Image strip(columns({kRed, kGreen, kBlue, kWhite}, 2));
    // Here the larger factor counts, max(2 / 4, 2 / 2) = 1. The strip stays 4 wide on a canvas of
    // 2 and loses one column on each side, which leaves green and blue.
    const ImagePtr filled = ImageTools::imageByScalingProportionallyToMinimumSize(strip, {2, 2});
    ASSERT_NE(filled, nullptr);
    EXPECT_EQ(at(filled, 0, 0), kGreen);
    EXPECT_EQ(at(filled, 1, 1), kBlue);

    // Fitting leaves transparent margins.
    const ImagePtr inside = ImageTools::imageByScalingProportionallyToSize(strip, {4, 4});
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(at(inside, 0, 0), kClear);
    EXPECT_EQ(at(inside, 2, 1), kBlue);
    EXPECT_EQ(at(inside, 2, 3), kClear);

    const ImagePtr stretched = ImageTools::imageByScalingToSize(Image(solid(1, 1, kBlue)), {3, 2});
    EXPECT_EQ(stretched->bitmap().size(), QSize(3, 2));
    EXPECT_EQ(at(stretched, 2, 1), kBlue);

    // A canvas that cannot be made gives nothing.
    EXPECT_EQ(ImageTools::imageByScalingToSize(wide, {0, 10}), nullptr);

    // The size is in points and the result has scale 2, so 3 by 3 points need 6 by 6 pixels.
    const ImagePtr doubled = ImageTools::TransformToSize(wide, {3, 3});
    EXPECT_EQ(doubled->bitmap().size(), QSize(6, 6));
    EXPECT_EQ(doubled->scale(), 2);
    EXPECT_EQ(doubled->size(), QSizeF(3, 3));
}

// The width follows the proportion up to 240: at a height of 150, 1000 by 100 would need 1500 and
// 200 by 100 would need 300, so both are capped, while 100 by 200 gives 75.
TEST(ImageTools, ThumbnailsAreAHundredAndFiftyHighAndAtMostTwoHundredFortyWide)
{
    EXPECT_EQ(ImageTools::imageThumbnail(Image(solid(1000, 100, kRed)))->size(), QSizeF(240, 150));
    EXPECT_EQ(ImageTools::imageThumbnail(Image(solid(100, 100, kRed)))->size(), QSizeF(150, 150));
    EXPECT_EQ(ImageTools::imageThumbnail(Image(solid(200, 100, kRed)))->size(), QSizeF(240, 150));
    EXPECT_EQ(ImageTools::imageThumbnail(Image(solid(100, 200, kRed)))->size(), QSizeF(75, 150));
}

TEST(ImageTools, RotatesClockwiseOnACanvasThatJustHoldsTheImage)
{
    // Two pixels side by side are enough to tell the direction: turned by 90 the left one comes
    // out on top, turned by -90 at the bottom.
    const Image pair(columns({kRed, kBlue}));
    struct Case {
        qreal degrees;
        QSize size;
        QColor first, second; // top-left and the other pixel
    };
    const Case cases[] = {
        {90, {1, 2}, kRed, kBlue}, // red goes up top
        {-90, {1, 2}, kBlue, kRed},
        {180, {2, 1}, kBlue, kRed},
        {0, {2, 1}, kRed, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const ImagePtr turned = ImageTools::imageRotatedByDegrees(pair, c.degrees);
        ASSERT_NE(turned, nullptr);
        ASSERT_EQ(turned->bitmap().size(), c.size);
        EXPECT_TRUE(near(at(turned, 0, 0), c.first)) << at(turned, 0, 0).name().toStdString();
        EXPECT_TRUE(near(at(turned, c.size.width() - 1, c.size.height() - 1), c.second));
    }
    EXPECT_EQ(ImageTools::imageRotatedByRadians(pair, M_PI / 2)->bitmap().size(), QSize(1, 2));
}

TEST(ImageTools, CutsOverlaysGreysAndRecompresses)
{
    QImage grid(3, 3, QImage::Format_ARGB32_Premultiplied);
    // The colour tells where a pixel came from, x in red and y in green, so a cut starting at (1,
    // 1) must begin with (100, 100, 0).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            grid.setPixelColor(x, y, QColor(x * 100, y * 100, 0));
    const Image turned(grid, 2, QImageIOHandler::TransformationRotate90);
    // The rectangle counts bitmap pixels, not points, though the image has scale 2. It asks for 5
    // by 5 from (1, 1), where a 3 by 3 bitmap has 2 by 2 left. subImageAtRect keeps the
    // orientation; imageAtRect drops it.
    const ImagePtr part = ImageTools::subImageAtRect(turned, {1, 1, 5, 5});
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->bitmap().size(), QSize(2, 2)) << "cut to the bitmap";
    EXPECT_EQ(at(part, 0, 0), QColor(100, 100, 0));
    EXPECT_EQ(part->scale(), 1);
    EXPECT_EQ(part->imageOrientation(), QImageIOHandler::TransformationRotate90);
    EXPECT_EQ(ImageTools::imageAtRect(turned, {1, 1, 1, 1})->imageOrientation(), QImageIOHandler::TransformationNone);
    EXPECT_EQ(ImageTools::subImageAtRect(turned, {5, 5, 1, 1}), nullptr);

    // The smaller picture is centred: (4 - 2) / 2 = 1, so it covers pixels 1 and 2 both ways.
    const ImagePtr combined = ImageTools::imageByAddingImage(Image(solid(4, 4, kRed)), Image(solid(2, 2, kBlue)));
    EXPECT_EQ(at(combined, 0, 0), kRed);
    EXPECT_EQ(at(combined, 1, 1), kBlue);
    EXPECT_EQ(at(combined, 2, 2), kBlue);
    EXPECT_EQ(at(combined, 3, 3), kRed);

    // 0.3 x 100 + 0.59 x 150 + 0.11 x 200 = 140.5, cut to 140; alpha kept (premultiplied values).
    QImage mixed(2, 1, QImage::Format_ARGB32_Premultiplied);
    mixed.setPixel(0, 0, qRgba(100, 150, 200, 255));
    // setPixel stores the value as given, where setPixelColor would premultiply it. The grey is
    // worked out on the stored values: 0.3 x 100 = 30.
    mixed.setPixel(1, 0, qRgba(100, 0, 0, 128)); // premultiplied half-transparent red
    const ImagePtr grey = ImageTools::convertToGrayscale(Image(mixed));
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->bitmap().pixel(0, 0), qRgba(140, 140, 140, 255));
    EXPECT_EQ(grey->bitmap().pixel(1, 0), qRgba(30, 30, 30, 128));

    // JPEG is lossy, so the colours are held to a range. The scale of 2 is lost, but no pixels
    // are.
    const ImagePtr jpeg = ImageTools::imageByCompressRatio(Image(solid(8, 8, kRed), 2), 0.8);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->scale(), 1);
    EXPECT_EQ(jpeg->bitmap().size(), QSize(8, 8));
    EXPECT_GT(at(jpeg, 4, 4).red(), 230);
    EXPECT_LT(at(jpeg, 4, 4).green(), 25);
    EXPECT_EQ(ImageTools::imageBySizeCompressRatio(Image(solid(8, 8, kRed)), {4, 2}, 0.5)->bitmap().size(),
              QSize(4, 2));
}

TEST(ImageTools, ColourImagesAreSharedWhileHeldWhateverTheSize)
{
    EXPECT_EQ(ImageTools::formatTitle(QColor(96, 184, 234)), "96-184-234-255");
    EXPECT_EQ(ImageTools::formatTitle(QColor::fromRgbF(1, 0, 0, 0.5)), "255-0-0-128");

    const QColor grey(222, 222, 222);
    {
        // The block drops both pointers at its end. The cache does not keep an image alive, so the
        // 4 by 4 request afterwards finds nothing to share.
        const ImagePtr first = ImageTools::imageWithColorAndSize(grey, {2, 2});
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(at(first, 1, 1), grey);
        const ImagePtr again = ImageTools::imageWithColorAndSize(grey, {10, 10});
        EXPECT_EQ(again, first) << "the size is not part of the key";
        EXPECT_EQ(again->size(), QSizeF(2, 2));
    }
    // Once nobody holds it, a request makes a new image of its own size.
    const ImagePtr fresh = ImageTools::imageWithColorAndSize(grey, {4, 4});
    EXPECT_EQ(fresh->size(), QSizeF(4, 4));
    // Making an image prunes the entries whose image has gone.
    ImageTools::imageWithColorAndSize(Qt::red, {2, 2});
    // Nobody kept the red image, so its entry is stale by the time blue is made and is pruned
    // then; fresh still holds grey.
    const ImagePtr blue = ImageTools::imageWithColorAndSize(Qt::blue, {2, 2});
    EXPECT_EQ(ImageTools::colorImageCacheCount(), 2) << "grey and blue live, red has gone";
}

} // namespace
