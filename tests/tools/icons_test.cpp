// Level badges, the emoticon table, stretching pictures to controls, and the view and picture
// tools of LuvoTools.
#include "tests/support/luvo_test.h"

#include "Luvo/Common/ImageTools.h"
#include "Luvo/Common/ToastView.h"
#include "Luvo/CommonTools/ImageAdditions.h"
#include "Luvo/CommonTools/LuvoIconManager.h"
#include "Luvo/CommonTools/LuvoTools.h"

#include "platform/string_table.h"
#include "platform/uikit/button.h"
#include "platform/uikit/image_view.h"
#include "platform/uikit/navigation_controller.h"
#include "platform/uikit/progress.h"
#include "platform/uikit/view_controller.h"
#include "platform/window.h"

#include <QPainter>

namespace {

// For tests that load real pictures of the package. The named loader is global state of Image, so
// it is set before each test and removed afterwards. Expected pictures are loaded by name through
// the same loader.
class IconsTest : public ::testing::Test {
protected:
    // The application's loader, as at launch: package files, "@2x" first, never cached.
    void SetUp() override { ImageTools::installNamedLoader(); }
    void TearDown() override { Image::setNamedLoader(nullptr); }

    // A name without a picture gives a null QImage, so a missing file shows up as a failed
    // comparison and not as a null dereference.
    static QImage bitmapNamed(const QString& name)
    {
        const ImagePtr image = ImageTools::imageNamed(name);
        return image ? image->bitmap() : QImage();
    }
};

ImagePtr solidImage(int width, int height, qreal scale = 1)
{
    QImage bitmap(width, height, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::red);
    return Image::create(bitmap, scale);
}

TEST_F(IconsTest, LevelBadges)
{
    // Levels below 1 have no badge and levels above 55 keep the last one, so 80 gives lv55. A null
    // name marks the rows that expect no icon.
    const std::pair<int, const char*> actor[] = {{0, nullptr},     {-3, nullptr},    {1, "lv1.png"},
                                                 {12, "lv12.png"}, {55, "lv55.png"}, {80, "lv55.png"}};
    for (const auto& [level, name] : actor) {
        const ImagePtr icon = LuvoIconManager::getActorLevelIcon(level);
        if (!name) {
            EXPECT_EQ(icon, nullptr) << level;
            continue;
        }
        ASSERT_NE(icon, nullptr) << level;
        // The loader does not cache, so the two loads are separate objects; the pixels are
        // compared, not the pointers.
        EXPECT_EQ(icon->bitmap(), bitmapNamed(name)) << level;
        EXPECT_EQ(icon->size(), QSizeF(34, 16)) << level; // the size chat texts give the badge
    }

    // Here 0 already has a badge and only negative levels have none. The height stays at 16 while
    // the width steps from 44 to 58 at level 23; 30 falls back to v29.
    const std::tuple<int, const char*, qreal> rich[] = {{-1, nullptr, 0},    {0, "v0.png", 44},   {22, "v22.png", 44},
                                                        {23, "v23.png", 58}, {29, "v29.png", 58}, {30, "v29.png", 58}};
    for (const auto& [level, name, width] : rich) {
        const ImagePtr icon = LuvoIconManager::getRichLevelIcon(level);
        if (!name) {
            EXPECT_EQ(icon, nullptr) << level;
            continue;
        }
        ASSERT_NE(icon, nullptr) << level;
        EXPECT_EQ(icon->bitmap(), bitmapNamed(name)) << level;
        EXPECT_EQ(icon->size(), QSizeF(width, 16)) << level;
    }

    // Every badge of both ranges is in the package, each its own picture.
    QSet<QByteArray> seen;
    for (int level = 1; level <= LuvoIconManager::kMaxActorLevel; ++level) {
        const ImagePtr icon = LuvoIconManager::getActorLevelIcon(level);
        ASSERT_NE(icon, nullptr) << level;
        // The set takes a copy of the raw pixel bytes, which outlives the icon. Two levels sharing
        // one picture would collapse into one entry and leave the set smaller than kMaxActorLevel.
        seen.insert(
            QByteArray(reinterpret_cast<const char*>(icon->bitmap().constBits()), icon->bitmap().sizeInBytes()));
    }
    for (int level = 0; level <= LuvoIconManager::kMaxRichLevel; ++level)
        ASSERT_NE(LuvoIconManager::getRichLevelIcon(level), nullptr) << level;
    EXPECT_EQ(seen.size(), LuvoIconManager::kMaxActorLevel);
}

TEST_F(IconsTest, EmoticonTable)
{
    EXPECT_EQ(LuvoIconManager::getEmotionIconCount(), 35);
    // The number in a name is the index plus one. It also keeps the two "lovely" pictures apart,
    // at index 14 and index 31.
    const std::pair<int, const char*> names[] = {
        {0, "01good.gif"}, {13, "14laughing.gif"}, {14, "15lovely.gif"}, {31, "32lovely.gif"}, {34, "35grievance.gif"}};
    for (const auto& [index, name] : names)
        EXPECT_EQ(LuvoIconManager::getEmotionIconName(index), QString::fromLatin1(name)) << index;
    // 35 is the first index past the end. Out of range the name is a null string, not merely an
    // empty one, and the icon is null too.
    for (const int outside : {35, -1, std::numeric_limits<int>::min()}) {
        EXPECT_TRUE(LuvoIconManager::getEmotionIconName(outside).isNull()) << outside;
        EXPECT_EQ(LuvoIconManager::getEmotionIcon(outside), nullptr) << outside;
    }
    // Every emoticon is a picture of the package, named two digits and lower-case letters.
    const QRegularExpression shape(QStringLiteral("^[0-9]{2}[a-z]{2,}\\.gif$"));
    for (int index = 0; index < LuvoIconManager::getEmotionIconCount(); ++index) {
        const QString name = LuvoIconManager::getEmotionIconName(index);
        EXPECT_TRUE(shape.match(name).hasMatch()) << qPrintable(name);
        EXPECT_TRUE(name.startsWith(QString::asprintf("%02d", index + 1))) << qPrintable(name);
        const ImagePtr icon = LuvoIconManager::getEmotionIcon(index);
        ASSERT_NE(icon, nullptr) << qPrintable(name);
        EXPECT_EQ(icon->size(), QSizeF(40, 40)) << qPrintable(name);
        // The whole picture decodes: the face reaches down to its last rows.
        EXPECT_GT(qAlpha(icon->bitmap().convertToFormat(QImage::Format_ARGB32).pixel(20, 36)), 0) << qPrintable(name);
    }
}

TEST(StretchRules, PicturesForControls)
{
    struct Case {
        QSizeF picture;
        QSizeF control;
        bool same;     // the picture itself comes back
        QSizeF result; // size of what comes back
        int leftCap;
        int topCap;
    };
    // When one side is too small, the redraw takes the control's proportions and keeps the side
    // that fits: 100 x 10 for 50 x 40 becomes 100 wide and 100 * 40 / 50 = 80 high. When both are
    // too small, the picture keeps its size and gets caps of (side - 1) / 2 rounded down: 4 for
    // 10, 5 for 11, 9 for 20. A redrawn copy reports caps of 0.
    const Case cases[] = {
        {{100, 10}, {50, 40}, false, {100, 80}, 0, 0}, // too low: top cap 4 on the stretched copy
        {{10, 100}, {40, 50}, false, {80, 100}, 0, 0}, // too narrow
        {{10, 10}, {40, 40}, false, {10, 10}, 4, 4},   // too small: stretchable, not redrawn
        {{11, 20}, {40, 40}, false, {11, 20}, 5, 9},
        {{40, 40}, {40, 40}, true, {40, 40}, 0, 0},
        {{60, 50}, {40, 40}, true, {60, 50}, 0, 0},
        {{30, 30}, {0, 0}, true, {30, 30}, 0, 0}, // a control without size takes the picture as it is
        {{100, 10}, {50, 45}, false, {100, 90}, 0, 0},
        {{100, 10}, {40, 25}, false, {100, 63}, 0, 0}, // 62.5 rounds away from zero
    };
    for (const auto& c : cases) {
        const ImagePtr picture = solidImage(int(c.picture.width()), int(c.picture.height()));
        const ImagePtr result = LuvoIconManager::scaleStretchableImageWithControlSize(picture, c.control);
        ASSERT_NE(result, nullptr);
        // Compares pointers: a picture that already covers the control comes back as the same
        // object, not as an equal copy.
        EXPECT_EQ(result == picture, c.same) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(result->size(), c.result) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(result->leftCapWidth(), c.leftCap);
        EXPECT_EQ(result->topCapHeight(), c.topCap);
    }
    EXPECT_EQ(LuvoIconManager::scaleStretchableImageWithControlSize(nullptr, {40, 40}), nullptr);
}

TEST(StretchRules, RedrawKeepsTheCaps)
{
    // A 3 x 3 picture whose middle row is blue: stretched to 3 x 9 the top and bottom rows keep
    // their colour and only the middle grows.
    QImage bitmap(3, 3, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::red);
    for (int x = 0; x < 3; ++x)
        bitmap.setPixel(x, 1, qRgb(0, 0, 255));
    const ImagePtr stretched = LuvoIconManager::scaleStretchableImageWithControlSize(Image::create(bitmap), {1, 3});
    ASSERT_NE(stretched, nullptr);
    EXPECT_EQ(stretched->size(), QSizeF(3, 3));
    // Only the height is too small, so it becomes 3 * 9 / 3 = 9. The cap of a three-row picture is
    // (3 - 1) / 2 = 1, so rows 0 and 8 stay red and the blue row fills the seven between, with row
    // 4 in their middle.
    const ImagePtr tall = LuvoIconManager::scaleStretchableImageWithControlSize(Image::create(bitmap), {3, 9});
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(tall->bitmap().size(), QSize(3, 9));
    EXPECT_EQ(QColor(tall->bitmap().pixel(1, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(tall->bitmap().pixel(1, 4)), QColor(Qt::blue));
    EXPECT_EQ(QColor(tall->bitmap().pixel(1, 8)), QColor(Qt::red));

    EXPECT_EQ(LuvoIconManager::scaleImageToSize(Image::create(bitmap), {0, 5}), nullptr);
    // The target is taken in pixels and as given, without keeping the proportions: 4 x 4 at scale
    // 2 becomes 6 x 3 at scale 1.
    const ImagePtr scaled = LuvoIconManager::scaleImageToSize(solidImage(4, 4, 2), {6, 3});
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->bitmap().size(), QSize(6, 3));
    EXPECT_EQ(scaled->scale(), 1);
}

TEST_F(IconsTest, ViewAndButtonBackgrounds)
{
    ImageView view(QRectF(0, 0, 68, 64));
    // The name works without ".png" here. Both sides are smaller than the view's, so the picture
    // keeps its size and gets caps: (34 - 1) / 2 = 16 and (16 - 1) / 2 = 7.
    LuvoIconManager::setImageViewWithImageName(&view, "lv1"); // 34 x 16: too narrow and too low
    ASSERT_NE(view.image(), nullptr);
    EXPECT_EQ(view.image()->size(), QSizeF(34, 16));
    EXPECT_EQ(view.image()->leftCapWidth(), 16);
    EXPECT_EQ(view.image()->topCapHeight(), 7);

    Button button(QRectF(0, 0, 34, 32));
    // Serves as a marker: finding the same pointer later shows that a state was not touched.
    const ImagePtr keep = ImageAdditions::imageWithColor(Qt::green);
    button.setBackgroundImageForState(keep, ControlStateSelected);
    LuvoIconManager::setBackgroundImageForButtonWithNormalImageNameAndHighlightImageName(&button, "lv1.png", "lv2.png");
    ASSERT_NE(button.backgroundImageForState(ControlStateNormal), nullptr);
    EXPECT_EQ(button.backgroundImageForState(ControlStateNormal)->size(), QSizeF(34, 32)); // redrawn higher
    EXPECT_EQ(button.backgroundImageForState(ControlStateHighlighted)->size(), QSizeF(34, 32));
    EXPECT_EQ(button.backgroundImageForState(ControlStateSelected), keep); // absent name: left alone

    // A name without a picture clears that state's background.
    button.setBackgroundImageForState(keep, ControlStateDisabled);
    // A null name and an unknown name differ: the first skips its state, the second takes the
    // marker away. The selected state gets a real picture this time, so it loses the marker as
    // well.
    LuvoIconManager::
        setBackgroundImageForButtonWithNormalImageNameAndHighlightImageNameAndSelectedImageNameAndDisabledImageName(
            &button, QString(), QString(), "v0.png", "no-such-picture");
    EXPECT_NE(button.backgroundImageForState(ControlStateSelected), keep);
    EXPECT_NE(button.backgroundImageForState(ControlStateDisabled), keep);
}

TEST(ImageAdditionsTest, OnePointOfColour)
{
    const ImagePtr image = ImageAdditions::imageWithColor(QColor(96, 184, 234));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSizeF(1, 1));
    EXPECT_EQ(QColor(image->bitmap().pixel(0, 0)), QColor(96, 184, 234));
}

TEST(ViewTools, ControllerOfAView)
{
    // The key window is shared between tests, so it is reset before and after.
    resetKeyWindow();
    auto* inner = new ViewController;
    auto* navigation = new NavigationController(inner);
    setRootViewController(keyWindow(), navigation);
    QWidget* label = new View(QRectF(0, 0, 10, 10));
    addSubview(inner->view(), label);

    EXPECT_EQ(LuvoTools::viewController(label), inner);
    // A controller's root view answers the controller of the view around it.
    EXPECT_EQ(LuvoTools::viewController(inner->view()), navigation);
    // No controller's view lies around the outermost one, so the search ends with null; a loose
    // view without a parent gives the same.
    EXPECT_EQ(LuvoTools::viewController(navigation->view()), nullptr);
    View loose(QRectF(0, 0, 1, 1));
    EXPECT_EQ(LuvoTools::viewController(&loose), nullptr);
    ViewController offWindow;
    auto* inside = new View(QRectF(0, 0, 10, 10));
    addSubview(offWindow.view(), inside);
    EXPECT_EQ(LuvoTools::viewController(inside), &offWindow) << "a controller not on the key window";
    resetKeyWindow();
}

TEST(ViewTools, ViewByClassName)
{
    View root(QRectF(0, 0, 100, 100));
    auto* first = new View(QRectF(0, 0, 10, 10));
    auto* deepButton = new Button(QRectF(0, 0, 5, 5));
    auto* laterButton = new Button(QRectF(0, 0, 5, 5));
    addSubview(&root, first);
    addSubview(first, deepButton);
    addSubview(&root, laterButton);
    // Both buttons match. deepButton wins, although it lies a level lower, because the search
    // finishes the first child's subtree before it turns to the next child.
    EXPECT_EQ(LuvoTools::viewWithDescriptionDescription(&root, "Button"), deepButton); // depth first
    EXPECT_EQ(LuvoTools::viewWithDescriptionDescription(&root, "View"), first);
    EXPECT_EQ(LuvoTools::viewWithDescriptionDescription(first, "View"), nullptr); // the root is not tested
    EXPECT_EQ(LuvoTools::viewWithDescriptionDescription(&root, "ImageView"), nullptr);
}

TEST(ViewTools, OfflineToast)
{
    resetKeyWindow();
    // Looks through the key window afresh at each call. qobject_cast gives null for other widgets,
    // and hud is tested first so that tag() is not called on null.
    auto toasts = [] {
        QList<ProgressHUD*> shown;
        for (QWidget* view : subviews(keyWindow())) {
            if (auto* hud = qobject_cast<ProgressHUD*>(view); hud && hud->tag() == ToastView::kTag)
                shown << hud;
        }
        return shown;
    };
    // A mobile connection counts as a network: the check says true and shows nothing.
    Reachability::setStatus(NetworkStatus::ReachableViaWWAN);
    EXPECT_TRUE(LuvoTools::checkNetworkConnection());
    EXPECT_TRUE(toasts().isEmpty());

    Reachability::setStatus(NetworkStatus::NotReachable);
    EXPECT_FALSE(LuvoTools::checkNetworkConnection());
    ASSERT_EQ(toasts().size(), 1);
    EXPECT_EQ(toasts().first()->detailsLabelText(), localizedString("NoNetwork"));
    resetKeyWindow();
}

TEST(PictureTools, RotateUpright)
{
    QImage bitmap(4, 2, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::white);
    // One red corner makes the picture unsymmetrical, so a wrong turn or a mirror image would
    // differ from the expected bitmap.
    bitmap.setPixel(0, 0, qRgb(255, 0, 0));
    const ImagePtr upright = Image::create(bitmap);
    EXPECT_EQ(LuvoTools::rotateImage(upright), upright);
    EXPECT_EQ(LuvoTools::rotateImage(nullptr), nullptr);

    // The bitmap stays 4 x 2 and only the orientation asks for a quarter turn. rotateImage moves
    // the turn into the pixels, giving 2 x 4, and resets the orientation; if that were kept, the
    // finished picture would still ask to be turned.
    const ImagePtr turned = Image::create(bitmap, 1, QImageIOHandler::TransformationRotate90);
    const ImagePtr result = LuvoTools::rotateImage(turned);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->imageOrientation(), QImageIOHandler::TransformationNone);
    EXPECT_EQ(result->bitmap().size(), QSize(2, 4));
    EXPECT_EQ(result->bitmap(), turned->uprightBitmap());
}

} // namespace
