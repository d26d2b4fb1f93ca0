// Shared helpers of the gift engine tests: a temporary package folder, small generated PNGs and
// sprite sheets, and a fixture that leaves the engine's process-wide state clean.
#pragma once

#include "native/src/giftengine/scene/Director.h"
#include "native/src/giftengine/scene/FileUtils.h"
#include "native/src/giftengine/scene/Image.h"
#include "native/src/giftengine/scene/RecordingRenderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace giftengine_test {

// A folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const std::string& text) const;
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::string path_;
};

// A w × h image: a disc of `rgba` with a soft edge on transparent, plus a darker cross so that
// orientation shows.
scene2d::Image makeDiscImage(int w, int h, const uint8_t rgba[4]);
// A solid image.
scene2d::Image makeSolidImage(int w, int h, const uint8_t rgba[4]);
std::string writePngFile(const TempFolder& folder, const std::string& name, const scene2d::Image& image);

struct SheetFrame {
    std::string name;
    int x, y, w, h;
    bool rotated = false;
};
// A format-2 property-list sprite sheet; `textureName` empty leaves the metadata out.
std::string sheetPlist(const std::vector<SheetFrame>& frames, const std::string& textureName);

// Fails when the sizes differ or more than `maxShare` of the pixels have a channel that
// differs by more than `threshold` (edges may move a little between GPUs; objects may not).
::testing::AssertionResult imagesClose(const scene2d::Image& actual, const scene2d::Image& expected, int threshold,
                                       double maxShare);

// Resets the engine around each test: window 320 × 568 at content scale 1, a recording
// renderer, empty caches, registries, messages and sound record, random seed 1.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs `steps` main-loop steps of `dt` seconds.
    void run(int steps, float dt);

    scene2d::RecordingRenderer recorder;
    TempFolder package;
};

} // namespace giftengine_test
