// Frame-sequence animation files: an XML file naming property-list sprite sheets and listing
// animations (a name, a delay per frame, sprite-frame names). AnimatePacker registers the
// sheets and animations with the engine's caches, reports the total play time, hands out
// animate actions and releases a file again. Main thread only.
//
//   <plist>sheet.plist</plist>                 any number, relative to the animation file
//   <animation><name>untitle0</name><delay>0.1</delay>
//     <spriteFrame>f0.png</spriteFrame> ... <flipX>true</flipX></animation>
#pragma once

#include "native/src/giftengine/LuvoGiftPlayer/Classes/Singleton.h"

#include "native/src/giftengine/scene/Actions.h"
#include "native/src/giftengine/scene/SaxParser.h"

#include <map>
#include <set>
#include <string>
#include <vector>

struct Animate {
    std::string name;
    float delay = 0; // seconds per frame
    bool flipX = false;
    bool flipY = false;
    std::vector<std::string> frameNames;
};

class AnimateSaxDelegator : public scene2d::SaxDelegator {
public:
    enum class State { None, Plist, Animation, Name, Delay, FlipX, FlipY, SpriteFrame };

    void startElement(const char* name, const char** attributes) override;
    void endElement(const char* name) override;
    void textHandler(const char* text, size_t length) override;

    State state = State::None;
    std::vector<std::string> sheetNames;
    std::vector<Animate> animations;
};

class AnimatePacker {
public:
    // Loads the file's sheets and animations; the total play time in seconds (0 when the file
    // cannot be read or parsed).
    float loadAnimationFile(const std::string& path);
    // A new animate action for the cached animation of that name, or none.
    scene2d::Animate* animateNamed(const std::string& name);
    void releaseAnimationFile(const std::string& path);

    const std::map<std::string, Animate>& animateByName() const { return animateByName_; }

private:
    std::map<std::string, Animate> animateByName_;
    std::map<std::string, std::vector<std::string>> sheetsByFile_; // sheet full paths
    std::map<std::string, std::set<std::string>> namesByFile_;
};
