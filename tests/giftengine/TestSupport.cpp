#include "tests/giftengine/TestSupport.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/SuperAnimCore.h"
#include "native/src/giftengine/scene/Animation.h"
#include "native/src/giftengine/scene/MessageBox.h"
#include "native/src/giftengine/scene/Random.h"
#include "native/src/giftengine/scene/SoundEffects.h"
#include "native/src/giftengine/scene/SpriteFrame.h"
#include "native/src/giftengine/scene/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace giftengine_test {

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "giftengine-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

std::string TempFolder::write(const std::string& name, const std::string& text) const
{
    return write(name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string TempFolder::write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const std::string path = file(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

scene2d::Image makeDiscImage(int w, int h, const uint8_t rgba[4])
{
    scene2d::Image image{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 0)};
    const float cx = float(w) / 2, cy = float(h) / 2, r = float(std::min(w, h)) / 2;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            const float coverage = std::clamp(r - d, 0.0f, 1.0f);
            uint8_t* p = &image.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const bool cross = (x == w / 2 || y == h / 4); // upper bar: shows which way is up
            for (int c = 0; c < 3; ++c)
                p[c] = cross ? uint8_t(rgba[c] / 3) : rgba[c];
            p[3] = uint8_t(float(rgba[3]) * coverage);
        }
    }
    return image;
}

scene2d::Image makeSolidImage(int w, int h, const uint8_t rgba[4])
{
    scene2d::Image image{w, h, {}};
    for (int i = 0; i < w * h; ++i)
        image.rgba.insert(image.rgba.end(), rgba, rgba + 4);
    return image;
}

std::string writePngFile(const TempFolder& folder, const std::string& name, const scene2d::Image& image)
{
    const std::string path = folder.file(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(scene2d::writePng(path, image));
    return path;
}

std::string sheetPlist(const std::vector<SheetFrame>& frames, const std::string& textureName)
{
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict><key>frames</key><dict>\n";
    for (const SheetFrame& f : frames) {
        char entry[512];
        std::snprintf(entry, sizeof entry,
                      "<key>%s</key><dict><key>frame</key><string>{{%d,%d},{%d,%d}}</string>"
                      "<key>offset</key><string>{0,0}</string><key>rotated</key><%s/>"
                      "<key>sourceSize</key><string>{%d,%d}</string></dict>\n",
                      f.name.c_str(), f.x, f.y, f.w, f.h, f.rotated ? "true" : "false", f.w, f.h);
        text += entry;
    }
    text += "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>";
    if (!textureName.empty())
        text += "<key>textureFileName</key><string>" + textureName + "</string>";
    text += "</dict></dict></plist>\n";
    return text;
}

::testing::AssertionResult imagesClose(const scene2d::Image& actual, const scene2d::Image& expected, int threshold,
                                       double maxShare)
{
    if (actual.width != expected.width || actual.height != expected.height)
        return ::testing::AssertionFailure()
               << "size " << actual.width << "x" << actual.height << " vs " << expected.width << "x" << expected.height;
    int worst = 0;
    size_t differing = 0;
    for (size_t i = 0; i < actual.rgba.size(); i += 4) {
        int pixelWorst = 0;
        for (size_t c = 0; c < 4; ++c)
            pixelWorst = std::max(pixelWorst, std::abs(int(actual.rgba[i + c]) - int(expected.rgba[i + c])));
        worst = std::max(worst, pixelWorst);
        if (pixelWorst > threshold)
            ++differing;
    }
    const double share = double(differing) / double(actual.rgba.size() / 4);
    if (share > maxShare)
        return ::testing::AssertionFailure() << "largest channel difference " << worst << ", " << share * 100
                                             << "% of pixels differ by more than " << threshold;
    return ::testing::AssertionSuccess();
}

void EngineTest::SetUp()
{
    auto& director = scene2d::Director::instance();
    director.purge();
    director.setContentScaleFactor(1);
    director.setDesignResolutionSize({320, 568});
    director.setAnimationInterval(1.0 / 24);
    director.setRenderer(&recorder);
    scene2d::clearShownMessages();
    scene2d::SoundEffects::clearRecord();
    scene2d::randomSource().seed(1);
    scene2d::FileUtils::instance().setSearchPaths({package.path()});
}

void EngineTest::TearDown()
{
    auto& director = scene2d::Director::instance();
    director.purge();
    SuperAnim::unloadDefinition("");
    SuperAnim::unloadSprite("");
    scene2d::SoundEffects::end();
    director.setRenderer(nullptr);
    scene2d::FileUtils::instance().setSearchPaths({});
}

void EngineTest::run(int steps, float dt)
{
    for (int i = 0; i < steps; ++i)
        scene2d::Director::instance().mainLoop(dt);
}

} // namespace giftengine_test
