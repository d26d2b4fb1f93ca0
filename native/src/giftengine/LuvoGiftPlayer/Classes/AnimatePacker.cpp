/*
 * Loads animation description files into the shared sprite frame and animation caches, and unloads
 * them again file by file. The XML callbacks first collect sheet names and animation records;
 * loadAnimationFile then registers the sheets before building animations, because frames are
 * looked up by name in the cache. What each file added is remembered under the path the caller
 * passed, so releaseAnimationFile needs that same spelling to undo it.
 */
#include "native/src/giftengine/LuvoGiftPlayer/Classes/AnimatePacker.h"

#include "native/src/giftengine/scene/FileUtils.h"
#include "native/src/giftengine/scene/SpriteFrame.h"

#include <cstdlib>
#include <cstring>

using scene2d::FileUtils;

void AnimateSaxDelegator::startElement(const char* name, const char**)
{
    static const std::pair<const char*, State> kStates[] = {
        {"plist", State::Plist}, {"animation", State::Animation},     {"name", State::Name},
        {"delay", State::Delay}, {"spriteFrame", State::SpriteFrame}, {"flipX", State::FlipX},
        {"flipY", State::FlipY}};
    // An unknown element leaves None, so its text is ignored.
    state = State::None;
    for (const auto& [element, elementState] : kStates)
        if (std::strcmp(name, element) == 0)
            state = elementState;
    if (state == State::Animation)
        animations.emplace_back();
}

void AnimateSaxDelegator::endElement(const char*)
{
    // The parent's state is not restored, so whitespace between the fields of an animation is
    // dropped.
    state = State::None;
}

void AnimateSaxDelegator::textHandler(const char* data, size_t length)
{
    // The length is passed explicitly, so the text need not be NUL-terminated.
    const std::string text(data, length);
    if (state == State::Plist) {
        sheetNames.push_back(text);
        return;
    }
    // Animation fields outside any animation have nowhere to go.
    if (state == State::None || state == State::Animation || animations.empty())
        return;
    Animate& animate = animations.back();
    switch (state) {
    case State::Name: animate.name = text; break;
    // Text that is not a number gives 0, and the animation then adds nothing to the total.
    case State::Delay: animate.delay = float(std::strtod(text.c_str(), nullptr)); break;
    case State::SpriteFrame: animate.frameNames.push_back(text); break;
    // Only the exact text "true" sets the flag; "True" or "1" clears it.
    case State::FlipX: animate.flipX = text == "true"; break;
    case State::FlipY: animate.flipY = text == "true"; break;
    default: break;
    }
}

float AnimatePacker::loadAnimationFile(const std::string& path)
{
    const std::string fullPath = FileUtils::instance().fullPathForFilename(path);
    scene2d::SaxParser parser;
    if (!parser.init("UTF-8"))
        return 0;
    AnimateSaxDelegator delegator;
    parser.setDelegator(&delegator);
    // Both early returns come before any cache is touched. The caller sees the same 0 as for a
    // file without playable frames.
    if (!parser.parse(fullPath))
        return 0;

    auto& frameCache = scene2d::SpriteFrameCache::instance();
    std::vector<std::string> sheets;
    const std::string folder = FileUtils::folderOf(fullPath);
    for (const std::string& sheetName : delegator.sheetNames) {
        // Sheet names come from a downloaded package and must stay inside it.
        auto sheetPath = FileUtils::resolveInside(folder, sheetName);
        // A refused sheet does not stop the load; the remaining sheets are still added.
        if (!sheetPath)
            continue;
        frameCache.addSpriteFramesWithFile(*sheetPath);
        sheets.push_back(*sheetPath);
    }

    float total = 0;
    std::set<std::string> names;
    for (const Animate& animate : delegator.animations) {
        std::vector<scene2d::RefPtr<scene2d::SpriteFrame>> frames;
        for (const std::string& frameName : animate.frameNames)
            if (scene2d::SpriteFrame* frame = frameCache.spriteFrameByName(frameName))
                frames.emplace_back(frame);
        // Frames no sheet defines are skipped, so the total is what will really play.
        total += animate.delay * float(frames.size());
        scene2d::AnimationCache::instance().addAnimation(scene2d::Animation::create(std::move(frames), animate.delay),
                                                         animate.name);
        names.insert(animate.name);
    }
    for (const Animate& animate : delegator.animations)
        animateByName_[animate.name] = animate;
    // Loading the same path again replaces its lists and does not extend them.
    sheetsByFile_[path] = std::move(sheets);
    namesByFile_[path] = std::move(names);
    return total;
}

scene2d::Animate* AnimatePacker::animateNamed(const std::string& name)
{
    // Null for a name that was not loaded or has been released, so callers must check.
    scene2d::Animation* animation = scene2d::AnimationCache::instance().animationByName(name);
    return animation ? scene2d::Animate::create(animation) : nullptr;
}

void AnimatePacker::releaseAnimationFile(const std::string& path)
{
    // An unknown or already released path does nothing.
    if (auto sheets = sheetsByFile_.find(path); sheets != sheetsByFile_.end()) {
        for (const std::string& sheet : sheets->second)
            scene2d::SpriteFrameCache::instance().removeSpriteFramesFromFile(sheet);
        sheetsByFile_.erase(sheets);
    }
    if (auto names = namesByFile_.find(path); names != namesByFile_.end()) {
        for (const std::string& name : names->second) {
            scene2d::AnimationCache::instance().removeAnimationByName(name);
            // Names share one map across files, so files loaded together need distinct animation
            // names.
            animateByName_.erase(name);
        }
        namesByFile_.erase(names);
    }
}
