// A gift package folder for the gift-engine fuzz targets: a temporary folder on the engine's
// search path holding a small texture, the engine drawing into a recording renderer (no GPU),
// and the input written as one file of the package.
#pragma once

#include "native/src/giftengine/scene/Director.h"
#include "native/src/giftengine/scene/FileUtils.h"
#include "native/src/giftengine/scene/Image.h"
#include "native/src/giftengine/scene/RecordingRenderer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

class EnginePackage {
public:
    EnginePackage()
    {
        char pattern[] = "/tmp/luvo-fuzz-XXXXXX";
        folder_ = mkdtemp(pattern) ? pattern : "/tmp";
        scene2d::Image texture;
        texture.width = texture.height = 4;
        texture.rgba.assign(4 * 4 * 4, 0xff);
        scene2d::writePng(folder_ + "/s.png", texture);
        auto& director = scene2d::Director::instance();
        director.setContentScaleFactor(1);
        director.setDesignResolutionSize({320, 568});
        director.setRenderer(&renderer_);
        scene2d::FileUtils::instance().setSearchPaths({folder_});
    }

    // Writes the input as `name` in the package; its full path.
    std::string write(const std::string& name, const uint8_t* data, size_t size) const
    {
        const std::string path = folder_ + "/" + name;
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            if (size > 0)
                std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
        return path;
    }

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    scene2d::RecordingRenderer renderer_;
};

// One package for the whole run; its folder goes when the process ends.
inline EnginePackage& enginePackage()
{
    static EnginePackage* package = [] {
        auto* made = new EnginePackage;
        static const std::string folder = made->folder();
        std::atexit([] {
            const std::string command = "rm -rf '" + folder + "'";
            if (std::system(command.c_str()) != 0) {
            }
        });
        return made;
    }();
    return *package;
}
