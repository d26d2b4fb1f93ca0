/*
 * Plays a sectioned vector animation and starts one sound with each numbered section.
 * Initialisation opens the file, starts its silent first section and collects the sound files;
 * after that the node's sectionFinished callback drives everything, starting the next section or
 * shutting down when none is left. Shutdown invalidates the node before the definition it draws
 * from is unloaded.
 */
#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSWFScene.h"

#include "native/src/giftengine/LuvoGiftPlayer/Classes/GiftSceneCommon.h"

#include "native/src/giftengine/scene/FileUtils.h"
#include "native/src/giftengine/scene/SoundEffects.h"
#include "native/src/giftengine/scene/Texture.h"

#include <cstdio>

using scene2d::FileUtils;
using scene2d::SoundEffects;

bool GiftSWFScene::initWithFile(const char* samPath)
{
    if (!Layer::init())
        return false;
    samPath_ = samPath ? samPath : "";
    node_ = SuperAnim::createSuperAnimNode(samPath_, 0, this);
    if (!node_ || !node_->startSection("mixed")) {
        // Leave nothing of a file that will not play behind in the registries.
        node_ = nullptr;
        SuperAnim::unloadDefinition(samPath_);
        return false;
    }
    // Frames divided by frames per second, plus the half second: 120 frames at 24 a second give
    // 5.5.
    duration = node_->handler().frameCount / node_->handler().rate + 0.5f;
    const float s = giftSceneScale();
    // The art's origin sits 8000 / 47 window units (times s) above the bottom.
    node_->setPosition(scene2d::Director::instance().winSize().width * 0.5f, float(double(s) * 170.2127659574468));
    node_->setScale(s);
    addChild(node_);
    loadSectionSounds();
    return true;
}

void GiftSWFScene::loadSectionSounds()
{
    // Numbering must have no gaps: with audio1, audio2 and audio4 present, the loop stops at 3 and
    // keeps two paths. That makes sounds_[k] the partner of section audio(k+1), which
    // sectionFinished relies on.
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "audio%d.mp3", n);
        const std::string path = FileUtils::fullPathFromRelativeFile(name, samPath_);
        if (!FileUtils::instance().isFileReadable(path))
            break;
        sounds_.push_back(path);
        SoundEffects::shared().preloadEffect(path);
    }
}

void GiftSWFScene::sectionFinished(int, const std::string&)
{
    // The end of "mixed" arrives with index 0 and so starts audio1. The index moves on only after
    // the section has started.
    const int k = nextSoundIndex_;
    if (k < int(sounds_.size())) {
        char section[32];
        std::snprintf(section, sizeof section, "audio%d", k + 1);
        if (node_->startSection(section)) {
            SoundEffects::shared().playEffect(sounds_[size_t(k)], false);
            ++nextSoundIndex_;
            return;
        }
    }
    stopSwfScene();
}

void GiftSWFScene::stopSwfScene()
{
    if (node_)
        node_->invalidate();
    SoundEffects::shared().stopAllEffects();
    for (const std::string& sound : sounds_)
        SoundEffects::shared().unloadEffect(sound);
    SoundEffects::end();
    SuperAnim::unloadDefinition(samPath_);
    scene2d::TextureCache::instance().removeUnusedTextures();
}

scene2d::Scene* createSwfScene(const char* samPath, int)
{
    return makeGiftScene<GiftSWFScene>([&](GiftSWFScene& layer) { return layer.initWithFile(samPath); });
}

void stopSwfScene(GiftSWFScene* scene)
{
    if (scene)
        scene->stopSwfScene();
}
